/*
 * Sets up a site database for queue tests, adds waiting entries and reads their state back. The
 * constructor opens mainConnection, looks up the room and queue already there, then adds a second
 * queue, two rooms and a workroom and keeps their ids. ok() turns true only at its very end, so
 * the ids are to be used after that check. addEntry() falls back on these ids, and the destructor
 * takes the connection down.
 */
#include "queuefixture.h"

#include "core/db/schema.h"

#include <QSqlError>
#include <QSqlQuery>

namespace sdtest {

namespace {
// Binds values to the question marks in order. error is written only on failure and must not be
// null.
bool run(QSqlDatabase db, const QString& sql, const QVariantList& values, QString* error) {
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (q.exec())
        return true;
    *error = q.lastError().text();
    return false;
}
} // namespace

// pf is declared before site, so the folder exists when the database is made in it and outlives
// it.
QueueSite::QueueSite(const QString& engine) : site(engine, pf) {
    if (!site.ok()) {
        m_error = site.error();
        return;
    }
    if (!OpenDataLink(site.link(), QStringLiteral("mainConnection"), &m_error))
        return;
    QSqlDatabase db = site.db();
    room = scalar(QStringLiteral("SELECT roomid FROM queue_room WHERE roomName = ?"),
                  {QStringLiteral("胃镜一室")})
               .toInt();
    queue =
        scalar(QStringLiteral("SELECT dlid FROM queue_duiLie WHERE dlname = ?"), {QStringLiteral("胃镜一室")})
            .toInt();
    if (!run(db, QStringLiteral("INSERT INTO queue_duiLie (dlname) VALUES (?)"), {QStringLiteral("肠镜")},
             &m_error))
        return;
    // The highest dlid is taken as that of the row just inserted, which relies on rising ids and
    // no other writer.
    colonQueue = scalar(QStringLiteral("SELECT max(dlid) FROM queue_duiLie")).toInt();
    // 公共诊室 shares this room's queue, while 肠镜室 gets the new one.
    for (const QString& name : {QStringLiteral("公共诊室"), QStringLiteral("肠镜室")})
        if (!run(db, QStringLiteral("INSERT INTO queue_room (roomName, status, dlid) VALUES (?, '空闲', ?)"),
                 {name, name == QStringLiteral("肠镜室") ? colonQueue : queue}, &m_error))
            return;
    commonRoom = scalar(QStringLiteral("SELECT roomid FROM queue_room WHERE roomName = ?"),
                        {QStringLiteral("公共诊室")})
                     .toInt();
    otherRoom =
        scalar(QStringLiteral("SELECT roomid FROM queue_room WHERE roomName = ?"), {QStringLiteral("肠镜室")})
            .toInt();
    if (!run(db, QStringLiteral("INSERT INTO workroom (workroomname, roomid) VALUES (?, ?)"),
             {QStringLiteral("肠镜室"), otherRoom}, &m_error))
        return;
    // A lookup without a row gives an invalid value, which toInt() turns into 0, so an id above 0
    // means found.
    m_ok = room > 0 && queue > 0 && commonRoom > 0 && otherRoom > 0;
    if (!m_ok)
        m_error = QStringLiteral("queue rooms missing");
}

QueueSite::~QueueSite() {
    // false fetches the connection without opening it. The temporary handle is gone by the end of
    // the statement, before removeDatabase() runs.
    QSqlDatabase::database(QStringLiteral("mainConnection"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("mainConnection"));
}

QVariant QueueSite::scalar(const QString& sql, const QVariantList& values) const {
    QSqlQuery q(site.db());
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec() && q.next() ? q.value(0) : QVariant();
}

int QueueSite::addEntry(const QueueEntryFields& e) {
    // An empty priority is stored as NULL; a name is translated into its yxid.
    const QVariant yxid =
        e.priority.isEmpty()
            ? QVariant(QMetaType(QMetaType::Int))
            : scalar(QStringLiteral("SELECT yxid FROM Queue_YouXianJi WHERE yxjName = ?"), {e.priority});
    QString error;
    // The fixed default keeps entries independent of the clock, but entries that rely on it share
    // one time.
    const QDateTime t = e.statTime.isValid() ? e.statTime : QDateTime(QDate(2024, 3, 5), QTime(8, 0));
    if (!run(site.db(),
             QStringLiteral(
                 "INSERT INTO Queue_ZiDuiLie (PaiDuiHao, patientname, roomid, dlid, yxid, IsPred, statTime, "
                 "PDStatite, hjstate, LastEditDate, items) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)"),
             {e.number, e.name, e.room ? e.room : room, e.queue ? e.queue : queue, yxid,
              e.isPred.isNull() ? QVariant(QMetaType(QMetaType::Int)) : e.isPred, DbDateTime(t), e.state,
              DbDateTime(t), QStringLiteral("胃镜检查|活检")},
             &error)) {
        qWarning("%s", qPrintable(error));
        return -1;
    }
    return scalar(QStringLiteral("SELECT max(zdlid) FROM Queue_ZiDuiLie")).toInt();
}

// A waiting entry with hjstate 0 and no last room reads "排队中 0 null"; a missing row or a failed
// query reads "none".
QString QueueSite::entryState(int zdlid) const {
    QSqlQuery q(site.db());
    q.prepare(QStringLiteral("SELECT PDStatite, hjstate, lastRoomId FROM Queue_ZiDuiLie WHERE zdlid = ?"));
    q.addBindValue(zdlid);
    if (!q.exec() || !q.next())
        return QStringLiteral("none");
    return QStringLiteral("%1 %2 %3")
        .arg(q.value(0).toString(), q.value(1).toString(),
             q.value(2).isNull() ? QStringLiteral("null") : q.value(2).toString());
}

} // namespace sdtest
