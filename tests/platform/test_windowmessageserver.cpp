// The receiving end of the window messages: what a peer sends arrives whole and in order, what the
// contract does not allow is refused without taking the receiver down.
#include "platform/windowmessageserver.h"
#include "platform/windowmessages.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

using namespace sd;

class TestWindowMessageServer : public QObject {
    Q_OBJECT
    QTemporaryDir m_folder;
    QString m_previous;

    // Connects as a peer would and writes the bytes in the pieces given.
    static void sendPieces(const QString& title, const QList<QByteArray>& pieces) {
        QLocalSocket s;
        s.connectToServer(WindowServerName(title), QIODevice::WriteOnly);
        QVERIFY(s.waitForConnected(2000));
        for (const QByteArray& p : pieces) {
            s.write(p);
            QVERIFY(s.waitForBytesWritten(2000) || s.bytesToWrite() == 0);
        }
        s.disconnectFromServer();
    }

private Q_SLOTS:
    void initTestCase() {
        m_previous = WindowMessageFolder();
        SetWindowMessageFolder(m_folder.path());
    }
    void cleanupTestCase() { SetWindowMessageFolder(m_previous); }

    void framesArriveWholeAndInOrder() {
        WindowMessageServer server;
        QVERIFY(server.listen(QStringLiteral("主窗口")));
        QSignalSpy got(&server, &WindowMessageServer::messageReceived);
        QVERIFY(SendCopyDataText(QStringLiteral("主窗口"), QStringLiteral("YYZ#TRUE")));
        QTRY_COMPARE(got.count(), 1);
        QCOMPARE(CopyDataTextOf(got.at(0).at(1).toByteArray()), QStringLiteral("YYZ#TRUE"));

        // Two frames in one write, then one frame cut in three pieces mid-header and mid-text.
        const QByteArray a = FrameWindowMessage(CopyDataText(QStringLiteral("LouFi#xm_张 三")), 7);
        const QByteArray b = FrameWindowMessage("1126", 1126);
        const QByteArray c = FrameWindowMessage(CopyDataText(QStringLiteral("cped^/x/1.jpg")));
        sendPieces(QStringLiteral("主窗口"), {a + b, c.left(3), c.mid(3, 9), c.mid(12)});
        QTRY_COMPARE(got.count(), 4);
        QCOMPARE(got.at(1).at(0).toUInt(), 7u);
        QCOMPARE(CopyDataTextOf(got.at(1).at(1).toByteArray()), QStringLiteral("LouFi#xm_张 三"));
        QCOMPARE(got.at(2).at(0).toUInt(), 1126u);
        QCOMPARE(got.at(2).at(1).toByteArray(), QByteArray("1126"));
        QCOMPARE(CopyDataTextOf(got.at(3).at(1).toByteArray()), QStringLiteral("cped^/x/1.jpg"));
    }

    void whatTheContractDoesNotAllowIsRefused_data() {
        QTest::addColumn<QByteArray>("header");
        QByteArray big(4, '\0'), tiny(4, '\0');
        qToBigEndian<quint32>(WindowMessageServer::kDefaultMaxFrameBytes + 5, big.data());
        qToBigEndian<quint32>(2, tiny.data());
        QTest::newRow("longer than allowed") << big;
        QTest::newRow("shorter than its number") << tiny;
    }
    void whatTheContractDoesNotAllowIsRefused() {
        QFETCH(QByteArray, header);
        WindowMessageServer server;
        QVERIFY(server.listen(QStringLiteral("主窗口")));
        QSignalSpy got(&server, &WindowMessageServer::messageReceived);
        QSignalSpy refused(&server, &WindowMessageServer::peerRefused);
        // The header alone is judged: the receiver neither waits for nor keeps the announced bytes.
        sendPieces(QStringLiteral("主窗口"), {header + QByteArray(16, 'x')});
        QTRY_COMPARE(refused.count(), 1);
        // The next peer is heard as usual.
        QVERIFY(SendCopyDataText(QStringLiteral("主窗口"), QStringLiteral("YYZ#FALSE")));
        QTRY_COMPARE(got.count(), 1);
        QCOMPARE(CopyDataTextOf(got.at(0).at(1).toByteArray()), QStringLiteral("YYZ#FALSE"));
    }

    void aSocketLeftByAnEndedRunIsTakenOver() {
        {
            WindowMessageServer first;
            QVERIFY(first.listen(QStringLiteral("留下")));
        }
        // A file of that name where the socket was, as a crash leaves it.
        QFile stale(WindowServerName(QStringLiteral("留下")));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        WindowMessageServer server;
        QVERIFY(server.listen(QStringLiteral("留下")));
        QSignalSpy got(&server, &WindowMessageServer::messageReceived);
        QVERIFY(SendCopyDataText(QStringLiteral("留下"), QStringLiteral("x")));
        QTRY_COMPARE(got.count(), 1);
    }

    void peerCredentialsAreThisUsers() {
        int fds[2];
        QCOMPARE(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        QVERIFY(PeerIsSameUser(fds[0]));
        ::close(fds[0]);
        ::close(fds[1]);
        QVERIFY(!PeerIsSameUser(-1));
    }
};

QTEST_MAIN(TestWindowMessageServer)
#include "test_windowmessageserver.moc"
