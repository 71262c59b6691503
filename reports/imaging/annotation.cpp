/*
 * Draws, measures and reshapes the objects laid over a picture in a graphics scene. An object is a
 * list of points in item coordinates plus a style, and its outline, label, handles and readings
 * are all worked out from those points on demand. Dragging the whole item changes only its
 * position, while dragging a handle rewrites the points. boundingRect(), shape() and
 * paintContent() share the same rectangle and label helpers, so a change to what is drawn usually
 * has to be matched in the other two.
 */
#include "reports/imaging/annotation.h"

#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QLineF>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <cmath>

namespace imaging {
namespace {

const QColor kTextBoxFill(255, 255, 0);
const QColor kArrowLabelFill(255, 0, 0);

// The line runs from the tip back along the shaft, so turning it 25 degrees each way gives the two
// barbs. A pen width of 3 makes them 14 long. Without any length there is no direction, and the
// head is empty.
QPolygonF arrowHead(QPointF from, QPointF tip, double width) {
    const QLineF l(tip, from);
    if (l.length() == 0)
        return {};
    const double size = 8 + 2 * width;
    QLineF a = l;
    a.setLength(size);
    a.setAngle(l.angle() + 25);
    QLineF b = l;
    b.setLength(size);
    b.setAngle(l.angle() - 25);
    return QPolygonF({tip, a.p2(), b.p2()});
}

} // namespace

// Zero stands for kinds without a fixed number of points.
int PointCount(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Curve:
    case ObjectKind::Area:
        return 0;
    case ObjectKind::Angle:
        return 3;
    default:
        return 2;
    }
}

bool HasText(ObjectKind kind) {
    return kind == ObjectKind::TextBox || kind == ObjectKind::Text || kind == ObjectKind::ArrowLabel;
}

// The scale is kept as a pointer and read whenever a label is built, so it must outlive the item;
// null is allowed and selects a default scale.
AnnotationItem::AnnotationItem(ObjectKind kind, const QPolygonF& points, const ObjectStyle& style,
                               const MeasureScale* scale)
    : m_kind(kind), m_points(points), m_style(style), m_scale(scale) {
    setFlags(ItemIsSelectable | ItemIsMovable);
    setAcceptHoverEvents(true);
}

// prepareGeometryChange() must come before the points change, because the scene still has the item
// filed under its old bounding rectangle.
void AnnotationItem::setPoints(const QPolygonF& points) {
    prepareGeometryChange();
    m_points = points;
    update();
}

QPolygonF AnnotationItem::scenePoints() const {
    return mapToScene(m_points);
}

void AnnotationItem::setText(const QString& text) {
    prepareGeometryChange();
    m_text = text;
    update();
}

// The mask holds one byte per pixel, and zero clears that pixel. The conversion to ARGB32 comes
// first because the loop writes whole QRgb values and needs an alpha channel. A mask of another
// size is ignored and the picture stays whole.
void AnnotationItem::setPicture(const QImage& img, const QImage& mask) {
    m_picture = img.convertToFormat(QImage::Format_ARGB32);
    if (!mask.isNull() && mask.size() == img.size()) {
        // Pixels outside a non-rectangular selection become transparent.
        for (int y = 0; y < m_picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(m_picture.scanLine(y));
            const uchar* m = mask.constScanLine(y);
            for (int x = 0; x < m_picture.width(); ++x)
                if (!m[x])
                    line[x] = 0;
        }
    }
    update();
}

// Points are stored in scene coordinates, so the state already includes any move of the item: a
// point at (20, 20) in an item moved by (10, 5) is saved as (30, 25).
ObjectState AnnotationItem::state() const {
    return ObjectState{m_kind, scenePoints(), m_style, m_text, m_picture};
}

double AnnotationItem::measuredLength() const {
    if (m_points.size() < 2)
        return 0;
    return Distance(m_points.at(0), m_points.at(1));
}

double AnnotationItem::measuredArea() const {
    return PolygonArea(m_points);
}

double AnnotationItem::measuredAngle() const {
    if (m_points.size() < 3)
        return 0;
    return AngleDegrees(m_points.at(0), m_points.at(1), m_points.at(2));
}

// Area and angle stay without a label until three points exist, while a ruler has a reading from
// the start, zero if need be.
QString AnnotationItem::measureLabel() const {
    const MeasureScale px;
    const MeasureScale& s = m_scale ? *m_scale : px;
    switch (m_kind) {
    case ObjectKind::Ruler:
        return LengthLabel(measuredLength(), s);
    case ObjectKind::Area:
        return m_points.size() >= 3 ? AreaLabel(measuredArea(), s) : QString();
    case ObjectKind::Angle:
        return m_points.size() >= 3 ? AngleLabel(measuredAngle()) : QString();
    default:
        return {};
    }
}

// The padding means an arrow label is never empty, so its filled box is drawn even when the text
// is blank.
QString AnnotationItem::shownLabel() const {
    if (m_kind == ObjectKind::ArrowLabel)
        return QLatin1Char(' ') + m_text + QLatin1Char(' ');
    return measureLabel();
}

QRectF AnnotationItem::pointsRect() const {
    return m_points.boundingRect().normalized();
}

// An angle carries its label at the second point and a ruler at its middle; both fall back to the
// first point while it is the only one.
QPointF AnnotationItem::labelAnchor() const {
    if (m_points.isEmpty())
        return {};
    switch (m_kind) {
    case ObjectKind::ArrowLabel:
        return m_points.first();
    case ObjectKind::Angle:
        return m_points.size() > 1 ? m_points.at(1) : m_points.first();
    case ObjectKind::Ruler:
        return m_points.size() > 1 ? (m_points.at(0) + m_points.at(1)) / 2 : m_points.first();
    default:
        return pointsRect().center();
    }
}

// Other kinds get the label up and to the right of the anchor. A ruler from (0, 0) to (100, 0) has
// its anchor at (50, 0) and the label's bottom left corner at (54, -4).
QRectF AnnotationItem::labelRect(const QString& label, QPointF anchor) const {
    const QFontMetricsF fm(m_style.font);
    QRectF r(QPointF(0, 0), QSizeF(fm.horizontalAdvance(label) + 2, fm.height() + 2));
    if (m_kind == ObjectKind::ArrowLabel)
        r.moveCenter(anchor); // the label sits on the line's start, the arrow points away from it
    else if (m_kind == ObjectKind::Area)
        r.moveCenter(anchor);
    else
        r.moveBottomLeft(anchor + QPointF(4, -4));
    return r;
}

// The margin leaves room for what reaches past the points, such as pen, ruler ticks and handles:
// width 3 at zoom 1 gives 3 + 12 + 4 = 19. A label can lie further out, so its rectangle is united
// separately.
QRectF AnnotationItem::boundingRect() const {
    const double margin = m_style.width + 12 + handleSize();
    QRectF r = pointsRect().adjusted(-margin, -margin, margin, margin);
    const QString label = shownLabel();
    if (!label.isEmpty())
        r |= labelRect(label, labelAnchor()).adjusted(-2, -2, 2, 2);
    return r;
}

// Decides where a click hits. Kinds with a body take their whole rectangle; the others take a band
// along the line, 9 wide for a pen of 1, so that thin lines can still be caught. The label counts
// as part of the object.
QPainterPath AnnotationItem::shape() const {
    QPainterPath path;
    const QRectF r = pointsRect();
    switch (m_kind) {
    case ObjectKind::Box:
    case ObjectKind::Ellipse:
    case ObjectKind::TextBox:
    case ObjectKind::Text:
    case ObjectKind::Picture:
    case ObjectKind::Area:
        path.addRect(r.adjusted(-4, -4, 4, 4));
        break;
    default: {
        QPainterPath line;
        line.addPolygon(m_points);
        QPainterPathStroker stroker;
        stroker.setWidth(m_style.width + 8);
        path = stroker.createStroke(line);
        break;
    }
    }
    const QString label = shownLabel();
    if (!label.isEmpty())
        path.addRect(labelRect(label, labelAnchor()));
    return path;
}

// Leaves out the selection frame and handles, which paint() adds on top.
void AnnotationItem::paintContent(QPainter* p) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPen pen(m_style.pen, m_style.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    const QRectF r = pointsRect();
    p->setFont(m_style.font);
    switch (m_kind) {
    case ObjectKind::Line:
    case ObjectKind::Curve:
        p->drawPolyline(m_points);
        break;
    case ObjectKind::Box:
        p->drawRect(r);
        break;
    case ObjectKind::Ellipse:
        p->drawEllipse(r);
        break;
    case ObjectKind::TextBox:
        p->setBrush(kTextBoxFill);
        p->drawRect(r);
        p->setPen(m_style.fontColour);
        p->drawText(r.adjusted(3, 2, -3, -2), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text);
        break;
    case ObjectKind::Text:
        p->setPen(m_style.fontColour);
        p->drawText(r, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text);
        break;
    case ObjectKind::ArrowLabel:
    case ObjectKind::Ruler:
    case ObjectKind::Angle:
    case ObjectKind::Area: {
        if (m_kind == ObjectKind::Area) {
            p->drawPolygon(m_points);
        } else {
            p->drawPolyline(m_points);
        }
        if (m_kind == ObjectKind::ArrowLabel && m_points.size() == 2) {
            p->setBrush(m_style.pen);
            p->drawPolygon(arrowHead(m_points.at(0), m_points.at(1), m_style.width));
            p->setBrush(Qt::NoBrush);
        }
        if (m_kind == ObjectKind::Ruler && m_points.size() == 2) {
            // Short ticks across both ends.
            const QLineF l(m_points.at(0), m_points.at(1));
            // The normal has the ruler's own length, so it is cut to 5 plus the pen width. Each
            // tick reaches that far to both sides: 12 in all for a pen of 1.
            QLineF n = l.normalVector();
            n.setLength(5 + m_style.width);
            const QPointF d = n.p2() - n.p1();
            p->drawLine(m_points.at(0) - d, m_points.at(0) + d);
            p->drawLine(m_points.at(1) - d, m_points.at(1) + d);
        }
        const QString label = shownLabel();
        if (!label.isEmpty()) {
            const QRectF lr = labelRect(label, labelAnchor());
            if (m_kind == ObjectKind::ArrowLabel) {
                p->setPen(Qt::NoPen);
                p->setBrush(kArrowLabelFill);
                p->drawRect(lr);
            } else {
                // A reading has no fill of its own: a one-pixel rim in the opposite lightness keeps
                // it legible on the dark parts of a still, whatever the font colour.
                p->setPen(m_style.fontColour.lightness() < 128 ? Qt::white : Qt::black);
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy)
                        if (dx || dy)
                            p->drawText(lr.translated(dx, dy), Qt::AlignCenter, label);
            }
            p->setPen(m_style.fontColour);
            p->drawText(lr, Qt::AlignCenter, label);
        }
        break;
    }
    case ObjectKind::Picture:
        // The picture is stretched into the points' rectangle, so dragging a handle resizes it.
        p->drawImage(r, m_picture);
        break;
    }
    p->restore();
}

// Returns half a handle's side in item units. At zoom 2 it is 2, which is again 4 pixels on
// screen. Without a view, or with a scale factor not above zero, it is plain 4.
double AnnotationItem::handleSize() const {
    // Handles keep their size on screen whatever the zoom.
    if (scene() && !scene()->views().isEmpty()) {
        const double z = scene()->views().first()->transform().m11();
        if (z > 0)
            return 4.0 / z;
    }
    return 4.0;
}

// Except for a curve, handle i is point i; mouseMoveEvent() relies on this when it writes the
// dragged point back.
QList<QPointF> AnnotationItem::handles() const {
    if (m_kind == ObjectKind::Curve)
        return {pointsRect().bottomRight()};
    return QList<QPointF>(m_points.begin(), m_points.end());
}

void AnnotationItem::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    paintContent(p);
    if (!isSelected())
        return;
    p->save();
    const double hs = handleSize();
    // A pen of width 0 is cosmetic and stays one pixel wide at any zoom.
    QPen dash(Qt::black, 0, Qt::DashLine);
    p->setPen(dash);
    p->setBrush(Qt::NoBrush);
    p->drawRect(pointsRect());
    p->setPen(QPen(Qt::black, 0));
    p->setBrush(Qt::white);
    for (const QPointF& h : handles())
        p->drawRect(QRectF(h.x() - hs, h.y() - hs, 2 * hs, 2 * hs));
    p->restore();
}

// A handle catches the press within twice its half size, about 8 screen pixels, and the first
// match wins. The base class is then skipped, as it would start moving the whole item.
void AnnotationItem::mousePressEvent(QGraphicsSceneMouseEvent* e) {
    m_dragHandle = -1;
    if (isSelected() && e->button() == Qt::LeftButton) {
        const double hs = handleSize() * 2;
        const QList<QPointF> hl = handles();
        for (int i = 0; i < hl.size(); ++i)
            if (QLineF(hl.at(i), e->pos()).length() <= hs) {
                m_dragHandle = i;
                m_dragStart = m_points;
                m_dragOrigin = e->pos();
                e->accept();
                return;
            }
    }
    QGraphicsItem::mousePressEvent(e);
}

void AnnotationItem::mouseMoveEvent(QGraphicsSceneMouseEvent* e) {
    if (m_dragHandle < 0) {
        QGraphicsItem::mouseMoveEvent(e);
        return;
    }
    // Each move starts again from the points saved at the press, so scaling does not build up from
    // one event to the next.
    QPolygonF pts = m_dragStart;
    if (m_kind == ObjectKind::Curve) {
        // The corner handle scales the curve about its top left corner.
        const QRectF r = m_dragStart.boundingRect();
        const QPointF tl = r.topLeft();
        // A curve 100 by 50 at (0, 0) dragged to (200, 25) gets factors 2 and 0.5, taking (40, 40)
        // to (80, 20). The minimum of 1 keeps it from collapsing or flipping, and a flat curve
        // keeps factor 1 in its empty direction.
        const double sx = r.width() > 0 ? std::max(1.0, e->pos().x() - tl.x()) / r.width() : 1;
        const double sy = r.height() > 0 ? std::max(1.0, e->pos().y() - tl.y()) / r.height() : 1;
        for (QPointF& p : pts)
            p = tl + QPointF((p.x() - tl.x()) * sx, (p.y() - tl.y()) * sy);
    } else {
        pts[m_dragHandle] = e->pos();
    }
    setPoints(pts);
}

void AnnotationItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* e) {
    m_dragHandle = -1;
    QGraphicsItem::mouseReleaseEvent(e);
}

} // namespace imaging
