// The image view of the editor and the viewer: the picture as a pixmap item on a scene in picture
// pixels, annotation objects above it, selections, zoom and pan, and the picture operations with
// their undo copies.
#pragma once

#include "reports/imaging/annotation.h"
#include "reports/imaging/measure.h"
#include "reports/imaging/pictureops.h"

#include <QGraphicsView>
#include <QImage>
#include <QLineF>
#include <QPainterPath>

class QGraphicsPathItem;
class QGraphicsPixmapItem;

namespace imaging {

class ImageView : public QGraphicsView {
    Q_OBJECT
public:
    enum class Tool { Pan, RectSelect, EllipseSelect, PolygonSelect, Lasso, MagicWand, ObjectSelect, Draw };

    explicit ImageView(QWidget* parent = nullptr);

    // The picture. setPicture keeps the objects; a successful loadFile removes none either (the
    // caller decides). A failed loadFile empties the view: no picture, objects or undo copies remain,
    // so nothing of the picture shown before can be saved under the new name.
    bool loadFile(const QString& path, QString* error);
    // jpegQuality as SavePicture takes it.
    bool saveFile(const QString& path, QString* error, int jpegQuality = -1) const;
    const QImage& picture() const { return m_picture; }
    void setPicture(const QImage& img);
    // Fills the view with its background and shows no picture; the undo copies go with it.
    void clearPicture();

    // Zoom in percent of the picture's size.
    double zoom() const { return m_zoom; }
    void setZoom(double percent);
    void zoomToFit();

    Tool tool() const { return m_tool; }
    void setTool(Tool tool);
    // The drawing tool for the next object of kind; text is the label of an arrow.
    void setDrawTool(ObjectKind kind, const ObjectStyle& style, const QString& text = QString());
    int wandTolerance() const { return m_wandTolerance; }
    void setWandTolerance(int t) { m_wandTolerance = t; }

    // The selection in picture pixels.
    bool hasSelection() const { return !m_selection.isEmpty(); }
    QPainterPath selection() const { return m_selection; }
    QRect selectionBounds() const;
    void setSelection(const QPainterPath& path);
    void setSelectionRect(const QRectF& r);
    void removeSelection();
    // The press and release points of the last rectangle selection dragged with the mouse.
    QLineF lastSelectionDrag() const { return m_lastDrag; }

    // Objects.
    QList<AnnotationItem*> objects() const;
    AnnotationItem* addObject(ObjectKind kind, const QPolygonF& points, const ObjectStyle& style,
                              const QString& text = QString());
    void removeSelectedObjects();
    void removeAllObjects();
    void setObjectsVisible(bool visible);
    bool objectsVisible() const { return m_objectsVisible; }
    void selectOnly(AnnotationItem* item);
    // The objects as undo keeps them, oldest first, and their restoration (every object replaced).
    QList<ObjectState> objectStates() const;
    void restoreObjects(const QList<ObjectState>& states);
    // Draws every object into the picture and removes them (one undo copy).
    void mergeObjects();
    // The selected area as a movable picture object; the selection is removed. nullptr without one.
    AnnotationItem* copySelectionToObject();

    // Picture operations; each keeps an undo copy (the picture with its objects) first. Rotation
    // turns the objects with the picture; a crop keeps them over the same part of it.
    void rotate90(bool clockwise);
    void toGrey();
    void gamma(double g);
    bool cropToSelection();
    void adjust(const Adjustment& a);
    void pushUndo();
    // Restores the last undo copy, picture and objects; false when there is none.
    bool undo();

    MeasureScale& scale() { return m_scale; }
    const MeasureScale& scale() const { return m_scale; }

Q_SIGNALS:
    void mousePicturePosition(QPoint p);
    void progress(int percent);
    void selectionChanged();
    void objectPlaced(imaging::AnnotationItem* item);
    void viewChanged();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void applyZoom();
    void updateSelectionItem();
    void updateRubber();
    void finishDrawing();
    void finishSelection(const QPainterPath& path);
    void replacePicture(const QImage& img);

    QGraphicsScene* m_scene;
    QGraphicsPixmapItem* m_pixmapItem;
    QGraphicsPathItem* m_selectionItem;
    QGraphicsPathItem* m_rubber;
    QImage m_picture;
    PictureHistory m_history;
    MeasureScale m_scale;
    double m_zoom = 100;
    Tool m_tool = Tool::Pan;
    ObjectKind m_drawKind = ObjectKind::Line;
    ObjectStyle m_drawStyle;
    QString m_drawText;
    int m_wandTolerance = 24;
    QPainterPath m_selection;
    QLineF m_lastDrag;
    bool m_objectsVisible = true;

    // The gesture in progress.
    bool m_pressed = false;
    QPolygonF m_track; // points of the object or selection being made, in picture pixels
    QPointF m_hover;
};

// "另存为": asks for a file in the picture formats, with a preview, starting in dir, and saves the view's
// picture in the format of the chosen extension (JPEG when none is given). Errors are shown.
void SavePictureAs(ImageView* view, QWidget* parent, const QString& dir);

// A ruler beside the view, in picture pixels, following its zoom and scroll.
class RulerBar : public QWidget {
    Q_OBJECT
public:
    RulerBar(ImageView* view, Qt::Orientation orientation, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    ImageView* m_view;
    Qt::Orientation m_orientation;
};

// The tick step in picture pixels that keeps ticks at least minSpacing screen pixels apart at the
// given zoom (percent): 1, 2 or 5 times a power of ten.
int RulerStep(double zoomPercent, int minSpacing);

} // namespace imaging
