// Simulated OK series board library. Live capture by buffer runs the host's sequence callbacks on
// the library's own thread, one call per new frame of the simulated source.
#include "platform/cardapi.h"
#include "platform/okapi32/okapi32_api.h"
#include "platform/simcard/simboard.h"

#include <QImage>
#include <QMutex>
#include <atomic>
#include <cstring>
#include <thread>

OKAPI32_FUNCTIONS(SD_CARDAPI_DECLARE)

using simcard::LogCall;

namespace {
// Not 0, because a board handle of 0 means no board.
constexpr intptr_t kBoard = 1;
const QSize kSize(768, 576);

// The one simulated board with its sequence thread. A capture call starts the thread, which
// watches the grabber's frame counter and calls the host back; okStopCapture ends it. The lock
// guards the three callback pointers, which the host may replace while the thread runs, and the
// atomic flag tells the thread to leave its loop.
struct State {
    simcard::SimBoard board{QStringLiteral("ok系列采集卡"), kSize, 25};
    QMutex lock;
    OkSeqStart start = nullptr;
    OkSeqFrame frame = nullptr;
    OkSeqEnd end = nullptr;
    std::thread sequence;
    std::atomic<bool> running{false};
    int32_t lastError = 0;

    void startSequence() {
        // The earlier thread must be joined first: assigning to a std::thread that is still
        // joinable terminates the program.
        stopSequence();
        running = true;
        sequence = std::thread([this] {
            OkSeqStart s;
            {
                // Each callback pointer is copied under the lock and called after the lock is
                // released, so a callback can itself call okSetSeqCallback without deadlocking.
                QMutexLocker l(&lock);
                s = start;
            }
            if (s)
                s(kBoard);
            int32_t n = 0;
            // Starting from the current count means frames received before the sequence began do
            // not trigger a call.
            qint64 seen = board.grabber().framesReceived();
            while (running.load()) {
                const qint64 now = board.grabber().framesReceived();
                // Compares counts rather than queuing frames: if the counter goes from 10 to 13
                // between two looks, the host gets one call, not three, and converts the latest
                // frame.
                if (now == seen) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                seen = now;
                OkSeqFrame f;
                {
                    QMutexLocker l(&lock);
                    f = frame;
                }
                // The number grows only when a callback is set, so the first call gets 1 and the
                // end callback receives the number of calls made.
                if (f)
                    f(kBoard, ++n);
            }
            OkSeqEnd e;
            {
                QMutexLocker l(&lock);
                e = end;
            }
            if (e)
                e(kBoard, n);
        });
    }
    void stopSequence() {
        // The flag has to be cleared before the join, or the loop would never end. The join also
        // waits for the end callback, so no callback runs after this returns. It must be called
        // from a thread other than the sequence thread, which cannot join itself.
        running = false;
        if (sequence.joinable())
            sequence.join();
    }
};
// Created by the first okOpenBoard; until then isBoard rejects every handle.
State* g = nullptr;
bool isBoard(intptr_t board) {
    return g && board == kBoard && g->board.running();
}

// SCOPEDESK_SIMCARD_OKFAULT makes one step of the opening fail: "ntdriver" (no service driver),
// "vxd" (no board and no static driver), "buffer" (no pre-allocated buffer), "open1" to "open3"
// (the open fails with that last error).
QString fault() {
    // Read anew on each call, so a changed variable takes effect at the next library call.
    return qEnvironmentVariable("SCOPEDESK_SIMCARD_OKFAULT");
}
// Counts okSetNTDriver calls within one opening; okGetSlotBoard resets it.
int g_ntCalls = 0;

QImage frameImage() {
    // Scaled to the fixed size when the source differs, since okConvertRect copies exactly 768 by
    // 576 pixels. The image is null when there is no frame yet.
    QImage img = g->board.grabber().latestFrame().image;
    if (!img.isNull() && img.size() != kSize)
        img = img.scaled(kSize);
    return img;
}
} // namespace

int32_t okGetSlotBoard(int16_t* list) {
    LogCall("okGetSlotBoard");
    g_ntCalls = 0; // every opening starts here
    const int n = simcard::BoardAbsent() || fault() == QLatin1String("vxd") ? 0 : 1;
    if (list && n)
        list[0] = 0;
    return n;
}
int32_t okGetAvailBuffer(void** base, uint32_t* size) {
    LogCall("okGetAvailBuffer");
    if (base)
        *base = nullptr;
    // A missing buffer shows only as size 0; the result is 1 either way. Otherwise the size is 16
    // << 20 = 16777216 bytes.
    if (size)
        *size = simcard::BoardAbsent() || fault() == QLatin1String("buffer") ? 0 : 16u << 20;
    return 1;
}
int32_t okSetNTDriver(int16_t mode) {
    LogCall("okSetNTDriver", QString::number(mode));
    ++g_ntCalls;
    if (fault() == QLatin1String("ntdriver"))
        return 0;
    // With the "vxd" fault, odd calls of an opening succeed and even ones return -1: the first
    // gives 1, the second -1.
    if (fault() == QLatin1String("vxd"))
        return g_ntCalls % 2 == 0 ? -1 : 1;
    return 1;
}
int32_t okSetStaticVxD(int16_t mode) {
    LogCall("okSetStaticVxD", QString::number(mode));
    return fault() == QLatin1String("vxd") ? 0 : 1;
}
intptr_t okOpenBoard(int32_t* index) {
    LogCall("okOpenBoard", QString::number(index ? *index : 0));
    if (!g)
        g = new State;
    if (simcard::BoardAbsent() || fault() == QLatin1String("vxd")) {
        g->lastError = 1;
        return 0;
    }
    if (fault().startsWith(QLatin1String("open"))) {
        // The digit after "open" becomes the last error: "open2" stores 2, which okGetLastError
        // then returns.
        g->lastError = fault().mid(4).toInt();
        return 0;
    }
    if (!g->board.start()) {
        g->lastError = 3;
        return 0;
    }
    if (index)
        *index = 0;
    return kBoard;
}
int32_t okGetLastError() {
    LogCall("okGetLastError");
    return g ? g->lastError : 1;
}
int32_t okGetTypeCode(intptr_t board, char* name) {
    LogCall("okGetTypeCode", QString::number(board));
    // The caller's buffer needs at least 7 bytes: six characters and the terminating zero.
    if (name)
        std::strcpy(name, "OK-SIM");
    return isBoard(board) ? 0x5A : 0;
}
int32_t okSetConvertParam(intptr_t board, int32_t which, int32_t value) {
    LogCall("okSetConvertParam", QStringLiteral("%1, %2, %3").arg(board).arg(which).arg(value));
    // The value is logged but not stored; 0 means accepted here, unlike the calls that return 1
    // for success.
    return isBoard(board) ? 0 : -1;
}
int32_t okSetVideoParam(intptr_t board, int32_t which, int32_t value) {
    LogCall("okSetVideoParam", QStringLiteral("%1, %2, %3").arg(board).arg(which).arg(value));
    return isBoard(board) ? 0 : -1;
}
int32_t okSetCaptureParam(intptr_t board, int32_t which, int32_t value) {
    LogCall("okSetCaptureParam", QStringLiteral("%1, %2, %3").arg(board).arg(which).arg(value));
    if (!isBoard(board))
        return -1;
    // The answers are fixed whatever value is passed, so a query with OK_GETCURRENT and an attempt
    // to set both return RGB8888 at 32 bits. okConvertRect depends on that format, with its 4
    // bytes per pixel.
    switch (which) {
    case OK_CAPTURE_TARGETFORM:
        return 4;
    case OK_CAPTURE_BITS:
        return 32;
    case OK_CAPTURE_FRAMEFIELD:
        return 1;
    default:
        return 0;
    }
}
int32_t okGetTargetRect(intptr_t board, intptr_t target, OkRect* rect) {
    LogCall("okGetTargetRect", QStringLiteral("%1, %2").arg(board).arg(target));
    if (!isBoard(board))
        return 0;
    if (rect)
        *rect = OkRect{0, 0, kSize.width(), kSize.height()};
    // The result is the pixel format code, the same 4 that okSetCaptureParam gives for the target
    // format.
    return 4;
}
int32_t okSetToWndRect(intptr_t board, void* window) {
    LogCall("okSetToWndRect", QStringLiteral("%1, %2").arg(board).arg(simcard::Win(window)));
    return isBoard(board) ? 1 : 0;
}
int32_t okSetSeqCallback(intptr_t board, OkSeqStart start, OkSeqFrame frame, OkSeqEnd end) {
    LogCall("okSetSeqCallback", QStringLiteral("%1, %2").arg(board).arg(start ? "callbacks" : "none"));
    if (!isBoard(board))
        return 0;
    // The running thread picks up a new frame callback at its next frame, but a new start callback
    // is called only when the next sequence starts. Null pointers detach the host.
    QMutexLocker l(&g->lock);
    g->start = start;
    g->frame = frame;
    g->end = end;
    return 1;
}
int32_t okCaptureByBuffer(intptr_t board, intptr_t target, int32_t start, int32_t count) {
    LogCall("okCaptureByBuffer",
            QStringLiteral("%1, %2, %3, %4").arg(board).arg(target).arg(start).arg(count));
    if (!isBoard(board))
        return 0;
    // Restarts a sequence that is already running, with numbering from 1 again. The start and
    // count arguments do not limit it; it runs until okStopCapture.
    g->startSequence();
    return 1;
}
int32_t okCaptureByBufferEx(intptr_t board, int32_t mode, const char* file, int32_t start, int32_t count) {
    LogCall("okCaptureByBufferEx", QStringLiteral("%1, %2, %3, %4, %5")
                                       .arg(board)
                                       .arg(mode)
                                       .arg(simcard::Str(file))
                                       .arg(start)
                                       .arg(count));
    if (!isBoard(board) || !file)
        return 0;
    // "name,codec": the codec suffix chooses the encoder; the file is the part before it.
    QString name = QString::fromUtf8(file);
    // "a.avi,xyz" records to "a.avi". The last comma is the separator, and a comma in first place
    // is left alone so that the name cannot become empty.
    const int comma = name.lastIndexOf(QLatin1Char(','));
    if (comma > 0)
        name.truncate(comma);
    if (!g->board.startRecording(name))
        return 0;
    // A live sequence carries on undisturbed while recording; only without one is a new sequence
    // started.
    if (!g->running.load())
        g->startSequence();
    return 1;
}
int32_t okStopCapture(intptr_t board) {
    LogCall("okStopCapture", QString::number(board));
    if (!isBoard(board))
        return 0;
    // Ends the recording as well as the live sequence, since both kinds of capture share this stop
    // call.
    if (g->board.grabber().isRecording())
        g->board.stopRecording();
    g->stopSequence();
    return 1;
}
int32_t okConvertRect(intptr_t board, void* target, int32_t, intptr_t, int32_t, int32_t) {
    // Called once per frame from the sequence callback: not logged.
    if (!isBoard(board) || !target)
        return 0;
    const QImage img = frameImage();
    if (img.isNull())
        return 0;
    // 768 * 4 = 3072 bytes per row, packed from the top row down, so the target must hold 3072 *
    // 576 = 1769472 bytes.
    const int rowBytes = kSize.width() * 4;
    for (int y = 0; y < kSize.height(); ++y)
        std::memcpy(static_cast<char*>(target) + qsizetype(y) * rowBytes, img.constScanLine(y), rowBytes);
    return 1;
}
int32_t okGetBufferSize(intptr_t board, void** base, uint32_t* size) {
    LogCall("okGetBufferSize", QString::number(board));
    if (base)
        *base = nullptr;
    if (size)
        *size = 16u << 20;
    // The result tells whether a sequence is running; base and size are filled in regardless.
    return isBoard(board) && g->running.load() ? 1 : 0;
}
int32_t okSaveImageFile(intptr_t board, const char* file, int32_t first, intptr_t source, int32_t start,
                        int32_t count) {
    LogCall("okSaveImageFile", QStringLiteral("%1, %2, %3, %4, %5, %6")
                                   .arg(board)
                                   .arg(simcard::Str(file))
                                   .arg(first)
                                   .arg(source == 1 ? QStringLiteral("1") : QStringLiteral("block"))
                                   .arg(start)
                                   .arg(count));
    if (!isBoard(board) || !file)
        return 0;
    QImage img;
    // A source of 1 means the board's current frame; any other non-zero value is taken as the
    // address of an OkBlockInfo, which must be valid during the call.
    if (source == 1) {
        img = frameImage();
    } else if (source != 0) {
        const auto* b = reinterpret_cast<const OkBlockInfo*>(source);
        // Only 32-bit blocks with pixels and a positive size are used. The QImage merely wraps the
        // caller's memory, so copy() gives it pixels of its own.
        if (b->bits == 32 && b->pixels && b->width > 0 && b->height > 0)
            img = QImage(static_cast<const uchar*>(b->pixels), b->width, b->height, b->width * 4,
                         QImage::Format_RGB32)
                      .copy();
    }
    return sd::SaveBitmap24(img, QString::fromUtf8(file)) ? 1 : 0;
}
int32_t okOpenSetParamDlg(intptr_t board, void* window) {
    LogCall("okOpenSetParamDlg", QStringLiteral("%1, %2").arg(board).arg(simcard::Win(window)));
    return isBoard(board) ? 1 : 0;
}
