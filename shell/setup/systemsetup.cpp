/*
 * Runs the settings dialog. The constructor builds the pages of kPages into a stacked widget,
 * whose index order the page lookup relies on, while the tree finds them by text. A page refills
 * itself through PageShow whenever it is shown. Access hangs on one switch, the enabled state of
 * the stack: FormShow sets it from the operator's right, and SpeedButton9Click sets it again from
 * the typed password. Pages reach the databases and the main window only through the dialog, which
 * falls back to a do-little host when none was given.
 */
#include "shell/setup/systemsetup.h"

#include "core/accountsetup.h"
#include "core/db/schema.h"
#include "core/mainvalues.h"
#include "core/pubconfig.h"
#include "core/rights.h"
#include "core/screenfit.h"
#include "platform/seams.h"
#include "reports/designer/entry.h"
#include "shell/setup/setupaccounts.h"
#include "shell/setup/setupcapture.h"
#include "shell/setup/setupexamtypes.h"
#include "shell/setup/setuplinks.h"
#include "shell/setup/setupother.h"
#include "shell/setup/setupreport.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>

namespace {

// Index order of the page control. A page still to come has no builder and says so.
constexpr std::array kPages = std::to_array<SetupPageEntry>({
    {"HospitalSetup", u" 科室设置", u"科室设置", BuildHospitalSetup},
    {"JianChaSetUp", u"检查设置", u"检查设置", BuildJianChaSetUp},
    {"UserMan_sheet", u"用户编辑", u"用户编辑", BuildUserManSheet},
    {"TabSheet1", u"报告单设置", u"报告单设置", BuildReportSheetPage},
    {"TabSheet2", u"采集设置", u"采集设置", BuildCapturePage},
    {"TabSheet3", u"其它设置", u"其它设置", BuildOtherPage},
    {"TabSheet4", u"PACS", u"PACS", BuildPacsPage},
    {"Tab_DengjI", u"登记设置", u"登记叫号设置", BuildRegistrationPage},
    {"ts_ui", u"界面显示", u"界面显示", BuildDisplayPage},
});

// The page shown first when the dialog opens: 检查设置.
constexpr int kFirstPage = 1;

// The tree's order differs from the page control's.
const char16_t* const kTreeOrder[] = {u"报告单设置", u"采集设置",     u"其它设置", u"检查设置", u"科室设置",
                                      u"PACS",       u"登记叫号设置", u"界面显示", u"用户编辑"};

} // namespace

// Reports success without touching *error, so a dialog opened without a main window shows no
// refusal.
bool SetupHost::RegisterCaptureKey(int, QString*) {
    return true;
}
void SetupHost::SetCallingTimerActive(bool) {}
void SetupHost::SetCapturePreviewVisible(bool) {}
void SetupHost::SetToolbarButtonsVisible(bool, bool, bool) {}

// Without a main window there are no live splitters to ask, so the positions held in the settings
// are returned, in the order the header lists.
QList<int> SetupHost::SplitterPositions() {
    const MainSettings& s = mainSettings();
    return {s.MainSplitterPos, s.TreeSplitterPos, s.PhraseSplitterPos, s.FollowSplitterPos};
}

// Designing needs no main window, so unlike the setters above the base class does the real work
// here.
bool SetupHost::DesignReportTemplate(QWidget* parent, const QString& examType, const QString& paper) {
    return DesignExamTypeTemplate(parent, examType, paper);
}

// The shared fallback lets pages call host() without a null check. It has no state, so all dialogs
// can use the same one.
SetupHost& TSystemSetUpForm::host() const {
    static SetupHost none;
    return m_host ? *m_host : none;
}

// The page starts without a parent; adding it to the dialog's stack gives it its owner. Builders
// run inside the dialog's constructor, so database() already works there, but controls created
// after the stack, such as BitBtn1, are still null.
SetupPage::SetupPage(TSystemSetUpForm* form, const QString& objectName) : QWidget(nullptr), m_form(form) {
    setObjectName(objectName);
}

// The stack hides the page it leaves and shows the one it enters, so a page switch arrives here as
// a non-spontaneous event.
void SetupPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A window brought back from the task bar shows its page again without anything changing.
    if (!e->spontaneous())
        PageShow();
}

// Throwing keeps guarded from running its handler on a dead connection. When the template database
// fell back to the main one, the same connection is simply tested twice.
void SetupPage::ensureConnection() const {
    for (const QSqlDatabase& db : {m_form->database(), m_form->templateDatabase()}) {
        QString down;
        if (!EnsureDbConnection(db, &down))
            throw LookupError(down.toStdString());
    }
}

// The text is decoded as UTF-8 because toStdString in ensureConnection encodes it that way;
// another decoding would garble Chinese messages.
void SetupPage::showError(const std::exception& e) {
    sd::ShowStandardError(QString::fromUtf8(e.what()), this);
}

QPushButton* SetupButton(QWidget* parent, const char* objectName, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromUtf8(objectName));
    // In a QDialog push buttons are auto-default, so Enter in a line edit could otherwise click
    // one.
    b->setAutoDefault(false);
    return b;
}

QString ChosenText(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    return item ? item->text() : QString();
}

std::span<const SetupPageEntry> SetupPages() {
    return kPages;
}

// Each text must equal a treeText or trimmed caption in kPages, otherwise clicking its entry
// leaves the current page in place.
QStringList SetupTreeTexts() {
    QStringList out;
    for (const char16_t* t : kTreeOrder)
        out << QString::fromUtf16(t);
    return out;
}

TSystemSetUpForm::TSystemSetUpForm(const QSqlDatabase& db, const QSqlDatabase& templateDb, QWidget* parent)
    : QDialog(parent), m_db(db), m_templateDb(DbReady(templateDb) ? templateDb : db) {
    setObjectName(QStringLiteral("TSystemSetUpForm"));
    setWindowTitle(QStringLiteral("系统设置"));
    // Closing destroys the dialog, so it must be created with new and its pointer not used after
    // BitBtn1Click.
    setAttribute(Qt::WA_DeleteOnClose);
    // The speed buttons keep black captions whatever the style paints around them.
    setStyleSheet(QStringLiteral("QToolButton { color: black; } QToolButton:disabled { color: #8c8c8c; }"));

    Label2 = new QLabel(QStringLiteral("请输入系统设置密码:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // Typed characters show as "#". The box takes its own style sheet before it has a parent: under
    // the dialog's sheet the password character would not follow it.
    Edt_Pwd = new QLineEdit;
    Edt_Pwd->setObjectName(QStringLiteral("Edt_Pwd"));
    Edt_Pwd->setEchoMode(QLineEdit::Password);
    Edt_Pwd->setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));
    Edt_Pwd->setAccessibleName(Label2->text());
    SpeedButton9 = new QToolButton(this);
    SpeedButton9->setObjectName(QStringLiteral("SpeedButton9"));
    SpeedButton9->setText(QStringLiteral("OK"));
    SB_ChangePwd = new QToolButton(this);
    SB_ChangePwd->setObjectName(QStringLiteral("SB_ChangePwd"));
    SB_ChangePwd->setText(QStringLiteral("修改设置密码"));
    SB_ChangePwd->setToolTip(QStringLiteral("需要“设置”权限"));

    TV = new QTreeWidget(this);
    TV->setObjectName(QStringLiteral("TV"));
    TV->setHeaderHidden(true);
    TV->setFixedWidth(150);
    auto* root = new QTreeWidgetItem(TV, {QStringLiteral("系统设置")});
    for (const QString& t : SetupTreeTexts())
        new QTreeWidgetItem(root, {t});
    TV->expandAll();

    pc = new QStackedWidget(this);
    pc->setObjectName(QStringLiteral("pc"));
    // Adding in table order makes the stack index equal the kPages index, which kFirstPage, Page
    // and the handler below depend on.
    for (const SetupPageEntry& entry : kPages)
        pc->addWidget(entry.build(this));
    // The tree marks the page shown, however it was reached.
    connect(pc, &QStackedWidget::currentChanged, this, [this, root](int index) {
        // Setting the tree's current item does not emit itemClicked, so this cannot loop back
        // through TVClick.
        const QString text = QString::fromUtf16(kPages[index].treeText);
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == text)
                TV->setCurrentItem(root->child(i));
    });
    pc->setCurrentIndex(kFirstPage);
    // The index has to be translated through the text, since the two orders differ: 检查设置 is 1 in
    // kPages but 3 in the tree.
    TV->setCurrentItem(
        root->child(SetupTreeTexts().indexOf(QString::fromUtf16(kPages[kFirstPage].treeText))));

    BitBtn1 = new QPushButton(QStringLiteral("退出(&X)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Otherwise Enter in the password box could press this button and close the dialog.
    BitBtn1->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(Label2);
    top->addWidget(Edt_Pwd);
    top->addWidget(SpeedButton9);
    top->addStretch(1);
    top->addWidget(SB_ChangePwd);
    auto* middle = new QHBoxLayout;
    middle->addWidget(TV);
    // The longest pages scroll on a screen too low for them; the tree and "退出" always show.
    auto* pages = new ScrollWhenSmall(pc);
    pages->setObjectName(QStringLiteral("PagesScroll"));
    middle->addWidget(pages, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addLayout(middle, 1);
    v->addLayout(bottom);

    connect(SpeedButton9, &QToolButton::clicked, this, &TSystemSetUpForm::SpeedButton9Click);
    connect(Edt_Pwd, &QLineEdit::returnPressed, this, &TSystemSetUpForm::SpeedButton9Click);
    connect(SB_ChangePwd, &QToolButton::clicked, this, &TSystemSetUpForm::SB_ChangePwdClick);
    connect(TV, &QTreeWidget::itemClicked, this, &TSystemSetUpForm::TVClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TSystemSetUpForm::BitBtn1Click);

    // Measured only now, with the layouts filled. A hint of 900x700 gives 1040x700; that size is
    // also the maximum, so the dialog can shrink but not grow.
    const QSize whole = sizeHint().expandedTo(QSize(1040, 640));
    resize(whole);
    setMaximumSize(whole);
}

// Either text leads to the page: "登记设置" and "登记叫号设置" both give index 7. Captions are trimmed
// because the table's may carry a leading space.
QWidget* TSystemSetUpForm::Page(const QString& name) const {
    const QString n = name.trimmed();
    for (int i = 0; i < int(kPages.size()); ++i)
        if (QString::fromUtf16(kPages[i].treeText) == n ||
            QString::fromUtf16(kPages[i].caption).trimmed() == n)
            return pc->widget(i);
    return nullptr;
}

// The lock is not consulted: a disabled page can still be brought up and read, only not operated.
bool TSystemSetUpForm::ShowPage(const QString& name) {
    QWidget* page = Page(name);
    if (!page)
        return false;
    pc->setCurrentWidget(page);
    return true;
}

void TSystemSetUpForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // FormShow must run once only. Running it on a later show would set the lock from the right
    // again and undo an unlock by password.
    if (m_shown || e->spontaneous())
        return;
    m_shown = true;
    // Centres on the parent's window: with its centre at (960, 540), a 1040x640 dialog has its own
    // centre at (519, 319) and moves to (441, 221).
    if (QWidget* p = parentWidget())
        move(p->window()->frameGeometry().center() - rect().center());
    FormShow();
}

// Only the stack is locked, so the tree, the password box and 退出 stay usable. SB_ChangePwd follows
// the right alone; unlocking by password does not enable it.
void TSystemSetUpForm::FormShow() {
    const bool allowed = HasRight(Right::Settings);
    SB_ChangePwd->setEnabled(allowed);
    pc->setEnabled(allowed);
    // Said once the dialog is on screen, so that the operator sees what stays locked.
    if (!allowed)
        QTimer::singleShot(0, this,
                           [this] { sd::ShowMessage(QStringLiteral("当前用户组无权修改系统设置"), this); });
}

// The result is applied both ways: a matching text enables the pages, any other disables them,
// without a message.
void TSystemSetUpForm::SpeedButton9Click() {
    pc->setEnabled(UnlockPasswordMatches(Edt_Pwd->text()));
}

void TSystemSetUpForm::TVClick(QTreeWidgetItem* item) {
    // The root is no page: the current one stays.
    if (item && item->parent())
        ShowPage(item->text(0));
}

void TSystemSetUpForm::BitBtn1Click() {
    close();
}

// Nothing is stored until both entries are given, non-empty and equal; a prompt answered with
// false ends quietly. The lock of the pages stays as it was.
void TSystemSetUpForm::SB_ChangePwdClick() {
    if (!CheckRight(Right::Settings, this))
        return;
    const QString caption = QStringLiteral("修改设置密码");
    QString first, second;
    if (!sd::prompts().input(this, caption, QStringLiteral("请输入新的系统设置密码"), first, true))
        return;
    // Checked before the second prompt, so an empty entry is not asked for twice. Blanks are not
    // trimmed and count as characters.
    if (first.isEmpty()) {
        sd::ShowMessage(QStringLiteral("密码为空，请重新输入"), this);
        return;
    }
    if (!sd::prompts().input(this, caption, QStringLiteral("请再输入一遍新的系统设置密码"), second, true))
        return;
    if (first != second) {
        sd::ShowMessage(QStringLiteral("两次输入的密码不一致，请重新修改"), this);
        return;
    }
    // A failed store returns from the handler, so the success message below appears only after
    // StoreUnlockPassword came back normally.
    try {
        StoreUnlockPassword(first);
    } catch (const std::exception& e) {
        sd::ShowStandardError(QString::fromUtf8(e.what()), this);
        return;
    }
    sd::ShowMessage(QStringLiteral("系统设置密码修改成功"), this);
}
