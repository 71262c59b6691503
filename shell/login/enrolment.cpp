/*
 * Checks the enrolment fields, fills the lists to choose from and writes the workstation's row.
 * The list functions pass their query to column, which reduces it to its first field.
 * SaveEnrolment writes the row and the optional hospital name in one transaction and doesn't call
 * EnrolmentFieldError, so the caller has to check first.
 */
#include "shell/login/enrolment.h"

#include <QSqlError>
#include "core/db/query.h"

namespace {

// Keeps the row order. With distinct, the rows A, B, A give A, B, each value staying at its first
// place.
QStringList column(DbQuery q, bool distinct) {
    QStringList out;
    while (q.next()) {
        const QString v = q.value(0).toString();
        if (!distinct || !out.contains(v))
            out << v;
    }
    return out;
}

} // namespace

QString EnrolmentFieldError(const EnrolmentFields& f) {
    // The order of the entries decides which message appears when several fields are empty.
    const std::pair<const QString*, const char*> checks[] = {
        {&f.roomName, "诊室名称为空"},          {&f.department, "科室名称为空"},
        {&f.hospitalName, "医院名称为空"},      {&f.appTitle, "程序标题为空"},
        {&f.computerName, "计算机名为空"},      {&f.ip, "IP为空"},
        {&f.defaultExamType, "默认的检查为空"}, {&f.allowedExamTypes, "允许的检查为空"},
    };
    for (const auto& [value, message] : checks) {
        if (value->isEmpty())
            return QString::fromUtf8(message);
    }
    return QString();
}

// Blank items vanish: "胃镜, ,肠镜" gives 胃镜 and 肠镜.
QStringList SplitAllowedTypes(const QString& text) {
    QStringList out;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

QString AddAllowedType(const QString& text, const QString& type) {
    const QString t = type.trimmed();
    // Adding " 肠镜 " to "胃镜" gives "胃镜,肠镜"; adding it again returns the text unchanged.
    if (t.isEmpty() || SplitAllowedTypes(text).contains(t))
        return text;
    return text.isEmpty() ? t : text + QLatin1Char(',') + t;
}

QStringList ListExamTypes(const QSqlDatabase& db) {
    // Duplicates are removed in column, because PostgreSQL refuses a select distinct ordered by a
    // column outside its select list.
    return column(RunLookup(db, QStringLiteral("select 检查类型,默认仪器 from 检查类型 order by jid")), true);
}

QStringList ListEnrolledDepartments(const QSqlDatabase& db) {
    // Grouping already yields each name once, and min(id) places a department by its earliest row.
    return column(
        RunLookup(db, QStringLiteral("select 科室名称 from 系统设置 group by 科室名称 order by min(id)")),
        false);
}

QStringList ListDepartmentRooms(const QString& department, const QSqlDatabase& db) {
    return column(
        RunLookup(db,
                  QStringLiteral(
                      "select 机器名称 from 系统设置 where 科室名称=? group by 机器名称 order by min(id)"),
                  {department}),
        false);
}

void SaveEnrolment(const EnrolmentFields& f, bool updateHospital, const QSqlDatabase& db) {
    // A copied QSqlDatabase refers to the same connection, so the transaction covers the
    // statements run through conn.
    QSqlDatabase conn = db;
    QString txError;
    // Thrown outside the try block: a transaction that never began needs no rollback.
    if (!DbBegin(conn, &txError))
        throw LookupError(txError.toStdString());
    try {
        // One statement against the unique room and department: a station enrolling at the same
        // moment updates the row the other one has just added.
        RunLookup(
            conn,
            QStringLiteral("insert into 系统设置 (机器名称, 科室名称, 医院名称, 程序标题, computerName, ip, "
                           "默认检查类型, enableJianChaItem) values (?, ?, ?, ?, ?, ?, ?, ?) "
                           "on conflict (机器名称, 科室名称) do update set 医院名称=excluded.医院名称, "
                           "程序标题=excluded.程序标题, computerName=excluded.computerName, "
                           "ip=excluded.ip, 默认检查类型=excluded.默认检查类型, "
                           "enableJianChaItem=excluded.enableJianChaItem"),
            {f.roomName, f.department, f.hospitalName, f.appTitle, f.computerName, f.ip, f.defaultExamType,
             f.allowedExamTypes});
        if (updateHospital)
            RunLookup(conn, QStringLiteral("update ServerConfig set cValues=? where cName=?"),
                      {f.hospitalName, QStringLiteral("医院名称")});
        // A failed commit also lands in the catch block below, which rolls back and passes the
        // same exception on.
        if (!DbCommit(conn, &txError))
            throw LookupError(txError.toStdString());
    } catch (...) {
        DbRollback(conn);
        throw;
    }
}
