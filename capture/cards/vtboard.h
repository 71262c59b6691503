// What the two VT boards' libraries call alike: opening, full screen, freezing and the still.
#pragma once

#include "capture/cards/cardlibrary.h"

template <class Api> class VtBoardBackEnd : public LibraryCardBackEnd<Api> {
public:
    using LibraryCardBackEnd<Api>::LibraryCardBackEnd;

    void Open() override {
        if (!this->m_loaded) {
            this->reportOpenFailure(this->m_loadError);
            return;
        }
        openBoard();
        if (!this->m_boardOpen)
            this->reportOpenFailure(QStringLiteral("VT_InitBoard"));
    }

    void FullScreen() override {
        if (this->m_open)
            this->m_api.VT_SetFullScreenDisplay();
    }

    void SetFrozen(bool frozen) override {
        if (!this->m_boardOpen)
            return;
        if (frozen)
            this->m_api.VT_Freeze();
        else
            this->m_api.VT_UnFreeze();
    }

protected:
    // Opens the board with the loaded library; sets m_boardOpen and m_open.
    virtual void openBoard() = 0;

    bool grabFrame(const QString& file) override {
        return this->m_api.VT_SaveFileToBMP(LibPath(file).constData()) != 0;
    }
};
