// The preview control: the prepared pages one below the other, with zoom by factor, whole page,
// page width and many pages side by side. A double click reports the page under the mouse.
#pragma once

#include "reports/engine/prepared.h"

#include <QScrollArea>

class ReportPreview : public QScrollArea {
    Q_OBJECT
public:
    enum class ZoomMode { Factor, WholePage, PageWidth, ManyPages };
    explicit ReportPreview(QWidget* parent = nullptr);

    // Not owned; shown until the next call.
    void setReport(const rpt::PreparedReport* report);
    const rpt::PreparedReport* report() const { return m_report; }
    void setZoom(double zoom);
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
