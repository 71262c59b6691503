// Simulated DGC133 card library. Inputs are numbered from 1; opening an open input again returns it.
// Capture delivers frames to the registered callback on the library's own thread.
#include "platform/cardapi.h"
#include "platform/rgbeasy/rgbeasy_api.h"
#include "platform/simcard/simboard.h"

#include <QImage>
#include <QMap>
#include <atomic>
#include <thread>

// Implements the RGB calls on top of one SimBoard per open input, and logs each call before acting
// on it. RGBOpenInput starts a board and hands out a number, which the other input calls look up
// in g_inputs. A callback must be registered before RGBStartCapture, whose thread then polls the
// board's grabber and passes new frames on until it is stopped. Results are 0 for success and
// non-zero for failure. g_inputs has no lock, and the capture loop itself works from its own Input
// pointer instead of the map.
RGBEASY_FUNCTIONS(SD_CARDAPI_DECLARE)

using simcard::LogCall;

namespace {
struct Input {
    simcard::SimBoard board{QStringLiteral("DGC133"), QSize(1280, 720), 25};
    void* window = nullptr;
    RgbFrameCapturedFn fn = nullptr;
    uintptr_t user = 0;
    std::thread capture;
    std::atomic<bool> capturing{false};
    // Clears the flag, then waits for the loop to notice it, so no callback is running once this
    // returns. It must not be reached from inside the callback, because a thread cannot join
    // itself. Calling it with no thread running does nothing.
    void stopCapture() {
        capturing = false;
        if (capture.joinable())
            capture.join();
    }
    // The thread holds a raw pointer to this Input, so it has to end before the members are
    // destroyed.
    ~Input() { stopCapture(); }
};
uintptr_t g_loads = 0;
QMap<uintptr_t, Input*> g_inputs;
uintptr_t g_next = 1;
Input* input(uintptr_t h) {
    return g_inputs.value(h, nullptr);
}
QString H(uintptr_t h) {
    return QString::number(h);
}
} // namespace

uint32_t RGBLoad(uintptr_t* library) {
    LogCall("RGBLoad");
    if (simcard::BoardAbsent())
        return 1;
    // Tokens count up from 1, which leaves 0 as the value RGBFree rejects.
    if (library)
        *library = ++g_loads;
    return 0;
}
uint32_t RGBFree(uintptr_t library) {
    LogCall("RGBFree", H(library));
    return library ? 0 : 1;
}
uint32_t RGBOpenInput(uint32_t index, uintptr_t* handle) {
    LogCall("RGBOpenInput", QString::number(index));
    if (simcard::BoardAbsent() || !handle || index != 0)
        return 1;
    // The old value of *handle is read here, so the caller must set it to 0 or to an earlier
    // handle before the call.
    if (*handle && input(*handle))
        return 0;
    auto* in = new Input;
    if (!in->board.start()) {
        delete in;
        return 2;
    }
    *handle = g_next++;
    g_inputs.insert(*handle, in);
    return 0;
}
uint32_t RGBCloseInput(uintptr_t handle) {
    LogCall("RGBCloseInput", H(handle));
    // take() removes the entry and yields null for an unknown handle, so a second close returns 1.
    Input* in = g_inputs.take(handle);
    delete in;
    return in ? 0 : 1;
}
uint32_t RGBSetWindow(uintptr_t handle, void* window) {
    LogCall("RGBSetWindow", H(handle) + QStringLiteral(", ") + simcard::Win(window));
    Input* in = input(handle);
    if (!in)
        return 1;
    in->window = window;
    in->board.showIn(window);
    return 0;
}
uint32_t RGBSetFrameDropping(uintptr_t handle, uint32_t frames) {
    LogCall("RGBSetFrameDropping", H(handle) + QStringLiteral(", %1").arg(frames));
    return input(handle) ? 0 : 1;
}
uint32_t RGBSetDMADirect(uintptr_t handle, int32_t on) {
    LogCall("RGBSetDMADirect", H(handle) + QStringLiteral(", %1").arg(on));
    return input(handle) ? 0 : 1;
}
uint32_t RGBSetPixelFormat(uintptr_t handle, uint32_t format) {
    LogCall("RGBSetPixelFormat", H(handle) + QStringLiteral(", %1").arg(format));
    return input(handle) ? 0 : 1;
}
uint32_t RGBSetFrameCapturedFn(uintptr_t handle, RgbFrameCapturedFn fn, uintptr_t user) {
    LogCall("RGBSetFrameCapturedFn",
            H(handle) + (fn ? QStringLiteral(", fn, ") : QStringLiteral(", none, ")) + QString::number(user));
    Input* in = input(handle);
    if (!in)
        return 1;
    in->fn = fn;
    in->user = user;
    return 0;
}
uint32_t RGBStartCapture(uintptr_t handle) {
    LogCall("RGBStartCapture", H(handle));
    Input* in = input(handle);
    if (!in || !in->fn)
        return 1;
    // Assigning to a std::thread that is still joinable terminates the program, so a repeated
    // start first ends the previous loop.
    in->stopCapture();
    in->capturing = true;
    in->capture = std::thread([in, handle] {
        // No frame count equals -1, so the first available image is delivered whatever the count
        // is.
        qint64 seen = -1;
        while (in->capturing.load()) {
            const qint64 n = in->board.grabber().framesReceived();
            const QImage img = in->board.grabber().latestFrame().image;
            if (n == seen || img.isNull()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            seen = n;
            const RgbBitmapInfo info{img.width(), img.height(), 32, int32_t(img.bytesPerLine())};
            if (in->fn)
                in->fn(in->window, handle, &info, img.constBits(), in->user);
            // 40 ms matches the board's 25 frames per second (1000 / 25).
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });
    return 0;
}
uint32_t RGBStopCapture(uintptr_t handle) {
    LogCall("RGBStopCapture", H(handle));
    Input* in = input(handle);
    if (!in)
        return 1;
    in->stopCapture();
    return 0;
}
uint32_t RGBSaveBitmapA(uintptr_t handle, const RgbBitmapInfo* info, const void* bits, const char* file) {
    LogCall("RGBSaveBitmapA", H(handle) + QStringLiteral(", ") + simcard::Str(file));
    if (!input(handle) || !info || !bits || !file || info->bitCount != 32)
        return 1;
    // The QImage wraps the caller's memory without copying it, so bits must stay readable for
    // stride * height bytes until the save is done; 720 rows of 5120 bytes need 3,686,400.
    const QImage img(static_cast<const uchar*>(bits), info->width, info->height, info->stride,
                     QImage::Format_RGB32);
    return sd::SaveBitmap24(img, QString::fromUtf8(file)) ? 0 : 1;
}
