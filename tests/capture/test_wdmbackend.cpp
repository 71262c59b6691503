#include "capture/backend.h"
#include "capture/capturefiles.h"
#include "capture/wdm/wdmbackend.h"
#include "mediaprobe.h"
#include "platform/gst/videosurface.h"
#include "testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

class TestWdmBackEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensTheTestSourceAndPaintsThePanel();
    void videoFillsThePlaceTheWindowHolds();
    void grabWritesAFreshBitmapBeforeTheSettleWait();
    void grabDuringAnotherGrabsWaitIsRefused();
    void lostSourceIsShownRefusedAndReopened();
    void fullScreenIsOneWindowClosedWithTheCard();
    void recordingsNeverOverwriteOneAnother();
    void recordingDuringPreviewGivesAPlayableFile();
    void recordingThatCannotBeWrittenLeavesThePreviewRunning();
    void grabAfterTheSourceStoppedLeavesNoStill();
    void frameGrabHandsTheFrameOverAndTheWorkFileFollows();
    void sourceThatCannotOpenIsReported_data();
    void sourceThatCannotOpenIsReported();
};

namespace {

struct Rig {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    QWidget panel;
    std::unique_ptr<CaptureBackEnd> be;

    explicit Rig(const QByteArray& wdmIni, int settleMs = 300) {
        pf.write(QStringLiteral("WdmConfig.ini"), wdmIni);
        panel.resize(400, 300);
        panel.show();
        be = MakeCaptureBackEnd(CaptureSettings{2, false, settleMs}, &panel);
        be->Prepare();
        be->Open();
    }
    WdmBackEnd& wdm() { return static_cast<WdmBackEnd&>(*be); }
};

// 720 x 576: not the size a test source falls back to (768 x 576).
const QByteArray kBall = "[VideoSource]\nTestSource=ball\n[VideoFormat]\nVideoSize=1\nFrameRate=25\n";
const QSize kBallSize(720, 576);

} // namespace

void TestWdmBackEnd::opensTheTestSourceAndPaintsThePanel() {
    Rig r(kBall);
    QVERIFY(r.be->IsOpen());
    QVERIFY(r.prompts.shown.isEmpty());
    auto* vg = r.panel.findChild<sd::VideoSurface*>(QStringLiteral("VG"));
    QVERIFY(vg);
    QCOMPARE(vg->size(), r.panel.size());
    QTRY_VERIFY_WITH_TIMEOUT(vg->framesPainted() > 5, 30000);
    // The surface follows the panel.
    r.panel.resize(640, 480);
    QCOMPARE(vg->size(), QSize(640, 480));
}

void TestWdmBackEnd::videoFillsThePlaceTheWindowHolds() {
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("WdmConfig.ini"), kBall);
    QWidget panel;
    panel.resize(400, 300);
    auto* place = new QWidget(&panel);
    place->setObjectName(QStringLiteral("VG"));
    place->hide();
    panel.show();
    auto be = MakeCaptureBackEnd(CaptureSettings{2, false, 0}, &panel);
    be->Prepare();
    be->Open();
    QCOMPARE(panel.findChildren<QWidget*>(QStringLiteral("VG")).size(), 1);
    auto* surface = place->findChild<sd::VideoSurface*>();
    QVERIFY(surface && place->isVisible());
    panel.resize(500, 375);
    QCOMPARE(place->geometry(), QRect(0, 0, 500, 375));
    QCOMPARE(surface->size(), QSize(500, 375));
    QTRY_VERIFY_WITH_TIMEOUT(surface->framesPainted() > 2, 30000);
}

void TestWdmBackEnd::grabWritesAFreshBitmapBeforeTheSettleWait() {
    Rig r(kBall, 250);
    const QString still = CaptureFiles::StillWorkFile();
    r.pf.write(QStringLiteral("resource/temp.bmp"), "an earlier still");
    QList<int> waits;
    bool writtenBeforeWait = false;
    sd::setWaitHook([&](int ms) {
        waits << ms;
        writtenBeforeWait = QImage(still).size() == kBallSize;
    });
    const bool ok = r.be->GrabStill();
    sd::setWaitHook(nullptr);
    QVERIFY(ok);
    QCOMPARE(waits, QList<int>{250});
    QVERIFY(writtenBeforeWait);
    const QImage img(still);
    QCOMPARE(img.size(), kBallSize);
    QVERIFY(img.depth() >= 24);

    // Without the settle wait: the same still, no wait.
    waits.clear();
    sd::setWaitHook([&](int ms) { waits << ms; });
    QFile::remove(still);
    QVERIFY(r.be->GrabStillNow());
    sd::setWaitHook(nullptr);
    QVERIFY(waits.isEmpty());
    QCOMPARE(QImage(still).size(), kBallSize);
}

void TestWdmBackEnd::grabDuringAnotherGrabsWaitIsRefused() {
    Rig r(kBall, 200);
    const QString still = CaptureFiles::StillWorkFile();
    QList<bool> inner;
    QByteArray duringWait;
    sd::setWaitHook([&](int) {
        // A foot switch or the hot key during the settle wait.
        inner << r.be->GrabStill() << r.be->GrabStillNow();
        QFile f(still);
        if (f.open(QIODevice::ReadOnly))
            duringWait = f.readAll();
    });
    const bool first = r.be->GrabStill();
    sd::setWaitHook(nullptr);
    QVERIFY(first);
    QCOMPARE(inner, (QList<bool>{false, false}));
    QVERIFY(!duringWait.isEmpty());
    QFile f(still);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), duringWait); // the first grab's still, untouched by the refused ones
    // Once it has ended, the next grab runs.
    QVERIFY(r.be->GrabStill());
}

void TestWdmBackEnd::lostSourceIsShownRefusedAndReopened() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    QWidget panel;
    panel.resize(400, 300);
    panel.show();
    WdmBackEnd be(CaptureSettings{2, false, 0}, &panel);
    QStringList status;
    be.SetLiveStatusHandler([&](const QString& text) { status << text; });
    be.setReopenDelayMs(200);
    sd::GrabberSource src;
    src.testPattern = QStringLiteral("ball");
    src.mark = QStringLiteral("test");
    src.fps = 50;
    src.frameLimit = 60; // the source ends after about 1.2 s, every time it is opened
    be.setSourceOverride(src);
    be.Prepare();
    be.Open();
    QVERIFY(be.IsOpen());
    QVERIFY(be.GrabStill());

    // The source has ended, and nothing has read its bus yet: its last frame is no longer live. Read
    // from the stream's own counters, without an event loop that would read the bus.
    {
        QDeadlineTimer bound(30000);
        while ((be.grabber().framesReceived() < src.frameLimit ||
                be.grabber().msSinceLastFrame() <= 8 * be.grabber().framePeriodMs()) &&
               !bound.hasExpired())
            QThread::msleep(5);
    }
    QVERIFY(!be.GrabStill());
    QVERIFY(!QFileInfo::exists(CaptureFiles::StillWorkFile()));

    QTRY_VERIFY_WITH_TIMEOUT(be.SourceLost(), 30000);
    auto* note = panel.findChild<QLabel*>(QStringLiteral("VideoLossNote"));
    QVERIFY(note && note->isVisible());
    QCOMPARE(status.value(0), QStringLiteral("视频信号中断，正在重新连接…"));
    QVERIFY(prompts.shown.isEmpty()); // the panel and the status say it; no box stops the room

    // Reopened without a further step: frames flow, the note goes, grabs work again.
    QTRY_VERIFY_WITH_TIMEOUT(!be.SourceLost(), 30000);
    QVERIFY(!note->isVisible());
    QCOMPARE(status, (QStringList{QStringLiteral("视频信号中断，正在重新连接…"), QString()}));
    QVERIFY(be.GrabStill());
    be.Release();
}

void TestWdmBackEnd::fullScreenIsOneWindowClosedWithTheCard() {
    Rig r(kBall, 0);
    auto fullScreens = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("FullScreenVideo") && w->isVisible())
                ++n;
        return n;
    };
    r.be->FullScreen();
    r.be->FullScreen(); // the second press raises the same window
    QCOMPARE(fullScreens(), 1);
    QPointer<QWidget> window = r.wdm().fullScreenWindow();
    QVERIFY(window);
    r.be->Close();
    QVERIFY(!window);
    QCOMPARE(fullScreens(), 0);

    // A view outliving its grabber paints black instead of reading a freed one.
    auto grabber = std::make_unique<sd::GstGrabber>();
    sd::VideoSurface orphan(grabber.get(), nullptr);
    orphan.resize(40, 30);
    grabber.reset();
    orphan.repaint();
    QCOMPARE(orphan.framesPainted(), 0);
}

void TestWdmBackEnd::recordingsNeverOverwriteOneAnother() {
    Rig r(kBall, 0);
    sdtest::FakeClock clock; // both recordings start within the same second
    QTemporaryDir out;
    QSignalSpy finished(&r.wdm().grabber(), &sd::GstGrabber::recordingFinished);
    const QString first = r.be->StartRecordingInFolder(out.path());
    QVERIFY(!first.isEmpty());
    sd::GstGrabber& g = r.wdm().grabber();
    QVERIFY(g.waitForFrame(30000, g.framesReceived() + 20));
    QVERIFY(r.be->StopRecording());
    // The stop returns at once; the file is finished in the background, the preview runs on.
    QVERIFY(r.wdm().grabber().isFinishingRecording());
    QVERIFY(r.wdm().grabber().waitForFrame(30000));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.first().at(0).toString(), first);
    QVERIFY(finished.first().at(1).toBool());
    const qint64 firstSize = QFileInfo(first).size();
    QVERIFY(firstSize > 0);

    const QString second = r.be->StartRecordingInFolder(out.path());
    QVERIFY(!second.isEmpty());
    QVERIFY(second != first);
    QVERIFY(g.waitForFrame(30000, g.framesReceived() + 20));
    QVERIFY(r.be->StopRecording());
    QVERIFY(r.wdm().grabber().waitForRecordingsFinished(10000));
    QCOMPARE(QFileInfo(first).size(), firstSize);
    for (const QString& file : {first, second}) {
        const sdtest::MediaInfo m = sdtest::ProbeRecording(file);
        QVERIFY2(m.ok, qPrintable(file + QStringLiteral(": ") + m.error));
    }
    // A name given that exists is refused, the file left as it is.
    QVERIFY(!r.be->StartRecording(first));
    QCOMPARE(QFileInfo(first).size(), firstSize);
}

void TestWdmBackEnd::recordingDuringPreviewGivesAPlayableFile() {
    Rig r(kBall);
    QTemporaryDir out;
    const QString file = r.be->StartRecordingInFolder(out.path());
    QVERIFY(!file.isEmpty());
    QVERIFY(QFileInfo(file).fileName().startsWith(QLatin1String("vg")));
    QVERIFY(r.be->IsRecording());
    sd::GstGrabber& g = r.wdm().grabber();
    const qint64 startPts = g.latestFrame().ptsNs;
    const qint64 before = g.framesReceived();
    // About 2 s of stream, however long the machine takes to make it.
    QVERIFY(g.waitForFrame(60000, before + 50));
    const qint64 during = g.framesReceived() - before;
    // What a crash would leave behind: the file as it stands now, unfinished, still plays.
    const QString crashed = QDir(out.path()).filePath(QStringLiteral("crashed.mkv"));
    QVERIFY(QFile::copy(file, crashed));
    const sdtest::MediaInfo partial = sdtest::ProbeRecording(crashed);
    QVERIFY2(partial.ok, qPrintable(partial.error));
    QVERIFY2(partial.seconds > 0.5, qPrintable(QString::number(partial.seconds)));
    const qint64 stopPts = g.latestFrame().ptsNs;
    QVERIFY(r.be->StopRecording());
    const double seconds = (stopPts - startPts) / 1e9;
    QVERIFY(!r.be->IsRecording());
    QVERIFY(r.wdm().grabber().waitForRecordingsFinished(10000));
    // The preview got its frames while recording.
    QVERIFY2(during >= 50, qPrintable(QString::number(during)));
    // The preview keeps running after the branch is gone.
    const qint64 afterStop = r.wdm().grabber().framesReceived();
    QVERIFY(r.wdm().grabber().waitForFrame(30000, afterStop + 5));
    QVERIFY(r.be->GrabStill());

    const sdtest::MediaInfo m = sdtest::ProbeRecording(file);
    QVERIFY2(m.ok, qPrintable(m.error));
    QCOMPARE(m.size, kBallSize);
    // As long as the stream it was given (the encoder starts on the next frame and ends on the
    // last one; a frame or two may be in flight at the stop).
    QVERIFY2(qAbs(m.seconds - seconds) < 0.5,
             qPrintable(QStringLiteral("%1 s of %2 s").arg(m.seconds).arg(seconds)));

    // A second recording in the same run works too.
    const QString second = QDir(out.path()).filePath(QStringLiteral("second.mp4"));
    QVERIFY(r.be->StartRecording(second));
    QVERIFY(g.waitForFrame(30000, g.framesReceived() + 15));
    QVERIFY(r.be->StopRecording());
    QVERIFY(r.wdm().grabber().waitForRecordingsFinished(10000));
    QVERIFY(sdtest::ProbeRecording(second).ok);
}

void TestWdmBackEnd::recordingThatCannotBeWrittenLeavesThePreviewRunning() {
    Rig r(kBall, 0);
    r.pf.write(QStringLiteral("afile"), "not a folder");
    QVERIFY(!r.be->StartRecording(r.pf.file(QStringLiteral("afile/rec.mkv"))));
    QVERIFY(!r.be->IsRecording());
    sd::GstGrabber& g = r.wdm().grabber();
    // Frames pass while the bus is read: nothing of the refused start reaches the preview.
    QVERIFY(g.waitForFrame(30000, g.framesReceived() + 5));
    QVERIFY(g.isRunning());
    QVERIFY(r.be->GrabStill());

    // A device that takes no bytes: the recording ends at its first write error, with the reason,
    // and the live picture goes on.
    QSignalSpy failed(&g, &sd::GstGrabber::recordingFailed);
    QSignalSpy finished(&g, &sd::GstGrabber::recordingFinished);
    QVERIFY(r.be->StartRecording(QStringLiteral("/dev/full")));
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 30000);
    QVERIFY2(r.be->RecordingError().contains(QStringLiteral("No space left")), qPrintable(r.be->RecordingError()));
    QVERIFY(!g.isRecording());
    QVERIFY(g.waitForFrame(30000, g.framesReceived() + 10));
    QVERIFY(r.be->GrabStill());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QVERIFY(!finished.first().at(1).toBool());
    QVERIFY(g.isRunning());
    QVERIFY(g.waitForFrame(30000));
}

void TestWdmBackEnd::grabAfterTheSourceStoppedLeavesNoStill() {
    Rig r(kBall, 0);
    QVERIFY(r.be->GrabStill());
    QVERIFY(QFileInfo::exists(CaptureFiles::StillWorkFile()));
    r.be->Close();
    QVERIFY(!r.be->GrabStill());
    QVERIFY(!QFileInfo::exists(CaptureFiles::StillWorkFile()));
}

void TestWdmBackEnd::frameGrabHandsTheFrameOverAndTheWorkFileFollows() {
    Rig r(kBall, 300);
    r.pf.write(QStringLiteral("resource/temp.bmp"), "an earlier still");
    QList<int> waits;
    sd::setWaitHook([&](int ms) { waits << ms; });
    QImage frame;
    const bool ok = r.be->GrabStillFrame(frame);
    sd::setWaitHook(nullptr);
    QVERIFY(ok);
    QVERIFY(waits.isEmpty()); // the caller keeps the settle wait
    QCOMPARE(frame.size(), kBallSize);
    // The work file holds the same frame once its write has ended.
    QVERIFY(FinishStillWorkFile());
    const QImage file(CaptureFiles::StillWorkFile());
    QCOMPARE(file.size(), kBallSize);
    for (int y = 0; y < kBallSize.height(); y += 37)
        for (int x = 0; x < kBallSize.width(); x += 41)
            QCOMPARE(file.pixel(x, y) & 0xffffffu, frame.pixel(x, y) & 0xffffffu);
    QVERIFY(!QFileInfo::exists(CaptureFiles::StillWorkFile() + QStringLiteral(".part")));

    // A stopped source: no frame, and no earlier work file left to pass for this still.
    r.be->Close();
    QVERIFY(!r.be->GrabStillFrame(frame));
    QVERIFY(frame.isNull());
    QVERIFY(!QFileInfo::exists(CaptureFiles::StillWorkFile()));
}

void TestWdmBackEnd::sourceThatCannotOpenIsReported_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::newRow("unknown test pattern") << QByteArray("[VideoSource]\nTestSource=nosuchpattern\n");
    QTest::newRow("device number beyond the list") << QByteArray("[VideoSource]\nDevIndex=57\n");
}

void TestWdmBackEnd::sourceThatCannotOpenIsReported() {
    QFETCH(QByteArray, ini);
    Rig r(ini, 0);
    QVERIFY(!r.be->IsOpen());
    QCOMPARE(r.prompts.shown.size(), 1);
    QCOMPARE(r.prompts.shown.first().caption, QStringLiteral("视频采集卡"));
    QVERIFY(r.prompts.shown.first().text.contains(QStringLiteral("WDM")));
    r.pf.write(QStringLiteral("resource/temp.bmp"), "an earlier still");
    QVERIFY(!r.be->GrabStill());
    QVERIFY(!QFileInfo::exists(CaptureFiles::StillWorkFile()));
    r.pf.write(QStringLiteral("resource/temp.bmp"), "an earlier still");
    QImage frame;
    QVERIFY(!r.be->GrabStillFrame(frame));
    QVERIFY(!QFileInfo::exists(CaptureFiles::StillWorkFile()));
    QVERIFY(!r.be->StartRecording(QDir(r.pf.path()).filePath(QStringLiteral("x.mkv"))));
}

QTEST_MAIN(TestWdmBackEnd)
#include "test_wdmbackend.moc"
