/*
 * Shows a grabber's newest frame, either in a child that follows its parent's size or in a
 * full-screen window. A frameReady signal only schedules a repaint; paintEvent then fetches
 * whatever frame is latest, so a slow display skips frames instead of queueing them.
 */
#include "platform/gst/videosurface.h"

#include "platform/gst/gstgrabber.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace sd {

VideoSurface::VideoSurface(GstGrabber* grabber, QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background, so every path through paintEvent must fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    setGrabber(grabber);
}

void VideoSurface::setGrabber(GstGrabber* grabber) {
    // Otherwise the former grabber would go on triggering repaints. On the first call there is
    // nothing to disconnect.
    disconnect(m_conn);
    m_grabber = grabber;
    if (grabber)
        m_conn = connect(grabber, &GstGrabber::frameReady, this, qOverload<>(&QWidget::update));
    update();
}

bool VideoSurface::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void VideoSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    GrabbedFrame f;
    if (m_grabber)
        f = m_grabber->latestFrame();
    // Black when there is no grabber, or none any more, or no frame yet; such paints are neither
    // counted nor passed to the hook.
    if (f.image.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    // Plain scaling: the live picture must keep up with the source.
    p.drawImage(rect(), f.image);
    ++m_painted;
    if (m_hook)
        m_hook(f);
}

void VideoSurface::keyPressEvent(QKeyEvent* event) {
    if (isWindow() && event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VideoSurface::mouseDoubleClickEvent(QMouseEvent* event) {
    if (isWindow()) {
        close();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

namespace {
// Owned by the widget it resizes, so it goes with it. Its filter returns false to let the parent
// handle the event too.
class ParentFiller : public QObject {
public:
    explicit ParentFiller(QWidget* w) : QObject(w), m_w(w) {
        w->parentWidget()->installEventFilter(this);
        w->setGeometry(w->parentWidget()->rect());
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == m_w->parentWidget() && e->type() == QEvent::Resize)
            m_w->setGeometry(m_w->parentWidget()->rect());
        return false;
    }

private:
    QWidget* m_w;
};
} // namespace

void FillParent(QWidget* w) {
    if (w && w->parentWidget())
        new ParentFiller(w);
}

VideoSurface* ShowFullScreenVideo(GstGrabber* grabber, QWidget* relativeTo) {
    auto* w = new VideoSurface(grabber, nullptr);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // Placing the window on that screen first makes it go full screen there.
    if (relativeTo && relativeTo->screen())
        w->setGeometry(relativeTo->screen()->geometry());
    w->setObjectName(QStringLiteral("FullScreenVideo"));
    w->showFullScreen();
    w->activateWindow();
    return w;
}

} // namespace sd
