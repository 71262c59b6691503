// The day log: one file per day, "NJ" + yyyymmdd + ".log", lines "yyyy-mm-dd hh:nn:ss text".
#pragma once

#include <QString>

// The log folder; empty means no logging. Set at the main window's creation from [log] path.
QString DayLogDir();
void SetDayLogDir(const QString& dir);
// Maps the configured [log] path: a Windows drive path (the default "d:\log") becomes a folder below AppDir.
QString MapLogDir(const QString& configured);

// text fit for one log line: line breaks and other control characters (many come from peers: the
// image service, the fee-control program, the hospital's services) are written as "\r", "\n" and
// "\xNN" / "\uNNNN", so that no text can end a line or make one of its own. Tabs stay.
QString EscapeLogText(const QString& text);

// Appends one stamped line to today's file. A log that cannot be written never stops the work
// being logged: one line goes to standard error instead.
void DayLogWrite(const QString& text);
// Appends Text as one line (stamped unless raw, escaped as EscapeLogText); throws std::runtime_error on an I/O failure.
void AppendLogLine(bool raw, const QString& fileName, const QString& text);
// Today's day-log file name in DayLogDir.
QString DayLogFileName();
