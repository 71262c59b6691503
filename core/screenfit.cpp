/*
 * Moves and shrinks top-level windows so that they lie on the available area of their screen.
 * KeepWindowsOnScreen installs one event filter on the application; at a show event the filter
 * passes the window to FitOnScreen, which measures the frame and the least size, lets
 * FitWindowRect work out the rectangle and applies what differs. ScrollWhenSmall works apart from
 * this, through the size hints it gives to the layout around it.
 */
#include "core/screenfit.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

QRect FitWindowRect(const QRect& geometry, const QMargins& frame, const QSize& minimum, const QRect& area) {
    if (!area.isValid() || area.isEmpty())
        return geometry;
    // With area 1280x768 at (0,0) and frame 4, 30, 4, 4, inner is 1272x734 at (4,30). A 1000x800
    // window at (500,100) then becomes 1000x734 at (276,30).
    const QRect inner = area.marginsRemoved(frame);
    // The minimum is applied last, so it wins over the area.
    const QSize size = geometry.size().boundedTo(inner.size()).expandedTo(minimum);
    // Right and bottom edges first, then left and top: a window too large anyway shows its top left.
    const int x = std::max(std::min(geometry.x(), inner.x() + inner.width() - size.width()), inner.x());
    const int y = std::max(std::min(geometry.y(), inner.y() + inner.height() - size.height()), inner.y());
    return QRect(QPoint(x, y), size);
}

namespace {

QScreen* screenOf(const QWidget* window) {
    if (QScreen* s = QGuiApplication::screenAt(window->geometry().center()))
        return s;
    if (QScreen* s = window->screen())
        return s;
    return QGuiApplication::primaryScreen();
}

bool placesItself(const QWidget* w) {
    switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop:
    case Qt::SubWindow:
        return true;
    default:
        return false;
    }
}

class KeepOnScreen : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show || e->type() == QEvent::ShowToParent) {
            if (watched->isWidgetType()) {
                auto* w = static_cast<QWidget*>(watched);
                if (w->isWindow() && !placesItself(w))
                    FitOnScreen(w);
            }
        }
        // False lets the show event go on to the widget; true would swallow it.
        return false;
    }
};

} // namespace

void FitOnScreen(QWidget* window) {
    if (!window || !window->isWindow())
        return;
    const QScreen* screen = screenOf(window);
    if (!screen)
        return;
    const QRect geometry = window->geometry();
    const QRect outer = window->frameGeometry();
    // A maximised or full-screen window has the whole area; a window manager draws its frame
    // inside or none.
    const bool whole = window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    const QMargins frame =
        whole ? QMargins()
              : QMargins(geometry.left() - outer.left(), geometry.top() - outer.top(),
                         outer.right() - geometry.right(), outer.bottom() - geometry.bottom());
    // A layout's minimum counts where the window sets none of its own.
    QSize minimum = window->minimumSize();
    if (const QLayout* l = window->layout(); l && minimum.isNull())
        minimum = l->minimumSize();
    const QRect fitted = FitWindowRect(geometry, frame, minimum, screen->availableGeometry());
    if (fitted.size() != geometry.size())
        window->resize(fitted.size());
    // resize() takes the client size but move() places the frame's corner, so the frame's left and
    // top are taken off.
    if (fitted.topLeft() != geometry.topLeft())
        window->move(fitted.topLeft() - QPoint(frame.left(), frame.top()));
}

void KeepWindowsOnScreen() {
    static KeepOnScreen* filter = nullptr;
    // A second call adds no second filter; a call before the application object exists does
    // nothing and can be repeated later.
    if (filter || !qApp)
        return;
    filter = new KeepOnScreen;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

ScrollWhenSmall::ScrollWhenSmall(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(content);
}

QSize ScrollWhenSmall::sizeHint() const {
    const QWidget* content = widget();
    if (!content)
        return QScrollArea::sizeHint();
    const int f = 2 * frameWidth();
    return content->sizeHint().expandedTo(content->minimumSizeHint()) + QSize(f, f);
}

QSize ScrollWhenSmall::minimumSizeHint() const {
    const QWidget* content = widget();
    const QSize least = QScrollArea::minimumSizeHint();
    if (!content)
        return least;
    // With the horizontal bar off, content cut at the side could not be reached, so room for the
    // vertical bar is reserved even while it is hidden.
    const int across = content->minimumSizeHint().expandedTo(content->minimumSize()).width() +
                       2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    return QSize(std::max(least.width(), across), least.height());
}
