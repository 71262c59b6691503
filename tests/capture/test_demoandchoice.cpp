/*
 * Checks what a capture back end shows, grabs and records in demo mode, what its reset leaves
 * behind, and how the card choice and the freeze action behave. The back end works on files in a
 * ProgramFolder, which writeDemoFiles fills with pictures of one colour each; the colour at the
 * centre of the still work file then tells where a still came from. The demo tests call Prepare
 * before they grab or record. Around each test, init and cleanup set and clear the call log and
 * the card library folder, both of which apply to the whole process.
 */
#include "capture/backend.h"
#include "capture/capturefiles.h"
#include "capture/demofit.h"
#include "core/pubconfig.h"
#include "testsupport.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QtTest>

// The demo mode around a card, the card choice, the freeze action and the reset of the still file.
class TestDemoAndChoice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void demoShowsAndGrabsTheDemoPicture_data();
    void demoShowsAndGrabsTheDemoPicture();
    void demoRecordingIsACopyOfTheDemoFile();
    void demoStillComesFromTheDemoStillWhenTheWorkFileIsGone();
    void unreadableDemoPictureNeverFilesAnOldStill_data();
    void unreadableDemoPictureNeverFilesAnOldStill();
    void demoRecordingsInOneSecondKeepApart();
    void demoImageGeometry_data();
    void demoImageGeometry();
    void cardChoiceStoresTheTypeAndAsksForARestart();
    void freezeTogglesCaptionAndCheckOnEveryCard();
    void resetPutsTheCardsPlaceholder_data();
    void resetPutsTheCardsPlaceholder();

private:
    // Belongs to the test object and not to a ProgramFolder, so the log can still be checked at
    // the end of a test and its path stays the same throughout the run.
    QTemporaryDir m_logDir;
    QString log() const { return m_logDir.filePath(QStringLiteral("calls.log")); }
};

namespace {

// Encodes the picture in memory. BMP loses nothing, so colours can be compared exactly after
// reading.
QByteArray bmp(QColor colour, QSize size = QSize(64, 48)) {
    QImage img(size, QImage::Format_RGB888);
    img.fill(colour);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    return out;
}

// A missing or unreadable file gives an invalid QColor, so a test can expect "no still" by
// comparing with QColor().
QColor centre(const QString& file) {
    const QImage img(file);
    return img.isNull() ? QColor() : img.pixelColor(img.width() / 2, img.height() / 2);
}

// No two pictures share a colour: red is the demo picture, blue the demo still, green and yellow
// the two placeholders. White is left free for stills of an earlier run.
void writeDemoFiles(const sdtest::ProgramFolder& pf) {
    pf.write(QStringLiteral("resource/demo.bmp"), bmp(Qt::red));
    pf.write(QStringLiteral("resource/demox.bmp"), bmp(Qt::blue));
    // Not a playable recording; the tests compare its bytes and do not decode them.
    pf.write(QStringLiteral("resource/Demo.avi"), "RIFF demo recording");
    pf.write(QStringLiteral("resource/768576tmp.bmp"), bmp(Qt::green));
    pf.write(QStringLiteral("resource/1080ptmp.bmp"), bmp(Qt::yellow));
}

} // namespace

// Qt Test calls this before each test and each data row. With the old log deleted, a log found
// later was written by the current row.
void TestDemoAndChoice::init() {
    QFile::remove(log());
    qputenv("SCOPEDESK_SIMCARD_LOG", log().toUtf8());
    SetCardLibraryDir(sdtest::binDir());
}

// Also runs after a failed row, so neither setting leaks into the next one.
void TestDemoAndChoice::cleanup() {
    qunsetenv("SCOPEDESK_SIMCARD_LOG");
    SetCardLibraryDir(QString());
}

void TestDemoAndChoice::demoShowsAndGrabsTheDemoPicture_data() {
    QTest::addColumn<int>("card");
    QTest::newRow("VT220") << 0;
    QTest::newRow("WDM") << 2;
    QTest::newRow("VT133") << 4;
    QTest::newRow("VT330") << 6;
}

void TestDemoAndChoice::demoShowsAndGrabsTheDemoPicture() {
    QFETCH(int, card);
    sdtest::ProgramFolder pf;
    writeDemoFiles(pf);
    pf.write(QStringLiteral("WdmConfig.ini"), "[VideoSource]\nTestSource=ball\n");
    sdtest::ScriptedPrompts prompts;
    sdtest::InstantWaits waits;
    QWidget panel;
    panel.resize(320, 240);
    // A child widget counts as visible only when its parent is shown, and the check of the demo
    // label relies on that.
    panel.show();
    {
        // The block ends the back end's life before the log is checked, so calls made while it is
        // destroyed would be found too.
        auto be = MakeCaptureBackEnd(CaptureSettings{card, true, 500}, &panel);
        be->Prepare(); // the card's own prepare runs (and may call its library)
        // Calls made by Prepare are allowed. Deleting the log here limits the check at the end to
        // what happens from Open on.
        QFile::remove(log());
        be->Open();
        auto* image = panel.findChild<QLabel*>(QStringLiteral("DemoImage"));
        QVERIFY(image && image->isVisible());
        QCOMPARE(QColor(image->pixmap().toImage().pixel(5, 5)), QColor(Qt::red));
        // The work file holds the demo picture before any grab, so a still is there as soon as
        // Open has returned.
        QCOMPARE(centre(CaptureFiles::StillWorkFile()), QColor(Qt::red));
        be->FitLivePanel();
        // The 64 x 48 picture is centred in the 320 x 240 panel without scaling: (320 - 64) / 2 =
        // 128 and (240 - 48) / 2 = 96.
        QCOMPARE(image->geometry(), QRect(128, 96, 64, 48));

        QVERIFY(be->GrabStill());
        QCOMPARE(centre(CaptureFiles::StillWorkFile()), QColor(Qt::red));
        QVERIFY(waits.waits.isEmpty()); // no settle wait in demo mode
        be->FullScreen();
        QAction freeze;
        RunFreezeAction(*be, &freeze);
        be->Release();
    }
    // A message box during the run would have been caught by prompts, so the demo has to pass
    // without asking or warning.
    QVERIFY(prompts.shown.isEmpty());
    // No card call for live, still, recording, full screen or freeze; an unopened card is not released.
    QVERIFY(!QFileInfo::exists(log()));
}

void TestDemoAndChoice::demoRecordingIsACopyOfTheDemoFile() {
    sdtest::ProgramFolder pf;
    writeDemoFiles(pf);
    QWidget panel;
    auto be = MakeCaptureBackEnd(CaptureSettings{0, true, 500}, &panel);
    be->Prepare();
    // The test does not create images/2024, so StartRecording has to make the folder. The name
    // ends in .wmv, yet the bytes of Demo.avi are expected unchanged.
    const QString file = pf.file(QStringLiteral("images/2024/120000.wmv"));
    QVERIFY(be->StartRecording(file));
    QCOMPARE(pf.read(QStringLiteral("images/2024/120000.wmv")), QByteArray("RIFF demo recording"));
    QVERIFY(be->StopRecording());
    // Without its source the start must fail, and it must not leave an empty file under the new
    // name.
    QFile::remove(CaptureFiles::DemoRecording());
    const QString second = pf.file(QStringLiteral("images/2024/120001.wmv"));
    QVERIFY(!be->StartRecording(second));
    QVERIFY(!QFileInfo::exists(second));
}

void TestDemoAndChoice::demoStillComesFromTheDemoStillWhenTheWorkFileIsGone() {
    sdtest::ProgramFolder pf;
    writeDemoFiles(pf);
    QWidget panel;
    auto be = MakeCaptureBackEnd(CaptureSettings{0, true, 500}, &panel);
    be->Prepare();
    // The next grab has to fall back on a file in resource/. Blue shows that it takes demox.bmp
    // and not the red demo.bmp.
    QFile::remove(CaptureFiles::StillWorkFile());
    QVERIFY(be->GrabStill());
    QCOMPARE(centre(CaptureFiles::StillWorkFile()), QColor(Qt::blue));
    // A new examination brings the demo picture back.
    be->CopyNOVideoSinglePIcture();
    QCOMPARE(centre(CaptureFiles::StillWorkFile()), QColor(Qt::red));
}

void TestDemoAndChoice::unreadableDemoPictureNeverFilesAnOldStill_data() {
    QTest::addColumn<bool>("demoStill"); // resource/demox.bmp is there
    QTest::newRow("no demo still: the grab fails") << false;
    QTest::newRow("the demo still stands in") << true;
}

void TestDemoAndChoice::unreadableDemoPictureNeverFilesAnOldStill() {
    QFETCH(bool, demoStill);
    sdtest::ProgramFolder pf;
    writeDemoFiles(pf);
    // The file exists but cannot be decoded, so a check for its existence alone would not be
    // enough.
    pf.write(QStringLiteral("resource/demo.bmp"), "not a picture");
    if (!demoStill)
        QFile::remove(CaptureFiles::DemoStill());
    pf.write(QStringLiteral("resource/temp.bmp"), bmp(Qt::white)); // a card's still of an earlier run
    QWidget panel;
    auto be = MakeCaptureBackEnd(CaptureSettings{0, true, 0}, &panel);
    be->Prepare();
    // With the demo still the grab succeeds and gives blue. Without it the grab fails, and the
    // white still must be gone from the work file, or an old picture could be filed under the
    // current examination.
    QCOMPARE(be->GrabStill(), demoStill);
    QCOMPARE(centre(CaptureFiles::StillWorkFile()), demoStill ? QColor(Qt::blue) : QColor());
    QCOMPARE(be->GrabStillNow(), demoStill);
}

void TestDemoAndChoice::demoRecordingsInOneSecondKeepApart() {
    sdtest::ProgramFolder pf;
    writeDemoFiles(pf);
    // Holds the time still, so both starts get the same time in their names.
    sdtest::FakeClock clock;
    QWidget panel;
    auto be = MakeCaptureBackEnd(CaptureSettings{2, true, 0}, &panel);
    be->Prepare();
    const QString folder = pf.file(QStringLiteral("images/study"));
    const QString first = be->StartRecordingInFolder(folder);
    // Replaces the copied content with a marker. If the second start wrote to the same file, the
    // marker would be lost.
    pf.write(QStringLiteral("images/study/") + QFileInfo(first).fileName(), "the first recording");
    const QString second = be->StartRecordingInFolder(folder);
    QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("vg20240305080709.avi"));
    // The first name is taken, so the second gets _2 before the ending.
    QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("vg20240305080709_2.avi"));
    QCOMPARE(pf.read(QStringLiteral("images/study/vg20240305080709.avi")), QByteArray("the first recording"));
    // A name given that exists is refused.
    QVERIFY(!be->StartRecording(first));
}

void TestDemoAndChoice::demoImageGeometry_data() {
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("expected");
    // The picture is smaller than the panel: (800 - 768) / 2 = 16 and (600 - 576) / 2 = 12.
    QTest::newRow("smaller: centred") << QSize(800, 600) << QSize(768, 576) << QRect(16, 12, 768, 576);
    QTest::newRow("larger: cut to the panel") << QSize(400, 300) << QSize(768, 576) << QRect(0, 0, 400, 300);
    QTest::newRow("equal") << QSize(768, 576) << QSize(768, 576) << QRect(0, 0, 768, 576);
    // Width and height are handled apart: the width is centred, (1000 - 768) / 2 = 116, while the
    // height is cut to 300 and starts at 0.
    QTest::newRow("wide panel, tall picture")
        << QSize(1000, 300) << QSize(768, 576) << QRect(116, 0, 768, 300);
}

void TestDemoAndChoice::demoImageGeometry() {
    QFETCH(QSize, panel);
    QFETCH(QSize, picture);
    QFETCH(QRect, expected);
    QCOMPARE(DemoImageGeometry(panel, picture), expected);
}

void TestDemoAndChoice::cardChoiceStoresTheTypeAndAsksForARestart() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    SelectVideoCard(6);
    // The default of -1 is no card type, so a value that was not stored cannot pass for a stored
    // one.
    QCOMPARE(GlobalConfig().ReadInteger(QStringLiteral("VideoType"), QStringLiteral("VideoType"), -1), 6);
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown.first().caption, QStringLiteral("视频采集卡选择"));
    QCOMPARE(prompts.shown.first().text, QStringLiteral("    设置成功!请关闭软件,重新启动软件!"));
    QCOMPARE(prompts.shown.first().icon, int(QMessageBox::Warning));

    QList<QAction*> actions;
    QObject owner;
    for (const VideoCardInfo& c : VideoCards()) {
        actions << new QAction(c.Caption, &owner);
        actions.last()->setObjectName(c.ActionName);
    }
    // A second action for the same card, with another prefix and HDMI in capitals. It has to be
    // ticked along with the first, so the match cannot rest on the exact object name.
    actions << new QAction(&owner);
    actions.last()->setObjectName(QStringLiteral("MEU_VideoCard_VT330HDMI"));
    TickVideoCardAction(actions, 6);
    QStringList ticked;
    for (QAction* a : actions)
        if (a->isChecked())
            ticked << a->objectName();
    QCOMPARE(ticked, (QStringList{"TB_VideoCard_VT330Hdmi", "MEU_VideoCard_VT330HDMI"}));
    TickVideoCardAction(actions, 2);
    // A new choice has to clear the old tick as well. The test relies on VideoCards being in the
    // order of the card types, so that index 2 is type 2.
    QVERIFY(actions.at(2)->isChecked() && !actions.at(6)->isChecked());
}

void TestDemoAndChoice::freezeTogglesCaptionAndCheckOnEveryCard() {
    sdtest::ProgramFolder pf;
    QWidget panel;
    // The back end is neither prepared nor opened: the caption and the check mark have to follow
    // each run of the action even so.
    auto be = MakeCaptureBackEnd(CaptureSettings{2, true, 0}, &panel);
    QAction a(QStringLiteral("冻结"));
    RunFreezeAction(*be, &a);
    QCOMPARE(a.text(), QStringLiteral("解冻"));
    QVERIFY(IsFrozenAction(&a));
    RunFreezeAction(*be, &a);
    QCOMPARE(a.text(), QStringLiteral("冻结"));
    QVERIFY(!IsFrozenAction(&a));
}

void TestDemoAndChoice::resetPutsTheCardsPlaceholder_data() {
    QTest::addColumn<int>("card");
    QTest::addColumn<QColor>("still");
    QTest::addColumn<bool>("batchStill"); // dgc133tmp/RGBCAPT0.BMP exists afterwards
    QTest::newRow("VT220") << 0 << QColor(Qt::green) << true;
    QTest::newRow("WDM") << 2 << QColor(Qt::green) << true;
    QTest::newRow("VT330") << 6 << QColor(Qt::green) << true;
    // Types 4 and 5 take the yellow 1080 placeholder, the other three rows the green 576 one. They
    // differ in the batch still: type 5 must remove it, type 4 must keep a file there.
    QTest::newRow("VT133") << 4 << QColor(Qt::yellow) << true;
    QTest::newRow("DGC133") << 5 << QColor(Qt::yellow) << false;
}

void TestDemoAndChoice::resetPutsTheCardsPlaceholder() {
    QFETCH(int, card);
    QFETCH(QColor, still);
    QFETCH(bool, batchStill);
    sdtest::ProgramFolder pf;
    writeDemoFiles(pf);
    // White stands for the last patient's still. Any other colour afterwards proves that the work
    // file was replaced.
    pf.write(QStringLiteral("resource/temp.bmp"), bmp(Qt::white));
    pf.write(QStringLiteral("dgc133tmp/RGBCAPT0.BMP"), bmp(Qt::white));
    pf.write(QStringLiteral("dgc133tmp/RGBCAPT1.BMP"), bmp(Qt::white));
    QWidget panel;
    // Demo mode is off here, and the reset is called without Prepare or Open, so it must not
    // depend on a running card.
    auto be = MakeCaptureBackEnd(CaptureSettings{card, false, 0}, &panel);
    be->CopyNOVideoSinglePIcture();
    QCOMPARE(centre(CaptureFiles::StillWorkFile()), still);
    QCOMPARE(QFileInfo::exists(CaptureFiles::DgcBatchStill(0)), batchStill);
    // For type 4 the batch still has to be overwritten with the placeholder too; its mere
    // existence would also be true of the old white one.
    if (card == 4)
        QCOMPARE(centre(CaptureFiles::DgcBatchStill(0)), QColor(Qt::yellow));

    // Without the placeholder the work file stays as it is.
    QFile::remove(CaptureFiles::NoPicture576());
    QFile::remove(CaptureFiles::NoPicture1080());
    // The first reset left green or yellow in the work file. White is put back so that an
    // untouched file can be told from one written again.
    pf.write(QStringLiteral("resource/temp.bmp"), bmp(Qt::white));
    be->CopyNOVideoSinglePIcture();
    QCOMPARE(centre(CaptureFiles::StillWorkFile()), QColor(Qt::white));
}

// With Qt Widgets in use, QTEST_MAIN creates a QApplication, which the QWidget panels need before
// they can be made.
QTEST_MAIN(TestDemoAndChoice)
#include "test_demoandchoice.moc"
