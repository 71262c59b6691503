// The two text links of the queue: the calling server (shows and announces called patients in the
// waiting area) and the small screen beside the room door. Both are TCP clients that only send:
// each text goes out in the GBK code page as it stands, with no terminator or length. Opening and
// sending return at once; connection events arrive later as signals.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTcpSocket>

// The text as it goes on the wire (GBK; characters the code page lacks become GB18030 sequences).
QByteArray WireBytes(const QString& text);

// The calling-server connection: opened by the operator or the start-up timer, never by itself.
class CallingServerLink : public QObject {
    Q_OBJECT
public:
    explicit CallingServerLink(QObject* parent = nullptr);
    // Closes without announcing it: the receivers may be going away too.
    ~CallingServerLink() override;

    // The peer used by the next opening; an open connection keeps its peer.
    void setPeer(const QString& host, int port);
    bool hasPeer() const { return !m_host.trimmed().isEmpty(); }
    // Starts opening. False with the reason when that cannot start (no host, a bad port, already
    // open or opening); a host that is not found or refuses arrives later as failed().
    bool open(QString* error = nullptr);
    // Connected and able to take texts.
    bool isActive() const;
    // A text given while not connected is dropped; then a connection that is not open or opening
    // is opened to the peer it was last given. False with the reason when the bytes could not be
    // written or that opening could not start.
    bool send(const QString& text, QString* error = nullptr);
    // Whether the last send() wrote its bytes to a connected socket.
    bool lastSendDelivered() const { return m_delivered; }
    QTcpSocket* socket() { return &m_socket; }

signals:
    void connecting();
    void connected();
    void disconnected();
    void failed(const QString& text, int code);

private:
    QTcpSocket m_socket;
    QString m_host;
    int m_port = 0;
    bool m_delivered = false;
};

// The room door screen: opened by the first text sent to it. Texts given while the connection is
// not open yet are held (the newest few) and go out as soon as it opens.
class RoomScreenLink : public QObject {
    Q_OBJECT
public:
    static constexpr int kHeldTexts = 8;
    explicit RoomScreenLink(QObject* parent = nullptr);
    // Closes without announcing it: the receivers may be going away too.
    ~RoomScreenLink() override;

    void setPeer(const QString& host, int port);
    bool isActive() const;
    // Sends text when connected, else holds it and opens the connection. False with the reason
    // when the connection cannot be opened (no host, a bad port); the text is then not held.
    bool send(const QString& text, QString* error = nullptr);
    QStringList heldTexts() const { return m_held; }
    QTcpSocket* socket() { return &m_socket; }

signals:
    void connected();
    void disconnected();
    void failed(const QString& text, int code);

private:
    void flush();
    QTcpSocket m_socket;
    QString m_host;
    int m_port = 0;
    QStringList m_held;
};
