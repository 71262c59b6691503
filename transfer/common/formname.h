// What the file service and Ferrylink agree on for names that travel between them: the escape of
// a file name in a multipart part's filename parameter, and names made fit for one log line.
#pragma once

#include <QByteArray>
#include <QString>

namespace formname {

// The name as it stands between the quotes of filename="...": UTF-8, "\" and the quote escaped by a
// backslash, "%" written as "%25" and CR / LF as "%0D" / "%0A". Every other byte stands as it is,
// so any name a folder can hold travels whole and a "%0A" in a name stays three characters.
QByteArray Encode(const QString& name);
// The reverse: only "\\", "\"", "%25", "%0D" and "%0A" are read as escapes (any other "%" stays).
// False for bytes that are no UTF-8: such a name is refused, never guessed (two names would become
// one).
bool Decode(const QByteArray& raw, QString* name);

// text with control characters written as "\r", "\n", "\xNN" (a tab stays), for one line of a log
// or a reply: what a client or a peer sent never ends the line or makes one of its own.
QString Visible(const QString& text);

// A control character (a tab too) or a line or paragraph separator.
bool IsControl(QChar c);
bool HasControl(const QString& text);

} // namespace formname
