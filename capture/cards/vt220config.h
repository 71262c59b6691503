// The VT220 card's settings file vt220config.ini, section [VT_220].
#pragma once

#include <QString>

struct Vt220Settings {
    int Bright = 128;
    int Contrast = 128;
    int Hue = 0;
    int Saturation = 128;
    int VideoSource = 0; // 0 AV1, 1 AV2, 2 S_Video
    int Width = 720;
    int Height = 576;
    int VideoStandard = 4; // index in the standard list (PAL_D)
    bool Progressive = true;
    int Sharpness = 0;
};

Vt220Settings LoadVt220Config(const QString& fileName);
// Throws ConfigWriteError when the file cannot be written.
void SaveVt220Config(const QString& fileName, const Vt220Settings& s);
