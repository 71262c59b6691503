// The VT220 board library (VTImage). The display window is the host's QWidget.
#pragma once

#include <cstdint>

// Lists the library's functions once, as X(return type, name, parameter list); whoever expands the
// list supplies X and gets one expansion per entry. The parameter list keeps its own parentheses
// so that its commas stay inside one macro argument: for VT_SetVideoRevolution, X receives int,
// the name and (int width, int height). A changed entry needs the same change in the simulated
// definition. Each line but the last must end in a backslash, and a // comment between entries
// would swallow those after it. The parameter is spelled deflt because default is a keyword.
#define VTIMAGE_FUNCTIONS(X)                                                                                 \
    X(int, VT_InitBoard, (void* window, uint32_t* reserved))                                                 \
    X(int, VT_ExitBoard, ())                                                                                 \
    X(int, VT_SetVideoSource, (int source))                                                                  \
    X(int, VT_GetVideoSource, ())                                                                            \
    X(int, VT_SetVideoRevolution, (int width, int height))                                                   \
    X(int, VT_GetImageWidth, ())                                                                             \
    X(int, VT_GetImageHeight, ())                                                                            \
    X(int, VT_SetVideoStandard, (int standard))                                                              \
    X(int, VT_SetBrightness, (int value))                                                                    \
    X(int, VT_SetContrast, (int value))                                                                      \
    X(int, VT_SetHue, (int value))                                                                           \
    X(int, VT_SetSaturation, (int value))                                                                    \
    X(int, VT_GetBrightness, (int* value, int* minimum, int* maximum, int* deflt))                           \
    X(int, VT_GetContrast, (int* value, int* minimum, int* maximum, int* deflt))                             \
    X(int, VT_GetHue, (int* value, int* minimum, int* maximum, int* deflt))                                  \
    X(int, VT_GetSaturation, (int* value, int* minimum, int* maximum, int* deflt))                           \
    X(int, VT_SetVtSharpness, (int value))                                                                   \
    X(int, VT_ScaleToWindow, (bool* scale))                                                                  \
    X(int, VT_SetProgressive, (bool on))                                                                     \
    X(int, VT_SaveFileToBMP, (const char* file))                                                             \
    X(int, VT_StartMPGCap, (const char* file, int mode))                                                     \
    X(int, VT_StopMPGCap, ())                                                                                \
    X(int, VT_SetFullScreenDisplay, ())                                                                      \
    X(int, VT_Freeze, ())                                                                                    \
    X(int, VT_UnFreeze, ())                                                                                  \
    X(int, VT_VideoPropertyDlg, ())
