/*
 * Receives framed messages on a local socket named after a window title and emits one signal for
 * each. listen() opens the socket, acceptPending() checks who is connecting, and readFrom()
 * collects bytes until a frame is complete. Unfinished bytes are kept per connection, so senders
 * do not mix. After a refusal only that connection ends, and the server goes on listening.
 */
#include "platform/windowmessageserver.h"

#include "platform/windowmessages.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QVariant>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace sd {

namespace {
// Names the dynamic property that holds a socket's unfinished bytes; stored on the socket, they
// disappear with it.
const char* const kBufferProperty = "sd_windowMessageBuffer";
}

// Asks the kernel for the peer's credentials, so the answer does not rest on anything the peer
// sends. A failed query or an unexpected size counts as another user.
bool PeerIsSameUser(qintptr socketDescriptor) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    return cred.uid == getuid();
}

WindowMessageServer::WindowMessageServer(QObject* parent) : QObject(parent) {}

WindowMessageServer::~WindowMessageServer() {
    close();
}

bool WindowMessageServer::listen(const QString& title, QString* error) {
    // Makes a repeated call move the server to the new title instead of failing.
    close();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = WindowServerName(title);
    // One copy of the program runs per user (the single-copy lock), so a socket file that is there
    // now was left by a run that ended without closing it.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        if (error)
            *error = m_server->errorString();
        // Resetting the pointer lets isListening() and serverName() report a closed server after a
        // failure.
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &WindowMessageServer::acceptPending);
    return true;
}

void WindowMessageServer::close() {
    if (!m_server)
        return;
    m_server->close();
    // Accepted sockets are children of the server, so this ends their connections too and drops
    // unfinished frames.
    delete m_server;
    m_server = nullptr;
}

bool WindowMessageServer::isListening() const {
    return m_server && m_server->isListening();
}

QString WindowMessageServer::serverName() const {
    return m_server ? m_server->fullServerName() : QString();
}

void WindowMessageServer::acceptPending() {
    while (QLocalSocket* s = m_server->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        // Checked before readyRead is connected, so nothing a refused peer sent is read.
        if (!PeerIsSameUser(s->socketDescriptor())) {
            Q_EMIT peerRefused(QStringLiteral("另一用户的程序试图发送消息，已拒绝"));
            s->abort();
            s->deleteLater();
            continue;
        }
        connect(s, &QLocalSocket::readyRead, this, [this, s] { readFrom(s); });
        // Bytes that came in before the connect above may bring no further signal, so they are
        // read now.
        if (s->bytesAvailable() > 0)
            readFrom(s);
    }
}

void WindowMessageServer::readFrom(QLocalSocket* s) {
    QByteArray buffer = s->property(kBufferProperty).toByteArray();
    buffer.append(s->readAll());
    // Judge the length of the frame in front before it is taken: one longer than allowed is
    // refused at once, without waiting for (or keeping) its bytes.
    while (buffer.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(buffer.constData());
        // The limit applies to the data, while length also counts the 4 bytes of the number: with
        // the default of 65536, a length of 65540 passes and 65541 is refused.
        if (length < 4 || length > quint32(m_maxFrameBytes) + 4) {
            Q_EMIT peerRefused(QStringLiteral("消息长度 %1 字节不符合要求，已拒绝").arg(length));
            s->setProperty(kBufferProperty, QByteArray());
            s->abort();
            // Messages in front of the bad frame have already been emitted; the rest is dropped.
            return;
        }
        if (quint32(buffer.size()) < 4 + length)
            break;
        // Cuts out exactly one frame, so TakeWindowMessages() never sees the start of a next one
        // whose length is still unchecked.
        QByteArray frame = buffer.left(int(4 + length));
        buffer.remove(0, int(4 + length));
        for (const WindowMessage& m : TakeWindowMessages(frame))
            Q_EMIT messageReceived(m.number, m.data);
    }
    // What is left, possibly nothing, is the start of a frame that the next readyRead continues.
    s->setProperty(kBufferProperty, buffer);
}

} // namespace sd
