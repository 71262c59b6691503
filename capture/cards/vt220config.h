// The VT220 card's settings file vt220config.ini, section [VT_220].
#pragma once

#include <QString>
#include <QStringList>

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

// One colour as the library reports it: value, minimum, maximum and default.
struct Vt220Colour {
    int value = 0, minimum = 0, maximum = 255, deflt = 0;
};
enum Vt220ColourIndex { Vt220Bright, Vt220Contrast, Vt220Hue, Vt220Saturation };

// The names of the twenty video standards; the index is the code the library takes.
const QStringList& Vt220Standards();
// The window sizes the dialog offers before the operator adds any.
const QStringList& Vt220VideoSizes();
// The sharpness after one step of its spin buttons, kept within 0 to 40.
int StepVt220Sharpness(int value, int delta);

Vt220Settings LoadVt220Config(const QString& fileName);
// Throws ConfigWriteError when the file cannot be written.
void SaveVt220Config(const QString& fileName, const Vt220Settings& s);
