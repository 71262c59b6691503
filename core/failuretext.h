// How a failure reads to the operator: what failed and what to do, in the program's words; the
// database's, the system's or the peer's own text follows at most, on a line of its own. Every
// message box that tells of a failed statement, a failed connection or a failed peer takes its text
// from here, so that no box shows a bare driver text ("UNIQUE constraint failed", "无法获取行") or an
// empty one.
#pragma once

#include <QString>

class QSqlError;

// What the database's own text says went wrong.
enum class DbFailureKind {
    Other,
    Duplicate,  // a unique key: the number or name is taken (perhaps by another room just now)
    DiskFull,   // the database's disk is full
    Connection, // the database cannot be reached
    Busy,       // a lock another room holds, or a statement, outlasted its bound
    ReadOnly,   // no right to write
    Corrupt,    // the database file is damaged
    TooLong,    // a value longer than its column
    Missing,    // a value the row needs, or a row it refers to, is missing
};

DbFailureKind ClassifyDbFailure(const QString& driverText);

// "<what>：<what to do>" and, on the next line, "数据库信息：<the driver's text>". what names the
// failed act ("病人资料未能保存"); an empty what says "数据库操作未能完成". A text that is already one
// of the program's failure texts (this one's or the connection's) is kept, with what put before it.
QString DbFailureText(const QString& what, const QString& driverText);
QString DbFailureText(const QString& what, const QSqlError& error);

// Any other failure: "<what>：<advice>" and, on the next line, detail (a system's or peer's own text)
// when there is one. An empty advice leaves "：" out.
QString FailureText(const QString& what, const QString& advice, const QString& detail = QString());

// True when text is already one of the program's failure texts (built here or the connection's
// DbDownText): it is passed on as it stands.
bool IsFailureText(const QString& text);
