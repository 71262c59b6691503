// A phrase tree file shown in a QTreeWidget, and the node edits the pad, the dictionary and the
// main window's pages share.
#pragma once

#include "reports/templates/phrasetree.h"

#include <QList>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

void FillPhraseTree(QTreeWidget* tree, const QList<PhraseTreeLine>& lines);
QList<PhraseTreeLine> PhraseTreeLinesOf(const QTreeWidget* tree);
// The texts of item's children, in tree order.
QStringList PhraseChildTitles(const QTreeWidgetItem* item);

// A tree widget bound to its file: loads it (creating a missing file), edits nodes and saves.
// Errors are shown to the operator as the standard error message over the tree's window.
class PhraseTreeBinding {
public:
    explicit PhraseTreeBinding(QTreeWidget* tree) : m_tree(tree) {}

    QTreeWidget* Tree() const { return m_tree; }
    const PhraseTreeFile& File() const { return m_file; }
    QString Path() const { return m_file.Path(); }

    // Loads path into the tree (replacing all nodes); a bad line or a file that cannot be made is
    // shown, and the tree keeps what was read. False on either.
    bool Load(const QString& path);
    // Saves the tree to its file when the file exists; a partly loaded tree is not saved and the
    // operator is told the file was left as it was. False when nothing was written for that reason
    // or the write failed (shown). A file that another window or room wrote since it was loaded is
    // not overwritten (shown); a tree that stays open (staysOpen) then shows the file as it is now.
    bool Save(bool staysOpen = false);

    // Node edits on the selected node. An empty title adds or renames nothing (false).
    // A sibling needs a selected node; a child without one goes to the top level.
    QTreeWidgetItem* AddSibling(const QString& title);
    QTreeWidgetItem* AddChild(const QString& title);
    bool RenameSelected(const QString& title);
    bool DeleteSelected();

    // The pop-up menu of the pad and the dictionary ("增加结点", "增加子结点", "修改结点" and the
    // delete item, deleteText), asking for the title with the input box; a cancelled box changes
    // nothing. Without a selected node, renaming and deleting say so.
    void AddInputMenu(QWidget* owner, const QString& deleteText = QStringLiteral("删除结点"));

private:
    QTreeWidget* m_tree;
    PhraseTreeFile m_file;
};

// The text of "请选择一个结点" errors.
inline const QString kNoPhraseNodeText = QStringLiteral("请先选中一个结点。");
