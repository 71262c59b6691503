/*
 * Draws prepared report pages in a scroll area and lays out the window around it. The zoom state,
 * a factor or a fitting mode, is turned into a scale by pixelsPerMm, and pageRects places the
 * pages with that scale; painting, hit testing, currentPage and the canvas size all use these
 * rectangles, so they agree. A change of report, zoom or mode ends in relayout. The report is only
 * pointed to, so its owner must keep it alive or call setReport with null first.
 */
#include "reports/preview.h"

#include <QAction>
#include <QDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// Pixels around and between the pages, the same at any zoom.
constexpr int kGap = 12;
// A factor of 1.0 means 96 pixels per inch, about 3.78 pixels per millimetre.
constexpr double kScreenPxPerMm = 96.0 / 25.4;
} // namespace

// The widget that is scrolled. It keeps no layout of its own but asks its owner for the rectangles
// at each paint and click, and it sends the owner's signal, having none itself.
class PreviewCanvas : public QWidget {
public:
    explicit PreviewCanvas(ReportPreview* owner) : QWidget(owner), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(128, 128, 128));
        const rpt::PreparedReport* r = m_owner->m_report;
        if (!r)
            return;
        const QList<QRectF> rects = m_owner->pageRects();
        for (int i = 0; i < rects.size(); ++i) {
            // Pages outside the exposed part are skipped, so scrolling a long report does not
            // render all of it.
            if (!rects[i].intersects(e->rect()))
                continue;
            // A dark copy moved by 3 pixels serves as the shadow and must be painted before the
            // white sheet.
            p.fillRect(rects[i].translated(3, 3), QColor(60, 60, 60));
            p.fillRect(rects[i], Qt::white);
            rpt::RenderPage(r->pages[i], p, rects[i]);
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        const QList<QRectF> rects = m_owner->pageRects();
        for (int i = 0; i < rects.size(); ++i)
            if (rects[i].contains(e->position()))
                Q_EMIT m_owner->pageDoubleClicked(i);
    }

private:
    ReportPreview* m_owner;
};

ReportPreview::ReportPreview(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("frxPrv"));
    m_canvas = new PreviewCanvas(this);
    setWidget(m_canvas);
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setBackgroundRole(QPalette::Dark);
}

void ReportPreview::setReport(const rpt::PreparedReport* report) {
    m_report = report;
    relayout();
}

void ReportPreview::setZoom(double zoom) {
    m_mode = ZoomMode::Factor;
    // Keeps the factor between a tenth and eight times, however often a zoom button is pressed.
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    relayout();
}

void ReportPreview::zoomBy(double delta) {
    // Starts from the scale on screen, not from m_zoom: a whole page shown at about 1.89 pixels
    // per millimetre is factor 0.5, so a delta of 0.1 gives 0.6.
    setZoom(pixelsPerMm() / kScreenPxPerMm + delta);
}

void ReportPreview::setZoomMode(ZoomMode mode) {
    m_mode = mode;
    relayout();
}

void ReportPreview::refresh() {
    relayout();
}

double ReportPreview::pixelsPerMm() const {
    // Without a page there is nothing to fit, so a fitting mode then falls back to the stored
    // factor.
    if (!m_report || m_report->pages.isEmpty() || m_mode == ZoomMode::Factor)
        return m_zoom * kScreenPxPerMm;
    const QSizeF page = m_report->pages.first().size;
    // The fitting modes measure the first page only; pages of another size share its scale. The
    // lower bound of 0.05 below keeps the scale positive when the window is smaller than the gaps.
    const QSize room = viewport()->size() - QSize(2 * kGap, 2 * kGap);
    switch (m_mode) {
    case ZoomMode::WholePage:
        return std::max(0.05, std::min(room.width() / page.width(), room.height() / page.height()));
    case ZoomMode::PageWidth:
        // Room for the vertical scroll bar is taken off beforehand, so the page still fits across
        // when the bar appears.
        return std::max(0.05,
                        (room.width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent)) / page.width());
    case ZoomMode::ManyPages:
        // Each of two pages gets half the room less a gap: a viewport 1024 wide leaves 1000, so
        // 488 per page, and the second ends at 12 + 488 + 12 + 488 = 1000.
        return std::max(0.05,
                        std::min((room.width() / 2.0 - kGap) / page.width(), room.height() / page.height()));
    case ZoomMode::Factor:
        break;
    }
    return m_zoom * kScreenPxPerMm;
}

QList<QRectF> ReportPreview::pageRects() const {
    QList<QRectF> out;
    if (!m_report)
        return out;
    const double s = pixelsPerMm();
    const bool sideBySide = m_mode == ZoomMode::ManyPages;
    double x = kGap, y = kGap, rowHeight = 0;
    const int perRow = sideBySide ? 2 : 1;
    for (int i = 0; i < m_report->pages.size(); ++i) {
        const QSizeF sz = m_report->pages[i].size * s;
        out << QRectF(x, y, sz.width(), sz.height());
        rowHeight = std::max(rowHeight, sz.height());
        // At 2 pixels per millimetre a 210 x 297 page is 420 x 594, so the next row starts at y =
        // 12 + 594 + 12 = 618. The tallest page of a row sets that step.
        if ((i + 1) % perRow == 0) {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        } else {
            x += sz.width() + kGap;
        }
    }
    return out;
}

int ReportPreview::currentPage() const {
    const QList<QRectF> rects = pageRects();
    const int top = verticalScrollBar()->value();
    // The first page whose bottom is not above the visible top counts, so side by side it is the
    // left one of the row. With no pages the answer is 0.
    for (int i = 0; i < rects.size(); ++i)
        if (rects[i].bottom() >= top)
            return i;
    return 0;
}

void ReportPreview::relayout() {
    double w = 0, h = 0;
    for (const QRectF& r : pageRects()) {
        w = std::max(w, r.right());
        h = std::max(h, r.bottom());
    }
    m_canvas->resize(int(w) + kGap, int(h) + kGap);
    // Needed even when the size stays the same, since the pages may be new and the resize alone
    // would then repaint nothing.
    m_canvas->update();
}

void ReportPreview::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    // A fixed factor does not depend on the window's size, so only the fitting modes are laid out
    // again.
    if (m_mode != ZoomMode::Factor)
        relayout();
}

PreviewZoomActions AddPreviewZoomActions(QToolBar* bar, ReportPreview* preview) {
    PreviewZoomActions a{};
    a.zoomOut = bar->addAction(QStringLiteral("缩小"), preview, [preview] { preview->zoomBy(-0.1); });
    a.zoomIn = bar->addAction(QStringLiteral("放大"), preview, [preview] { preview->zoomBy(0.1); });
    a.actualSize = bar->addAction(QStringLiteral("100%"), preview, [preview] { preview->setZoom(1.0); });
    a.wholePage = bar->addAction(QStringLiteral("整页显示"), preview,
                                 [preview] { preview->setZoomMode(ReportPreview::ZoomMode::WholePage); });
    a.pageWidth = bar->addAction(QStringLiteral("页面宽度"), preview,
                                 [preview] { preview->setZoomMode(ReportPreview::ZoomMode::PageWidth); });
    a.manyPages = bar->addAction(QStringLiteral("多页显示"), preview,
                                 [preview] { preview->setZoomMode(ReportPreview::ZoomMode::ManyPages); });
    return a;
}

ReportPreview* LayOutPreviewWindow(QDialog* window, const QString& name, const QString& title,
                                   const std::function<QToolBar*(ReportPreview*)>& makeToolbar) {
    window->setObjectName(name);
    window->setWindowTitle(title);
    window->setWindowFlags(window->windowFlags() | Qt::WindowMaximizeButtonHint |
                           Qt::WindowMinimizeButtonHint);
    window->resize(1000, 800);
    auto* lay = new QVBoxLayout(window);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto* preview = new ReportPreview(window);
    // makeToolbar runs before this function returns, so a caller whose toolbar needs the preview
    // must use the pointer given to it here.
    lay->addWidget(makeToolbar(preview));
    lay->addWidget(preview, 1);
    return preview;
}
