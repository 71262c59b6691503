// Simulated VT220 board library.
#include "platform/cardapi.h"
#include "platform/simcard/simboard.h"
#include "platform/vtimage/vtimage_api.h"

// Applies the macro to each entry of the function list, so the definitions below must keep the
// names and parameter lists given there.
VTIMAGE_FUNCTIONS(SD_CARDAPI_DECLARE)

using simcard::LogCall;

namespace {
// One picture setting with its range. Only value changes after construction; the other three are
// there to be reported by getColour().
struct Colour {
    int value, minimum, maximum, deflt;
};
// Everything the simulation remembers between calls. The first VT_InitBoard creates it and
// VT_ExitBoard deletes it, so settings survive a repeated init but return to these defaults after
// an exit. Hue is centred on 0, while the other three settings run from 0 to 255 around 128.
struct State {
    simcard::SimBoard board{QStringLiteral("VT220"), QSize(720, 576), 25};
    void* window = nullptr;
    int source = 0;
    Colour bright{128, 0, 255, 128}, contrast{128, 0, 255, 128}, hue{0, -128, 127, 0},
        saturation{128, 0, 255, 128};
};
// Null before the first init and after an exit, so each function has to test it, directly or
// through open(), before using it.
State* g = nullptr;
// Stricter than testing g: the state stays allocated when the board fails to start, and open() is
// false then.
bool open() {
    return g && g->board.running();
}
// Null pointers are skipped, so a caller can ask for just some of the four. The values are written
// even when the board is not running; only the result tells the difference.
int getColour(const Colour& c, int* v, int* mn, int* mx, int* d) {
    if (v)
        *v = c.value;
    if (mn)
        *mn = c.minimum;
    if (mx)
        *mx = c.maximum;
    if (d)
        *d = c.deflt;
    return open() ? 1 : 0;
}
// Stores v as given and reports whether the board runs, so a value set on a stopped board is kept
// although the result is 0.
int setColour(Colour& c, int v) {
    c.value = v;
    return open() ? 1 : 0;
}
} // namespace

int VT_InitBoard(void* window, uint32_t* reserved) {
    LogCall("VT_InitBoard", simcard::Win(window) + QStringLiteral(", %1").arg(reserved ? *reserved : 0));
    if (simcard::BoardAbsent())
        return 0;
    // A second init reuses the state, and with it the settings and the board; only the window is
    // replaced.
    if (!g)
        g = new State;
    g->window = window;
    if (!g->board.start())
        return 0;
    // Reached only once the board has started, so a failed start never touches the window.
    g->board.showIn(window);
    return 1;
}

// Succeeds without an earlier init too, because deleting null does nothing. Resetting g makes the
// next init start from defaults.
int VT_ExitBoard() {
    LogCall("VT_ExitBoard");
    delete g;
    g = nullptr;
    return 1;
}

int VT_SetVideoSource(int source) {
    LogCall("VT_SetVideoSource", QString::number(source));
    if (g)
        g->source = source;
    // The bool becomes 1 or 0, the same results the other calls give.
    return open();
}
int VT_GetVideoSource() {
    LogCall("VT_GetVideoSource");
    return g ? g->source : 0;
}
int VT_SetVideoRevolution(int width, int height) {
    LogCall("VT_SetVideoRevolution", QStringLiteral("%1, %2").arg(width).arg(height));
    // Unlike the source, the size is refused outright while the board is not running.
    if (!open())
        return 0;
    g->board.setSize(QSize(width, height));
    return 1;
}
int VT_GetImageWidth() {
    LogCall("VT_GetImageWidth");
    return g ? g->board.size().width() : 0;
}
int VT_GetImageHeight() {
    LogCall("VT_GetImageHeight");
    return g ? g->board.size().height() : 0;
}
// The standard is only logged; the result says whether the board runs.
int VT_SetVideoStandard(int standard) {
    LogCall("VT_SetVideoStandard", QString::number(standard));
    return open();
}
int VT_SetBrightness(int v) {
    LogCall("VT_SetBrightness", QString::number(v));
    return g ? setColour(g->bright, v) : 0;
}
int VT_SetContrast(int v) {
    LogCall("VT_SetContrast", QString::number(v));
    return g ? setColour(g->contrast, v) : 0;
}
int VT_SetHue(int v) {
    LogCall("VT_SetHue", QString::number(v));
    return g ? setColour(g->hue, v) : 0;
}
int VT_SetSaturation(int v) {
    LogCall("VT_SetSaturation", QString::number(v));
    return g ? setColour(g->saturation, v) : 0;
}
int VT_GetBrightness(int* v, int* mn, int* mx, int* d) {
    LogCall("VT_GetBrightness");
    return g ? getColour(g->bright, v, mn, mx, d) : 0;
}
int VT_GetContrast(int* v, int* mn, int* mx, int* d) {
    LogCall("VT_GetContrast");
    return g ? getColour(g->contrast, v, mn, mx, d) : 0;
}
int VT_GetHue(int* v, int* mn, int* mx, int* d) {
    LogCall("VT_GetHue");
    return g ? getColour(g->hue, v, mn, mx, d) : 0;
}
int VT_GetSaturation(int* v, int* mn, int* mx, int* d) {
    LogCall("VT_GetSaturation");
    return g ? getColour(g->saturation, v, mn, mx, d) : 0;
}
int VT_SetVtSharpness(int v) {
    LogCall("VT_SetVtSharpness", QString::number(v));
    return open();
}
int VT_ScaleToWindow(bool* scale) {
    // A null pointer is logged as false; the test must come before the dereference.
    LogCall("VT_ScaleToWindow", scale && *scale ? QStringLiteral("true") : QStringLiteral("false"));
    return open();
}
int VT_SetProgressive(bool on) {
    LogCall("VT_SetProgressive", on ? QStringLiteral("true") : QStringLiteral("false"));
    return open();
}
int VT_SaveFileToBMP(const char* file) {
    LogCall("VT_SaveFileToBMP", simcard::Str(file));
    // The order matters: open() proves g is not null before the board is used, and a null file
    // name gives 0 without reaching saveBmp().
    return open() && file && g->board.saveBmp(QString::fromUtf8(file)) ? 1 : 0;
}
// mode appears in the log only and does not affect the recording.
int VT_StartMPGCap(const char* file, int mode) {
    LogCall("VT_StartMPGCap", simcard::Str(file) + QStringLiteral(", %1").arg(mode));
    return open() && file && g->board.startRecording(QString::fromUtf8(file)) ? 1 : 0;
}
int VT_StopMPGCap() {
    LogCall("VT_StopMPGCap");
    return open() && g->board.stopRecording() ? 1 : 0;
}
int VT_SetFullScreenDisplay() {
    LogCall("VT_SetFullScreenDisplay");
    if (!open())
        return 0;
    g->board.fullScreen();
    return 1;
}
int VT_Freeze() {
    LogCall("VT_Freeze");
    // The frozen state is passed on even to a board that is not running, although the result is
    // then 0.
    if (g)
        g->board.setFrozen(true);
    return open();
}
int VT_UnFreeze() {
    LogCall("VT_UnFreeze");
    if (g)
        g->board.setFrozen(false);
    return open();
}
int VT_VideoPropertyDlg() {
    LogCall("VT_VideoPropertyDlg");
    return open();
}
