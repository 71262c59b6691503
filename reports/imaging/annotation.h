// The annotation objects above the picture: lines, curves, boxes, texts, labelled arrows and the
// measuring objects. Their points are in picture pixels, so merging draws them at the same place.
#pragma once

#include "reports/imaging/measure.h"

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QImage>
#include <QPolygonF>

namespace imaging {

enum class ObjectKind { Line, Curve, Box, Ellipse, TextBox, Text, ArrowLabel, Angle, Ruler, Area, Picture };

// The pen and font of new objects.
struct ObjectStyle {
    QColor pen = QColor(0, 128, 0);
    int width = 1;
    QFont font;
    QColor fontColour = Qt::black;
};

// What an object is, apart from the scene: what undo keeps and restores. Points in picture pixels.
struct ObjectState {
    ObjectKind kind = ObjectKind::Line;
    QPolygonF points;
    ObjectStyle style;
    QString text;
    QImage picture;
};

// How many points a kind is drawn with; 0 for any number (curve, area).
int PointCount(ObjectKind kind);
// True for the kinds that carry a text.
bool HasText(ObjectKind kind);

class AnnotationItem : public QGraphicsItem {
public:
    // scale: the view's measuring scale, read at every paint; may be nullptr (pixels).
    AnnotationItem(ObjectKind kind, const QPolygonF& points, const ObjectStyle& style,
                   const MeasureScale* scale);

    enum { Type = UserType + 1 };
    int type() const override { return Type; }

    ObjectKind kind() const { return m_kind; }
    const ObjectStyle& style() const { return m_style; }
    // Points in item coordinates (the item's position moves them all).
    QPolygonF points() const { return m_points; }
    void setPoints(const QPolygonF& points);
    // Points in picture pixels.
    QPolygonF scenePoints() const;
    QString text() const { return m_text; }
    void setText(const QString& text);
    void setPicture(const QImage& img, const QImage& mask);
    const QImage& picture() const { return m_picture; }
    ObjectState state() const;

    // The measured value's label: the ruler's length, the area, the angle; empty for the others.
    QString measureLabel() const;
    double measuredLength() const;
    double measuredArea() const;
    double measuredAngle() const;

    // Draws the object without its selection marks (what merging burns into the picture).
    void paintContent(QPainter* p) const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* p, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override;

private:
    QRectF pointsRect() const;
    QRectF labelRect(const QString& label, QPointF anchor) const;
    QString shownLabel() const;
    QPointF labelAnchor() const;
    // The handles a selected object shows: one per point, or the corner for a curve.
    QList<QPointF> handles() const;
    double handleSize() const;

    ObjectKind m_kind;
    QPolygonF m_points;
    ObjectStyle m_style;
    const MeasureScale* m_scale;
    QString m_text;
    QImage m_picture;
    int m_dragHandle = -1;
    QPolygonF m_dragStart;
    QPointF m_dragOrigin;
};

} // namespace imaging
