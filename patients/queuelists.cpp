/*
 * Turns a queue choice into bound SQL, reads the matching entries and prepares them for display,
 * and writes changes to an entry or room back to the database. For a list, QueueListStatement
 * builds the statement, LoadQueueRows runs it into rows keyed by field name, SortQueueRows can
 * reorder them, and QueueCellText and QueueRowColoursFor give the cell text and colours. The
 * lookups by name or id supply the ids and priority that the statement filters on. The functions
 * keep no data between calls, so the database is the only shared state. Failures come back through
 * the optional error pointer, where a function has one, alongside an empty or false result.
 */
#include "patients/queuelists.h"

#include "core/daylog.h"
#include "core/db/routines.h"
#include "core/db/schema.h"

#include "core/db/query.h"
#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>

namespace {

// Returns false so that a caller can set the message and leave in one return statement; a null
// error pointer simply drops the text.
bool failWith(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

bool exec(DbQuery& q, const QString& sql, const QVariantList& values, QString* error = nullptr) {
    return ExecBound(q, sql, values, error);
}

// Gives a null value in three cases: the statement failed, no row matched, or the column itself is
// NULL. Only the error text tells the first from the others. Just the first row is read, so the
// ORDER BY in a caller's SQL decides which of several matches wins.
QVariant scalar(QSqlDatabase db, const QString& sql, const QVariantList& values, QString* error = nullptr) {
    DbQuery q(db);
    if (!exec(q, sql, values, error) || !q.next())
        return {};
    return q.value(0);
}

// Shared by the list statements and QueueEntry, so a row carries the same fields whichever way it
// was read. A field named in QueueColumns has to be selected here too, or its cells have no value
// to show.
const QString kColumns = QStringLiteral(
    "zdlid, PaiDuiHao, PatientName, sex, age, ageunit, hjstate, roomName, roomid, DLName, dlid, beizhu, "
    "yxid, yxjName, youxianji, statTime, CheckPart, IsPred, Doctor, PDStatite, FullHisNo, PatientFrom, "
    "moneyS, LinChuang_ZhengDuan, linchuang_Doctor, DangAnHao, ZhuYuanHao, Bed_Hao, LianXiFangShi, items, "
    "LastEditDate");

} // namespace

// Works in two steps: the station name gives a roomid from workroom, and that roomid gives the
// details from queue_room. If either step finds nothing or fails, the default-constructed room is
// returned, so a caller must look at error to tell a failure from an unknown station.
TQeueRoom GetZhenShiInfo(QSqlDatabase db, const QString& station, QString* error) {
    TQeueRoom r;
    const QString sql1 =
        QStringLiteral("SELECT roomid FROM workroom WHERE trim(workroomname) = ? ORDER BY id");
    DayLogWrite(QStringLiteral(" TQueueFrom.GetZhenShiInfo根据装点名称取站点信息sql-1:") + sql1 +
                QStringLiteral(" [") + station.trimmed() + QLatin1Char(']'));
    // Both sides of the comparison are trimmed, so padding in the stored name or the setting does
    // not matter. With duplicate names the row with the lowest id is used.
    const QVariant id = scalar(db, sql1, {station.trimmed()}, error);
    if (id.isNull())
        return r;
    const QString sql2 = QStringLiteral(
        "SELECT roomid, roomBianHao, roomName, RoomJianShu, DisplayOrder, status, dlid FROM queue_room "
        "WHERE roomid = ?");
    DayLogWrite(QStringLiteral(" TQueueFrom.GetZhenShiInfo根据装点名称取站点信息sql-2:") + sql2 +
                QStringLiteral(" [") + id.toString() + QLatin1Char(']'));
    DbQuery q(db);
    if (!exec(q, sql2, {id.toInt()}, error) || !q.next())
        return r;
    r.roomid = q.value(0).toInt();
    r.roomBianHao = q.value(1).toString().trimmed();
    r.roomName = q.value(2).toString().trimmed();
    r.RoomJianShu = q.value(3).toString();
    r.DisplayOrder = q.value(4).toInt();
    r.status = q.value(5).toString().trimmed();
    // A room without a queue gets -1, the value QueueListStatement refuses, because a plain
    // toInt() would turn NULL into 0 and look like a queue id.
    r.dlid = q.value(6).isNull() ? -1 : q.value(6).toInt();
    return r;
}

// Returns -1 for a blank name (no query is run and error stays untouched), for an unknown name and
// for a failed query. Where names repeat, the lowest dlid wins.
int QueueIdOfName(QSqlDatabase db, const QString& name, QString* error) {
    if (name.trimmed().isEmpty())
        return -1;
    const QVariant v =
        scalar(db, QStringLiteral("SELECT dlid FROM queue_duiLie WHERE trim(dlname) = ? ORDER BY dlid"),
               {name.trimmed()}, error);
    return v.isNull() ? -1 : v.toInt();
}

int RoomIdOfName(QSqlDatabase db, const QString& name) {
    const QVariant v =
        scalar(db, QStringLiteral("SELECT roomid FROM queue_room WHERE trim(roomName) = ? ORDER BY roomid"),
               {name.trimmed()});
    return v.isNull() ? -1 : v.toInt();
}

// An unknown name or a failed query gives "0", so the result can always be used as a number.
QString PriorityValueOfName(QSqlDatabase db, const QString& name) {
    const QVariant v = scalar(
        db, QStringLiteral("SELECT youxianji FROM Queue_YouXianJi WHERE trim(yxjName) = ? ORDER BY yxid"),
        {name.trimmed()});
    return v.isNull() ? QStringLiteral("0") : QString::number(v.toLongLong());
}

// No value means the lookup failed or there is no such priority; a row whose youxianji is NULL
// still counts as present and gives 0. The difference matters in QueueListStatement, where a
// missing value empties the emergency list.
std::optional<int> EmergencyPriorityValue(QSqlDatabase db) {
    DbQuery q(db);
    if (!exec(q,
              QStringLiteral("SELECT youxianji FROM Queue_YouXianJi WHERE trim(yxjName) = ? ORDER BY yxid"),
              {QStringLiteral("急诊")}) ||
        !q.next())
        return std::nullopt;
    return q.value(0).isNull() ? 0 : q.value(0).toInt();
}

// Blank and repeated names are left out, and kNotLimited is added last even when the query fails,
// so the result is never empty.
QStringList FillQueueNames(QSqlDatabase db) {
    QStringList names;
    DbQuery q(db);
    if (exec(q, QStringLiteral("SELECT dlname FROM queue_duiLie ORDER BY dlid"), {}))
        while (q.next()) {
            const QString n = q.value(0).toString().trimmed();
            if (!n.isEmpty() && !names.contains(n))
                names.append(n);
        }
    names.append(kNotLimited);
    return names;
}

QString QueueNameOfId(QSqlDatabase db, int dlid) {
    return scalar(db, QStringLiteral("SELECT dlname FROM queue_duiLie WHERE dlid = ?"), {dlid})
        .toString()
        .trimmed();
}

// An empty status, a missing room and a failed read all come back as "空闲".
QString RoomStatusOf(QSqlDatabase db, int roomid) {
    const QString s = scalar(db, QStringLiteral("SELECT status FROM queue_room WHERE roomid = ?"), {roomid})
                          .toString()
                          .trimmed();
    return s.isEmpty() ? QStringLiteral("空闲") : s;
}

// Lists the values after the SQL instead of putting them into the placeholders, so the result is
// for reading in a log and not for running.
QString QueueStatement::logText() const {
    QStringList v;
    for (const QVariant& x : values)
        v.append(x.toString());
    return sql + QStringLiteral(" [") + v.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Builds the statement for one list. A queueId of -1 gives no statement at all, even for the
// called list or when notLimited is set, so the caller must handle the empty result before running
// anything.
std::optional<QueueStatement> QueueListStatement(QueueListKind kind, const QueueQuery& q) {
    if (q.queueId == -1)
        return std::nullopt;
    QueueStatement st;
    QStringList where;
    // Adds a condition together with its values, which keeps the values in the same order as the
    // question marks. Adding to one without the other would shift every later binding.
    auto cond = [&](const QString& c, const QVariantList& v = {}) {
        where.append(c);
        st.values.append(v);
    };
    // The called list filters on the accepted state alone, so it shows accepted entries of all
    // queues and rooms.
    if (kind == QueueListKind::Called) {
        cond(QStringLiteral("PDStatite = ?"), {kAccepted});
    } else {
        cond(QStringLiteral("PDStatite = ?"), {kWaiting});
        if (!q.notLimited)
            cond(QStringLiteral("dlid = ?"), {q.queueId});
        // Without onlyMyRoom, entries filed under the common room are shown along with the room's
        // own. With commonRoomId 1 and roomId 5, rows of rooms 1 and 5 match.
        if (q.onlyMyRoom)
            cond(QStringLiteral("roomid = ?"), {q.roomId});
        else
            cond(QStringLiteral("(roomid = ? OR roomid = ?)"), {q.commonRoomId, q.roomId});
        // NULL flags and priorities count as "not an appointment" and "not an emergency", so an
        // entry is always in exactly one of the three lists.
        const QString notAppointment = QStringLiteral("coalesce(IsPred, 0) <> 1");
        switch (kind) {
        case QueueListKind::Normal:
            cond(notAppointment);
            // The NULL test is needed because in SQL NULL <> ? is not true, which would drop
            // entries without a priority. With no emergency value known, nothing is excluded and
            // those entries stay in this list.
            if (q.emergency)
                cond(QStringLiteral("(youxianji IS NULL OR youxianji <> ?)"), {*q.emergency});
            break;
        case QueueListKind::Emergency:
            cond(notAppointment);
            // When the emergency value is unknown, 1 = 0 keeps the statement valid while matching
            // no row; the entries appear in the normal list instead.
            if (q.emergency)
                cond(QStringLiteral("youxianji = ?"), {*q.emergency});
            else
                cond(QStringLiteral("1 = 0"));
            break;
        case QueueListKind::Appointment:
            cond(QStringLiteral("IsPred = 1"));
            // 1 keeps appointments from now on, 2 those up to now, and other values keep both. An
            // entry at exactly q.now passes either filter.
            if (q.appointmentFilter == 1)
                cond(QStringLiteral("statTime >= ?"), {DbDateTime(q.now)});
            else if (q.appointmentFilter == 2)
                cond(QStringLiteral("statTime <= ?"), {DbDateTime(q.now)});
            break;
        case QueueListKind::Called:
            break;
        }
    }
    // Accepted entries come newest first. Waiting ones go by yxid, with NULL counted as 0, then by
    // queue number; zdlid settles ties so the order stays the same between refreshes.
    st.sql =
        QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM queue_duiLieingView WHERE ") +
        where.join(QStringLiteral(" AND ")) +
        (kind == QueueListKind::Called ? QStringLiteral(" ORDER BY LastEditDate DESC, zdlid DESC")
                                       : QStringLiteral(" ORDER BY coalesce(yxid, 0), PaiDuiHao, zdlid"));
    return st;
}

// The two time fields are recognised by name as well as by type, so they are formatted alike even
// if the driver delivers them as text. A time that cannot be read shows as empty.
QString QueueRow::text(const QString& field) const {
    const QVariant v = value(field);
    if (v.metaType().id() == QMetaType::QDateTime ||
        field.compare(QStringLiteral("statTime"), Qt::CaseInsensitive) == 0 ||
        field.compare(QStringLiteral("LastEditDate"), Qt::CaseInsensitive) == 0) {
        const QDateTime t = DateTimeFromDb(v);
        return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
    }
    return v.toString();
}

// Clears rows before the query, so a failed read leaves them empty and not stale. An empty list is
// a success: true with no rows.
bool LoadQueueRows(QSqlDatabase db, const QueueStatement& st, QueueRows& rows, QString* error) {
    rows.clear();
    DbQuery q(db);
    // Has to be set before the query is executed; the rows are read once in order, so Qt need not
    // cache them for moving back.
    q.setForwardOnly(true);
    if (!exec(q, st.sql, st.values, error))
        return false;
    while (q.next()) {
        QueueRow r;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            r.set(rec.fieldName(i), q.value(i));
        rows.append(r);
    }
    return true;
}

// No value covers both a missing entry and a failed read, since no error is passed on.
std::optional<QueueRow> QueueEntry(QSqlDatabase db, int zdlid) {
    QueueRows rows;
    if (!LoadQueueRows(db,
                       {QStringLiteral("SELECT ") + kColumns +
                            QStringLiteral(" FROM queue_duiLieingView WHERE zdlid = ?"),
                        {zdlid}},
                       rows) ||
        rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// hjstate is listed twice on purpose of display: QueueCellText turns the column titled "呼叫状态" into
// words and shows the other one raw, so that title must match in both functions.
QVector<QueueColumn> QueueColumns(bool calledList) {
    QVector<QueueColumn> c = {
        {QStringLiteral("zdlid"), QStringLiteral("zdlid"), 6, true},
        {QStringLiteral("PaiDuiHao"), QStringLiteral("排队号"), 6},
        {QStringLiteral("PatientName"), QStringLiteral("病人姓名"), 9},
        {QStringLiteral("sex"), QStringLiteral("性别"), 4},
        {QStringLiteral("age"), QStringLiteral("年龄"), 4},
        {QStringLiteral("hjstate"), QStringLiteral("呼叫状态"), 8},
        {QStringLiteral("roomName"), QStringLiteral("诊室"), 8},
        {QStringLiteral("DLName"), QStringLiteral("队列"), 8},
        {QStringLiteral("beizhu"), QStringLiteral("备注"), 12, false, true},
        {QStringLiteral("ageunit"), QStringLiteral("单位"), 4},
        {QStringLiteral("yxid"), QStringLiteral("yxid"), 4, true},
        {QStringLiteral("statTime"), QStringLiteral("登记时间"), 18},
        {QStringLiteral("yxjName"), QStringLiteral("优先级"), 5},
        {QStringLiteral("CheckPart"), QStringLiteral("检查部位"), 9},
        {QStringLiteral("IsPred"), QStringLiteral("是否预约"), 8},
        {QStringLiteral("dlid"), QStringLiteral("dlid"), 4, true},
        {QStringLiteral("Doctor"), QStringLiteral("指定医生"), 9},
        {QStringLiteral("PDStatite"), QStringLiteral("排队状态"), 9},
        {QStringLiteral("FullHisNo"), QStringLiteral("His号"), 9},
        {QStringLiteral("PatientFrom"), QStringLiteral("来源"), 6},
        {QStringLiteral("moneyS"), QStringLiteral("moneyS"), 6, true},
        {QStringLiteral("LinChuang_ZhengDuan"), QStringLiteral("临床诊断"), 9},
        {QStringLiteral("linchuang_Doctor"), QStringLiteral("临床医生"), 9},
        {QStringLiteral("DangAnHao"), QStringLiteral("档案号"), 6},
        {QStringLiteral("ZhuYuanHao"), QStringLiteral("住院号"), 4},
        {QStringLiteral("Bed_Hao"), QStringLiteral("床号"), 4},
        {QStringLiteral("youxianji"), QStringLiteral("youxianji"), 4, true},
        {QStringLiteral("roomid"), QStringLiteral("roomid"), 4, true},
        {QStringLiteral("LianXiFangShi"), QStringLiteral("联系方式"), 8},
        {QStringLiteral("hjstate"), QStringLiteral("hjstate"), 4},
        {QStringLiteral("items"), QStringLiteral("items"), 12},
    };
    if (calledList)
        c.append({QStringLiteral("LastEditDate"), QStringLiteral("LastEditDate"), 18});
    return c;
}

// NULL and empty are tested first because toInt() would make them 0 and show them as waiting. An
// unlisted code such as 7 is shown as it is. QueueRowColoursFor compares these exact texts, so a
// wording change must be made in both places.
QString HjStateText(const QVariant& hjstate) {
    if (hjstate.isNull() || hjstate.toString().isEmpty())
        return QString();
    switch (hjstate.toInt()) {
    case 0:
        return QStringLiteral("等待叫叫");
    case 1:
        return QStringLiteral("正在呼叫");
    case 2:
        return QStringLiteral("呼叫完成");
    default:
        return hjstate.toString();
    }
}

// The call state is picked by title, as its field name is not unique: for hjstate 1 one column
// shows "正在呼叫" and the other "1". A NULL IsPred stays blank, although the list statements treat it
// as not an appointment.
QString QueueCellText(const QueueRow& row, const QueueColumn& c) {
    if (c.title == QStringLiteral("呼叫状态"))
        return HjStateText(row.value(c.field));
    if (c.field == QStringLiteral("IsPred")) {
        const QVariant v = row.value(c.field);
        return v.isNull() ? QString() : (v.toInt() == 1 ? QStringLiteral("是") : QStringLiteral("否"));
    }
    return row.text(c.field);
}

// Red is the fallback, so it marks "正在呼叫" and also any code that HjStateText passes through
// unchanged.
QueueRowColours QueueRowColoursFor(const QString& callStateText) {
    if (callStateText == QStringLiteral("等待叫叫"))
        return {QColor(228, 231, 252), QColor(Qt::darkBlue)};
    if (callStateText == QStringLiteral("呼叫完成") || callStateText.isEmpty())
        return {QColor(Qt::white), QColor(Qt::black)};
    return {QColor(255, 0, 0), QColor(Qt::white)};
}

// A first click on a column sorts ascending and a further click on it reverses the order: age
// gives ASC, age again DESC, then sex ASC. The field is stored last because the test needs the
// previous one.
void QueueSortState::click(const QString& clicked) {
    if (clicked == field)
        direction = ascending() ? QStringLiteral("DESC ") : QStringLiteral("ASC ");
    else
        direction = QStringLiteral("ASC ");
    field = clicked;
}

// Old arrows are removed first, so a title that is already decorated can be passed in again: "年龄↑"
// becomes "年龄↓" and not "年龄↑↓". Titles of other columns lose their arrow.
QString QueueSortState::decorate(const QString& title, const QString& titleField) const {
    QString t = title;
    t.remove(QStringLiteral("↑")).remove(QStringLiteral("↓"));
    if (!field.isEmpty() && titleField == field)
        t += ascending() ? QStringLiteral("↑") : QStringLiteral("↓");
    return t;
}

// With no sort field the order from the SQL stays. The sort is stable, and descending tests c > 0
// instead of reversing the result, so equal rows keep their SQL order in both directions.
void SortQueueRows(QueueRows& rows, const QueueSortState& s) {
    if (s.field.isEmpty())
        return;
    const bool asc = s.ascending();
    std::stable_sort(rows.begin(), rows.end(), [&](const QueueRow& a, const QueueRow& b) {
        const QVariant x = a.value(s.field), y = b.value(s.field);
        // Values that QVariant cannot rank as less or greater are decided by null before non-null,
        // then by their displayed text, so mixed types still get an order.
        const int c = QVariant::compare(x, y) == QPartialOrdering::Less      ? -1
                      : QVariant::compare(x, y) == QPartialOrdering::Greater ? 1
                      : x.isNull() && !y.isNull()                            ? -1
                      : !x.isNull() && y.isNull()                            ? 1
                                                  : QString::compare(a.text(s.field), b.text(s.field));
        return asc ? c < 0 : c > 0;
    });
}

// Writes the state without looking at the current one, and returns true even if no row has this
// zdlid. ClaimEntryForCall is the variant that checks first.
bool Update_hjState(QSqlDatabase db, int zdlid, int state, int roomId, QString* error) {
    const QString sql =
        QStringLiteral("UPDATE Queue_ZiDuiLie SET hjstate = ?, lastRoomId = ? WHERE zdlid = ?");
    DayLogWrite(QStringLiteral("更新呼叫状态Update_hjState\n") + sql +
                QStringLiteral(" [%1, %2, %3]").arg(state).arg(roomId).arg(zdlid));
    DbQuery q(db);
    return exec(q, sql, {state, roomId, zdlid}, error);
}

// Marks a waiting entry as being called by this room, testing and writing in one statement so that
// no other room can slip in between a read and an update. If hjstate is 1 and lastRoomId is 3,
// room 5 is refused while room 3 may call again. An entry whose lastRoomId is 0 or NULL, or whose
// hjstate is not 1, is open to any room.
bool ClaimEntryForCall(QSqlDatabase db, int zdlid, int roomId, QString* error) {
    const QString sql = QStringLiteral(
        "UPDATE Queue_ZiDuiLie SET hjstate = 1, lastRoomId = ? WHERE zdlid = ? AND PDStatite = ? "
        "AND NOT (coalesce(hjstate, 0) = 1 AND coalesce(lastRoomId, 0) NOT IN (0, ?))");
    DayLogWrite(QStringLiteral("更新呼叫状态Update_hjState\n") + sql +
                QStringLiteral(" [%1, %2, %3]").arg(roomId).arg(zdlid).arg(kWaiting));
    DbQuery q(db);
    if (!exec(q, sql, {roomId, zdlid, kWaiting, roomId}, error))
        return false;
    // The statement itself succeeds when its conditions match nothing, so the row count is what
    // reveals a refused claim.
    if (q.numRowsAffected() == 0)
        return failWith(error, QStringLiteral("该病人已被其他诊室呼叫或已不在排队中"));
    return true;
}

bool SetEntryRemark(QSqlDatabase db, int zdlid, const QString& text, QString* error) {
    DbQuery q(db);
    return exec(q, QStringLiteral("UPDATE Queue_ZiDuiLie SET beizhu = ? WHERE zdlid = ?"), {text, zdlid},
                error);
}

// Sets the waiting state whatever the entry's state was, and leaves its number, queue and call
// state as they are.
bool RequeueEntry(QSqlDatabase db, int zdlid, QString* error) {
    DbQuery q(db);
    return exec(q, QStringLiteral("UPDATE Queue_ZiDuiLie SET PDStatite = ? WHERE zdlid = ?"),
                {kWaiting, zdlid}, error);
}

// Unlike RequeueEntry, it acts only while the entry is still accepted, so a state set elsewhere in
// the meantime is not overwritten. True means the statement ran, not that a row changed.
bool ReturnAcceptedEntry(QSqlDatabase db, int zdlid, QString* error) {
    DbQuery q(db);
    return exec(q,
                QStringLiteral("UPDATE Queue_ZiDuiLie SET PDStatite = ? WHERE zdlid = ? AND PDStatite = ?"),
                {kWaiting, zdlid, kAccepted}, error);
}

bool SetRoomStatus(QSqlDatabase db, int roomid, const QString& status, QString* error) {
    DbQuery q(db);
    if (!exec(q, QStringLiteral("UPDATE queue_room SET status = ? WHERE roomid = ?"), {status, roomid},
              error))
        return false;
    // An unknown roomid changes no row without any database error, so it is turned into a failure
    // with its own message.
    if (q.numRowsAffected() == 0)
        return failWith(error, QStringLiteral("没有找到本诊室的记录，状态未更改"));
    return true;
}

QString QueueGoneText() {
    return QStringLiteral("所选队列已不存在，请重新选择");
}

bool ReferEntry(QSqlDatabase db, int zdlid, int dlid, QString* error) {
    // The queue is checked in the statement that files the entry under it: an entry under a queue
    // that is not there (removed meanwhile, or no queue at all) drops out of every queue's list.
    DbQuery q(db);
    // The entry moves to the queue's room with the lowest roomid, or keeps its own if the queue
    // has none: with rooms 7 and 9 on queue 4, it goes to room 7. hjstate returns to 0 so that it
    // waits to be called afresh. PaiDuiHao is not touched.
    if (!exec(
            q,
            QStringLiteral("UPDATE Queue_ZiDuiLie SET dlid = ?, hjstate = 0, roomid = coalesce("
                           "(SELECT roomid FROM queue_room WHERE dlid = ? ORDER BY roomid LIMIT 1), roomid) "
                           "WHERE zdlid = ? AND EXISTS (SELECT 1 FROM queue_duiLie WHERE dlid = ?)"),
            {dlid, dlid, zdlid, dlid}, error))
        return false;
    if (q.numRowsAffected() > 0)
        return true;
    // No changed row can mean a missing entry or a missing queue. This second query tells them
    // apart, so the user is asked to reselect the right one.
    DbQuery queue(db);
    if (!exec(queue, QStringLiteral("SELECT 1 FROM queue_duiLie WHERE dlid = ?"), {dlid}, error))
        return false;
    return failWith(error, queue.next() ? QStringLiteral("请重新选择病人记录") : QueueGoneText());
}

// The table is built on the first call and lives until the program ends, so callers may keep
// references to its elements.
const QVector<QueueStateAction>& QueueStateActions() {
    static const QVector<QueueStateAction> a = {
        {QStringLiteral("受理"), kAccepted, 2, true},
        {QStringLiteral("暂停"), QStringLiteral("暂停"), 0, true},
        {QStringLiteral("删除"), QStringLiteral("删除"), 2, false},
        {QStringLiteral("排队"), kWaiting, 0, false},
    };
    return a;
}
