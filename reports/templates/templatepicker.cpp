/*
 * Browses a template tree read from the database one level at a time and sends one node's two
 * texts to a callback. The constructor loads the level below the examination type's root; when a
 * node becomes current, its children are read and its texts are shown in two editable boxes.
 * SendClick passes on the boxes' contents and closes the window only if the callback returns true.
 * Tree items carry their row's modid, the key for the later reads.
 */
#include "reports/templates/templatepicker.h"

#include "reports/templatetree.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int kModIdRole = Qt::UserRole + 1;
int modidOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, kModIdRole).toInt() : 0;
}
} // namespace

PickedTemplateTexts AppendPickedTemplate(const PickedTemplateTexts& memos, const PickedTemplateTexts& boxes) {
    const QString crlf = QStringLiteral("\r\n");
    return {memos.findings + crlf + boxes.findings, memos.diagnosis + crlf + boxes.diagnosis};
}

TInPutModForm::TInPutModForm(QSqlDatabase modConnect, const QString& examType, SendTexts send, QWidget* parent)
    : QDialog(parent), m_db(std::move(modConnect)), m_send(std::move(send)) {
    setObjectName(QStringLiteral("InPutModForm"));
    resize(640, 520);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("TV"));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    top->addWidget(m_tree, 1);
    auto* buttons = new QVBoxLayout;
    auto* sendButton = new QPushButton(QStringLiteral("发送模板&Q"));
    sendButton->setObjectName(QStringLiteral("Btn_Send"));
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    buttons->addWidget(sendButton);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    top->addLayout(buttons);
    v->addLayout(top, 3);
    v->addWidget(new QLabel(QStringLiteral(" <内镜所见>")));
    m_findings = new QPlainTextEdit;
    m_findings->setObjectName(QStringLiteral("Memo_Findings"));
    v->addWidget(m_findings, 2);
    v->addWidget(new QLabel(QStringLiteral("  <镜下诊断>")));
    m_diagnosis = new QPlainTextEdit;
    m_diagnosis->setObjectName(QStringLiteral("Memo_Diagnosis"));
    v->addWidget(m_diagnosis, 1);

    connect(sendButton, &QPushButton::clicked, this, &TInPutModForm::SendClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!item)
            return;
        LoadSelectedChildren(modidOf(item), item);
        item->setExpanded(true);
        nodeClicked(item);
    });
    // A click on the node that is already current changes no current item, so this connection
    // reads its texts again and drops edits made in the boxes.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { nodeClicked(item); });

    // The type's root, or (without one, or when the table cannot be read) every top-level row.
    const int root = std::max(TemplateTreeStore(m_db).FindTemplateRoot(examType), 0);
    setWindowTitle(QStringLiteral("部位及常用模板-〖%1〗").arg(examType));
    LoadTemplateLevel(root, nullptr);
}

void TInPutModForm::LoadTemplateLevel(int ParentId, QTreeWidgetItem* Node) {
    for (const TemplateNodeRecord& r : TemplateTreeStore(m_db).Children(ParentId)) {
        auto* item = Node ? new QTreeWidgetItem(Node) : new QTreeWidgetItem(m_tree);
        item->setText(0, r.title);
        item->setData(0, kModIdRole, r.modid);
    }
}

void TInPutModForm::LoadSelectedChildren(int ParentId, QTreeWidgetItem* Node) {
    bool ok = false;
    // This first read only tests that the table can be read: on failure the old children stay,
    // since they are deleted further down. LoadTemplateLevel then reads the level again.
    TemplateTreeStore(m_db).Children(ParentId, &ok);
    if (!Node || !ok)
        return;
    // Keeps the tree from emitting currentItemChanged, whose handler calls this method, while the
    // children are swapped.
    const QSignalBlocker block(m_tree);
    qDeleteAll(Node->takeChildren());
    LoadTemplateLevel(ParentId, Node);
}

void TInPutModForm::nodeClicked(QTreeWidgetItem* item) {
    // Emptied before the read, so a row that is gone or unreadable leaves empty boxes and
    // SendClick cannot send the previous node's texts.
    m_findings->clear();
    m_diagnosis->clear();
    const std::optional<TemplateNodeRecord> row = TemplateTreeStore(m_db).Row(modidOf(item));
    if (!row)
        return;
    if (!row->contentA.isEmpty())
        m_findings->setPlainText(row->contentA);
    if (!row->contentB.isEmpty())
        m_diagnosis->setPlainText(row->contentB);
}

// Sends what stands in the boxes now, including edits made since the node was shown. Without a
// callback the window stays open.
void TInPutModForm::SendClick() {
    if (m_send && m_send(m_findings->toPlainText(), m_diagnosis->toPlainText()))
        accept();
}
