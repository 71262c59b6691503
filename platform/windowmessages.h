// Messages between this program and the programs beside it that, on the workstation's first
// platform, were copy-data window messages sent to a window found by its title.
//
// Here every receiving window is a local socket server in the user's runtime folder
// ($XDG_RUNTIME_DIR), the socket named "scopedesk-" followed by the hexadecimal UTF-8 bytes of the
// window title (the external capture program's window "视频采集" listens on
// "$XDG_RUNTIME_DIR/scopedesk-e8a786e9a291e98787e99b86"). One message on the
// connection is one frame:
//
//     uint32 length (big-endian) of what follows
//     uint32 number (big-endian), the copy-data record's number field (0 where it carries nothing)
//     the data bytes: the text in GB18030 with its terminating zero byte
//
// A sender connects, writes its frames and disconnects; the receiver sends nothing back.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace sd {

// The local server name (the socket's full path) of the window titled title.
QString WindowServerName(const QString& title);
// The folder of the sockets; empty restores the user's runtime folder (tests give their own).
void SetWindowMessageFolder(const QString& folder);
// The folder set by SetWindowMessageFolder (empty: the user's runtime folder).
QString WindowMessageFolder();

// One frame: length, number and data.
QByteArray FrameWindowMessage(const QByteArray& data, quint32 number = 0);
// The text as the data of a copy-data message: GB18030 bytes and a terminating zero.
QByteArray CopyDataText(const QString& text);

// Sends text to the window titled title. False, without a word to the operator, when no such window
// listens (its program is not running) or the message could not be written within timeoutMs.
bool SendCopyDataText(const QString& title, const QString& text, int timeoutMs = 500);

// Receiver side (the fake peers of the tests, and any program written against this contract):
// takes the complete frames off the front of buffer.
struct WindowMessage {
    quint32 number = 0;
    QByteArray data;
};
QList<WindowMessage> TakeWindowMessages(QByteArray& buffer);
// The text of a copy-data message's data (up to its terminating zero).
QString CopyDataTextOf(const QByteArray& data);

} // namespace sd
