// The prepared report: what a laid-out report prints, page by page, as positioned primitives in
// millimetres (text lines with their font, pictures, lines, rectangles). It renders to any QPainter
// and is saved to and loaded from the project's own versioned XML file (the saved report as printed).
#pragma once

#include "reports/engine/model.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace rpt {

struct PreparedItem {
    enum Kind { Text, Image, Line, Rect } kind = Text;
    QRectF rect; // Line: from topLeft to bottomRight as given
    QString text;
    FontSpec font;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    double lineWidth = 0.2;
    QColor lineColor = Qt::black;
    QColor fill; // Rect: invalid for none
    bool keepAspect = true;
    QByteArray imageData; // the picture's bytes as stored; decoded into image
    QImage image;
    bool operator==(const PreparedItem& o) const;
};

struct PreparedPage {
    QSizeF size{210, 297};
    QList<PreparedItem> items;
};

struct PreparedReport {
    static constexpr int kVersion = 1;
    QList<PreparedPage> pages;
    bool isEmpty() const { return pages.isEmpty(); }
};

// Draws page into target (device pixels of the painter's device), scaled to its width.
void RenderPage(const PreparedPage& page, QPainter& painter, const QRectF& target);
// The page as a picture at dpi, white background.
QImage RenderPageImage(const PreparedPage& page, int dpi);

QByteArray PreparedXml(const PreparedReport& r);
bool ParsePrepared(const QByteArray& xml, const QString& fileName, PreparedReport& out, QString* error);
// Saved through a temporary file that replaces the old one only when complete.
bool SavePrepared(const PreparedReport& r, const QString& file, QString* error);
// A file of another format (also another report program's saved report) is refused, naming the file.
bool LoadPrepared(const QString& file, PreparedReport& out, QString* error);

// The font a report object names, sized for a painter that draws pxPerMm device pixels per millimetre.
QFont DeviceFont(const FontSpec& font, double pxPerMm, const QPaintDevice* device);

} // namespace rpt
