// Card 6: the VT330 HD board, the last one the library counts.
#include "capture/cardbackend.h"
#include "capture/cards/cardlibrary.h"
#include "platform/seams.h"
#include "platform/vtimagehdmi/vtimagehdmi_api.h"

namespace {

SD_CARDAPI_TABLE(VtHdmiApi, VTIMAGEHDMI_FUNCTIONS)

const QString kOpenFailed = QStringLiteral("初始化设备VT330失败");

// Calls here take a board index, unlike those in VtBoardBackEnd, so opening and recording are
// written out for this board.
class Vt330BackEnd : public LibraryCardBackEnd<VtHdmiApi> {
public:
    using LibraryCardBackEnd::LibraryCardBackEnd;
    // Release runs here, while virtual calls still reach this class's releaseCard.
    ~Vt330BackEnd() override { Release(); }

    void Prepare() override {
        // If loading fails, the count stays 0 and Open reports the load error.
        if (loadApi(QStringLiteral("VTImageHDMI")))
            m_boards = m_api.HDMIVT_GetVt330Num();
    }

    void Open() override {
        if (!m_loaded) {
            reportOpenFailure(m_loadError, kOpenFailed);
            return;
        }
        // Indexes start at 0: three boards give index 2, and none gives -1, which stops the test
        // below before the library is called.
        m_index = m_boards - 1;
        // Without a board there is no index to open.
        m_open = m_index >= 0 && m_api.HDMIVT_InitBoard(panel(), m_index) != 0;
        if (!m_open)
            reportOpenFailure(QStringLiteral("HDMIVT_InitBoard, %1 boards").arg(m_boards), kOpenFailed);
    }

    void FitLivePanel() override {}

    bool StartRecording(const QString& fileName) override {
        if (!openElseLog("StartRecording"))
            return false;
        m_recording = m_api.HDMIVT_StartMPGCap(m_index, LibPath(fileName).constData(), 1) != 0;
        return m_recording;
    }

    bool StopRecording() override {
        if (!openElseLog("StopRecording"))
            return false;
        // Cleared whatever the library answers, so a failed stop does not leave the recording flag
        // set.
        m_recording = false;
        return m_api.HDMIVT_StopMPGCap(m_index) != 0;
    }

    void FullScreen() override { sd::ShowMessage(QStringLiteral("vt330暂不提供此功能"), panel()); }
    void SetFrozen(bool) override {}
    void ShowSettingsDialog(QWidget*) override {}

protected:
    bool grabFrame(const QString& file) override {
        return m_api.HDMIVT_SaveFileToBMP(m_index, LibPath(file).constData()) != 0;
    }

    void releaseCard() override {
        // The index names an opened board only while m_open is set.
        if (m_open)
            m_api.HDMIVT_ExitBoard(m_index);
        m_open = false;
    }

private:
    int m_boards = 0;
    int m_index = -1;
};

} // namespace

// The class is local to this source, so other code creates it through this function and sees only
// CardBackEnd.
std::unique_ptr<CardBackEnd> MakeVt330BackEnd(const CaptureSettings& s, QWidget* panel) {
    return std::make_unique<Vt330BackEnd>(s, panel);
}
