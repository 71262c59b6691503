/*
 * Turns a colour into the text form used in logo.ini and stores it in the gauge section under the
 * caller's key.
 */
#include "shell/login/login.h"

#include "core/pubconfig.h"

#include <QFileInfo>

QString ColourText(const QColor& c) {
    // The colour names the splash knows, by their $00BBGGRR value.
    static const std::pair<const char*, quint32> names[] = {
        {"clBlack", 0x000000},      {"clMaroon", 0x000080},  {"clGreen", 0x008000}, {"clOlive", 0x008080},
        {"clNavy", 0x800000},       {"clPurple", 0x800080},  {"clTeal", 0x808000},  {"clGray", 0x808080},
        {"clSilver", 0xC0C0C0},     {"clRed", 0x0000FF},     {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF},
        {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},  {"clWhite", 0xFFFFFF},
        {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
    };
    // Blue goes into the high byte and red into the low one, the reverse of the usual RGB order;
    // alpha is dropped. Pure red gives 0x0000FF and so finds clRed.
    const quint32 bgr = quint32(c.blue()) << 16 | quint32(c.green()) << 8 | quint32(c.red());
    for (const auto& [name, value] : names) {
        if (value == bgr)
            return QString::fromLatin1(name);
    }
    // Red 0x12, green 0x34, blue 0x56 has no name and becomes "$00563412".
    return QStringLiteral("$%1").arg(bgr, 8, 16, QLatin1Char('0')).toUpper();
}

bool WriteGaugeColour(const QString& key, const QColor& c) {
    const QString file = AppDir() + QStringLiteral("/logo.ini");
    // Without an existing logo.ini nothing is written and no file is created.
    if (!QFileInfo::exists(file))
        return false;
    TpubConfig(file).WriteString(QStringLiteral("gauge"), key, ColourText(c));
    return true;
}
