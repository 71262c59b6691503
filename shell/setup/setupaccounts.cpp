/*
 * Builds two settings pages: one edits departments and their doctors, the other the accounts and
 * rights of this workstation's department. The button handlers follow one pattern: test the input,
 * call the account function inside guarded(), then read the lists again from the database, so that
 * what is shown comes from the stored rows. On the first page the list selection names the
 * existing entry and the edit beside it holds the typed name, and handlers differ in which of the
 * two they use. On the second page the check boxes are both the display of the chosen user's
 * rights and the input for the next write.
 */
#include "shell/setup/setupaccounts.h"

#include "core/accountsetup.h"
#include "platform/seams.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Matches the whole text with case, so "Li" and "li" are two entries while a second "Li" is
// dropped.
void addOnce(QListWidget* list, const QString& text) {
    if (list->findItems(text, Qt::MatchExactly).isEmpty())
        list->addItem(text);
}

// Without a match the current item is cleared, so callers can test currentItem() afterwards.
// Setting it from code does not emit itemClicked; a caller that wants the click's effect has to
// call the handler itself.
void choose(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    list->setCurrentItem(found.isEmpty() ? nullptr : found.first());
}

// One group of a list, its edit and its three buttons.
QGroupBox* listGroup(QWidget* parent, const QString& title, QListWidget* list, const QString& caption,
                     QLineEdit* edit, const QList<QPushButton*>& buttons) {
    auto* g = new QGroupBox(title, parent);
    auto* v = new QVBoxLayout(g);
    // The page creates the list and the edit without a parent; here the group box takes ownership
    // of them, and of the buttons further down.
    list->setParent(g);
    v->addWidget(list, 1);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(caption, g);
    edit->setParent(g);
    // The label is not tied to the edit as a buddy, so the caption is also given to the edit for
    // screen readers.
    edit->setAccessibleName(caption);
    row->addWidget(label);
    row->addWidget(edit, 1);
    v->addLayout(row);
    auto* keys = new QHBoxLayout;
    for (QPushButton* b : buttons) {
        b->setParent(g);
        keys->addWidget(b);
    }
    v->addLayout(keys);
    return g;
}

} // namespace

// ---- departments and doctors ----

THospitalSetupPage::THospitalSetupPage(TSystemSetUpForm* form)
    : SetupPage(form, QStringLiteral("HospitalSetup")) {
    KeShiList = new QListWidget;
    KeShiList->setObjectName(QStringLiteral("KeShiList"));
    DocList = new QListWidget;
    DocList->setObjectName(QStringLiteral("DocList"));
    keShiEdit = new QLineEdit;
    keShiEdit->setObjectName(QStringLiteral("keShiEdit"));
    DocEdit = new QLineEdit;
    DocEdit->setObjectName(QStringLiteral("DocEdit"));
    RzBitBtn2 = SetupButton(this, "RzBitBtn2", QStringLiteral("增加"));
    RzBitBtn3 = SetupButton(this, "RzBitBtn3", QStringLiteral("修改"));
    RzBitBtn4 = SetupButton(this, "RzBitBtn4", QStringLiteral("删除"));
    RzBitBtn7 = SetupButton(this, "RzBitBtn7", QStringLiteral("增加"));
    RzBitBtn5 = SetupButton(this, "RzBitBtn5", QStringLiteral("修改"));
    RzBitBtn6 = SetupButton(this, "RzBitBtn6", QStringLiteral("删除"));

    auto* groups = new QHBoxLayout;
    groups->addWidget(listGroup(this, QStringLiteral("科室"), KeShiList, QStringLiteral("科室名称:"),
                                keShiEdit, {RzBitBtn2, RzBitBtn3, RzBitBtn4}));
    groups->addWidget(listGroup(this, QStringLiteral("医生"), DocList, QStringLiteral("医生姓名:"), DocEdit,
                                {RzBitBtn7, RzBitBtn5, RzBitBtn6}));
    auto* note = new QLabel(
        QStringLiteral("注:如果是本科室的医生新增加或修改后，请到用户管理中修改其操作权限!"), this);
    note->setObjectName(QStringLiteral("NoteLabel"));
    note->setStyleSheet(QStringLiteral("color: #a00000;"));
    auto* v = new QVBoxLayout(this);
    v->addLayout(groups, 1);
    v->addWidget(note);

    // itemClicked reports the operator's clicks only, which is why refreshLists calls
    // KeShiListClick by hand after choosing a row.
    connect(KeShiList, &QListWidget::itemClicked, this, &THospitalSetupPage::KeShiListClick);
    connect(DocList, &QListWidget::itemClicked, this, &THospitalSetupPage::DocListClick);
    connect(RzBitBtn2, &QPushButton::clicked, this, &THospitalSetupPage::RzBitBtn2Click);
    connect(RzBitBtn3, &QPushButton::clicked, this, &THospitalSetupPage::RzBitBtn3Click);
    connect(RzBitBtn4, &QPushButton::clicked, this, &THospitalSetupPage::RzBitBtn4Click);
    connect(RzBitBtn5, &QPushButton::clicked, this, &THospitalSetupPage::RzBitBtn5Click);
    connect(RzBitBtn6, &QPushButton::clicked, this, &THospitalSetupPage::RzBitBtn6Click);
    connect(RzBitBtn7, &QPushButton::clicked, this, &THospitalSetupPage::RzBitBtn7Click);
}

// Runs on each showing of the page and from refreshLists; addOnce keeps repeated runs from
// doubling the names. A name that is gone from the database leaves the list only through
// refreshLists(true).
void THospitalSetupPage::HospitalSetupShow() {
    guarded([&] {
        // The list is not emptied: the names it holds stay where they are.
        for (const QString& d : ListDepartmentNames(form()->database()))
            addOnce(KeShiList, d);
    });
}

// Emptying the doctors before the read means that a read that throws cannot leave the previous
// department's doctors under the new selection. DocEdit keeps its text.
void THospitalSetupPage::KeShiListClick() {
    DocList->clear();
    const QString dept = ChosenText(KeShiList);
    guarded([&] {
        for (const QString& d : ListDepartmentDoctorNames(form()->database(), dept))
            addOnce(DocList, d);
    });
    keShiEdit->setText(dept);
}

// The edit starts as a copy of the chosen name. If the operator then alters it, RzBitBtn5Click
// takes the list's name as the old one and the edit's as the new one.
void THospitalSetupPage::DocListClick() {
    DocEdit->setText(ChosenText(DocList));
}

// The department is tested first, so with both edits blank only the department message appears.
// Trimming serves the test alone: the handlers pass on the text as it was typed.
bool THospitalSetupPage::departmentAndDoctorGiven() {
    if (keShiEdit->text().trimmed().isEmpty()) {
        sd::ShowMessage(QStringLiteral("请输入科室名称"), this);
        return false;
    }
    if (DocEdit->text().trimmed().isEmpty()) {
        sd::ShowMessage(QStringLiteral("请输入医生姓名"), this);
        return false;
    }
    return true;
}

// Shows the state after a write. emptyFirst is needed when a department name may have vanished:
// after renaming A to B, a list that was not emptied would hold both A and B.
void THospitalSetupPage::refreshLists(bool emptyFirst) {
    // Read before anything else, because KeShiListClick writes the edit again at the end.
    const QString dept = keShiEdit->text().trimmed();
    if (emptyFirst)
        KeShiList->clear();
    DocList->clear();
    HospitalSetupShow();
    choose(KeShiList, dept);
    // With no row chosen, as after a deletion, the doctors simply stay empty.
    if (KeShiList->currentItem())
        KeShiListClick();
}

// Serves both add buttons. Adding a department also needs a doctor's name, since the pair goes to
// AddDoctor together.
void THospitalSetupPage::RzBitBtn2Click() {
    if (!departmentAndDoctorGiven())
        return;
    guarded([&] {
        const AccountWrite w =
            AddDoctor(form()->database(), keShiEdit->text(), DocEdit->text(), InitialUserPassword());
        refreshLists(false);
        // The lists are refreshed before the note opens, so the new entry is already visible
        // behind it.
        if (w.shortNameChanged())
            sd::ShowMessage(ShortNameNote(w), this);
    });
}

// The same add as the department's button, followed by an empty doctor edit for the next name.
void THospitalSetupPage::RzBitBtn7Click() {
    RzBitBtn2Click();
    DocEdit->clear();
}

// The old name comes from the selected row and the new one from the edit. The list must therefore
// not be refreshed before ChangeDoctor has run, since refreshing clears DocList and with it the
// selection.
void THospitalSetupPage::RzBitBtn5Click() {
    if (!departmentAndDoctorGiven())
        return;
    guarded([&] {
        const AccountWrite w = ChangeDoctor(form()->database(), keShiEdit->text(), ChosenText(DocList),
                                            DocEdit->text(), InitialUserPassword());
        refreshLists(false);
        if (w.shortNameChanged())
            sd::ShowMessage(ShortNameNote(w), this);
    });
}

// The doctor deleted is the selected one, not the one typed; the department comes from its edit.
// Nothing selected means a silent return, tested before the edits so that no message appears.
void THospitalSetupPage::RzBitBtn6Click() {
    const QString doctor = ChosenText(DocList);
    if (doctor.isEmpty() || !departmentAndDoctorGiven())
        return;
    guarded([&] {
        DeleteDoctor(form()->database(), keShiEdit->text(), doctor);
        refreshLists(false);
    });
}

// Only the department edit has to be filled; a blank doctor does not matter here. The selected row
// gives the old name, and the list is emptied afterwards so that this name does not linger beside
// the new one.
void THospitalSetupPage::RzBitBtn3Click() {
    if (keShiEdit->text().trimmed().isEmpty()) {
        sd::ShowMessage(QStringLiteral("请输入科室名称"), this);
        return;
    }
    guarded([&] {
        RenameDepartment(form()->database(), ChosenText(KeShiList), keShiEdit->text());
        refreshLists(true);
    });
}

// The selected row decides what is deleted; the edit is only tested for being filled, its text is
// not used.
void THospitalSetupPage::RzBitBtn4Click() {
    const QString dept = ChosenText(KeShiList);
    if (dept.isEmpty())
        return;
    if (keShiEdit->text().trimmed().isEmpty()) {
        sd::ShowMessage(QStringLiteral("请输入科室名称"), this);
        return;
    }
    guarded([&] {
        DeleteDepartment(form()->database(), dept);
        // refreshLists chooses the department named in this edit, so it is cleared first and no
        // row ends up chosen.
        keShiEdit->clear();
        refreshLists(true);
    });
}

// ---- accounts of this workstation's department ----

TUserManPage::TUserManPage(TSystemSetUpForm* form) : SetupPage(form, QStringLiteral("UserMan_sheet")) {
    User_List = new QListWidget(this);
    User_List->setObjectName(QStringLiteral("User_List"));
    qx_group = new QGroupBox(QStringLiteral("权限"), this);
    qx_group->setObjectName(QStringLiteral("qx_group"));
    auto* rights = new QVBoxLayout(qx_group);
    // The index ties three things together: a box's place in qx_items, its object name (the first
    // is qx_group_0) and its entry in AccountRights. All loops over the rights rely on this order
    // and on AccountRights having an entry for each box.
    int i = 0;
    for (const QString& r : AccountRightColumns()) {
        auto* box = new QCheckBox(r, qx_group);
        box->setObjectName(QStringLiteral("qx_group_%1").arg(i++));
        rights->addWidget(box);
        qx_items << box;
    }
    rights->addStretch(1);
    RzBitBtn15 = SetupButton(this, "RzBitBtn15", QStringLiteral("增加新用户"));
    RzBitBtn16 = SetupButton(this, "RzBitBtn16", QStringLiteral("修改用户权限"));
    RzBitBtn17 = SetupButton(this, "RzBitBtn17", QStringLiteral("删除用户"));

    auto* side = new QVBoxLayout;
    side->addWidget(qx_group, 1);
    side->addWidget(RzBitBtn15);
    side->addWidget(RzBitBtn16);
    side->addWidget(RzBitBtn17);
    auto* h = new QHBoxLayout(this);
    h->addWidget(User_List, 1);
    h->addLayout(side);

    connect(User_List, &QListWidget::itemClicked, this, &TUserManPage::User_ListClick);
    connect(RzBitBtn15, &QPushButton::clicked, this, &TUserManPage::RzBitBtn15Click);
    connect(RzBitBtn16, &QPushButton::clicked, this, &TUserManPage::RzBitBtn16Click);
    connect(RzBitBtn17, &QPushButton::clicked, this, &TUserManPage::RzBitBtn17Click);
}

// Asks the database on each call instead of keeping the answer. The callers on this page call it
// inside guarded(), and a new caller should do the same.
QString TUserManPage::department() const {
    return ReadHostDepartment(form()->database());
}

// The list is emptied outside the guarded read, so a read that throws leaves an empty list rather
// than old names. Equal names are not merged here, unlike on the department page.
void TUserManPage::UserMan_sheetShow() {
    User_List->clear();
    guarded([&] {
        for (const QString& name : ListAccountNames(form()->database(), department()))
            User_List->addItem(name);
    });
}

void TUserManPage::User_ListClick() {
    if (!User_List->currentItem())
        return;
    guarded([&] {
        // The rights of the row "修改用户权限" writes, never those of a namesake elsewhere.
        const std::optional<AccountRights> r =
            ReadAccountRights(form()->database(), department(), ChosenText(User_List));
        // When no rights were found all boxes are unticked, so the previous user's ticks cannot be
        // carried over to this one.
        for (int i = 0; i < qx_items.size(); ++i)
            qx_items[i]->setChecked(r && (*r)[i]);
    });
}

// The new account gets the rights ticked at this moment. Clicking an existing user first therefore
// presets the boxes with that user's rights.
void TUserManPage::RzBitBtn15Click() {
    const QString caption = QStringLiteral("增加新用户");
    QString name, shortName;
    // Cancelling the prompt and leaving it empty end the same way: message, and nothing is
    // written.
    if (!sd::prompts().input(this, caption, QStringLiteral("请输入用户名"), name, false) || name.isEmpty()) {
        sd::ShowMessage(QStringLiteral("用户名为空，请重新输入用户名!"), this);
        return;
    }
    if (!sd::prompts().input(this, caption, QStringLiteral("请输入用户简称"), shortName, false) ||
        shortName.isEmpty()) {
        sd::ShowMessage(QStringLiteral("用户简称为空，请重新输入用户简称!"), this);
        return;
    }
    AccountRights rights{};
    for (int i = 0; i < qx_items.size(); ++i)
        rights[i] = qx_items[i]->isChecked();
    guarded([&] {
        const QString initial = InitialUserPassword();
        const AccountWrite w = AddAccount(form()->database(), department(), name, shortName, rights, initial);
        QString text =
            QStringLiteral("增加用户成功\n初始密码为:") + initial + QStringLiteral(" 请用户自行修改!");
        if (w.shortNameChanged())
            text += QLatin1Char('\n') + ShortNameNote(w);
        sd::ShowMessage(text, this);
        // Reloading drops the selection but leaves the ticks as they are.
        UserMan_sheetShow();
    });
}

// Writes all the boxes, ticked or not, so a box left clear takes that right away from the user.
void TUserManPage::RzBitBtn16Click() {
    if (!User_List->currentItem())
        return;
    AccountRights rights{};
    for (int i = 0; i < qx_items.size(); ++i)
        rights[i] = qx_items[i]->isChecked();
    guarded([&] {
        // Kept in a variable because the reload empties the list. choose() then selects the row
        // again without a click, so the boxes stay as they were just saved.
        const QString name = ChosenText(User_List);
        SetAccountRights(form()->database(), department(), name, rights);
        UserMan_sheetShow();
        choose(User_List, name);
    });
}

// The name is read from the selection before the reload clears it; afterwards no row is current
// and the boxes keep the deleted user's ticks until another user is clicked.
void TUserManPage::RzBitBtn17Click() {
    if (!User_List->currentItem())
        return;
    guarded([&] {
        DeleteAccount(form()->database(), department(), ChosenText(User_List));
        UserMan_sheetShow();
    });
}

// The constructor fills neither list; that happens in PageShow, which has to run before the page
// is of use.
SetupPage* BuildHospitalSetup(TSystemSetUpForm* form) {
    return new THospitalSetupPage(form);
}

SetupPage* BuildUserManSheet(TSystemSetUpForm* form) {
    return new TUserManPage(form);
}
