// The examination items of a combined requisition (Inteface_item, listed by v_SQD_Items): which
// examination uses which item, the sums the record shows, the placeholder item "999999" of an
// examination without real items, and the item list kept in 脏器列表. No widgets: the main window's
// list shows ExamItemEntry rows and asks the operator where these functions say so.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

inline const QString kPlaceholderItemId = QStringLiteral("999999");

// Amounts as whole cents: sums are exact, as the numeric columns hold them.
qint64 ParseMoney(const QString& text, bool* ok = nullptr);
QString FormatMoney(qint64 cents);

struct ExamItemEntry {
    QString name;              // itemname, the entry's caption
    QString itemId;            // sub-item 0
    QString amount;            // sub-item 1, as the database gives it
    QString studyId;           // sub-item 2, the requisition's studyid
    bool feeConfirmed = false; // sub-item 3, "是"/"否"
    QString accnu;             // sub-item 4, the examination that uses the item; empty when none
    bool checked = false;
};

// The items of the requisition in display order; ticked when their accnu is the shown 档案号.
// With autoSelectFree (ServerConfig 自动选择未绑定的检查项目 = 是) and nothing ticked, every entry
// that is free or already this examination's is ticked. *ok false on a database error.
QList<ExamItemEntry> LoadRequisitionItems(QSqlDatabase db, const QString& hbSqdId, const QString& shownAccnu,
                                          bool autoSelectFree, bool* ok = nullptr, QString* error = nullptr);

// What the ticked entries put into the record: names and ids joined by "|", the amount's sum.
struct CheckedItems {
    QString parts;   // 检查部位
    QString itemIds; // HisItemId
    QString money;   // 检查收费
};
CheckedItems ApplyCheckedExamItems(const QList<ExamItemEntry>& items);

struct ItemOwner {
    QString accnu;
    QString feeTag;
};
ItemOwner FindItemOwner(QSqlDatabase db, const QString& studyId, const QString& itemId,
                        const QString& hbSqdId);
struct StudyOwner {
    QString name;
    QString room; // 站点标识
    bool IsEmpty() const { return name.isEmpty() && room.isEmpty(); }
};
StudyOwner FindStudyOwner(QSqlDatabase db, const QString& accnu);

// Ticking or unticking an entry: allowed at once when the entry is this examination's or its
// examination no longer exists; otherwise the operator is asked with question.
struct ItemTickDecision {
    bool askFirst = false;
    QString question; // the text of the box "更改项目到报告"
};
ItemTickDecision DecideItemTick(const ExamItemEntry& entry, const QString& shownAccnu,
                                const StudyOwner& owner);

// Writes which items this examination uses: ticked entries get the 档案号, unticked free ones are
// released, and once a real item is ticked in a list of several, the placeholder rows go. The
// statements run on the caller's transaction when it holds one.
bool SaveExamItems(QSqlDatabase db, const QString& accnu, const QList<ExamItemEntry>& items,
                   QString* error = nullptr);

// Registers each id of itemIds ("|"-separated) under the requisition for the examination.
bool CreateSelfRequisition(QSqlDatabase db, const QString& itemIds, const QString& hisPid,
                           const QString& accnu, const QString& hbSqdId, QString* error = nullptr);

// "同步检查项目": every item id of Interface_Free with its name and summed amount into 脏器列表.
// *synced receives the number of items written.
bool SyncExamItems(QSqlDatabase db, int* synced = nullptr, QString* error = nullptr);

// A copy of a statement for diagnosis, below the program folder; a failure to write it is ignored.
void SaveStatementCopy(const QString& relativeName, const QString& text);
