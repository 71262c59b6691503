// A widget that fills its parent and paints the latest frame of a grabber, scaled to its own size.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace sd {

class GstGrabber;
struct GrabbedFrame;

class VideoSurface : public QWidget {
    Q_OBJECT
public:
    // Follows parent's size; paints grabber's frames as they come.
    VideoSurface(GstGrabber* grabber, QWidget* parent);
    void setGrabber(GstGrabber* grabber);
    // Called after each frame has been painted (measurements).
    void setPaintHook(std::function<void(const GrabbedFrame&)> hook) { m_hook = std::move(hook); }
    qint64 framesPainted() const { return m_painted; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The grabber may go before the view (a full-screen window outliving its card).
    QPointer<GstGrabber> m_grabber;
    QMetaObject::Connection m_conn;
    std::function<void(const GrabbedFrame&)> m_hook;
    qint64 m_painted = 0;
};

// Keeps w at the size of its parent.
void FillParent(QWidget* w);

// Shows a grabber's frames on the whole screen until Esc or a double click; deletes itself on close.
// The owner keeps the returned window guarded and closes it when the grabber goes.
VideoSurface* ShowFullScreenVideo(GstGrabber* grabber, QWidget* relativeTo);

} // namespace sd
