/*
 * Draws prepared pages and stores them as XML. RenderPage is the single drawing routine: it scales
 * page millimetres to a target rectangle of whatever device the painter uses, and RenderPageImage
 * gives it an image to draw on. PreparedXml and ParsePrepared are two halves of one format, so an
 * element or attribute changed in one must be changed in the other. Loading fills a report of its
 * own and hands it over only when the whole document has been read without error.
 */
#include "reports/engine/prepared.h"

#include "core/wholefile.h"
#include "reports/engine/fonts.h"

#include <QFile>
#include <QPainter>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace rpt {

namespace {

// Written as the root element and demanded again on loading; a different name here would make
// every file saved earlier unreadable.
const char* const kRoot = "ScopedeskPreparedReport";

QString num(double v) {
    return QString::number(v, 'g', 17); // enough digits to read back the same double
}

// These names are the element names in the file and must match the comparisons in ParsePrepared.
// The switch has no default, so compilers can warn about a new kind; the last return only serves
// values outside the enum.
const char* kindName(PreparedItem::Kind k) {
    switch (k) {
    case PreparedItem::Text:
        return "Text";
    case PreparedItem::Image:
        return "Image";
    case PreparedItem::Line:
        return "Line";
    case PreparedItem::Rect:
        return "Rect";
    }
    return "Text";
}

} // namespace

// The decoded image is not compared: ParsePrepared derives it from imageData, so comparing the
// stored bytes is enough.
bool PreparedItem::operator==(const PreparedItem& o) const {
    return kind == o.kind && rect == o.rect && text == o.text && font == o.font && align == o.align &&
           lineWidth == o.lineWidth && lineColor == o.lineColor && fill == o.fill &&
           keepAspect == o.keepAspect && imageData == o.imageData;
}

QFont DeviceFont(const FontSpec& font, double pxPerMm, const QPaintDevice* device) {
    InstallFontSubstitutions();
    QFont f(font.family);
    // The point size is given for the device's own resolution, so that the glyphs take
    // font.size points of the page whatever the painter's device is.
    const double px = font.size * 25.4 / 72.0 * pxPerMm;
    const int dpi = device ? device->logicalDpiY() : 96;
    // The lower bound is there because QFont rejects sizes of zero or less. Without a device, or
    // with one that reports no resolution, 96 dpi is assumed.
    f.setPointSizeF(std::max(0.1, px * 72.0 / (dpi > 0 ? dpi : 96)));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    // Hinting would fit glyphs to the pixel grid and make text widths depend on the resolution, so
    // screen and print would differ.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

void RenderPage(const PreparedPage& page, QPainter& p, const QRectF& target) {
    if (page.size.width() <= 0)
        return;
    // One factor, taken from the width, serves both directions, so the target should have the
    // page's proportions. A 210 mm page on 2480 pixels gives about 11.81 pixels per millimetre.
    const double s = target.width() / page.size.width();
    auto map = [&](const QRectF& r) {
        return QRectF(target.left() + r.left() * s, target.top() + r.top() * s, r.width() * s,
                      r.height() * s);
    };
    // Hints, font, pen and brush are changed below; save and restore keep that from reaching the
    // caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const PreparedItem& it : page.items) {
        switch (it.kind) {
        case PreparedItem::Text:
            p.setFont(DeviceFont(it.font, s, p.device()));
            p.setPen(it.font.color);
            // Each item is one line: breaks in the text are not honoured, so wrapping must be done
            // beforehand. Text a little wider than its box is still drawn in full.
            p.drawText(map(it.rect), int(it.align) | Qt::TextSingleLine | Qt::TextDontClip, it.text);
            break;
        case PreparedItem::Image: {
            // A picture that could not be decoded is skipped, and the rest of the page is still
            // drawn.
            if (it.image.isNull())
                break;
            QRectF r = map(it.rect);
            if (it.keepAspect) {
                // Fits the picture inside the box and centres it: 400 x 200 pixels in a box of 100
                // x 100 become 100 x 50, with 25 left free above and below.
                const QSizeF fitted = QSizeF(it.image.size()).scaled(r.size(), Qt::KeepAspectRatio);
                r = QRectF(r.center().x() - fitted.width() / 2, r.center().y() - fitted.height() / 2,
                           fitted.width(), fitted.height());
            }
            p.drawImage(r, it.image);
            break;
        }
        case PreparedItem::Line: {
            // At least one device pixel, so thin lines survive low resolutions: 0.2 mm at 96 dpi
            // would be only 0.76 pixels.
            p.setPen(QPen(it.lineColor, std::max(1.0, it.lineWidth * s)));
            const QRectF r = map(it.rect);
            // The rectangle is not normalised, so a negative height gives a line that rises to the
            // right.
            p.drawLine(r.topLeft(), r.bottomRight());
            break;
        }
        case PreparedItem::Rect:
            // Unlike a line, a rectangle of width 0 has no border. Pen and brush are both set each
            // time because those of the previous item would otherwise still apply.
            p.setPen(it.lineWidth > 0 ? QPen(it.lineColor, std::max(1.0, it.lineWidth * s))
                                      : QPen(Qt::NoPen));
            p.setBrush(it.fill.isValid() ? QBrush(it.fill) : QBrush(Qt::NoBrush));
            p.drawRect(map(it.rect));
            break;
        }
    }
    p.restore();
}

QImage RenderPageImage(const PreparedPage& page, int dpi) {
    const double pxPerMm = dpi / 25.4;
    // A4 at 150 dpi becomes 1240 x 1754 pixels.
    QImage img(qRound(page.size.width() * pxPerMm), qRound(page.size.height() * pxPerMm),
               QImage::Format_RGB32);
    const int dpm = qRound(dpi / 0.0254);
    // Set before the painter starts, since DeviceFont reads the logical resolution derived from
    // it.
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    // A new QImage holds undefined pixels, so the paper has to be painted first.
    img.fill(Qt::white);
    QPainter p(&img);
    RenderPage(page, p, QRectF(0, 0, img.width(), img.height()));
    p.end();
    return img;
}

QByteArray PreparedXml(const PreparedReport& r) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QLatin1String(kRoot));
    w.writeAttribute(QStringLiteral("version"), QString::number(PreparedReport::kVersion));
    for (const PreparedPage& page : r.pages) {
        w.writeStartElement(QStringLiteral("Page"));
        w.writeAttribute(QStringLiteral("w"), num(page.size.width()));
        w.writeAttribute(QStringLiteral("h"), num(page.size.height()));
        for (const PreparedItem& it : page.items) {
            w.writeStartElement(QLatin1String(kindName(it.kind)));
            w.writeAttribute(QStringLiteral("x"), num(it.rect.x()));
            w.writeAttribute(QStringLiteral("y"), num(it.rect.y()));
            w.writeAttribute(QStringLiteral("w"), num(it.rect.width()));
            w.writeAttribute(QStringLiteral("h"), num(it.rect.height()));
            // Attributes must come before the characters, as the writer accepts them only right
            // after the start element.
            switch (it.kind) {
            case PreparedItem::Text:
                w.writeAttribute(QStringLiteral("font"), it.font.family);
                w.writeAttribute(QStringLiteral("size"), num(it.font.size));
                w.writeAttribute(QStringLiteral("bold"),
                                 it.font.bold ? QStringLiteral("1") : QStringLiteral("0"));
                w.writeAttribute(QStringLiteral("italic"),
                                 it.font.italic ? QStringLiteral("1") : QStringLiteral("0"));
                w.writeAttribute(QStringLiteral("color"), it.font.color.name(QColor::HexArgb));
                w.writeAttribute(QStringLiteral("align"), QString::number(int(it.align)));
                w.writeCharacters(it.text);
                break;
            case PreparedItem::Image:
                w.writeAttribute(QStringLiteral("keepAspect"),
                                 it.keepAspect ? QStringLiteral("1") : QStringLiteral("0"));
                // Image bytes cannot stand in XML as they are; Base64 makes them about a third
                // larger.
                w.writeCharacters(QString::fromLatin1(it.imageData.toBase64()));
                break;
            case PreparedItem::Line:
            case PreparedItem::Rect:
                w.writeAttribute(QStringLiteral("lineWidth"), num(it.lineWidth));
                w.writeAttribute(QStringLiteral("lineColor"), it.lineColor.name(QColor::HexArgb));
                // An invalid colour means no fill. It is left out, and loading then keeps the
                // item's default.
                if (it.fill.isValid())
                    w.writeAttribute(QStringLiteral("fill"), it.fill.name(QColor::HexArgb));
                break;
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool ParsePrepared(const QByteArray& xml, const QString& fileName, PreparedReport& out, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("报告文件[%1]无法载入: %2").arg(fileName, why);
        return false;
    };
    QXmlStreamReader x(xml);
    if (!x.readNextStartElement() || x.name() != QLatin1String(kRoot))
        return fail(QStringLiteral("不是本系统保存的报告"));
    // A missing or non-numeric version reads as 0 and is refused below.
    const int version = x.attributes().value(QLatin1String("version")).toInt();
    if (version < 1)
        return fail(QStringLiteral("缺少版本号"));
    if (version > PreparedReport::kVersion)
        return fail(
            QStringLiteral("版本 %1 高于本程序支持的版本 %2").arg(version).arg(PreparedReport::kVersion));
    PreparedReport r;
    while (x.readNextStartElement()) {
        if (x.name() != u"Page") {
            // Unknown elements are ignored. They must be skipped as a whole, or the next call
            // would step into their children.
            x.skipCurrentElement();
            continue;
        }
        PreparedPage page;
        page.size = QSizeF(x.attributes().value(QLatin1String("w")).toDouble(),
                           x.attributes().value(QLatin1String("h")).toDouble());
        // Checked before any item is read, because RenderPageImage later sizes its image from
        // these numbers.
        if (const QString problem = PageSizeProblem(page.size.width(), page.size.height()); !problem.isEmpty())
            return fail(problem);
        while (x.readNextStartElement()) {
            // Copied now, because reading the element's text below moves the reader past them.
            const QXmlStreamAttributes a = x.attributes();
            PreparedItem it;
            if (x.name() == u"Text")
                it.kind = PreparedItem::Text;
            else if (x.name() == u"Image")
                it.kind = PreparedItem::Image;
            else if (x.name() == u"Line")
                it.kind = PreparedItem::Line;
            else if (x.name() == u"Rect")
                it.kind = PreparedItem::Rect;
            else {
                x.skipCurrentElement();
                continue;
            }
            it.rect = QRectF(a.value(QLatin1String("x")).toDouble(), a.value(QLatin1String("y")).toDouble(),
                             a.value(QLatin1String("w")).toDouble(), a.value(QLatin1String("h")).toDouble());
            // Attributes that are absent leave the item's default in place; converting them anyway
            // would give 0 or an empty value.
            if (a.hasAttribute(QLatin1String("font")))
                it.font.family = a.value(QLatin1String("font")).toString();
            if (a.hasAttribute(QLatin1String("size")))
                it.font.size = a.value(QLatin1String("size")).toDouble();
            it.font.bold = a.value(QLatin1String("bold")) == u"1";
            it.font.italic = a.value(QLatin1String("italic")) == u"1";
            if (a.hasAttribute(QLatin1String("color")))
                it.font.color = QColor(a.value(QLatin1String("color")).toString());
            if (a.hasAttribute(QLatin1String("align")))
                it.align = Qt::Alignment(a.value(QLatin1String("align")).toInt());
            if (a.hasAttribute(QLatin1String("lineWidth")))
                it.lineWidth = a.value(QLatin1String("lineWidth")).toDouble();
            if (a.hasAttribute(QLatin1String("lineColor")))
                it.lineColor = QColor(a.value(QLatin1String("lineColor")).toString());
            if (a.hasAttribute(QLatin1String("fill")))
                it.fill = QColor(a.value(QLatin1String("fill")).toString());
            // Only an explicit "0" turns this off, so a missing attribute means true, the reverse
            // of bold and italic.
            it.keepAspect = a.value(QLatin1String("keepAspect")) != u"0";
            // Called for lines and rectangles too, since it also consumes the end tag and so
            // brings the loop to the next item.
            const QString content = x.readElementText(QXmlStreamReader::SkipChildElements);
            if (it.kind == PreparedItem::Text)
                it.text = content;
            else if (it.kind == PreparedItem::Image) {
                it.imageData = QByteArray::fromBase64(content.trimmed().toLatin1());
                // Bytes that do not decode leave a null image, which is not an error here; the
                // bytes are kept, so saving again loses nothing.
                it.image = QImage::fromData(it.imageData);
            }
            page.items.append(std::move(it));
        }
        r.pages.append(std::move(page));
    }
    // On malformed or cut-off XML the loops above simply end, so this check is what tells a
    // damaged file from a finished one. It must stay before the hand-over to out.
    if (x.hasError())
        return fail(x.errorString());
    out = std::move(r);
    return true;
}

bool SavePrepared(const PreparedReport& r, const QString& file, QString* error) {
    return SaveWholeFile(file, PreparedXml(r), error);
}

// Only opening is reported here; what is wrong with the content is reported by ParsePrepared,
// which gets the file name for its messages.
bool LoadPrepared(const QString& file, PreparedReport& out, QString* error) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("报告文件[%1]无法打开: %2").arg(file, f.errorString());
        return false;
    }
    return ParsePrepared(f.readAll(), file, out, error);
}

} // namespace rpt
