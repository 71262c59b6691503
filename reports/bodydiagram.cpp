/*
 * Shows a diagram picture with numbered discs on it that can be dragged, hidden and put back. Each
 * disc handles its own mouse events and emits moved when a drag ends or a double click hides it;
 * the panel passes that on as markersChanged. Positions set through the panel's own methods emit
 * nothing, so loading or resetting them does not count as a user's change. The merged picture is
 * the panel drawn with the discs that are visible at that moment.
 */
#include "reports/bodydiagram.h"

#include "reports/printpictures.h"

#include <QMouseEvent>
#include <QPainter>

TDiagramMarker::TDiagramMarker(int number, QWidget* parent) : QLabel(parent), m_number(number) {
    setObjectName(QStringLiteral("FBimg%1").arg(number));
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::SizeAllCursor);
    setToolTip(QStringLiteral("拖动到取图位置，双击隐藏"));
    setAccessibleName(QStringLiteral("标注%1").arg(number));
}

void TDiagramMarker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(QColor(220, 20, 20));
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    QFont f = font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
}

void TDiagramMarker::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return QLabel::mousePressEvent(e);
    m_dragging = true;
    // The grip point inside the disc, kept so that the disc does not jump to the pointer when the
    // drag starts.
    m_press = e->position().toPoint();
}

void TDiagramMarker::mouseMoveEvent(QMouseEvent* e) {
    if (!m_dragging)
        return;
    // Event positions are relative to the disc itself. Gripped at (5, 5) with the disc at (20,
    // 30), a pointer now at (9, 5) moves the disc to (24, 30).
    move(pos() + e->position().toPoint() - m_press);
}

void TDiagramMarker::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_dragging || e->button() != Qt::LeftButton)
        return QLabel::mouseReleaseEvent(e);
    m_dragging = false;
    emit moved(this);
}

void TDiagramMarker::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        // The release that ends the double click then finds no drag and does not emit moved a
        // second time.
        m_dragging = false;
        hide();
        emit moved(this);
    }
}

TBodyDiagramPanel::TBodyDiagramPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BZPanel"));
    setFixedSize(116, 119);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    BZBackimage = new QLabel(this);
    BZBackimage->setObjectName(QStringLiteral("BZBackimage"));
    BZBackimage->setGeometry(rect());
    BZBackimage->setScaledContents(true);
    BZBackimage->setFrameShape(QFrame::Box);
    for (int n = 1; n <= kDiagramMarkerCount; ++n) {
        auto* m = new TDiagramMarker(n, this);
        connect(m, &TDiagramMarker::moved, this, &TBodyDiagramPanel::markersChanged);
        Markers << m;
    }
    ResetMarkers();
}

void TBodyDiagramPanel::ResetMarkers() {
    for (TDiagramMarker* m : Markers) {
        m->move(DiagramMarkerHome(m->number()));
        m->show();
        m->raise();
    }
}

void TBodyDiagramPanel::ResetDiagramMarkers() {
    for (TDiagramMarker* m : Markers)
        m->move(DiagramMarkerHome(m->number()));
}

void TBodyDiagramPanel::setMarkerPosition(int marker, const QPoint& pos) {
    // Marker numbers start at 1 and the vector at 0; a number outside the range is ignored here
    // and reads back as a null point in markerPosition.
    if (marker >= 1 && marker <= Markers.size())
        Markers[marker - 1]->move(pos);
}

QPoint TBodyDiagramPanel::markerPosition(int marker) const {
    return marker >= 1 && marker <= Markers.size() ? Markers[marker - 1]->pos() : QPoint();
}

QImage TBodyDiagramPanel::MergedPicture() {
    // Rendered rather than read from the screen, so a covered or hidden page still gives the diagram.
    return grab(rect()).toImage().convertToFormat(QImage::Format_RGB32);
}
