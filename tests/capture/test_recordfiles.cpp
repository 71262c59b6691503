/*
 * Checks the naming, listing and timing of recordings and the text messages sent to the Osprey
 * window. The recording tests go from folder to file name: RecordingFolder joins the image root
 * and the examination folder, and NewRecordingFile adds the start time and the card's extension.
 * The message tests follow a text from its wording through encoding and framing to a fake
 * receiver. The folder in which windows are looked up is shared state, so the test that changes it
 * sets it back.
 */
#include "capture/osprey.h"
#include "capture/recordfiles.h"
#include "fakeosprey.h"
#include "platform/windowmessages.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

class TestRecordFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordingNamesPerCard_data();
    void recordingNamesPerCard();
    void sameSecondKeepsTheFirstFile();
    void noExaminationFolderNoRecordingFolder();
    void elapsedText();
    void playbackListsTheRecordings();
    void ospreyTextsInTheirOrder();
    void copyDataFramesRoundTrip();
    void textsReachTheWindowInOrder();
    void absentWindowIsNotAnError();
};

void TestRecordFiles::recordingNamesPerCard_data() {
    QTest::addColumn<int>("card");
    QTest::addColumn<QString>("name");
    QTest::newRow("VT220") << 0 << "090507.wmv";
    QTest::newRow("SDK3000") << 1 << "090507.avi";
    QTest::newRow("OK") << 3 << "090507.avi";
    QTest::newRow("VT133") << 4 << "090507.wmv";
    QTest::newRow("DGC133") << 5 << "090507.wmv";
    QTest::newRow("VT330") << 6 << "090507.mp4";
}

void TestRecordFiles::recordingNamesPerCard() {
    QFETCH(int, card);
    QFETCH(QString, name);
    sdtest::ProgramFolder pf;
    const QString folder = RecordingFolder(pf.file("images"), "\\2026\\12\\16\\090000123");
    QCOMPARE(folder, pf.file("images/2026/12/16/090000123"));
    const QDateTime start(QDate(2026, 12, 16), QTime(9, 5, 7));
    // The name is the start time as hours, minutes and seconds, each with two digits: 9:05:07
    // gives 090507.
    QCOMPARE(NewRecordingFile(folder, start, RecordingExtensionForCard(card)), folder + "/" + name);
    // Card 2 has no extension in this table, so a caller must expect an empty string and not build
    // a name from it.
    QVERIFY(RecordingExtensionForCard(2).isEmpty());
}

void TestRecordFiles::sameSecondKeepsTheFirstFile() {
    sdtest::ProgramFolder pf;
    const QString folder = pf.file("rec");
    QDir().mkpath(folder);
    const QDateTime start(QDate(2026, 12, 16), QTime(9, 5, 7));
    pf.write("rec/090507.mp4", "first");
    // A taken name is counted up from _2 until a free one is found. The earlier recording must
    // keep its content, which the last check reads back.
    QCOMPARE(NewRecordingFile(folder, start, ".mp4"), folder + "/090507_2.mp4");
    pf.write("rec/090507_2.mp4", "second");
    QCOMPARE(NewRecordingFile(folder, start, ".mp4"), folder + "/090507_3.mp4");
    QCOMPARE(pf.read("rec/090507.mp4"), QByteArray("first"));
}

void TestRecordFiles::noExaminationFolderNoRecordingFolder() {
    // Without an examination folder a recording would land in the image root itself.
    QVERIFY(RecordingFolder("/data/images", "").isEmpty());
    QVERIFY(RecordingFolder("/data/images", "\\").isEmpty());
    // The two .. steps would lead from /data/images/2026 up to /data and on to /data/etc, outside
    // the image root, so the result has to be empty.
    QVERIFY(RecordingFolder("/data/images", "\\2026\\..\\..\\etc").isEmpty());
}

void TestRecordFiles::elapsedText() {
    const QDateTime t0(QDate(2026, 12, 16), QTime(23, 59, 50));
    QCOMPARE(RecordingElapsedText(t0, t0), QString("00:00:00"));
    QCOMPARE(RecordingElapsedText(t0, t0.addSecs(75)), QString("00:01:15"));
    // Hours run on past 24 instead of starting again: 25 * 3600 + 61 seconds is 25:01:01. The
    // start just before midnight also makes the sums cross the date.
    QCOMPARE(RecordingElapsedText(t0, t0.addSecs(25 * 3600 + 61)), QString("25:01:01"));
    // An end before the start, as after the clock is set back, counts as zero.
    QCOMPARE(RecordingElapsedText(t0, t0.addSecs(-5)), QString("00:00:00"));
}

void TestRecordFiles::playbackListsTheRecordings() {
    sdtest::ProgramFolder pf;
    // A.AVI shows that the extension's case does not matter. The picture, the .part file and the
    // file in the subfolder must not be listed.
    for (const char* f : {"b.mp4", "A.AVI", "c.wmv", "vg1.mkv", "x.jpg", "y.avi.part", "sub/d.mp4"})
        pf.write(QString("rec/") + f, "x");
    const QString folder = pf.file("rec");
    QCOMPARE(ListRecordings(folder),
             (QStringList{folder + "/A.AVI", folder + "/b.mp4", folder + "/c.wmv", folder + "/vg1.mkv"}));
    QVERIFY(ListRecordings(QString()).isEmpty());
}

void TestRecordFiles::ospreyTextsInTheirOrder() {
    const OspreyStudy study{"胃镜工作站 胃镜一室", "/data/images", "\\2026\\12\\16\\090000123", " NJ"};
    // The path text has slashes and ends with one, although the examination folder came with
    // backslashes and without an ending.
    const QString path = "path^/data/images/2026/12/16/090000123/";
    QCOMPARE(OspreyStudyTexts(study, OspreyOrder::CaptionFirst),
             (QStringList{"capt^胃镜工作站 胃镜一室", path, "qzst^ NJ"}));
    QCOMPARE(OspreyStudyTexts(study, OspreyOrder::PathFirst),
             (QStringList{path, "capt^胃镜工作站 胃镜一室", "qzst^ NJ"}));
}

void TestRecordFiles::copyDataFramesRoundTrip() {
    // GB18030 with its terminating zero, as the copy-data record carried it.
    const QByteArray data = sd::CopyDataText("capt^胃镜");
    // Five ASCII bytes, two characters of two bytes each and the terminating zero make 10. The
    // explicit length keeps that zero in the comparison.
    QCOMPARE(data, QByteArray("capt^\xce\xb8\xbe\xb5", 10));
    QByteArray stream =
        sd::FrameWindowMessage(data) + sd::FrameWindowMessage(sd::CopyDataText("exit^close"), 7);
    // Holding back the last three bytes imitates a read that ends inside the second frame.
    // TakeWindowMessages has to remove the complete frame and leave the partial one in stream
    // until the tail arrives.
    const QByteArray tail = stream.right(3);
    stream.chop(3);
    QList<sd::WindowMessage> got = sd::TakeWindowMessages(stream);
    QCOMPARE(got.size(), 1); // the second frame is not complete yet
    QCOMPARE(sd::CopyDataTextOf(got[0].data), QString("capt^胃镜"));
    stream += tail;
    got = sd::TakeWindowMessages(stream);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].number, 7u);
    QCOMPARE(sd::CopyDataTextOf(got[0].data), QString("exit^close"));
    QVERIFY(stream.isEmpty());
    // The length is given because the literal starts with zero bytes and would otherwise be taken
    // as empty. The broken frame is dropped, not kept waiting for more bytes.
    QByteArray junk("\0\0\0\1xyz", 7); // shorter than its number field
    QVERIFY(sd::TakeWindowMessages(junk).isEmpty());
    QVERIFY(junk.isEmpty());
}

void TestRecordFiles::textsReachTheWindowInOrder() {
    sdtest::FakeOsprey osprey;
    const QStringList sent = {"path^/a/", "capt^胃镜工作站", "qzst^NJ", "exit^close"};
    for (const QString& t : sent)
        SendToOsprey(t);
    // Runs the event loop until all texts have arrived or the time is up, since delivery need not
    // be finished when SendToOsprey returns.
    QTRY_COMPARE(osprey.texts, sent);
}

void TestRecordFiles::absentWindowIsNotAnError() {
    QTemporaryDir folder;
    const QString previous = sd::WindowMessageFolder();
    // An empty folder means that no window can be found there, whatever else runs on the machine.
    sd::SetWindowMessageFolder(folder.path());
    QElapsedTimer t;
    t.start();
    QVERIFY(!sd::SendCopyDataText(kOspreyWindowTitle, "capt^x"));
    SendToOsprey("capt^x");
    // Sending to a missing window must give up quickly, as a long wait would hold up the caller.
    QVERIFY(t.elapsed() < 1000);
    sd::SetWindowMessageFolder(previous);
}

QTEST_MAIN(TestRecordFiles)
#include "test_recordfiles.moc"
