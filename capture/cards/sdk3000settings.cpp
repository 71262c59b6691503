/*
 * Keeps the card's settings and the fonts of its two captions in one configuration section, and
 * translates standard names to codes and back. LoadSdk3000Settings starts from the struct
 * defaults, overlays the stored device values, sets the caption defaults and then calls
 * LoadOsdSettings. That order matters, because the loaders pass the value already in each field as
 * the fallback for its key. SaveOsdSettings writes back the same caption keys, so the key names in
 * a load and save pair have to change together.
 */
#include "capture/cards/sdk3000settings.h"

#include "capture/cards/colourtext.h"
#include "capture/cards/videosize.h"
#include "core/pubconfig.h"

#include <cstring>
#include <utility>

namespace {
const QString kSection = QStringLiteral("sdk3000");

// Searched in both directions and also the source of the standard list's order. Names and codes
// are each unique, so a code turned into a name and back gives the same code.
const std::pair<const char*, int> kStandards[] = {
    {"None", 0},        {"NTSC_M", 1},        {"NTSC_M_J", 2},     {"NTSC_433", 4},      {"PAL_B", 16},
    {"PAL_D", 32},      {"PAL_H", 128},       {"PAL_I", 256},      {"PAL_M", 512},       {"PAL_N", 1024},
    {"PAL_60", 2048},   {"SECAM_B", 4096},    {"SECAM_D", 8192},   {"SECAM_G", 16384},   {"SECAM_H", 32768},
    {"SECAM_K", 65536}, {"SECAM_K1", 131072}, {"SECAM_L", 262144}, {"SECAM_L1", 524288},
};

QString key(const QString& prefix, const char* suffix) {
    return prefix + QLatin1String(suffix);
}

// A failed parse returns def rather than c, so nothing depends on what TextToColour leaves in c
// when it fails.
uint32_t readColour(const QString& k, uint32_t def) {
    uint32_t c = def;
    return TextToColour(Sdk3000ReadString(k), c) ? c : def;
}

// The font record holds its flags as integers, with -1 for on. Readers test for nonzero, so -1 is
// saved as true and loads as -1 again.
int style(bool on) {
    return on ? -1 : 0;
}

// Each field of f doubles as the default for its key, so f must be filled before the call. With p
// "OsdText" the height comes from "OsdText_height".
void loadFont(const QString& p, Sdk3000OsdFont& f) {
    f.height = Sdk3000ReadInteger(key(p, "_height"), f.height);
    f.width = Sdk3000ReadInteger(key(p, "_width"), f.width);
    f.weight = Sdk3000ReadInteger(key(p, "_weight"), f.weight);
    f.spacing = Sdk3000ReadInteger(key(p, "_Spacing"), f.spacing);
    f.italic = style(Sdk3000ReadBool(key(p, "_Italic"), f.italic != 0));
    f.underline = style(Sdk3000ReadBool(key(p, "_Underline"), f.underline != 0));
    f.strikeOut = style(Sdk3000ReadBool(key(p, "_StrikeOut"), f.strikeOut != 0));
    f.bkColor = readColour(key(p, "_BkColor"), f.bkColor);
    f.textColor = readColour(key(p, "_TextColor"), f.textColor);
    // Goes through SetOsdFaceName so that a long stored name is cut to the record's fixed array.
    SetOsdFaceName(f, Sdk3000ReadString(key(p, "_FaceName"), OsdFaceName(f)));
}

// Uses the same suffixes as loadFont; a suffix changed in only one of them would no longer survive
// a save and load.
void saveFont(const QString& p, const Sdk3000OsdFont& f) {
    Sdk3000WriteInteger(key(p, "_height"), f.height);
    Sdk3000WriteInteger(key(p, "_width"), f.width);
    Sdk3000WriteInteger(key(p, "_weight"), f.weight);
    Sdk3000WriteInteger(key(p, "_Spacing"), f.spacing);
    Sdk3000WriteBool(key(p, "_Italic"), f.italic != 0);
    Sdk3000WriteBool(key(p, "_Underline"), f.underline != 0);
    Sdk3000WriteBool(key(p, "_StrikeOut"), f.strikeOut != 0);
    Sdk3000WriteString(key(p, "_BkColor"), ColourToText(f.bkColor));
    Sdk3000WriteString(key(p, "_TextColor"), ColourToText(f.textColor));
    Sdk3000WriteString(key(p, "_FaceName"), OsdFaceName(f));
}
} // namespace

QString Sdk3000ReadString(const QString& k, const QString& def) {
    return GlobalConfig().ReadString(kSection, k, def);
}
int Sdk3000ReadInteger(const QString& k, int def) {
    return GlobalConfig().ReadInteger(kSection, k, def);
}
bool Sdk3000ReadBool(const QString& k, bool def) {
    return GlobalConfig().ReadBool(kSection, k, def);
}
void Sdk3000WriteString(const QString& k, const QString& value) {
    GlobalConfig().WriteString(kSection, k, value);
}
void Sdk3000WriteInteger(const QString& k, int value) {
    GlobalConfig().WriteInteger(kSection, k, value);
}
void Sdk3000WriteBool(const QString& k, bool value) {
    GlobalConfig().WriteBool(kSection, k, value);
}

Sdk3000OsdFont DefaultOsdFont() {
    // The braces zero the whole record, which leaves spacing and the three style flags off.
    Sdk3000OsdFont f{};
    f.height = 12;
    f.width = 10;
    f.weight = 400;
    f.bkColor = 0xFFFFFF;
    f.textColor = 0;
    SetOsdFaceName(f, QStringLiteral("宋体"));
    return f;
}

void SetOsdFaceName(Sdk3000OsdFont& font, const QString& face) {
    // Clearing the whole array first supplies the terminating zero and removes the tail of a
    // longer previous name.
    std::memset(font.faceName, 0, sizeof font.faceName);
    QByteArray out;
    // Whole characters only, and room for the terminating zero.
    for (const uint cp : face.toUcs4()) {
        const QByteArray one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1).toUtf8();
        // With 32 bytes the limit is 31. Ten three-byte characters take 30; an eleventh would make
        // 33, so the loop stops there instead of splitting it.
        if (out.size() + one.size() > qsizetype(sizeof font.faceName) - 1)
            break;
        out += one;
    }
    std::memcpy(font.faceName, out.constData(), size_t(out.size()));
}

QString OsdFaceName(const Sdk3000OsdFont& font) {
    // strnlen stops at the end of the array, so a record filled elsewhere without a terminating
    // zero is not read past its end.
    return QString::fromUtf8(font.faceName, qsizetype(strnlen(font.faceName, sizeof font.faceName)));
}

// The comparison is case-sensitive: " PAL_D " gives 32, "pal_d" gives -1. Failure cannot be 0,
// since that is the code of "None".
int Sdk3000StandardCode(const QString& name) {
    const QString n = name.trimmed();
    for (const auto& [text, code] : kStandards)
        if (n == QLatin1String(text))
            return code;
    return -1;
}

QString Sdk3000StandardName(int code) {
    for (const auto& [text, c] : kStandards)
        if (c == code)
            return QLatin1String(text);
    return QString();
}

const QStringList& Sdk3000Standards() {
    // Built once, on the first call, so the returned reference stays valid for later callers.
    static const QStringList names = [] {
        QStringList l;
        for (const auto& s : kStandards)
            l << QLatin1String(s.first);
        return l;
    }();
    return names;
}

const QStringList& Sdk3000VideoSizes() {
    // Each text has the form ParseVideoSizeText accepts; "720 * 288" gives 720 and 288.
    static const QStringList sizes = {
        QStringLiteral("720 * 576"), QStringLiteral("720 * 480"), QStringLiteral("720 * 288"),
        QStringLiteral("720 * 240"), QStringLiteral("704 * 576"), QStringLiteral("640 * 480"),
        QStringLiteral("640 * 288"), QStringLiteral("640 * 240"), QStringLiteral("352 * 288"),
        QStringLiteral("352 * 240"), QStringLiteral("320 * 240"), QStringLiteral("240 * 180"),
        QStringLiteral("240 * 176"), QStringLiteral("176 * 144"), QStringLiteral("160 * 120")};
    return sizes;
}

// Overwrites only the caption fields of s, and a missing key keeps what s already holds. Key
// spellings differ in case, as in "OsdT_show" and "OsDT_Transparent", and must match those in
// SaveOsdSettings.
void LoadOsdSettings(Sdk3000Settings& s) {
    Sdk3000Caption& t = s.TextCaption;
    t.Show = Sdk3000ReadBool(QStringLiteral("OsdT_show"), t.Show);
    t.Text = Sdk3000ReadString(QStringLiteral("Osd_str"), t.Text);
    t.X = Sdk3000ReadInteger(QStringLiteral("OsdT_point_x"), t.X);
    t.Y = Sdk3000ReadInteger(QStringLiteral("OsdT_point_y"), t.Y);
    t.Transparent = Sdk3000ReadBool(QStringLiteral("OsDT_Transparent"), t.Transparent);
    loadFont(QStringLiteral("OsdText"), t.Font);

    // The date caption has no text key, so its Text is neither loaded nor saved.
    Sdk3000Caption& d = s.DateCaption;
    d.Show = Sdk3000ReadBool(QStringLiteral("OsdD_show"), d.Show);
    d.X = Sdk3000ReadInteger(QStringLiteral("OsdD_point_x"), d.X);
    d.Y = Sdk3000ReadInteger(QStringLiteral("OsdD_point_y"), d.Y);
    d.Transparent = Sdk3000ReadBool(QStringLiteral("OsDD_Transparent"), d.Transparent);
    loadFont(QStringLiteral("OsdD"), d.Font);
}

// Keys are written one by one; if a write throws, the remaining ones are not attempted.
void SaveOsdSettings(const Sdk3000Settings& s) {
    const Sdk3000Caption& t = s.TextCaption;
    Sdk3000WriteBool(QStringLiteral("OsdT_show"), t.Show);
    Sdk3000WriteString(QStringLiteral("Osd_str"), t.Text);
    Sdk3000WriteInteger(QStringLiteral("OsdT_point_x"), t.X);
    Sdk3000WriteInteger(QStringLiteral("OsdT_point_y"), t.Y);
    Sdk3000WriteBool(QStringLiteral("OsDT_Transparent"), t.Transparent);
    saveFont(QStringLiteral("OsdText"), t.Font);

    const Sdk3000Caption& d = s.DateCaption;
    Sdk3000WriteBool(QStringLiteral("OsdD_show"), d.Show);
    Sdk3000WriteInteger(QStringLiteral("OsdD_point_x"), d.X);
    Sdk3000WriteInteger(QStringLiteral("OsdD_point_y"), d.Y);
    Sdk3000WriteBool(QStringLiteral("OsDD_Transparent"), d.Transparent);
    saveFont(QStringLiteral("OsdD"), d.Font);
}

Sdk3000Settings LoadSdk3000Settings() {
    Sdk3000Settings s;
    s.Device = Sdk3000ReadInteger(QStringLiteral("DefaultCard"), s.Device);
    // A size that does not parse keeps 720 x 576; it is chosen again in the dialog.
    ParseVideoSizeText(Sdk3000ReadString(QStringLiteral("VideoSize")), s.Width, s.Height);
    s.Port = Sdk3000ReadInteger(QStringLiteral("VIDEO_IN_port"), s.Port);
    s.FrameRate = Sdk3000ReadInteger(QStringLiteral("FramrRate"), s.FrameRate);
    s.Compressor = Sdk3000ReadString(QStringLiteral("VideoCompress"), s.Compressor);
    s.AutoStandard = Sdk3000ReadBool(QStringLiteral("AutoSelectVideoStandard"), s.AutoStandard);
    s.UseOverlay = Sdk3000ReadBool(QStringLiteral("UseOverlay"), s.UseOverlay);
    s.CapDelay = Sdk3000ReadInteger(QStringLiteral("CapDelay"), 0);
    s.StandardName = Sdk3000ReadString(QStringLiteral("VideoStandard"));
    // "None" gives 0 and is accepted. For an unknown name StandardCode keeps its default, while
    // StandardName still holds the text as stored.
    const int code = Sdk3000StandardCode(s.StandardName);
    if (code >= 0)
        s.StandardCode = code;

    // Must come before LoadOsdSettings, which falls back on these values; set afterwards, they
    // would overwrite the stored captions.
    s.TextCaption.Font = DefaultOsdFont();
    s.TextCaption.Text = QStringLiteral("Orlenta Soft");
    s.DateCaption.Font = DefaultOsdFont();
    s.DateCaption.Transparent = true;
    LoadOsdSettings(s);
    return s;
}
