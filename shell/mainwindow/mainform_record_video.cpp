// The main window's recording: "开始录像" / "停止录像" (exactly one enabled), the reminder tone while a
// recording runs, the start and stop cues, playback through the recording window, and the external
// capture program. Recording itself is the capture back end's, driven directly for the WDM card and
// through the recording window (capture/videorecord) for the others.
#include "core/examinhand.h"
#include "shell/mainwindow/mainform.h"

#include "capture/backend.h"
#include "capture/imagestrip.h"
#include "capture/osprey.h"
#include "capture/recordfiles.h"
#include "capture/stillfiles.h"
#include "capture/stillservice.h"
#include "capture/videorecord.h"
#include "core/capturepatient.h"
#include "core/daylog.h"
#include "core/mainvalues.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/rights.h"
#include "core/routines.h"
#include "platform/seams.h"
#include "platform/tones.h"
#include "shell/mainwindow/mainpeers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QToolBar>

// What the recording window asks of the main window, and the main window's recording state.
class MainRecording : public QObject, public VideoRecordHost {
public:
    explicit MainRecording(Tmainform* form) : QObject(form), m_form(form) {}

    CaptureBackEnd* BackEnd() override { return captureState().BackEnd.get(); }
    QString LocalImageRoot() const override { return stationValues().TSavePath.local; }
    QString StudyFolder() const override { return ExamInHand().Folder(); }
    QString ArchivePrefix() const override { return examTypeValues().ArchivePrefix; }
    void RecordCue(bool starting) override { m_form->PlayRecordCue(!recordSpeaker(), starting); }
    void FitLivePanel() override { m_form->FitLivePanel(); }
    int StripTileCount() const override { return m_form->ImageStrip->StripTileCount; }
    int StillCapacity() const override { return m_form->ImageStrip->StillCapacity(); }
    // The configured crop, not the one the last live still happened to use.
    CropRectangle StillCrop() const override { return stationValues().CropRect; }
    bool ShowStill(const QString& file, const QSize& pictureSize, const QImage& thumbnail) override {
        const bool shown = m_form->ImageStrip->AppendCapturedStill(file, CaptionFromImageName(file),
                                                                   pictureSize, thumbnail) != nullptr;
        // The count beside the capture patient's name follows its folder, as after a live still
        // (the still went into the examination in hand, which is the capture patient's when the two
        // are one).
        TcurrentCapPatientInfo& cap = CurrentCapPatient();
        if (!cap.imageFolder.isEmpty()) {
            cap.pictureCount = CountStillFiles(cap.imageFolder);
            m_form->ShowCapturePatientCount();
        }
        return shown;
    }

    bool StampStills() const override { return m_form->Stills->settings().Stamp; }

    static bool recordSpeaker() {
        return GlobalConfig().ReadBool(QStringLiteral("Alarm"), QStringLiteral("RecordSpeaker"), false);
    }

    // A recording runs (either path); the WDM card's file when it records in the main window.
    bool recording = false;
    QString directFile;
    // The examination the recording runs for: its folder holds the file, and its leaving the hand
    // stops the recording. The binding object lives as long as the recording.
    BoundStudy exam;
    QString folder; // relative, as the examination in hand had it at the start
    QPointer<QObject> binding;
    bool ospreyStarting = false; // "开启外部视频" waits for the program to come up

private:
    Tmainform* m_form;
};

namespace {
constexpr int kReminderMs = 3000;
constexpr int kDirectCardType = 2; // the WDM card records in the main window

QAction* recordAction(QObject* owner, const char* name, const QString& text) {
    auto* a = new QAction(text, owner);
    a->setObjectName(QString::fromUtf8(name));
    return a;
}
} // namespace

void Tmainform::SetUpRecording() {
    m_recording = new MainRecording(this);

    Timer_ReordAlter = new QTimer(this);
    Timer_ReordAlter->setObjectName(QStringLiteral("Timer_ReordAlter"));
    Timer_ReordAlter->setInterval(kReminderMs);
    connect(Timer_ReordAlter, &QTimer::timeout, this, [this] {
        // A recording whose file can no longer be written (disk full, the folder gone) is told and
        // ended here; the live preview goes on.
        CaptureBackEnd* b = captureState().BackEnd.get();
        if (m_recording->recording && b && !b->DemoMode()) {
            // The disk's free space is read at every tick: the recording stops while its file can
            // still be closed.
            const QString folder = RecordingFolder(stationValues().TSavePath.local, m_recording->folder);
            const QString shortage = RecordingSpaceShortage(folder);
            const QString error = shortage.isEmpty() ? b->RecordingError() : shortage;
            if (!error.isEmpty() || !b->IsRecording()) {
                const QString why = error.isEmpty() ? QStringLiteral("采集卡的录像已中断") : error;
                if (b->CardType() == kDirectCardType) {
                    const QString text = QStringLiteral("录像文件无法写入，录像已停止: %1\n%2")
                                             .arg(m_recording->directFile, why);
                    DayLogWrite(text);
                    ActRecord_StopExecute();
                    sd::ShowWarning(text, QString(), this);
                } else {
                    videorecord->RecordingFailed(why);
                    ActRecord_StopExecute();
                }
                return;
            }
        }
        sd::Beep(900, 300);
    });

    videorecord = new Tvideorecord(*m_recording, this);
    videorecord->setRecordActions(ActRecord_Start, ActRecord_Stop);

    // The playback list shows the recordings of the examination in hand; a clip of the earlier one is
    // closed, so that its still cannot land in the new examination.
    connect(&ExamInHandChanges(), &ExamInHandNotifier::changed, this, [this] {
        videorecord->FollowStudyFolder(
            RecordingFolder(stationValues().TSavePath.local, ExamInHand().Folder()));
    });
    // A recording running for an examination that was renumbered names it by its new number.
    connect(&ExamInHandChanges(), &ExamInHandNotifier::renumbered, this,
            [this](int studyId, const QString&, const QString& to) {
                if (m_recording->exam.StudyId == studyId)
                    m_recording->exam.Accession = to;
            });

    connect(ActRecord_Start, &QAction::triggered, this, &Tmainform::ActRecord_StartExecute);
    connect(ActRecord_Stop, &QAction::triggered, this, &Tmainform::ActRecord_StopExecute);
    // The editing state switches "开始录像" on and off; while a recording runs only "停止录像" may be.
    connect(ActRecord_Start, &QAction::enabledChanged, this, [this](bool on) {
        if (on && m_recording->recording)
            ActRecord_Start->setEnabled(false);
    });
    auto* recordPlay = findChild<QAction*>(QStringLiteral("VideoRecordPlay"));
    connect(recordPlay, &QAction::triggered, this, &Tmainform::VideoRecordPlayExecute);

    QAction* play = recordAction(this, "ActRecordPlay", QStringLiteral("回放"));
    connect(play, &QAction::triggered, this, &Tmainform::ActRecordPlayExecute);
    QAction* osprey = recordAction(this, "Act_StartExVideoCap", QStringLiteral("开启外部视频"));
    connect(osprey, &QAction::triggered, this, &Tmainform::Act_StartExVideoCapExecute);
    recordActions.insert(recordActions.indexOf(ActRecord_Stop) + 1, play);
    if (auto* video = findChild<QMenu*>(QStringLiteral("Menu_Video"))) {
        video->insertAction(findChild<QAction*>(QStringLiteral("ActFullScreen")), play);
        video->addAction(osprey);
    }
    if (auto* bar = findChild<QToolBar*>(QStringLiteral("MainToolBar")))
        bar->insertAction(findChild<QAction*>(QStringLiteral("ActFullScreen")), play);
}

void Tmainform::RepairUnfinishedRecordingsLater() {
    if (UnfinishedRecordings().isEmpty())
        return;
    // Owned by the application, which waits for it before it goes: a mended file replaces the
    // original only once whole.
    QThread* worker = QThread::create([] {
        const QStringList outcome = RepairUnfinishedRecordings();
        QMetaObject::invokeMethod(qApp, [outcome] {
            for (const QString& line : outcome)
                DayLogWrite(line);
        });
    });
    worker->setParent(qApp);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    connect(qApp, &QCoreApplication::aboutToQuit, worker, [worker] { worker->wait(); });
    worker->start();
}

void Tmainform::ActRecord_StartExecute() {
    // A second trigger while a recording runs (foot switch, a stale button) starts nothing.
    if (sessionValues().QuitConfirmed || m_recording->recording)
        return;
    // A recording belongs to the examination in hand; none is started for one still coming in.
    if (StudyOpeningBusy()) {
        sd::ShowWarning(kOpeningBusyText, QString(), this);
        return;
    }
    const BoundStudy exam = BindToExamInHand();
    CaptureBackEnd* b = captureState().BackEnd.get();
    const int card = b ? b->CardType() : mainSettings().CardType;
    bool started = false;
    if (card == kDirectCardType && b) {
        const QString folder = RecordingFolder(stationValues().TSavePath.local, ExamInHand().Folder());
        if (folder.isEmpty()) {
            sd::ShowWarning(QStringLiteral("当前检查没有有效的图像文件夹"), QString(), this);
            return;
        }
        QDir().mkpath(folder);
        const QString shortage = RecordingSpaceShortage(folder);
        const QDateTime start = sd::Now();
        m_recording->directFile = shortage.isEmpty() ? b->StartRecordingInFolder(folder) : QString();
        started = !m_recording->directFile.isEmpty();
        if (started)
            NoteRecordingStarted(m_recording->directFile);
        if (!started) {
            const QString why = shortage.isEmpty() ? b->RecordingError() : shortage;
            const QString text = QStringLiteral("录像未能开始: ") + folder +
                                 (why.isEmpty() ? QString() : QLatin1Char('\n') + why);
            DayLogWrite(text);
            sd::ShowWarning(text, QString(), this);
        } else {
            DayLogWrite(QStringLiteral("开始录像: ") + m_recording->directFile);
            videorecord->FollowRecording(m_recording->directFile, start);
            sd::Beep(900, 1000);
        }
    } else {
        started = videorecord->StartRecording();
    }
    if (!started)
        return;
    m_recording->recording = true;
    m_recording->exam = exam;
    m_recording->folder = ExamInHand().Folder();
    if (m_recording->binding)
        m_recording->binding->deleteLater();
    m_recording->binding = new QObject(m_recording);
    if (!exam.IsEmpty())
        WhenExamInHandLeaves(m_recording->binding, exam.StudyId,
                             [this, id = exam.StudyId] { StopRecordingOfLeavingExam(id); });
    ActRecord_Start->setEnabled(false);
    ActRecord_Stop->setEnabled(true);
    Timer_ReordAlter->start();
}

void Tmainform::StopRecordingOfLeavingExam(int studyId) {
    if (!m_recording->recording || m_recording->exam.StudyId != studyId)
        return;
    const BoundStudy exam = m_recording->exam;
    const QString file =
        videorecord->IsRecording() ? videorecord->CurrentRecordingFile() : m_recording->directFile;
    // The file is closed where it was started: in the folder of the examination it was started for.
    ActRecord_StopExecute();
    // Another examination came into hand, or this room let the examination go ("非采写").
    const QString why = ExamInHand().Held().IsEmpty() ? QStringLiteral("本诊室已不再打开该病例")
                                                      : QStringLiteral("已打开另一病例");
    const QString text = QStringLiteral("%1，病人%2的录像已停止，录像文件保存在该病例的文件夹中:\n%3")
                             .arg(why, BoundStudyLabel(exam), QDir::toNativeSeparators(file));
    DayLogWrite(text);
    // Told once the step that changed the examination in hand is over, never in the middle of it.
    QTimer::singleShot(0, this, [this, text] { sd::ShowWarning(text, QStringLiteral("录像"), this); });
}

void Tmainform::ActRecord_StopExecute() {
    // Stop always stops, also after printing has cleared the edit-allowed flag: a recording left
    // running behind buttons that say it stopped would fill the disk.
    const bool wasRecording = m_recording->recording;
    m_recording->recording = false;
    m_recording->exam = BoundStudy();
    // Ends the recording's binding; deleted later, as this may run inside its own call.
    if (m_recording->binding)
        m_recording->binding->deleteLater();
    m_recording->binding = nullptr;
    ActRecord_Start->setEnabled(true);
    ActRecord_Stop->setEnabled(false);
    if (!wasRecording)
        return;
    CaptureBackEnd* b = captureState().BackEnd.get();
    if (videorecord->IsRecording() && !videorecord->FollowsMainWindow()) {
        videorecord->StopRecording();
    } else {
        // The WDM card's own recording (the recording window follows it). A recording window's
        // recording that failed has been stopped, and its file noted, by the window already.
        const bool direct = videorecord->FollowsMainWindow();
        if (b) {
            // A file that could not be written to its end stays on the list the next start mends.
            const bool unfinished = !b->RecordingError().isEmpty();
            b->StopRecording();
            if (direct && unfinished)
                NoteRecordingUnfinished(m_recording->directFile);
            else if (direct)
                NoteRecordingEnded(m_recording->directFile);
        }
        if (direct)
            DayLogWrite(QStringLiteral("停止录像: ") + m_recording->directFile);
        videorecord->FollowStopped();
    }
    Timer_ReordAlter->stop();
    sd::tones().play({{900, 100}, {0, 50}, {900, 100}, {0, 50}, {900, 100}});
}

bool Tmainform::RecordingRuns() const {
    return m_recording && m_recording->recording;
}

void Tmainform::PlayRecordCue(bool UseBeep, bool Starting) {
    if (UseBeep) {
        sd::Beep(1800, Starting ? 1000 : 200);
        return;
    }
    // A missing sound file is silence.
    const QString wav =
        FindNoCase(AppDir(), Starting ? QStringLiteral("start.wav") : QStringLiteral("stop.wav"));
    if (QFileInfo(wav).isFile())
        sd::tones().playSound(wav, Starting ? 1250 : 900);
}

void Tmainform::ActRecordPlayExecute() {
    const bool wasShown = videorecord->isVisible();
    videorecord->ShowPlaybackPage();
    videorecord->SetListFolder(RecordingFolder(stationValues().TSavePath.local, ExamInHand().Folder()));
    videorecord->RefreshList();
    if (!wasShown)
        videorecord->show();
    videorecord->raise();
    // The list settles before the first recording starts by itself; a timer, not a wait, so that
    // nothing runs inside this handler meanwhile.
    QTimer::singleShot(500, videorecord, [form = QPointer<Tvideorecord>(videorecord)] {
        if (form && form->AutoPlay() && !form->ListedFiles().isEmpty())
            form->PlayListed(0);
    });
}

void Tmainform::VideoRecordPlayExecute() {
    videorecord->show();
    videorecord->raise();
}

void Tmainform::SendToExternalCapture(const QString& Text) {
    m_peers->SendToExternalCapture(Text);
}

void Tmainform::Act_StartExVideoCapExecute() {
    if (m_recording->ospreyStarting)
        return;
    // Set before any message: a second trigger while one shows starts nothing.
    m_recording->ospreyStarting = true;
    const QString program = ProgramFile(AppDir(), QStringLiteral("Osprey.exe"));
    if (!program.isEmpty())
        sd::launcher().startDetached(program, {}, AppDir(), false);
    else {
        DayLogWrite(QStringLiteral("外部视频采集程序 Osprey 不在程序文件夹中"));
        sd::ShowMessage(QStringLiteral("外部视频采集程序 Osprey 不在程序文件夹中: ") + AppDir(), this);
    }
    // The program gets a second to open its window; the texts follow whether or not it started.
    QTimer::singleShot(1000, this, [this] {
        m_recording->ospreyStarting = false;
        const OspreyStudy study{windowTitle(), stationValues().TSavePath.local, ExamInHand().Folder(),
                                examTypeValues().ArchivePrefix};
        for (const QString& text : OspreyStudyTexts(study, OspreyOrder::CaptionFirst))
            SendToExternalCapture(text);
    });
}
