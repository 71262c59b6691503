/*
 * Collects what arrives on all connections in one buffer and a list of pieces, and emits each
 * piece decoded. The handlers run from the event loop of the peer's thread, so bytes are only
 * taken in while that loop runs.
 */
#include "textpeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QThread>

namespace sdtest {

FakeTextPeer::FakeTextPeer(quint16 port, QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections.
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            ++m_connections;
            connect(s, &QTcpSocket::readyRead, this, [this, s] {
                const QByteArray b = s->readAll();
                m_received += b;
                m_pieces.append(b);
                if (!acknowledgement.isEmpty())
                    s->write(acknowledgement);
                emit textArrived(QStringDecoder("GB18030")(b));
            });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    m_server.listen(QHostAddress::LocalHost, port);
}

QString FakeTextPeer::receivedText() const {
    // Decodes the whole buffer at once, so a character split between two arrivals still comes out
    // whole.
    return QStringDecoder("GB18030")(m_received);
}

void FakeTextPeer::clear() {
    m_received.clear();
    m_pieces.clear();
}

void FakeTextPeer::dropConnections() {
    // The server is the parent of the sockets it hands out, so no separate list is kept.
    for (QTcpSocket* s : m_server.findChildren<QTcpSocket*>())
        s->disconnectFromHost();
}

bool FakeTextPeer::waitForBytes(int bytes, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (m_received.size() < bytes && !deadline.hasExpired()) {
        // Lets the read handler run; without it the buffer could not grow during the wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return m_received.size() >= bytes;
}

} // namespace sdtest
