/*
 * Decides by a lock file whether this process is the first copy, and lets a later copy signal the
 * first over a local socket. acquire() comes first: the copy that gets the lock goes on to
 * listen(), and one that gets false can call activateRunningCopy(), whose single line makes the
 * lock holder emit activateRequested. Lock and socket paths come from the same folder and name, so
 * two copies find each other only when constructed with the same name.
 */
#include "platform/singlecopy.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <cstdio>

namespace sd {
namespace {
const QByteArray kActivate = "activate\n";

QString runtimeDir() {
    QString d = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return d.isEmpty() ? QDir::tempPath() : d;
}
} // namespace

SingleCopy::SingleCopy(const QString& name, QObject* parent) : QObject(parent), m_name(name) {}
SingleCopy::~SingleCopy() = default;

QString SingleCopy::lockPath() const {
    return runtimeDir() + QLatin1Char('/') + m_name + QStringLiteral(".lock");
}
QString SingleCopy::serverName() const {
    return runtimeDir() + QLatin1Char('/') + m_name + QStringLiteral(".socket");
}

bool SingleCopy::acquire() {
    m_lock = std::make_unique<QLockFile>(lockPath());
    m_lock->setStaleLockTime(0); // only a lock of a process that is gone is stale
    if (m_lock->tryLock(0))
        return true;
    // Only LockFailedError means that someone else holds the lock; other errors, such as a folder
    // without write permission, go on to the message below.
    if (m_lock->error() == QLockFile::LockFailedError)
        return false;
    // The runtime folder cannot hold the lock: run without the single-copy guard rather than not at all.
    std::fprintf(stderr, "single copy: cannot create %s\n", qPrintable(lockPath()));
    return true;
}

bool SingleCopy::listen() {
    if (m_server)
        return true;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // On Unix a leftover socket file would make listen() fail. Removing it also cuts off a live
    // listener, so only the copy that holds the lock may get here.
    QLocalServer::removeServer(serverName()); // left by a copy that ended without closing it
    if (!m_server->listen(serverName()))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied.
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                // The first data to arrive decides: without a complete line equal to kActivate
                // nothing is emitted, and the connection ends either way.
                if (s->canReadLine() && s->readLine(64) == kActivate)
                    Q_EMIT activateRequested();
                s->disconnectFromServer();
            });
        }
    });
    return true;
}

bool SingleCopy::activateRunningCopy(int timeoutMs) const {
    QLocalSocket s;
    s.connectToServer(serverName());
    if (!s.waitForConnected(timeoutMs))
        return false;
    s.write(kActivate);
    // True means the bytes went out, not that the running copy has acted on them.
    const bool ok = s.waitForBytesWritten(timeoutMs);
    s.disconnectFromServer();
    if (s.state() != QLocalSocket::UnconnectedState)
        s.waitForDisconnected(timeoutMs);
    return ok;
}

} // namespace sd
