/*
 * Runs a modal pad in which the user builds a field's text from a tree of phrases. OpenModeForm
 * checks the target and the tree file, puts both into one shared set of values, loads the field's
 * text into a new dialog and blocks until it closes. Showing the dialog loads the tree once, and a
 * double-click appends a phrase to the pad. Send writes the text back and closes; the other ways
 * of closing reach a write through done(), which also saves the tree.
 */
#include "reports/templates/modeform.h"

#include "core/mainvalues.h"
#include "core/pubconfig.h"
#include "platform/seams.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

// One set of values for the program, made on first use. It must be filled before the dialog is
// shown, because the dialog reads the tree file and the target from here.
ModeFormValues& modeFormValues() {
    static ModeFormValues v;
    return v;
}

TModeForm::TModeForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TModeForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* v = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    auto* classes = new QGroupBox(QStringLiteral("分类"));
    auto* cl = new QVBoxLayout(classes);
    TV = new QTreeWidget;
    TV->setObjectName(QStringLiteral("TV"));
    TV->setHeaderHidden(true);
    cl->addWidget(TV);
    groups->addWidget(classes, 1);
    auto* content = new QGroupBox(QStringLiteral("内容"));
    auto* ml = new QVBoxLayout(content);
    mo = new QTextEdit;
    mo->setObjectName(QStringLiteral("mo"));
    mo->setAcceptRichText(false);
    mo->setLineWrapMode(QTextEdit::NoWrap);
    mo->installEventFilter(this);
    ml->addWidget(mo);
    groups->addWidget(content, 2);
    v->addLayout(groups, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* send = new QPushButton(QStringLiteral("发送模板(&Q)"));
    send->setObjectName(QStringLiteral("BtnSend"));
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(send);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    resize(560, 360);

    m_tree = PhraseTreeBinding(TV);
    m_tree.AddInputMenu(this);
    connect(TV, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { AppendNodeTitle(item); });
    connect(send, &QPushButton::clicked, this, &TModeForm::Send);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The flag does two jobs: a second show does not reload the tree over edits, and done() does not
// save a tree that was not loaded.
void TModeForm::Prepare() {
    if (m_prepared)
        return;
    m_prepared = true;
    m_tree.Load(modeFormValues().ModeFormTreeFile);
    TV->expandAll();
    setWindowTitle(examTypeValues().CurrentExamType + QStringLiteral("-") + m_openerCaption);
}

void TModeForm::showEvent(QShowEvent* e) {
    Prepare();
    QDialog::showEvent(e);
}

QString TModeForm::PadText() const {
    return mo->toPlainText();
}

void TModeForm::SetPadText(const QString& text) {
    mo->setPlainText(text);
}

bool TModeForm::eventFilter(QObject* watched, QEvent* e) {
    // One paragraph: Enter starts no new line.
    if (watched == mo && e->type() == QEvent::KeyPress) {
        // Return is the main key and Enter the one on the keypad; returning true stops the event
        // before the editor sees it.
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, e);
}

void TModeForm::AppendNodeTitle(QTreeWidgetItem* item) {
    if (!item)
        item = TV->currentItem();
    if (!item)
        return;
    // The phrase travels through the clipboard and replaces what was there. The cursor goes to the
    // end first, or paste would insert at its old place: "ab" and the node "cd" give "abcd".
    QApplication::clipboard()->setText(item->text(0));
    mo->setFocus();
    mo->moveCursor(QTextCursor::End);
    mo->paste();
}

void TModeForm::Send() {
    const ModeFormValues& v = modeFormValues();
    // A target that is no longer found does not keep the dialog open; one that refuses the text
    // does.
    const TextTarget* target = FindTextTarget(v.ModeFormTargetForm, v.ModeFormTargetName);
    if (target && !target->setText(PadText())) {
        // The text stays in the pad, so the operator can copy it or close with nothing written.
        sd::ShowWarning(QStringLiteral("当前不允许编辑，内容没有写回。"), windowTitle(), this);
        return;
    }
    // Set before accept(), which calls done(): otherwise done() would write the text a second
    // time.
    m_sent = true;
    accept();
}

void TModeForm::done(int r) {
    // Every way out writes the pad's text back where the field takes it ("取消" and the close box
    // too: Send has already written it, or was told it could not) and saves the tree edits.
    if (!m_closed) {
        // Set before the write and the save, so a repeated call skips both.
        m_closed = true;
        if (!m_sent) {
            const ModeFormValues& v = modeFormValues();
            if (const TextTarget* target = FindTextTarget(v.ModeFormTargetForm, v.ModeFormTargetName))
                target->setText(PadText());
        }
        if (m_prepared)
            m_tree.Save();
    }
    QDialog::done(r);
}

// False means no dialog was opened; true means it ran and closed, not that the field took the
// text.
bool OpenModeForm(const PhrasePadRequest& request) {
    const TextTarget* target = FindTextTarget(request.form, request.targetName);
    if (!target)
        return false;
    const QString file =
        PhraseTreeFileName(AppDir(), examTypeValues().CurrentExamType, request.hint);
    if (file.isEmpty()) {
        sd::ShowStandardError(QStringLiteral("词条文件名无效: ") + request.hint, request.form);
        return false;
    }
    ModeFormValues& v = modeFormValues();
    v.ModeFormTargetForm = request.form;
    v.ModeFormTargetName = request.targetName;
    v.ModeFormTargetClass = target->kindTag();
    v.ModeFormTreeFile = file;
    auto* pad = new TModeForm(request.form ? request.form->window() : nullptr);
    pad->setAttribute(Qt::WA_DeleteOnClose);
    pad->SetPadText(target->text());
    pad->SetOpenerCaption(request.caption.isEmpty() ? request.hint + QStringLiteral("输入") : request.caption);
    pad->setWindowModality(Qt::ApplicationModal);
    // With WA_DeleteOnClose the dialog is deleted by the time exec() returns, so pad must not be
    // used after this line.
    pad->exec();
    return true;
}
