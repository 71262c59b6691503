// Card 1: the SDK3000 card. Its settings dialog reaches the library and the settings through it.
#pragma once

#include "capture/cardbackend.h"
#include "capture/cards/cardlibrary.h"
#include "capture/cards/sdk3000settings.h"

#include <cstring>

SD_CARDAPI_TABLE(Sdk3000Api, SDK3000_FUNCTIONS)

inline int BoolToInt(bool b) {
    return b ? 1 : 0;
}

// Controls the card through the library's function table. m_connected is the gate: recording,
// picture taking, fitting and full screen do nothing without it. It takes the result of each
// connect, so a failed one closes the gate until a later one succeeds.
class Sdk3000BackEnd : public LibraryCardBackEnd<Sdk3000Api> {
public:
    using LibraryCardBackEnd::LibraryCardBackEnd;
    // Done here, while releaseCard() below can still be reached; from a base destructor it could
    // not.
    ~Sdk3000BackEnd() override { Release(); }

    int CaptureSettleMs() const override { return m_config.CapDelay; }

    // Connects twice: first without a window, then, after VCAInitSdk, with the panel. The second
    // result decides whether the card counts as open.
    void Prepare() override {
        m_config = LoadSdk3000Settings();
        if (!loadApi(QStringLiteral("sdk3000_7130"))) {
            reportOpenFailure(m_loadError);
            return;
        }
        m_captureAllowed = true;
        char audio[16][128] = {};
        int audioCount = 0;
        m_api.VCAEnumAudioCaptureDev(m_config.Device, audio, &audioCount);
        m_audioDevices.clear();
        // The library's count is held to the array's 16 rows, and strnlen stops at 128 for a name
        // without a terminator.
        for (int i = 0; i < qBound(0, audioCount, 16); ++i)
            m_audioDevices << QString::fromLocal8Bit(audio[i], qsizetype(strnlen(audio[i], 128)));
        m_window = nullptr;
        ConnectSdk3000();
        m_window = panel();
        m_api.VCAInitSdk();
        // Tells releaseCard() that VCAUnInitSdk is due, even when no device connected.
        m_sdkInit = true;
        ConnectSdk3000();
        m_open = m_connected;
        if (!m_open)
            reportOpenFailure(QStringLiteral("VCAConnectDevice"));
    }

    void Open() override {}

    // Connects the device and applies the standard and both captions; a device that does not
    // connect gets no further calls.
    void ConnectSdk3000() {
        int size[2] = {m_config.Width, m_config.Height};
        // The library answers 0 for success, here and in the recording and picture calls.
        m_connected = m_api.VCAConnectDevice(m_config.Device, BoolToInt(m_config.UseOverlay), m_window, size,
                                             m_config.Port, m_config.FrameRate, 2) == 0;
        if (!m_connected)
            return;
        ApplyVideoStandard();
        const Sdk3000Caption& t = m_config.TextCaption;
        const QByteArray text = t.Text.toUtf8();
        m_api.VCASetTextOSD(m_config.Device, BoolToInt(t.Show), text.constData(), t.X, t.Y,
                            BoolToInt(t.Transparent), &t.Font, m_window);
        const Sdk3000Caption& d = m_config.DateCaption;
        m_api.VCASetDateTimeOSD(m_config.Device, BoolToInt(d.Show), d.X, d.Y, BoolToInt(d.Transparent),
                                &d.Font, m_window);
    }

    // The stored standard, unless the card chooses it itself.
    void ApplyVideoStandard() {
        if (m_config.AutoStandard)
            return;
        // A name without a code gives a negative number; the code already in the settings is then
        // applied.
        const int code = Sdk3000StandardCode(m_config.StandardName);
        if (code >= 0)
            m_config.StandardCode = code;
        m_api.VCASetVideoStandard(m_config.Device, m_config.StandardCode);
    }

    // The overlay box: the device connected again with the new overlay mode, the port applied again.
    void ReconnectWithOverlay(bool overlay) {
        if (!m_connected)
            return;
        m_config.UseOverlay = overlay;
        m_api.VCADisConnectDevice(m_config.Device);
        int size[2] = {m_config.Width, m_config.Height};
        // The size, port and rate come from m_config, so changes made in the dialog since the last
        // connect take effect here too.
        m_connected = m_api.VCAConnectDevice(m_config.Device, BoolToInt(overlay), m_window, size,
                                             m_config.Port, m_config.FrameRate, 2) == 0;
        // The last argument is 1 when the standard is set by hand and 0 when the card chooses it.
        if (m_connected)
            m_api.VCASwitchVideoSource(m_config.Device, m_config.Port, BoolToInt(!m_config.AutoStandard));
    }

    bool Connected() const { return m_connected; }
    bool Loaded() const { return m_loaded; }
    void* PreviewWindow() const { return m_window; }
    const QStringList& AudioDevices() const { return m_audioDevices; }

    void FitLivePanel() override {
        if (m_connected && panel())
            m_api.VCASetWindowPos(m_config.Device, 0, 0, panel()->width(), panel()->height());
    }

    bool StartRecording(const QString& fileName) override {
        if (!m_connected) {
            logSkipped("StartRecording");
            return false;
        }
        // The file is named first, since VCAStartCapture receives just the device.
        m_api.VCASetCaptureFile(m_config.Device, LibPath(fileName).constData());
        m_recording = m_api.VCAStartCapture(m_config.Device) == 0;
        return m_recording;
    }

    bool StopRecording() override {
        if (!m_connected) {
            logSkipped("StopRecording");
            return false;
        }
        // The stop's result is kept before connecting again, which restores the standard and the
        // captions; whether that succeeded shows in m_connected alone.
        const bool ok = m_api.VCAStopCapture(m_config.Device) == 0;
        m_recording = false;
        ConnectSdk3000();
        return ok;
    }

    void FullScreen() override {
        if (!m_connected)
            return;
        // Toggles: 0 goes to full screen and 1 back, while another value changes nothing.
        int mode = 0;
        m_api.VCAIsFullSrcMode(m_config.Device, &mode);
        if (mode == 0)
            m_api.VCASetFullScreen(m_config.Device, 1);
        else if (mode == 1)
            m_api.VCASetFullScreen(m_config.Device, 0);
    }

    void SetFrozen(bool) override {}

    Sdk3000Settings& config() { return m_config; }

protected:
    bool grabFrame(const QString& file) override {
        if (!m_connected || !m_captureAllowed)
            return false;
        return m_api.VCACapturePicture(m_config.Device, LibPath(file).constData(), 1, 0, 100, 1, 0) == 0;
    }

    void releaseCard() override {
        // The device is let go before the SDK it belongs to is shut down.
        if (m_connected)
            m_api.VCADisConnectDevice(m_config.Device);
        if (m_sdkInit)
            m_api.VCAUnInitSdk();
        m_connected = m_open = false;
    }

private:
    Sdk3000Settings m_config;
    // Null during the first connect, then the panel; later connects and both captions draw into
    // it.
    void* m_window = nullptr;
    bool m_connected = false;
    // Set once the library has loaded; grabFrame() refuses until then.
    bool m_captureAllowed = false;
    bool m_sdkInit = false;
    QStringList m_audioDevices;
};
