// Card 2: live video from a V4L2 device (or a named test source) through GStreamer.
#pragma once

#include "capture/cardbackend.h"
#include "capture/wdm/wdmconfig.h"
#include "capture/wdm/wdmquality.h"
#include "platform/gst/gstgrabber.h"

#include <QTimer>

class QLabel;
namespace sd {
class VideoSurface;
}

class WdmBackEnd : public CardBackEnd {
public:
    WdmBackEnd(const CaptureSettings& s, QWidget* panel);
    ~WdmBackEnd() override;

    void Prepare() override;
    void Open() override;
    void FitLivePanel() override {}
    bool StartRecording(const QString& fileName) override;
    QString StartRecordingInFolder(const QString& folder) override;
    bool StopRecording() override;
    QString RecordingError() const override;
    void FullScreen() override;
    void SetFrozen(bool) override {}
    void Close() override;

    // The source the settings name; false with error when they name none.
    bool SourceFromSettings(sd::GrabberSource& src, QString* error) const;
    sd::GstGrabber& grabber() { return m_grabber; }
    sd::GstGrabber* LiveVideo() override { return m_open ? &m_grabber : nullptr; }
    sd::VideoSurface* VG() const { return m_vg; }
    const WdmSettings& settings() const { return m_config; }
    WdmSettings& config() { return m_config; }
    // The quality properties of the running source (the device's controls, or the test source's balance).
    std::unique_ptr<WdmQualityControls> QualityControls();
    // The source failed or ended after it had opened; it is reopened until frames flow again.
    bool SourceLost() const { return m_lost; }
    // How long after a loss (and between attempts) the source is reopened.
    void setReopenDelayMs(int ms) { m_reopen.setInterval(ms); }
    // The full-screen window while it is open.
    QWidget* fullScreenWindow() const { return m_fullScreen; }
    // Tests: the source the next open uses instead of the one the settings name.
    void setSourceOverride(const sd::GrabberSource& src) {
        m_override = src;
        m_hasOverride = true;
    }

protected:
    bool grabFrame(const QString& file) override;
    bool keepsFramesInMemory() const override { return true; }
    QImage currentFrame() override;
    void releaseCard() override;

private:
    void sourceLost(const QString& message);
    void tryReopen();
    void framesFlow();
    void showLoss(bool lost);

    WdmSettings m_config;
    sd::GstGrabber m_grabber;
    QPointer<sd::VideoSurface> m_vg;
    QPointer<QWidget> m_fullScreen;
    QPointer<QLabel> m_lossNote;
    sd::GrabberSource m_source; // what the card opened, reopened after a loss
    sd::GrabberSource m_override;
    bool m_hasOverride = false;
    bool m_lost = false;
    QString m_startError; // why the last recording did not start
    QTimer m_reopen;
};
