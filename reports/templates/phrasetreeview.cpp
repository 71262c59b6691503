/*
 * Moves phrase trees between a QTreeWidget and their file, and offers the node edits as a context
 * menu. While the window is open the widget holds the edited state: the edits touch its items
 * alone, and Save walks them into a list of lines that the file object compares with what it
 * loaded. Load has to come first, because Save writes to the path and stamp kept from it.
 */
#include "reports/templates/phrasetreeview.h"

#include "platform/seams.h"

#include <QAction>
#include <QTreeWidget>

void FillPhraseTree(QTreeWidget* tree, const QList<PhraseTreeLine>& lines) {
    tree->clear();
    QList<QTreeWidgetItem*> path; // the last item at each depth
    for (const PhraseTreeLine& l : lines) {
        const int depth = std::clamp(l.depth, 0, int(path.size()));
        // Cutting the path to the new depth leaves the parent as its last entry. For depths 0, 1,
        // 1 the third node cuts the path from two entries to one, so it hangs below the first node
        // and not below the second.
        path.resize(depth);
        QTreeWidgetItem* item = depth == 0 ? new QTreeWidgetItem(tree) : new QTreeWidgetItem(path.last());
        item->setText(0, l.title);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        path << item;
    }
}

namespace {
// Writes the node before its children, the order in which FillPhraseTree and the parser expect
// parents; the depth comes from the nesting alone.
void collect(const QTreeWidgetItem* item, int depth, QList<PhraseTreeLine>& out) {
    out << PhraseTreeLine{depth, item->text(0)};
    for (int i = 0; i < item->childCount(); ++i)
        collect(item->child(i), depth + 1, out);
}
} // namespace

QList<PhraseTreeLine> PhraseTreeLinesOf(const QTreeWidget* tree) {
    QList<PhraseTreeLine> out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        collect(tree->topLevelItem(i), 0, out);
    return out;
}

QStringList PhraseChildTitles(const QTreeWidgetItem* item) {
    QStringList out;
    if (item)
        for (int i = 0; i < item->childCount(); ++i)
            out << item->child(i)->text(0);
    return out;
}

bool PhraseTreeBinding::Load(const QString& path) {
    m_file = PhraseTreeFile(path);
    QString error;
    const bool ok = m_file.Load(&error);
    // Filled even after a failure, so the widget never keeps the nodes of the file shown before.
    FillPhraseTree(m_tree, m_file.Lines());
    if (!ok)
        sd::ShowStandardError(error, m_tree->window());
    return ok;
}

bool PhraseTreeBinding::Save(bool staysOpen) {
    QString error;
    bool elsewhere = false;
    if (m_file.Save(PhraseTreeLinesOf(m_tree), &error, &elsewhere))
        return true;
    if (elsewhere && staysOpen) {
        // A tree that stays open shows the file as it is now, so the next edit starts from there.
        sd::ShowStandardError(error + QStringLiteral("\n词条树已重新读入该文件的当前内容。"), m_tree->window());
        // This replaces all nodes, so the edits that could not be saved are gone from the widget;
        // the message comes before it for that reason.
        Load(m_file.Path());
        return false;
    }
    sd::ShowStandardError(error, m_tree->window());
    return false;
}

namespace {
QTreeWidgetItem* newItem(const QString& title) {
    auto* item = new QTreeWidgetItem(QStringList{title});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}
} // namespace

QTreeWidgetItem* PhraseTreeBinding::AddSibling(const QString& title) {
    QTreeWidgetItem* selected = m_tree->currentItem();
    if (title.isEmpty() || !selected)
        return nullptr;
    // The item is made without a parent and goes in after the last sibling, not directly behind
    // the selected node.
    QTreeWidgetItem* item = newItem(title);
    if (QTreeWidgetItem* parent = selected->parent())
        parent->addChild(item);
    else
        m_tree->addTopLevelItem(item);
    return item;
}

QTreeWidgetItem* PhraseTreeBinding::AddChild(const QString& title) {
    if (title.isEmpty())
        return nullptr;
    QTreeWidgetItem* item = newItem(title);
    if (QTreeWidgetItem* selected = m_tree->currentItem()) {
        selected->addChild(item);
        selected->setExpanded(true);
    } else
        m_tree->addTopLevelItem(item);
    return item;
}

bool PhraseTreeBinding::RenameSelected(const QString& title) {
    QTreeWidgetItem* selected = m_tree->currentItem();
    if (title.isEmpty() || !selected)
        return false;
    selected->setText(0, title);
    return true;
}

bool PhraseTreeBinding::DeleteSelected() {
    QTreeWidgetItem* selected = m_tree->currentItem();
    if (!selected)
        return false;
    // Deleting an item takes it out of the widget together with everything below it.
    delete selected;
    return true;
}

void PhraseTreeBinding::AddInputMenu(QWidget* owner, const QString& deleteText) {
    const QString caption = QStringLiteral("增加结点");
    const QString prompt = QStringLiteral("请输入结点名称!");
    // The preset is a copy that the input box also writes its answer to. A blank answer counts as
    // cancelled, but blanks around a title are kept.
    auto ask = [owner, caption, prompt](QString preset) -> std::optional<QString> {
        if (!sd::prompts().input(owner, caption, prompt, preset, false))
            return std::nullopt;
        return preset.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(preset);
    };
    auto add = [this, owner](const QString& text, auto fn) {
        auto* a = new QAction(text, m_tree);
        // The owner is the context of the connection, so the handlers, which capture it, are cut
        // off when it is destroyed; the action itself belongs to the tree.
        QObject::connect(a, &QAction::triggered, owner, fn);
        m_tree->addAction(a);
        return a;
    };
    add(QStringLiteral("增加结点"), [this, ask] {
        // Tested before asking, so that no title is requested which AddSibling would then turn
        // down.
        if (!m_tree->currentItem())
            return;
        if (const auto title = ask(QStringLiteral("无")))
            if (QTreeWidgetItem* item = AddSibling(*title))
                m_tree->setCurrentItem(item);
    });
    add(QStringLiteral("增加子结点"), [this, ask] {
        if (const auto title = ask(QStringLiteral("无")))
            if (QTreeWidgetItem* item = AddChild(*title))
                m_tree->setCurrentItem(item);
    });
    add(QStringLiteral("修改结点"), [this, ask, owner] {
        QTreeWidgetItem* selected = m_tree->currentItem();
        if (!selected) {
            sd::ShowStandardError(kNoPhraseNodeText, owner);
            return;
        }
        if (const auto title = ask(selected->text(0)))
            RenameSelected(*title);
    });
    add(deleteText, [this, owner] {
        if (!DeleteSelected())
            sd::ShowStandardError(kNoPhraseNodeText, owner);
    });
    // With this policy the widget shows its own actions as the pop-up menu, in the order they were
    // added above.
    m_tree->setContextMenuPolicy(Qt::ActionsContextMenu);
}
