// The demo mode: fixed pictures stand in for live video, stills and recordings. It wraps the
// configured card, whose prepare, settings dialog and release still run.
#include "capture/capturefiles.h"
#include "core/wholefile.h"
#include "capture/cardbackend.h"
#include "capture/demofit.h"
#include "platform/seams.h"
#include "core/daylog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace {

class DemoBackEnd : public CaptureBackEnd {
public:
    explicit DemoBackEnd(std::unique_ptr<CardBackEnd> card) : m_card(std::move(card)) {}
    ~DemoBackEnd() override { Release(); }

    int CardType() const override { return m_card->CardType(); }
    bool DemoMode() const override { return true; }
    int CaptureSettleMs() const override { return m_card->CaptureSettleMs(); }
    QString RecordingExtension() const override { return m_card->RecordingExtension(); }
    bool IsOpen() const override { return true; }
    bool BoardOpen() const override { return m_card->BoardOpen(); }

    void Prepare() override {
        showDemoPicture();
        m_card->Prepare();
        if (m_image)
            m_image->raise();
    }
    void Open() override {}
    void InitVtCardExecute() override { m_card->InitVtCardExecute(); }

    void FitLivePanel() override {
        if (m_image && m_card->panel())
            m_image->setGeometry(DemoImageGeometry(m_card->panel()->size(), m_picture.size()));
    }

    bool GrabStill() override {
        // The still work file written at start (the demo picture) stays when it exists. When the demo
        // picture could not be written, whatever file lies there is not this mode's still.
        const QString still = CaptureFiles::StillWorkFile();
        if (!m_stillWritten && QFileInfo::exists(still) && !QFile::remove(still))
            return false;
        if (!QFileInfo::exists(still)) {
            QDir().mkpath(QFileInfo(still).absolutePath());
            m_stillWritten = QFile::copy(CaptureFiles::DemoStill(), still);
            if (!m_stillWritten)
                DayLogWrite(QStringLiteral("演示采集图片 %1 无法复制").arg(CaptureFiles::DemoStill()));
        }
        return m_stillWritten && QFileInfo::exists(still);
    }
    bool GrabStillNow() override { return GrabStill(); }

    bool StartRecording(const QString& fileName) override {
        if (!QFileInfo::exists(CaptureFiles::DemoRecording()) || QFileInfo::exists(fileName))
            return false;
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        return QFile::copy(CaptureFiles::DemoRecording(), fileName);
    }
    QString StartRecordingInFolder(const QString& folder) override {
        const QString file = FreeFileName(
            folder, QStringLiteral("vg") + sd::Now().toString(QStringLiteral("yyyyMMddhhmmss")),
            QStringLiteral(".avi"));
        return StartRecording(file) ? file : QString();
    }
    bool StopRecording() override { return true; }
    bool IsRecording() const override { return false; }

    void FullScreen() override {}
    void SetFrozen(bool) override {}
    void ShowSettingsDialog(QWidget* parent) override { m_card->ShowSettingsDialog(parent); }
    void CopyNOVideoSinglePIcture() override { showDemoPicture(); }
    void Close() override { m_card->Close(); }
    void Release() override { m_card->Release(); }

private:
    void showDemoPicture() {
        QWidget* panel = m_card->panel();
        if (panel && !m_image)
            m_image = panel->findChild<QLabel*>(QStringLiteral("DemoImage"), Qt::FindDirectChildrenOnly);
        if (panel && !m_image) {
            m_image = new QLabel(panel);
            m_image->setObjectName(QStringLiteral("DemoImage"));
            m_image->setScaledContents(true);
        }
        m_picture.load(CaptureFiles::DemoLive());
        m_stillWritten = false;
        QString why;
        if (m_picture.isNull())
            DayLogWrite(QStringLiteral("演示图片 %1 无法读取").arg(CaptureFiles::DemoLive()));
        else if (!SaveWholeImage(CaptureFiles::StillWorkFile(), m_picture.convertToFormat(QImage::Format_RGB888),
                                 "BMP", -1, &why, WholeFileSync::Later))
            DayLogWrite(why);
        else
            m_stillWritten = true;
        // An older work file (of a card, of an earlier run) must not be filed as this mode's still.
        if (!m_stillWritten)
            QFile::remove(CaptureFiles::StillWorkFile());
        if (m_image) {
            m_image->setPixmap(QPixmap::fromImage(m_picture));
            m_image->show();
            m_image->raise();
            FitLivePanel();
        }
    }

    std::unique_ptr<CardBackEnd> m_card;
    QPointer<QLabel> m_image;
    QImage m_picture;
    bool m_stillWritten = false; // the work file is this mode's own (demo picture or demo still)
};

} // namespace

std::unique_ptr<CaptureBackEnd> MakeDemoBackEnd(std::unique_ptr<CardBackEnd> card) {
    return std::make_unique<DemoBackEnd>(std::move(card));
}
