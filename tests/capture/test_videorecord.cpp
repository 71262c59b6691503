/*
 * Drives the recording window Tvideorecord through recording, playback, stills, deletion and the
 * mending of unfinished files. A test builds a Rig, which fills a program folder, opens a back end
 * and hands it to the window through Host; Host returns fixed answers and logs what the window
 * asks of it. Rig(false) records a GStreamer test pattern that can be probed and played, while
 * Rig(true) takes the demo path, where a recording is a copy of a small file. The fake clock
 * stands still, so file names are known in advance.
 */
#include "capture/backend.h"
#include "capture/cardbackend.h"
#include "capture/mediaplayer.h"
#include "capture/recordfiles.h"
#include "capture/videorecord.h"
#include "capture/wdm/wdmbackend.h"
#include "core/mainvalues.h"
#include "mediaprobe.h"
#include "platform/gst/videosurface.h"
#include "testsupport.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {

// The main window as the recording window sees it.
class Host : public VideoRecordHost {
public:
    CaptureBackEnd* BackEnd() override { return backEnd; }
    QString LocalImageRoot() const override { return root; }
    QString StudyFolder() const override { return folder; }
    // The blanks matter: the stills are expected as "NJ2024...", so the window has to trim the
    // prefix before it builds a name.
    QString ArchivePrefix() const override { return " NJ "; }
    void RecordCue(bool starting) override { cues << starting; }
    void FitLivePanel() override { ++fits; }
    // Grows with each still shown, which moves the numbering on. With tilesBefore at 3 the first
    // still becomes [n4]; ShowStill then logs it, the count is 4 and the next one becomes [n5].
    int StripTileCount() const override { return int(stills.size()) + tilesBefore; }
    int StillCapacity() const override { return capacity; }
    // Covers the whole 320 x 240 picture of the test source, so a saved still keeps that size.
    CropRectangle StillCrop() const override { return {0, 0, 320, 240}; }
    bool ShowStill(const QString& file, const QSize& pictureSize, const QImage&) override {
        stills << file;
        pictureSizes << pictureSize;
        return true;
    }
    // Borrowed from Rig::backEnd, which owns it; the pointer is set before the window is built.
    CaptureBackEnd* backEnd = nullptr;
    QString root;
    // Written with backslashes, as the study keeps it. Rig::folder() gives the same place as a
    // local path below root, so the window must convert one into the other.
    QString folder = "\\2024\\03\\05\\080709123";
    QList<bool> cues;
    int fits = 0;
    int tilesBefore = 0;
    int capacity = 70;
    QStringList stills;
    QList<QSize> pictureSizes;
};

// Mean brightness from 0 (black) to 255, taken on a 32 x 24 grey copy. It tells a real picture
// from a black one: a half white, half black image gives about 127.
double meanLevel(const QImage& img) {
    const QImage small = img.scaled(32, 24).convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            sum += small.pixelColor(x, y).value();
    return sum / (small.width() * small.height());
}

struct Rig {
    // The order counts: files go into the program folder before the back end is opened, and
    // host.backEnd is set before the window is built on host.
    explicit Rig(bool demo) {
        host.root = pf.file("images");
        pf.write("Ferrylink/Ferrylink", "#!/bin/sh\n");
        QFile::setPermissions(pf.file("Ferrylink/Ferrylink"), QFile::ReadOwner | QFile::ExeOwner);
        panel.resize(320, 240);
        panel.show();
        if (demo) {
            // A demo recording comes out with exactly these bytes, which
            // secondStartInTheSameSecondKeepsTheFirstFile() compares.
            pf.write("resource/Demo.avi", "RIFF demo recording");
            backEnd = MakeCaptureBackEnd(CaptureSettings{6, true, 0}, &panel);
        } else {
            // A GStreamer recorder in the place of a card that records MP4 (the VT330's files).
            pf.write("WdmConfig.ini",
                     "[VideoSource]\nTestSource=smpte\n[VideoFormat]\nVideoSize=0\nFrameRate=25\n");
            auto wdm = MakeWdmBackEnd(CaptureSettings{6, false, 0}, &panel);
            sd::GrabberSource src;
            src.testPattern = "smpte";
            src.width = 320;
            src.height = 240;
            src.fps = 25;
            src.mark = "test";
            // Must come before Prepare and Open, so that the grabber starts on this source. The
            // cast is unchecked; tests that reach for the grabber the same way keep to Rig(false).
            static_cast<WdmBackEnd&>(*wdm).setSourceOverride(src);
            backEnd = std::move(wdm);
        }
        backEnd->Prepare();
        backEnd->Open();
        host.backEnd = backEnd.get();
        form = std::make_unique<Tvideorecord>(host);
    }
    QString folder() const { return pf.file("images/2024/03/05/080709123"); }
    template <class T> T* child(const char* name) { return form->findChild<T*>(name); }

    // Members are destroyed from the bottom up: the window goes first, then the back end it uses,
    // then the host and the panel. Moving form or backEnd higher would leave them pointing at
    // destroyed objects.
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    sdtest::RecordingLauncher launcher;
    sdtest::FakeClock clock; // 2024-03-05 08:07:09
    QWidget panel;
    Host host;
    std::unique_ptr<CaptureBackEnd> backEnd;
    std::unique_ptr<Tvideorecord> form;
};

} // namespace

class TestVideoRecord : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordingPlaysBackAndGivesAStillFromTheSoughtFrame();
    void secondStartInTheSameSecondKeepsTheFirstFile();
    void startThatFailsIsReported();
    void fullStripRefusesThePlaybackStill();
    void deleteRemovesTheRecordingFromTheList();
    void recordingThatCouldNotBeWrittenIsMendedLater();
};

void TestVideoRecord::recordingPlaysBackAndGivesAStillFromTheSoughtFrame() {
    Rig r(false);
    QVERIFY(r.backEnd->IsOpen());
    QVERIFY(r.form->StartRecording());
    const QString file = r.folder() + "/080709.mp4";
    QCOMPARE(r.form->CurrentRecordingFile(), file);
    QCOMPARE(r.child<QLabel>("RecInfStat")->text(), QString("正在录像"));
    QVERIFY(!r.child<QPushButton>("RzBitBtn7")->isEnabled());
    QVERIFY(r.child<QPushButton>("RzBitBtn6")->isEnabled());
    // No card here can hold its recording: the pause button does not pretend to.
    QVERIFY(!r.child<QPushButton>("RzBitBtn14")->isEnabled());
    // About 2.5 s of stream, however long the machine takes to make it.
    sd::GstGrabber& g = static_cast<WdmBackEnd&>(*r.backEnd).grabber();
    QVERIFY(g.waitForFrame(60000, g.framesReceived() + 62));
    r.form->StopRecording();
    QCOMPARE(r.child<QLabel>("RecInfStat")->text(), QString("已停止"));
    QCOMPARE(r.host.cues, (QList<bool>{true, false}));
    QVERIFY(r.host.fits >= 1);
    // The stop returns while the file is still being finished in the background. Without this wait
    // the probe could read an incomplete file.
    QVERIFY(static_cast<WdmBackEnd&>(*r.backEnd).grabber().waitForRecordingsFinished(10000));

    const sdtest::MediaInfo m = sdtest::ProbeRecording(file);
    QVERIFY2(m.ok, qPrintable(m.error));
    // 62 frames at 25 fps make 2.48 s; the bounds leave about 0.8 s on either side for frames
    // under way at the start and the stop.
    QVERIFY2(m.seconds > 1.7 && m.seconds < 3.3, qPrintable(QString::number(m.seconds)));

    r.form->ShowPlaybackPage();
    r.form->SetListFolder(r.folder());
    r.form->RefreshList();
    QCOMPARE(r.form->ListedFiles(), QStringList{file});
    QVERIFY(r.form->PlayListed(0));
    MediaPlayer& player = r.form->Player();
    QVERIFY(player.isPlaying());
    QVERIFY(qAbs(player.durationNs() / 1e9 - m.seconds) < 0.3);
    QVERIFY(player.pause());
    // Counted after the pause and before the seek, so the wait below ends on the sought frame and
    // not on one already shown.
    qint64 frames = player.framesShown();
    QVERIFY(player.seek(1'000'000'000));
    QVERIFY(player.waitForFrame(3000, frames));
    QTRY_VERIFY(qAbs(player.positionNs() - 1'000'000'000) < 60'000'000);
    const qint64 before = player.positionNs();
    frames = player.framesShown();
    QVERIFY(player.stepFrame());
    QVERIFY(player.waitForFrame(3000, frames));
    QTRY_VERIFY(player.positionNs() > before);
    // One frame lasts 40 ms at 25 fps, so a step may land one or two frames on, but not three (120
    // ms).
    QVERIFY(player.positionNs() - before < 100'000'000);

    // Filed as a captured still is: numbered by its place in the strip and uploaded.
    r.host.tilesBefore = 3;
    const QString still = r.form->TakePlaybackStill();
    QCOMPARE(still, r.folder() + "/NJ20240305080709[n4].jpg");
    QVERIFY(QFileInfo(still).size() > 0);
    QCOMPARE(r.host.stills, QStringList{still});
    const QImage saved(still);
    QCOMPARE(saved.size(), QSize(320, 240));
    // A black frame would have the right size too; the brightness rules it out.
    QVERIFY2(meanLevel(saved) > 40, qPrintable(QString::number(meanLevel(saved))));
    QCOMPARE(r.launcher.started.size(), 1);
    // The study folder is passed on with its backslashes, just as the host gave it, while the
    // still goes as a full local path.
    QCOMPARE(r.launcher.started[0].args, (QStringList{"-s", r.host.folder, "-f", still}));
    // The next still of the same second is the next number, in a file of its own.
    const QString second = r.form->TakePlaybackStill();
    QCOMPARE(second, r.folder() + "/NJ20240305080709[n5].jpg");
    QCOMPARE(QImage(second).size(), QSize(320, 240));
    QCOMPARE(r.launcher.started.size(), 2);
}

void TestVideoRecord::secondStartInTheSameSecondKeepsTheFirstFile() {
    Rig r(true);
    QVERIFY(r.form->StartRecording());
    r.form->StopRecording();
    // Other bytes than the demo's, so that a second start writing over this file would show. The
    // clock has not moved, so both starts ask for 080709.mp4 and the second has to take
    // 080709_2.mp4.
    r.pf.write("images/2024/03/05/080709123/080709.mp4", "first take");
    QVERIFY(r.form->StartRecording());
    QCOMPARE(r.form->CurrentRecordingFile(), r.folder() + "/080709_2.mp4");
    r.form->StopRecording();
    QCOMPARE(r.pf.read("images/2024/03/05/080709123/080709.mp4"), QByteArray("first take"));
    QCOMPARE(r.pf.read("images/2024/03/05/080709123/080709_2.mp4"), QByteArray("RIFF demo recording"));
}

void TestVideoRecord::startThatFailsIsReported() {
    Rig r(true);
    QFile::remove(r.pf.file("resource/Demo.avi"));
    QVERIFY(!r.form->StartRecording());
    QVERIFY(r.prompts.sawText("录像未能开始"));
    QVERIFY(!r.form->IsRecording());
    QVERIFY(r.child<QPushButton>("RzBitBtn7")->isEnabled());

    // With no study folder the path would shrink to the image root; the last check makes sure that
    // no recording landed there.
    r.host.folder.clear();
    QVERIFY(!r.form->StartRecording());
    QVERIFY(r.prompts.sawText("当前检查没有有效的图像文件夹"));
    QVERIFY(!QFileInfo::exists(r.pf.file("images/080709.mp4")));
}

void TestVideoRecord::fullStripRefusesThePlaybackStill() {
    Rig r(true);
    // Equal to Host::capacity, the first count that must be refused. Nothing is being played
    // either, yet the message is the one about the strip, so the capacity is tested first.
    r.host.tilesBefore = 70;
    QVERIFY(r.form->TakePlaybackStill().isEmpty());
    QVERIFY(r.prompts.sawText("采集缓冲区已满!"));
    QVERIFY(!QDir(r.folder()).exists() || QDir(r.folder()).entryList(QDir::Files).isEmpty());
}

void TestVideoRecord::deleteRemovesTheRecordingFromTheList() {
    Rig r(true);
    r.pf.write("images/2024/03/05/080709123/080709.mp4", "x");
    r.pf.write("images/2024/03/05/080709123/090000.avi", "y");
    r.form->SetListFolder(r.folder());
    r.form->RefreshList();
    QCOMPARE(r.form->ListedFiles().size(), 2);
    auto* list = r.child<QListWidget>("FileListBox1");
    // Row 0 is 080709.mp4, listed before 090000.avi; the deletion acts on the selected row.
    list->setCurrentRow(0);
    r.form->DeleteSelectedRecording();
    QCOMPARE(r.form->ListedFiles(), QStringList{r.folder() + "/090000.avi"});
    QVERIFY(!QFileInfo::exists(r.folder() + "/080709.mp4"));
    // A listed file that is gone cannot be played.
    QFile::remove(r.folder() + "/090000.avi");
    // The list has not been refreshed, so row 0 still names the removed file; PlayListed has to
    // look for the file itself.
    QVERIFY(!r.form->PlayListed(0));
    QVERIFY(r.prompts.sawText("请选择要播放的文件！"));
}

// A recording stopped because its file could not be written (as the main window's check reports it)
// keeps its place on the list of unfinished recordings; the next start mends it, once its disk has
// room for the mended copy. One that stops as it should leaves the list.
void TestVideoRecord::recordingThatCouldNotBeWrittenIsMendedLater() {
    Rig r(false);
    sd::GstGrabber& g = static_cast<WdmBackEnd&>(*r.backEnd).grabber();
    QVERIFY(r.form->StartRecording());
    const QString file = r.form->CurrentRecordingFile();
    QCOMPARE(UnfinishedRecordings(), QStringList{file});
    QVERIFY(g.waitForFrame(60000, g.framesReceived() + 40));
    // The test reports the error itself and the disk is not really full, so the file holds frames
    // that can be mended later.
    r.form->RecordingFailed(QStringLiteral("No space left on device"));
    QVERIFY(!r.form->IsRecording());
    QCOMPARE(r.child<QLabel>("RecInfStat")->text(), QString("录像出错"));
    QVERIFY(r.prompts.sawText("录像文件无法写入，录像已停止"));
    QVERIFY(g.waitForRecordingsFinished(10000));
    // Finishing the file in the background does not take it off the list after a reported failure.
    QCOMPARE(UnfinishedRecordings(), QStringList{file});

    // The limit outlives this test's objects, so it is put back before the next QVERIFY2, which
    // would leave the function on a failure.
    const qint64 kept = RecordingMinimumFreeBytes();
    // About 2.3e18 bytes, more than a disk has free, so the repair must decline. A quarter of the
    // range leaves room for adding to it without overflow.
    SetRecordingMinimumFreeBytes(std::numeric_limits<qint64>::max() / 4);
    const QStringList full = RepairUnfinishedRecordings();
    SetRecordingMinimumFreeBytes(kept);
    // value(0) gives an empty string for an empty list, so a repair that reports nothing fails the
    // check instead of crashing.
    QVERIFY2(full.value(0).startsWith(QStringLiteral("未完成的录像暂不修复, 磁盘剩余空间不足")),
             qPrintable(full.join('\n')));
    QCOMPARE(UnfinishedRecordings(), QStringList{file});
    // The same call with the usual limit back: it can succeed only because the declined attempt
    // left the entry on the list.
    const QStringList mended = RepairUnfinishedRecordings();
    QVERIFY2(mended.value(0).startsWith(QStringLiteral("未完成的录像已修复")), qPrintable(mended.join('\n')));
    QVERIFY(UnfinishedRecordings().isEmpty());
    QVERIFY(sdtest::ProbeRecording(file).ok);

    QVERIFY(r.form->StartRecording());
    QVERIFY(g.waitForFrame(60000, g.framesReceived() + 10));
    r.form->StopRecording();
    // The list is read after the background work has ended, since a normal stop returns before
    // that.
    QVERIFY(g.waitForRecordingsFinished(10000));
    QVERIFY(UnfinishedRecordings().isEmpty());
}

QTEST_MAIN(TestVideoRecord)
#include "test_videorecord.moc"
