// "术语模板编辑": the full editor of the template tree 模板, every top-level row side by side. Opened
// modally by the main window's "编辑模板"; the main window reloads its own tree when Changed().
#pragma once

#include "reports/templates/templateeditor.h"

#include <QDialog>
#include <QPointer>
#include <QSqlDatabase>
#include <QTreeWidget>

class QLineEdit;
class QPlainTextEdit;
class QTimer;

// The editor's tree: drags its nodes inside itself only, never onto their own subtree; expands a
// collapsed node the cursor rests on after 86 ms and scrolls in the bands at its edges every 50 ms.
class TemplateEditorTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TemplateEditorTree(QWidget* parent = nullptr);

    // Where a drop at pos (viewport coordinates) puts the dragged node, and on which node.
    TemplateDropPlace DropPlaceAt(const QPoint& pos, QTreeWidgetItem** target) const;
    // True when target lies in dragged's subtree (dragged itself included).
    static bool InSubtree(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target);
    // The scroll step of the bands at pos: +1 down, -1 up, 0 none.
    int ScrollStepAt(const QPoint& pos) const;

Q_SIGNALS:
    void nodeDropped(QTreeWidgetItem* dragged, QTreeWidgetItem* target, TemplateDropPlace place);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    bool acceptable(QDropEvent* e) const;
    QTimer* m_scroll;
    QPoint m_dragPos;
};

class TPartForm : public QDialog {
    Q_OBJECT
public:
    explicit TPartForm(QSqlDatabase modConnect, QWidget* parent = nullptr);

    // False with *error (the program's words) when the rows could not be read; nothing is added.
    bool LoadTemplateLevel(int ParentId, QTreeWidgetItem* Node, QString* error = nullptr);
    // Why the tree could not be read when the editor was made; empty when it was.
    QString ReadError() const { return m_readError; }
    void LoadSelectedChildren(int ParentId, QTreeWidgetItem* Node);
    // Files NewNode's row below ParentNode (the top level when none) with the node's title and the
    // two texts, in one statement; the row's modid goes onto the node. False when it failed.
    bool InsertTemplateRow(QTreeWidgetItem* NewNode, QTreeWidgetItem* ParentNode, const QString& contentA,
                           const QString& contentB, QString* error = nullptr);

    // The toolbar commands.
    void AddNodeClick();
    void AddChildClick();
    void DeleteClick();
    void ModifyClick();
    // Moves dragged to place relative to target, in the table first and then in the tree. False
    // (nothing moved) when refused or when the table was not changed.
    bool DropNode(QTreeWidgetItem* dragged, QTreeWidgetItem* target, TemplateDropPlace place);

    QTreeWidget* TV() const { return m_tree; }
    static int ModIdOf(const QTreeWidgetItem* item);
    // A template was added, changed, deleted or moved while the editor was open.
    bool Changed() const { return m_changed; }

private:
    void nodeClicked(QTreeWidgetItem* item);
    void addNode(bool asChild);
    QTreeWidgetItem* makeItem(int modid, const QString& title, QTreeWidgetItem* parent, int index = -1);

    QSqlDatabase m_db;
    TemplateEditorTree* m_tree;
    QLineEdit* m_title;
    QPlainTextEdit* m_findings;
    QPlainTextEdit* m_diagnosis;
    bool m_changed = false;
    QString m_readError;
};
