/*
 * Turns points in picture pixels into lengths, areas and angles, and those into label texts. The
 * arithmetic itself stays in pixels; a MeasureScale comes in when a label is made, so one measured
 * value can be shown in either unit. Calibrate builds that scale from the pixel length of a
 * reference drag and the distance typed for it.
 */
#include "reports/imaging/measure.h"

#include <QLineF>
#include <cmath>

namespace imaging {

QString MeasureScale::unit() const {
    return millimetres ? QStringLiteral("mm") : QStringLiteral("px");
}

double Distance(QPointF a, QPointF b) {
    return QLineF(a, b).length();
}

double PolylineLength(const QPolygonF& points) {
    double sum = 0;
    // With no point or a single one the loop does not run and the length is 0.
    for (qsizetype i = 1; i < points.size(); ++i)
        sum += Distance(points.at(i - 1), points.at(i));
    return sum;
}

double PolygonArea(const QPolygonF& points) {
    const qsizetype n = points.size();
    if (n < 3)
        return 0;
    double twice = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF& p = points.at(i);
        // The modulo joins the last point to the first. A 10 × 10 square sums to 200 here, halved
        // to 100.
        const QPointF& q = points.at((i + 1) % n);
        twice += p.x() * q.y() - q.x() * p.y();
    }
    return std::abs(twice) / 2.0;
}

double AngleDegrees(QPointF a, QPointF vertex, QPointF b) {
    const QPointF u = a - vertex;
    const QPointF v = b - vertex;
    const double lu = std::hypot(u.x(), u.y());
    const double lv = std::hypot(v.x(), v.y());
    if (lu == 0 || lv == 0)
        return 0;
    // Rounding can push the quotient just past 1 for parallel rays, where acos would give NaN.
    const double c = std::clamp((u.x() * v.x() + u.y() * v.y()) / (lu * lv), -1.0, 1.0);
    return std::acos(c) * 180.0 / M_PI;
}

QString LengthLabel(double pixels, const MeasureScale& scale) {
    if (scale.millimetres)
        return QStringLiteral("%1 mm").arg(scale.length(pixels), 0, 'f', 2);
    return QStringLiteral("%1 px").arg(pixels, 0, 'f', 1);
}

QString AreaLabel(double squarePixels, const MeasureScale& scale) {
    if (scale.millimetres)
        return QStringLiteral("%1 mm²").arg(scale.area(squarePixels), 0, 'f', 2);
    return QStringLiteral("%1 px²").arg(squarePixels, 0, 'f', 0);
}

QString AngleLabel(double degrees) {
    return QStringLiteral("%1°").arg(degrees, 0, 'f', 1);
}

double CalibrationReference(QPointF press, QPointF release) {
    return Distance(press, release);
}

CalibrationResult Calibrate(double referencePixels, const QString& mmText) {
    CalibrationResult r;
    bool ok = false;
    const double mm = mmText.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(mm) || mm <= 0) {
        r.error = QStringLiteral("“%1”不是有效的距离").arg(mmText.trimmed());
        return r;
    }
    if (referencePixels < 1) {
        r.error = QStringLiteral("选区太小，无法校准");
        return r;
    }
    r.ok = true;
    r.scale.millimetres = true;
    // 50 mm over 200 pixels gives 0.25.
    r.scale.mmPerPixel = mm / referencePixels;
    return r;
}

} // namespace imaging
