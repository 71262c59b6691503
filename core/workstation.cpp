/*
 * Answers what the workstation needs to know about itself and its users from an ini file, the
 * network interfaces and the database. SQL written here goes through RunLookup, which turns a
 * failed prepare or execution into LookupError, so an empty answer means no row or no text and not
 * a failed query. The selects order their matches and take the first, which keeps the answer
 * stable when a name occurs twice.
 */
#include "core/workstation.h"

#include "core/db/serverconfig.h"
#include "core/pubconfig.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSqlError>
#include "core/db/query.h"
#include <QSqlRecord>

namespace {

// Empty text stands both for no row and for a NULL in the first column; the caller cannot tell the
// two apart.
QString firstText(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    DbQuery q = RunLookup(db, sql, values);
    return q.next() ? q.value(0).toString() : QString();
}

} // namespace

DbQuery RunLookup(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    DbQuery q(db);
    if (!q.prepare(sql))
        throw LookupError(q.lastError().text().toStdString());
    // Values fill the ? marks in list order, so the list must follow the SQL: computerName, ip, id
    // for the update in RegisterHostAddress.
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw LookupError(q.lastError().text().toStdString());
    return q;
}

QSqlDatabase MainDb() {
    return QSqlDatabase::database(QStringLiteral("mainConnection"), false);
}

StudyCopyState& StudyCopy() {
    static StudyCopyState state;
    return state;
}

QString ReadHostMachineName() {
    return TpubConfig(AppDir() + QStringLiteral("/VQset.ini"))
        .ReadString(QStringLiteral("Host"), QStringLiteral("机器名称"), QStringLiteral("内镜一室"));
}

QString ReadServerConfig(const QString& name, const QSqlDatabase& db) {
    return ReadServerConfigValue(db, name);
}

TSavePath ReadImageRoots(const QSqlDatabase& db) {
    TSavePath roots;
    roots.server = ReadServerConfig(QStringLiteral("影像路径"), db);
    roots.local = ReadServerConfig(QStringLiteral("本地路径"), db);
    return roots;
}

QString ReadHospitalName(const QSqlDatabase& db) {
    return ReadServerConfig(QStringLiteral("医院名称"), db);
}

TregINfo ReadHostAddress() {
    TregINfo info;
    info.computerName = QHostInfo::localHostName().trimmed();
    const auto interfaces = QNetworkInterface::allInterfaces();
    // The first match in Qt's interface order wins, so with two active adapters ip is that of the
    // one listed first. The name lookup after the loop can block, and is reached only when no
    // interface matched.
    for (const QNetworkInterface& nic : interfaces) {
        const auto flags = nic.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : nic.addressEntries()) {
            const QHostAddress a = e.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) {
                info.ip = a.toString().trimmed();
                return info;
            }
        }
    }
    const QHostInfo resolved = QHostInfo::fromName(info.computerName);
    for (const QHostAddress& a : resolved.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            info.ip = a.toString().trimmed();
            break;
        }
    }
    return info;
}

bool RegisterHostAddress(const QSqlDatabase& db) {
    const QString room = ReadHostMachineName();
    DbQuery q =
        RunLookup(db, QStringLiteral("select id from 系统设置 where 机器名称=? order by id limit 1"), {room});
    if (!q.next())
        return false;
    const QVariant id = q.value(0);
    // The id is copied out first, since finish() gives up the result; the update then runs without
    // this select still active.
    q.finish();
    const TregINfo host = ReadHostAddress();
    // The first row of the room name is this workstation's, as for the department lookup.
    RunLookup(db, QStringLiteral("update 系统设置 set computerName=?, ip=? where id=?"),
              {host.computerName, host.ip, id});
    return true;
}

QString ReadHostDepartment(const QSqlDatabase& db) {
    const QString room =
        GlobalConfig().ReadString(QStringLiteral("host"), QStringLiteral("机器名称"), QString());
    return firstText(db, QStringLiteral("select 科室名称 from 系统设置 where 机器名称=? order by id limit 1"),
                     {room});
}

TDoctorRights ReadDoctorRights(const QString& doctor, const QSqlDatabase& db) {
    DbQuery q =
        RunLookup(db, QStringLiteral("select * from 科室 where 医生=? order by id limit 1"), {doctor});
    return q.next() ? RightsFromRecord(q.record()) : TDoctorRights{};
}

QString ReadModality(const QString& examType, const QSqlDatabase& db) {
    DbQuery q =
        RunLookup(db, QStringLiteral("select modality from 检查类型 where 检查类型=? order by jid limit 1"),
                  {examType});
    // "OT" stands in for a missing row only: a row whose modality is NULL gives empty text.
    return q.next() ? q.value(0).toString() : QStringLiteral("OT");
}
