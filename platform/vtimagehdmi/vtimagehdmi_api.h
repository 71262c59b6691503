// The VT330 HD board library (VTImageHDMI). InitBoard returns 0 on failure.
#pragma once

// Function list in the form X(return type, name, parameter list), expanded by whoever supplies X.
// Apart from HDMIVT_GetVt330Num each function takes a board index, which comes second in
// HDMIVT_InitBoard and first in the others.
#define VTIMAGEHDMI_FUNCTIONS(X)                                                                             \
    X(int, HDMIVT_GetVt330Num, ())                                                                           \
    X(int, HDMIVT_InitBoard, (void* window, int index))                                                      \
    X(int, HDMIVT_ExitBoard, (int index))                                                                    \
    X(int, HDMIVT_SaveFileToBMP, (int index, const char* file))                                              \
    X(int, HDMIVT_StartMPGCap, (int index, const char* file, int mode))                                      \
    X(int, HDMIVT_StopMPGCap, (int index))
