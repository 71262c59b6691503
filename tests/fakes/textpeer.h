// A fake calling server or room door screen on 127.0.0.1: takes connections and keeps every byte
// it receives, decoded from GBK.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTcpServer>

namespace sdtest {

class FakeTextPeer : public QObject {
    Q_OBJECT
public:
    // port 0 takes a free port.
    explicit FakeTextPeer(quint16 port = 0, QObject* parent = nullptr);
    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // Every byte received so far, on all connections, in order.
    QByteArray received() const { return m_received; }
    QString receivedText() const;
    // The pieces as they arrived (a sender that writes twice quickly may arrive as one piece).
    QList<QByteArray> pieces() const { return m_pieces; }
    int connections() const { return m_connections; }
    // When set, sent back after every arrival (a peer that acknowledges each text).
    QByteArray acknowledgement;
    void clear();
    // Closes every open connection (the peer drops the workstation).
    void dropConnections();
    // Waits (processing events) until received() holds at least bytes bytes or timeoutMs passed.
    bool waitForBytes(int bytes, int timeoutMs = 3000);

signals:
    void textArrived(const QString& text);

private:
    QTcpServer m_server;
    QByteArray m_received;
    QList<QByteArray> m_pieces;
    int m_connections = 0;
};

} // namespace sdtest
