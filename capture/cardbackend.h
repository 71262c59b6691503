// What the seven card back ends share: the settings, the live panel, the opened flags, the still
// grab with its freshness check and settle wait, and the reset of the still work file.
#pragma once

#include "capture/backend.h"

#include <QPointer>
#include <QWidget>

class CardBackEnd : public CaptureBackEnd {
public:
    CardBackEnd(const CaptureSettings& settings, QWidget* VTpanel);

    int CardType() const override { return m_settings.CardType; }
    bool DemoMode() const override { return false; }
    int CaptureSettleMs() const override { return m_settings.CaptureSettleMs; }
    QString RecordingExtension() const override;
    bool IsOpen() const override { return m_open; }
    bool BoardOpen() const override { return m_boardOpen; }
    bool IsRecording() const override { return m_recording; }

    bool GrabStill() final;
    bool GrabStillNow() final;
    bool GrabStillFrame(QImage& frame) final;
    QString StartRecordingInFolder(const QString& folder) override;
    void ShowSettingsDialog(QWidget* parent) override;
    void CopyNOVideoSinglePIcture() override;
    void Close() override {}
    void Release() final;

    QWidget* panel() const { return m_panel; }
    QString caption() const;

protected:
    // Writes the current frame to file; only called on an open card, never twice at once.
    virtual bool grabFrame(const QString& file) = 0;
    // A card that keeps its frames in memory: the current frame, or null when there is no recent one
    // (the card logs why). Only called on an open card, never twice at once.
    virtual bool keepsFramesInMemory() const { return false; }
    virtual QImage currentFrame() { return QImage(); }
    virtual void releaseCard() = 0;
    // A card that did not open: day log, and text (or the generic message when empty) to the operator.
    void reportOpenFailure(const QString& detail, const QString& text = QString());
    // The day-log line for a call skipped because the card is not open.
    void logSkipped(const char* operation) const;
    // Whether the card is open; when it is not, the skipped call is logged.
    bool openElseLog(const char* operation) const;

    CaptureSettings m_settings;
    QPointer<QWidget> m_panel;
    bool m_open = false;
    bool m_boardOpen = false;
    bool m_recording = false;
    bool m_released = false;

private:
    // frame: the caller takes the frame in memory where the card has it.
    bool grabStill(bool settle, QImage* frame = nullptr);
    bool m_grabbing = false;
};

// The card back ends (factory use).
std::unique_ptr<CardBackEnd> MakeVt220BackEnd(const CaptureSettings& s, QWidget* panel);
std::unique_ptr<CardBackEnd> MakeSdk3000BackEnd(const CaptureSettings& s, QWidget* panel);
std::unique_ptr<CardBackEnd> MakeWdmBackEnd(const CaptureSettings& s, QWidget* panel);
std::unique_ptr<CardBackEnd> MakeOkBackEnd(const CaptureSettings& s, QWidget* panel);
std::unique_ptr<CardBackEnd> MakeVt133BackEnd(const CaptureSettings& s, QWidget* panel);
std::unique_ptr<CardBackEnd> MakeDgc133BackEnd(const CaptureSettings& s, QWidget* panel);
std::unique_ptr<CardBackEnd> MakeVt330BackEnd(const CaptureSettings& s, QWidget* panel);
std::unique_ptr<CaptureBackEnd> MakeDemoBackEnd(std::unique_ptr<CardBackEnd> card);
