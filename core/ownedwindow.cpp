/*
 * Ties a parentless window to an owner through a destroyed connection and a transient parent.
 */
#include "core/ownedwindow.h"

#include <QWidget>
#include <QWindow>

void KeepWithOwner(QWidget* window, QWidget* owner) {
    if (!window || !owner)
        return;
    QObject::connect(owner, &QObject::destroyed, window, [window] { delete window; });
    // Creates the native window, so windowHandle() below is not null before the first show.
    window->winId();
    if (QWindow* w = owner->window()->windowHandle())
        window->windowHandle()->setTransientParent(w);
}

void ShowModalNow(QWidget* window) {
    if (window->isVisible() && !window->isModal())
        window->hide();
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    window->activateWindow();
}
