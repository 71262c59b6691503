/*
 * Reads the items of a requisition, settles which of them are ticked for an examination, and
 * writes that choice back to Inteface_item. LoadRequisitionItems yields the ExamItemEntry list;
 * the same list, with its ticks changed, feeds ApplyCheckedExamItems for the record's texts and
 * SaveExamItems for the database. FindStudyOwner supplies what DecideItemTick needs to word its
 * question. Amounts travel as text and become whole cents through ParseMoney while they are
 * summed. No function here begins a transaction, so a run that stops at an error keeps its earlier
 * writes unless the caller rolls them back.
 */
#include "patients/examitems.h"

#include "core/daylog.h"
#include "core/db/routines.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include "core/db/query.h"
#include <QVariant>

namespace {

// The constant false lets callers set the text and leave in one expression; with a null error the
// text is dropped.
bool failWith(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// Binds values by position, so their order must match the "?" marks of sql. The number of changed
// rows is not reported: an UPDATE that matches no row still counts as success.
bool run(QSqlDatabase db, const QString& sql, const QVariantList& values, QString* error) {
    DbQuery q(db);
    if (!q.prepare(sql))
        return failWith(error, q.lastError().text());
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec() || failWith(error, q.lastError().text());
}

// The statement with its values written in, for the day log and the diagnostic copies only.
QString shown(QString sql, const QStringList& values) {
    for (const QString& v : values) {
        // Each value takes the leftmost "?" left in the text and is written in quotes with inner
        // quotes doubled, so it's becomes 'it''s'. Numbers appear quoted too, because all values
        // arrive here as text.
        const int at = sql.indexOf(QLatin1Char('?'));
        if (at < 0)
            break;
        sql.replace(at, 1,
                    QLatin1Char('\'') + QString(v).replace(QLatin1Char('\''), QStringLiteral("''")) +
                        QLatin1Char('\''));
    }
    return sql;
}

QString entryText(int n) {
    return QString::number(n);
}

} // namespace

// The relative name may contain a folder, as "sql/..." does, so that folder is created before the
// text is written as UTF-8. A failed write reaches the day log and goes no further, which keeps
// the callers' database work independent of the copy.
void SaveStatementCopy(const QString& relativeName, const QString& text) {
    const QString path = AppDir() + QLatin1Char('/') + relativeName;
    QDir().mkpath(QFileInfo(path).path());
    QString error;
    if (!SaveWholeFile(path, text.toUtf8(), &error))
        DayLogWrite(error);
}

// Takes an optional minus, digits and an optional fraction, with blanks around them; a thousands
// separator or currency sign does not match. Either side of the point may be missing, so "5." and
// ".5" both parse.
qint64 ParseMoney(const QString& text, bool* ok) {
    static const QRegularExpression re(QStringLiteral("^\\s*(-?)(\\d*)(?:\\.(\\d*))?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty())) {
        // Two cases end here with 0: blank text, which counts as a valid zero, and text such as
        // "abc" or a lone ".", for which ok becomes false. Callers that pass no ok cannot tell
        // them apart.
        if (ok)
            *ok = text.trimmed().isEmpty();
        return 0;
    }
    const qint64 whole = m.captured(2).isEmpty() ? 0 : m.captured(2).toLongLong();
    QString frac = m.captured(3);
    // Round half up on the third place, as the two-place columns store it.
    const bool up = frac.size() > 2 && frac.at(2) >= QLatin1Char('5');
    // Padding on the right keeps the place value: "1.5" has the fraction "5", which must become
    // "50" to give 150 cents and not 105.
    frac = frac.left(2).leftJustified(2, QLatin1Char('0'));
    // For "12.345" this is 12 * 100 + 34 + 1 = 1235. The carry needs no special case: "0.999"
    // gives 0 + 99 + 1 = 100 cents.
    qint64 cents = whole * 100 + frac.toLongLong() + (up ? 1 : 0);
    if (ok)
        *ok = true;
    // The sign is applied last, so rounding works on the magnitude: "-0.005" becomes -1 cent.
    return m.captured(1).isEmpty() ? cents : -cents;
}

// The sign is split off first because the whole part alone can lose it: for -50 cents, -50 / 100
// is 0, yet the result must read "-0.50". The cents are padded to two digits, so 5 gives "0.05".
QString FormatMoney(qint64 cents) {
    const bool negative = cents < 0;
    const qint64 c = negative ? -cents : cents;
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(c / 100)
        .arg(c % 100, 2, 10, QLatin1Char('0'));
}

QList<ExamItemEntry> LoadRequisitionItems(QSqlDatabase db, const QString& hbSqdId, const QString& shownAccnu,
                                          bool autoSelectFree, bool* ok, QString* error) {
    DayLogWrite(QStringLiteral("取检查项目-hbsqdid:") + hbSqdId);
    const QString sql = QStringLiteral(
        "SELECT studyid, itemid, itemname, feetag, accnu, displayindex, smoney FROM v_SQD_Items "
        "WHERE hbsqdid = ? ORDER BY displayindex");
    // Copy and log are written before the query runs, so the statement is on record even when it
    // fails.
    SaveStatementCopy(QStringLiteral("sql/取得关联组合申请单项目列表.sql"), shown(sql, {hbSqdId}));
    DayLogWrite(QStringLiteral("取得关联组合申请单项目列表") + shown(sql, {hbSqdId}));
    QList<ExamItemEntry> items;
    DbQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql);
    q.addBindValue(hbSqdId);
    if (!q.exec()) {
        if (ok)
            *ok = false;
        failWith(error, q.lastError().text());
        return items;
    }
    const QString accnu = shownAccnu.trimmed();
    while (q.next()) {
        ExamItemEntry e;
        e.studyId = q.value(0).toString();
        e.itemId = q.value(1).toString();
        e.name = q.value(2).toString();
        // The tag is compared as text: "true" in either case means confirmed, and anything else,
        // NULL included, means not confirmed.
        e.feeConfirmed =
            q.value(3).toString().trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
        e.accnu = q.value(4).toString().trimmed();
        bool parsed = false;
        const qint64 cents = ParseMoney(q.value(6).toString(), &parsed);
        // Amounts that parse are brought to two places, "12.5" to "12.50" and NULL to "0.00"; text
        // that does not parse is kept as it came, so the list still shows it.
        e.amount = parsed ? FormatMoney(cents) : q.value(6).toString();
        // The check for an empty number matters: without it a new examination with no number yet
        // would match every free item, whose accnu is empty as well.
        e.checked = !accnu.isEmpty() && e.accnu == accnu;
        items << e;
    }
    const bool anyTicked =
        std::any_of(items.begin(), items.end(), [](const ExamItemEntry& e) { return e.checked; });
    // Automatic ticking is all or nothing: one item already bound to this examination keeps the
    // others as they are. Items held by another examination are never ticked here.
    if (autoSelectFree && !anyTicked)
        for (ExamItemEntry& e : items)
            if (e.accnu.isEmpty() || e.accnu == accnu)
                e.checked = true;
    if (ok)
        *ok = true;
    return items;
}

// Names and ids are added together, so position n in one text belongs to position n in the other.
// An amount that does not parse adds 0 to the sum. With nothing ticked the texts are empty and the
// sum is "0.00".
CheckedItems ApplyCheckedExamItems(const QList<ExamItemEntry>& items) {
    QStringList names, ids;
    qint64 sum = 0;
    for (const ExamItemEntry& e : items) {
        if (!e.checked)
            continue;
        names << e.name;
        ids << e.itemId;
        sum += ParseMoney(e.amount);
    }
    return {names.join(QLatin1Char('|')), ids.join(QLatin1Char('|')), FormatMoney(sum)};
}

// Both fields stay empty when no row matches and also when the query fails.
ItemOwner FindItemOwner(QSqlDatabase db, const QString& studyId, const QString& itemId,
                        const QString& hbSqdId) {
    const QString sql = QStringLiteral(
        "SELECT accnu, feetag FROM Inteface_item WHERE studyid = ? AND itemid = ? AND hbSQDid = ?");
    SaveStatementCopy(QStringLiteral("sql/查询申请项目是否被占用.sql"),
                      shown(sql, {studyId, itemId, hbSqdId}));
    DbQuery q(db);
    q.prepare(sql);
    q.addBindValue(studyId);
    q.addBindValue(itemId);
    q.addBindValue(hbSqdId);
    ItemOwner o;
    if (q.exec() && q.next()) {
        o.accnu = q.value(0).toString().trimmed();
        o.feeTag = q.value(1).toString();
    }
    return o;
}

// A number without a row gives an empty StudyOwner, which DecideItemTick takes as an examination
// that no longer exists.
StudyOwner FindStudyOwner(QSqlDatabase db, const QString& accnu) {
    DbQuery q(db);
    q.prepare(QStringLiteral("SELECT 姓名, 站点标识 FROM 检查档案 WHERE 档案号 = ? LIMIT 1"));
    q.addBindValue(accnu);
    StudyOwner o;
    if (q.exec() && q.next()) {
        o.name = q.value(0).toString();
        o.room = q.value(1).toString();
    }
    return o;
}

// Makes no query itself: owner must be the one looked up for entry.accnu, not for the shown
// number. A default decision means the tick may change at once.
ItemTickDecision DecideItemTick(const ExamItemEntry& entry, const QString& shownAccnu,
                                const StudyOwner& owner) {
    if (entry.accnu == shownAccnu || owner.IsEmpty())
        return {};
    return {true, QStringLiteral("当前项目已被另一病例记录使用\r\n\r\n【内镜号】: ") + entry.accnu +
                      QStringLiteral("\r\n") + QStringLiteral("【姓名】:") + owner.name +
                      QStringLiteral("\r\n") + QStringLiteral("【诊室】:") + owner.room +
                      QStringLiteral("\r\n\r\n") + QStringLiteral("你确定要更改为当前报告使用此项目吗？") +
                      QStringLiteral("\r\n") + QStringLiteral("Y-是，更改为当前报告使用 ") +
                      QStringLiteral("\r\n") + QStringLiteral("N-否，不更改!")};
}

// Works in two passes: the first writes the state of each entry, the second removes placeholder
// rows. It returns at the first failing statement, leaving the rows after it untouched.
bool SaveExamItems(QSqlDatabase db, const QString& accnu, const QList<ExamItemEntry>& items, QString* error) {
    const QString tag = QStringLiteral("【保存当前界面中选择的项目】");
    DayLogWrite(tag + QStringLiteral("-开始------>>>>>"));
    // The statement does not look at the present accnu, so a ticked item is taken over even from
    // another examination. Any question to the operator has to be settled before the save.
    const QString take =
        QStringLiteral("UPDATE Inteface_item SET accnu = ? WHERE studyid = ? AND itemid = ?");
    const QString release =
        QStringLiteral("UPDATE Inteface_item SET accnu = '' WHERE studyid = ? AND itemid = ?");
    const QString drop = QStringLiteral("DELETE FROM Inteface_item WHERE studyid = ? AND itemid = ?");
    for (int n = 0; n < items.size(); ++n) {
        const ExamItemEntry& e = items[n];
        DayLogWrite(tag + QStringLiteral("-【遍历lv控件】：第") + entryText(n) + QStringLiteral("条"));
        if (e.checked) {
            DayLogWrite(tag + QStringLiteral("-【遍历lv控件a】：第") + entryText(n) +
                        QStringLiteral("条,项目：√"));
            if (!run(db, take, {accnu, e.studyId, e.itemId}, error))
                return false;
            // Written only after the update succeeded, so the statement of a failing entry is
            // missing from the log.
            DayLogWrite(tag + QStringLiteral("-【遍历lv控件a】：第") + entryText(n) +
                        QStringLiteral("条,保存SQl:") + shown(take, {accnu, e.studyId, e.itemId}));
        } else {
            DayLogWrite(tag + QStringLiteral("-【遍历lv控件b】：第") + entryText(n) +
                        QStringLiteral("条,项目：X"));
            // An unticked entry that still carries an accnu is left alone, since it may belong to
            // another examination. To release an item this examination held, its accnu in the list
            // must be empty as well as its tick cleared.
            if (e.accnu.isEmpty()) {
                if (!run(db, release, {e.studyId, e.itemId}, error))
                    return false;
                DayLogWrite(tag + QStringLiteral("-【遍历lv控件】：第") + entryText(n) +
                            QStringLiteral("条,项目：X sql=") + shown(release, {e.studyId, e.itemId}));
            }
        }
    }
    // The placeholder does not count as real. With 999999 and 1001 both ticked, both get the
    // number first and the 999999 row is then deleted; with 999999 alone it stays.
    const bool realTicked = std::any_of(items.begin(), items.end(), [](const ExamItemEntry& e) {
        return e.checked && e.itemId != kPlaceholderItemId;
    });
    if (items.size() > 1 && realTicked)
        for (int n = 0; n < items.size(); ++n) {
            const ExamItemEntry& e = items[n];
            if (e.itemId != kPlaceholderItemId)
                continue;
            if (!run(db, drop, {e.studyId, e.itemId}, error))
                return false;
            DayLogWrite(tag + QStringLiteral("-【遍历lv控件】：删除除空项目第") + entryText(n) +
                        QStringLiteral("条,项目：X sql=") + shown(drop, {e.studyId, e.itemId}));
        }
    DayLogWrite(tag + QStringLiteral("-结束------>>>>>"));
    return true;
}

// An id list without entries succeeds without a call, and empty parts are skipped: "12||15"
// registers 12 and 15. The first failure ends the loop, so ids before it are already registered.
bool CreateSelfRequisition(QSqlDatabase db, const QString& itemIds, const QString& hisPid,
                           const QString& accnu, const QString& hbSqdId, QString* error) {
    for (const QString& id : itemIds.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        DayLogWrite(QStringLiteral("调用sp_CreateSelfSqd:sql:") +
                    shown(QStringLiteral("exec  sp_CreateSelfSqd ?,?,?,?"), {id, hisPid, accnu, hbSqdId}));
        if (!sp_CreateSelfSqd(db, id, hisPid, accnu, hbSqdId, error))
            return false;
    }
    return true;
}

bool SyncExamItems(QSqlDatabase db, int* synced, QString* error) {
    QStringList ids;
    {
        // The ids are read completely and the query is closed by this scope before the first
        // write, so no read is open on Interface_Free while 脏器列表 changes.
        DbQuery q(db);
        if (!q.exec(QStringLiteral("SELECT itemid FROM Interface_Free GROUP BY itemid ORDER BY itemid")))
            return failWith(error, q.lastError().text());
        while (q.next())
            ids << q.value(0).toString();
    }
    int written = 0;
    for (QString id : ids) {
        DbQuery row(db);
        // The id may be an itemid or an fph; the matching row with the lowest id supplies the
        // name. An id without such a row is skipped and not counted in synced.
        row.prepare(QStringLiteral("SELECT itemname, itemid, fph FROM Inteface_item WHERE itemid = ? OR fph "
                                   "= ? ORDER BY id LIMIT 1"));
        row.addBindValue(id);
        row.addBindValue(id);
        if (!row.exec())
            return failWith(error, row.lastError().text());
        if (!row.next())
            continue;
        const QString name = row.value(0).toString();
        // From here on the row's own itemid replaces the id that was searched, so the sum and the
        // entry in 脏器列表 are keyed alike even when the match came through fph.
        id = row.value(1).toString();
        DbQuery sum(db);
        sum.prepare(QStringLiteral("SELECT sum(freemoney) FROM v_tb_inteerface_item WHERE itemid = ?"));
        sum.addBindValue(id);
        if (!sum.exec())
            return failWith(error, sum.lastError().text());
        // sum() over no rows gives one row holding NULL, hence the separate "0.00"; other sums are
        // brought to two places.
        const QString amount = sum.next() && !sum.value(0).isNull()
                                   ? FormatMoney(ParseMoney(sum.value(0).toString()))
                                   : QStringLiteral("0.00");
        // The insert is conditional, so a second room syncing at once does not add the item twice.
        DbQuery exists(db);
        exists.prepare(QStringLiteral("SELECT count(*) FROM 脏器列表 WHERE icode = ?"));
        exists.addBindValue(id);
        if (!exists.exec() || !exists.next())
            return failWith(error, exists.lastError().text());
        const bool found = exists.value(0).toInt() > 0;
        // Both statements take name, amount and id in the same order; the insert needs the id once
        // more for its NOT EXISTS.
        if (!run(db,
                 found ? QStringLiteral("UPDATE 脏器列表 SET 脏器 = ?, 费用 = ? WHERE icode = ?")
                       : QStringLiteral(
                             "INSERT INTO 脏器列表 (脏器, 费用, icode) SELECT ?, ?, ? WHERE NOT EXISTS "
                             "(SELECT 1 FROM 脏器列表 WHERE icode = ?)"),
                 found ? QVariantList{name, amount, id} : QVariantList{name, amount, id, id}, error))
            return false;
        ++written;
    }
    if (synced)
        *synced = written;
    return true;
}
