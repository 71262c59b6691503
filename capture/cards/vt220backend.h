// Card 0: the VT220 board. Its settings dialog reaches the library and the settings through it.
#pragma once

#include "capture/cardbackend.h"
#include "capture/cards/vt220config.h"
#include "capture/cards/vtboard.h"
#include "core/pubconfig.h"
#include "platform/vtimage/vtimage_api.h"

SD_CARDAPI_TABLE(VtImageApi, VTIMAGE_FUNCTIONS)

class Vt220BackEnd : public VtBoardBackEnd<VtImageApi> {
public:
    using VtBoardBackEnd::VtBoardBackEnd;
    // Release is called here because the releaseCard override can no longer be reached by a
    // virtual call from a base destructor.
    ~Vt220BackEnd() override { Release(); }

    void Prepare() override {
        // The settings are read before the library is loaded and do not depend on it, so config()
        // and queryColour have stored values even when loading fails.
        m_config = LoadVt220Config(AppDir() + QStringLiteral("/vt220config.ini"));
        loadApi(QStringLiteral("VTImage"));
    }

    // Opens the board once, then applies its settings (again after every recording).
    void InitVtCardExecute() override {
        if (!m_loaded)
            return;
        // StopRecording comes through here again with the board open. It then skips the opening
        // and only sends the settings once more.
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
        // The result is kept first, because InitVtCardExecute makes further library calls before
        // the method returns.
        const bool ok = m_api.VT_StopMPGCap() != 0;
        m_recording = false;
        InitVtCardExecute();
        return ok;
    }

    // A writable reference: a change lands in m_config at once, but reaches the board or the file
    // only through a separate call.
    Vt220Settings& config() { return m_config; }

    // The library's value, range and default of one colour; the stored value when the board is closed.
    Vt220Colour queryColour(int which) {
        Vt220Colour c;
        // With the board closed the range stays at the 0 to 255 of Vt220Colour. A stored Hue of 0
        // gives value 0 and default 0 in that range.
        c.value = c.deflt = storedColour(which);
        if (!m_boardOpen)
            return c;
        using Get = int (*)(int*, int*, int*, int*);
        const Get get[] = {m_api.VT_GetBrightness, m_api.VT_GetContrast, m_api.VT_GetHue,
                           m_api.VT_GetSaturation};
        // The index is used as it is, so which must be a Vt220ColourIndex, 0 to 3. The table
        // follows the order of that enum.
        get[which](&c.value, &c.minimum, &c.maximum, &c.deflt);
        return c;
    }
    // Changes the board only. m_config keeps its old colour until ReadVt220Colours copies the
    // library's value, and InitVtCardExecute sends what m_config holds.
    void setColour(int which, int value) {
        if (!m_boardOpen)
            return;
        using Set = int (*)(int);
        const Set set[] = {m_api.VT_SetBrightness, m_api.VT_SetContrast, m_api.VT_SetHue,
                           m_api.VT_SetSaturation};
        set[which](value);
    }

    // The four colours with their ranges and the source, as the library reports them.
    void ReadVt220Colours() {
        if (!m_boardOpen)
            return;
        for (int i = Vt220Bright; i <= Vt220Saturation; ++i) {
            m_colours[i] = queryColour(i);
            // storedColour returns a reference, so this assignment writes the matching field of
            // m_config.
            storedColour(i) = m_colours[i].value;
        }
        m_config.VideoSource = m_api.VT_GetVideoSource();
    }
    // Holds the defaults of Vt220Colour until ReadVt220Colours has run with the board open.
    const Vt220Colour& colour(int which) const { return m_colours[which]; }

    // The library's colours and source, then vt220config.ini. Throws ConfigWriteError.
    void SaveVt220Config() {
        // Must come before the write, as it replaces the colours and source in m_config with the
        // live ones. With the board closed it does nothing and the stored values are written.
        ReadVt220Colours();
        ::SaveVt220Config(AppDir() + QStringLiteral("/vt220config.ini"), m_config);
    }

protected:
    void openBoard() override { InitVtCardExecute(); }

    void releaseCard() override {
        if (m_boardOpen)
            m_api.VT_ExitBoard();
        m_open = false;
    }

private:
    int& storedColour(int which) {
        int* v[] = {&m_config.Bright, &m_config.Contrast, &m_config.Hue, &m_config.Saturation};
        // An index outside the table is clamped: -1 gives Bright and 7 gives Saturation.
        return *v[qBound(0, which, 3)];
    }

    Vt220Settings m_config;
    Vt220Colour m_colours[4];
};
