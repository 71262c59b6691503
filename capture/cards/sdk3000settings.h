// The SDK3000 card's settings in VQset.ini [sdk3000] and its on-screen captions.
#pragma once

#include "platform/sdk3000/sdk3000_api.h"

#include <QString>

struct Sdk3000Caption {
    bool Show = false;
    QString Text;
    int X = 0, Y = 0;
    bool Transparent = false;
    Sdk3000OsdFont Font{};
};

struct Sdk3000Settings {
    int Device = 0; // DefaultCard: the handle passed to every call
    int Width = 720, Height = 576;
    int Port = 0;
    int FrameRate = 25;
    QString Compressor = QStringLiteral("XviD MPEG-4 Codec");
    bool AutoStandard = false;
    bool UseOverlay = false;
    int CapDelay = 0;
    int StandardCode = 0;
    Sdk3000Caption TextCaption;
    Sdk3000Caption DateCaption;
};

// Reads [sdk3000] of VQset.ini.
Sdk3000Settings LoadSdk3000Settings();
// "WWW * HHH": width from the first three characters, height from the last three; false when either
// is not a number (the size then stays as it was).
bool ParseSdk3000VideoSize(const QString& text, int& width, int& height);
// The code of a standard name ("PAL_D" 32, ...); -1 for a name outside the table.
int Sdk3000StandardCode(const QString& name);
