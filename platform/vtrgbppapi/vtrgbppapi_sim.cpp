// Simulated VT133 board library.
#include "platform/cardapi.h"
#include "platform/simcard/simboard.h"
#include "platform/vtrgbppapi/vtrgbppapi_api.h"

// The definitions below must match this list, not the VT220 one, although many names are the same.
VTRGBPPAPI_FUNCTIONS(SD_CARDAPI_DECLARE)

using simcard::LogCall;

namespace {
// Null before VT_InitBoard has created the board and after VT_ExitBoard. It can be set while the
// board is not running, which is why open() checks both.
simcard::SimBoard* g = nullptr;
bool open() {
    return g && g->running();
}
// Answers for the colour getters. Nothing is stored: the caller passes the value, and the range 0
// to 255 with default 128 is the same for each setting and channel. Null pointers are skipped, and
// the outputs are filled even when the result is 0.
int colour(int channel, int value, int* v, int* mn, int* mx, int* d) {
    (void)channel;
    if (v)
        *v = value;
    if (mn)
        *mn = 0;
    if (mx)
        *mx = 255;
    if (d)
        *d = 128;
    return open() ? 1 : 0;
}
} // namespace

int VT_InitBoard(void* window, int mode) {
    LogCall("VT_InitBoard", simcard::Win(window) + QStringLiteral(", %1").arg(mode));
    if (simcard::BoardAbsent())
        return 0;
    // An existing board is reused, so a second init only starts it again and shows it in the new
    // window.
    if (!g)
        g = new simcard::SimBoard(QStringLiteral("VT133"), QSize(1280, 720), 25);
    if (!g->start())
        return 0;
    g->showIn(window);
    return 1;
}
// Returns 1 with or without a board; the next init builds a new one.
int VT_ExitBoard() {
    LogCall("VT_ExitBoard");
    delete g;
    g = nullptr;
    return 1;
}
// The size is logged but not applied to the board.
int VT_SetDisplayWindowSize(int width, int height) {
    LogCall("VT_SetDisplayWindowSize", QStringLiteral("%1, %2").arg(width).arg(height));
    return open();
}
int VT_SaveFileToBMP(const char* file) {
    LogCall("VT_SaveFileToBMP", simcard::Str(file));
    // open() must come first, as it guards the use of g; a null file name also ends in 0.
    return open() && file && g->saveBmp(QString::fromUtf8(file)) ? 1 : 0;
}
int VT_StartMPGCap(const char* file, int mode) {
    LogCall("VT_StartMPGCap", simcard::Str(file) + QStringLiteral(", %1").arg(mode));
    return open() && file && g->startRecording(QString::fromUtf8(file)) ? 1 : 0;
}
int VT_StopMPGCap() {
    LogCall("VT_StopMPGCap");
    return open() && g->stopRecording() ? 1 : 0;
}
int VT_SetFullScreenDisplay() {
    LogCall("VT_SetFullScreenDisplay");
    if (!open())
        return 0;
    g->fullScreen();
    return 1;
}
int VT_Freeze() {
    LogCall("VT_Freeze");
    // Applied whenever a board exists, running or not; the result reports only whether it runs.
    if (g)
        g->setFrozen(true);
    return open();
}
int VT_UnFreeze() {
    LogCall("VT_UnFreeze");
    if (g)
        g->setFrozen(false);
    return open();
}
int VT_GetBrightness(int c, int* v, int* mn, int* mx, int* d) {
    LogCall("VT_GetBrightness", QString::number(c));
    return colour(c, 128, v, mn, mx, d);
}
int VT_GetContrast(int c, int* v, int* mn, int* mx, int* d) {
    LogCall("VT_GetContrast", QString::number(c));
    return colour(c, 128, v, mn, mx, d);
}
int VT_GetHue(int c, int* v, int* mn, int* mx, int* d) {
    LogCall("VT_GetHue", QString::number(c));
    return colour(c, 0, v, mn, mx, d);
}
int VT_GetSaturation(int c, int* v, int* mn, int* mx, int* d) {
    LogCall("VT_GetSaturation", QString::number(c));
    return colour(c, 128, v, mn, mx, d);
}
