// The SDK3000 card's settings in VQset.ini [sdk3000] and its on-screen captions.
#pragma once

#include "platform/sdk3000/sdk3000_api.h"

#include <QString>
#include <QStringList>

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
    int Port = 0; // 0 AV1, 1 AV2, 2 AV3, 3 AV4, 4 S_VIDEO
    int FrameRate = 25;
    QString Compressor = QStringLiteral("XviD MPEG-4 Codec");
    bool AutoStandard = false;
    bool UseOverlay = false;
    int CapDelay = 0;
    QString StandardName;
    int StandardCode = 0; // the code in force; a name outside the table leaves it
    Sdk3000Caption TextCaption;
    Sdk3000Caption DateCaption;
};

// One key of VQset.ini [sdk3000] per call. A key that is missing or does not parse gives def.
QString Sdk3000ReadString(const QString& key, const QString& def = QString());
int Sdk3000ReadInteger(const QString& key, int def = 0);
bool Sdk3000ReadBool(const QString& key, bool def = false);
// Throw ConfigWriteError when VQset.ini cannot be written.
void Sdk3000WriteString(const QString& key, const QString& value);
void Sdk3000WriteInteger(const QString& key, int value);
void Sdk3000WriteBool(const QString& key, bool value);

// The device settings, the caption defaults and the caption settings. Values whose key is missing
// keep their defaults (720 x 576, 25 frames, ...).
Sdk3000Settings LoadSdk3000Settings();
void LoadOsdSettings(Sdk3000Settings& s);
// Throws ConfigWriteError.
void SaveOsdSettings(const Sdk3000Settings& s);

// The caption record's defaults: 12 x 10, weight 400, white background, black text, "宋体".
Sdk3000OsdFont DefaultOsdFont();
// Copies face into the record's 32 bytes (UTF-8, cut before a character that would not fit).
void SetOsdFaceName(Sdk3000OsdFont& font, const QString& face);
QString OsdFaceName(const Sdk3000OsdFont& font);

// The code of a standard name ("PAL_D" 32, ...; blanks around the name ignored); -1 outside the table.
int Sdk3000StandardCode(const QString& name);
// The name of a code; empty outside the table.
QString Sdk3000StandardName(int code);
// The standard names in the list's order.
const QStringList& Sdk3000Standards();
// The sizes of the dialog's size list ("720 * 576", ...).
const QStringList& Sdk3000VideoSizes();
