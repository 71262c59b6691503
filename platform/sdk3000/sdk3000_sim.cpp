// Simulated SDK3000 card library. Connect may come before VCAInitSdk; the picture shows only once
// a display window is given.
#include "platform/cardapi.h"
#include "platform/sdk3000/sdk3000_api.h"
#include "platform/simcard/simboard.h"

#include <cstring>

// Implements the VCA calls over a single State that holds the simulated board and the settings the
// host can read back. Each call is logged first, then most of them check connected() and return -1
// when there is no connection. VCAInitSdk or VCAConnectDevice creates the State, whichever comes
// first, and VCAUnInitSdk destroys it. Picture, recording and full-screen work is passed to the
// SimBoard, while several setters only log their arguments and report whether a device is
// connected.
SDK3000_FUNCTIONS(SD_CARDAPI_DECLARE)

using simcard::LogCall;

namespace {
// Everything here returns to these defaults when the State is deleted and created again.
struct State {
    simcard::SimBoard board{QStringLiteral("SDK3000"), QSize(720, 576), 25};
    bool connected = false;
    int fullScreen = 0;
    QString captureFile;
    int standard = 32;
    // Indexed by property number 0 to 4; the last one uses a signed range, hence its negative
    // start value.
    int props[5] = {128, 68, 0, 64, -5};
};
State* g = nullptr;
// Creates the State on first use, which is what lets a connect precede VCAInitSdk.
State& st() {
    if (!g)
        g = new State;
    return *g;
}
// Tests g first, so callers may use g freely once this has returned true.
bool connected(int device) {
    return g && g->connected && device >= 0;
}
} // namespace

int VCAInitSdk() {
    LogCall("VCAInitSdk");
    st();
    return 0;
}
int VCAUnInitSdk() {
    LogCall("VCAUnInitSdk");
    // Deleting the State also runs the SimBoard destructor, which removes its windows and stops
    // the source. A second call deletes a null pointer and does nothing.
    delete g;
    g = nullptr;
    return 0;
}
int VCAGetDevNum(int* count) {
    LogCall("VCAGetDevNum");
    if (count)
        *count = simcard::BoardAbsent() ? 0 : 1;
    return 0;
}
int VCAEnumAudioCaptureDev(int device, char (*names)[128], int* count) {
    LogCall("VCAEnumAudioCaptureDev", QString::number(device));
    // Reports an empty list, so names is left untouched.
    if (count)
        *count = 0;
    (void)names;
    return 0;
}
int VCAConnectDevice(int device, int overlay, void* window, int* size, int port, int frameRate, int mode) {
    LogCall("VCAConnectDevice", QStringLiteral("%1, %2, %3, %4x%5, %6, %7, %8")
                                    .arg(device)
                                    .arg(overlay)
                                    .arg(simcard::Win(window))
                                    .arg(size ? size[0] : 0)
                                    .arg(size ? size[1] : 0)
                                    .arg(port)
                                    .arg(frameRate)
                                    .arg(mode));
    // Only device 0 exists, and a failed connect leaves the connected flag as it was.
    if (simcard::BoardAbsent() || device != 0)
        return -1;
    State& s = st();
    // Applied before start() so that the source comes up in the requested size. A null size, or
    // one with a zero or negative side, keeps the current one, which is 720x576 at first.
    if (size && size[0] > 0 && size[1] > 0)
        s.board.setSize(QSize(size[0], size[1]));
    if (!s.board.start())
        return -1;
    // A null window still connects: the source runs, but no picture is drawn.
    s.board.showIn(window);
    s.connected = true;
    return 0;
}
int VCADisConnectDevice(int device) {
    LogCall("VCADisConnectDevice", QString::number(device));
    if (!g)
        return -1;
    // Only the picture is removed. The source keeps running and the settings stay in the State, so
    // a later connect finds the board already started.
    g->board.showIn(nullptr);
    g->connected = false;
    return 0;
}
int VCASetVideoStandard(int device, int code) {
    LogCall("VCASetVideoStandard", QStringLiteral("%1, %2").arg(device).arg(code));
    if (!connected(device))
        return -1;
    // Kept only to be read back by VCAGetVideoStandard, which gives 32 until a code is set.
    g->standard = code;
    return 0;
}
int VCAGetVideoStandard(int device, int* code, int* reserved) {
    LogCall("VCAGetVideoStandard", QString::number(device));
    if (!connected(device))
        return -1;
    if (code)
        *code = g->standard;
    if (reserved)
        *reserved = 0;
    return 0;
}
int VCASetTextOSD(int device, int show, const char* text, int x, int y, int transparent,
                  const Sdk3000OsdFont*, void* window) {
    LogCall("VCASetTextOSD", QStringLiteral("%1, %2, %3, %4, %5, %6, %7")
                                 .arg(device)
                                 .arg(show)
                                 .arg(simcard::Str(text))
                                 .arg(x)
                                 .arg(y)
                                 .arg(transparent)
                                 .arg(simcard::Win(window)));
    // Nothing is drawn into the picture; the text appears only in the log.
    return connected(device) ? 0 : -1;
}
int VCASetDateTimeOSD(int device, int show, int x, int y, int transparent, const Sdk3000OsdFont*,
                      void* window) {
    LogCall("VCASetDateTimeOSD", QStringLiteral("%1, %2, %3, %4, %5, %6")
                                     .arg(device)
                                     .arg(show)
                                     .arg(x)
                                     .arg(y)
                                     .arg(transparent)
                                     .arg(simcard::Win(window)));
    return connected(device) ? 0 : -1;
}
int VCASetWindowPos(int device, int x, int y, int width, int height) {
    LogCall("VCASetWindowPos",
            QStringLiteral("%1, %2, %3, %4, %5").arg(device).arg(x).arg(y).arg(width).arg(height));
    return connected(device) ? 0 : -1;
}
int VCACapturePicture(int device, const char* file, int a, int b, int quality, int c, int d) {
    LogCall("VCACapturePicture", QStringLiteral("%1, %2, %3, %4, %5, %6, %7")
                                     .arg(device)
                                     .arg(simcard::Str(file))
                                     .arg(a)
                                     .arg(b)
                                     .arg(quality)
                                     .arg(c)
                                     .arg(d));
    // The checks run left to right, so the board is not touched without a connection or a file
    // name.
    return connected(device) && file && g->board.saveBmp(QString::fromUtf8(file)) ? 0 : -1;
}
int VCASetCaptureFile(int device, const char* file) {
    LogCall("VCASetCaptureFile", QStringLiteral("%1, %2").arg(device).arg(simcard::Str(file)));
    if (!connected(device) || !file)
        return -1;
    g->captureFile = QString::fromUtf8(file);
    return 0;
}
int VCAStartCapture(int device) {
    LogCall("VCAStartCapture", QString::number(device));
    // VCASetCaptureFile has to come first, because an empty file name makes this fail. The name is
    // kept afterwards, so the next start uses it again unless it is replaced.
    return connected(device) && !g->captureFile.isEmpty() && g->board.startRecording(g->captureFile) ? 0 : -1;
}
int VCAStopCapture(int device) {
    LogCall("VCAStopCapture", QString::number(device));
    // Blocks while the board finishes the file, and returns -1 if that does not succeed.
    return connected(device) && g->board.stopRecording() ? 0 : -1;
}
int VCAIsFullSrcMode(int device, int* mode) {
    LogCall("VCAIsFullSrcMode", QString::number(device));
    // The mode is written even when the call returns -1; without a State it is 0.
    if (mode)
        *mode = g ? g->fullScreen : 0;
    return connected(device) ? 0 : -1;
}
int VCASetFullScreen(int device, int on) {
    LogCall("VCASetFullScreen", QStringLiteral("%1, %2").arg(device).arg(on));
    if (!connected(device))
        return -1;
    // Switching on twice opens the window once, because the stored flag is checked. Switching off
    // needs no such check, as closing does nothing when no window is open.
    if (on && !g->fullScreen)
        g->board.fullScreen();
    else if (!on)
        g->board.closeFullScreen();
    g->fullScreen = on;
    return 0;
}
int VCAEnumVideoCompressor(int device, char (*names)[128], int* count) {
    LogCall("VCAEnumVideoCompressor", QString::number(device));
    // One row is written, so the caller's array needs at least one entry. The count matches what
    // was written: 1 with an array, 0 without. No connection is needed.
    if (names)
        std::strncpy(names[0], "XviD MPEG-4 Codec", 127);
    if (count)
        *count = names ? 1 : 0;
    return 0;
}
int VCASwitchVideoSource(int device, int port, int applyStandard) {
    LogCall("VCASwitchVideoSource", QStringLiteral("%1, %2, %3").arg(device).arg(port).arg(applyStandard));
    return connected(device) ? 0 : -1;
}
int VCASetCurrentAudioCompressorNum(int device, int number) {
    LogCall("VCASetCurrentAudioCompressorNum", QStringLiteral("%1, %2").arg(device).arg(number));
    return connected(device) ? 0 : -1;
}
int VCAGetVideoPropertyValue(int device, int property, int* block) {
    LogCall("VCAGetVideoPropertyValue", QStringLiteral("%1, %2").arg(device).arg(property));
    // The range check protects the five-element props array, and block must have room for four
    // ints.
    if (!connected(device) || property < 0 || property > 4 || !block)
        return -1;
    block[0] = g->props[property];
    // Before any change, property 4 yields -5, -10, 10, 1 and property 0 yields 128, 0, 255, 1.
    block[1] = property == 4 ? -10 : 0;
    block[2] = property == 4 ? 10 : 255;
    block[3] = 1;
    return 0;
}
int VCASetVideoPropertyValue(int device, int property, int value) {
    LogCall("VCASetVideoPropertyValue", QStringLiteral("%1, %2, %3").arg(device).arg(property).arg(value));
    if (!connected(device) || property < 0 || property > 4)
        return -1;
    // The value is stored as given and comes back in block[0] of VCAGetVideoPropertyValue.
    g->props[property] = value;
    return 0;
}
int VCASetFrameRate(int device, int frameRate) {
    LogCall("VCASetFrameRate", QStringLiteral("%1, %2").arg(device).arg(frameRate));
    return connected(device) ? 0 : -1;
}
