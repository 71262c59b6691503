// The calling-server and door-screen links against peers that talk back: whatever they send is
// dropped as it arrives, however much of it there is.
#include "core/callinglinks.h"
#include "testsupport.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A peer on 127.0.0.1 that answers. Ack: each arrival is answered with ackBytes. Flood: from the
// connection on it sends floodBytes as fast as the link takes them. Either way it queues no more
// than a little at a time, so the memory of this process that grows is the link's alone.
class TalkingPeer : public QObject {
public:
    enum class Kind { Ack, Flood };
    TalkingPeer(Kind kind, qint64 bytes) : m_kind(kind), m_bytes(bytes) {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    received += s->readAll().size();
                    if (m_kind == Kind::Ack && s->bytesToWrite() < (256 << 10)) {
                        s->write(QByteArray(int(m_bytes), 'k'));
                        sent += m_bytes;
                    }
                });
                if (m_kind == Kind::Flood) {
                    connect(s, &QTcpSocket::bytesWritten, this, [this, s] { flood(s); });
                    flood(s);
                }
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return m_server.serverPort(); }
    bool floodDone() const { return sent >= m_bytes; }
    qint64 received = 0;
    qint64 sent = 0;

private:
    void flood(QTcpSocket* s) {
        const QByteArray chunk(64 << 10, 'f');
        while (sent < m_bytes && s->bytesToWrite() < (256 << 10)) {
            s->write(chunk);
            sent += chunk.size();
        }
    }
    QTcpServer m_server;
    Kind m_kind;
    qint64 m_bytes;
};

// Either link behind one face.
struct AnyLink {
    std::unique_ptr<CallingServerLink> call;
    std::unique_ptr<RoomScreenLink> door;
    explicit AnyLink(bool callingServer, quint16 port) {
        if (callingServer) {
            call = std::make_unique<CallingServerLink>();
            call->setPeer(QStringLiteral("127.0.0.1"), port);
            call->open();
        } else {
            door = std::make_unique<RoomScreenLink>();
            door->setPeer(QStringLiteral("127.0.0.1"), port);
        }
    }
    bool send(const QString& t) { return call ? call->send(t) : door->send(t); }
    bool active() const { return call ? call->isActive() : door->isActive(); }
    QTcpSocket* socket() { return call ? call->socket() : door->socket(); }
};

bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

class TestCallingLinks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void talkingPeersLeaveMemoryFlat_data();
    void talkingPeersLeaveMemoryFlat();
    void doorScreenGetsOnlyTheNewestHeldText();
    void callingServerTextsHeldWhileOpeningGoOutInOrder();
};

void TestCallingLinks::talkingPeersLeaveMemoryFlat_data() {
    QTest::addColumn<bool>("callingServer");
    QTest::addColumn<TalkingPeer::Kind>("kind");
    QTest::addColumn<qint64>("bytes");
    for (bool call : {true, false}) {
        const char* link = call ? "calling server" : "door screen";
        QTest::newRow(qPrintable(QStringLiteral("%1 acknowledging each text").arg(link)))
            << call << TalkingPeer::Kind::Ack << qint64(8 << 10);
        QTest::newRow(qPrintable(QStringLiteral("%1 flooding").arg(link)))
            << call << TalkingPeer::Kind::Flood << qint64(256) * (1 << 20);
    }
}

void TestCallingLinks::talkingPeersLeaveMemoryFlat() {
    QFETCH(bool, callingServer);
    QFETCH(TalkingPeer::Kind, kind);
    QFETCH(qint64, bytes);
    TalkingPeer peer(kind, bytes);
    AnyLink link(callingServer, peer.port());
    if (!callingServer)
        link.send(QStringLiteral("open"));
    QVERIFY(waitUntil([&] { return link.active(); }, 5000));
    const qint64 before = sdtest::residentBytes();
    QVERIFY(before > 0);

    const QString text = QStringLiteral("ZDHJ^ZDID:1^PDHM:A001^NAME:甲^ZSNM:胃镜一室^DLMC:胃镜");
    const qint64 perText = WireBytes(text).size();
    for (int i = 0; i < 10000; ++i) {
        QVERIFY(link.send(text));
        QCoreApplication::processEvents();
    }
    const qint64 expected = perText * 10000 + (callingServer ? 0 : WireBytes(QStringLiteral("open")).size());
    QVERIFY(waitUntil([&] { return peer.received >= expected; }));
    if (kind == TalkingPeer::Kind::Flood)
        QVERIFY(waitUntil([&] { return peer.floodDone() && link.socket()->bytesAvailable() == 0; }));
    QCOMPARE(peer.received, expected);
    QVERIFY2(peer.sent > 32 << 20, qPrintable(QString::number(peer.sent)));

    QVERIFY(link.active());
    QCOMPARE(link.socket()->bytesAvailable(), 0);
    const qint64 grown = sdtest::residentBytes() - before;
    QVERIFY2(grown < 30 << 20, qPrintable(QStringLiteral("grew %1 MB").arg(grown >> 20)));
}

void TestCallingLinks::doorScreenGetsOnlyTheNewestHeldText() {
    TalkingPeer peer(TalkingPeer::Kind::Ack, 0);
    RoomScreenLink door;
    door.setPeer(QStringLiteral("127.0.0.1"), peer.port());
    // Each text is the whole screen: of three given while the connection opens, the last is shown.
    for (const char* t : {"A001号甲;", "A002号乙;", "A003号丙;"})
        QVERIFY(door.send(QString::fromUtf8(t)));
    QCOMPARE(door.heldTexts(), QStringList{QStringLiteral("A003号丙;")});
    const qint64 newest = WireBytes(QStringLiteral("A003号丙;")).size();
    QVERIFY(waitUntil([&] { return peer.received >= newest; }, 5000));
    QCOMPARE(peer.received, newest);
    QVERIFY(door.heldTexts().isEmpty());
}

void TestCallingLinks::callingServerTextsHeldWhileOpeningGoOutInOrder() {
    TalkingPeer peer(TalkingPeer::Kind::Ack, 0);
    CallingServerLink call;
    call.setPeer(QStringLiteral("127.0.0.1"), peer.port());
    // Not open: the first text opens the link; each is a call of its own, so all go, in order.
    QVERIFY(call.send(QStringLiteral("ZDHJ^ZDID:1")));
    QVERIFY(!call.lastSendDelivered());
    QVERIFY(call.send(QStringLiteral("ZDHJ^ZDID:2")));
    const QByteArray both = WireBytes(QStringLiteral("ZDHJ^ZDID:1ZDHJ^ZDID:2"));
    QVERIFY(waitUntil([&] { return peer.received >= both.size(); }, 5000));
    QCOMPARE(peer.received, qint64(both.size()));
    QVERIFY(call.send(QStringLiteral("ZDHJ^ZDID:3")));
    QVERIFY(call.lastSendDelivered());

    // A peer that refuses: what was held is dropped, not sent to a later connection.
    CallingServerLink refused;
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    refused.setPeer(QStringLiteral("127.0.0.1"), probe.serverPort());
    probe.close();
    QSignalSpy failed(&refused, &CallingServerLink::failed);
    QVERIFY(refused.send(QStringLiteral("ZDHJ^ZDID:9")));
    QVERIFY(failed.wait(5000));
    QVERIFY(refused.heldTexts().isEmpty());
}

QTEST_GUILESS_MAIN(TestCallingLinks)
#include "test_callinglinks.moc"
