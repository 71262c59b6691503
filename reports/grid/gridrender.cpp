/*
 * Turns a sheet measured in points into pixels, for a picture at a given dpi or for any painter.
 * One factor, pixels per point (dpi / 72), scales positions, fonts, padding and line width alike,
 * so the proportions hold at each scale. Painting makes two passes over the cells, and in both a
 * merged area is drawn once, from its top-left cell.
 */
#include "reports/grid/gridrender.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace gridsheet {

namespace {

// Both sizes are in points and are multiplied by the scale when used.
constexpr double kPaddingPoints = 2.0;
constexpr double kLinePoints = 0.75;

// Running edge positions in points, one more than there are columns or rows: widths 60 and 40 give
// 0, 60, 100. Cell i lies between entries i and i + 1.
QList<double> offsets(const GridSheet& s, bool columns) {
    QList<double> out{0};
    const int n = columns ? s.columnCount() : s.rowCount();
    for (int i = 0; i < n; ++i)
        out.append(out.last() + (columns ? s.columnWidth(i) : s.rowHeight(i)));
    return out;
}

} // namespace

QSize PictureSize(const GridSheet& sheet, double dpi) {
    const double scale = dpi / 72.0;
    // At 200 dpi a width of 595 points becomes 595 * 200 / 72 = 1652.8, so 1653 pixels. The lower
    // bound of 1 keeps an empty sheet from giving a null image.
    return QSize(std::max(1, int(std::lround(sheet.totalWidth() * scale))),
                 std::max(1, int(std::lround(sheet.totalHeight() * scale))));
}

QRectF AreaRect(const GridSheet& sheet, const QRect& area) {
    double x = 0, y = 0, w = 0, h = 0;
    for (int c = 0; c < area.left(); ++c)
        x += sheet.columnWidth(c);
    for (int r = 0; r < area.top(); ++r)
        y += sheet.rowHeight(r);
    for (int c = area.left(); c <= area.right(); ++c)
        w += sheet.columnWidth(c);
    for (int r = area.top(); r <= area.bottom(); ++r)
        h += sheet.rowHeight(r);
    return QRectF(x, y, w, h);
}

QFont CellFont(const CellStyle& style, double pixelsPerPoint) {
    QFont f(style.family.isEmpty() ? DefaultFontFamily() : style.family);
    // The size is set in pixels so that the paint device's own resolution does not scale it again:
    // 10.5 points at 200 dpi are 29 pixels. The minimum is 1 because Qt refuses a pixel size of 0.
    f.setPixelSize(std::max(1, int(std::lround(style.pointSize * pixelsPerPoint))));
    f.setBold(style.bold);
    f.setItalic(style.italic);
    return f;
}

void PaintGridSheet(QPainter& p, const GridSheet& sheet, double scale) {
    const QList<double> xs = offsets(sheet, true);
    const QList<double> ys = offsets(sheet, false);
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Texts first, then the lines over them, so a long text never hides a border.
    for (int r = 0; r < sheet.rowCount(); ++r)
        for (int c = 0; c < sheet.columnCount(); ++c) {
            const Cell& cell = sheet.cell(r, c);
            if (cell.text.isEmpty() || sheet.isCovered(r, c))
                continue;
            const QRect area = sheet.areaAt(r, c);
            // QRect::right() and bottom() name the last column and row inside the area, so the far
            // edge is the entry after them.
            const QRectF rect(xs[area.left()] * scale, ys[area.top()] * scale,
                              (xs[area.right() + 1] - xs[area.left()]) * scale,
                              (ys[area.bottom() + 1] - ys[area.top()]) * scale);
            const double pad = kPaddingPoints * scale;
            p.setFont(CellFont(cell.style, scale));
            p.setPen(Qt::black);
            // Text too long for its area is cut at the area's edge instead of running into the
            // neighbours.
            p.setClipRect(rect);
            p.drawText(rect.adjusted(pad, 0, -pad, 0), int(cell.style.align) | Qt::TextWordWrap, cell.text);
            p.setClipping(false);
        }
    QPen pen(Qt::black);
    // At 200 dpi 0.75 points are 2.08 pixels, drawn as 2; at small scales the line stays 1 pixel
    // wide.
    pen.setWidthF(std::max(1.0, std::round(kLinePoints * scale)));
    // Square caps lengthen each line by half its width, which closes the corners where two borders
    // meet.
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    for (int r = 0; r < sheet.rowCount(); ++r)
        for (int c = 0; c < sheet.columnCount(); ++c) {
            const int b = sheet.cell(r, c).style.borders;
            if (!b || sheet.isCovered(r, c))
                continue;
            // A merged area's outline follows the borders of its first cell.
            const QRect area = sheet.areaAt(r, c);
            const double l = xs[area.left()] * scale, t = ys[area.top()] * scale;
            const double rr = xs[area.right() + 1] * scale, bb = ys[area.bottom() + 1] * scale;
            // Lines on the picture's outer edge stay inside it.
            const double half = pen.widthF() / 2;
            // A line is centred on its coordinates, so half of it would fall outside at the edge.
            // With a 2 pixel pen the left border at x = 0 moves to x = 1 and covers pixels 0 and
            // 1.
            const double maxX = xs.last() * scale - half, maxY = ys.last() * scale - half;
            const double L = std::max(l, half), T = std::max(t, half);
            const double R = std::min(rr, maxX), B = std::min(bb, maxY);
            if (b & BorderLeft)
                p.drawLine(QPointF(L, T), QPointF(L, B));
            if (b & BorderRight)
                p.drawLine(QPointF(R, T), QPointF(R, B));
            if (b & BorderTop)
                p.drawLine(QPointF(L, T), QPointF(R, T));
            if (b & BorderBottom)
                p.drawLine(QPointF(L, B), QPointF(R, B));
        }
    p.restore();
}

QImage RenderGridPicture(const GridSheet& sheet, double dpi) {
    QImage image(PictureSize(sheet, dpi), QImage::Format_RGB32);
    image.fill(Qt::white);
    // QImage stores its resolution in dots per metre: 200 dpi become 7874.
    const int dpm = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    QPainter p(&image);
    PaintGridSheet(p, sheet, dpi / 72.0);
    p.end();
    return image;
}

} // namespace gridsheet
