#include "core/editablecombo.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>

namespace {

// The one completer and the filter that hands it to the box taking the focus, before the box
// passes the focus on to its line edit (which then connects the completer to itself).
class SharedCompletion : public QObject {
public:
    explicit SharedCompletion(QObject* parent) : QObject(parent), completer(new QCompleter(this)) {
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setCompletionMode(QCompleter::InlineCompletion);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn)
            if (auto* box = qobject_cast<QComboBox*>(watched))
                take(box);
        return false;
    }

    void take(QComboBox* box) {
        if (completer->model() != box->model())
            completer->setModel(box->model());
        completer->setCompletionColumn(box->modelColumn());
        if (!box->property(kListReady).toBool()) {
            // As QComboBox's own editable mode sets up the list: scrolled with a bar where needed.
            box->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            box->setProperty(kListReady, true);
        }
    }

    QCompleter* completer;
    static constexpr const char* kListReady = "sdEditableListReady";
};

SharedCompletion* shared() {
    static QPointer<SharedCompletion> s;
    if (!s)
        s = new SharedCompletion(QCoreApplication::instance());
    return s;
}

} // namespace

void MakeComboEditable(QComboBox* box) {
    if (!box || box->isEditable())
        return;
    SharedCompletion* s = shared();
    auto* edit = new QLineEdit(box);
    // A line edit that comes with a completer keeps it: QComboBox makes none of its own.
    edit->setCompleter(s->completer);
    box->setLineEdit(edit);
    box->installEventFilter(s);
}
