/*
 * Moves the card's settings between a Vt220Settings and one section of an ini file, and supplies
 * the fixed lists and the sharpness step its dialog works with. Loading returns a complete struct
 * by value, with a fallback given for each field. Saving writes the whole struct, not just what
 * changed, so the caller brings it up to date first. Values are not checked against any range in
 * either direction.
 */
#include "capture/cards/vt220config.h"

#include "core/pubconfig.h"

namespace {
const QString kSection = QStringLiteral("VT_220");
}

Vt220Settings LoadVt220Config(const QString& fileName) {
    const TpubConfig ini(fileName);
    Vt220Settings s;
    // The fallbacks here and below repeat the initialisers of Vt220Settings. A change to one
    // belongs in the other too.
    s.Bright = ini.ReadInteger(kSection, QStringLiteral("Bright"), 128);
    s.Contrast = ini.ReadInteger(kSection, QStringLiteral("Contrast"), 128);
    s.Hue = ini.ReadInteger(kSection, QStringLiteral("Hue"), 0);
    s.Saturation = ini.ReadInteger(kSection, QStringLiteral("Saturation"), 128);
    s.VideoSource = ini.ReadInteger(kSection, QStringLiteral("VideoSource"), 0);
    s.Width = ini.ReadInteger(kSection, QStringLiteral("VideoRevolution_Width"), 720);
    s.Height = ini.ReadInteger(kSection, QStringLiteral("VideoRevolution_Height"), 576);
    // The fallback 4 is the index of PAL_D in Vt220Standards.
    s.VideoStandard = ini.ReadInteger(kSection, QStringLiteral("Video_Standard"), 4);
    s.Progressive = ini.ReadBool(kSection, QStringLiteral("VT_B_Progressive"), true);
    s.Sharpness = ini.ReadInteger(kSection, QStringLiteral("VT_I_SharpValue"), 0);
    return s;
}

void SaveVt220Config(const QString& fileName, const Vt220Settings& s) {
    const TpubConfig ini(fileName);
    ini.WriteInteger(kSection, QStringLiteral("Bright"), s.Bright);
    ini.WriteInteger(kSection, QStringLiteral("ConTrast"), s.Contrast);
    ini.WriteInteger(kSection, QStringLiteral("Hue"), s.Hue);
    ini.WriteInteger(kSection, QStringLiteral("Saturation"), s.Saturation);
    ini.WriteInteger(kSection, QStringLiteral("VideoSource"), s.VideoSource);
    ini.WriteInteger(kSection, QStringLiteral("VideoRevolution_Width"), s.Width);
    ini.WriteInteger(kSection, QStringLiteral("VideoRevolution_Height"), s.Height);
    ini.WriteInteger(kSection, QStringLiteral("Video_Standard"), s.VideoStandard);
    ini.WriteBool(kSection, QStringLiteral("VT_B_Progressive"), s.Progressive);
    ini.WriteInteger(kSection, QStringLiteral("VT_I_SharpValue"), s.Sharpness);
}

const QStringList& Vt220Standards() {
    // The position is the code given to the library and stored in the file, from 0 for None to 19
    // for PAL_N_COMBO. Inserting or sorting names would change the meaning of saved settings.
    static const QStringList names = {
        QStringLiteral("None"),     QStringLiteral("NTSC_M"),     QStringLiteral("NTSC_M_J"),
        QStringLiteral("NTSC_433"), QStringLiteral("PAL_D"),      QStringLiteral("PAL_B"),
        QStringLiteral("PAL_H"),    QStringLiteral("PAL_I"),      QStringLiteral("PAL_M"),
        QStringLiteral("PAL_N"),    QStringLiteral("PAL_60"),     QStringLiteral("SECAM_B"),
        QStringLiteral("SECAM_D"),  QStringLiteral("SECAM_G"),    QStringLiteral("SECAM_H"),
        QStringLiteral("SECAM_K"),  QStringLiteral("SECAM_K1"),   QStringLiteral("SECAM_L"),
        QStringLiteral("SECAM_L1"), QStringLiteral("PAL_N_COMBO")};
    return names;
}

const QStringList& Vt220VideoSizes() {
    // The dialog builds its size texts in this same form, with a space on each side of a capital
    // X, and looks them up by text. Another spacing would not be found and would add a second
    // entry.
    static const QStringList sizes = {QStringLiteral("320 X 240"), QStringLiteral("352 X 288"),
                                      QStringLiteral("640 X 480"), QStringLiteral("720 X 576"),
                                      QStringLiteral("768 X 576"), QStringLiteral("720 X 540")};
    return sizes;
}

int StepVt220Sharpness(int value, int delta) {
    // At the ends a step changes nothing: 40 + 1 stays 40 and 0 - 1 stays 0. A stored 55 comes
    // back into range at the first step, since 55 - 1 = 54 becomes 40.
    return qBound(0, value + delta, 40);
}
