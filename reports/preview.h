// The preview control: the prepared pages one below the other, with zoom by factor, whole page,
// page width and many pages side by side. A double click reports the page under the mouse.
#pragma once

#include "reports/engine/prepared.h"

#include <QScrollArea>
#include <functional>

class QAction;
class QDialog;
class QToolBar;

class ReportPreview : public QScrollArea {
    Q_OBJECT
public:
    enum class ZoomMode { Factor, WholePage, PageWidth, ManyPages };
    explicit ReportPreview(QWidget* parent = nullptr);

    // Not owned; shown until the next call.
    void setReport(const rpt::PreparedReport* report);
    const rpt::PreparedReport* report() const { return m_report; }
    void setZoom(double zoom);
    // The zoom shown now (also in a fitting mode) changed by delta, as a factor from then on.
    void zoomBy(double delta);
    double zoom() const { return m_zoom; }
    void setZoomMode(ZoomMode mode);
    ZoomMode zoomMode() const { return m_mode; }
    // The page the view shows at its top (0-based).
    int currentPage() const;
    // Pixels per millimetre at the current zoom.
    double pixelsPerMm() const;
    void refresh();

Q_SIGNALS:
    void pageDoubleClicked(int page);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class PreviewCanvas;
    void relayout();
    QList<QRectF> pageRects() const;

    const rpt::PreparedReport* m_report = nullptr;
    double m_zoom = 1.0;
    ZoomMode m_mode = ZoomMode::Factor;
    QWidget* m_canvas = nullptr;
};

// The zoom entries of a preview's toolbar, added to bar in this order and wired to preview:
// "缩小" and "放大" (by 0.1), "100%", "整页显示", "页面宽度", "多页显示".
struct PreviewZoomActions {
    QAction *zoomOut, *zoomIn, *actualSize, *wholePage, *pageWidth, *manyPages;
};
PreviewZoomActions AddPreviewZoomActions(QToolBar* bar, ReportPreview* preview);

// Lays out a preview window: its object name and title, the maximise and minimise buttons, and a new
// preview filling it below the toolbar that makeToolbar builds for that preview. Returns the preview.
ReportPreview* LayOutPreviewWindow(QDialog* window, const QString& name, const QString& title,
                                   const std::function<QToolBar*(ReportPreview*)>& makeToolbar);
