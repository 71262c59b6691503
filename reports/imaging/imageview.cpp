/*
 * Shows a picture on a scene measured in picture pixels and turns mouse gestures into selections
 * or annotation objects. Press, move and release collect scene points in m_track; updateRubber
 * outlines a selection from them, while finishDrawing keeps a live object in step and completes it
 * once the track is empty. Picture operations store the picture with its objects before changing
 * anything, then swap in the result through replacePicture, whose viewChanged signal also makes
 * the rulers repaint. RulerBar and RulerStep draw their scale from the same view transform.
 */
#include "reports/imaging/imageview.h"

#include "platform/seams.h"

#include <QFileInfo>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace imaging {

// The scene takes ownership of the items added to it. The picture lies at z -1000 and the two
// outlines at 1000, which leaves the range between for objects, whose z values count up from 0.
ImageView::ImageView(QWidget* parent)
    : QGraphicsView(parent), m_scene(new QGraphicsScene(this)), m_pixmapItem(new QGraphicsPixmapItem),
      m_selectionItem(new QGraphicsPathItem), m_rubber(new QGraphicsPathItem) {
    setScene(m_scene);
    m_pixmapItem->setTransformationMode(Qt::SmoothTransformation);
    m_pixmapItem->setZValue(-1000);
    m_scene->addItem(m_pixmapItem);
    for (QGraphicsPathItem* i : {m_selectionItem, m_rubber}) {
        QPen pen(QColor(0, 0, 0), 0, Qt::DashLine);
        // A cosmetic pen ignores the view's scale, so the outline is as thin at 3200 percent as at
        // 100.
        pen.setCosmetic(true);
        i->setPen(pen);
        i->setZValue(1000);
        m_scene->addItem(i);
    }
    m_rubber->setPen(QPen(QColor(0, 120, 215), 0, Qt::DashLine));
    // Without tracking, moves arrive only while a button is down, and the pointer position, the
    // hover selection and the floating polygon point would stand still.
    setMouseTracking(true);
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setBackgroundBrush(QColor(128, 128, 128));
    setAlignment(Qt::AlignCenter);
    // Comes last because setTool walks the scene and clears the rubber outline, so both must exist
    // by now.
    setTool(Tool::Pan);
}

bool ImageView::loadFile(const QString& path, QString* error) {
    Q_EMIT progress(0);
    QImage img = LoadPicture(path, error);
    if (img.isNull()) {
        removeAllObjects();
        clearPicture();
        return false;
    }
    // Drops the copies of the former picture, so undo cannot put it in place of the one just
    // loaded.
    m_history.clear();
    removeSelection();
    replacePicture(img);
    Q_EMIT progress(100);
    return true;
}

// Writes m_picture alone: objects still lying above it are not in the file until mergeObjects has
// drawn them into the picture.
bool ImageView::saveFile(const QString& path, QString* error, int jpegQuality) const {
    return SavePicture(m_picture, path, error, jpegQuality);
}

// Takes no undo copy and leaves the history and the selection as they are; a caller that wants the
// change undoable calls pushUndo first.
void ImageView::setPicture(const QImage& img) {
    replacePicture(img);
}

void ImageView::clearPicture() {
    m_history.clear();
    removeSelection();
    m_picture = QImage();
    m_pixmapItem->setPixmap(QPixmap());
    // With a null rectangle Qt works out the scene's extent from the items it holds.
    m_scene->setSceneRect(QRectF());
    viewport()->update();
}

void ImageView::replacePicture(const QImage& img) {
    m_picture = img;
    m_pixmapItem->setPixmap(QPixmap::fromImage(img));
    // Ties the scrollable area to the picture; otherwise an object dragged past the edge would
    // widen the scene and shift the centred picture.
    m_scene->setSceneRect(QRectF(img.rect()));
    Q_EMIT viewChanged();
}

// Clamping keeps the scale in applyZoom above zero; zoom() may therefore return another value than
// the one passed in.
void ImageView::setZoom(double percent) {
    m_zoom = std::clamp(percent, 1.0, 3200.0);
    applyZoom();
}

void ImageView::zoomToFit() {
    if (m_picture.isNull())
        return;
    const QSize vp = viewport()->size();
    // The tighter direction decides: 2000 by 1000 pixels in an 800 by 600 viewport give min(0.4,
    // 0.6), so 40 percent. Small pictures are enlarged by the same rule.
    const double z =
        std::min(double(vp.width()) / m_picture.width(), double(vp.height()) / m_picture.height());
    setZoom(std::max(1.0, z * 100.0));
}

void ImageView::applyZoom() {
    setTransform(QTransform::fromScale(m_zoom / 100.0, m_zoom / 100.0));
    Q_EMIT viewChanged();
}

void ImageView::setTool(Tool tool) {
    // A drawing left half made is dropped.
    for (AnnotationItem* i : objects())
        if (i->data(0).toString() == QLatin1String("preview"))
            delete i;
    m_tool = tool;
    m_pressed = false;
    m_track.clear();
    updateRubber();
    setDragMode(tool == Tool::Pan ? QGraphicsView::ScrollHandDrag : QGraphicsView::NoDrag);
    // Objects can be dragged only under ObjectSelect; with the other tools a drag that starts on
    // an object must not move it.
    const bool objectsInteractive = tool == Tool::ObjectSelect;
    for (AnnotationItem* i : objects())
        i->setFlag(QGraphicsItem::ItemIsMovable, objectsInteractive);
    // The cursor is set after setDragMode, because QGraphicsView changes the viewport's cursor
    // itself when hand dragging is switched on or off.
    if (tool == Tool::Pan)
        viewport()->setCursor(Qt::OpenHandCursor);
    else if (tool == Tool::ObjectSelect)
        viewport()->setCursor(Qt::ArrowCursor);
    else
        viewport()->setCursor(Qt::CrossCursor);
}

void ImageView::setDrawTool(ObjectKind kind, const ObjectStyle& style, const QString& text) {
    m_drawKind = kind;
    m_drawStyle = style;
    m_drawText = text;
    setTool(Tool::Draw);
}

// Rounds outwards to whole pixels and clips to the picture: a selection from x 10.2 to 20.7 covers
// columns 10 to 20, a width of 11. Empty when the selection lies outside the picture.
QRect ImageView::selectionBounds() const {
    return m_selection.boundingRect().toAlignedRect().intersected(m_picture.rect());
}

void ImageView::setSelection(const QPainterPath& path) {
    m_selection = path;
    updateSelectionItem();
    Q_EMIT selectionChanged();
}

// m_lastDrag keeps the corners as given, direction included, while the path gets the normalised
// rectangle: from (50, 40) to (10, 20) is remembered that way round but selects 40 by 20 pixels.
void ImageView::setSelectionRect(const QRectF& r) {
    m_lastDrag = QLineF(r.topLeft(), r.bottomRight());
    QPainterPath p;
    p.addRect(r.normalized());
    setSelection(p);
}

void ImageView::removeSelection() {
    if (m_selection.isEmpty())
        return;
    m_selection = QPainterPath();
    updateSelectionItem();
}

void ImageView::updateSelectionItem() {
    m_selectionItem->setPath(m_selection);
}

void ImageView::updateRubber() {
    QPainterPath p;
    if (m_tool == Tool::RectSelect && m_track.size() == 2) {
        p.addRect(QRectF(m_track.at(0), m_track.at(1)).normalized());
    } else if (m_tool == Tool::EllipseSelect && m_track.size() == 2) {
        p.addEllipse(QRectF(m_track.at(0), m_track.at(1)).normalized());
    } else if ((m_tool == Tool::PolygonSelect || m_tool == Tool::Lasso) && m_track.size() > 1) {
        // Left open while the shape grows; the finished path is closed on release or double click.
        p.addPolygon(m_track);
    }
    m_rubber->setPath(p);
}

// Collects the items from the scene at each call and returns a list of its own, so callers may
// delete objects while looping over it. A drawing's preview is included; objectStates leaves it
// out.
QList<AnnotationItem*> ImageView::objects() const {
    QList<AnnotationItem*> out;
    // Oldest first, so merging paints in the order the objects were made.
    const QList<QGraphicsItem*> items = m_scene->items(Qt::AscendingOrder);
    for (QGraphicsItem* i : items)
        if (i->type() == AnnotationItem::Type)
            out << static_cast<AnnotationItem*>(i);
    return out;
}

// The scene owns the returned item. Visibility and movability follow the view's present state, so
// objects rebuilt by restoreObjects fit the current tool too.
AnnotationItem* ImageView::addObject(ObjectKind kind, const QPolygonF& points, const ObjectStyle& style,
                                     const QString& text) {
    auto* item = new AnnotationItem(kind, points, style, &m_scale);
    item->setText(text);
    item->setVisible(m_objectsVisible);
    item->setFlag(QGraphicsItem::ItemIsMovable, m_tool == Tool::ObjectSelect);
    // Each new object sits above the older ones.
    item->setZValue(objects().size());
    m_scene->addItem(item);
    return item;
}

// Deleting an item also takes it out of the scene. No undo copy is taken here; pushUndo has to run
// first if the removal is to be undoable.
void ImageView::removeSelectedObjects() {
    for (AnnotationItem* i : objects())
        if (i->isSelected())
            delete i;
}

void ImageView::removeAllObjects() {
    qDeleteAll(objects());
}

void ImageView::setObjectsVisible(bool visible) {
    m_objectsVisible = visible;
    for (AnnotationItem* i : objects())
        i->setVisible(visible);
}

void ImageView::selectOnly(AnnotationItem* item) {
    for (AnnotationItem* i : objects())
        i->setSelected(i == item);
}

QList<ObjectState> ImageView::objectStates() const {
    QList<ObjectState> out;
    for (const AnnotationItem* i : objects())
        if (i->data(0).toString() != QLatin1String("preview"))
            out << i->state();
    return out;
}

// Builds new items in list order, so pointers to the former objects are invalid afterwards.
void ImageView::restoreObjects(const QList<ObjectState>& states) {
    removeAllObjects();
    for (const ObjectState& s : states) {
        AnnotationItem* item = addObject(s.kind, s.points, s.style, s.text);
        if (!s.picture.isNull())
            item->setPicture(s.picture, QImage());
    }
}

void ImageView::mergeObjects() {
    const QList<AnnotationItem*> list = objects();
    if (list.isEmpty() || m_picture.isNull())
        return;
    Q_EMIT progress(0);
    pushUndo();
    // QPainter cannot draw on an indexed image, and a grey one would lose the objects' colours, so
    // the picture is brought to 32 bits first, keeping alpha if it has any.
    QImage img = m_picture.hasAlphaChannel() ? m_picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                             : m_picture.convertToFormat(QImage::Format_RGB32);
    {
        // The inner block ends the painter before img is handed to replacePicture.
        QPainter p(&img);
        for (AnnotationItem* i : list) {
            p.save();
            // The scene transform includes the item's position, so an object that was dragged is
            // painted where it is seen now.
            p.setTransform(i->sceneTransform());
            i->paintContent(&p);
            p.restore();
        }
    }
    replacePicture(img);
    removeAllObjects();
    Q_EMIT progress(100);
}

AnnotationItem* ImageView::copySelectionToObject() {
    const QRect r = selectionBounds();
    // hasSelection alone is not enough: a selection beside the picture has a path but empty
    // bounds, and there would be no pixels to copy.
    if (!hasSelection() || r.isEmpty())
        return nullptr;
    QImage mask(r.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    {
        QPainter p(&mask);
        // Moves the corner of the bounds to the mask's (0, 0), so that mask and copied pixels line
        // up one to one.
        p.translate(-r.topLeft());
        p.fillPath(m_selection, Qt::white);
    }
    // The second point is corner plus size because QRect::bottomRight lies one pixel short: for
    // left 10 and width 5 it gives 14, while the object has to reach 15.
    auto* item = addObject(
        ObjectKind::Picture,
        QPolygonF({QPointF(r.topLeft()), QPointF(r.topLeft() + QPoint(r.width(), r.height()))}), m_drawStyle);
    item->setPicture(m_picture.copy(r), mask);
    removeSelection();
    setTool(Tool::ObjectSelect);
    selectOnly(item);
    return item;
}

void ImageView::pushUndo() {
    // QImage is implicitly shared, so handing the picture over copies no pixels until one of the
    // sharers is changed.
    m_history.push({m_picture, objectStates()});
}

bool ImageView::undo() {
    if (!m_history.canUndo(m_picture))
        return false;
    // The current picture and objects must be gathered before the next two calls replace them.
    const PictureState s = m_history.undo({m_picture, objectStates()});
    replacePicture(s.picture);
    restoreObjects(s.objects);
    return true;
}

void ImageView::rotate90(bool clockwise) {
    if (m_picture.isNull())
        return;
    pushUndo();
    // The same mapping the picture's pixels take, so each mark stays on its tissue.
    const QTransform turn =
        QImage::trueMatrix(QTransform().rotate(clockwise ? 90 : -90), m_picture.width(), m_picture.height());
    QList<ObjectState> states = objectStates();
    for (ObjectState& o : states) {
        // In a 100 by 50 picture turned clockwise, (x, y) goes to (50 - y, x), so (10, 20) lands
        // on (30, 10).
        o.points = turn.map(o.points);
        if (o.kind == ObjectKind::Picture)
            o.picture = Rotate90(o.picture, clockwise);
        // Objects drawn in a rectangle keep their corners as top left and bottom right.
        if (o.kind == ObjectKind::Box || o.kind == ObjectKind::Ellipse || o.kind == ObjectKind::TextBox ||
            o.kind == ObjectKind::Text || o.kind == ObjectKind::Picture) {
            // Corners (10, 10) and (30, 20) turn into (40, 10) and (30, 30), which are top right
            // and bottom left; the bounding rectangle gives (30, 10) and (40, 30).
            const QRectF r = o.points.boundingRect();
            o.points = QPolygonF({r.topLeft(), r.bottomRight()});
        }
    }
    replacePicture(Rotate90(m_picture, clockwise));
    restoreObjects(states);
}

void ImageView::toGrey() {
    if (m_picture.isNull())
        return;
    pushUndo();
    replacePicture(Grey(m_picture));
}

void ImageView::gamma(double g) {
    if (m_picture.isNull())
        return;
    pushUndo();
    replacePicture(Gamma(m_picture, g));
}

// An identity adjustment returns before pushUndo, so it leaves no copy that would undo to the same
// picture.
void ImageView::adjust(const Adjustment& a) {
    if (m_picture.isNull() || a.isIdentity())
        return;
    pushUndo();
    replacePicture(Adjust(m_picture, a));
}

bool ImageView::cropToSelection() {
    // Taken before the picture is replaced, because selectionBounds clips against m_picture. With
    // bounds starting at (100, 40), an object at (120, 50) ends at (20, 10).
    const QRect r = selectionBounds();
    if (!hasSelection() || r.isEmpty())
        return false;
    pushUndo();
    replacePicture(CropToSelection(m_picture, m_selection));
    // The objects stay over the same part of the picture.
    for (AnnotationItem* i : objects())
        i->moveBy(-r.x(), -r.y());
    removeSelection();
    return true;
}

// Drag tools set m_pressed and finish on release. Click-by-click tools leave it false and gain a
// point with each press; the last point in m_track floats with the mouse until the next press pins
// it.
void ImageView::mousePressEvent(QMouseEvent* e) {
    pushUndo();
    const QPointF p = mapToScene(e->position().toPoint());
    if (e->button() != Qt::LeftButton || m_tool == Tool::Pan || m_tool == Tool::ObjectSelect) {
        QGraphicsView::mousePressEvent(e);
        return;
    }
    switch (m_tool) {
    case Tool::RectSelect:
    case Tool::EllipseSelect:
        m_track = QPolygonF({p, p});
        m_pressed = true;
        break;
    case Tool::Lasso:
        m_track = QPolygonF({p});
        m_pressed = true;
        break;
    case Tool::PolygonSelect:
        if (m_track.isEmpty())
            m_track = QPolygonF({p, p});
        else {
            // Pins the floating point and adds a new one on top of it: clicks at A and B give {A,
            // A} and then {A, B, B}.
            m_track.last() = p;
            m_track << p;
        }
        break;
    case Tool::MagicWand: {
        const QImage mask = MagicWandMask(m_picture, p.toPoint(), m_wandTolerance);
        // A null mask leaves the present selection alone.
        if (!mask.isNull())
            finishSelection(MaskToPath(mask));
        break;
    }
    case Tool::Draw: {
        const int n = PointCount(m_drawKind);
        if (n == 2 || m_drawKind == ObjectKind::Curve) {
            m_track = QPolygonF({p, p});
            m_pressed = true;
        } else if (m_track.isEmpty()) {
            m_track = QPolygonF({p, p});
        } else {
            m_track.last() = p;
            // The track holds two points after the first press and three after the second, the
            // last one floating, so the third press pins the third point and completes the object.
            if (n == 3 && m_track.size() == 3) {
                // The first call gives the preview its final point; the second finds the track
                // empty and completes it. The return keeps the point from being added again.
                finishDrawing();
                m_track.clear();
                finishDrawing();
                return;
            }
            m_track << p;
        }
        break;
    }
    default:
        break;
    }
    updateRubber();
    if (m_tool == Tool::Draw)
        finishDrawing(); // shows the object as it grows
}

void ImageView::mouseMoveEvent(QMouseEvent* e) {
    const QPointF p = mapToScene(e->position().toPoint());
    m_hover = p;
    // Floor, because an int cast rounds towards zero: -0.4, just left of the picture, must report
    // -1 and not column 0.
    Q_EMIT mousePicturePosition(QPoint(int(std::floor(p.x())), int(std::floor(p.y()))));
    if (m_tool == Tool::Pan || m_tool == Tool::ObjectSelect) {
        // Hovering selects the object under the pointer. Moves with the left button held are left
        // out, so a drag passing over other objects keeps its selection.
        if (m_tool == Tool::ObjectSelect && !(e->buttons() & Qt::LeftButton)) {
            QGraphicsItem* under = itemAt(e->position().toPoint());
            if (under && under->type() == AnnotationItem::Type && !under->isSelected())
                selectOnly(static_cast<AnnotationItem*>(under));
        }
        QGraphicsView::mouseMoveEvent(e);
        return;
    }
    if (m_track.isEmpty())
        return;
    // Freehand shapes gain a point with each move while the button is down; the other tools only
    // shift the last point.
    if (m_tool == Tool::Lasso || (m_tool == Tool::Draw && m_drawKind == ObjectKind::Curve)) {
        if (m_pressed)
            m_track << p;
    } else if (m_pressed || m_tool == Tool::PolygonSelect || m_tool == Tool::Draw) {
        m_track.last() = p;
    }
    updateRubber();
    if (m_tool == Tool::Draw)
        finishDrawing();
}

void ImageView::mouseReleaseEvent(QMouseEvent* e) {
    if (m_tool == Tool::Pan || m_tool == Tool::ObjectSelect || e->button() != Qt::LeftButton) {
        QGraphicsView::mouseReleaseEvent(e);
        return;
    }
    // Click-by-click gestures do not set m_pressed, so they outlast the release and go on with the
    // next press.
    if (!m_pressed)
        return;
    m_pressed = false;
    if ((m_tool == Tool::RectSelect || m_tool == Tool::EllipseSelect) && m_track.size() == 2)
        m_track.last() = mapToScene(e->position().toPoint());
    QPainterPath path;
    switch (m_tool) {
    case Tool::RectSelect:
        m_lastDrag = QLineF(m_track.at(0), m_track.at(1));
        path.addRect(QRectF(m_track.at(0), m_track.at(1)).normalized());
        break;
    case Tool::EllipseSelect:
        path.addEllipse(QRectF(m_track.at(0), m_track.at(1)).normalized());
        break;
    case Tool::Lasso:
        // Fewer than three points enclose nothing; the path then stays empty and fails the size
        // test below.
        if (m_track.size() >= 3)
            path.addPolygon(m_track);
        path.closeSubpath();
        break;
    case Tool::Draw:
        m_track.clear(); // the object is complete; finishDrawing kept it up to date
        finishDrawing();
        return;
    default:
        return;
    }
    m_track.clear();
    updateRubber();
    // A plain click spans 0 by 0 and keeps the earlier selection; one pixel in either direction is
    // enough to replace it.
    if (path.boundingRect().width() >= 1 || path.boundingRect().height() >= 1)
        finishSelection(path);
}

void ImageView::mouseDoubleClickEvent(QMouseEvent* e) {
    const bool polygonal =
        m_tool == Tool::PolygonSelect || (m_tool == Tool::Draw && m_drawKind == ObjectKind::Area);
    if (!polygonal || m_track.isEmpty()) {
        QGraphicsView::mouseDoubleClickEvent(e);
        return;
    }
    // The press before the double click already added this point; drop the floating copies.
    QPolygonF pts;
    // Clicks at A, B and C leave {A, B, C, C}; a point within half a picture pixel of the one kept
    // before it is skipped, which gives {A, B, C}.
    for (const QPointF& p : m_track)
        if (pts.isEmpty() || QLineF(pts.last(), p).length() > 0.5)
            pts << p;
    m_track.clear();
    updateRubber();
    if (m_tool == Tool::PolygonSelect) {
        if (pts.size() >= 3) {
            QPainterPath path;
            path.addPolygon(pts);
            path.closeSubpath();
            finishSelection(path);
        }
        return;
    }
    // Gives the preview the reduced points before the emptied track completes it; finishDrawing
    // drops an area with fewer than three.
    m_track = pts;
    m_pressed = false;
    finishDrawing();
    m_track.clear();
    finishDrawing();
}

// While a drawing gesture runs, m_track holds its points and a preview object follows them; when
// the gesture ends (m_track empty) the preview becomes the new object, or is dropped when it is
// too small to be meant.
void ImageView::finishDrawing() {
    static const char* kPreview = "preview";
    AnnotationItem* preview = nullptr;
    // The preview is found by its data mark, not through a stored pointer, so deleting objects
    // elsewhere cannot leave a stale one.
    for (AnnotationItem* i : objects())
        if (i->data(0).toString() == QLatin1String(kPreview))
            preview = i;
    if (!m_track.isEmpty()) {
        if (!preview) {
            preview = addObject(m_drawKind, m_track, m_drawStyle, m_drawText);
            preview->setData(0, QString::fromLatin1(kPreview));
        } else {
            preview->setPoints(m_track);
        }
        return;
    }
    if (!preview)
        return;
    // The mark must go before setTool below, which deletes whatever still carries it.
    preview->setData(0, QVariant());
    const QPolygonF pts = preview->points();
    const QRectF r = pts.boundingRect();
    const int n = PointCount(m_drawKind);
    // Both sides must be under 2 pixels: a level line of 50 by 0 is kept, a click of 1 by 1 is
    // dropped.
    const bool tooSmall = (r.width() < 2 && r.height() < 2) || (n == 3 && pts.size() < 3) ||
                          (m_drawKind == ObjectKind::Area && pts.size() < 3);
    if (tooSmall) {
        delete preview;
        return;
    }
    // A box dragged from (50, 40) to (10, 20) is stored as (10, 20), (50, 40). The other kinds
    // keep their points as drawn, since the direction may matter.
    if (m_drawKind == ObjectKind::Box || m_drawKind == ObjectKind::Ellipse ||
        m_drawKind == ObjectKind::TextBox || m_drawKind == ObjectKind::Text)
        preview->setPoints(QPolygonF({r.topLeft(), r.bottomRight()}));
    setTool(Tool::ObjectSelect);
    selectOnly(preview);
    // Sent last, so a receiver finds the object already selected and the tool switched.
    Q_EMIT objectPlaced(preview);
}

void ImageView::finishSelection(const QPainterPath& path) {
    setSelection(path);
}

void ImageView::resizeEvent(QResizeEvent* e) {
    QGraphicsView::resizeEvent(e);
    Q_EMIT viewChanged();
}

void ImageView::scrollContentsBy(int dx, int dy) {
    QGraphicsView::scrollContentsBy(dx, dy);
    Q_EMIT viewChanged();
}

void SavePictureAs(ImageView* view, QWidget* parent, const QString& dir) {
    if (view->picture().isNull())
        return;
    QString path = sd::prompts().savePictureFile(parent, QStringLiteral("另存为"), dir, PictureSaveFilter());
    if (path.isEmpty())
        return;
    // A name such as "report" becomes "report.jpg".
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".jpg");
    QString error;
    if (!view->saveFile(path, &error))
        sd::ShowStandardError(error, parent);
}

// Tries 1, 2, 5, 10, 20 and so on, and takes the first step wide enough. At 400 percent with a
// spacing of 50, 10 gives 40 screen pixels and 20 gives 80, so the step is 20. The lower limit
// keeps a zero or negative zoom usable.
int RulerStep(double zoomPercent, int minSpacing) {
    const double z = std::max(zoomPercent, 0.01) / 100.0;
    for (int power = 1; power < 1000000; power *= 10)
        for (int m : {1, 2, 5})
            if (m * power * z >= minSpacing)
                return m * power;
    return 1000000;
}

RulerBar::RulerBar(ImageView* view, Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), m_view(view), m_orientation(orientation) {
    connect(view, &ImageView::viewChanged, this, qOverload<>(&QWidget::update));
    if (orientation == Qt::Horizontal)
        setFixedHeight(20);
    else
        setFixedWidth(20);
}

QSize RulerBar::sizeHint() const {
    return m_orientation == Qt::Horizontal ? QSize(100, 20) : QSize(20, 100);
}

void RulerBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(240, 240, 240));
    p.setPen(QColor(90, 90, 90));
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    const bool h = m_orientation == Qt::Horizontal;
    QWidget* vp = m_view->viewport();
    // Where the viewport's origin lies in this ruler's coordinates.
    const QPoint origin = mapFromGlobal(vp->mapToGlobal(QPoint(0, 0)));
    const int length = h ? vp->width() : vp->height();
    // The viewport's two corners in picture pixels bound the ticks; they are negative where
    // background shows left of or above the picture.
    const QPointF a = m_view->mapToScene(QPoint(0, 0));
    const QPointF b = m_view->mapToScene(QPoint(vp->width(), vp->height()));
    const double from = h ? a.x() : a.y();
    const double to = h ? b.x() : b.y();
    const int step = RulerStep(m_view->zoom(), 50);
    // Five small ticks to a step, so 50 gives 10; steps 1 and 2 would give 0 and hang the loop,
    // hence the minimum of 1.
    const int minor = std::max(1, step / 5);
    // Starts on a multiple of minor at or before the edge, so ticks stay on round values while
    // scrolling: from -3 with minor 4 begins at -4.
    for (int v = int(std::floor(from / minor)) * minor; v <= to; v += minor) {
        // The view only scales and scrolls, so x and y do not affect each other and v can stand
        // for both.
        const QPoint s = m_view->mapFromScene(QPointF(v, v));
        const int pos = (h ? s.x() + origin.x() : s.y() + origin.y());
        if (pos < 0 || pos > length + (h ? origin.x() : origin.y()))
            continue;
        const bool major = v % step == 0;
        const int tick = major ? 10 : 4;
        if (h) {
            p.drawLine(pos, height() - tick, pos, height());
            if (major)
                p.drawText(pos + 2, 10, QString::number(v));
        } else {
            p.drawLine(width() - tick, pos, width(), pos);
            if (major) {
                p.save();
                p.translate(10, pos + 2);
                p.rotate(90);
                p.drawText(0, 0, QString::number(v));
                p.restore();
            }
        }
    }
}

} // namespace imaging
