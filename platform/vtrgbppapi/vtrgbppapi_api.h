// The VT133 board library (VTRGBPPAPI). Same function names as the VT220 library, other shapes.
#pragma once

// Function list in the form X(return type, name, parameter list). Several names also stand in
// VTIMAGE_FUNCTIONS with other parameters: VT_InitBoard takes an int mode here instead of a
// uint32_t pointer, and the four colour getters start with a channel. A name alone therefore does
// not settle the signature, and calls must go through the list that belongs to the library in use.
// This list has colour getters but no colour setters.
#define VTRGBPPAPI_FUNCTIONS(X)                                                                              \
    X(int, VT_InitBoard, (void* window, int mode))                                                           \
    X(int, VT_ExitBoard, ())                                                                                 \
    X(int, VT_SetDisplayWindowSize, (int width, int height))                                                 \
    X(int, VT_SaveFileToBMP, (const char* file))                                                             \
    X(int, VT_StartMPGCap, (const char* file, int mode))                                                     \
    X(int, VT_StopMPGCap, ())                                                                                \
    X(int, VT_SetFullScreenDisplay, ())                                                                      \
    X(int, VT_Freeze, ())                                                                                    \
    X(int, VT_UnFreeze, ())                                                                                  \
    X(int, VT_GetBrightness, (int channel, int* value, int* minimum, int* maximum, int* deflt))              \
    X(int, VT_GetContrast, (int channel, int* value, int* minimum, int* maximum, int* deflt))                \
    X(int, VT_GetHue, (int channel, int* value, int* minimum, int* maximum, int* deflt))                     \
    X(int, VT_GetSaturation, (int channel, int* value, int* minimum, int* maximum, int* deflt))
