/*
 * Turns a size text into two numbers with one anchored pattern.
 */
#include "capture/cards/videosize.h"

#include <QRegularExpression>

bool ParseVideoSizeText(const QString& text, int& width, int& height) {
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,5})\\s*[xX*]\\s*(\\d{1,5})\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    // At most five digits get here, so 99999 is the largest value and toInt cannot overflow.
    const int w = m.captured(1).toInt();
    const int h = m.captured(2).toInt();
    if (w <= 0 || h <= 0)
        return false;
    width = w;
    height = h;
    return true;
}
