/*
 * Shows the rows of 模板 as a tree beside a title field and two text pads, and writes the operator's
 * edits to the table. Levels are read as nodes are selected or opened; selecting a node also fills
 * the pads and notes the row's version, which "修改" hands back with the new texts. The tree widget
 * judges where a drag may land and emits nodeDropped; the window moves the row first and the node
 * after it. Selecting a node reloads and deletes its children, so code that rearranges items
 * blocks the tree's signals meanwhile.
 */
#include "reports/templates/templateeditorform.h"

#include "core/failuretext.h"
#include "platform/seams.h"
#include "reports/templatetree.h"

#include <QAction>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The row's modid; 0 stands for the top level and for a new node whose row is not written yet.
constexpr int kModIdRole = Qt::UserRole + 1;
// Set once the node's children have been read. A node without it may have rows below it that the
// tree does not hold.
constexpr int kLoadedRole = Qt::UserRole + 2;
constexpr int kVersionRole = Qt::UserRole + 3; // the row's RowVersion when its texts were read

const QString kDeleteCaption = QStringLiteral("提示: 删除当前模板");

// Enter in the findings text does not start a new line.
class NoReturnFilter : public QObject {
public:
    using QObject::QObject;
    // Returning true ends the key press here, so the text field does not see it; other events take
    // their usual way.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
        }
        return QObject::eventFilter(o, e);
    }
};

} // namespace

// ---- the tree ----

TemplateEditorTree::TemplateEditorTree(QWidget* parent) : QTreeWidget(parent), m_scroll(new QTimer(this)) {
    setHeaderHidden(true);
    // Titles are not edited in place; they change through ModifyClick, which writes the row first.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    // A collapsed node the cursor rests on opens after 0.000001 day.
    setAutoExpandDelay(86);
    // The bands at the edges scroll by their own rule below.
    setAutoScroll(false);
    // One unit of the scroll bar is then one row, which is what the steps of 1 and -1 from
    // ScrollStepAt count on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_scroll->setInterval(50);
    connect(m_scroll, &QTimer::timeout, this, [this] {
        const int step = ScrollStepAt(m_dragPos);
        QScrollBar* bar = verticalScrollBar();
        const int before = bar->value();
        if (step != 0)
            bar->setValue(before + step);
        // Ends when the cursor has left the bands or the bar is at its end; dragMoveEvent starts
        // the timer again when needed. At 50 ms a tick the tree moves by up to 20 rows a second.
        if (step == 0 || bar->value() == before)
            m_scroll->stop();
    });
}

// Climbs from the target to its top-level node. The walk begins at the target itself, so a node
// counts as lying in its own subtree and cannot be dropped on itself.
bool TemplateEditorTree::InSubtree(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target) {
    for (const QTreeWidgetItem* at = target; at; at = at->parent())
        if (at == dragged)
            return true;
    return false;
}

TemplateDropPlace TemplateEditorTree::DropPlaceAt(const QPoint& pos, QTreeWidgetItem** target) const {
    QTreeWidgetItem* item = itemAt(pos);
    if (!item) {
        // The empty space below the nodes: beside the last node shown.
        QTreeWidgetItem* last = topLevelItemCount() ? topLevelItem(topLevelItemCount() - 1) : nullptr;
        // Follows the last child through expanded nodes down to the lowest row shown. If that row
        // lies below an open node A, a drop on the empty space files the node under A, not at the
        // top level.
        while (last && last->isExpanded() && last->childCount())
            last = last->child(last->childCount() - 1);
        if (target)
            *target = last;
        // *target may be set although the place is None, so callers have to test the place too. An
        // empty tree gives None and a null target.
        return last && pos.y() > visualItemRect(last).bottom() ? TemplateDropPlace::AsLastSibling
                                                               : TemplateDropPlace::None;
    }
    if (target)
        *target = item;
    // Left of the item's own rectangle lies its indent (and its expand button).
    return pos.x() < visualItemRect(item).left() ? TemplateDropPlace::BeforeTarget
                                                 : TemplateDropPlace::AsLastChild;
}

// The lower band is as high as a scroll bar is wide, plus 5. With a width of 17 and a viewport of
// 300 it reaches from 278 to 300 and gives 1; 0 to 19 gives -1. The lower band is tested first and
// wins where the two overlap.
int TemplateEditorTree::ScrollStepAt(const QPoint& pos) const {
    const int h = viewport()->height();
    const int band = 5 + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    if (pos.y() >= h - band && pos.y() <= h)
        return 1;
    if (pos.y() >= 0 && pos.y() <= 19)
        return -1;
    return 0;
}

// The current item stands for the dragged node, as startDrag takes the node from there. Drags from
// other widgets are refused, since their source is not this tree.
bool TemplateEditorTree::acceptable(QDropEvent* e) const {
    if (e->source() != this || !currentItem())
        return false;
    QTreeWidgetItem* target = nullptr;
    const TemplateDropPlace place = DropPlaceAt(e->position().toPoint(), &target);
    return place != TemplateDropPlace::None && target && !InSubtree(currentItem(), target);
}

void TemplateEditorTree::dragEnterEvent(QDragEnterEvent* e) {
    if (e->source() == this)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TemplateEditorTree::dragMoveEvent(QDragMoveEvent* e) {
    // The base class runs the expand timer; its own drop rules are replaced by acceptable().
    QTreeWidget::dragMoveEvent(e);
    // Kept for the scroll timer, which has no event of its own to take a position from.
    m_dragPos = e->position().toPoint();
    if (ScrollStepAt(m_dragPos) != 0 && !m_scroll->isActive())
        m_scroll->start();
    // Comes after the base class call, so that this verdict replaces the one the base class left
    // on the event.
    if (acceptable(e))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TemplateEditorTree::dragLeaveEvent(QDragLeaveEvent* e) {
    m_scroll->stop();
    QTreeWidget::dragLeaveEvent(e);
}

// The base class is not called, so the view moves no item by itself. The node stays where it is
// until DropNode has filed the row.
void TemplateEditorTree::dropEvent(QDropEvent* e) {
    m_scroll->stop();
    QTreeWidgetItem* target = nullptr;
    const TemplateDropPlace place = DropPlaceAt(e->position().toPoint(), &target);
    if (!acceptable(e)) {
        e->ignore();
        return;
    }
    Q_EMIT nodeDropped(currentItem(), target, place);
    e->acceptProposedAction();
}

void TemplateEditorTree::startDrag(Qt::DropActions) {
    // The editor moves the node itself on the drop; the view's own drag would afterwards remove
    // the selected row (by then the node in its new place).
    QTreeWidgetItem* item = currentItem();
    if (!item)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData({item}));
    drag->exec(Qt::MoveAction);
}

// A right click selects the node under the cursor before the base class handles the press.
void TemplateEditorTree::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton)
        if (QTreeWidgetItem* item = itemAt(e->position().toPoint()))
            setCurrentItem(item);
    QTreeWidget::mousePressEvent(e);
}

// ---- the window ----

TPartForm::TPartForm(QSqlDatabase modConnect, QWidget* parent)
    : QDialog(parent), m_db(std::move(modConnect)) {
    setObjectName(QStringLiteral("PartForm"));
    setWindowTitle(QStringLiteral("术语模板编辑"));
    resize(820, 560);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QToolBar;
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto tool = [this, bar](const char* name, const char* text, auto fn) {
        QAction* a = bar->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromUtf8(name));
        connect(a, &QAction::triggered, this, fn);
    };
    tool("Tb_AddNode", "增加结点", [this] { AddNodeClick(); });
    tool("Tb_AddChild", "增加子结点", [this] { AddChildClick(); });
    tool("Tb_Delete", "删除", [this] { DeleteClick(); });
    tool("Tb_Modify", "修改", [this] { ModifyClick(); });
    tool("Tb_Quit", "退出", [this] { close(); });
    v->addWidget(bar);

    auto* split = new QSplitter;
    m_tree = new TemplateEditorTree;
    m_tree->setObjectName(QStringLiteral("TV"));
    split->addWidget(m_tree);
    auto* pages = new QTabWidget;
    auto* page = new QWidget;
    auto* pv = new QVBoxLayout(page);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(QStringLiteral("标板标题:")));
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("Edt_ModTitle"));
    titleRow->addWidget(m_title, 1);
    pv->addLayout(titleRow);
    pv->addWidget(new QLabel(QStringLiteral("内镜所见")));
    m_findings = new QPlainTextEdit;
    m_findings->setObjectName(QStringLiteral("Memo_ModA"));
    // The filter is a child of the field it watches and is freed with it.
    m_findings->installEventFilter(new NoReturnFilter(m_findings));
    pv->addWidget(m_findings, 3);
    pv->addWidget(new QLabel(QStringLiteral("镜下诊断")));
    m_diagnosis = new QPlainTextEdit;
    m_diagnosis->setObjectName(QStringLiteral("Memo_ModB"));
    pv->addWidget(m_diagnosis, 2);
    pages->addTab(page, QStringLiteral("模板"));
    split->addWidget(pages);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 500});
    v->addWidget(split, 1);

    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!item)
            return;
        // Loading comes before expanding: the node then carries the loaded mark, and the
        // itemExpanded handler below does not read the same children again.
        LoadSelectedChildren(ModIdOf(item), item);
        item->setExpanded(true);
        nodeClicked(item);
    });
    // A click on the node that is already current changes no selection, so this connection is what
    // reads its texts again.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { nodeClicked(item); });
    // Opening a node by its expand button does not select it, so its children are read here the
    // first time.
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (!item->data(0, kLoadedRole).toBool())
            LoadSelectedChildren(ModIdOf(item), item);
    });
    connect(m_tree, &TemplateEditorTree::nodeDropped, this,
            [this](QTreeWidgetItem* dragged, QTreeWidgetItem* target, TemplateDropPlace place) {
                DropNode(dragged, target, place);
            });

    // A tree that cannot be read is not shown as an empty one: the opener says so.
    LoadTemplateLevel(0, nullptr, &m_readError);
}

// A null item gives 0, the id of the top level. DropNode relies on this when the target has no
// parent.
int TPartForm::ModIdOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, kModIdRole).toInt() : 0;
}

// A negative index appends; a null parent means the top level.
QTreeWidgetItem* TPartForm::makeItem(int modid, const QString& title, QTreeWidgetItem* parent, int index) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, title);
    item->setData(0, kModIdRole, modid);
    if (parent) {
        if (index < 0)
            parent->addChild(item);
        else
            parent->insertChild(index, item);
    } else if (index < 0) {
        m_tree->addTopLevelItem(item);
    } else {
        m_tree->insertTopLevelItem(index, item);
    }
    return item;
}

bool TPartForm::LoadTemplateLevel(int ParentId, QTreeWidgetItem* Node, QString* error) {
    bool ok = false;
    QString e;
    const QList<TemplateNodeRecord> rows = TemplateTreeStore(m_db).Children(ParentId, &ok, &e);
    QList<int> ids;
    for (const TemplateNodeRecord& r : rows)
        ids << r.modid;
    // Both queries are done before the first item is made, so a failure adds no part of a level to
    // the tree.
    const QSet<int> parents = ok ? TemplateRowsWithChildren(m_db, ids, &ok) : QSet<int>();
    if (!ok) {
        if (error)
            *error = DbFailureText(QStringLiteral("模板未能读取"), e);
        return false;
    }
    for (const TemplateNodeRecord& r : rows) {
        QTreeWidgetItem* item = makeItem(r.modid, r.title, Node);
        item->setData(0, kVersionRole, r.version);
        // Its children are read when it is selected or opened.
        if (parents.contains(r.modid))
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    // Marked after a successful read alone, so a node that failed is tried again when it is next
    // opened.
    if (Node)
        Node->setData(0, kLoadedRole, true);
    return true;
}

void TPartForm::LoadSelectedChildren(int ParentId, QTreeWidgetItem* Node) {
    if (!Node)
        return;
    bool ok = false;
    QString e;
    // A trial read whose rows are not used: it shows that the table answers before the old
    // children are thrown away. LoadTemplateLevel then reads the rows again for the new items.
    TemplateTreeStore(m_db).Children(ParentId, &ok, &e);
    if (!ok) {
        // The node keeps the children it showed; that they could not be read is said.
        sd::ShowStandardError(DbFailureText(QStringLiteral("模板未能读取"), e), this);
        return;
    }
    // Blocked, so that removing the old children does not move the selection through them.
    const QSignalBlocker block(m_tree);
    qDeleteAll(Node->takeChildren());
    // Takes back the ShowIndicator set when the node was listed; otherwise it would keep an expand
    // button after its last child row has gone.
    Node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    LoadTemplateLevel(ParentId, Node);
}

void TPartForm::nodeClicked(QTreeWidgetItem* item) {
    if (!item)
        return;
    // Emptied before the read, so that a failure does not leave another node's texts standing
    // under this title.
    m_findings->clear();
    m_diagnosis->clear();
    m_title->setText(item->text(0));
    QString e;
    const std::optional<TemplateNodeRecord> row = TemplateTreeStore(m_db).Row(ModIdOf(item), &e);
    if (!row) {
        // No row and no error text leaves the pads empty without a message, and the node keeps its
        // old version.
        if (!e.isEmpty())
            sd::ShowStandardError(DbFailureText(QStringLiteral("模板内容未能读取"), e), this);
        return;
    }
    // "修改" writes over what was shown here, and over nothing another room saved since.
    item->setData(0, kVersionRole, row->version);
    m_findings->setPlainText(row->contentA);
    if (!row->contentB.isEmpty())
        m_diagnosis->setPlainText(row->contentB);
}

// The node has to carry its title already, as the row is made from it. It receives its modid once
// the row exists; the version follows when addNode selects it and nodeClicked reads the row.
bool TPartForm::InsertTemplateRow(QTreeWidgetItem* NewNode, QTreeWidgetItem* ParentNode, const QString& contentA,
                                  const QString& contentB, QString* error) {
    const int parentId = ParentNode ? ModIdOf(ParentNode) : 0;
    const int id = TemplateTreeStore(m_db).AddNode(parentId, NewNode->text(0), contentA, contentB, error);
    if (id <= 0)
        return false;
    NewNode->setData(0, kModIdRole, id);
    return true;
}

void TPartForm::addNode(bool asChild) {
    QTreeWidgetItem* selected = m_tree->currentItem();
    // Without a selected node, either kind of addition goes to the top level, and so does a
    // sibling of a top-level node.
    QTreeWidgetItem* parent = asChild ? selected : (selected ? selected->parent() : nullptr);
    // A child's title is trimmed, a sibling's is filed as typed.
    const QString title = asChild ? m_title->text().trimmed() : m_title->text();
    if (parent)
        parent->setExpanded(true);
    QTreeWidgetItem* item = nullptr;
    {
        // The new node is selected only once its row exists.
        const QSignalBlocker block(m_tree);
        item = makeItem(0, title, parent);
    }
    QString error;
    // The new row takes its texts from the pads as they stand, so adding a node copies what is
    // shown for the selected one, edits included.
    if (!InsertTemplateRow(item, parent, m_findings->toPlainText(), m_diagnosis->toPlainText(), &error)) {
        delete item;
        sd::ShowError(QStringLiteral("增加结点失败，请重新增加结点!") +
                          (error.isEmpty() ? QString() : QLatin1Char('\n') + error),
                      QStringLiteral("注意:  增加结点失败！"), this);
        return;
    }
    m_changed = true;
    // The signal blocker has ended by now, so this runs the selection handler, which reads the new
    // row back into the pads.
    m_tree->setCurrentItem(item);
}

void TPartForm::AddNodeClick() {
    if (m_title->text().isEmpty()) {
        sd::ShowWarning(QStringLiteral("模板标题为空!请输入标题后再点增加!"), QStringLiteral("模板编辑"), this);
        return;
    }
    addNode(false);
}

void TPartForm::AddChildClick() {
    if (m_title->text().trimmed().isEmpty()) {
        sd::ShowError(QStringLiteral("请按确认重新输入结点名称!"), QStringLiteral("注意:  结点名称输入不正确！"), this);
        return;
    }
    addNode(true);
}

void TPartForm::DeleteClick() {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item)
        return;
    const QString hasChildren = QStringLiteral("当前结点下还有子结点，请先删除子结点？");
    auto refuse = [&] {
        sd::prompts().message(this, QMessageBox::Question, kDeleteCaption, hasChildren, QMessageBox::Ok,
                              QMessageBox::Ok);
    };
    // The table decides, whether the children are loaded or not.
    bool ok = false;
    // The table is asked when the tree shows no children, since a node not loaded yet looks
    // childless.
    if (item->childCount() > 0 || !TemplateTreeStore(m_db).Children(ModIdOf(item), &ok).isEmpty()) {
        refuse();
        return;
    }
    if (!sd::AskYesNo(QStringLiteral("真的要删除吗？"), kDeleteCaption, this))
        return;
    QString error;
    // HasChildren can still come back here: another room may have added a child while the question
    // stood open.
    switch (TemplateTreeStore(m_db).DeleteLeaf(ModIdOf(item), &error)) {
    case TemplateDeleteResult::Deleted: {
        m_changed = true;
        // The selection moves while the item goes; it must not reload the children being removed.
        const QSignalBlocker block(m_tree);
        delete item;
        break;
    }
    case TemplateDeleteResult::HasChildren:
        refuse();
        break;
    case TemplateDeleteResult::Failed:
        // A failure without an error text is told as a row already deleted. The node stays in the
        // tree in either case.
        sd::ShowStandardError(error.isEmpty() ? QStringLiteral("模板已被删除。") : error, this);
        break;
    }
}

void TPartForm::ModifyClick() {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) {
        sd::ShowError(QStringLiteral("模板没有选中,请选中一个模板结点!!"), QStringLiteral("提示:"), this);
        return;
    }
    // The version tells the save which state of the row the operator was looking at.
    const TemplateNodeSave saved =
        SaveTemplateNode(m_db, ModIdOf(item), item->data(0, kVersionRole).toLongLong(), m_title->text(),
                         m_findings->toPlainText(), m_diagnosis->toPlainText());
    m_changed = m_changed || saved.written;
    // The node takes over the title and version handed back, so the next "修改" on it starts from
    // that version and not from the one read at selection.
    if (saved.follow) {
        item->setData(0, kVersionRole, saved.version);
        item->setText(0, saved.title);
    }
    // One message at most is shown, and a warning goes before an error.
    if (!saved.warning.isEmpty())
        sd::ShowWarning(saved.warning, QStringLiteral("提示:"), this);
    else if (!saved.error.isEmpty())
        sd::ShowStandardError(saved.error, this);
}

bool TPartForm::DropNode(QTreeWidgetItem* dragged, QTreeWidgetItem* target, TemplateDropPlace place) {
    if (!dragged || !target || place == TemplateDropPlace::None || TemplateEditorTree::InSubtree(dragged, target))
        return false;
    QTreeWidgetItem* newParent = place == TemplateDropPlace::AsLastChild ? target : target->parent();
    // Has to name the same parent as newParent, once as a row id and once as an item. Before a
    // top-level target the item is null and the id is 0.
    const int parentId = TemplateDropParent(place, ModIdOf(target), ModIdOf(target->parent()));
    QString error;
    // The table is changed first, so a refused or failed move leaves the tree as it was.
    switch (MoveTemplateRow(m_db, ModIdOf(dragged), parentId, &error)) {
    case TemplateMoveResult::Moved:
        break;
    // Reached when the table nests the rows differently from the tree shown, whose own check has
    // passed above. The node stays put and nothing is said.
    case TemplateMoveResult::IntoOwnSubtree:
        return false;
    case TemplateMoveResult::Failed:
        sd::ShowStandardError(error, this);
        return false;
    }
    m_changed = true;
    // Holds until the return. Without it, taking the dragged node out could make another node
    // current, and the handler would reload that node's children and might delete the target in
    // use here.
    const QSignalBlocker block(m_tree);
    // Read now, because the branch below deletes the item and has to find the node again by its
    // id.
    const int draggedId = ModIdOf(dragged);
    if (newParent && !newParent->data(0, kLoadedRole).toBool()) {
        // A node whose children were never read gets them all now, the moved one among them.
        delete dragged;
        // Called directly, as the blocked itemExpanded signal would not load the children.
        LoadSelectedChildren(ModIdOf(newParent), newParent);
        newParent->setExpanded(true);
        for (int i = 0; i < newParent->childCount(); ++i)
            if (ModIdOf(newParent->child(i)) == draggedId)
                m_tree->setCurrentItem(newParent->child(i));
        return true;
    }
    if (QTreeWidgetItem* old = dragged->parent())
        old->removeChild(dragged);
    else
        m_tree->takeTopLevelItem(m_tree->indexOfTopLevelItem(dragged));
    // Taken after the removal, which shifts the siblings behind the node. Dragging A before C in
    // A, B, C, D finds C at 1 and gives B, A, C, D; its earlier index 2 would have put A behind C.
    // MoveTemplateRow writes the parent alone, so this place among the siblings exists in the tree
    // but not in the table.
    int index = -1;
    if (place == TemplateDropPlace::BeforeTarget)
        index = newParent ? newParent->indexOfChild(target) : m_tree->indexOfTopLevelItem(target);
    if (newParent) {
        if (index < 0)
            newParent->addChild(dragged);
        else
            newParent->insertChild(index, dragged);
        newParent->setExpanded(true);
    } else if (index < 0) {
        m_tree->addTopLevelItem(dragged);
    } else {
        m_tree->insertTopLevelItem(index, dragged);
    }
    // With signals blocked the pads are not read again, so texts being edited for the dragged node
    // survive the move.
    m_tree->setCurrentItem(dragged);
    return true;
}
