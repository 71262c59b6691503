/*
 * Sends short texts over two TCP sockets and bridges the time a connection needs to open.
 * setPeer() only stores the address; open(), or a send() on an unconnected socket, starts
 * connecting and returns. Texts given meanwhile wait in m_held until the socket's connected signal
 * runs flush(). A socket error empties m_held before failed() goes out. The two classes differ in
 * what they hold: one a short queue with ages, the other a single text that the next one replaces.
 */
#include "core/callinglinks.h"

#include <QStringEncoder>
#include <utility>

QByteArray WireBytes(const QString& text) {
    // GB18030 is the superset of GBK with the same bytes for every GBK character.
    QStringEncoder gbk("GB18030");
    return gbk.encode(text);
}

namespace {

bool failWith(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

bool validPeer(const QString& host, int port, QString* error) {
    if (host.trimmed().isEmpty())
        return failWith(error, QStringLiteral("没有设置主机地址"));
    if (port <= 0 || port > 65535)
        return failWith(error, QStringLiteral("端口号无效: %1").arg(port));
    return true;
}

bool writeAll(QTcpSocket& s, const QString& text) {
    const QByteArray bytes = WireBytes(text);
    // write() hands the bytes to the socket's buffer, so true means they were accepted, not that
    // the peer has received them.
    return s.write(bytes) == bytes.size();
}

// Neither peer has anything to say to the workstation: what arrives is dropped as it comes.
void discardIncoming(QTcpSocket& s) {
    // The socket is both sender and context, so the connection ends with it and the captured
    // reference cannot outlive it.
    QObject::connect(&s, &QTcpSocket::readyRead, &s, [&s] {
        while (s.bytesAvailable() > 0)
            if (s.skip(s.bytesAvailable()) <= 0)
                break;
    });
}

} // namespace

CallingServerLink::CallingServerLink(QObject* parent) : QObject(parent) {
    discardIncoming(m_socket);
    // One opening can pass through both states, so connecting() may come twice for it.
    connect(&m_socket, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState st) {
        if (st == QAbstractSocket::HostLookupState || st == QAbstractSocket::ConnectingState)
            emit connecting();
    });
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        // Held texts go first, so a slot on connected() that calls send() cannot overtake them.
        flush();
        emit connected();
    });
    connect(&m_socket, &QTcpSocket::disconnected, this, &CallingServerLink::disconnected);
    // Texts held for a connection that failed are not sent by a later one.
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError code) {
        // Cleared before the signal, so a text that a slot on failed() gives to send() is not
        // wiped with the old ones.
        m_held.clear();
        emit failed(m_socket.errorString(), int(code));
    });
}

CallingServerLink::~CallingServerLink() {
    // abort() changes the socket's state; with the handlers still attached it would emit signals
    // from a half-destroyed link.
    m_socket.disconnect(this);
    m_socket.abort();
}

void CallingServerLink::setPeer(const QString& host, int port) {
    m_host = host.trimmed();
    m_port = port;
}

bool CallingServerLink::open(QString* error) {
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        return failWith(error, QStringLiteral("连接已经打开"));
    if (!validPeer(m_host, m_port, error))
        return false;
    m_socket.connectToHost(m_host, quint16(m_port));
    return true;
}

bool CallingServerLink::isActive() const {
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

bool CallingServerLink::send(const QString& text, QString* error) {
    // Reset first, so a failed or held text never shows the result of an earlier send.
    m_delivered = false;
    if (isActive()) {
        if (!writeAll(m_socket, text))
            return failWith(error, m_socket.errorString());
        m_delivered = true;
        return true;
    }
    // open() refuses a socket that is already connecting, so during an opening the text just joins
    // the queue.
    if (m_socket.state() == QAbstractSocket::UnconnectedState && !open(error))
        return false;
    m_held.append({text, {}});
    m_held.last().age.start();
    // With eight texts held, a ninth pushes out the oldest.
    while (m_held.size() > kHeldTexts)
        m_held.removeFirst();
    return true;
}

QStringList CallingServerLink::heldTexts() const {
    QStringList texts;
    for (const Held& h : m_held)
        texts << h.text;
    return texts;
}

void CallingServerLink::flush() {
    // The queue is emptied before writing, so nothing is sent twice. A text held for 9 seconds
    // still goes out, one held for 11 is dropped.
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held& h : held)
        if (!h.age.hasExpired(kHeldForMs))
            writeAll(m_socket, h.text);
}

RoomScreenLink::RoomScreenLink(QObject* parent) : QObject(parent) {
    discardIncoming(m_socket);
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        flush();
        emit connected();
    });
    connect(&m_socket, &QTcpSocket::disconnected, this, &RoomScreenLink::disconnected);
    // Texts held for a connection that failed are stale by the next attempt.
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError code) {
        m_held.clear();
        emit failed(m_socket.errorString(), int(code));
    });
}

RoomScreenLink::~RoomScreenLink() {
    m_socket.disconnect(this);
    m_socket.abort();
}

void RoomScreenLink::setPeer(const QString& host, int port) {
    m_host = host.trimmed();
    m_port = port;
}

bool RoomScreenLink::isActive() const {
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

bool RoomScreenLink::send(const QString& text, QString* error) {
    if (isActive())
        return writeAll(m_socket, text) || failWith(error, m_socket.errorString());
    if (m_socket.state() == QAbstractSocket::UnconnectedState) {
        if (!validPeer(m_host, m_port, error))
            return false;
        m_socket.connectToHost(m_host, quint16(m_port));
    }
    m_held = text;
    return true;
}

void RoomScreenLink::flush() {
    // Taking the text resets m_held to null, which is how the next flush() knows there is nothing
    // to send.
    const QString held = std::exchange(m_held, QString());
    if (!held.isNull())
        writeAll(m_socket, held);
}
