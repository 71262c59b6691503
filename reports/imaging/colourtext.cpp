/*
 * Converts between settings text and QColor. Reading tries the name table first and a number
 * second, and writing searches the same table in order, so a named colour comes back as its name.
 */
#include "reports/imaging/colourtext.h"

#include <array>

namespace imaging {
namespace {

// rgb has red in the high byte, the reverse of the order used in the "$" numbers.
struct Named {
    const char* name;
    QRgb rgb;
};

// The colour names the settings files were written with.
constexpr std::array kNames = std::to_array<Named>({
    {"clBlack", 0x000000},      {"clMaroon", 0x800000},  {"clGreen", 0x008000}, {"clOlive", 0x808000},
    {"clNavy", 0x000080},       {"clPurple", 0x800080},  {"clTeal", 0x008080},  {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},     {"clRed", 0xFF0000},     {"clLime", 0x00FF00},  {"clYellow", 0xFFFF00},
    {"clBlue", 0x0000FF},       {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF},  {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xA6CAF0}, {"clCream", 0xFFFBF0}, {"clMedGray", 0xA0A0A4},
});

} // namespace

QColor ColourFromText(const QString& text, const QColor& def) {
    const QString t = text.trimmed();
    for (const Named& n : kNames)
        if (t.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return QColor(n.rgb);
    bool ok = false;
    qint64 v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    // The high byte marks system colours, which have no fixed value; they fall back to def.
    if (!ok || v < 0 || v > 0xFFFFFF)
        return def;
    // Red is the lowest byte here: "$00030201" gives red 1, green 2, blue 3.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QString ColourToText(const QColor& colour) {
    // Masks off alpha, which the table entries lack and the text cannot hold; a half transparent
    // red is written as "clRed".
    const QRgb rgb = colour.rgb() & 0xFFFFFF;
    for (const Named& n : kNames)
        if (n.rgb == rgb)
            return QString::fromLatin1(n.name);
    // Red 1, green 2, blue 3 become 0x030201, padded to "$00030201".
    const uint bgr = uint(colour.blue()) << 16 | uint(colour.green()) << 8 | uint(colour.red());
    return QStringLiteral("$%1").arg(bgr, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace imaging
