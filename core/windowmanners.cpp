/*
 * Gives a secondary window its keyboard manners: an event filter waits for the window's show event
 * and queues a raise and activation, and GiveWayOut adds an Escape shortcut on top. Filter and
 * shortcut are children of the window and go with it.
 */
#include "windowmanners.h"

#include <QEvent>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

namespace {

class TakeFocusOnShow : public QObject {
public:
    explicit TakeFocusOnShow(QWidget* window) : QObject(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Show && watched == parent()) {
            // After the show is through: without a window manager nobody else hands the focus over.
            QPointer<QWidget> w = static_cast<QWidget*>(watched);
            // The filter is the timer's context and dies with the window, which drops a pending
            // call. Returning false below lets the window still handle the show itself.
            QTimer::singleShot(0, this, [w] {
                if (w && w->isVisible()) {
                    w->raise();
                    w->activateWindow();
                }
            });
        }
        return false;
    }
};

} // namespace

void TakeFocusWhenShown(QWidget* window) {
    window->installEventFilter(new TakeFocusOnShow(window));
}

void GiveWayOut(QWidget* window, std::function<void()> close) {
    TakeFocusWhenShown(window);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setObjectName(QStringLiteral("EscapeCloses"));
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, [window, close = std::move(close)] {
        if (close)
            close();
        else
            window->close();
    });
}
