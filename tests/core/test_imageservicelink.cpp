// The image service link: the texts as they reach the service (GBK, closed by "~"), values that
// would break a text's fields, and a service that is down at the start and comes up later.
#include "core/callinglinks.h"
#include "core/imageservicelink.h"
#include "fakes/textpeer.h"

#include <QTcpServer>
#include <QtTest>

namespace {

// A port on 127.0.0.1 that nothing listens on (until a test starts a peer there).
quint16 freePort() {
    // Listening without a port number lets the system pick a free one. The server closes when it
    // goes out of scope on return, which leaves the port unused but not reserved.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

// Lets the expected texts stand in the rows as readable Unicode and turns them into bytes with the
// program's own conversion.
QByteArray gbk(const QString& s) {
    return WireBytes(s);
}

} // namespace

// The folder texts go over a real local connection to a fake peer, the status texts are compared
// as strings without a connection, and the last test takes one link through refusal, connection
// and loss.
class TestImageServiceLink : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void folderTextsOnTheWire_data();
    void folderTextsOnTheWire();
    void separatorsInAFolderAreRefused();
    void statusTexts_data();
    void statusTexts();
    void sourceLetters();
    void serviceDownAtStartAndUpLater();
};

void TestImageServiceLink::folderTextsOnTheWire_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("wire");
    // The roots are folders of this system: the image service gets paths it can open.
    QTest::newRow("examination") << QStringLiteral("\\2024\\03\\05\\101010123")
                                 << gbk(QStringLiteral("UP^<none>/d/影像/2024/03/05/101010123|/srv/图像"
                                                       "/2024/03/05/101010123~FU^/d/影像/2024/03/05/101010123|"
                                                       "/2024/03/05/101010123~"));
    // With no folder open the roots stand alone. The last field of FU is empty, but its "|" stays,
    // so the number of fields doesn't change.
    QTest::newRow("none open") << QString() << gbk(QStringLiteral("UP^<none>/d/影像|/srv/图像~FU^/d/影像|~"));
}

void TestImageServiceLink::folderTextsOnTheWire() {
    QFETCH(QString, folder);
    QFETCH(QByteArray, wire);
    sdtest::FakeTextPeer peer;
    QVERIFY(peer.listening());
    ImageServiceLink link;
    // The link is given its peer but open() isn't called, so the first send has to make the
    // connection itself.
    link.setPeer(QStringLiteral("127.0.0.1"), peer.port());
    QStringList texts;
    QString error;
    QVERIFY(FolderPathTexts(QStringLiteral("/d/影像"), QStringLiteral("/srv/图像"), folder, &texts, &error));
    for (const QString& t : texts)
        QVERIFY2(link.send(t, &error), qPrintable(error));
    // The bytes may arrive in several pieces, so the test waits for the full length before it
    // compares.
    QVERIFY(peer.waitForBytes(wire.size()));
    QCOMPARE(peer.received(), wire);
}

void TestImageServiceLink::separatorsInAFolderAreRefused() {
    QStringList texts;
    QString error;
    // Each root holds one of the three separators, while the second root and the folder are valid.
    // The refusal must therefore come from the first root, which the error has to name.
    for (const QString& root : {QStringLiteral("/d/a~b"), QStringLiteral("/d/a^b"), QStringLiteral("/d/a|b")}) {
        QVERIFY2(!FolderPathTexts(root, QStringLiteral("/srv"), QStringLiteral("\\x"), &texts, &error),
                 qPrintable(root));
        QVERIFY(error.contains(root));
    }
}

void TestImageServiceLink::statusTexts_data() {
    QTest::addColumn<QString>("patientId");
    QTest::addColumn<QString>("doc");
    QTest::addColumn<bool>("trim");
    QTest::addColumn<QString>("text"); // empty: refused
    // %1 takes the doctor's code. The other values are the same in each row; the database name is
    // given as "scopedesk" and must come out in capitals.
    const QString tail = QStringLiteral("^SQDID:SQ1^ITEMID:W001^SQDSTATUS:1^DEPTCODE:0301^DOCCODE:%1^UACCNU:W7^"
                                        "IDBNAME:SCOPEDESK");
    QTest::newRow("letters upper, Chinese kept")
        << QStringLiteral("pid-a王") << QStringLiteral("wang医生") << true
        << QStringLiteral("WB^FUNTAG:1^SQDTYPE:Z^PATIENTID:PID-A王") + tail.arg(QStringLiteral("WANG医生"));
    // Only the plain b becomes a capital; the full-width letter before it keeps its form.
    QTest::newRow("full-width letters stay") << QStringLiteral("ａb") << QStringLiteral("d") << false
                                             << QStringLiteral("WB^FUNTAG:1^SQDTYPE:Z^PATIENTID:ａB") +
                                                    tail.arg(QStringLiteral("D"));
    QTest::newRow("trimmed") << QStringLiteral(" p1 ") << QStringLiteral(" d ") << true
                             << QStringLiteral("WB^FUNTAG:1^SQDTYPE:Z^PATIENTID:P1") + tail.arg(QStringLiteral("D"));
    // Without trimming the blanks around the id are sent, and the letter is still made a capital.
    QTest::newRow("as it is") << QStringLiteral(" p1 ") << QStringLiteral("d") << false
                              << QStringLiteral("WB^FUNTAG:1^SQDTYPE:Z^PATIENTID: P1 ") + tail.arg(QStringLiteral("D"));
    // The id looks like a marker of QString::arg. Filling the text by one arg call after another
    // would put the next value in its place, so the id must come through unchanged.
    QTest::newRow("a placeholder is a value") << QStringLiteral("%2") << QStringLiteral("d") << true
                                              << QStringLiteral("WB^FUNTAG:1^SQDTYPE:Z^PATIENTID:%2") +
                                                     tail.arg(QStringLiteral("D"));
    QTest::newRow("caret splits a field") << QStringLiteral("p^1") << QStringLiteral("d") << true << QString();
    QTest::newRow("tilde ends the text") << QStringLiteral("p1") << QStringLiteral("d~") << true << QString();
}

void TestImageServiceLink::statusTexts() {
    QFETCH(QString, patientId);
    QFETCH(QString, doc);
    QFETCH(bool, trim);
    QFETCH(QString, text);
    RequisitionStatusValues v{QStringLiteral("住院"), patientId,           QStringLiteral("SQ1"),
                              QStringLiteral("W001"), QStringLiteral("1"), QStringLiteral("0301"),
                              doc,                    QStringLiteral("W7"), QStringLiteral("scopedesk")};
    QString got, error;
    // An empty expected text means refusal, so the return value is compared with whether the row
    // has a text. A refusal must also give a reason.
    QCOMPARE(RequisitionStatusText(v, trim, &got, &error), !text.isEmpty());
    if (text.isEmpty())
        QVERIFY(!error.isEmpty());
    else
        QCOMPARE(got, text);
}

void TestImageServiceLink::sourceLetters() {
    // Of these cases only 住院 and 体检 give Z; an empty or unlisted source falls back to M.
    const QList<QPair<QString, QString>> cases = {{"门诊", "M"}, {"住院", "Z"}, {"体检", "Z"},
                                                  {"", "M"},     {"急诊", "M"}, {"门诊号", "M"}};
    for (const auto& [source, letter] : cases)
        QCOMPARE(SqdTypeOfSource(source), letter);
}

void TestImageServiceLink::serviceDownAtStartAndUpLater() {
    const quint16 port = freePort();
    ImageServiceLink link;
    link.setPeer(QStringLiteral("127.0.0.1"), port);
    QSignalSpy failed(&link, &ImageServiceLink::failed);
    link.open();
    // The refused connection is reported through the event loop, which this wait keeps running. It
    // asks for at least one report, not an exact number.
    QTRY_VERIFY(failed.count() >= 1);
    QString error;
    // A text that can't be sent is refused and not kept for later. Otherwise the peer below would
    // receive "FU^a|b~" twice and not once.
    QVERIFY(!link.send(QStringLiteral("FU^a|b"), &error));
    QVERIFY(!error.isEmpty());

    // The service starts: the next text opens the connection and arrives.
    sdtest::FakeTextPeer peer(port);
    QVERIFY(peer.listening());
    QVERIFY2(link.send(QStringLiteral("FU^a|b"), &error), qPrintable(error));
    QVERIFY(peer.waitForBytes(7));
    QCOMPARE(peer.received(), QByteArray("FU^a|b~"));

    // The service drops the connection (a restart): the next text opens a new one.
    QSignalSpy gone(&link, &ImageServiceLink::disconnected);
    peer.dropConnections();
    // The link must have noticed the loss before the next send, or the text could be written to
    // the dead connection.
    QTRY_COMPARE(gone.count(), 1);
    QVERIFY2(link.send(QStringLiteral("UP^<none>x|y"), &error), qPrintable(error));
    // The peer keeps what it received over both connections: 7 bytes from before, then 12
    // characters and the closing "~".
    QVERIFY(peer.waitForBytes(7 + 13));
    QCOMPARE(peer.received(), QByteArray("FU^a|b~UP^<none>x|y~"));
    // One connection for each text that arrived; the attempts made before the peer existed don't
    // count.
    QCOMPARE(peer.connections(), 2);
}

QTEST_MAIN(TestImageServiceLink)
#include "test_imageservicelink.moc"
