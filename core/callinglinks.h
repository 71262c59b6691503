// The two text links of the queue: the calling server (shows and announces called patients in the
// waiting area) and the small screen beside the room door. Both are TCP clients that only send:
// each text goes out in the GBK code page as it stands, with no terminator or length. Whatever the
// peer sends back is read and thrown away, so a chatty peer cannot fill memory. Opening and
// sending return at once; connection events arrive later as signals.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTcpSocket>

// The text as it goes on the wire (GBK; characters the code page lacks become GB18030 sequences).
QByteArray WireBytes(const QString& text);

// The calling-server connection: opened by the operator, the start-up timer or a text sent while
// it is down.
class CallingServerLink : public QObject {
    Q_OBJECT
public:
    static constexpr int kHeldTexts = 8;
    // A text held while the connection opens goes out only this soon after it was given: a call
    // announced later would call a patient the operator has moved on from.
    static constexpr int kHeldForMs = 10000;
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
    // A text given while not connected is held (the newest few, for kHeldForMs) and goes out, in
    // order, as soon as the connection opens; a connection that is not open or opening is opened
    // to the peer it was last given. False with the reason when the bytes could not be written or
    // that opening could not start (the text is then not held).
    bool send(const QString& text, QString* error = nullptr);
    // Whether the last send() wrote its bytes to a connected socket (false when it was held).
    bool lastSendDelivered() const { return m_delivered; }
    QStringList heldTexts() const;
    QTcpSocket* socket() { return &m_socket; }

signals:
    void connecting();
    void connected();
    void disconnected();
    void failed(const QString& text, int code);

private:
    struct Held {
        QString text;
        QElapsedTimer age;
    };
    void flush();
    QTcpSocket m_socket;
    QString m_host;
    int m_port = 0;
    bool m_delivered = false;
    QList<Held> m_held;
};

// The room door screen: opened by the first text sent to it. Each text is the whole screen, so of
// the texts given while the connection is not open yet only the newest is held; it goes out as
// soon as the connection opens.
class RoomScreenLink : public QObject {
    Q_OBJECT
public:
    explicit RoomScreenLink(QObject* parent = nullptr);
    // Closes without announcing it: the receivers may be going away too.
    ~RoomScreenLink() override;

    void setPeer(const QString& host, int port);
    bool isActive() const;
    // Sends text when connected, else holds it in place of any text held before and opens the
    // connection. False with the reason when the connection cannot be opened (no host, a bad
    // port); the text is then not held.
    bool send(const QString& text, QString* error = nullptr);
    QStringList heldTexts() const { return m_held.isNull() ? QStringList() : QStringList{m_held}; }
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
    QString m_held; // null: nothing held
};
