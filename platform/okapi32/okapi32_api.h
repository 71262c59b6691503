// The OK series board library (okapi32). A board handle of 0 means no board. The library draws
// nothing itself: its sequence callbacks (on its own thread) let the host convert frames.
#pragma once

#include <cstdint>

// Parameter codes used with okSetCaptureParam / okSetVideoParam; the value -1 asks for the current one.
enum : int32_t {
    OK_GETCURRENT = -1,
    OK_CAPTURE_TARGETFORM = 3, // pixel format code of the target: 2 RGB565, 3 RGB555, 4 RGB8888
    OK_CAPTURE_BITS = 4,       // bits per pixel of the target
    OK_CAPTURE_FRAMEFIELD = 10 // 0: field capture
};

struct OkRect {
    int32_t left, top, right, bottom;
};

// A memory block given to the library as a save source (instead of a buffer number).
struct OkBlockInfo {
    int32_t width, height;
    int16_t bits, format;
    void* pixels;
    void* palette;
};

typedef int (*OkSeqStart)(intptr_t board);
typedef int (*OkSeqFrame)(intptr_t board, int32_t number);
typedef int (*OkSeqEnd)(intptr_t board, int32_t count);

#define OKAPI32_FUNCTIONS(X)                                                                                 \
    X(int32_t, okGetSlotBoard, (int16_t * list))                                                             \
    X(int32_t, okGetAvailBuffer, (void** base, uint32_t* size))                                              \
    X(int32_t, okSetNTDriver, (int16_t mode))                                                                \
    X(int32_t, okSetStaticVxD, (int16_t mode))                                                               \
    X(intptr_t, okOpenBoard, (int32_t * index))                                                              \
    X(int32_t, okGetLastError, ())                                                                           \
    X(int32_t, okGetTypeCode, (intptr_t board, char* name))                                                  \
    X(int32_t, okSetConvertParam, (intptr_t board, int32_t which, int32_t value))                            \
    X(int32_t, okSetVideoParam, (intptr_t board, int32_t which, int32_t value))                              \
    X(int32_t, okSetCaptureParam, (intptr_t board, int32_t which, int32_t value))                            \
    X(int32_t, okGetTargetRect, (intptr_t board, intptr_t target, OkRect * rect))                            \
    X(int32_t, okSetToWndRect, (intptr_t board, void* window))                                               \
    X(int32_t, okSetSeqCallback, (intptr_t board, OkSeqStart start, OkSeqFrame frame, OkSeqEnd end))         \
    X(int32_t, okCaptureByBuffer, (intptr_t board, intptr_t target, int32_t start, int32_t count))           \
    X(int32_t, okCaptureByBufferEx,                                                                          \
      (intptr_t board, int32_t mode, const char* file, int32_t start, int32_t count))                        \
    X(int32_t, okStopCapture, (intptr_t board))                                                              \
    X(int32_t, okConvertRect,                                                                                \
      (intptr_t board, void* target, int32_t first, intptr_t source, int32_t start, int32_t count))          \
    X(int32_t, okGetBufferSize, (intptr_t board, void** base, uint32_t* size))                               \
    X(int32_t, okSaveImageFile,                                                                              \
      (intptr_t board, const char* file, int32_t first, intptr_t source, int32_t start, int32_t count))      \
    X(int32_t, okOpenSetParamDlg, (intptr_t board, void* window))
