#include "patients/examnumber.h"

#include "core/examinhand.h"
#include "core/pubconfig.h"
#include "patients/examitems.h"

#include <QFile>
#include <QSqlError>
#include "core/db/query.h"
#include <QVariant>

namespace {

// Type names are not unique in the table; like every other lookup the counter follows the first row.
const char* const kFirstRow = "jid = (SELECT jid FROM 检查类型 WHERE 检查类型 = :t ORDER BY jid LIMIT 1)";

[[noreturn]] void fail(const DbQuery& q) {
    throw ExamNumberError(q.lastError().text().toStdString());
}

DbQuery prepared(QSqlDatabase db, const QString& sql) {
    DbQuery q(db);
    if (!q.prepare(sql))
        fail(q);
    return q;
}

} // namespace

QString FormatExamSerial(qint64 counter) {
    const QString digits =
        QString::number(counter < 0 ? -counter : counter).rightJustified(4, QLatin1Char('0'));
    return counter < 0 ? QLatin1Char('-') + digits : digits;
}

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

bool SetExamCounter(QSqlDatabase db, const QString& examType, qint64 value) {
    DbQuery q =
        prepared(db, QStringLiteral("UPDATE 检查类型 SET lastNo = :v WHERE ") + QString::fromUtf8(kFirstRow));
    q.bindValue(QStringLiteral(":v"), value);
    q.bindValue(QStringLiteral(":t"), examType);
    if (!q.exec())
        fail(q);
    return q.numRowsAffected() > 0;
}

QString ReadArchivePrefix(QSqlDatabase db, const QString& examType) {
    DbQuery q = prepared(
        db, QStringLiteral("SELECT 档案号前缀 FROM 检查类型 WHERE 检查类型 = :t ORDER BY jid LIMIT 1"));
    q.bindValue(QStringLiteral(":t"), examType);
    if (!q.exec())
        fail(q);
    return q.next() ? q.value(0).toString() : QString();
}

QString PreviewExamNumber(QSqlDatabase db, const QString& prefix, const QString& examType, const QDate& date,
                          const QString& pattern) {
    const std::optional<qint64> counter = ReadExamCounter(db, examType);
    return MakeExamNumber(prefix, date, pattern, counter ? FormatExamSerial(*counter) : QStringLiteral("0"));
}

bool DecrementInternalNumber(QSqlDatabase db, const StudyClaim& claim, QString* error) {
    const QString sql =
        QStringLiteral("UPDATE 检查信息 SET 内部编号 = COALESCE(内部编号, 0) - 1 WHERE StudyId = ?");
    {
        // A diagnostic copy; failing to write it never stops the change.
        SaveStatementCopy(QStringLiteral("sql.txt"),
                          QString(sql).replace(QLatin1Char('?'), QString::number(claim.studyId)));
    }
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
