/*
 * Builds and takes apart the framed messages exchanged over local sockets, and sends text to a
 * window by its title. Sending encodes the text with CopyDataText(), frames it and writes it to
 * the socket named by WindowServerName(). A receiver collects bytes, passes them to
 * TakeWindowMessages() and reads the text back with CopyDataTextOf(). The folder set here enters
 * each server name, so sender and receiver must use the same one.
 */
#include "platform/windowmessages.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

namespace sd {

namespace {
QString g_folder;
}

void SetWindowMessageFolder(const QString& folder) {
    g_folder = folder;
}

QString WindowMessageFolder() {
    return g_folder;
}

QString WindowServerName(const QString& title) {
    QString folder = g_folder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // Hex digits keep a slash or space in the title out of the path; the title "AB" gives
    // scopedesk-4142.
    return folder + QStringLiteral("/scopedesk-") + QString::fromLatin1(title.toUtf8().toHex());
}

QByteArray FrameWindowMessage(const QByteArray& data, quint32 number) {
    QByteArray frame(8, '\0');
    // The length counts the number field but not itself: 3 data bytes give length 7 and a frame of
    // 11 bytes.
    qToBigEndian<quint32>(quint32(data.size() + 4), frame.data());
    qToBigEndian<quint32>(number, frame.data() + 4);
    return frame + data;
}

QByteArray CopyDataText(const QString& text) {
    QStringEncoder enc("GB18030");
    // Falls back to the local encoding where Qt has no GB18030 converter; CopyDataTextOf() does
    // the same.
    QByteArray bytes = enc.isValid() ? QByteArray(enc.encode(text)) : text.toLocal8Bit();
    bytes.append('\0');
    return bytes;
}

QString CopyDataTextOf(const QByteArray& data) {
    const int end = data.indexOf('\0');
    const QByteArray text = end < 0 ? data : data.left(end);
    QStringDecoder dec("GB18030");
    return dec.isValid() ? dec.decode(text) : QString::fromLocal8Bit(text);
}

bool SendCopyDataText(const QString& title, const QString& text, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(WindowServerName(title), QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(FrameWindowMessage(CopyDataText(text)));
    // The wait also returns false when nothing is left to write, so an empty write queue counts as
    // written.
    const bool written = socket.waitForBytesWritten(timeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return written;
}

QList<WindowMessage> TakeWindowMessages(QByteArray& buffer) {
    QList<WindowMessage> out;
    for (;;) {
        if (buffer.size() < 4)
            break;
        const quint32 length = qFromBigEndian<quint32>(buffer.constData());
        // A frame shorter than its number field, or absurdly long, is not this contract's: drop all.
        if (length < 4 || length > 16 * 1024 * 1024) {
            buffer.clear();
            break;
        }
        // An incomplete frame stays in buffer for the next call, after more bytes have been
        // appended.
        if (quint32(buffer.size()) < 4 + length)
            break;
        WindowMessage m;
        m.number = qFromBigEndian<quint32>(buffer.constData() + 4);
        // A length of 4 is valid and gives empty data.
        m.data = buffer.mid(8, int(length) - 4);
        buffer.remove(0, int(4 + length));
        out << m;
    }
    return out;
}

} // namespace sd
