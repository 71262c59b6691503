// The body-diagram panel of the print-picture page: the diagram of the examined organ with eight
// numbered markers the operator drags onto the places the report pictures were taken. A double
// click hides a marker; the panel's pixels with the markers become the examination's bz.jpg.
#pragma once

#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QVector>
#include <QWidget>

// One marker (FBimg1 .. FBimg8): a 16 x 16 numbered disc moved by dragging.
class TDiagramMarker : public QLabel {
    Q_OBJECT
public:
    TDiagramMarker(int number, QWidget* parent);
    int number() const { return m_number; }

Q_SIGNALS:
    // A drag ended (the record changed).
    void moved(TDiagramMarker* marker);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    int m_number;
    bool m_dragging = false;
    QPoint m_press;
};

class TBodyDiagramPanel : public QWidget {
    Q_OBJECT
public:
    explicit TBodyDiagramPanel(QWidget* parent = nullptr);

    QLabel* BZBackimage = nullptr;
    QVector<TDiagramMarker*> Markers; // FBimg1 .. FBimg8

    // Every marker visible and at its home position ("数字复位", "复位标注序号").
    void ResetMarkers();
    // The home positions only; hidden markers stay hidden (a new registration).
    void ResetDiagramMarkers();
    // Marker n (1 to 8) at pos.
    void setMarkerPosition(int marker, const QPoint& pos);
    QPoint markerPosition(int marker) const;
    // The panel as it shows, markers included (BZFrontImage), at the panel's size.
    QImage MergedPicture();

Q_SIGNALS:
    void markersChanged();
};
