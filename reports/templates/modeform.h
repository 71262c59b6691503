// The phrase pad: a modal window showing one phrase tree beside a one-line text pad. The operator
// composes text from the phrases and edits the tree; "发送模板(&Q)" writes the text back into the
// field that opened it, and the tree is saved at every closing.
#pragma once

#include "core/texttarget.h"
#include "reports/templates/phrasetreeview.h"

#include <QDialog>
#include <QPointer>

class QTextEdit;
class QTreeWidget;

// Set by the opener before the pad is shown.
struct ModeFormValues {
    QPointer<QWidget> ModeFormTargetForm; // the window holding the field
    QString ModeFormTargetName;           // the field's objectName in it
    QString ModeFormTargetClass;          // its kind tag ("TRzMemo", "TRzEdit", "TRzDBEdit", ...)
    QString ModeFormTreeFile;             // mod/<type>-<hint>.txt
};
ModeFormValues& modeFormValues();

class TModeForm : public QDialog {
    Q_OBJECT
public:
    explicit TModeForm(QWidget* parent = nullptr);

    QTreeWidget* TV = nullptr;
    QTextEdit* mo = nullptr;

    // The caption, as the opener sets it before showing.
    void SetOpenerCaption(const QString& caption) { m_openerCaption = caption; }
    // Loads the tree from ModeFormTreeFile (creating it) and sets the caption; done by showEvent too,
    // once.
    void Prepare();
    QString PadText() const;
    void SetPadText(const QString& text);

    // Appends the node's title to the pad through the clipboard, which keeps it.
    void AppendNodeTitle(QTreeWidgetItem* item);
    // "发送模板(&Q)": writes the pad into the target, then closes.
    void Send();
    PhraseTreeBinding& Tree() { return m_tree; }

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    PhraseTreeBinding m_tree{nullptr};
    QString m_openerCaption;
    bool m_prepared = false;
    bool m_closed = false;
    bool m_sent = false; // Send wrote the text back
};

// Opens the pad for a registered control (modal; the pad frees itself). The installed phrase-pad
// opener of the program. False when the control is not registered or its tree file name is unsafe.
bool OpenModeForm(const PhrasePadRequest& request);
