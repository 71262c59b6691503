/*
 * Reads report templates from XML into a Template and writes them back. LoadTemplate hands a
 * file's bytes to ParseTemplate, which walks pages, bands and objects with one forward-only reader
 * and leaves the objects to readObject; SaveTemplate stores what TemplateXml builds. Both
 * directions share the name tables and the root name, and attributes the writer leaves out rely on
 * the reader's defaults, so a change to one side needs a look at the other. Sizes, tags and
 * visibility rules are checked while loading, and the caller's template is replaced only when the
 * whole file has passed.
 */
#include "reports/engine/model.h"

#include "core/wholefile.h"
#include "reports/engine/expr.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>

namespace rpt {

namespace {

const char* const kRoot = "ScopedeskReport";

struct BandName {
    BandType type;
    const char* name;
};
// Read in both directions, by BandTypeName and BandTypeFromName. A band type without a row here
// would be saved with an empty name, which ParseTemplate then refuses.
const BandName kBandNames[] = {
    {BandType::ReportTitle, "ReportTitle"},     {BandType::PageHeader, "PageHeader"},
    {BandType::MasterData, "MasterData"},       {BandType::DetailData, "DetailData"},
    {BandType::ReportSummary, "ReportSummary"}, {BandType::PageFooter, "PageFooter"}};

struct KindName {
    ObjectKind kind;
    const char* name;
};
// The names are the XML element names of the objects. ParseTemplate skips an element that has no
// row here, so a new kind needs one to survive saving and loading.
const KindName kKindNames[] = {{ObjectKind::Memo, "Memo"},
                               {ObjectKind::Picture, "Picture"},
                               {ObjectKind::Line, "Line"},
                               {ObjectKind::Frame, "Frame"},
                               {ObjectKind::CheckBox, "CheckBox"}};

// Ten significant digits keep sizes short and free of rounding noise: 0.1 + 0.2 is written 0.3.
// The decimal point is a dot in any locale, as attrNum expects when reading it back.
QString num(double v) {
    return QString::number(v, 'g', 10);
}

// A missing or empty attribute gives def and is no fault. *ok is only ever cleared, never set, so
// a caller starts it at true, reads many attributes and tests it once at the end.
double attrNum(const QXmlStreamAttributes& a, const char* name, double def, bool* ok) {
    const QStringView v = a.value(QLatin1String(name));
    if (v.isEmpty())
        return def;
    bool good = false;
    double d = v.toDouble(&good);
    // "nan" and "inf" read as numbers; no size may be one.
    if (good && !std::isfinite(d))
        good = false;
    if (!good)
        *ok = false;
    return good ? d : def;
}

// A Tag: a whole number an int holds. Anything else ("1e20", "2.5", "nan") is no tag of ours,
// and converting it to int would be undefined.
int attrTag(const QXmlStreamAttributes& a, bool* ok) {
    const QStringView v = a.value(QLatin1String("tag"));
    if (v.isEmpty())
        return 0;
    bool good = false;
    const double d = v.toDouble(&good);
    // The range is tested before the conversion below. A double holds both int limits exactly, so
    // 2147483647 passes and 2147483648 is refused; 3.0 passes as 3.
    if (!good || !std::isfinite(d) || d != std::trunc(d) || d < double(std::numeric_limits<int>::min()) ||
        d > double(std::numeric_limits<int>::max())) {
        *ok = false;
        return 0;
    }
    return int(d);
}

// Any non-empty value but 1 and true means false, so wrap="0" switches off an attribute whose
// default is true.
bool attrBool(const QXmlStreamAttributes& a, const char* name, bool def) {
    const QStringView v = a.value(QLatin1String(name));
    if (v.isEmpty())
        return def;
    return v == u"1" || v.compare(u"true", Qt::CaseInsensitive) == 0;
}

// Missing or unknown words give left and top, the same fallbacks hAlignName and vAlignName use
// when writing.
Qt::Alignment alignFrom(QStringView h, QStringView v) {
    Qt::Alignment a = Qt::AlignLeft;
    if (h == u"center")
        a = Qt::AlignHCenter;
    else if (h == u"right")
        a = Qt::AlignRight;
    if (v == u"center")
        a |= Qt::AlignVCenter;
    else if (v == u"bottom")
        a |= Qt::AlignBottom;
    else
        a |= Qt::AlignTop;
    return a;
}

QString hAlignName(Qt::Alignment a) {
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    return QStringLiteral("left");
}
QString vAlignName(Qt::Alignment a) {
    if (a & Qt::AlignVCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignBottom)
        return QStringLiteral("bottom");
    return QStringLiteral("top");
}

// Fills o from the element the reader stands on. On success the reader has moved to the element's
// end, so the caller's loop goes on with the next sibling. On false it is left inside the band and
// *why is set, and the caller must give up the parse.
bool readObject(QXmlStreamReader& x, ObjectKind kind, ReportObject& o, QString* why) {
    const QXmlStreamAttributes a = x.attributes();
    bool ok = true;
    o.kind = kind;
    o.name = a.value(QLatin1String("name")).toString();
    // A line is kept as its two end points, so the rectangle's width or height may be negative:
    // from x1=10 to x2=4 the width is -6. Normalizing it would lose the direction of a slanting
    // line.
    if (kind == ObjectKind::Line) {
        const double x1 = attrNum(a, "x1", 0, &ok), y1 = attrNum(a, "y1", 0, &ok);
        const double x2 = attrNum(a, "x2", 0, &ok), y2 = attrNum(a, "y2", 0, &ok);
        o.rect = QRectF(QPointF(x1, y1), QPointF(x2, y2));
    } else {
        o.rect = QRectF(attrNum(a, "x", 0, &ok), attrNum(a, "y", 0, &ok), attrNum(a, "w", 0, &ok),
                        attrNum(a, "h", 0, &ok));
    }
    o.font.family =
        a.value(QLatin1String("font")).isEmpty() ? o.font.family : a.value(QLatin1String("font")).toString();
    o.font.size = attrNum(a, "size", o.font.size, &ok);
    o.font.bold = attrBool(a, "bold", false);
    o.font.italic = attrBool(a, "italic", false);
    if (a.hasAttribute(QLatin1String("color")))
        o.font.color = QColor(a.value(QLatin1String("color")).toString());
    o.align = alignFrom(a.value(QLatin1String("align")), a.value(QLatin1String("valign")));
    o.stretch = attrBool(a, "stretch", false);
    o.wordWrap = attrBool(a, "wrap", true);
    o.frame = attrBool(a, "frame", false);
    o.lineWidth = attrNum(a, "lineWidth", o.lineWidth, &ok);
    if (a.hasAttribute(QLatin1String("lineColor")))
        o.lineColor = QColor(a.value(QLatin1String("lineColor")).toString());
    if (a.hasAttribute(QLatin1String("fill")))
        o.fill = QColor(a.value(QLatin1String("fill")).toString());
    o.keepAspect = attrBool(a, "keepAspect", true);
    o.tag = attrTag(a, &ok);
    o.visibleIf = a.value(QLatin1String("visibleIf")).toString();
    // A check box keeps its expression in an attribute, while a memo's text is the element's
    // content; both end up in o.text.
    if (kind == ObjectKind::CheckBox)
        o.text = a.value(QLatin1String("checked")).toString();
    // One test covers all the numbers and the tag read above, so the message can name the object
    // but not the attribute.
    if (!ok) {
        *why = QStringLiteral("对象 %1 的数值不正确").arg(o.name);
        return false;
    }
    // A faulty rule has to stop the load here, because EvaluateVisibility treats a rule it cannot
    // parse as visible.
    if (!o.visibleIf.isEmpty() && !CheckVisibilityRule(o.visibleIf, why))
        return false;
    // Memo text and picture data are the element's content.
    const QString content = x.readElementText(QXmlStreamReader::SkipChildElements);
    if (kind == ObjectKind::Memo)
        o.text = content;
    else if (kind == ObjectKind::Picture && !content.trimmed().isEmpty()) {
        // The encoded bytes are kept beside the decoded image, so TemplateXml writes the same
        // picture back without compressing it again. Bytes that are no readable image leave
        // o.image null and do not fail the load.
        o.imageData = QByteArray::fromBase64(content.trimmed().toLatin1());
        o.image = QImage::fromData(o.imageData);
    }
    return true;
}

} // namespace

QString BandTypeName(BandType t) {
    for (const BandName& b : kBandNames)
        if (b.type == t)
            return QLatin1String(b.name);
    return QString();
}

// Ignores case. *t is left as it was when the name is unknown.
bool BandTypeFromName(const QString& name, BandType* t) {
    for (const BandName& b : kBandNames)
        if (name.compare(QLatin1String(b.name), Qt::CaseInsensitive) == 0) {
            *t = b.type;
            return true;
        }
    return false;
}

// Sizes are in mm, upright. For an unknown name width and height stay untouched, which lets
// ParseTemplate keep its defaults or the file's own numbers.
bool PaperSize(const QString& name, double* width, double* height) {
    struct P {
        const char* n;
        double w, h;
    };
    static const P papers[] = {
        {"A4", 210, 297}, {"A5", 148, 210}, {"A6", 105, 148}, {"B5", 182, 257}, {"16K", 184, 260}};
    for (const P& p : papers)
        if (name.compare(QLatin1String(p.n), Qt::CaseInsensitive) == 0) {
            *width = p.w;
            *height = p.h;
            return true;
        }
    return false;
}

QString PageSizeProblem(double width, double height) {
    // Written as "not greater than 0" so that a NaN, for which every comparison is false, is
    // refused as well.
    if (!(width > 0) || !(height > 0))
        return QStringLiteral("页面尺寸不正确");
    if (width > kMaxPageSide || height > kMaxPageSide)
        return QStringLiteral("页面尺寸 %1 x %2 mm 超过打印机能用的最大纸张 (边长不超过 %3 mm)")
            .arg(num(width), num(height), num(kMaxPageSide));
    return QString();
}

// Checks that margins, page headers and page footers leave at least kMinBodyRoom for the rows;
// returns an empty string when they do. Each header and footer counts in full, even one whose
// visibility rule may hide it. With a height of 297, margins of 10 and 10, a header of 250 and a
// footer of 30, room is 297 - 300 = -3.
QString BandLayoutProblem(const ReportPage& page) {
    double fixed = page.top + page.bottom;
    const ReportBand* tallest = nullptr;
    for (const ReportBand& b : page.bands)
        if (b.type == BandType::PageHeader || b.type == BandType::PageFooter) {
            fixed += b.height;
            // The tallest header or footer is named in the message; of equal ones, the first.
            if (!tallest || b.height > tallest->height)
                tallest = &b;
        }
    const double room = page.height - fixed;
    if (room >= kMinBodyRoom)
        return QString();
    const QString margins = QStringLiteral("页面 %1 高 %2 mm").arg(page.name, num(page.height));
    // Without any header or footer the margins alone use up the page, so there is no band to name.
    if (!tallest)
        return margins + QStringLiteral(", 上下边距留给内容的高度不足 %1 mm").arg(num(kMinBodyRoom));
    // A negative room is shown as 0 mm left.
    return margins + QStringLiteral(", 区域 %1 (%2 mm) 过高: 页眉、页脚和上下边距只给内容留下 %3 mm, 至少需要 %4 mm")
                         .arg(tallest->name, num(tallest->height), num(std::max(0.0, room)), num(kMinBodyRoom));
}

// Builds the template in a local and moves it to out as the last step, so a failure leaves out
// unchanged. error may be null. Each nested loop must use up its element entirely, by its inner
// loop, readObject or skipCurrentElement; otherwise readNextStartElement would report the wrong
// nesting level to the loop around it.
bool ParseTemplate(const QByteArray& xml, const QString& fileName, Template& out, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("报告格式文件[%1]无法载入: %2").arg(fileName, why);
        return false;
    };
    QXmlStreamReader x(xml);
    if (!x.readNextStartElement())
        return fail(QStringLiteral("不是本系统的报告格式"));
    // Has to come before the general test of the root name, which would refuse this format too but
    // without saying what to do.
    if (x.name() == u"TfrxReport")
        return fail(QStringLiteral("这是其他报表程序的格式,本系统不能读取,请用报告设计重新制作"));
    if (x.name() != QLatin1String(kRoot))
        return fail(QStringLiteral("不是本系统的报告格式"));
    bool vok = false;
    const int version = x.attributes().value(QLatin1String("version")).toInt(&vok);
    if (!vok || version < 1)
        return fail(QStringLiteral("缺少版本号"));
    // A newer file is refused outright: elements this program does not know would be skipped
    // without a word and be lost at the next save.
    if (version > Template::kVersion)
        return fail(QStringLiteral("版本 %1 高于本程序支持的版本 %2").arg(version).arg(Template::kVersion));

    Template t;
    QString why;
    while (x.readNextStartElement()) {
        if (x.name() != u"Page") {
            x.skipCurrentElement();
            continue;
        }
        ReportPage page;
        const QXmlStreamAttributes pa = x.attributes();
        bool ok = true;
        page.name = pa.value(QLatin1String("name")).toString();
        // The paper name sets the size first, and explicit width and height then override it. An
        // unknown paper name is kept as text and leaves the size alone.
        if (pa.hasAttribute(QLatin1String("paper"))) {
            page.paper = pa.value(QLatin1String("paper")).toString();
            PaperSize(page.paper, &page.width, &page.height);
        }
        page.width = attrNum(pa, "width", page.width, &ok);
        page.height = attrNum(pa, "height", page.height, &ok);
        // Turns the page only while it is upright, so sizes already given as landscape are not
        // turned back. A4 as 210 x 297 becomes 297 x 210; TemplateXml writes these turned numbers
        // and no orientation, and they load the same.
        if (pa.value(QLatin1String("orientation")) == u"landscape" && page.width < page.height)
            std::swap(page.width, page.height);
        page.left = attrNum(pa, "left", page.left, &ok);
        page.top = attrNum(pa, "top", page.top, &ok);
        page.right = attrNum(pa, "right", page.right, &ok);
        page.bottom = attrNum(pa, "bottom", page.bottom, &ok);
        if (!ok)
            return fail(QStringLiteral("页面尺寸不正确"));
        // Tested after paper, overrides and orientation have settled the final size.
        if (const QString problem = PageSizeProblem(page.width, page.height); !problem.isEmpty())
            return fail(problem);
        while (x.readNextStartElement()) {
            if (x.name() != u"Band") {
                x.skipCurrentElement();
                continue;
            }
            ReportBand band;
            const QXmlStreamAttributes ba = x.attributes();
            if (!BandTypeFromName(ba.value(QLatin1String("type")).toString(), &band.type))
                return fail(QStringLiteral("未知的区域类型 %1").arg(ba.value(QLatin1String("type"))));
            band.name = ba.value(QLatin1String("name")).toString();
            band.height = attrNum(ba, "height", band.height, &ok);
            band.dataset = ba.value(QLatin1String("dataset")).toString();
            band.tag = attrTag(ba, &ok);
            band.visibleIf = ba.value(QLatin1String("visibleIf")).toString();
            band.startNewPage = ba.value(QLatin1String("startNewPage")) == QLatin1String("1");
            // ok is still true from the page's own test, so a fault here belongs to this band. A
            // height of 0 is allowed.
            if (!ok || band.height < 0)
                return fail(QStringLiteral("区域 %1 的数值不正确").arg(band.name));
            if (!band.visibleIf.isEmpty() && !CheckVisibilityRule(band.visibleIf, &why))
                return fail(why);
            while (x.readNextStartElement()) {
                // kind gets a value only when a table row matches; the skip below keeps it from
                // being used unset.
                ObjectKind kind;
                bool known = false;
                for (const KindName& k : kKindNames)
                    if (x.name() == QLatin1String(k.name)) {
                        kind = k.kind;
                        known = true;
                    }
                if (!known) {
                    x.skipCurrentElement();
                    continue;
                }
                ReportObject o;
                if (!readObject(x, kind, o, &why))
                    return fail(why);
                band.objects.push_back(std::move(o));
            }
            page.bands.push_back(std::move(band));
        }
        // Can run only now, since it needs the heights of all the page's bands.
        const QString problem = BandLayoutProblem(page);
        if (!problem.isEmpty())
            return fail(problem);
        t.pages.push_back(std::move(page));
    }
    // Malformed XML makes readNextStartElement return false, which ends the loops as a normal end
    // would, so the error has to be asked for here. It goes before the test for pages, or a file
    // broken before its first page would be reported as having none.
    if (x.hasError())
        return fail(x.errorString());
    if (t.pages.empty())
        return fail(QStringLiteral("没有页面"));
    out = std::move(t);
    return true;
}

// A file that cannot be opened gets its own message with the system's reason; everything after
// that is reported by ParseTemplate, with the path as the file name.
bool LoadTemplate(const QString& file, Template& out, QString* error) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("报告格式文件[%1]无法打开: %2").arg(file, f.errorString());
        return false;
    }
    return ParseTemplate(f.readAll(), file, out, error);
}

// Writes tags, rules and switches only where they differ from what the reader assumes: Tag 0, no
// stretch, wrapping on, aspect kept. Changing such a default in readObject or ParseTemplate would
// change the meaning of files already saved.
QByteArray TemplateXml(const Template& t) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    // The indentation goes between elements only. An element holding text gets none inside it, so
    // memo texts come back unchanged.
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QLatin1String(kRoot));
    // The current version is written whatever version the template was loaded from.
    w.writeAttribute(QStringLiteral("version"), QString::number(Template::kVersion));
    for (const ReportPage& p : t.pages) {
        w.writeStartElement(QStringLiteral("Page"));
        w.writeAttribute(QStringLiteral("name"), p.name);
        w.writeAttribute(QStringLiteral("paper"), p.paper);
        // Width and height are written even for a named paper; on loading they win over the name,
        // so a page of changed size keeps it.
        w.writeAttribute(QStringLiteral("width"), num(p.width));
        w.writeAttribute(QStringLiteral("height"), num(p.height));
        w.writeAttribute(QStringLiteral("left"), num(p.left));
        w.writeAttribute(QStringLiteral("top"), num(p.top));
        w.writeAttribute(QStringLiteral("right"), num(p.right));
        w.writeAttribute(QStringLiteral("bottom"), num(p.bottom));
        for (const ReportBand& b : p.bands) {
            w.writeStartElement(QStringLiteral("Band"));
            w.writeAttribute(QStringLiteral("type"), BandTypeName(b.type));
            w.writeAttribute(QStringLiteral("name"), b.name);
            w.writeAttribute(QStringLiteral("height"), num(b.height));
            if (!b.dataset.isEmpty())
                w.writeAttribute(QStringLiteral("dataset"), b.dataset);
            if (b.tag)
                w.writeAttribute(QStringLiteral("tag"), QString::number(b.tag));
            if (!b.visibleIf.isEmpty())
                w.writeAttribute(QStringLiteral("visibleIf"), b.visibleIf);
            // ParseTemplate takes only "1" as set for this attribute.
            if (b.startNewPage)
                w.writeAttribute(QStringLiteral("startNewPage"), QStringLiteral("1"));
            for (const ReportObject& o : b.objects) {
                QString kind;
                for (const KindName& k : kKindNames)
                    if (k.kind == o.kind)
                        kind = QLatin1String(k.name);
                w.writeStartElement(kind);
                if (!o.name.isEmpty())
                    w.writeAttribute(QStringLiteral("name"), o.name);
                // The end points are written as they stand, so a negative width or height comes
                // back with its sign: left 10 and width -6 give x1=10, x2=4.
                if (o.kind == ObjectKind::Line) {
                    w.writeAttribute(QStringLiteral("x1"), num(o.rect.left()));
                    w.writeAttribute(QStringLiteral("y1"), num(o.rect.top()));
                    w.writeAttribute(QStringLiteral("x2"), num(o.rect.right()));
                    w.writeAttribute(QStringLiteral("y2"), num(o.rect.bottom()));
                } else {
                    w.writeAttribute(QStringLiteral("x"), num(o.rect.x()));
                    w.writeAttribute(QStringLiteral("y"), num(o.rect.y()));
                    w.writeAttribute(QStringLiteral("w"), num(o.rect.width()));
                    w.writeAttribute(QStringLiteral("h"), num(o.rect.height()));
                }
                // Only the kinds with text carry font and alignment; for the others these settings
                // are not saved and come back as the reader's defaults.
                if (o.kind == ObjectKind::Memo || o.kind == ObjectKind::CheckBox) {
                    w.writeAttribute(QStringLiteral("font"), o.font.family);
                    w.writeAttribute(QStringLiteral("size"), num(o.font.size));
                    if (o.font.bold)
                        w.writeAttribute(QStringLiteral("bold"), QStringLiteral("1"));
                    if (o.font.italic)
                        w.writeAttribute(QStringLiteral("italic"), QStringLiteral("1"));
                    if (o.font.color != QColor(Qt::black))
                        w.writeAttribute(QStringLiteral("color"), o.font.color.name());
                    w.writeAttribute(QStringLiteral("align"), hAlignName(o.align));
                    w.writeAttribute(QStringLiteral("valign"), vAlignName(o.align));
                }
                if (o.kind == ObjectKind::Memo) {
                    if (o.stretch)
                        w.writeAttribute(QStringLiteral("stretch"), QStringLiteral("1"));
                    if (!o.wordWrap)
                        w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("0"));
                }
                if (o.frame)
                    w.writeAttribute(QStringLiteral("frame"), QStringLiteral("1"));
                w.writeAttribute(QStringLiteral("lineWidth"), num(o.lineWidth));
                if (o.lineColor != QColor(Qt::black))
                    w.writeAttribute(QStringLiteral("lineColor"), o.lineColor.name());
                // An invalid color stands for no fill. It is left out, so loading does not touch
                // the object's initial fill.
                if (o.fill.isValid())
                    w.writeAttribute(QStringLiteral("fill"), o.fill.name());
                if (o.kind == ObjectKind::Picture && !o.keepAspect)
                    w.writeAttribute(QStringLiteral("keepAspect"), QStringLiteral("0"));
                if (o.kind == ObjectKind::CheckBox)
                    w.writeAttribute(QStringLiteral("checked"), o.text);
                if (o.tag)
                    w.writeAttribute(QStringLiteral("tag"), QString::number(o.tag));
                if (!o.visibleIf.isEmpty())
                    w.writeAttribute(QStringLiteral("visibleIf"), o.visibleIf);
                // The content must follow the last attribute, since the stream writer takes
                // attributes only directly after the start of an element. writeCharacters escapes
                // < and &, so a memo may hold them.
                if (o.kind == ObjectKind::Memo)
                    w.writeCharacters(o.text);
                else if (o.kind == ObjectKind::Picture && !o.imageData.isEmpty())
                    w.writeCharacters(QString::fromLatin1(o.imageData.toBase64()));
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// The whole XML is built in memory before SaveWholeFile is called, and its result and error text
// are passed on as they are.
bool SaveTemplate(const Template& t, const QString& file, QString* error) {
    return SaveWholeFile(file, TemplateXml(t), error);
}

} // namespace rpt
