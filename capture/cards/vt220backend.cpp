// Card 0: the VT220 board.
#include "capture/cardbackend.h"
#include "capture/cards/vt220config.h"
#include "capture/cards/vtboard.h"
#include "platform/vtimage/vtimage_api.h"
#include "core/pubconfig.h"

namespace {

SD_CARDAPI_TABLE(VtImageApi, VTIMAGE_FUNCTIONS)

class Vt220BackEnd : public VtBoardBackEnd<VtImageApi> {
public:
    using VtBoardBackEnd::VtBoardBackEnd;
    ~Vt220BackEnd() override { Release(); }

    void Prepare() override {
        m_config = LoadVt220Config(AppDir() + QStringLiteral("/vt220config.ini"));
        loadApi(QStringLiteral("VTImage"));
    }

    // Opens the board once, then applies its settings (again after every recording).
    void InitVtCardExecute() override {
        if (!m_loaded)
            return;
        if (!m_boardOpen) {
            uint32_t zero = 0;
            m_boardOpen = m_api.VT_InitBoard(panel(), &zero) != 0;
            m_open = m_boardOpen;
        }
        if (!m_boardOpen)
            return;
        bool scale = true;
        m_api.VT_SetVideoSource(m_config.VideoSource);
        m_api.VT_SetVideoRevolution(m_config.Width, m_config.Height);
        m_api.VT_SetVideoStandard(m_config.VideoStandard);
        m_api.VT_SetBrightness(m_config.Bright);
        m_api.VT_SetContrast(m_config.Contrast);
        m_api.VT_SetHue(m_config.Hue);
        m_api.VT_SetSaturation(m_config.Saturation);
        m_api.VT_SetVtSharpness(m_config.Sharpness);
        m_api.VT_ScaleToWindow(&scale);
        m_api.VT_SetProgressive(m_config.Progressive);
    }

    void FitLivePanel() override {
        if (!m_boardOpen)
            return;
        bool scale = true;
        m_api.VT_ScaleToWindow(&scale);
    }

    bool StartRecording(const QString& fileName) override {
        if (!openElseLog("StartRecording"))
            return false;
        bool scale = true;
        m_api.VT_ScaleToWindow(&scale);
        m_recording = m_api.VT_StartMPGCap(LibPath(fileName).constData(), 2) != 0;
        return m_recording;
    }

    bool StopRecording() override {
        if (!openElseLog("StopRecording"))
            return false;
        const bool ok = m_api.VT_StopMPGCap() != 0;
        m_recording = false;
        InitVtCardExecute();
        return ok;
    }

    Vt220Settings& config() { return m_config; }

protected:
    void openBoard() override { InitVtCardExecute(); }

    void releaseCard() override {
        if (m_boardOpen)
            m_api.VT_ExitBoard();
        m_open = false;
    }

private:
    Vt220Settings m_config;
};

} // namespace

std::unique_ptr<CardBackEnd> MakeVt220BackEnd(const CaptureSettings& s, QWidget* panel) {
    return std::make_unique<Vt220BackEnd>(s, panel);
}
