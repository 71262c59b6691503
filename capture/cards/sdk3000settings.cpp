#include "capture/cards/sdk3000settings.h"

#include "core/pubconfig.h"

#include <QHash>

#include <cstring>

namespace {
const QString kSection = QStringLiteral("sdk3000");

Sdk3000OsdFont defaultFont() {
    Sdk3000OsdFont f{};
    f.height = 12;
    f.width = 10;
    f.weight = 400;
    f.bkColor = 0xFFFFFF;
    f.textColor = 0;
    const QByteArray face = QStringLiteral("宋体").toUtf8();
    std::strncpy(f.faceName, face.constData(), sizeof f.faceName - 1);
    return f;
}

// Colours as text: "$00BBGGRR", "0x..", decimal, or a few named colours.
uint32_t readColour(const TpubConfig& ini, const QString& key, uint32_t def) {
    const QString t = ini.ReadString(kSection, key, QString()).trimmed();
    if (t.isEmpty())
        return def;
    static const QHash<QString, uint32_t> names = {
        {QStringLiteral("clwhite"), 0xFFFFFF}, {QStringLiteral("clblack"), 0x000000},
        {QStringLiteral("clred"), 0x0000FF},   {QStringLiteral("cllime"), 0x00FF00},
        {QStringLiteral("clblue"), 0xFF0000},  {QStringLiteral("clyellow"), 0x00FFFF}};
    if (names.contains(t.toLower()))
        return names.value(t.toLower());
    bool ok = false;
    const int v = TpubConfig::ParseInteger(t, &ok);
    return ok ? uint32_t(v) : def;
}

void loadFont(const TpubConfig& ini, const QString& p, Sdk3000OsdFont& f, bool withTextColour) {
    f.height = ini.ReadInteger(kSection, p + QStringLiteral("_height"), 0);
    f.width = ini.ReadInteger(kSection, p + QStringLiteral("_width"), 0);
    f.weight = ini.ReadInteger(kSection, p + QStringLiteral("_weight"), 0);
    f.spacing = ini.ReadInteger(kSection, p + QStringLiteral("_Spacing"), 0);
    f.italic = ini.ReadBool(kSection, p + QStringLiteral("_Italic"), false) ? -1 : 0;
    f.underline = ini.ReadBool(kSection, p + QStringLiteral("_Underline"), false) ? -1 : 0;
    f.strikeOut = ini.ReadBool(kSection, p + QStringLiteral("_StrikeOut"), false) ? -1 : 0;
    f.bkColor = readColour(ini, p + QStringLiteral("_BkColor"), f.bkColor);
    if (withTextColour)
        f.textColor = readColour(ini, p + QStringLiteral("_TextColor"), f.textColor);
    const QByteArray face = ini.ReadString(kSection, p + QStringLiteral("_FaceName"), QString()).toUtf8();
    std::memset(f.faceName, 0, sizeof f.faceName);
    std::strncpy(f.faceName, face.constData(), sizeof f.faceName - 1);
}
} // namespace

bool ParseSdk3000VideoSize(const QString& text, int& width, int& height) {
    const QString t = text.trimmed();
    if (t.size() < 6)
        return false;
    bool okW = false, okH = false;
    const int w = t.left(3).toInt(&okW);
    const int h = t.right(3).toInt(&okH);
    if (!okW || !okH)
        return false;
    width = w;
    height = h;
    return true;
}

int Sdk3000StandardCode(const QString& name) {
    static const QHash<QString, int> codes = {
        {QStringLiteral("None"), 0},          {QStringLiteral("NTSC_M"), 1},
        {QStringLiteral("NTSC_M_J"), 2},      {QStringLiteral("NTSC_433"), 4},
        {QStringLiteral("PAL_B"), 16},        {QStringLiteral("PAL_D"), 32},
        {QStringLiteral("PAL_H"), 128},       {QStringLiteral("PAL_I"), 256},
        {QStringLiteral("PAL_M"), 512},       {QStringLiteral("PAL_N"), 1024},
        {QStringLiteral("PAL_60"), 2048},     {QStringLiteral("SECAM_B"), 4096},
        {QStringLiteral("SECAM_D"), 8192},    {QStringLiteral("SECAM_G"), 16384},
        {QStringLiteral("SECAM_H"), 32768},   {QStringLiteral("SECAM_K"), 65536},
        {QStringLiteral("SECAM_K1"), 131072}, {QStringLiteral("SECAM_L"), 262144},
        {QStringLiteral("SECAM_L1"), 524288}};
    return codes.value(name.trimmed(), -1);
}

Sdk3000Settings LoadSdk3000Settings() {
    const TpubConfig ini = GlobalConfig();
    Sdk3000Settings s;
    s.Device = ini.ReadInteger(kSection, QStringLiteral("DefaultCard"), 0);
    ParseSdk3000VideoSize(ini.ReadString(kSection, QStringLiteral("VideoSize"), QString()), s.Width,
                          s.Height);
    s.Port = ini.ReadInteger(kSection, QStringLiteral("VIDEO_IN_port"), 0);
    s.FrameRate = ini.ReadInteger(kSection, QStringLiteral("FramrRate"), 0);
    s.Compressor = ini.ReadString(kSection, QStringLiteral("VideoCompress"), QString());
    s.AutoStandard = ini.ReadBool(kSection, QStringLiteral("AutoSelectVideoStandard"), false);
    s.UseOverlay = ini.ReadBool(kSection, QStringLiteral("UseOverlay"), false);
    s.CapDelay = ini.ReadInteger(kSection, QStringLiteral("CapDelay"), 0);
    const int code =
        Sdk3000StandardCode(ini.ReadString(kSection, QStringLiteral("VideoStandard"), QString()));
    if (code >= 0)
        s.StandardCode = code;

    Sdk3000Caption& t = s.TextCaption;
    t.Font = defaultFont();
    t.Text = QStringLiteral("Orlenta Soft");
    t.Show = ini.ReadBool(kSection, QStringLiteral("OsdT_show"), false);
    t.Text = ini.ReadString(kSection, QStringLiteral("Osd_str"), QString());
    t.X = ini.ReadInteger(kSection, QStringLiteral("OsdT_point_x"), 0);
    t.Y = ini.ReadInteger(kSection, QStringLiteral("OsdT_point_y"), 0);
    t.Transparent = ini.ReadBool(kSection, QStringLiteral("OsDT_Transparent"), false);
    loadFont(ini, QStringLiteral("OsdText"), t.Font, true);

    Sdk3000Caption& d = s.DateCaption;
    d.Font = defaultFont();
    d.Show = ini.ReadBool(kSection, QStringLiteral("OsdD_show"), false);
    d.X = ini.ReadInteger(kSection, QStringLiteral("OsdD_point_x"), 0);
    d.Y = ini.ReadInteger(kSection, QStringLiteral("OsdD_point_y"), 0);
    d.Transparent = ini.ReadBool(kSection, QStringLiteral("OsDD_Transparent"), false);
    loadFont(ini, QStringLiteral("OsdD"), d.Font, true);
    return s;
}
