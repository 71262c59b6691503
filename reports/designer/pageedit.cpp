/*
 * Converts a prepared page to a template and back for the page editor. PageToTemplate puts every
 * item into one band with zero margins, so positions carry over unchanged; TemplateToPage turns
 * the edited objects into items in the same order. The way back is not one to one: a memo can
 * yield several items, and a picture without an image yields none. ReplacePage then puts the
 * result into the report.
 */
#include "reports/designer/pageedit.h"

#include "reports/engine/report.h"

namespace rpt {

namespace {
const char* const kPageBand = "Page";
}

Template PageToTemplate(const PreparedPage& page) {
    ReportPage p;
    p.paper.clear();
    p.width = page.size.width();
    p.height = page.size.height();
    // Items carry page positions, so the single band covers the whole sheet.
    p.left = p.top = p.right = p.bottom = 0;
    ReportBand band;
    band.type = BandType::ReportTitle;
    band.name = QLatin1String(kPageBand);
    band.height = p.height;
    // Counts over the whole page, so the names Item1, Item2 and so on are unique within the band.
    int n = 0;
    for (const PreparedItem& it : page.items) {
        ReportObject o;
        o.rect = it.rect;
        o.lineWidth = it.lineWidth;
        o.lineColor = it.lineColor;
        switch (it.kind) {
        case PreparedItem::Text:
            o.kind = ObjectKind::Memo;
            o.text = it.text;
            o.font = it.font;
            o.align = it.align;
            // The item is a line that was already laid out; wrapping it again could split it where
            // its box is narrow.
            o.wordWrap = false;
            break;
        case PreparedItem::Image:
            o.kind = ObjectKind::Picture;
            o.imageData = it.imageData;
            o.image = it.image;
            o.keepAspect = it.keepAspect;
            break;
        case PreparedItem::Line:
            o.kind = ObjectKind::Line;
            break;
        case PreparedItem::Rect:
            o.kind = ObjectKind::Frame;
            o.fill = it.fill;
            break;
        }
        o.name = QStringLiteral("Item%1").arg(++n);
        band.objects.push_back(std::move(o));
    }
    p.bands.push_back(std::move(band));
    Template t;
    t.pages.push_back(std::move(p));
    return t;
}

// Reads only the first page of the template; a template without pages gives a default page with no
// items.
PreparedPage TemplateToPage(const Template& t) {
    PreparedPage out;
    if (t.pages.empty())
        return out;
    const ReportPage& p = t.pages.front();
    out.size = QSizeF(p.width, p.height);
    for (const ReportBand& b : p.bands) {
        // Every band gets the same origin and band heights are not added, so the positions rely on
        // the single band that PageToTemplate makes. With its zero margins the shift is zero.
        const QPointF origin(p.left, p.top); // the page editor's band starts at the sheet's corner
        for (const ReportObject& o : b.objects) {
            PreparedItem it;
            it.rect = o.rect.translated(origin);
            it.lineWidth = o.lineWidth;
            it.lineColor = o.lineColor;
            switch (o.kind) {
            case ObjectKind::Memo: {
                // A text item has no frame or fill of its own here, so these become a separate
                // rectangle, added before the text so that it comes first in the list. A memo with
                // a fill but no frame gives a rectangle of line width 0, followed by its text.
                if (o.frame || o.fill.isValid()) {
                    PreparedItem box = it;
                    box.kind = PreparedItem::Rect;
                    box.fill = o.fill;
                    if (!o.frame)
                        box.lineWidth = 0;
                    out.items << box;
                }
                double lh = 0;
                const QStringList lines = BreakLines(o.text, o.font, o.rect.width(), false, &lh);
                it.kind = PreparedItem::Text;
                it.font = o.font;
                it.align = o.align;
                // One line keeps its box; a text that now has several lines is stacked from the top.
                for (int k = 0; k < lines.size(); ++k) {
                    PreparedItem line = it;
                    line.text = lines[k];
                    // Stacked lines use the line height, not the memo's height: at y 20 with lh 5,
                    // three lines lie at 20, 25 and 30, each 5 high.
                    if (lines.size() > 1)
                        line.rect = QRectF(it.rect.x(), it.rect.y() + k * lh, it.rect.width(), lh);
                    out.items << line;
                }
                break;
            }
            case ObjectKind::Picture:
                it.kind = PreparedItem::Image;
                it.imageData = o.imageData;
                it.image = o.image;
                it.keepAspect = o.keepAspect;
                // The decoded image decides; a picture object that was never given one leaves no
                // item on the page.
                if (!o.image.isNull())
                    out.items << it;
                break;
            case ObjectKind::Line:
                it.kind = PreparedItem::Line;
                out.items << it;
                break;
            // A check box comes back as a plain rectangle, just as a frame does.
            case ObjectKind::Frame:
            case ObjectKind::CheckBox:
                it.kind = PreparedItem::Rect;
                it.fill = o.fill;
                out.items << it;
                break;
            }
        }
    }
    return out;
}

// An index out of range leaves the report untouched.
bool ReplacePage(PreparedReport& report, int index, PreparedPage page) {
    if (index < 0 || index >= report.pages.size())
        return false;
    report.pages[index] = std::move(page);
    return true;
}

} // namespace rpt
