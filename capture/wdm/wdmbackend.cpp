/*
 * Shows, records and grabs the picture of a capture device or a test pattern through one
 * GstGrabber. Prepare loads the settings and builds the video surface, and must run before Open,
 * which turns those settings into a source and starts the grabber. After that the grabber's
 * signals drive the recovery: a failure leads to sourceLost, which stops the recording and starts
 * a timer, tryReopen launches the same source again, and framesFlow ends the loss once pictures
 * arrive. m_open, m_lost and m_recording hold the state these steps check.
 */
#include "capture/wdm/wdmbackend.h"

#include "capture/recordfiles.h"
#include "capture/wdm/v4l2device.h"
#include "capture/wdm/wdmquality.h"
#include "core/daylog.h"
#include "core/pubconfig.h"
#include "platform/gst/videosurface.h"
#include "platform/seams.h"

#include "capture/capturefiles.h"

#include <QDir>
#include <QLabel>

namespace {
const QString kLossText = QStringLiteral("视频信号中断，正在重新连接…");
}

WdmBackEnd::WdmBackEnd(const CaptureSettings& s, QWidget* panel) : CardBackEnd(s, panel) {
    // The timer fires once per start, so a further attempt happens only when sourceLost or
    // tryReopen starts it again, 2 seconds later.
    m_reopen.setSingleShot(true);
    m_reopen.setInterval(2000);
    QObject::connect(&m_reopen, &QTimer::timeout, [this] { tryReopen(); });
    QObject::connect(&m_grabber, &sd::GstGrabber::failed,
                     [this](const QString& message) { sourceLost(message); });
    QObject::connect(&m_grabber, &sd::GstGrabber::frameReady, [this] { framesFlow(); });
    QObject::connect(&m_grabber, &sd::GstGrabber::recordingFinished, [](const QString& file, bool ok) {
        if (ok)
            return;
        // Its end could not be written (also after a stop that looked clean): mended at the next start.
        DayLogWrite(QStringLiteral("录像文件未能正常结束: ") + file);
        NoteRecordingUnfinished(file);
    });
}

WdmBackEnd::~WdmBackEnd() {
    Release();
}

void WdmBackEnd::Prepare() {
    m_config = LoadWdmConfig(AppDir() + QStringLiteral("/WdmConfig.ini"));
    // A repeated call reloads the settings but keeps the surface already built.
    if (panel() && !m_vg) {
        // The main window may hold a place named VG in the live panel; the picture then fills it.
        QWidget* place = panel()->findChild<QWidget*>(QStringLiteral("VG"), Qt::FindDirectChildrenOnly);
        if (place) {
            sd::FillParent(place);
            place->show();
        }
        m_vg = new sd::VideoSurface(&m_grabber, place ? place : panel());
        // The surface takes the name VG only when no place has it, so the panel does not get two
        // widgets of that name from here.
        m_vg->setObjectName(place ? QStringLiteral("VGSurface") : QStringLiteral("VG"));
    }
    if (m_vg)
        m_vg->show();
}

// Fills src from the test pattern if one is configured, else from the chosen device. Fails only
// when the device is not found, and then error tells an empty device list from a number that is
// not there.
bool WdmBackEnd::SourceFromSettings(sd::GrabberSource& src, QString* error) const {
    src = sd::GrabberSource();
    QSize size;
    if (!m_config.TestSource.isEmpty()) {
        src.testPattern = m_config.TestSource;
        src.mark = QStringLiteral("模拟 WDM");
        // VideoSize is a position in the size list, not a size: 2 picks the third entry. Outside
        // the list no size is chosen.
        if (m_config.VideoSize >= 0 && m_config.VideoSize < WdmTestSourceSizes().size())
            size = WdmTestSourceSizes().at(m_config.VideoSize);
    } else {
        const QList<V4l2Device> devices = V4l2CaptureDevices();
        const int index = WdmDeviceIndex(m_config, devices);
        if (index < 0) {
            if (error)
                *error = devices.isEmpty() ? QStringLiteral("本机没有视频采集设备")
                                           : QStringLiteral("没有第 %1 号视频设备").arg(m_config.DevIndex);
            return false;
        }
        src.device = devices.at(index).path;
        const QList<QSize> sizes = V4l2FrameSizes(src.device);
        if (m_config.VideoSize >= 0 && m_config.VideoSize < sizes.size())
            size = sizes.at(m_config.VideoSize);
    }
    // A QSize that was never set is -1 by -1, so anything not positive becomes 0.
    src.width = size.width() > 0 ? size.width() : 0;
    src.height = size.height() > 0 ? size.height() : 0;
    src.fps = m_config.FrameRate > 0 ? m_config.FrameRate : 0;
    return true;
}

void WdmBackEnd::Open() {
    sd::GrabberSource src;
    QString error;
    // An override replaces only the source. Input, standard and quality still come from the
    // settings.
    if (m_hasOverride) {
        src = m_override;
    } else if (!SourceFromSettings(src, &error)) {
        reportOpenFailure(error);
        return;
    }
    // Done before the start, since a driver may refuse a new standard while it is streaming. A
    // refusal is only logged and the start goes on. A test pattern has no device and skips this.
    if (!src.device.isEmpty() && !V4l2Select(src.device, m_config.VideoInput, m_config.VideoStandard))
        DayLogWrite(QStringLiteral("视频设备 %1 不接受输入 %2 / 制式 %3")
                        .arg(src.device)
                        .arg(m_config.VideoInput)
                        .arg(m_config.VideoStandard));
    // Kept for tryReopen, which launches the same source without reading the settings or the
    // device list again.
    m_source = src;
    m_open = m_grabber.start(src, &error);
    if (!m_open)
        reportOpenFailure(error);
    else
        ApplyWdmQuality(AppDir() + QStringLiteral("/WdmConfig.ini"), *QualityControls());
}

void WdmBackEnd::sourceLost(const QString& message) {
    // While the card is not open, a failure is left to Open, which reports it itself.
    if (!m_open)
        return;
    // A reopened source that failed again: the next attempt follows.
    if (m_lost) {
        m_reopen.start();
        return;
    }
    // Set before the recording is stopped, so that another failure reported meanwhile only
    // restarts the timer and does not run these steps twice.
    m_lost = true;
    DayLogWrite(QStringLiteral("视频源中断: ") + message);
    // The file so far is kept; the recording cannot go on without pictures.
    if (m_recording)
        StopRecording();
    showLoss(true);
    reportLiveStatus(kLossText);
    m_reopen.start();
}

void WdmBackEnd::tryReopen() {
    // The card may have been released, or the pictures may have come back, since the timer was
    // started.
    if (!m_open || !m_lost)
        return;
    // The stopped recording's file is closed first; the new pipeline starts once it is.
    if (m_grabber.isFinishingRecording()) {
        m_reopen.start();
        return;
    }
    QString error;
    // No waiting here: frames arriving end the loss, a failing source brings the next attempt.
    if (!m_grabber.launch(m_source, &error))
        m_reopen.start();
}

void WdmBackEnd::framesFlow() {
    // A notice of the failed pipeline may still be on its way; only the new one's frames count.
    if (!m_lost || !m_grabber.isRunning() || m_grabber.framesReceived() == 0)
        return;
    m_lost = false;
    DayLogWrite(QStringLiteral("视频源已恢复"));
    showLoss(false);
    reportLiveStatus(QString());
}

void WdmBackEnd::showLoss(bool lost) {
    if (m_vg)
        m_vg->update();
    // The notice lies over the video surface, or over the panel when there is no surface. The
    // choice is made once, as the label is created at the first call and then only shown or
    // hidden.
    QWidget* host = m_vg ? static_cast<QWidget*>(m_vg) : panel();
    if (!host)
        return;
    if (!m_lossNote) {
        m_lossNote = new QLabel(kLossText, host);
        m_lossNote->setObjectName(QStringLiteral("VideoLossNote"));
        m_lossNote->setAlignment(Qt::AlignCenter);
        m_lossNote->setStyleSheet(
            QStringLiteral("QLabel { color: #ffd040; background: black; font-size: 18px; }"));
        sd::FillParent(m_lossNote);
    }
    m_lossNote->setVisible(lost);
    if (lost)
        m_lossNote->raise();
}

// Returns a null image during a loss or when no recent frame comes, so that an old picture is not
// passed off as the present one.
QImage WdmBackEnd::currentFrame() {
    if (m_lost || !m_grabber.isRunning())
        return QImage();
    if (!m_grabber.waitForRecentFrame()) {
        DayLogWrite(
            QStringLiteral("采集图像失败: 视频源 %1 ms 没有送来新图像").arg(m_grabber.msSinceLastFrame()));
        return QImage();
    }
    return m_grabber.latestFrame().image;
}

bool WdmBackEnd::grabFrame(const QString& file) {
    const QImage frame = currentFrame();
    QString error;
    if (frame.isNull())
        return false;
    if (!SaveWorkBitmap(frame, file, &error)) {
        DayLogWrite(error);
        return false;
    }
    return true;
}

bool WdmBackEnd::StartRecording(const QString& fileName) {
    // Cleared first, so that RecordingError does not repeat the reason of an earlier attempt when
    // this one ends at the open check.
    m_startError.clear();
    if (!openElseLog("StartRecording"))
        return false;
    QString error;
    m_recording = m_grabber.startRecording(fileName, &error);
    m_startError = m_recording ? QString() : error;
    if (!m_recording)
        DayLogWrite(QStringLiteral("录像启动失败 %1: %2").arg(fileName, error));
    return m_recording;
}

// The order matters: the reason of a failed start comes first, then a card that is not open, and
// last an error of the running recording. An empty text means there is nothing to report.
QString WdmBackEnd::RecordingError() const {
    if (!m_startError.isEmpty())
        return m_startError;
    if (!m_open)
        return QStringLiteral("视频采集卡没有打开，不能录像");
    return m_recording ? m_grabber.recordingError() : QString();
}

// Returns the name of the file being recorded, or an empty string when the start failed;
// RecordingError then has the reason.
QString WdmBackEnd::StartRecordingInFolder(const QString& folder) {
    const QString file =
        FreeFileName(folder, QStringLiteral("vg") + sd::Now().toString(QStringLiteral("yyyyMMddhhmmss")),
                     RecordingExtension());
    return StartRecording(file) ? file : QString();
}

// Returns at once; the file is finished in the background (a failure is logged when it is known).
bool WdmBackEnd::StopRecording() {
    if (!m_recording)
        return false;
    // Cleared before the grabber is asked, so a second call returns false and does not stop the
    // recording twice.
    m_recording = false;
    return m_grabber.stopRecording();
}

void WdmBackEnd::FullScreen() {
    if (!m_open)
        return;
    // One full-screen window at most: a second call brings the existing one to the front.
    if (m_fullScreen) {
        m_fullScreen->raise();
        m_fullScreen->activateWindow();
        return;
    }
    m_fullScreen = sd::ShowFullScreenVideo(&m_grabber, panel());
}

// The timer stops first, so no new attempt starts during the shutdown. The full-screen window
// shows pictures from m_grabber and goes before it stops, and a running recording is ended before
// the pipeline is.
void WdmBackEnd::Close() {
    m_reopen.stop();
    delete m_fullScreen.data();
    if (m_recording)
        StopRecording();
    m_grabber.stop();
}

void WdmBackEnd::releaseCard() {
    Close();
    // With both flags down, a late failure, timer or frame signal returns at once in its handler.
    m_open = false;
    m_lost = false;
}

std::unique_ptr<CardBackEnd> MakeWdmBackEnd(const CaptureSettings& s, QWidget* panel) {
    return std::make_unique<WdmBackEnd>(s, panel);
}
