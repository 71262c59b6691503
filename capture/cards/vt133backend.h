// Card 4: the VT133 board. Its colour dialog reads the board through it.
#pragma once

#include "capture/cardbackend.h"
#include "capture/cards/vtboard.h"
#include "core/pubconfig.h"
#include "platform/vtrgbppapi/vtrgbppapi_api.h"

SD_CARDAPI_TABLE(VtRgbApi, VTRGBPPAPI_FUNCTIONS)

class Vt133BackEnd : public VtBoardBackEnd<VtRgbApi> {
public:
    using VtBoardBackEnd::VtBoardBackEnd;
    // Release has to start here: once this destructor has run, a virtual call no longer reaches
    // this class's releaseCard.
    ~Vt133BackEnd() override { Release(); }

    // Only loads the library. The board itself is opened later, when Open finds m_loaded set and
    // calls openBoard.
    void Prepare() override { loadApi(QStringLiteral("VTRGBPPAPI")); }

    // The board's settings store (Vt133.ini) holds no key; the board is open when its library says so.
    void InitVt133Board() {
        m_store = std::make_unique<TpubConfig>(AppDir() + QStringLiteral("/Vt133.ini"));
        m_boardOpen = m_api.VT_InitBoard(panel(), 4) != 0;
        // Both flags are needed: Open and SetFrozen test m_boardOpen, while FitLivePanel,
        // FullScreen and releaseCard test m_open.
        m_open = m_boardOpen;
    }

    void FitLivePanel() override {
        if (m_open && panel())
            m_api.VT_SetDisplayWindowSize(panel()->width(), panel()->height());
    }

    bool StartRecording(const QString& fileName) override {
        if (!openElseLog("StartRecording"))
            return false;
        m_recording = m_api.VT_StartMPGCap(LibPath(fileName).constData(), 0) != 0;
        return m_recording;
    }

    bool StopRecording() override {
        if (!openElseLog("StopRecording"))
            return false;
        // Cleared before the library answers, so a failed stop also ends the recording state here.
        m_recording = false;
        return m_api.VT_StopMPGCap() != 0;
    }

protected:
    void openBoard() override { InitVt133Board(); }

    void releaseCard() override {
        // m_open is cleared below, so a second call does not exit the board twice.
        if (m_open)
            m_api.VT_ExitBoard();
        m_store.reset();
        m_open = false;
    }

private:
    std::unique_ptr<TpubConfig> m_store;
};
