/*
 * Turns a database driver's error text into the message an operator reads: what failed, what to
 * do, and the driver's own words on a second line. A text is first tested for being such a message
 * already. If it is not, the signs in kSigns sort it into a DbFailureKind, and for a QSqlError
 * that matches no sign the native error code is tried. The kind then picks one line of advice.
 * kDriverLine serves twice, as the lead-in to the driver's text and as the mark that identifies a
 * finished message, so a change to it affects both.
 */
#include "core/failuretext.h"

#include "core/db/query.h"

#include <QSqlError>

namespace {

// The line before the driver's own text.
const QString kDriverLine = QStringLiteral("\n数据库信息：");

// One clue and the kind it stands for; text is read as UTF-8 when compared, which the Chinese
// entries need.
struct Sign {
    DbFailureKind kind;
    const char* text; // a part of the driver's text (either engine, English or Chinese), any case
};

// Checked in order: a full disk names itself before the "unable to fetch row" around it, a lost
// connection before the statement it broke.
const Sign kSigns[] = {
    {DbFailureKind::DiskFull, "database or disk is full"},
    {DbFailureKind::DiskFull, "no space left on device"},
    {DbFailureKind::DiskFull, "could not extend file"},
    {DbFailureKind::DiskFull, "could not write to file"},
    {DbFailureKind::DiskFull, "disk full"},
    {DbFailureKind::DiskFull, "设备上没有空间"},
    {DbFailureKind::DiskFull, "磁盘已满"},
    {DbFailureKind::Connection, "connection refused"},
    {DbFailureKind::Connection, "could not connect"},
    {DbFailureKind::Connection, "server closed the connection"},
    {DbFailureKind::Connection, "no connection to the server"},
    {DbFailureKind::Connection, "terminating connection"},
    {DbFailureKind::Connection, "connection to server"},
    {DbFailureKind::Connection, "could not translate host name"},
    {DbFailureKind::Connection, "unable to open database file"},
    {DbFailureKind::Connection, "连接被拒绝"},
    {DbFailureKind::Connection, "无法连接"},
    {DbFailureKind::Duplicate, "unique constraint failed"},
    {DbFailureKind::Duplicate, "duplicate key value"},
    {DbFailureKind::Duplicate, "is not unique"},
    {DbFailureKind::Duplicate, "must be unique"},
    {DbFailureKind::Duplicate, "重复键"},
    {DbFailureKind::Busy, "database is locked"},
    {DbFailureKind::Busy, "database table is locked"},
    {DbFailureKind::Busy, "deadlock detected"},
    {DbFailureKind::Busy, "could not obtain lock"},
    {DbFailureKind::Busy, "could not serialize access"},
    {DbFailureKind::Busy, "canceling statement due to lock timeout"},
    {DbFailureKind::Busy, "canceling statement due to statement timeout"},
    {DbFailureKind::ReadOnly, "readonly database"},
    {DbFailureKind::ReadOnly, "read-only transaction"},
    {DbFailureKind::ReadOnly, "permission denied"},
    {DbFailureKind::ReadOnly, "权限不够"},
    {DbFailureKind::Corrupt, "database disk image is malformed"},
    {DbFailureKind::Corrupt, "file is not a database"},
    {DbFailureKind::Corrupt, "invalid page in block"},
    {DbFailureKind::TooLong, "value too long"},
    {DbFailureKind::TooLong, "string or blob too big"},
    {DbFailureKind::Missing, "not null constraint failed"},
    {DbFailureKind::Missing, "violates not-null constraint"},
    {DbFailureKind::Missing, "foreign key constraint"},
};

// PostgreSQL's error codes, where the driver gives one.
DbFailureKind kindOfCode(const QString& code) {
    if (code == QLatin1String("23505"))
        return DbFailureKind::Duplicate;
    if (code == QLatin1String("53100"))
        return DbFailureKind::DiskFull;
    // For class 08 the first two characters are enough, so 08001 and 08006 both give Connection;
    // the other codes must match in full.
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") ||
        code == QLatin1String("57P03"))
        return DbFailureKind::Connection;
    // 57014: a statement cancelled, by its statement_timeout here.
    if (code == QLatin1String("40P01") || code == QLatin1String("55P03") || code == QLatin1String("40001") ||
        code == QLatin1String("57014"))
        return DbFailureKind::Busy;
    if (code == QLatin1String("42501") || code == QLatin1String("25006"))
        return DbFailureKind::ReadOnly;
    if (code == QLatin1String("XX001") || code == QLatin1String("XX002"))
        return DbFailureKind::Corrupt;
    if (code == QLatin1String("22001"))
        return DbFailureKind::TooLong;
    if (code == QLatin1String("23502") || code == QLatin1String("23503"))
        return DbFailureKind::Missing;
    // An empty code, or a plain number such as SQLite's 19, equals nothing above and ends here.
    return DbFailureKind::Other;
}

QString adviceFor(DbFailureKind kind) {
    switch (kind) {
    case DbFailureKind::Duplicate:
        return QStringLiteral(
            "数据库中已有相同的记录（编号或名称重复，可能另一诊室刚刚用了它），请刷新后重试");
    case DbFailureKind::DiskFull:
        return QStringLiteral("数据库所在的磁盘已满，请腾出磁盘空间（或请管理员处理）后重试");
    case DbFailureKind::Connection:
        return QStringLiteral("无法连接数据库，请检查网络或数据库服务后重试");
    case DbFailureKind::Busy:
        return QStringLiteral("数据库忙或没有响应，请稍后重试");
    case DbFailureKind::ReadOnly:
        return QStringLiteral("没有写入数据库的权限，请联系管理员");
    case DbFailureKind::Corrupt:
        return QStringLiteral("数据库文件已损坏，请联系管理员修复");
    case DbFailureKind::TooLong:
        return QStringLiteral("填写的内容超出了数据库允许的长度，请缩短后重试");
    case DbFailureKind::Missing:
        return QStringLiteral("数据不完整，或所指的记录已被删除，请刷新后重试");
    // Leaves the switch for the general advice below it; without a default label a compiler can
    // warn when a new kind has no case.
    case DbFailureKind::Other:
        break;
    }
    return QStringLiteral("请重试；如仍失败，请联系管理员");
}

// Keeps a blank what from producing a message that starts with the colon.
QString whatOrDefault(const QString& what) {
    const QString w = what.trimmed();
    return w.isEmpty() ? QStringLiteral("数据库操作未能完成") : w;
}

} // namespace

DbFailureKind ClassifyDbFailure(const QString& driverText) {
    // The first hit wins, so the table's order settles a text with several signs: "connection to
    // server failed: permission denied" gives Connection, since that sign stands before the
    // ReadOnly ones.
    for (const Sign& s : kSigns)
        if (driverText.contains(QString::fromUtf8(s.text), Qt::CaseInsensitive))
            return s.kind;
    return DbFailureKind::Other;
}

bool IsFailureText(const QString& text) {
    // kDriverLine begins with a line break, so callers must test a text before simplified() turns
    // its breaks into blanks. The second test recognises the connection's message by what
    // DbDownText gives for an empty argument.
    return text.contains(kDriverLine) || text.startsWith(DbDownText(QString()));
}

QString FailureText(const QString& what, const QString& advice, const QString& detail) {
    QString text = what.trimmed();
    // The colon only joins two non-empty parts: "保存失败" with "请重试" gives "保存失败：请重试", while an empty
    // what leaves "请重试" alone.
    if (!advice.trimmed().isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("：")) + advice.trimmed();
    if (!detail.trimmed().isEmpty())
        text += QLatin1Char('\n') + detail.trimmed();
    return text;
}

QString DbFailureText(const QString& what, const QString& driverText) {
    // A finished message already carries its advice and line break, so it is only prefixed;
    // classifying it again would add a second advice and a second driver line.
    if (IsFailureText(driverText.trimmed()))
        return what.trimmed().isEmpty() ? driverText.trimmed()
                                        : what.trimmed() + QStringLiteral("：") + driverText.trimmed();
    // The driver's text on one line (PostgreSQL's spans several: the error, its detail, its code).
    const QString driver = driverText.simplified();
    // Classified from the one-line form, so a sign that the driver split over two lines still
    // matches.
    QString text = whatOrDefault(what) + QStringLiteral("：") + adviceFor(ClassifyDbFailure(driver));
    // An empty driver text matches no sign, so the message then ends with the general advice.
    if (!driver.isEmpty())
        text += kDriverLine + driver;
    return text;
}

QString DbFailureText(const QString& what, const QSqlError& error) {
    // Passed to the overload above, which keeps the finished text and puts what before it.
    if (IsFailureText(error.text().trimmed()))
        return DbFailureText(what, error.text());
    const QString driver = error.text().simplified();
    DbFailureKind kind = ClassifyDbFailure(driver);
    // The text has precedence and the code only fills the gap, for instance when the server
    // answers in a language kSigns lacks: code 23505 then still gives Duplicate.
    if (kind == DbFailureKind::Other)
        kind = kindOfCode(error.nativeErrorCode());
    QString text = whatOrDefault(what) + QStringLiteral("：") + adviceFor(kind);
    if (!driver.isEmpty())
        text += kDriverLine + driver;
    return text;
}
