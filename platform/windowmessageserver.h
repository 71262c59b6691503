// The receiving end of the window messages of platform/windowmessages.h: a local socket server
// named after a window title that takes framed messages from the programs beside this one.
//
// Only a peer running as the same user is heard (the socket's folder is the user's own, and every
// connection's credentials are checked besides); a frame longer than maxFrameBytes, or one that is
// not this contract's, ends that connection and drops what it sent. Nothing is ever sent back.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace sd {

class WindowMessageServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultMaxFrameBytes = 64 * 1024;

    explicit WindowMessageServer(QObject* parent = nullptr);
    ~WindowMessageServer() override;

    // Starts listening as the window titled title (WindowServerName). A socket left behind by an
    // earlier run of this program is taken over. False with the reason in *error when it cannot.
    bool listen(const QString& title, QString* error = nullptr);
    void close();
    bool isListening() const;
    QString serverName() const;

    void setMaxFrameBytes(int bytes) { m_maxFrameBytes = bytes; }

Q_SIGNALS:
    // One complete message: the copy-data record's number field and its data bytes
    // (CopyDataTextOf(data) gives the text of a copy-data text message).
    void messageReceived(quint32 number, const QByteArray& data);
    // A connection was dropped: another user's, or one sending what the contract does not allow.
    void peerRefused(const QString& reason);

private:
    void acceptPending();
    void readFrom(QLocalSocket* socket);

    QLocalServer* m_server = nullptr;
    int m_maxFrameBytes = kDefaultMaxFrameBytes;
};

// True when the peer of the connected local socket descriptor runs as this process's user.
bool PeerIsSameUser(qintptr socketDescriptor);

} // namespace sd
