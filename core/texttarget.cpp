/*
 * Keeps a process-wide list of form controls that other code can read and write by form and object
 * name. A form registers a control, may set a gate and a hook on the returned entry, and callers
 * later find that entry and write through it. Both ways of writing end in setText, which asks
 * writable first and runs the hook last. Entries hold guarded pointers, so a destroyed widget
 * reads as null; its entry stays listed until the next registration purges it, and lookups skip it
 * meanwhile.
 */
#include "core/texttarget.h"

#include "core/rights.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <list>

namespace {

struct KindName {
    TextTargetKind kind;
    const char* tag;
};
constexpr KindName kKinds[] = {
    {TextTargetKind::DBEdit, "TRzDBEdit"},         {TextTargetKind::Memo, "TRzMemo"},
    {TextTargetKind::Edit, "TRzEdit"},             {TextTargetKind::DBMemo, "TRzDBMemo"},
    {TextTargetKind::DBComboBox, "TRzDBComboBox"},
};

// A list, because callers hold pointers and references to entries: adding or removing others must
// not move them.
std::list<TextTarget>& registry() {
    static std::list<TextTarget> entries;
    return entries;
}

void purge() {
    registry().remove_if([](const TextTarget& t) { return !t.isValid() || !t.form(); });
}

PhrasePadOpener& padOpener() {
    static PhrasePadOpener opener;
    return opener;
}

} // namespace

QString TextTargetKindTag(TextTargetKind kind) {
    for (const KindName& k : kKinds)
        if (k.kind == kind)
            return QString::fromLatin1(k.tag);
    return QString();
}

std::optional<TextTargetKind> TextTargetKindFromTag(const QString& tag) {
    // Spaces around the tag and its case don't matter: " trzmemo " gives Memo.
    for (const KindName& k : kKinds)
        if (tag.trimmed().compare(QLatin1String(k.tag), Qt::CaseInsensitive) == 0)
            return k.kind;
    return std::nullopt;
}

bool TextTargetKindIsBound(TextTargetKind kind) {
    return kind == TextTargetKind::DBEdit || kind == TextTargetKind::DBMemo || kind == TextTargetKind::DBComboBox;
}

TextTarget::TextTarget(QWidget* form, QWidget* control, TextTargetKind kind, bool boundField)
    : m_form(form), m_control(control), m_kind(kind), m_bound(boundField) {}

// The widget's class picks the reader, not m_kind; a destroyed control gives an empty string.
QString TextTarget::text() const {
    QWidget* w = m_control;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        return m->toPlainText();
    if (auto* t = qobject_cast<QTextEdit*>(w))
        return t->toPlainText();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    return QString();
}

bool TextTarget::writable() const {
    QWidget* w = m_control;
    if (!w || !w->isEnabled())
        return false;
    if (auto* e = qobject_cast<QLineEdit*>(w); e && e->isReadOnly())
        return false;
    if (auto* m = qobject_cast<QPlainTextEdit*>(w); m && m->isReadOnly())
        return false;
    if (auto* t = qobject_cast<QTextEdit*>(w); t && t->isReadOnly())
        return false;
    if (m_bound && !EditAllowed())
        return false;
    // Without a gate, the checks above decide alone.
    return !m_gate || m_gate();
}

bool TextTarget::setText(const QString& text) const {
    if (!writable())
        return false;
    QWidget* w = m_control;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        m->setPlainText(text);
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        t->setPlainText(text);
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // A fixed list can only select an entry it already has; other text is refused before the
        // hook runs.
        if (c->isEditable())
            c->setEditText(text);
        else if (const int i = c->findText(text); i >= 0)
            c->setCurrentIndex(i);
        else
            return false;
    } else
        return false;
    if (m_written)
        m_written();
    return true;
}

// Rewrites the whole text, so the checks and hook of setText apply once: "ab" plus "c" is set as
// "abc".
bool TextTarget::appendText(const QString& text) const {
    return setText(this->text() + text);
}

TextTarget& RegisterTextTarget(QWidget* form, QWidget* control, TextTargetKind kind,
                               std::optional<bool> boundField) {
    purge();
    const QString name = control ? control->objectName() : QString();
    // This destroys the replaced entry with its gate and hook, so pointers to it die here. Unnamed
    // controls of one form all count as the same name.
    registry().remove_if([&](const TextTarget& t) {
        return t.form() == form && t.name().compare(name, Qt::CaseInsensitive) == 0;
    });
    // An explicit boundField wins over the kind: a Memo registered with true also needs
    // EditAllowed.
    registry().emplace_back(form, control, kind, boundField.value_or(TextTargetKindIsBound(kind)));
    return registry().back();
}

void UnregisterTextTarget(QWidget* form, const QString& name) {
    registry().remove_if([&](const TextTarget& t) {
        return t.form() == form && t.name().compare(name, Qt::CaseInsensitive) == 0;
    });
}

TextTarget* FindTextTarget(const QWidget* form, const QString& name) {
    if (!form || name.isEmpty())
        return nullptr;
    for (TextTarget& t : registry())
        if (t.isValid() && t.form() == form && t.name().compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

QList<TextTarget*> TextTargetsOf(const QWidget* form) {
    QList<TextTarget*> out;
    for (TextTarget& t : registry())
        if (t.isValid() && t.form() == form)
            out << &t;
    return out;
}

void SetPhrasePadOpener(PhrasePadOpener opener) {
    padOpener() = std::move(opener);
}

bool OpenPhrasePad(const PhrasePadRequest& request) {
    // Calling an empty std::function would throw, so the opener is tested first.
    if (!padOpener() || !FindTextTarget(request.form, request.targetName))
        return false;
    padOpener()(request);
    return true;
}
