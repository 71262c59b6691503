#include "capture/wdm/wdmbackend.h"

#include "capture/wdm/v4l2device.h"
#include "capture/wdm/wdmquality.h"
#include "platform/gst/videosurface.h"
#include "platform/seams.h"
#include "core/daylog.h"
#include "core/pubconfig.h"

#include <QDir>

WdmBackEnd::WdmBackEnd(const CaptureSettings& s, QWidget* panel) : CardBackEnd(s, panel) {
    QObject::connect(&m_grabber, &sd::GstGrabber::failed,
                     [](const QString& message) { DayLogWrite(QStringLiteral("视频源中断: ") + message); });
}

WdmBackEnd::~WdmBackEnd() {
    Release();
}

void WdmBackEnd::Prepare() {
    m_config = LoadWdmConfig(AppDir() + QStringLiteral("/WdmConfig.ini"));
    if (panel() && !m_vg) {
        // The main window may hold a place named VG in the live panel; the picture then fills it.
        QWidget* place = panel()->findChild<QWidget*>(QStringLiteral("VG"), Qt::FindDirectChildrenOnly);
        if (place) {
            sd::FillParent(place);
            place->show();
        }
        m_vg = new sd::VideoSurface(&m_grabber, place ? place : panel());
        m_vg->setObjectName(place ? QStringLiteral("VGSurface") : QStringLiteral("VG"));
    }
    if (m_vg)
        m_vg->show();
}

bool WdmBackEnd::SourceFromSettings(sd::GrabberSource& src, QString* error) const {
    src = sd::GrabberSource();
    QSize size;
    if (!m_config.TestSource.isEmpty()) {
        src.testPattern = m_config.TestSource;
        src.mark = QStringLiteral("模拟 WDM");
        if (m_config.VideoSize >= 0 && m_config.VideoSize < WdmTestSourceSizes().size())
            size = WdmTestSourceSizes().at(m_config.VideoSize);
    } else {
        const QList<V4l2Device> devices = V4l2CaptureDevices();
        const int index = WdmDeviceIndex(m_config, devices);
        if (index < 0) {
            if (error)
                *error = devices.isEmpty()
                             ? QStringLiteral("no video capture device")
                             : QStringLiteral("no video device number %1").arg(m_config.DevIndex);
            return false;
        }
        src.device = devices.at(index).path;
        const QList<QSize> sizes = V4l2FrameSizes(src.device);
        if (m_config.VideoSize >= 0 && m_config.VideoSize < sizes.size())
            size = sizes.at(m_config.VideoSize);
    }
    src.width = size.width() > 0 ? size.width() : 0;
    src.height = size.height() > 0 ? size.height() : 0;
    src.fps = m_config.FrameRate > 0 ? m_config.FrameRate : 0;
    return true;
}

void WdmBackEnd::Open() {
    sd::GrabberSource src;
    QString error;
    if (!SourceFromSettings(src, &error)) {
        reportOpenFailure(error);
        return;
    }
    if (!src.device.isEmpty() && !V4l2Select(src.device, m_config.VideoInput, m_config.VideoStandard))
        DayLogWrite(QStringLiteral("视频设备 %1 不接受输入 %2 / 制式 %3")
                        .arg(src.device)
                        .arg(m_config.VideoInput)
                        .arg(m_config.VideoStandard));
    m_open = m_grabber.start(src, &error);
    if (!m_open)
        reportOpenFailure(error);
    else
        ApplyWdmQuality(AppDir() + QStringLiteral("/WdmConfig.ini"), *QualityControls());
}

bool WdmBackEnd::grabFrame(const QString& file) {
    if (!m_grabber.isRunning())
        return false;
    if (m_grabber.framesReceived() == 0)
        m_grabber.waitForFrame(CaptureSettleMs(), 0);
    return sd::SaveBitmap24(m_grabber.latestFrame().image, file);
}

bool WdmBackEnd::StartRecording(const QString& fileName) {
    if (!openElseLog("StartRecording"))
        return false;
    QString error;
    m_recording = m_grabber.startRecording(fileName, &error);
    if (!m_recording)
        DayLogWrite(QStringLiteral("录像启动失败 %1: %2").arg(fileName, error));
    return m_recording;
}

QString WdmBackEnd::StartRecordingInFolder(const QString& folder) {
    const QString file = QDir(folder).filePath(
        QStringLiteral("vg") + sd::Now().toString(QStringLiteral("yyyyMMddhhmmss")) + RecordingExtension());
    return StartRecording(file) ? file : QString();
}

bool WdmBackEnd::StopRecording() {
    if (!m_recording)
        return false;
    m_recording = false;
    const bool closed = m_grabber.stopRecording();
    if (!closed)
        DayLogWrite(QStringLiteral("录像文件未能正常结束"));
    return closed;
}

void WdmBackEnd::FullScreen() {
    if (m_open)
        sd::ShowFullScreenVideo(&m_grabber, panel());
}

void WdmBackEnd::Close() {
    if (m_recording)
        StopRecording();
    m_grabber.stop();
}

void WdmBackEnd::releaseCard() {
    Close();
    m_open = false;
}

std::unique_ptr<CardBackEnd> MakeWdmBackEnd(const CaptureSettings& s, QWidget* panel) {
    return std::make_unique<WdmBackEnd>(s, panel);
}
