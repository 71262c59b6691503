// Drawing of the grid sheet: texts and borders on white, from the sheet's sizes in points. The
// picture the report prints is drawn at 200 dpi of the printed size; the widget draws the same way at
// the screen's scale.
#pragma once

#include "reports/grid/gridsheet.h"

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSize>

class QPainter;

namespace gridsheet {

inline constexpr double kPictureDpi = 200;
inline constexpr int kPictureQuality = 92;
inline const QString& DefaultFontFamily();

// The pixel size of the sheet drawn at dpi (at least 1 x 1).
QSize PictureSize(const GridSheet& sheet, double dpi = kPictureDpi);
// The rectangle of a merged area (or one cell) in points.
QRectF AreaRect(const GridSheet& sheet, const QRect& area);
// The font of a cell style at pixelsPerPoint.
QFont CellFont(const CellStyle& style, double pixelsPerPoint);
// Texts and borders at pixelsPerPoint; the caller fills the background.
void PaintGridSheet(QPainter& p, const GridSheet& sheet, double pixelsPerPoint);
// The sheet on white at dpi, with that resolution recorded in the picture.
QImage RenderGridPicture(const GridSheet& sheet, double dpi = kPictureDpi);

inline const QString& DefaultFontFamily() {
    static const QString family = QStringLiteral("WenQuanYi Micro Hei");
    return family;
}

} // namespace gridsheet
