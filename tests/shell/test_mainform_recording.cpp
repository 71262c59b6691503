/*
 * Drives the main window's video recording through its own actions, with a temporary program
 * folder, a fake clock, scripted prompts and captured tones in place of the real surroundings. Two
 * routes are covered: VideoType 6 records through the recording window into an .mp4 file,
 * VideoType 2 records in the main window itself into an .avi file. A test builds a RecordStation,
 * triggers start and stop or changes the examination in hand, then compares the enabled actions,
 * the files in the examination's folder and the list of unfinished recordings. The examination in
 * hand, the edit flag and the station values are reached through free functions and outlive a
 * station, so its constructor sets them anew before any action is triggered.
 */
#include "capture/backend.h"
#include "capture/imagestrip.h"
#include "capture/recordfiles.h"
#include "capture/stillservice.h"
#include "capture/videorecord.h"
#include "core/capturepatient.h"
#include "core/daylog.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "fakeosprey.h"
#include "mediaprobe.h"
#include "nodevices.h"
#include "platform/tones.h"
#include "shell/mainwindow/mainform.h"
#include "shell/mainwindow/mainpeers.h"
#include "testsupport.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Overrides nothing, so the window runs with the default behaviour of its peers.
class CreationPeers : public MainWindowPeers {};
using sdtest::HeardTones;

// Pairs of frequency in Hz and length in ms; a frequency of 0 is the pause between two tones.
// Three tones of 100 ms with two pauses of 50 ms make 400 ms in all.
const QList<sd::Tone> kThreeStopTones = {{900, 100}, {0, 50}, {900, 100}, {0, 50}, {900, 100}};

// The main window with an examination folder and editing switched on by hand, without a database
// or an opened study. The files are written in the constructor's body, after the program folder
// member exists and before the window is built.
struct RecordStation {
    // live: the WDM card on a moving test picture records for real (no demo mode).
    explicit RecordStation(int card, bool speaker = false, bool live = false) {
        ResetMainValues();
        // arg() fills the lowest-numbered marker first, so the calls go card, speaker, demo
        // although %3 stands first in the text. For card 6 with the defaults this gives demo=1,
        // VideoType=6 and RecordSpeaker=0.
        pf.write("VQset.ini", QStringLiteral("[默认]\ndemo=%3\n[log]\npath=log\n[VideoType]\nVideoType=%1\n"
                                             "[Alarm]\nRecordSpeaker=%2\n")
                                  .arg(card)
                                  .arg(speaker ? 1 : 0)
                                  .arg(live ? 0 : 1)
                                  .toUtf8());
        if (live)
            pf.write("WdmConfig.ini",
                     "[VideoSource]\nTestSource=ball\n[VideoFormat]\nVideoSize=0\nFrameRate=25\n");
        // Plain text, not a playable clip. Tests that need real frames write their own clip or use
        // the live picture.
        pf.write("resource/Demo.avi", "RIFF demo recording");
        QImage demo(320, 240, QImage::Format_RGB888);
        demo.fill(Qt::darkGreen);
        demo.save(pf.file("resource/demo.bmp"), "BMP");
        form = std::make_unique<Tmainform>(nullptr, &peers);
        // Set after the window is built, so that these values stand whatever its construction put
        // there. The examination's backslash folder is taken below this path:
        // \2024\03\05\080709123 becomes images/2024/03/05/080709123, which is what folder()
        // returns.
        stationValues().TSavePath.local = pf.file("images");
        ExamInHand().SetFolder("\\2024\\03\\05\\080709123");
        examTypeValues().ArchivePrefix = " NJ";
        // No examination is opened here, so the state that an opening would leave is set directly:
        // the edit flag, the editable fields, and start on with stop off.
        SetEditAllowed();
        form->EnableEditing(true);
        form->ActRecord_Start->setEnabled(true);
        form->ActRecord_Stop->setEnabled(false);
        if (live)
            captureState().BackEnd->Open();
    }
    ~RecordStation() {
        // The window goes first, while the edit flag and the fakes it was built with still exist.
        // The flag is shared by the whole process and would otherwise stay set after this station.
        form.reset();
        ClearEditAllowed();
    }
    QString folder() const { return pf.file("images/2024/03/05/080709123"); }
    // Checks both actions at once: true wants start off and stop on, false the reverse. Both on or
    // both off fails for either argument.
    bool oneEnabled(bool recording) const {
        return form->ActRecord_Start->isEnabled() == !recording &&
               form->ActRecord_Stop->isEnabled() == recording;
    }

    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    sdtest::RecordingLauncher launcher;
    sdtest::FakeClock clock; // 08:07:09
    HeardTones heard;
    CreationPeers peers;
    // Declared last, so that even without the explicit reset it would be destroyed before the
    // peers, whose address it was given.
    std::unique_ptr<Tmainform> form;
};

} // namespace

// Qt Test runs the private slots in the order declared here and takes a slot ending in _data as
// the source of rows for the slot of the same name. Each test builds its own station, so none
// depends on the recording of an earlier one.
class TestMainformRecording : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startAndStopThroughTheRecordingWindow();
    void stopWithoutTheEditFlagStillStops();
    void directCardRecordsInTheMainWindow();
    void recordingWindowFollowsTheDirectRecording();
    void speakerChoiceAndMissingSoundFiles();
    void startAfterQuitIsIgnored();
    void editingCannotEnableStartWhileRecording();
    void playbackShowsTheExaminationsRecordings();
    void externalCaptureGetsTheExaminationInOrder();
    void startWithTooLittleFreeSpaceIsRefused_data();
    void startWithTooLittleFreeSpaceIsRefused();
    void playbackStillUsesTheConfiguredCrop();
    void recordingCutByAFullDiskIsMendedAtTheNextStart();
    void recordingStopsWhenAnotherExaminationComesIntoHand_data();
    void recordingStopsWhenAnotherExaminationComesIntoHand();
    void confirmedQuitStopsTheRecordingFirst_data();
    void confirmedQuitStopsTheRecordingFirst();
};

void TestMainformRecording::startAndStopThroughTheRecordingWindow() {
    RecordStation st(6);
    QVERIFY(st.oneEnabled(false));
    st.form->ActRecord_Start->trigger();
    QVERIFY(st.oneEnabled(true));
    QVERIFY(st.form->videorecord->IsRecording());
    // The name is the clock's time of day: 08:07:09 gives 080709.mp4.
    QCOMPARE(st.form->videorecord->CurrentRecordingFile(), st.folder() + "/080709.mp4");
    QVERIFY(QFileInfo::exists(st.folder() + "/080709.mp4"));
    // Listed while it is written, so that a crash leaves it to be mended at the next start.
    QCOMPARE(UnfinishedRecordings(), QStringList{st.folder() + "/080709.mp4"});
    QVERIFY(st.form->Timer_ReordAlter->isActive());
    QCOMPARE(st.form->Timer_ReordAlter->interval(), 3000);
    // The recording window's start cue is a single tone of 1800 Hz for one second. The list has
    // one entry for each cue, and each entry is itself a list of tones.
    QCOMPARE(st.heard.tones, (QList<QList<sd::Tone>>{{{1800, 1000}}}));
    // A second trigger (a foot switch) while recording starts nothing.
    st.form->ActRecord_StartExecute();
    // A second recording would have added another file beside the first.
    QCOMPARE(QDir(st.folder()).entryList(QDir::Files).size(), 1);

    // The window's own stop button goes through the main window's action.
    st.form->videorecord->findChild<QPushButton*>("RzBitBtn6")->click();
    QVERIFY(st.oneEnabled(false));
    QVERIFY(!st.form->videorecord->IsRecording());
    QVERIFY(!st.form->Timer_ReordAlter->isActive());
    // Nothing was cleared since the start, so the list holds the whole sequence: the start cue,
    // the recording window's short stop tone, then the main window's three tones. Their order is
    // part of the check.
    QCOMPARE(st.heard.tones, (QList<QList<sd::Tone>>{{{1800, 1000}}, {{1800, 200}}, kThreeStopTones}));
    QVERIFY(UnfinishedRecordings().isEmpty());
}

void TestMainformRecording::stopWithoutTheEditFlagStillStops() {
    // Stopping must not depend on the edit flag: otherwise a recording begun while editing could
    // no longer be ended once the flag is gone.
    RecordStation st(6);
    st.form->ActRecord_Start->trigger();
    QVERIFY(st.form->videorecord->IsRecording());
    ClearEditAllowed(); // printing clears it
    st.form->ActRecord_Stop->trigger();
    QVERIFY(st.oneEnabled(false));
    QVERIFY(!st.form->videorecord->IsRecording());
    QVERIFY(!st.form->Timer_ReordAlter->isActive());
    QCOMPARE(st.form->videorecord->findChild<QLabel*>("RecInfStat")->text(), QString("已停止"));
    // The foot switch's next press starts a new recording rather than a second one beside it.
    st.form->ActRecord_Start->trigger();
    // The clock was not advanced, so this recording falls in the same second as the first. The
    // first file is kept and the new one gets the suffix _2.
    QCOMPARE(st.form->videorecord->CurrentRecordingFile(), st.folder() + "/080709_2.mp4");
}

void TestMainformRecording::directCardRecordsInTheMainWindow() {
    RecordStation st(2);
    st.form->ActRecord_Start->trigger();
    QVERIFY(st.oneEnabled(true));
    // No cue from the recording window: one tone of 900 Hz for a second.
    QCOMPARE(st.heard.tones, (QList<QList<sd::Tone>>{{{900, 1000}}}));
    QVERIFY(st.form->videorecord->FollowsMainWindow());
    // On this route the name carries the date as well: vg, then 20240305, then 080709.
    QCOMPARE(QDir(st.folder()).entryList(QDir::Files), QStringList{"vg20240305080709.avi"});
    // The reminder every three seconds while it runs.
    st.heard.tones.clear();
    // Changing the interval of a running timer restarts it with the new one, so the reminder comes
    // after 20 ms instead of three seconds. The tones are cleared before this, so whatever is
    // heard next is the reminder.
    st.form->Timer_ReordAlter->setInterval(20);
    QTRY_VERIFY(!st.heard.tones.isEmpty());
    QCOMPARE(st.heard.tones.first(), (QList<sd::Tone>{{900, 300}}));
    st.form->ActRecord_Stop->trigger();
    QVERIFY(st.oneEnabled(false));
    // Several reminders may have sounded by now, so only the last entry is compared.
    QCOMPARE(st.heard.tones.last(), kThreeStopTones);
}

// The WDM card records in the main window; the recording window still tells that state, and its
// own buttons and "退出" act on that recording.
void TestMainformRecording::recordingWindowFollowsTheDirectRecording() {
    RecordStation st(2);
    Tvideorecord* w = st.form->videorecord;
    auto* start = w->findChild<QPushButton*>("RzBitBtn7");
    auto* stop = w->findChild<QPushButton*>("RzBitBtn6");
    auto* status = w->findChild<QLabel*>("RecInfStat");
    auto* length = w->findChild<QLabel*>("RecLength");
    st.form->findChild<QAction*>("VideoRecordPlay")->trigger();
    QVERIFY(w->isVisible());
    start->click();
    QVERIFY(st.oneEnabled(true));
    QVERIFY(!start->isEnabled() && stop->isEnabled());
    QCOMPARE(status->text(), QString("正在录像"));
    // The clock jumps by 65,000 ms, which the length label must show as 00:01:05.
    st.clock.advanceMs(65000);
    // The timer that refreshes the label is picked out by its interval of one second and sped up,
    // so the test does not wait for a real tick.
    for (QTimer* t : w->findChildren<QTimer*>())
        if (t->interval() == 1000)
            t->setInterval(10);
    QTRY_COMPARE(length->text(), QString("00:01:05"));

    stop->click();
    QVERIFY(st.oneEnabled(false));
    QVERIFY(start->isEnabled() && !stop->isEnabled());
    QCOMPARE(status->text(), QString("已停止"));
    QVERIFY(!w->IsRecording());

    // "退出" while it records: 取消 keeps both, 是 stops and closes.
    st.form->ActRecord_Start->trigger();
    QVERIFY(w->IsRecording());
    QAction* quit = w->findChild<QAction*>("N_Quit");
    // The scripted answer is given to the question that the quit action raises, so it has to be
    // set before the trigger.
    st.prompts.buttonAnswers = {QMessageBox::Cancel};
    quit->trigger();
    QVERIFY(w->isVisible() && w->IsRecording());
    QVERIFY(st.prompts.sawText("正在录像，是否停止录像？"));
    st.prompts.buttonAnswers = {QMessageBox::Yes};
    quit->trigger();
    QVERIFY(!w->isVisible());
    QVERIFY(!w->IsRecording());
    // Quitting the recording window must also put the main window's actions back, since the
    // recording belonged to the main window.
    QVERIFY(st.oneEnabled(false));
    // Not recording, "退出" closes without a question.
    st.prompts.shown.clear();
    w->show();
    quit->trigger();
    QVERIFY(!w->isVisible());
    QVERIFY(st.prompts.shown.isEmpty());
}

void TestMainformRecording::speakerChoiceAndMissingSoundFiles() {
    {
        // The inner block ends this station before the next one is built, so the two never share
        // the window or the process-wide values.
        RecordStation st(6, true);
        st.form->ActRecord_Start->trigger();
        st.form->ActRecord_Stop->trigger();
        // Without start.wav and stop.wav: silence, only the three stop tones of the main window.
        QVERIFY(st.heard.sounds.isEmpty());
        // With the speaker chosen, the 1800 Hz cues of the recording window are gone even though
        // no sound file replaces them.
        QCOMPARE(st.heard.tones, (QList<QList<sd::Tone>>{kThreeStopTones}));
    }
    RecordStation st(6, true);
    // The two names differ in case on purpose of the check: the start sound is found and reported
    // under the spelling it has in the folder.
    st.pf.write("Start.WAV", "RIFF");
    st.pf.write("stop.wav", "RIFF");
    st.form->ActRecord_Start->trigger();
    st.form->ActRecord_Stop->trigger();
    QCOMPARE(st.heard.sounds, (QStringList{"Start.WAV 1250", "stop.wav 900"}));
}

void TestMainformRecording::startAfterQuitIsIgnored() {
    RecordStation st(6);
    // The start action itself stays enabled, so the refusal has to come from the code behind it.
    sessionValues().QuitConfirmed = true;
    st.form->ActRecord_Start->trigger();
    QVERIFY(!st.form->videorecord->IsRecording());
    QVERIFY(st.heard.tones.isEmpty());
    // The refusal comes before anything is created on disk; not even the examination's folder
    // appears.
    QVERIFY(!QDir(st.folder()).exists());
}

void TestMainformRecording::editingCannotEnableStartWhileRecording() {
    RecordStation st(6);
    st.form->ActRecord_Start->trigger();
    // Switching editing on during a recording must leave start disabled; with both actions on,
    // oneEnabled(true) would fail.
    st.form->EnableEditing(true);
    QVERIFY(st.oneEnabled(true));
}

void TestMainformRecording::playbackShowsTheExaminationsRecordings() {
    RecordStation st(6);
    // One byte is enough, because only the list of files is checked and nothing is played.
    st.pf.write("images/2024/03/05/080709123/080000.mp4", "x");
    QAction* play = st.form->findChild<QAction*>("ActRecordPlay");
    QVERIFY(play);
    play->trigger();
    Tvideorecord* w = st.form->videorecord;
    QVERIFY(w->isVisible());
    QVERIFY(w->PlaybackPageShown());
    QCOMPARE(w->ListedFiles(), QStringList{st.folder() + "/080000.mp4"});
    // Another examination in hand: the list shows its recordings, not the earlier patient's.
    st.pf.write("images/2024/03/05/090000000/090000.mp4", "y");
    HeldExam other;
    other.StudyId = 2;
    other.Folder = "\\2024\\03\\05\\090000000";
    // Taking the other examination into hand is enough to refresh the list; the playback action is
    // not triggered again.
    ExamInHand().Hold(other);
    QCOMPARE(w->ListedFiles(), QStringList{st.pf.file("images/2024/03/05/090000000/090000.mp4")});
    w->findChild<QAction*>("N_Record")->trigger();
    QVERIFY(!w->PlaybackPageShown());
    w->close();
}

void TestMainformRecording::externalCaptureGetsTheExaminationInOrder() {
    // Built before the station, so the receiver is already there when the texts are sent.
    sdtest::FakeOsprey osprey;
    RecordStation st(6);
    st.form->setWindowTitle("胃镜工作站 胃镜一室");
    st.pf.write("Osprey", "#!/bin/sh\n");
    // The copy written above is an ordinary file; the execute permission makes it a program that
    // can be started.
    QFile::setPermissions(st.pf.file("Osprey"), QFile::ReadOwner | QFile::ExeOwner);
    st.form->findChild<QAction*>("Act_StartExVideoCap")->trigger();
    QCOMPARE(st.launcher.started.size(), 1);
    QCOMPARE(st.launcher.started[0].program, st.pf.file("Osprey"));
    // Checked straight after the trigger, before the event loop runs again: a text sent at once
    // would already be here.
    QVERIFY(osprey.texts.isEmpty()); // the program gets its second first
    // The order matters as well as the content: window title, folder with a closing slash, then
    // the archive prefix with its leading blank kept. The three seconds leave room for the delay
    // before sending.
    QTRY_COMPARE_WITH_TIMEOUT(
        osprey.texts, (QStringList{"capt^胃镜工作站 胃镜一室", "path^" + st.folder() + "/", "qzst^ NJ"}),
        3000);
    // Without the program in the folder the texts still go to whatever window listens.
    QFile::remove(st.pf.file("Osprey"));
    osprey.texts.clear();
    st.form->findChild<QAction*>("Act_StartExVideoCap")->trigger();
    // Still one start in all, the one from before the program was removed.
    QCOMPARE(st.launcher.started.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(osprey.texts.size(), 3, 3000);
}

// Both routes have to refuse, so the same test runs once for each card.
void TestMainformRecording::startWithTooLittleFreeSpaceIsRefused_data() {
    QTest::addColumn<int>("card");
    QTest::newRow("recording window") << 6;
    QTest::newRow("direct card") << 2;
}

void TestMainformRecording::startWithTooLittleFreeSpaceIsRefused() {
    QFETCH(int, card);
    RecordStation st(card);
    const qint64 kept = RecordingMinimumFreeBytes();
    // No disk has this much free space, so the check fails on every machine.
    SetRecordingMinimumFreeBytes(std::numeric_limits<qint64>::max());
    st.form->ActRecord_Start->trigger();
    // The limit is shared by the whole process. It is put back before the checks because a failing
    // QVERIFY returns from the test at once and would skip anything after it.
    SetRecordingMinimumFreeBytes(kept);
    QVERIFY(st.oneEnabled(false));
    QVERIFY(!st.form->videorecord->IsRecording());
    QVERIFY(st.prompts.sawText(QStringLiteral("录像未能开始")));
    QVERIFY(st.prompts.sawText(QStringLiteral("磁盘剩余空间不足")));
    // Either outcome is accepted for the folder, missing or present, as long as no recording file
    // is left in it.
    QVERIFY(!QDir(st.folder()).exists() || QDir(st.folder()).entryList(QDir::Files).isEmpty());
    QVERIFY(UnfinishedRecordings().isEmpty());
}

void TestMainformRecording::playbackStillUsesTheConfiguredCrop() {
    RecordStation st(6);
    const QString clip = st.folder() + "/080000.mkv";
    QDir().mkpath(st.folder());
    // A real clip is needed here, because the still is cut from a decoded frame.
    QVERIFY(sdtest::WriteTestClip(clip, 10, QSize(640, 480)));
    // The last live still used another crop; the playback still takes the configured one.
    stationValues().CropRect = CropRectangle{10, 20, 200, 100};
    StillSettings live = st.form->Stills->settings();
    live.Crop = CropRectangle{0, 0, 320, 240};
    st.form->Stills->setSettings(live);

    // The examination in hand is the one this room captures: its count beside the name follows
    // the still, as the strip does.
    CurrentCapPatient().archiveNo = QStringLiteral("NJ01");
    CurrentCapPatient().imageFolder = st.folder();
    CurrentCapPatient().pictureCount = 0;

    Tvideorecord* w = st.form->videorecord;
    w->ShowPlaybackPage();
    QVERIFY(w->OpenRecording(clip, false));
    // Frames arrive some time after the opening, and a still needs one to be there.
    QTRY_VERIFY_WITH_TIMEOUT(!w->Player().currentFrame().isNull(), 30000);
    const QString still = w->TakePlaybackStill();
    QVERIFY2(!still.isEmpty(), qPrintable(st.prompts.texts().join('|')));
    // The size tells which crop was used: 200×100 is the configured one, 320×240 would be that of
    // the live still, and 640×480 the whole frame.
    QCOMPARE(QImage(still).size(), QSize(200, 100));
    // Strip and label must agree: the count set to 0 above has become 1, and the strip holds one
    // tile.
    QCOMPARE(st.form->ImageStrip->StripTileCount, 1);
    QCOMPARE(st.form->findChild<QLabel*>(QStringLiteral("lbl_CapImgcont"))->text(), QStringLiteral("1"));
    w->close();
    // The captured patient is shared by the process too; an empty one is left for the tests that
    // follow.
    CurrentCapPatient() = TcurrentCapPatientInfo();
}

// A file-size limit stands for a disk that fills while the recording runs: the recording stops with
// its message, and its file, whose end could not be written, goes on the list the next start mends.
void TestMainformRecording::recordingCutByAFullDiskIsMendedAtTheNextStart() {
    RecordStation st(2, false, true);
    CaptureBackEnd* b = captureState().BackEnd.get();
    // The live station has already opened the capture back end in its constructor; without it
    // there would be no real data to reach the limit.
    QVERIFY(b && b->IsOpen());
    st.form->Timer_ReordAlter->setInterval(20);
    {
        // The limit of 262,144 bytes holds only inside this block. The start has to succeed under
        // it and the growing file then has to hit it, while the repair further down must be able
        // to write again.
        const sdtest::FileSizeLimit full(256 * 1024);
        st.form->ActRecord_Start->trigger();
        QVERIFY(st.oneEnabled(true));
        QTRY_VERIFY_WITH_TIMEOUT(st.oneEnabled(false), 60000);
    }
    QVERIFY(st.prompts.sawText(QStringLiteral("录像文件无法写入，录像已停止")));
    // The system's own reason for the failed write is passed on to the operator along with the
    // message.
    QVERIFY(st.prompts.sawText(QStringLiteral("File too large")));
    const QStringList files = QDir(st.folder()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    const QString file = QDir(st.folder()).filePath(files.first());
    // A normal stop takes the file off this list; here it must stay, since that is how the repair
    // finds it.
    QCOMPARE(UnfinishedRecordings(), QStringList{file});

    const QStringList outcome = RepairUnfinishedRecordings();
    // value(0) gives an empty string when nothing was repaired, so the check then fails instead of
    // reading past the end of the list.
    QVERIFY2(outcome.value(0).startsWith(QStringLiteral("未完成的录像已修复")),
             qPrintable(outcome.join('\n')));
    QVERIFY(UnfinishedRecordings().isEmpty());
    // The message alone is not enough: the mended file must be readable as a recording and have a
    // length above zero.
    const sdtest::MediaInfo m = sdtest::ProbeRecording(file);
    QVERIFY2(m.ok && m.seconds > 0, qPrintable(m.error));
}

void TestMainformRecording::recordingStopsWhenAnotherExaminationComesIntoHand_data() {
    QTest::addColumn<int>("card");
    QTest::newRow("through the recording window") << 6;
    QTest::newRow("WDM card in the main window") << 2;
}

void TestMainformRecording::recordingStopsWhenAnotherExaminationComesIntoHand() {
    QFETCH(int, card);
    RecordStation st(card);
    auto exam = [](int id, const char* accnu, const QString& name, const char* folder) {
        HeldExam e;
        e.StudyId = id;
        e.Accession = QString::fromLatin1(accnu);
        e.PatientName = name;
        e.Folder = QString::fromLatin1(folder);
        return e;
    };
    const HeldExam first = exam(1, "W1", QStringLiteral("甲"), "\\2024\\03\\05\\080709123");
    const HeldExam second = exam(2, "W2", QStringLiteral("乙"), "\\2024\\03\\05\\090000000");
    const QString secondFolder = st.pf.file("images/2024/03/05/090000000");
    // From here the station's examination has an id, accession number and name, which the messages
    // below quote.
    ExamInHand().Hold(first);

    // No recording is started while an examination is being opened.
    ExamInHand().BeginOpening();
    st.form->ActRecord_Start->trigger();
    // The opening is closed again before the next trigger, so that only the first start falls
    // inside it.
    ExamInHand().EndOpening();
    QVERIFY(st.prompts.sawText(kOpeningBusyText));
    QVERIFY(st.oneEnabled(false));

    st.form->ActRecord_Start->trigger();
    QVERIFY(st.oneEnabled(true));
    const QStringList files = QDir(st.folder()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);

    // The same examination taken again leaves the recording running.
    ExamInHand().Hold(first);
    QVERIFY(st.oneEnabled(true));

    // 乙 comes into hand: 甲's recording is stopped, its file closed in 甲's folder, the operator told.
    st.prompts.shown.clear();
    ExamInHand().Hold(second);
    // The recording has ended by the time Hold returns, so these checks need no waiting. The
    // message is waited for below because it may come later, through the event loop.
    QVERIFY(st.oneEnabled(false));
    QVERIFY(!st.form->videorecord->IsRecording());
    QVERIFY(!st.form->Timer_ReordAlter->isActive());
    QVERIFY(UnfinishedRecordings().isEmpty());
    QCOMPARE(QDir(st.folder()).entryList(QDir::Files), files);
    // A folder that does not exist also lists as empty, so this holds whether or not it was
    // created.
    QVERIFY(QDir(secondFolder).entryList(QDir::Files).isEmpty());
    QTRY_VERIFY(st.prompts.sawText(QStringLiteral("已打开另一病例，病人甲（W1）的录像已停止")));
    QVERIFY(st.prompts.sawText(st.folder() + QLatin1Char('/') + files.first()));

    // A recording for 乙 goes into 乙's folder; released, the examination's recording stops too.
    st.form->ActRecord_Start->trigger();
    QVERIFY(st.oneEnabled(true));
    QCOMPARE(QDir(secondFolder).entryList(QDir::Files).size(), 1);
    ExamInHand().Release();
    QVERIFY(st.oneEnabled(false));
    QTRY_VERIFY(st.prompts.sawText(QStringLiteral("病人乙（W2）的录像已停止")));
}

void TestMainformRecording::confirmedQuitStopsTheRecordingFirst_data() {
    QTest::addColumn<int>("card");
    QTest::newRow("through the recording window") << 6;
    QTest::newRow("WDM card in the main window") << 2;
}

void TestMainformRecording::confirmedQuitStopsTheRecordingFirst() {
    QFETCH(int, card);
    RecordStation st(card);
    st.form->ActRecord_Start->trigger();
    QVERIFY(st.oneEnabled(true));
    const QStringList files = QDir(st.folder()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    const QString file = st.folder() + QLatin1Char('/') + files.first();
    // The file is listed while it is being written; the checks below follow this entry through
    // both answers.
    QCOMPARE(UnfinishedRecordings(), QStringList{file});

    // "否" keeps the program and the recording.
    st.prompts.buttonAnswers = {QMessageBox::No};
    QVERIFY(!st.form->FormCloseQuery());
    QVERIFY(st.oneEnabled(true));
    QCOMPARE(UnfinishedRecordings(), QStringList{file});

    // "是": the file is finished and off the list, and the day log says so, before the program ends.
    st.prompts.buttonAnswers = {QMessageBox::Yes, QMessageBox::No};
    // The answers are used in turn, so the first one now confirms what was refused above. The
    // recording must already be finished when this call returns, because the program may end right
    // after it.
    QVERIFY(st.form->FormCloseQuery());
    QVERIFY(!st.form->videorecord->IsRecording());
    QVERIFY(!st.form->Timer_ReordAlter->isActive());
    QVERIFY(UnfinishedRecordings().isEmpty());
    QFile log(DayLogFileName());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("停止录像: ") + file));
}

QTEST_MAIN(TestMainformRecording)
#include "test_mainform_recording.moc"
