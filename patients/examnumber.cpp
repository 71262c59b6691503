/*
 * Draws serials from the counter in 检查类型, joins them with prefix and date into examination
 * numbers, and checks and carries out the change of an existing number. The counter functions work
 * on the row with the lowest jid among those of the same type name, so reading, drawing and
 * setting agree on one counter. They report database errors by throwing ExamNumberError, whereas
 * the later functions return a reason as text. For a renumbering, RenumberRefusal has to come
 * before MoveAccessionRows, which does not check the new number itself.
 */
#include "patients/examnumber.h"

#include "core/db/routines.h"
#include "core/db/schema.h"
#include "core/examinhand.h"
#include "core/examtypesetup.h"
#include "core/pubconfig.h"
#include "patients/examitems.h"

#include "core/db/query.h"
#include <QDateTime>
#include <QFile>
#include <QSqlError>
#include <QVariant>
#include <algorithm>

namespace {

// Type names are not unique in the table; like every other lookup the counter follows the first row.
const char* const kFirstRow = "jid = (SELECT jid FROM 检查类型 WHERE 检查类型 = :t ORDER BY jid LIMIT 1)";

// Does not return, so code after a call may rely on the query having succeeded.
[[noreturn]] void fail(const DbQuery& q) {
    throw ExamNumberError(q.lastError().text().toStdString());
}

// A statement that cannot be prepared throws here, before its values are bound.
DbQuery prepared(QSqlDatabase db, const QString& sql) {
    DbQuery q(db);
    if (!q.prepare(sql))
        fail(q);
    return q;
}

} // namespace

// Sign and digits are handled apart because padding the signed text would put zeros before the
// minus: "-1" would become "00-1". Four digits are a minimum, so 7 gives "0007" and 12345 stays
// whole.
QString FormatExamSerial(qint64 counter) {
    const QString digits =
        QString::number(counter < 0 ? -counter : counter).rightJustified(4, QLatin1Char('0'));
    return counter < 0 ? QLatin1Char('-') + digits : digits;
}

// Scans the pattern from left to right and never looks at its own output again. For 5 March 2024,
// "YYYYMM-dd" gives "202403-05". A two-letter year is not a marker: "yyMMdd" gives "yy0305".
QString FormatExamDate(const QDate& date, const QString& pattern) {
    QString out;
    for (int i = 0; i < pattern.size();) {
        const QString rest = pattern.mid(i);
        if (rest.startsWith(QLatin1String("YYYY"), Qt::CaseInsensitive)) {
            out += QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
            i += 4;
        } else if (rest.startsWith(QLatin1String("MM"), Qt::CaseInsensitive)) {
            out += QString::number(date.month()).rightJustified(2, QLatin1Char('0'));
            i += 2;
        } else if (rest.startsWith(QLatin1String("DD"), Qt::CaseInsensitive)) {
            out += QString::number(date.day()).rightJustified(2, QLatin1Char('0'));
            i += 2;
        } else {
            out += pattern.at(i);
            ++i;
        }
    }
    return out;
}

QString MakeExamNumber(const QString& prefix, const QDate& date, const QString& pattern,
                       const QString& serial) {
    return prefix + FormatExamDate(date, pattern) + serial;
}

// RETURNING sees the row after the update, so lastNo - 1 is the value before it: 41 is stored as
// 42 and "0041" is returned. A NULL counter counts as 0 and gives "0000", which differs from the
// "0" of a missing type.
QString NextExamSerial(QSqlDatabase db, const QString& examType) {
    DbQuery q = prepared(db, QStringLiteral("UPDATE 检查类型 SET lastNo = COALESCE(lastNo, 0) + 1 WHERE ") +
                                   QString::fromUtf8(kFirstRow) + QStringLiteral(" RETURNING lastNo - 1"));
    q.bindValue(QStringLiteral(":t"), examType);
    if (!q.exec())
        fail(q);
    QString serial = QStringLiteral("0");
    if (q.next())
        serial = FormatExamSerial(q.value(0).toLongLong());
    // SQLite keeps its write lock until the statement is finished.
    q.finish();
    return serial;
}

// Works as NextExamSerial does but tells a missing type apart: no updated row leaves the result
// empty, so no counter has moved and no serial is used up.
std::optional<ExamDraw> DrawExamSerial(QSqlDatabase db, const QString& examType) {
    DbQuery q = prepared(db, QStringLiteral("UPDATE 检查类型 SET lastNo = COALESCE(lastNo, 0) + 1 WHERE ") +
                                 QString::fromUtf8(kFirstRow) + QStringLiteral(" RETURNING lastNo - 1, 档案号前缀"));
    q.bindValue(QStringLiteral(":t"), examType);
    if (!q.exec())
        fail(q);
    std::optional<ExamDraw> out;
    if (q.next())
        out = ExamDraw{FormatExamSerial(q.value(0).toLongLong()), q.value(1).toString().trimmed()};
    // SQLite keeps its write lock until the statement is finished.
    q.finish();
    return out;
}

QString ExamTypeGoneText(const QString& examType) {
    return QStringLiteral("检查类型“%1”已不存在（可能已在系统设置中改名或删除），请重新打开登记窗口选择检查类型。")
        .arg(examType);
}

// Only reads, so the value may be drawn by another workstation right afterwards; it must not be
// used as a reserved serial.
std::optional<qint64> ReadExamCounter(QSqlDatabase db, const QString& examType) {
    DbQuery q = prepared(db, QStringLiteral("SELECT COALESCE(lastNo, 0) FROM 检查类型 WHERE 检查类型 = :t "
                                              "ORDER BY jid LIMIT 1"));
    q.bindValue(QStringLiteral(":t"), examType);
    if (!q.exec())
        fail(q);
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

// Adds to the stored value inside the database, so draws made at the same time are not lost. delta
// may be negative, and the counter can go below zero.
bool ChangeExamCounter(QSqlDatabase db, const QString& examType, qint64 delta) {
    DbQuery q =
        prepared(db, QStringLiteral("UPDATE 检查类型 SET lastNo = COALESCE(lastNo, 0) + :d WHERE ") +
                         QString::fromUtf8(kFirstRow));
    q.bindValue(QStringLiteral(":d"), delta);
    q.bindValue(QStringLiteral(":t"), examType);
    if (!q.exec())
        fail(q);
    return q.numRowsAffected() > 0;
}

// Overwrites the counter whatever it holds, including draws made since the caller last read it. A
// lower value makes later draws repeat earlier serials; ChangeExamCounter is the one that works
// relative to the stored value.
bool SetExamCounter(QSqlDatabase db, const QString& examType, qint64 value) {
    DbQuery q =
        prepared(db, QStringLiteral("UPDATE 检查类型 SET lastNo = :v WHERE ") + QString::fromUtf8(kFirstRow));
    q.bindValue(QStringLiteral(":v"), value);
    q.bindValue(QStringLiteral(":t"), examType);
    if (!q.exec())
        fail(q);
    return q.numRowsAffected() > 0;
}

// A stored NULL and a missing type both give an empty text. Unlike the prefix in ExamDraw, blanks
// around it are kept.
QString ReadArchivePrefix(QSqlDatabase db, const QString& examType) {
    DbQuery q = prepared(
        db, QStringLiteral("SELECT 档案号前缀 FROM 检查类型 WHERE 检查类型 = :t ORDER BY jid LIMIT 1"));
    q.bindValue(QStringLiteral(":t"), examType);
    if (!q.exec())
        fail(q);
    return q.next() ? q.value(0).toString() : QString();
}

// Uses "0" for a missing type, as NextExamSerial does. Nothing is reserved, so the number finally
// drawn can be a later one.
QString PreviewExamNumber(QSqlDatabase db, const QString& prefix, const QString& examType, const QDate& date,
                          const QString& pattern) {
    const std::optional<qint64> counter = ReadExamCounter(db, examType);
    return MakeExamNumber(prefix, date, pattern, counter ? FormatExamSerial(*counter) : QStringLiteral("0"));
}

// A NULL 内部编号 counts as 0 and becomes -1; there is no lower bound.
bool DecrementInternalNumber(QSqlDatabase db, const StudyClaim& claim, QString* error) {
    const QString sql =
        QStringLiteral("UPDATE 检查信息 SET 内部编号 = COALESCE(内部编号, 0) - 1 WHERE StudyId = ?");
    {
        // A diagnostic copy; failing to write it never stops the change.
        SaveStatementCopy(QStringLiteral("sql.txt"),
                          QString(sql).replace(QLatin1Char('?'), QString::number(claim.studyId)));
    }
    // The update is handed to WriteStudy as a function and is not run directly, because the claim
    // has to be respected. The function reports its own failure through e, which must not be null.
    return WriteStudy(
        db, claim,
        [&](QString* e) {
            DbQuery q(db);
            if (!q.prepare(sql)) {
                *e = q.lastError().text();
                return false;
            }
            q.addBindValue(claim.studyId);
            if (q.exec())
                return true;
            *e = q.lastError().text();
            return false;
        },
        error);
}

// ---- renumbering ----

const QList<AccessionKeyedTable>& AccessionKeyedTables() {
    // RenumberRefusal and MoveAccessionRows both walk this list, so a table added here is checked
    // and moved alike. Table and column go into the SQL text as they stand and must be plain
    // identifiers. 检查信息 is not listed: the examination's own row has to get the new number
    // separately.
    static const QList<AccessionKeyedTable> t = {
        {"送检标本", "档案号", "送检标本"},     {"病理申请单当日流水", "档案号", "病理申请单流水号"},
        {"Inteface_item", "accnu", "检查项目"}, {"病理申请单", "sAccnu", "病理申请单"},
        {"检查日志", "Accnu", "检查日志"},
    };
    return t;
}

// The empty text needs its own check, since all_of is true for an empty range.
bool IsValidAccessionText(const QString& accnu) {
    if (accnu.isEmpty() || accnu.size() > 50)
        return false;
    return std::all_of(accnu.begin(), accnu.end(), IsAccessionCharacter);
}

// Checks the text first, then other examinations, then leftover rows. Call it only when the number
// really changes: the last check does not exclude studyId, so the examination's own rows under its
// present number would count as leftovers.
QString RenumberRefusal(QSqlDatabase db, int studyId, const QString& to, bool* failed) {
    if (failed)
        *failed = false;
    if (!IsValidAccessionText(to))
        return QStringLiteral("检查号“%1”无效：检查号只能由字母、数字、“-”和“_”组成，最长50个字。").arg(to);
    // Sets failed and still returns a text, so a caller that only tests for an empty result also
    // stops when a lookup breaks.
    auto lookupFailed = [&](const DbQuery& q) {
        if (failed)
            *failed = true;
        return QStringLiteral("无法核对检查号“%1”：%2").arg(to, q.errorText());
    };
    DbQuery q(db);
    // The LEFT JOIN keeps an examination whose patient row is missing; it still blocks the number
    // and is shown as "(无姓名)".
    if (!q.prepare(
            QStringLiteral("SELECT p.姓名, s.站点标识, s.检查日期 FROM 检查信息 s LEFT JOIN 病人信息 p ON "
                           "p.pid = s.pid WHERE s.档案号 = ? AND s.StudyId <> ? ORDER BY s.StudyId LIMIT 1")))
        return lookupFailed(q);
    q.addBindValue(to);
    q.addBindValue(studyId);
    if (!q.exec())
        return lookupFailed(q);
    if (q.next()) {
        const QString name = q.value(0).toString().trimmed();
        const QString room = q.value(1).toString().trimmed();
        const QDateTime date = DateTimeFromDb(q.value(2));
        QStringList where;
        if (!room.isEmpty())
            where << room;
        if (date.isValid())
            where << date.toString(QStringLiteral("yyyy-MM-dd"));
        // Room and date are shown only as far as they are known, for example "（一诊室，2024-03-05）" or
        // just the date; with neither, the brackets go too.
        return QStringLiteral("检查号“%1”已是病人“%2”的检查%3，不能再用作另一个检查的检查号。")
            .arg(to, name.isEmpty() ? QStringLiteral("(无姓名)") : name,
                 where.isEmpty()
                     ? QString()
                     : QStringLiteral("（") + where.join(QStringLiteral("，")) + QStringLiteral("）"));
    }
    q.finish();
    // Rows a deleted examination left under the number would become this examination's.
    QStringList left;
    for (const AccessionKeyedTable& t : AccessionKeyedTables()) {
        DbQuery c(db);
        if (!c.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?")
                           .arg(QString::fromUtf8(t.table), QString::fromUtf8(t.column))))
            return lookupFailed(c);
        c.addBindValue(to);
        // count(*) yields a row even for an empty table, so a missing row can only mean a failed
        // lookup.
        if (!c.exec() || !c.next())
            return lookupFailed(c);
        if (const int n = c.value(0).toInt(); n > 0)
            left << QStringLiteral("%1 %2 条").arg(QString::fromUtf8(t.what)).arg(n);
    }
    if (!left.isEmpty())
        return QStringLiteral("检查号“%1”下还有已删除检查留下的记录（%2），不能再用作检查号。")
            .arg(to, left.join(QStringLiteral("，")));
    return QString();
}

QString RenumberQuestion(const QString& patient, const QString& from, const QString& to) {
    // %2 occurs twice and both places get the old number. The three values go in with one arg
    // call, so a "%" inside a patient's name is not taken for a place marker.
    return QStringLiteral("确实要修改病人“%1”的检查号吗？\n\n原检查号：%2\n新检查号：%3\n\n"
                          "该检查的送检标本、病理申请单流水号、检查项目和检查日志都将改到新检查号下。\n"
                          "是：修改检查号并保存\n否：不修改，检查号仍为%2，本次不保存")
        .arg(patient.trimmed().isEmpty() ? QStringLiteral("(无姓名)") : patient.trimmed(),
             from.isEmpty() ? QStringLiteral("(无)") : from, to);
}

bool MoveAccessionRows(QSqlDatabase db, const QString& from, const QString& to, QString* error) {
    // An examination without a number owns no rows by it (an empty accnu marks a free item).
    if (from.trimmed().isEmpty())
        return true;
    // Stops at the first failing table with the earlier ones already moved, so the caller must
    // roll back on false. Rows already under the new number would mix with the moved ones and
    // could not be told apart afterwards.
    for (const AccessionKeyedTable& t : AccessionKeyedTables()) {
        DbQuery q(db);
        if (!ExecBound(q,
                       QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?")
                           .arg(QString::fromUtf8(t.table), QString::fromUtf8(t.column)),
                       {to, from}, error))
            return false;
    }
    return true;
}
