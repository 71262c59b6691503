// Controls that other windows write text into by name: the phrase pad, the phrase and field
// templates and the pickers name "the control X of window W" and how it holds its text (the kind
// tag), and write back through here. Each window registers the controls it lends out.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

// How a control holds its text. The tags are the names the template files and openers use.
enum class TextTargetKind {
    DBEdit,     // "TRzDBEdit": a one-line field bound to a record field
    Memo,       // "TRzMemo": a plain memo
    Edit,       // "TRzEdit": a plain one-line box
    DBMemo,     // "TRzDBMemo": a memo bound to a record field
    DBComboBox, // "TRzDBComboBox": an editable list bound to a record field
};

QString TextTargetKindTag(TextTargetKind kind);
// The kind of a tag, without regard to case; none for an unknown tag.
std::optional<TextTargetKind> TextTargetKindFromTag(const QString& tag);
// The bound kinds (DBEdit, DBMemo, DBComboBox).
bool TextTargetKindIsBound(TextTargetKind kind);

// One control lent out for writing. The control is a QLineEdit, QPlainTextEdit, QTextEdit or an
// editable QComboBox (the kind says how the opener thinks of it, the widget type how it is read).
class TextTarget {
public:
    TextTarget() = default;
    TextTarget(QWidget* form, QWidget* control, TextTargetKind kind, bool boundField);

    QWidget* form() const { return m_form; }
    QWidget* control() const { return m_control; }
    QString name() const { return m_control ? m_control->objectName() : QString(); }
    TextTargetKind kind() const { return m_kind; }
    QString kindTag() const { return TextTargetKindTag(m_kind); }
    // Bound to a field of a record: written only while editing is allowed.
    bool boundField() const { return m_bound; }
    bool isValid() const { return !m_control.isNull(); }

    // The window's own condition for writing (a record open, its form in editing); it comes on top
    // of the edit-allowed flag for a bound field.
    void setWriteGate(std::function<bool()> gate) { m_gate = std::move(gate); }
    // Called after every write, so the window can follow it (enable its save, mark a change).
    void setWritten(std::function<void()> written) { m_written = std::move(written); }

    QString text() const;
    // Whether a write would be taken now: the control exists, is enabled and not read-only, and a
    // bound field has the edit-allowed flag (and the window's gate).
    bool writable() const;
    // Replaces the text; false (nothing changed) when the control is not writable.
    bool setText(const QString& text) const;
    // Appends to the current text with no separator.
    bool appendText(const QString& text) const;

private:
    QPointer<QWidget> m_form;
    QPointer<QWidget> m_control;
    TextTargetKind m_kind = TextTargetKind::Edit;
    bool m_bound = false;
    std::function<bool()> m_gate;
    std::function<void()> m_written;
};

// The registry. A control leaves it when it is destroyed.
// Registers control (a child of form, found later by its objectName) and returns the entry, so the
// caller can set its gate and write hook. A second registration of one name in one form replaces
// the first.
TextTarget& RegisterTextTarget(QWidget* form, QWidget* control, TextTargetKind kind,
                               std::optional<bool> boundField = std::nullopt);
void UnregisterTextTarget(QWidget* form, const QString& name);
// The entry of the control named name (objectName, without regard to case) in form; null when none.
TextTarget* FindTextTarget(const QWidget* form, const QString& name);
// Every live entry of form.
QList<TextTarget*> TextTargetsOf(const QWidget* form);

// ---- the phrase pad ----
// Windows below the shell open the phrase pad for one of their registered controls through this
// hook; the shell sets the opener at start-up.
struct PhrasePadRequest {
    QWidget* form = nullptr;  // the window holding the control
    QString targetName;       // the control's objectName, registered with form
    QString hint;             // the field's hint: names the tree file "mod/<type>-<hint>.txt"
    QString caption;          // empty: hint + "输入"
};

using PhrasePadOpener = std::function<void(const PhrasePadRequest&)>;
void SetPhrasePadOpener(PhrasePadOpener opener);
// Opens the pad (modal) for request; false when no opener is set or the control is not registered.
bool OpenPhrasePad(const PhrasePadRequest& request);
