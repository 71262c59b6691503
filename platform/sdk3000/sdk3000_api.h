// The SDK3000 card library (sdk3000_7130). Results: 0 is success. The display window is the host's QWidget.
#pragma once

#include <cstdint>

// Describes the card library's interface once, as a macro list that a user of the header expands
// into whatever it needs, such as the declarations in the simulation. Sdk3000OsdFont is the font
// record that the two OSD calls take by pointer. Its order and widths are a binary layout shared
// by caller and library: nine 32-bit fields (36 bytes) followed by 32 characters, 68 bytes in all.
struct Sdk3000OsdFont {
    int32_t height, width, weight, spacing, italic, underline, strikeOut;
    uint32_t bkColor, textColor;
    char faceName[32];
};

// X receives the result type, the name and the parameter list. The list keeps its own parentheses
// so that its commas do not split it into more macro arguments: with X(r, n, a) defined as "r n
// a;", the VCAGetDevNum entry becomes "int VCAGetDevNum(int* count);". A changed signature here
// must be matched by the function's definition. Do not put a // comment inside the list, since the
// joined lines would make it swallow all entries after it. A names parameter points to rows of 128
// characters, so entry i starts at byte i * 128.
#define SDK3000_FUNCTIONS(X)                                                                                 \
    X(int, VCAInitSdk, ())                                                                                   \
    X(int, VCAUnInitSdk, ())                                                                                 \
    X(int, VCAGetDevNum, (int* count))                                                                       \
    X(int, VCAEnumAudioCaptureDev, (int device, char(*names)[128], int* count))                              \
    X(int, VCAConnectDevice,                                                                                 \
      (int device, int overlay, void* window, int* size, int port, int frameRate, int mode))                 \
    X(int, VCADisConnectDevice, (int device))                                                                \
    X(int, VCASetVideoStandard, (int device, int code))                                                      \
    X(int, VCAGetVideoStandard, (int device, int* code, int* reserved))                                      \
    X(int, VCASetTextOSD,                                                                                    \
      (int device, int show, const char* text, int x, int y, int transparent, const Sdk3000OsdFont* font,    \
       void* window))                                                                                        \
    X(int, VCASetDateTimeOSD,                                                                                \
      (int device, int show, int x, int y, int transparent, const Sdk3000OsdFont* font, void* window))       \
    X(int, VCASetWindowPos, (int device, int x, int y, int width, int height))                               \
    X(int, VCACapturePicture, (int device, const char* file, int a, int b, int quality, int c, int d))       \
    X(int, VCASetCaptureFile, (int device, const char* file))                                                \
    X(int, VCAStartCapture, (int device))                                                                    \
    X(int, VCAStopCapture, (int device))                                                                     \
    X(int, VCAIsFullSrcMode, (int device, int* mode))                                                        \
    X(int, VCASetFullScreen, (int device, int on))                                                           \
    X(int, VCAEnumVideoCompressor, (int device, char(*names)[128], int* count))                              \
    X(int, VCASwitchVideoSource, (int device, int port, int applyStandard))                                  \
    X(int, VCASetCurrentAudioCompressorNum, (int device, int number))                                        \
    X(int, VCAGetVideoPropertyValue, (int device, int property, int* block))                                 \
    X(int, VCASetVideoPropertyValue, (int device, int property, int value))                                  \
    X(int, VCASetFrameRate, (int device, int frameRate))                                                     \
    X(int, VCADisplayPropertyDialogs, (int device, int number, void* window, const char* caption))
