#include "core/editablecombo.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>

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

namespace {

class ItemsValidator : public QValidator {
public:
    explicit ItemsValidator(QComboBox* box) : QValidator(box), m_box(box) {}

    State validate(QString& input, int&) const override {
        if (input.isEmpty())
            return Acceptable;
        bool begins = false;
        for (int i = 0; i < m_box->count(); ++i) {
            const QString item = m_box->itemText(i);
            if (item.compare(input, Qt::CaseInsensitive) == 0)
                return Acceptable;
            begins = begins || item.startsWith(input, Qt::CaseInsensitive);
        }
        return begins ? Intermediate : Invalid;
    }

    void fixup(QString& input) const override {
        QString only;
        for (int i = 0; i < m_box->count(); ++i)
            if (m_box->itemText(i).startsWith(input, Qt::CaseInsensitive)) {
                if (!only.isEmpty()) {
                    input.clear();
                    return;
                }
                only = m_box->itemText(i);
            }
        input = only;
    }

private:
    QComboBox* m_box;
};

} // namespace

void RestrictComboToItems(QComboBox* box) {
    if (!box || box->isEditable())
        return;
    auto* edit = new QLineEdit(box);
    // A completer of its own that offers the entries a beginning fits, never writing one in: an
    // inline completion would fill an empty box with the first entry at a key the box refuses.
    auto* completer = new QCompleter(box->model(), edit);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    edit->setCompleter(completer);
    box->setLineEdit(edit);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setValidator(new ItemsValidator(box));
}
