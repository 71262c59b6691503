/*
 * Runs the phrase dictionary window, where a report text is put together in a pad from tree nodes,
 * list entries and digit buttons. Pieces enter through InsertPiece, which pastes them at
 * m_insertAt, a position kept apart from the pad's caret and set by a left click in the pad. Send
 * copies the whole pad through the clipboard into the target memo and closes the dialog. Closing
 * by any button passes through done, which saves the tree once, and OpenPhraseDictionary reads
 * that result before it frees the window.
 */
#include "reports/templates/citiaocikuform.h"

#include "core/mainvalues.h"
#include "core/pubconfig.h"
#include "platform/seams.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

TCiTiaoCiKuFrom::TCiTiaoCiKuFrom(QPlainTextEdit* target, QWidget* parent) : QDialog(parent), m_target(target) {
    setObjectName(QStringLiteral("TCiTiaoCiKuFrom"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* v = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    auto* classes = new QGroupBox(QStringLiteral("分类"));
    auto* cl = new QVBoxLayout(classes);
    TV = new QTreeWidget;
    TV->setObjectName(QStringLiteral("TV"));
    TV->setHeaderHidden(true);
    cl->addWidget(TV);
    auto* content = new QGroupBox(QStringLiteral("内容"));
    auto* ll = new QVBoxLayout(content);
    List = new QListWidget;
    List->setObjectName(QStringLiteral("ListBox1"));
    ll->addWidget(List);
    groups->addWidget(classes, 1);
    groups->addWidget(content, 1);
    v->addLayout(groups, 1);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("诊断信息:")));
    auto button = [this, bar](const QString& text, const char* name) {
        auto* b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        b->setMaximumWidth(36);
        // The buttons take no focus, so clicking one leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        bar->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral(":"), "Btn_Colon"), &QPushButton::clicked, this,
            [this] { InsertPiece(QStringLiteral(":")); });
    for (int d : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}) {
        const QString digit = QString::number(d);
        // The temporary byte array lives until the end of the whole expression, and button copies
        // the name into a QString before that.
        connect(button(digit, QStringLiteral("Btn_%1").arg(d).toLatin1().constData()), &QPushButton::clicked, this,
                [this, digit] { InsertPiece(digit); });
    }
    QPushButton* enter = button(QString(), "Btn_Enter");
    enter->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    enter->setToolTip(QStringLiteral("回车"));
    connect(enter, &QPushButton::clicked, this, [this] { PressKey(Qt::Key_Return); });
    connect(button(QStringLiteral("←"), "Btn_Back"), &QPushButton::clicked, this,
            [this] { PressKey(Qt::Key_Backspace); });
    connect(button(QStringLiteral("↓"), "Btn_Down"), &QPushButton::clicked, this, [this] { PressKey(Qt::Key_Down); });
    connect(button(QStringLiteral("↑"), "Btn_Up"), &QPushButton::clicked, this, [this] { PressKey(Qt::Key_Up); });
    bar->addStretch(1);
    v->addLayout(bar);

    Pad = new QPlainTextEdit;
    Pad->setObjectName(QStringLiteral("mo"));
    // Mouse presses in a scroll area arrive at its viewport, so a filter on the pad itself would
    // not see them.
    Pad->viewport()->installEventFilter(this);
    v->addWidget(Pad, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* send = new QPushButton(QStringLiteral("发送模板(&Q)"));
    send->setObjectName(QStringLiteral("BtnSend"));
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(send);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    resize(640, 480);

    // TV has to exist before it is bound, and the binding has to be in place before the menu and
    // the tree file are loaded through it.
    m_tree = PhraseTreeBinding(TV);
    m_tree.AddInputMenu(this, QStringLiteral("删除结点"));
    connect(TV, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        List->clear();
        List->addItems(PhraseChildTitles(item));
    });
    connect(TV, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { InsertPiece(item->text(0).trimmed()); });
    connect(List, &QListWidget::itemDoubleClicked, this, [this] {
        QListWidgetItem* item = List->currentItem();
        // A missing current item becomes an empty piece, which InsertPiece ignores.
        InsertPiece(item ? item->text() : QString());
    });
    connect(send, &QPushButton::clicked, this, &TCiTiaoCiKuFrom::Send);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The examination type is read once here, which suffices because OpenPhraseDictionary makes a
    // new window for each opening.
    m_tree.Load(PhraseTreeFileName(AppDir(), examTypeValues().CurrentExamType, QStringLiteral("检查所见")));
    TV->expandAll();
    setWindowTitle(examTypeValues().CurrentExamType + QStringLiteral("模板"));
}

void TCiTiaoCiKuFrom::caretToInsertion() {
    QTextCursor c = Pad->textCursor();
    // The pad can become shorter without m_insertAt following, so it is brought back into range.
    // characterCount includes the final paragraph mark: "abc" counts 4, making 3 the last valid
    // position, and an empty pad gives 0.
    m_insertAt = std::clamp(m_insertAt, 0, Pad->document()->characterCount() - 1);
    c.setPosition(m_insertAt);
    Pad->setTextCursor(c);
}

void TCiTiaoCiKuFrom::InsertPiece(const QString& piece) {
    if (piece.isEmpty())
        return;
    // The piece replaces whatever the user had on the clipboard.
    QApplication::clipboard()->setText(piece);
    caretToInsertion();
    Pad->paste();
    // Both numbers count UTF-16 units: after "肝" at 0 the position is 1, and a following ":" goes
    // behind it.
    m_insertAt += int(piece.size());
}

void TCiTiaoCiKuFrom::PressKey(int key) {
    Pad->setFocus();
    // These two keys change the text, so they act at the insertion position; the arrow keys start
    // from the caret as it stands.
    if (key == Qt::Key_Return || key == Qt::Key_Backspace)
        caretToInsertion();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Return ? QStringLiteral("\r") : QString());
    // sendEvent handles the event before it returns, so an event object on the stack is enough.
    QCoreApplication::sendEvent(Pad, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(Pad, &release);
}

bool TCiTiaoCiKuFrom::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Pad->viewport() && e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        // Only the left button moves the insertion position. The press is not consumed, so the pad
        // still places its caret and starts a selection as usual.
        if (m->button() == Qt::LeftButton)
            m_insertAt = Pad->cursorForPosition(m->position().toPoint()).position();
    }
    return QDialog::eventFilter(watched, e);
}

void TCiTiaoCiKuFrom::Send() {
    // Tested before anything is copied, since pasting into a read-only memo would do nothing. The
    // dialog stays open and the text is kept.
    if (m_target && m_target->isReadOnly()) {
        sd::ShowWarning(QStringLiteral("当前不允许编辑，内容没有发送。"), windowTitle(), this);
        return;
    }
    Pad->setFocus();
    Pad->selectAll();
    Pad->copy();
    // With an empty pad, copy leaves the clipboard untouched and the paste would bring in older
    // content. m_target is a QPointer and turns null if the memo is destroyed meanwhile.
    if (m_target && !Pad->toPlainText().isEmpty())
        m_target->paste();
    accept();
}

void TCiTiaoCiKuFrom::done(int r) {
    // accept, reject and the window's close button all end here; the flag keeps a repeated call
    // from saving again.
    if (!m_closed) {
        m_closed = true;
        // The tree is written only over an existing file, so closing creates none where there was
        // none, and TreeSaved then gives false.
        m_saved = QFileInfo::exists(m_tree.Path()) && m_tree.Save();
    }
    QDialog::done(r);
}

bool OpenPhraseDictionary(QPlainTextEdit* target, QWidget* parent) {
    // Made for this opening and freed when it closes.
    QPointer<TCiTiaoCiKuFrom> dlg = new TCiTiaoCiKuFrom(target, parent);
    dlg->exec();
    // If the parent is destroyed while the dialog runs, the dialog goes with it and the QPointer
    // is null; reading or deleting it would then be invalid.
    if (!dlg)
        return false;
    const bool saved = dlg->TreeSaved();
    delete dlg;
    return saved;
}
