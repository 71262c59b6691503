/*
 * Converts colour values to settings text and back through one name table, searched in order both
 * ways, with numbers as the fallback for colours that have no name.
 */
#include "capture/cards/colourtext.h"

#include "core/pubconfig.h"

#include <utility>

namespace {
const std::pair<const char*, uint32_t> kNames[] = {
    {"clBlack", 0x000000},      {"clMaroon", 0x000080},  {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000},       {"clPurple", 0x800080},  {"clTeal", 0x808000},  {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},     {"clRed", 0x0000FF},     {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},  {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
};
} // namespace

QString ColourToText(uint32_t colour) {
    for (const auto& [name, value] : kNames)
        if (value == colour)
            return QLatin1String(name);
    // Padded to eight digits: 0x0000FE, which has no name, becomes "$000000FE".
    return QStringLiteral("$%1").arg(colour, 8, 16, QLatin1Char('0')).toUpper();
}

bool TextToColour(const QString& text, uint32_t& colour) {
    const QString t = text.trimmed();
    for (const auto& [name, value] : kNames)
        if (t.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            colour = value;
            return true;
        }
    bool ok = false;
    // Text that matches no name is read as a number; when that fails too, colour keeps the value
    // the caller gave it.
    const int v = TpubConfig::ParseInteger(t, &ok);
    if (!ok)
        return false;
    colour = uint32_t(v);
    return true;
}
