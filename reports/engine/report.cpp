/*
 * Turns a report template and its named data sources into finished pages of positioned primitives.
 * prepare() runs the fill hook, which may change template objects by name, then hands the template
 * to a Layouter built for that one run. The Layouter walks the bands, expands their texts against
 * the current data rows, lays each band out in its own coordinates and copies the result to the
 * page at a running cursor, opening a new page when the room runs out. The measuring functions fix
 * line breaks and font sizes beforehand, and the page total is filled in last, once the pages can
 * be counted.
 */
#include "reports/engine/report.h"

#include "reports/engine/expr.h"
#include "reports/engine/fonts.h"

#include "platform/seams.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QTextLayout>
#include <cmath>

namespace rpt {

namespace {

// Text is measured on a 600 dpi surface with unhinted fonts, so the breaks do not depend on the
// screen and hold for the printer and the 200 dpi page images alike.
constexpr int kMeasureDpi = 600;
// Both margins count twice, once per side: a memo 40 mm wide and 10 mm high leaves a text box of
// 38.4 by 9 mm.
constexpr double kPadX = 0.8; // memo inner margin, mm
constexpr double kPadY = 0.5;
// Slack in millimetres for comparing sums of doubles, so that a line which exactly fills the rest
// of a page is not pushed off it by rounding.
constexpr double kEps = 1e-6;

// A tiny image that is never drawn on; it only gives the font metrics and text layout a fixed
// resolution. Qt takes dots per metre, hence 600 / 0.0254, rounded to 23622.
const QImage& measureDevice() {
    static const QImage img = [] {
        QImage i(4, 4, QImage::Format_RGB32);
        i.setDotsPerMeterX(qRound(kMeasureDpi / 0.0254));
        i.setDotsPerMeterY(qRound(kMeasureDpi / 0.0254));
        return i;
    }();
    return img;
}

// A piece of a laid-out band that is kept on one page: a memo line, a picture, a frame.
struct Unit {
    // A page break is chosen by these two values, so a top must not lie below its bottom, even for
    // a line drawn upwards.
    double top = 0, bottom = 0; // band coordinates, mm
    // Several items in one unit stay together, such as a picture and its frame or a check box and
    // the two strokes of its tick.
    QList<PreparedItem> items;  // y relative to the band top
    int memo = -1;              // the memo the line belongs to
};

// A memo's border and background, drawn around the part of it that lands on a page.
struct MemoBox {
    // Kept apart from the text units because a box may be cut at a page break and drawn in parts,
    // while a text line goes to one page whole.
    QRectF rect; // band coordinates
    bool frame;
    double lineWidth;
    QColor lineColor, fill;
};

// A line or rectangle drawn with the object's pen.
PreparedItem strokeItem(PreparedItem::Kind kind, const QRectF& r, const ReportObject& o) {
    PreparedItem it;
    it.kind = kind;
    it.rect = r;
    it.lineWidth = o.lineWidth;
    it.lineColor = o.lineColor;
    return it;
}

// The result of layoutBand, measured from the band's top left corner and independent of the page.
// placeBand can therefore lay a band out once and put successive slices of it on several pages.
// The height can exceed the template's, and splittable is set by the mere presence of a visible
// stretching memo, whether or not it grew.
struct BandLayout {
    double height = 0;
    bool splittable = false;
    QList<Unit> units;
    QList<MemoBox> memos;
};

} // namespace

// Splits the text into paragraphs at line ends, then lets QTextLayout wrap each one at the given
// width. Only the texts of the lines are returned; callers stack them using the one line height,
// which comes from the font's line spacing and is the same for all of them. Empty text yields one
// empty line, not an empty list.
QStringList BreakLines(const QString& text, const FontSpec& font, double width, bool wrap,
                       double* lineHeight) {
    // Done before the font is made, so that measuring uses the substituted family.
    InstallFontSubstitutions();
    const double pxPerMm = kMeasureDpi / 25.4;
    const QFont f = DeviceFont(font, pxPerMm, &measureDevice());
    const QFontMetricsF fm(f, &measureDevice());
    if (lineHeight)
        *lineHeight = fm.lineSpacing() / pxPerMm;
    QStringList out;
    QString t = text;
    // The pair has to be replaced first; otherwise "\r\n" would become two line ends and add an
    // empty line.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& para : t.split(QLatin1Char('\n'))) {
        // An empty paragraph is kept as an empty line, so blank lines in a memo take up height.
        if (!wrap || para.isEmpty()) {
            out << para;
            continue;
        }
        QTextLayout layout(para, f, &measureDevice());
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.beginLayout();
        // At 600 dpi a millimetre is about 23.6 pixels, so 50 mm gives about 1181. The lower bound
        // of one pixel covers a memo narrower than its own margins, where the width would be
        // negative.
        const double px = std::max(1.0, width * pxPerMm);
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(px);
            out << para.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    // A wrapped line keeps the space it was broken at, which would shift right-aligned and centred
    // text and count towards the width in FitMemoText.
    for (QString& l : out)
        while (l.endsWith(QLatin1Char(' ')))
            l.chop(1);
    return out;
}

QSizeF MemoTextBox(const QRectF& memo) {
    return QSizeF(memo.width() - 2 * kPadX, memo.height() - 2 * kPadY);
}

// Tries the memo's own font first and breaks the text anew at each smaller size, since a smaller
// font also changes where the lines break. A font already at or below the minimum gets one try and
// is never enlarged.
MemoFit FitMemoText(const QString& text, const FontSpec& font, QSizeF box, bool wrap) {
    MemoFit fit;
    fit.font = font;
    const double pxPerMm = kMeasureDpi / 25.4;
    for (;;) {
        fit.lines = BreakLines(text, fit.font, box.width(), wrap, &fit.lineHeight);
        // The height test is skipped for a single line, because layoutBand shows the first line
        // whatever its height.
        fit.fits = fit.lines.size() <= 1 || fit.lines.size() * fit.lineHeight <= box.height() + kEps;
        // Wrapped lines are already held to the box width by BreakLines; unwrapped ones can run
        // past it, so each is measured here.
        if (fit.fits && !wrap) {
            const QFontMetricsF fm(DeviceFont(fit.font, pxPerMm, &measureDevice()), &measureDevice());
            for (const QString& l : fit.lines)
                if (fm.horizontalAdvance(l) / pxPerMm > box.width() + kEps)
                    fit.fits = false;
        }
        if (fit.fits || fit.font.size <= kMinFitFontSize + kEps)
            return fit;
        // Goes to the next lower half point: 10 becomes 9.5, and 10.3 becomes ceil(19.6) / 2 = 10.
        // The size strictly falls until it reaches the minimum, which ends the loop.
        fit.font.size = std::max(kMinFitFontSize, std::ceil(fit.font.size * 2 - 1) / 2);
    }
}

void Report::clear() {
    m_template = Template();
    m_prepared = PreparedReport();
}

bool Report::loadTemplate(const QString& file, QString* error) {
    // Loads into a local first, so a failed load leaves the current template untouched. Pages
    // prepared earlier stay until the next prepare().
    Template t;
    if (!LoadTemplate(file, t, error))
        return false;
    m_template = std::move(t);
    return true;
}

// The key is lower-cased here and again at each lookup in the Layouter; both sides must do it.
// Only the pointer is stored, so the source has to outlive any preparation that uses it.
void Report::setDataSource(const QString& name, DataSource* source) {
    if (source)
        m_sources.insert(name.toLower(), source);
    else
        m_sources.remove(name.toLower());
}

// Returns the first match in page, band and object order. The pointer leads into m_template and
// must not be kept once the template is replaced or cleared.
ReportObject* Report::findObject(const QString& name) {
    // Without this test an empty name would match the first object that has no name.
    if (name.isEmpty())
        return nullptr;
    for (ReportPage& p : m_template.pages)
        for (ReportBand& b : p.bands)
            for (ReportObject& o : b.objects)
                if (o.name.compare(name, Qt::CaseInsensitive) == 0)
                    return &o;
    return nullptr;
}

ReportBand* Report::findBand(const QString& name) {
    if (name.isEmpty())
        return nullptr;
    for (ReportPage& p : m_template.pages)
        for (ReportBand& b : p.bands)
            if (b.name.compare(name, Qt::CaseInsensitive) == 0)
                return &b;
    return nullptr;
}

bool Report::setText(const QString& name, const QString& text) {
    ReportObject* o = findObject(name);
    if (!o || o->kind != ObjectKind::Memo)
        return false;
    // The template itself is changed, so the text stays for later preparations until it is set
    // again or another template is loaded.
    o->text = text;
    return true;
}

bool Report::setPicture(const QString& name, const QString& file) {
    ReportObject* o = findObject(name);
    if (!o || o->kind != ObjectKind::Picture)
        return false;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = f.readAll();
    // Decoded before the object is touched, so an unreadable picture leaves the old one in place.
    // The object then holds the file's own bytes beside the decoded image, and both travel into
    // the prepared item.
    QImage img = QImage::fromData(data);
    if (img.isNull())
        return false;
    o->imageData = data;
    o->image = std::move(img);
    return true;
}

bool Report::setPictureImage(const QString& name, const QImage& image) {
    ReportObject* o = findObject(name);
    if (!o || o->kind != ObjectKind::Picture || image.isNull())
        return false;
    // An image given directly has no stored bytes, so they are made here as PNG to go with it.
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    o->imageData = data;
    o->image = image;
    return true;
}

// Objects are searched before bands, here and in tagOf, so when both bear the same name the
// object's tag is the one set and read.
bool Report::setTag(const QString& name, int tag) {
    if (ReportObject* o = findObject(name)) {
        o->tag = tag;
        return true;
    }
    if (ReportBand* b = findBand(name)) {
        b->tag = tag;
        return true;
    }
    return false;
}

int Report::tagOf(const QString& name) const {
    // The finders are not const because they hand out changeable pointers; here the result is only
    // read. An unknown name gives 0, the same as a tag of 0.
    auto* self = const_cast<Report*>(this);
    if (const ReportObject* o = self->findObject(name))
        return o->tag;
    if (const ReportBand* b = self->findBand(name))
        return b->tag;
    return 0;
}

namespace {

// Works through the template once, adding pages to m_out. newPage and finishPage bracket each
// page, and placeBand moves m_cursor down between them. placeBand and newPage call each other: a
// band that runs out of room opens a page, and a new page places its title and header through
// placeBand. Use an instance for one run only, as run() moves the pages out.
class Layouter {
public:
    Layouter(Report& r, const QHash<QString, DataSource*>& sources, const QDateTime& now)
        : m_report(r), m_sources(sources), m_now(now) {}

    PreparedReport run(const Template& t) {
        for (const ReportPage& page : t.pages)
            runPage(page);
        // TotalPages# is known now.
        const QString total = QString::number(m_out.pages.size());
        // Lines were broken and fonts fitted while the marker still stood in the text; the number
        // is put in afterwards without measuring again.
        for (PreparedPage& p : m_out.pages)
            for (PreparedItem& it : p.items)
                if (it.kind == PreparedItem::Text)
                    it.text.replace(m_ctx.totalPagesMarker, total);
        return std::move(m_out);
    }

    // Why the layout stopped before the end, or empty.
    QString failure() const { return m_failure; }

private:
    // Built anew for each expansion, because the page number changes as pages are added. The
    // number counts the pages so far, including the open one, across all pages of the template. An
    // unknown data source reports the field as not found and a row count of -1.
    ExprContext context() {
        ExprContext c;
        c.now = m_now;
        c.page = int(m_out.pages.size());
        c.field = [this](const QString& ds, const QString& field, bool* found) -> QVariant {
            DataSource* s = m_sources.value(ds.toLower());
            if (!s) {
                *found = false;
                return QVariant();
            }
            return s->value(field, found);
        };
        c.rowCount = [this](const QString& ds) {
            const DataSource* s = m_sources.value(ds.toLower());
            return s ? s->rowCount() : -1;
        };
        return c;
    }

    QString expand(const QString& text) { return ExpandText(text, context()); }

    // Decides whether a band or object is shown; an empty rule means yes. Rules can look at tags,
    // at whether a picture object holds an image, and at expanded text, so they see what the fill
    // hook has set.
    bool visible(const QString& rule) {
        if (rule.isEmpty())
            return true;
        VisibilityInputs in;
        in.tagOf = [this](const QString& n) { return m_report.tagOf(n); };
        in.filled = [this](const QString& n) {
            const ReportObject* o = m_report.findObject(n);
            return o && !o->image.isNull();
        };
        in.expand = [this](const QString& t) { return expand(t); };
        return EvaluateVisibility(rule, in);
    }

    // Works in two passes. The first breaks or fits each visible memo's text and notes how much it
    // grows; the second positions the objects, which needs all the growths because a memo can push
    // down objects listed before it. Hidden objects take part in neither pass, so they push
    // nothing down.
    BandLayout layoutBand(const ReportBand& band) {
        BandLayout bl;
        struct Placed {
            const ReportObject* o;
            QStringList lines;
            double lineHeight = 0;
            double height = 0;
            double growth = 0;
            FontSpec font;
        };
        // The page's header and footer keep their height; the other bands grow for a memo whose
        // text does not fit even at the smallest font.
        const bool mayGrow = band.type != BandType::PageHeader && band.type != BandType::PageFooter;
        QList<Placed> placed;
        for (const ReportObject& o : band.objects) {
            if (!visible(o.visibleIf))
                continue;
            // Starts with the template's own height, font and no growth; only the memo branch
            // below changes these.
            Placed p{&o, {}, 0, o.rect.height(), 0, o.font};
            if (o.kind == ObjectKind::Memo) {
                const QString text = expand(o.text);
                bool grows = o.stretch;
                if (o.stretch) {
                    p.lines = BreakLines(text, o.font, o.rect.width() - 2 * kPadX, o.wordWrap, &p.lineHeight);
                    // Such a band may be broken between lines at once, instead of being moved to
                    // the next page whole.
                    bl.splittable = true;
                } else {
                    const MemoFit fit = FitMemoText(text, o.font, MemoTextBox(o.rect), o.wordWrap);
                    p.lines = fit.lines;
                    p.lineHeight = fit.lineHeight;
                    p.font = fit.font;
                    grows = !fit.fits && mayGrow;
                }
                if (grows) {
                    // Three lines of 4 mm need 13 mm with the margins; in a memo 8 mm high that is
                    // a growth of 5. The template's height is the least, so a memo never shrinks.
                    const double need = p.lines.size() * p.lineHeight + 2 * kPadY;
                    p.height = std::max(o.rect.height(), need);
                    p.growth = p.height - o.rect.height();
                }
            }
            placed << p;
        }
        // Objects below a memo that grew move down with it.
        auto shiftOf = [&](const ReportObject& o) {
            double s = 0;
            for (const Placed& p : placed)
                if (p.growth > 0 && p.o != &o &&
                    p.o->rect.bottom() <= std::min(o.rect.top(), o.rect.bottom()) + kEps)
                    s = std::max(s, p.growth);
            return s;
        };
        double maxGrowth = 0;
        for (const Placed& p : placed)
            maxGrowth = std::max(maxGrowth, p.growth);
        // Empty space below the lowest object is kept: a band of 10 mm whose memo grows by 5
        // becomes 15 mm high.
        bl.height = band.height + maxGrowth;

        for (int i = 0; i < placed.size(); ++i) {
            const Placed& p = placed[i];
            const ReportObject& o = *p.o;
            const double dy = shiftOf(o);
            const QRectF r = o.rect.translated(0, dy);
            switch (o.kind) {
            case ObjectKind::Memo: {
                // Takes the grown height from the first pass; r still has the template's.
                const QRectF box(r.x(), r.y(), r.width(), p.height);
                if (o.frame || o.fill.isValid())
                    bl.memos << MemoBox{box, o.frame, o.lineWidth, o.lineColor, o.fill};
                const int memoIndex = int(bl.memos.size()) - 1;
                const double textHeight = p.lines.size() * p.lineHeight;
                double y = box.top() + kPadY;
                // A stretching memo starts at its top, as its box follows the text. For the
                // others, two lines of 3.5 mm in a box 10 mm high leave 9 - 7 = 2 mm, so centred
                // text moves down by 1 and bottom-aligned text by 2. Text higher than the box
                // starts at the top margin.
                if (!o.stretch) {
                    const double room = box.height() - 2 * kPadY;
                    if (o.align & Qt::AlignVCenter)
                        y += std::max(0.0, (room - textHeight) / 2);
                    else if (o.align & Qt::AlignBottom)
                        y += std::max(0.0, room - textHeight);
                }
                // One unit per line, which is what lets placeBand break a memo between two lines.
                // Lines are dropped only in page headers and footers, since in other bands the box
                // has grown to hold them.
                for (int k = 0; k < p.lines.size(); ++k) {
                    // A memo that does not stretch shows the lines that fit (at least the first).
                    if (!o.stretch && k > 0 && y + p.lineHeight > box.bottom() + kEps)
                        break;
                    Unit u;
                    u.top = y;
                    u.bottom = y + p.lineHeight;
                    u.memo = memoIndex;
                    PreparedItem it;
                    it.kind = PreparedItem::Text;
                    it.rect = QRectF(box.x() + kPadX, y, box.width() - 2 * kPadX, p.lineHeight);
                    it.text = p.lines[k];
                    it.font = p.font;
                    // Vertical alignment of the memo is already in y; the item only centres its
                    // text within the height of its own line.
                    it.align = (o.align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
                    u.items << it;
                    bl.units << u;
                    y += p.lineHeight;
                }
                break;
            }
            case ObjectKind::Picture: {
                Unit u{r.top(), r.bottom(), {}, -1};
                if (!o.image.isNull()) {
                    PreparedItem it;
                    it.kind = PreparedItem::Image;
                    it.rect = r;
                    it.keepAspect = o.keepAspect;
                    it.imageData = o.imageData;
                    it.image = o.image;
                    u.items << it;
                }
                if (o.frame)
                    u.items << strokeItem(PreparedItem::Rect, r, o);
                // An empty picture object without a frame leaves no unit, so it cannot influence
                // where a page is cut.
                if (!u.items.isEmpty())
                    bl.units << u;
                break;
            }
            case ObjectKind::Line: {
                const PreparedItem it = strokeItem(PreparedItem::Line, r, o);
                // The item keeps its direction, while the unit's range is put in order for the
                // comparisons in put and placeBand.
                bl.units << Unit{std::min(r.top(), r.bottom()), std::max(r.top(), r.bottom()), {it}, -1};
                break;
            }
            case ObjectKind::Frame: {
                PreparedItem it = strokeItem(PreparedItem::Rect, r, o);
                it.fill = o.fill;
                bl.units << Unit{r.top(), r.bottom(), {it}, -1};
                break;
            }
            case ObjectKind::CheckBox: {
                // The largest square that fits, at the left edge and centred in height: an object
                // 4 mm wide and 6 mm high gets a 4 mm box, 1 mm below its top.
                const double side = std::min(r.width(), r.height());
                const QRectF box(r.x(), r.y() + (r.height() - side) / 2, side, side);
                Unit u{r.top(), r.bottom(), {}, -1};
                u.items << strokeItem(PreparedItem::Rect, box, o);
                if (IsTruthy(expand(o.text))) {
                    PreparedItem a, b;
                    a.kind = b.kind = PreparedItem::Line;
                    a.lineWidth = b.lineWidth = std::max(0.3, o.lineWidth * 1.5);
                    // The two strokes meet at 0.45 and 0.78 of the side. In a 10 mm box the tick
                    // runs from (2, 5) through (4.5, 7.8) to (8.2, 2.2).
                    a.rect = QRectF(QPointF(box.left() + side * 0.2, box.top() + side * 0.5),
                                    QPointF(box.left() + side * 0.45, box.top() + side * 0.78));
                    b.rect = QRectF(QPointF(box.left() + side * 0.45, box.top() + side * 0.78),
                                    QPointF(box.left() + side * 0.82, box.top() + side * 0.22));
                    u.items << a << b;
                }
                bl.units << u;
                break;
            }
            }
        }
        // An object that reaches below its band makes the band higher, so the next band starts
        // beneath it.
        for (const Unit& u : bl.units)
            bl.height = std::max(bl.height, u.bottom);
        return bl;
    }

    // Closes the open page first, while m_page and the page count still belong to it, so its
    // footer shows the right number. The new page is appended before any rule or text is evaluated
    // for the same reason.
    void newPage(const ReportPage& page) {
        finishPage();
        PreparedPage p;
        p.size = QSizeF(page.width, page.height);
        m_out.pages.append(p);
        m_pageOpen = true;
        m_page = &page;
        m_cursor = page.top;
        // The footers' height is taken off now, though they are drawn only when the page is
        // closed, so bands cannot run into them.
        m_limit = page.height - page.bottom;
        for (const ReportBand& b : page.bands)
            if (b.type == BandType::PageFooter && visible(b.visibleIf))
                m_limit -= b.height;
        m_headerHeight = 0;
        // The title comes before the header, on the first page only.
        if (!m_titleDone) {
            // Set before the title is placed: a title longer than the page calls newPage again,
            // which would otherwise start the title over without end.
            m_titleDone = true;
            for (const ReportBand& b : page.bands)
                if (b.type == BandType::ReportTitle)
                    placeBand(b, true);
        }
        for (const ReportBand& b : page.bands)
            if (b.type == BandType::PageHeader)
                placeBand(b, false);
        // On the first page this includes the title. placeBand compares the cursor with it to tell
        // whether a page is still without data.
        m_headerHeight = m_cursor - page.top;
    }

    // Draws the footers last, so they can show values as they stand at the end of the page.
    // Calling it without an open page does nothing, which newPage relies on for the first page.
    void finishPage() {
        if (!m_pageOpen)
            return;
        m_pageOpen = false;
        // Footers are stacked upwards from the bottom margin in template order: on a 297 mm page
        // with a 10 mm margin, footers of 8 and 5 mm start at 274 and 282.
        double y = m_page->height - m_page->bottom;
        for (const ReportBand& b : m_page->bands)
            if (b.type == BandType::PageFooter && visible(b.visibleIf))
                y -= b.height;
        for (const ReportBand& b : m_page->bands)
            if (b.type == BandType::PageFooter && visible(b.visibleIf)) {
                const BandLayout bl = layoutBand(b);
                put(bl, 0, bl.height, y);
                y += b.height;
            }
    }

    // Puts the units of [from, to) of the band's layout at page position y.
    void put(const BandLayout& bl, double from, double to, double y) {
        PreparedPage& p = m_out.pages.last();
        const double x0 = m_page->left;
        // Boxes go in before the units, so a memo's fill lies beneath the text. Only the part
        // inside the slice is drawn, so a memo over two pages gets a closed box on each.
        for (const MemoBox& m : bl.memos) {
            const double top = std::max(m.rect.top(), from), bottom = std::min(m.rect.bottom(), to);
            if (bottom <= top + kEps)
                continue;
            PreparedItem it;
            it.kind = PreparedItem::Rect;
            it.rect = QRectF(x0 + m.rect.x(), y + top - from, m.rect.width(), bottom - top);
            it.lineWidth = m.frame ? m.lineWidth : 0;
            it.lineColor = m.lineColor;
            it.fill = m.fill;
            p.items << it;
        }
        for (const Unit& u : bl.units) {
            // A unit belongs to the slice its top falls in and is drawn there whole. One that
            // starts exactly at the cut is left for the next slice, so a line at a break is not
            // printed twice.
            if (u.top < from - kEps || u.top >= to - kEps)
                continue;
            for (PreparedItem it : u.items) {
                it.rect.translate(x0, y - from);
                p.items << it;
            }
        }
    }

    // Places a band at the cursor, breaking the page where it does not fit.
    void placeBand(const ReportBand& band, bool mayBreak) {
        if (!m_failure.isEmpty() || !visible(band.visibleIf))
            return;
        const BandLayout bl = layoutBand(band);
        double from = 0;
        // The height between the top margin and the footers, before the header is taken off.
        const double pageRoom = m_limit - m_page->top;
        while (true) {
            const double rest = bl.height - from;
            const double room = m_limit - m_cursor;
            // A header is put down whole even where it does not fit, since breaking it would open
            // a page that needs the same header again.
            if (rest <= room + kEps || !mayBreak) {
                put(bl, from, bl.height, m_cursor);
                m_cursor += rest;
                return;
            }
            // True when nothing stands below the header yet. Another new page would then gain
            // nothing, so the band has to be cut or given up.
            const bool atTop = m_cursor <= m_page->top + m_headerHeight + kEps;
            // Every new page must take at least a millimetre of the band, or the layout would add
            // pages without end (a header that grew with its text can leave no room).
            if (atTop && room < 1) {
                // Ends the placing for good: later calls return at once, and prepare() reports the
                // message and drops the pages.
                m_failure = QStringLiteral("页面 %1 的页眉和页脚没有给区域 %2 留下空间, 报告无法生成")
                                .arg(m_page->name, band.name);
                return;
            }
            // A band without a growing memo goes to the next page whole, when it fits there.
            if (!bl.splittable && !atTop && bl.height <= pageRoom - m_headerHeight + kEps) {
                newPage(*m_page);
                continue;
            }
            // Moves the cut up to the top of a unit it would go through. With 20 mm of room and 6
            // mm lines starting at 0.5, the fourth line spans 18.5 to 24.5, so the cut goes to
            // 18.5 and that line opens the next page.
            double cut = from + room;
            for (const Unit& u : bl.units)
                if (u.top >= from - kEps && u.top < cut - kEps && u.bottom > cut + kEps)
                    cut = std::min(cut, u.top);
            if (cut <= from + kEps) {
                if (!atTop) {
                    newPage(*m_page);
                    continue;
                }
                cut = from + room; // nothing fits even on an empty page: cut through it
            }
            // The slice is drawn before newPage, which moves the cursor and makes another page the
            // last one. The next round carries on from the cut with the same layout.
            put(bl, from, cut, m_cursor);
            from = cut;
            newPage(*m_page);
        }
    }

    void runPage(const ReportPage& page) {
        m_page = &page;
        newPage(page);
        for (size_t i = 0; i < page.bands.size(); ++i) {
            const ReportBand& b = page.bands[i];
            if (b.type != BandType::MasterData)
                continue;
            // A master band that names no data source is printed once with its details; one that
            // names an unknown source is left out together with them.
            DataSource* src = b.dataset.isEmpty() ? nullptr : m_sources.value(b.dataset.toLower());
            if (!b.dataset.isEmpty() && !src)
                continue;
            // The details of a master are the detail bands between it and the next master band.
            // Each source is started again from first() for every master row, and the master stays
            // on its row meanwhile, so detail texts can show its fields.
            auto details = [&] {
                for (size_t k = i + 1; k < page.bands.size() && page.bands[k].type != BandType::MasterData;
                     ++k) {
                    const ReportBand& d = page.bands[k];
                    if (d.type != BandType::DetailData)
                        continue;
                    DataSource* ds = m_sources.value(d.dataset.toLower());
                    if (!ds)
                        continue;
                    for (bool more = ds->first(); more; more = ds->next())
                        placeBand(d, true);
                }
            };
            if (!src) {
                placeBand(b, true);
                details();
                continue;
            }
            bool firstRow = true;
            for (bool more = src->first(); more; more = src->next()) {
                // Not for the first row, which would leave the page just opened without data.
                if (b.startNewPage && !firstRow)
                    newPage(*m_page);
                firstRow = false;
                placeBand(b, true);
                details();
            }
        }
        for (const ReportBand& b : page.bands)
            if (b.type == BandType::ReportSummary)
                placeBand(b, true);
        finishPage();
    }

    // Held by reference because visibility rules look up tags and pictures by name while the
    // layout runs. The template must not change during that time, as m_page points into it.
    Report& m_report;
    const QHash<QString, DataSource*>& m_sources;
    QDateTime m_now;
    ExprContext m_ctx;
    PreparedReport m_out;
    const ReportPage* m_page = nullptr;
    bool m_pageOpen = false;
    bool m_titleDone = false;
    // Page coordinates in millimetres: where the next band goes, where the footers begin, and the
    // height used before the first data band.
    double m_cursor = 0, m_limit = 0, m_headerHeight = 0;
    QString m_failure;
};

} // namespace

bool Report::prepare(QString* error) {
    // Emptied first, so after a failure no pages of an earlier run are left to be printed by
    // mistake.
    m_prepared = PreparedReport();
    if (!hasTemplate()) {
        if (error)
            *error = QStringLiteral("没有载入报告格式");
        return false;
    }
    // Has to come before the layout, which reads the texts, pictures and tags the hook sets.
    if (m_beforePrint)
        m_beforePrint(*this);
    // Read once for the whole run, so all pages show the same time even when the layout takes a
    // while.
    const QDateTime now = m_now.isValid() ? m_now : sd::Now();
    Layouter l(*this, m_sources, now);
    PreparedReport prepared = l.run(m_template);
    if (!l.failure().isEmpty()) {
        if (error)
            *error = l.failure();
        return false;
    }
    m_prepared = std::move(prepared);
    return true;
}

} // namespace rpt
