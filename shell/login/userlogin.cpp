/*
 * Runs the operator's login and, from a button on it, the change of an account's own name, short
 * name and password. The login form loads the department's users, and its name and short name
 * boxes fill each other through account lookups. VerifyLogin then decides, and only a successful
 * result is copied into the shared Operator() state, from which the status pane and the stored
 * input method are set. The form closes only through a login or through giving up, both of which
 * set m_done first. TUserRegForm works on the account by its short name and reports the new one in
 * ChangedShortName, so the login form can choose it again.
 */
#include "shell/login/userlogin.h"

#include "core/accountsetup.h"
#include "platform/seams.h"
#include "shell/login/accounts.h"
#include "shell/login/formparts.h"
#include "core/pubconfig.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void showDbError(const std::exception& e, QWidget* parent) {
    sd::ShowStandardError(QString::fromStdString(e.what()), parent);
}

} // namespace

// QLabel has no double-click signal of its own, so the event is passed on as one after the base
// class has handled it.
void TColourLabel::mouseDoubleClickEvent(QMouseEvent* e) {
    QLabel::mouseDoubleClickEvent(e);
    Q_EMIT doubleClicked();
}

TUserLoginForm::TUserLoginForm(const QSqlDatabase& db, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_db(db) {
    setObjectName(QStringLiteral("TUserLoginForm"));
    setWindowTitle(QStringLiteral("用户登录"));
    setFixedSize(467, 199);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // pickColour reads this palette entry back as the colour it offers first.
    pal.setColor(QPalette::Window, QColor(0xF4, 0xF4, 0xEF));
    setPalette(pal);

    LoginGroup = new QGroupBox(QStringLiteral("系统登录"), this);
    LoginGroup->setObjectName(QStringLiteral("LoginGroup"));
    UserNameEdit = NewEditableList(QStringLiteral("UserNameEdit"), LoginGroup);
    pwdyzedt = new QLineEdit(LoginGroup);
    pwdyzedt->setObjectName(QStringLiteral("pwdyzedt"));
    pwdyzedt->setEchoMode(QLineEdit::Password);
    UserJiancheng = NewEditableList(QStringLiteral("UserJiancheng"), LoginGroup);
    ImeCbx = NewEditableList(QStringLiteral("ImeCbx"), LoginGroup);
    SpeedButton1 = new QToolButton(LoginGroup);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setText(QStringLiteral("…"));
    SpeedButton1->setToolTip(QStringLiteral("注册，修改用户"));
    // The way to the own password change; accounts are added in the settings dialog.

    auto* grid = new QGridLayout(LoginGroup);
    auto addRow = [&](int row, const QString& caption, QWidget* field) {
        grid->addWidget(new QLabel(caption, LoginGroup), row, 0);
        grid->addWidget(field, row, 1);
    };
    addRow(0, QStringLiteral("用户名称："), UserNameEdit);
    grid->addWidget(SpeedButton1, 0, 2);
    addRow(1, QStringLiteral("口令验证："), pwdyzedt);
    addRow(2, QStringLiteral("用户简称："), UserJiancheng);
    addRow(3, QStringLiteral("输 入 法："), ImeCbx);
    grid->setColumnStretch(1, 1);

    YanZhengButton = new QPushButton(QStringLiteral("验证"), this);
    YanZhengButton->setObjectName(QStringLiteral("YanZhengButton"));
    RzBitBtn1 = new QPushButton(QStringLiteral("放弃"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    for (QPushButton* b : {YanZhengButton, RzBitBtn1}) {
        b->setAutoDefault(false); // Enter belongs to the fields
        b->setMinimumHeight(32);
    }
    RzLabel4 = new TColourLabel(this);
    RzLabel4->setObjectName(QStringLiteral("RzLabel4"));
    RzLabel4->setToolTip(QStringLiteral("改背景色"));
    RzLabel5 = new TColourLabel(this);
    RzLabel5->setObjectName(QStringLiteral("RzLabel5"));
    RzLabel5->setToolTip(QStringLiteral("改前景色"));
    for (QLabel* l : {static_cast<QLabel*>(RzLabel4), static_cast<QLabel*>(RzLabel5)})
        l->setFixedSize(12, 12);

    auto* side = new QVBoxLayout;
    side->addStretch();
    side->addWidget(YanZhengButton);
    side->addWidget(RzBitBtn1);
    side->addStretch();
    auto* marks = new QHBoxLayout;
    marks->addWidget(RzLabel4);
    marks->addWidget(RzLabel5);
    side->addLayout(marks);
    auto* outer = new QHBoxLayout(this);
    outer->addWidget(LoginGroup, 1);
    outer->addLayout(side);

    // Changes made by the operator run the lookups; the lookups' own writes do not.
    connect(UserJiancheng, &QComboBox::textActivated, this, &TUserLoginForm::UserJianchengChange);
    connect(UserJiancheng->lineEdit(), &QLineEdit::textEdited, this, &TUserLoginForm::UserJianchengChange);
    // Enter in the short name box moves on to the password, and Enter in the password box starts
    // the check.
    connect(UserJiancheng->lineEdit(), &QLineEdit::returnPressed, this, &TUserLoginForm::UserJianchengEnter);
    connect(UserNameEdit, &QComboBox::textActivated, this, &TUserLoginForm::UserNameEditChange);
    connect(UserNameEdit->lineEdit(), &QLineEdit::textEdited, this, &TUserLoginForm::UserNameEditChange);
    connect(ImeCbx, &QComboBox::textActivated, this, &TUserLoginForm::UserNameEditChange);
    connect(ImeCbx->lineEdit(), &QLineEdit::textEdited, this, &TUserLoginForm::UserNameEditChange);
    connect(pwdyzedt, &QLineEdit::returnPressed, this, &TUserLoginForm::YanZhengButtonClick);
    connect(YanZhengButton, &QPushButton::clicked, this, &TUserLoginForm::YanZhengButtonClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TUserLoginForm::RzBitBtn1Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TUserLoginForm::SpeedButton1Click);
    // The two small marks differ only in the logo.ini key they hand to pickColour.
    connect(RzLabel4, &TColourLabel::doubleClicked, this,
            [this] { pickColour(QStringLiteral("backcolor")); });
    connect(RzLabel5, &TColourLabel::doubleClicked, this,
            [this] { pickColour(QStringLiteral("forecolor")); });

    // Comes last because it fills boxes created above. The input methods are not loaded here but
    // at the first showing.
    loadLists();
}

// Also called after the account dialog, so it must work on boxes that are already filled. Both
// queries run before anything is cleared: when one throws, the old entries stay in place.
void TUserLoginForm::loadLists() {
    try {
        m_department = ReadHostDepartment(m_db);
        const LoginLists lists = ListLoginUsers(m_department, m_db);
        const QSignalBlocker b1(UserNameEdit), b2(UserJiancheng);
        UserNameEdit->clear();
        UserNameEdit->addItems(lists.names);
        UserJiancheng->clear();
        UserJiancheng->addItems(lists.shortNames);
        // Filling an empty box selects its first entry. Index -1 undoes that, as the first name
        // and the first short name, chosen separately, need not belong to one account.
        UserNameEdit->setCurrentIndex(-1);
        UserJiancheng->setCurrentIndex(-1);
    } catch (const std::exception& e) {
        showDbError(e, this);
    }
    // Outside the try block, so a typed password is dropped even when the lists could not be read.
    pwdyzedt->clear();
}

// Changes only the edit text, not the selected index. currentText() of an editable box returns
// that text, so a value missing from the list still counts as the box's content.
void TUserLoginForm::setText(QComboBox* box, const QString& text) {
    const QSignalBlocker block(box);
    box->setEditText(text);
}

void TUserLoginForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    // Later showings only centre the form again. Filling the boxes once keeps what the operator
    // has chosen since.
    if (m_shown)
        return;
    m_shown = true;
    {
        const QSignalBlocker block(ImeCbx);
        ImeCbx->clear();
        ImeCbx->addItems(InstalledInputMethods());
        ImeCbx->setCurrentIndex(-1);
    }
    if (UserJiancheng->count() > 0) {
        const QSignalBlocker block(UserJiancheng);
        // setCurrentIndex does not emit textActivated, so the lookup for this first short name has
        // to be called directly below.
        UserJiancheng->setCurrentIndex(0);
    }
    // Fills in the name and the input method of the chosen account. With no users listed the short
    // name is empty and the call returns at once. The focus change that follows is queued with a
    // zero timer, so it runs after the show event has been handled.
    UserJianchengChange();
    // With the name already filled in, the operator only has the password left to type.
    if (!UserNameEdit->currentText().isEmpty())
        QTimer::singleShot(0, pwdyzedt, [this] { pwdyzedt->setFocus(); });
}

// Looks up the account while the short name is being typed or chosen. No match leaves the other
// boxes as they are, which is the usual case for a half-typed short name. A null name or an empty
// input method in the row does not overwrite what is there.
void TUserLoginForm::UserJianchengChange() {
    const QString text = UserJiancheng->currentText();
    if (text.isEmpty())
        return;
    try {
        const AccountRow row = FindAccountByShortName(text, m_db);
        if (!row.found)
            return;
        if (!row.doctorNull)
            setText(UserNameEdit, row.doctor);
        if (!row.ime.isEmpty())
            setText(ImeCbx, row.ime);
    } catch (const std::exception& e) {
        showDbError(e, this);
    }
}

// Unlike UserJianchengChange, this leaves the input method alone and ends by moving the focus. The
// password box gets the focus even when no account matches or the lookup fails; only an empty
// short name keeps the operator here.
void TUserLoginForm::UserJianchengEnter() {
    const QString text = UserJiancheng->currentText();
    if (text.isEmpty())
        return;
    try {
        const AccountRow row = FindAccountByShortName(text, m_db);
        if (row.found)
            setText(UserNameEdit, row.doctor);
    } catch (const std::exception& e) {
        showDbError(e, this);
    }
    pwdyzedt->setFocus();
}

// The counterpart of UserJianchengChange. It passes m_department because a name can occur in
// several departments: if it exists in A and B and this workstation belongs to B, the row of B is
// taken.
void TUserLoginForm::UserNameEditChange() {
    const QString name = UserNameEdit->currentText();
    if (name.isEmpty())
        return;
    try {
        const AccountRow row = FindAccountByName(name, m_department, m_db);
        if (!row.found)
            return;
        if (!row.shortNameNull)
            setText(UserJiancheng, row.shortName);
        if (!row.ime.isEmpty())
            setText(ImeCbx, row.ime);
    } catch (const std::exception& e) {
        showDbError(e, this);
    }
}

void TUserLoginForm::YanZhengButtonClick() {
    LoginResult r;
    try {
        // The name box takes precedence: the short name selects the row only when the name is
        // empty. When the call throws, the form stays open and Operator() is unchanged.
        r = VerifyLogin(UserNameEdit->currentText(), UserJiancheng->currentText(), pwdyzedt->text(),
                        m_department, m_db);
    } catch (const std::exception& e) {
        showDbError(e, this);
        return;
    }
    if (r.outcome == LoginOutcome::WrongPassword) {
        sd::prompts().message(this, QMessageBox::NoIcon, QStringLiteral("密码验证"),
                              QStringLiteral("密码验证错误，请重新输入密码！"), QMessageBox::Ok,
                              QMessageBox::Ok);
        return;
    }
    if (r.outcome == LoginOutcome::NoBrowseRight) {
        sd::prompts().message(this, QMessageBox::NoIcon, QStringLiteral("权限"),
                              QStringLiteral("用户没有浏览权限，不能进入系统"), QMessageBox::Ok,
                              QMessageBox::Ok);
        return;
    }
    // Reached only for LoggedIn. Name, short name and rights come from the result and not from the
    // boxes, so they all belong to the row whose password was checked.
    OperatorState& op = Operator();
    op.OperatorName = r.operatorName;
    op.OperatorShortName = r.operatorShortName;
    op.Rights = r.rights;
    // The input method is the one exception: it is taken from the box, so the operator's present
    // choice is what gets applied and stored.
    op.OperatorImeName = ImeCbx->currentText();
    // The main window's status pane, when it is there.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The pane is found by its object name and set through a property, so this code needs no
        // knowledge of the main window's type. Top-level widgets without such a child are skipped.
        if (QObject* pane = top->findChild<QObject*>(QStringLiteral("Rsp_user")))
            pane->setProperty("text", QStringLiteral("【用户】:") + op.OperatorName);
    }
    ApplyImeToEditors(QApplication::topLevelWidgets());
    try {
        // A failure here is shown but does not stop the login, since the operator has already been
        // accepted.
        StoreOperatorIme(op.OperatorName, op.OperatorImeName, m_db);
    } catch (const std::exception& e) {
        showDbError(e, this);
    }
    // Has to be set before done(), because closeEvent refuses to close the form while it is false.
    m_done = true;
    done(QDialog::Accepted);
}

void TUserLoginForm::RzBitBtn1Click() {
    // Set before the callback, so a callback that looks at the form already sees that the operator
    // gave up.
    m_gaveUp = true;
    if (onGiveUp)
        onGiveUp();
    EndProgram();
    m_done = true;
    done(QDialog::Rejected);
}

// Opens the account dialog and waits for it, then restores the choice. reg lives on the stack, so
// its result is read before this method returns.
void TUserLoginForm::SpeedButton1Click() {
    TUserRegForm reg(m_db, this);
    // The account being logged into is the one to change.
    if (!UserJiancheng->currentText().isEmpty()) {
        reg.UserJiancheng->setEditText(UserJiancheng->currentText());
        reg.UserNameEdit->setEditText(UserNameEdit->currentText());
    }
    // Must be read before loadLists, which empties both boxes.
    const QString chosen = UserJiancheng->currentText().trimmed();
    reg.exec();
    // The lists are built again as at the creation; the account chosen stays chosen (the one just
    // changed, under its new short name, when there was a change), so the password typed next is
    // checked against it.
    const QString changed = reg.ChangedShortName.trimmed();
    loadLists();
    // The new short name is tried first, then the one chosen before. If "wl" was renamed to
    // "wang", "wang" is found and taken; without a change the first entry is empty and "wl" is
    // chosen again. If neither is found, both boxes stay empty.
    for (const QString& shortName : {changed, chosen}) {
        if (shortName.isEmpty())
            continue;
        try {
            if (!FindAccountByShortName(shortName, m_db).found)
                continue;
        } catch (const std::exception& e) {
            showDbError(e, this);
            return;
        }
        setText(UserJiancheng, shortName);
        // setText does not start a lookup, so the matching name and input method are fetched by
        // this call.
        UserJianchengChange();
        pwdyzedt->setFocus();
        return;
    }
}

// QDialog calls reject() for the Escape key. The empty body keeps Escape from ending the login,
// and giving up goes through RzBitBtn1Click, which calls done() directly.
void TUserLoginForm::reject() {}

// Refuses close requests from the window system until a login or giving up has set m_done.
void TUserLoginForm::closeEvent(QCloseEvent* e) {
    if (m_done)
        QDialog::closeEvent(e);
    else
        e->ignore();
}

// Lets the operator pick a splash colour and stores it under key. The form's own palette does not
// change.
void TUserLoginForm::pickColour(const QString& key) {
    QColor c = palette().color(QPalette::Window);
    bool chosen = false;
    if (chooseColour) {
        // When chooseColour is set it replaces the colour dialog. It works on c, which holds the
        // starting colour, and returns whether a choice was made.
        chosen = chooseColour(c);
    } else {
        const QColor picked = QColorDialog::getColor(c, this);
        // A cancelled colour dialog returns an invalid colour, and c then keeps its starting
        // value.
        chosen = picked.isValid();
        if (chosen)
            c = picked;
    }
    if (!chosen)
        return;
    try {
        WriteGaugeColour(key, c);
    } catch (const std::exception& e) {
        sd::ShowStandardError(QString::fromStdString(e.what()), this);
    }
}

TUserRegForm::TUserRegForm(const QSqlDatabase& db, QWidget* parent) : QDialog(parent), m_db(db) {
    setObjectName(QStringLiteral("TUserRegForm"));
    setWindowTitle(QStringLiteral("用户注册修改"));
    auto* group = new QGroupBox(QStringLiteral("系统用户"), this);
    UserNameEdit = NewEditableList(QStringLiteral("UserNameEdit"), group);
    pwdyzedt = new QLineEdit(group);
    pwdyzedt->setObjectName(QStringLiteral("pwdyzedt"));
    pwdyzedt->setEchoMode(QLineEdit::Password);
    UserJiancheng = NewEditableList(QStringLiteral("UserJiancheng"), group);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("用户名称："), group), 0, 0);
    grid->addWidget(UserNameEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("口令验证："), group), 1, 0);
    grid->addWidget(pwdyzedt, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("用户简称："), group), 2, 0);
    grid->addWidget(UserJiancheng, 2, 1);

    auto flat = [this](const QString& name, const QString& text) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setAutoRaise(true);
        return b;
    };
    ChangeButton = flat(QStringLiteral("ChangeButton"), QStringLiteral("修改"));
    RegisterButton = flat(QStringLiteral("RegisterButton"), QStringLiteral("注册"));
    // Anyone at the login could register an account that may log in: accounts are added by an
    // operator with the right 设置 on the settings dialog's user page.
    RegisterButton->setEnabled(false);
    RegisterButton->setToolTip(QStringLiteral("请在系统设置的用户编辑中增加用户"));
    BackButton = flat(QStringLiteral("BackButton"), QStringLiteral("返回"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ChangeButton);
    buttons->addWidget(RegisterButton);
    buttons->addWidget(BackButton);
    auto* note = new QLabel(
        QStringLiteral(
            "注意：\n     注册方法: 在用户简称，和用户名称，用户口\n令验证中 输入新的用户资料，点击注册\n"
            "     修改方法: 用用户简称中选择要修改的用户简\n称，点击修改，按提示进行即可!"),
        this);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(group);
    outer->addLayout(buttons);
    outer->addWidget(note);

    connect(RegisterButton, &QToolButton::clicked, this, &TUserRegForm::RegisterClick);
    connect(ChangeButton, &QToolButton::clicked, this, &TUserRegForm::ChangeClick);
    connect(BackButton, &QToolButton::clicked, this, &QDialog::accept);

    try {
        m_department = ReadHostDepartment(m_db);
        const LoginLists lists = ListLoginUsers(m_department, m_db);
        // The first entry added to an empty box becomes its text, so both boxes start on their
        // first entries. SpeedButton1Click overwrites them when a short name is already chosen at
        // the login.
        for (const QString& n : lists.names)
            UserNameEdit->addItem(n.trimmed());
        for (const QString& s : lists.shortNames)
            UserJiancheng->addItem(s.trimmed());
    } catch (const std::exception& e) {
        showDbError(e, this);
    }
}

void TUserRegForm::RegisterClick() {
    const QString shortName = UserJiancheng->currentText();
    const QString name = UserNameEdit->currentText();
    const QString password = pwdyzedt->text();
    // Checked in this order, and only the first empty value is reported. The messages are narrow
    // literals, which is why they are decoded with fromUtf8.
    for (const auto& [value, message] : {std::pair{shortName, "用户简称为空"}, std::pair{name, "用户称为空"},
                                         std::pair{password, "密码为空"}}) {
        if (value.isEmpty()) {
            sd::ShowMessage(QString::fromUtf8(message), this);
            return;
        }
    }
    try {
        InsertUserAccount(m_department, name, shortName, password, m_db);
    } catch (const std::exception& e) {
        showDbError(e, this);
        return;
    }
    sd::ShowMessage(QStringLiteral("用户[") + name + QStringLiteral("] 注册成功"), this);
}

// Asks for everything step by step and writes once at the end, so leaving at any prompt changes
// nothing. The old password is checked before any new value is requested.
void TUserRegForm::ChangeClick() {
    const QString title = QStringLiteral("修改用户");
    const QString shortName = UserJiancheng->currentText();
    QString oldPassword;
    // Cancelling and entering nothing are treated alike here. The last argument of input is true
    // for the password prompts and false for the names.
    if (!sd::prompts().input(this, title, QStringLiteral("请输入旧密码"), oldPassword, true) ||
        oldPassword.isEmpty()) {
        sd::ShowMessage(QStringLiteral("旧密码为空,请重新输入"), this);
        return;
    }
    try {
        const AccountRow row = FindAccountByShortName(shortName, m_db);
        // An unknown short name and a wrong password lead to the same message.
        if (!row.found || !PasswordMatches(row.password, oldPassword)) {
            sd::ShowMessage(QStringLiteral("旧密码不正确"), this);
            return;
        }
        // The current short name and name are offered: a user changing the password only confirms them.
        QString newShort = row.shortName.trimmed(), newName = row.doctor.trimmed(), pw1, pw2;
        // newShort goes in as the offered text and comes back as the answer, so confirming the
        // prompt unchanged keeps the current short name.
        if (!sd::prompts().input(this, title, QStringLiteral("请输入新的用户简称"), newShort, false) ||
            newShort.isEmpty()) {
            sd::ShowMessage(QStringLiteral("新的用户简称为空,请重新输入"), this);
            return;
        }
        if (!sd::prompts().input(this, title, QStringLiteral("请输入新的用户名称"), newName, false) ||
            newName.isEmpty()) {
            sd::ShowMessage(QStringLiteral("新的用户名称为空,请重新输入"), this);
            return;
        }
        // A cancelled password prompt ends the change: the account stays as it was.
        if (!sd::prompts().input(this, title, QStringLiteral("请输入新的密码"), pw1, true) ||
            !sd::prompts().input(this, title, QStringLiteral("请再输入一遍输入新的密码"), pw2, true))
            return;
        if (pw1 != pw2) {
            sd::ShowMessage(QStringLiteral("两资输入的密码不一至，请重新修改"), this);
            return;
        }
        // The one row checked above; its department and the rights its administrator gave stay.
        const AccountWrite w = ChangeOwnAccount(m_db, row.id, newName, newShort, pw1);
        QString text = QStringLiteral("用户[") + newName + QStringLiteral("] 修改成功");
        if (w.shortNameChanged())
            text += QLatin1Char('\n') + ShortNameNote(w);
        // The boxes show the account as it is now, which the login then keeps chosen.
        ChangedShortName = w.shortName;
        UserJiancheng->setEditText(w.shortName);
        UserNameEdit->setEditText(newName);
        sd::ShowMessage(text, this);
    } catch (const std::exception& e) {
        showDbError(e, this);
    }
}
