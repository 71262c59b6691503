// Measuring arithmetic of the image view: lengths, areas and angles in picture pixels, shown in
// pixels or, after calibration, in millimetres. No widget here, so the tests call it directly.
#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>

namespace imaging {

// The measuring unit and scale. Pixels until a calibration sets millimetres.
struct MeasureScale {
    bool millimetres = false;
    double mmPerPixel = 1.0;

    double length(double pixels) const { return millimetres ? pixels * mmPerPixel : pixels; }
    double area(double squarePixels) const {
        return millimetres ? squarePixels * mmPerPixel * mmPerPixel : squarePixels;
    }
    QString unit() const;
};

double Distance(QPointF a, QPointF b);
// The length of an open polyline.
double PolylineLength(const QPolygonF& points);
// The area enclosed by a polygon (shoelace formula, always positive; the closing edge is implied).
double PolygonArea(const QPolygonF& points);
// The angle at vertex between the rays to a and b, 0 to 180 degrees.
double AngleDegrees(QPointF a, QPointF vertex, QPointF b);

// Label texts of the measuring objects.
QString LengthLabel(double pixels, const MeasureScale& scale);
QString AreaLabel(double squarePixels, const MeasureScale& scale);
QString AngleLabel(double degrees);

// The reference length a calibration drag stands for: the distance from press to release, whether
// the operator drags along an edge or across a diagonal.
double CalibrationReference(QPointF press, QPointF release);

struct CalibrationResult {
    bool ok = false;
    MeasureScale scale;
    QString error; // the message for a text that is not a usable distance
};
// The scale after the operator typed mmText for a selection of referencePixels.
CalibrationResult Calibrate(double referencePixels, const QString& mmText);

} // namespace imaging
