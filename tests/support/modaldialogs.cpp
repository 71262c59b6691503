/*
 * Looks for a new modal widget through a chain of zero timers, which also fire inside the nested
 * event loop of exec(), and hands it to the callback once.
 */
#include "modaldialogs.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace sdtest {

namespace {

struct ModalWatch {
    std::function<void(QWidget*)> act;
    QPointer<QWidget> before;
    int passes = 0;
};

void poll(const std::shared_ptr<ModalWatch>& watch) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != watch->before && modal->isVisible()) {
        watch->act(modal);
        return;
    }
    // With nothing modal any more, the earlier widget is forgotten, so showing that same dialog
    // again counts.
    if (!modal)
        watch->before = nullptr;
    if (++watch->passes > 5000)
        return;
    QTimer::singleShot(0, [watch] { poll(watch); });
}

} // namespace

void WhenModalShown(std::function<void(QWidget*)> act) {
    auto watch = std::make_shared<ModalWatch>();
    watch->act = std::move(act);
    watch->before = QApplication::activeModalWidget();
    QTimer::singleShot(0, [watch] { poll(watch); });
}

} // namespace sdtest
