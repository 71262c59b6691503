// The DGC133 card library (RGBEASY). Results: 0 is success. The frame-captured callback runs on the
// library's thread.
#pragma once

#include <cstdint>

// Describes the pixels but does not hold them: the callback and RGBSaveBitmapA take the pointer
// separately, so the two must be kept together.
struct RgbBitmapInfo {
    int32_t width, height, bitCount, stride; // top-down rows
};

// The last parameter has the type of the value registered through RGBSetFrameCapturedFn. State
// shared with other threads needs locking in the callback.
typedef void (*RgbFrameCapturedFn)(void* window, uintptr_t input, const RgbBitmapInfo* info, const void* bits,
                                   uintptr_t user);

// Each entry gives result type, name and parameter list, and the user of the list supplies X. The
// parentheses around the parameters keep their commas inside one macro argument. Because the
// return value is the result code, RGBLoad and RGBOpenInput deliver their handles through a
// pointer.
#define RGBEASY_FUNCTIONS(X)                                                                                 \
    X(uint32_t, RGBLoad, (uintptr_t * library))                                                              \
    X(uint32_t, RGBFree, (uintptr_t library))                                                                \
    X(uint32_t, RGBOpenInput, (uint32_t index, uintptr_t * input))                                           \
    X(uint32_t, RGBCloseInput, (uintptr_t input))                                                            \
    X(uint32_t, RGBSetWindow, (uintptr_t input, void* window))                                               \
    X(uint32_t, RGBSetFrameDropping, (uintptr_t input, uint32_t frames))                                     \
    X(uint32_t, RGBSetDMADirect, (uintptr_t input, int32_t on))                                              \
    X(uint32_t, RGBSetPixelFormat, (uintptr_t input, uint32_t format))                                       \
    X(uint32_t, RGBSetFrameCapturedFn, (uintptr_t input, RgbFrameCapturedFn fn, uintptr_t user))             \
    X(uint32_t, RGBStartCapture, (uintptr_t input))                                                          \
    X(uint32_t, RGBStopCapture, (uintptr_t input))                                                           \
    X(uint32_t, RGBSaveBitmapA,                                                                              \
      (uintptr_t input, const RgbBitmapInfo* info, const void* bits, const char* file))
