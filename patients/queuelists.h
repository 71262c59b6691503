// The waiting queue as the queue window reads and changes it: the room lookup, the four lists of
// queue_duiLieingView, their columns and colours, the shared sort, and the entry and room updates.
// No widgets here; the window holds the controls and runs these in its order.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>

// The queue room of this workstation.
struct TQeueRoom {
    int roomid = -1;
    QString roomBianHao, roomName, RoomJianShu;
    int DisplayOrder = 0;
    QString status;
    int dlid = -1;
};

inline const QString kCommonRoomName = QStringLiteral("公共诊室");
inline const QString kNotLimited = QStringLiteral("不限");
inline const QString kWaiting = QStringLiteral("排队中");
inline const QString kAccepted = QStringLiteral("受理");

// ---- lookups ----

// The workroom row of the station, then its queue_room row; room id -1 and empty fields when
// either is missing, and then *error says whether a statement failed (empty: the rows are missing).
// Both statements go to the day log.
TQeueRoom GetZhenShiInfo(QSqlDatabase db, const QString& station, QString* error = nullptr);
// dlid of the queue with that name, -1 for an empty name or no row (*error set when the read failed).
int QueueIdOfName(QSqlDatabase db, const QString& name, QString* error = nullptr);
// roomid of the room with that name, -1 when none.
int RoomIdOfName(QSqlDatabase db, const QString& name);
// youxianji of the priority as decimal text, "0" when there is no row or no value.
QString PriorityValueOfName(QSqlDatabase db, const QString& name);
// The value of the priority "急诊"; none when the site has no such priority.
std::optional<int> EmergencyPriorityValue(QSqlDatabase db);
// Every distinct non-empty queue name (trimmed, in table order), then "不限".
QStringList FillQueueNames(QSqlDatabase db);
// The name of the queue dlid, empty when none.
QString QueueNameOfId(QSqlDatabase db, int dlid);
// The room's status, "空闲" when there is no row or no value.
QString RoomStatusOf(QSqlDatabase db, int roomid);

// ---- the lists ----

enum class QueueListKind { Normal, Emergency, Appointment, Called };

// What the window's filters say.
struct QueueQuery {
    bool notLimited = false;      // "不限": no queue condition
    int queueId = -1;             // the queue box's queue (or the room's own with "不限")
    int roomId = -1;              // the current room
    int commonRoomId = -1;        // "公共诊室"
    bool onlyMyRoom = false;      // "仅显示  本诊室  的排队病人"
    std::optional<int> emergency; // the value of "急诊"
    int appointmentFilter = 0;    // 0 all, 1 statTime >= now, 2 statTime <= now
    QDateTime now;
};

struct QueueStatement {
    QString sql;
    QVariantList values;
    // The statement with its values, for the day log.
    QString logText() const;
};

// The list's statement; none when the queue id is -1 (the list stays as it was).
std::optional<QueueStatement> QueueListStatement(QueueListKind kind, const QueueQuery& q);

// One row of a list; fields are looked up without regard to case (PostgreSQL folds the view's
// column names).
class QueueRow {
public:
    QVariant value(const QString& field) const { return m_values.value(field.toLower()); }
    QString text(const QString& field) const;
    int id() const { return value(QStringLiteral("zdlid")).toInt(); }
    void set(const QString& field, const QVariant& v) { m_values.insert(field.toLower(), v); }

private:
    QHash<QString, QVariant> m_values;
};
using QueueRows = QVector<QueueRow>;

// Runs the statement; false with the database's message.
bool LoadQueueRows(QSqlDatabase db, const QueueStatement& st, QueueRows& rows, QString* error = nullptr);
// The entry's row of the view, none when there is no row.
std::optional<QueueRow> QueueEntry(QSqlDatabase db, int zdlid);

// ---- display ----

struct QueueColumn {
    QString field;
    QString title;
    int width = 8; // characters
    bool hidden = false;
    bool left = false;
};
// The display columns in their order; the accepted list adds LastEditDate.
QVector<QueueColumn> QueueColumns(bool calledList);
// The text a cell shows (呼叫状态 and 是否预约 as words).
QString QueueCellText(const QueueRow& row, const QueueColumn& c);
QString HjStateText(const QVariant& hjstate);

struct QueueRowColours {
    QColor background, text;
};
// The colours of a waiting-list row by its 呼叫状态 text.
QueueRowColours QueueRowColoursFor(const QString& callStateText);
inline const QColor kQueueSelectedBackground(58, 158, 94);

// The sort shared by the four lists: the last field and "ASC " or "DESC ".
struct QueueSortState {
    QString field;
    QString direction;
    // A click on the field's title: the same field flips, another one goes "ASC ".
    void click(const QString& clicked);
    bool ascending() const { return direction == QStringLiteral("ASC "); }
    // The title with "↑" or "↓" for the sorted field.
    QString decorate(const QString& title, const QString& titleField) const;
};
void SortQueueRows(QueueRows& rows, const QueueSortState& s);

// ---- changes ----
// Gives an entry accepted for a registration that was then cancelled back to the queue; an entry
// changed since (by another room or a later step) is left as it is.
bool ReturnAcceptedEntry(QSqlDatabase db, int zdlid, QString* error = nullptr);

// Sets hjstate and lastRoomId of the entry; the statement goes to the day log.
bool Update_hjState(QSqlDatabase db, int zdlid, int state, int roomId, QString* error = nullptr);
// Marks the entry as being called by roomId in one statement, unless another room is calling it
// at this moment or it left the queue. False with the reason otherwise.
bool ClaimEntryForCall(QSqlDatabase db, int zdlid, int roomId, QString* error = nullptr);
// The remark as typed (bound, so quotes are kept).
bool SetEntryRemark(QSqlDatabase db, int zdlid, const QString& text, QString* error = nullptr);
// Back to the queue without the procedure ("重新排队").
bool RequeueEntry(QSqlDatabase db, int zdlid, QString* error = nullptr);
// The room's status by its id; false when no row changed.
bool SetRoomStatus(QSqlDatabase db, int roomid, const QString& status, QString* error = nullptr);
// The entry joins queue dlid (and the room whose own queue that is, when there is one), waiting to
// be called again; it keeps its number ("转诊"). Refused with QueueGoneText when there is no such
// queue (any more), the entry left where it was.
bool ReferEntry(QSqlDatabase db, int zdlid, int dlid, QString* error = nullptr);
// "所选队列已不存在，请重新选择".
QString QueueGoneText();

// What a state action of the pop-up menu does: the state, then the call state and the room
// (the current room, or 0).
struct QueueStateAction {
    QString menuText;
    QString state;
    int hjstate;
    bool currentRoom;
};
const QVector<QueueStateAction>& QueueStateActions();
