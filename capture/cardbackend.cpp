#include "capture/cardbackend.h"

#include "capture/capturefiles.h"
#include "platform/seams.h"
#include "core/daylog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTime>

CardBackEnd::CardBackEnd(const CaptureSettings& settings, QWidget* VTpanel)
    : m_settings(settings), m_panel(VTpanel) {}

QString CardBackEnd::caption() const {
    for (const VideoCardInfo& c : VideoCards())
        if (c.CardType == m_settings.CardType)
            return c.Caption;
    return QString::number(m_settings.CardType);
}

QString CardBackEnd::RecordingExtension() const {
    for (const VideoCardInfo& c : VideoCards())
        if (c.CardType == m_settings.CardType)
            return c.Extension;
    return QStringLiteral(".avi");
}

bool CardBackEnd::GrabStill() {
    return grabStill(true);
}

bool CardBackEnd::GrabStillNow() {
    return grabStill(false);
}

bool CardBackEnd::GrabStillFrame(QImage& frame) {
    frame = QImage();
    return grabStill(false, &frame);
}

bool CardBackEnd::grabStill(bool settle, QImage* frame) {
    // A second trigger during the settle wait (a foot switch, the hot key) would rewrite the work
    // file the first grab is about to report.
    if (m_grabbing) {
        DayLogWrite(QStringLiteral("采集图像: 上一幅图像尚未采集完成, 本次不采集"));
        return false;
    }
    const QScopedValueRollback<bool> busy(m_grabbing, true);
    const QString still = CaptureFiles::StillWorkFile();
    // An earlier still's work file still on its way must not land over this one.
    FinishStillWorkFile();
    if (frame && keepsFramesInMemory()) {
        const QImage image = openElseLog("GrabStill") ? currentFrame() : QImage();
        if (image.isNull()) {
            if (m_open)
                DayLogWrite(QStringLiteral("采集图像失败: %1 未写出图像").arg(caption()));
            // The previous still must not be taken for this one by a reader of the work file.
            QFile::remove(still);
            return false;
        }
        // The still goes on from memory (the caller keeps any settle wait); the work file is
        // written once it is done.
        HoldStillWorkFile(image);
        *frame = image;
        return true;
    }
    // The previous still must not survive a grab that writes nothing.
    if (QFileInfo::exists(still) && !QFile::remove(still)) {
        DayLogWrite(QStringLiteral("采集图像失败: 无法替换 ") + still);
        return false;
    }
    if (!openElseLog("GrabStill"))
        return false;
    QDir().mkpath(QFileInfo(still).absolutePath());
    const bool written = grabFrame(still);
    if (settle)
        sd::WaitWithEvents(CaptureSettleMs());
    const QFileInfo fi(still);
    if (!written || !fi.exists() || fi.size() == 0) {
        DayLogWrite(QStringLiteral("采集图像失败: %1 未写出图像").arg(caption()));
        QFile::remove(still);
        return false;
    }
    return true;
}

QString CardBackEnd::StartRecordingInFolder(const QString& folder) {
    const QString file =
        FreeFileName(folder, sd::Now().time().toString(QStringLiteral("hhmmss")), RecordingExtension());
    return StartRecording(file) ? file : QString();
}

void CardBackEnd::ShowSettingsDialog(QWidget* parent) {
    if (CaptureSettingsDialog d = CaptureSettingsDialogFor(m_settings.CardType))
        d(*this, parent);
}

void CardBackEnd::CopyNOVideoSinglePIcture() {
    FinishStillWorkFile();
    const QString still = CaptureFiles::StillWorkFile();
    switch (m_settings.CardType) {
    case 4:
        if (QFileInfo::exists(CaptureFiles::NoPicture1080())) {
            CopyFileOver(CaptureFiles::NoPicture1080(), still);
            CopyFileOver(CaptureFiles::NoPicture1080(), CaptureFiles::DgcBatchStill(0));
        }
        break;
    default:
        if (QFileInfo::exists(CaptureFiles::NoPicture576()))
            CopyFileOver(CaptureFiles::NoPicture576(), still);
        break;
    }
}

void CardBackEnd::Release() {
    if (m_released)
        return;
    m_released = true;
    // A frame the work file is owed goes out before the card (whose buffer it may be).
    FinishStillWorkFile();
    try {
        releaseCard();
    } catch (...) {
    }
}

void CardBackEnd::reportOpenFailure(const QString& detail, const QString& text) {
    DayLogWrite(QStringLiteral("视频采集卡%1打开失败: %2").arg(caption(), detail));
    sd::ShowWarning(text.isEmpty() ? QStringLiteral("视频采集卡%1打开失败!").arg(caption()) : text,
                    QStringLiteral("视频采集卡"), m_panel ? m_panel->window() : nullptr);
}

void CardBackEnd::logSkipped(const char* operation) const {
    DayLogWrite(QStringLiteral("视频采集卡%1未打开, 跳过 %2").arg(caption(), QLatin1String(operation)));
}

bool CardBackEnd::openElseLog(const char* operation) const {
    if (!m_open)
        logSkipped(operation);
    return m_open;
}
