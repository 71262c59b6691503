// The phrase dictionary: a modal composition window over the examination type's phrase tree
// (mod/<type>-检查所见.txt) with a digit pad; "发送模板(&Q)" pastes the composed text into the main
// window's marked report memo. The tree, edited here too, is saved at every closing.
#pragma once

#include "reports/templates/phrasetreeview.h"

#include <QDialog>
#include <QPointer>

class QListWidget;
class QPlainTextEdit;
class QTreeWidget;

class TCiTiaoCiKuFrom : public QDialog {
    Q_OBJECT
public:
    // target: the memo "发送模板(&Q)" pastes into (the one the active-memo marker names).
    TCiTiaoCiKuFrom(QPlainTextEdit* target, QWidget* parent = nullptr);

    QTreeWidget* TV = nullptr;
    QListWidget* List = nullptr;
    QPlainTextEdit* Pad = nullptr;

    // Where the next piece goes (caret units of the pad).
    int InsertionPosition() const { return m_insertAt; }
    // Puts piece on the clipboard and pastes it at the insertion position, which moves past it.
    void InsertPiece(const QString& piece);
    void PressKey(int key);
    void Send();
    // True when the tree file was written at closing.
    bool TreeSaved() const { return m_saved; }
    PhraseTreeBinding& Tree() { return m_tree; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void done(int r) override;

private:
    void caretToInsertion();

    QPointer<QPlainTextEdit> m_target;
    PhraseTreeBinding m_tree{nullptr};
    int m_insertAt = 0;
    bool m_closed = false;
    bool m_saved = false;
};

// Opens the dictionary (modal, freed on closing) for the type's tree; true when it saved the tree.
bool OpenPhraseDictionary(QPlainTextEdit* target, QWidget* parent);
