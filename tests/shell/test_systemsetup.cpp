// The settings dialog on both engines, offscreen, in a temporary program folder: its lock and
// navigation, the departments, doctors and accounts, and the examination types with their files.
#include "core/accountsetup.h"
#include "core/datalink.h"
#include "core/daylog.h"
#include "core/db/password.h"
#include "core/examtypesetup.h"
#include "core/pubconfig.h"
#include "core/rights.h"
#include "dbfixture.h"
#include "ferrylinkrun.h"
#include "mainformpeers.h"
#include "patients/examnumber.h"
#include "reports/templatetree.h"
#include "shell/mainwindow/mainform.h"
#include "shell/setup/setupaccounts.h"
#include "shell/setup/setupexamtypes.h"
#include "shell/setup/systemsetup.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using sdtest::ProgramFolder;
using sdtest::QueryColumn;
using sdtest::ScriptedPrompts;
using sdtest::SiteDatabase;

namespace {

// The clear text a test types into the password box. Room stores only its hash in the settings, so
// a test that needs the stored form must go through HashPassword or UnlockPasswordMatches.
const QString kUnlock = QStringLiteral("quelp407");
// Unlike the unlock password this one is kept in clear in the settings, because it is shown to the
// operator. addingAUser spells the 7 out in its expected message, so a change here must be made
// there too.
const QString kInitial = QStringLiteral("7");

// Binds the values to the question marks in order. A failing QVERIFY2 returns from this helper
// only: the test is marked as failed, but its next lines still run.
void sql(const QSqlDatabase& db, const QString& text, const QVariantList& values = {}) {
    QSqlQuery q(db);
    QVERIFY2(q.prepare(text), qPrintable(text));
    for (const QVariant& v : values)
        q.addBindValue(v);
    QVERIFY2(q.exec(), qPrintable(text));
}

// Gives the first column of the first row. A failed statement and an empty result both give an
// invalid QVariant, which reads as 0 or as an empty text, so an expectation of 0 or of an empty
// text cannot tell a mistyped query from a missing row.
QVariant one(const QSqlDatabase& db, const QString& text, const QVariantList& values = {}) {
    QSqlQuery q(db);
    q.prepare(text);
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec() && q.next() ? q.value(0) : QVariant();
}

// Rights in the column order 浏览 删除 增加 设置 打印 采集 录像, as "1010000".
QString rightsOf(const QSqlDatabase& db, const QVariant& id) {
    // An id without a row gives "none" instead of seven digits, and the tests use that to show
    // that a row was deleted. A NULL right counts as 0.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 浏览, 删除, 增加, 设置, 打印, 采集, 录像 FROM 科室 WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return QStringLiteral("none");
    QString out;
    for (int i = 0; i < 7; ++i)
        out += q.value(i).toInt() ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

// Inserts a row directly, past the pages, and returns its id. The rights must be exactly seven
// digits: four texts and seven digits fill the eleven question marks, and the twelfth column is
// the literal 'user'. For example "1000100" grants 浏览 and 打印.
QVariant addAccount(const QSqlDatabase& db, const QString& dept, const QString& name,
                    const QString& shortName, const QString& password, const QString& rights) {
    QVariantList v{dept, name, shortName, HashPassword(password)};
    for (QChar c : rights)
        v << (c == QLatin1Char('1') ? 1 : 0);
    sql(db,
        "INSERT INTO 科室 (科室, 医生, 用户简称, 密码, 浏览, 删除, 增加, 设置, 打印, 采集, 录像, 类别) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'user')",
        v);
    // The greatest id is taken as that of the new row, which holds as long as ids ascend and no
    // other connection inserts in between.
    return one(db, "SELECT max(id) FROM 科室");
}

// The texts in display order, so that a comparison checks the order and the absence of duplicates
// as well as the content.
QStringList items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// A click on the entry of the list, as the operator makes it.
void click(QListWidget* list, const QString& text) {
    // Only a full match counts, so "外科" does not find "普外科". The check below returns before
    // first() could be called on an empty list.
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    // Both steps are needed. setCurrentItem does not send itemClicked, and sending the signal by
    // hand does not move the selection, which the buttons read afterwards.
    list->setCurrentItem(found.first());
    Q_EMIT list->itemClicked(found.first());
}

// A seeded site (胃镜 and 肠镜, the department 内窥镜室 with its administrator, room 胃镜一室) in a
// program folder whose settings hold the two passwords.
struct Room {
    // The order of the members matters: the site is built with the program folder, so the folder
    // must be declared before it. Destruction runs in reverse, which ends the site while its
    // folder is still there.
    ProgramFolder pf;
    ScriptedPrompts prompts;
    SiteDatabase site;
    explicit Room(const QString& engine) : site(engine, pf) {
        // Written in the constructor body, when the folder and the site already exist, so that the
        // values are in place before a test opens a dialog.
        TpubConfig ini = GlobalConfig();
        ini.WriteString("host", "机器名称", "胃镜一室");
        ini.WriteString("SystemSetup", "UnlockPassword", HashPassword(kUnlock));
        ini.WriteString("SystemSetup", "InitialUserPassword", kInitial);
        SetDayLogDir(pf.file("log"));
        QDir().mkpath(pf.file("log"));
    }
    // The log directory is a global setting. It is reset here so that it does not point into a
    // temporary folder that is about to disappear.
    ~Room() { SetDayLogDir(QString()); }
};

// The dialog as the main window opens it, shown; freed when it closes.
struct Dialog {
    // The form frees itself when it is closed, so a plain pointer would dangle. QPointer turns
    // null at that moment, and tests can wait for this to prove that the dialog was freed.
    QPointer<TSystemSetUpForm> form;
    explicit Dialog(const QSqlDatabase& db) : form(new TSystemSetUpForm(db)) {
        form->show();
        // Waits for the window because the message about the missing right comes only once the
        // dialog is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    // Deleting a null pointer does nothing, so this also fits a dialog that a test has already
    // closed.
    ~Dialog() { delete form.data(); }
    // Finds the page by its class among the form's children, whichever page is in front. The
    // result is null if the form has no such child.
    template <typename Page> Page* page() const { return form->findChild<Page*>(); }
    // Names the page by its object name, which differs from the caption in the tree: "科室设置" shows
    // "HospitalSetup".
    QString current() const { return form->pc->currentWidget()->objectName(); }
};

// A macro and not a function, because QFETCH_GLOBAL and QVERIFY2 must act in the test itself and
// the objects must live until its end. It declares engine, room, db, pf and prompts, so a test
// cannot reuse these names. The handle db is declared after room and is therefore gone before the
// site is taken down.
#define ROOM()                                                                                               \
    QFETCH_GLOBAL(QString, engine);                                                                          \
    Room room(engine);                                                                                       \
    QVERIFY2(room.site.ok(), qPrintable(room.site.error()));                                                 \
    [[maybe_unused]] QSqlDatabase db = room.site.db();                                                       \
    [[maybe_unused]] ProgramFolder& pf = room.pf;                                                            \
    [[maybe_unused]] ScriptedPrompts& prompts = room.prompts

// Starts from a fresh OperatorState, so nothing an earlier test granted remains. Browse is granted
// in both cases, and only the right to the settings varies.
void setSettingsRight(bool on) {
    Operator() = OperatorState{};
    Operator().Rights.set(Right::Browse, true);
    Operator().Rights.set(Right::Settings, on);
}

} // namespace

class TestSystemSetup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // These rows are global: each test below runs once per engine, and ROOM() reads the engine of
    // the current run.
    void initTestCase_data() { sdtest::addEngineRows(); }
    // Qt Test calls this before each test function and each data row, so a test that takes the
    // right away does not affect the next one.
    void init() { setSettingsRight(true); }

    void lockFollowsRightAndPassword();
    void unlockPasswordIsAHashAndChangeable();
    void treeShowsEachPage();
    void mainWindowOpensANewDialogEachTime();

    void doctorUnderNewDepartment();
    void doctorChangeAndDelete();
    void departmentRenameKeepsAccounts();
    void departmentDeleteRemovesItsRowsOnly();
    void userPageReadsAndWritesTheOwnDepartment();
    void addingAUser();
    void roomsAddingOneNameAtOnceGetDistinctShortNames();

    void typeValidationInOrder();
    void typeAddMakesFilesAndOneRoot();
    // Qt Test pairs this with the slot of the same name without the suffix. Its rows multiply with
    // the engine rows, so each prefix is tried on each engine.
    void typePrefixThatCannotBeginAFileNameIsRefused_data();
    void typePrefixThatCannotBeginAFileNameIsRefused();
    void typeRenameMovesTheRoot();
    void typeDeleteRemovesTheRootKeepsModels();
    void scopeModelsById();
    void designGridCopiesFormsAndStartsTheDesigner();
};

// ---- frame ----

void TestSystemSetup::lockFollowsRightAndPassword() {
    ROOM();
    // A null typed text means that the password button is not pressed at all, and enabled is the
    // state of the pages at the end. The case "QUELP407" shows that upper and lower case matter.
    struct Case {
        bool right;
        QString typed;
        bool enabled;
    };
    // Without the right the dialog says so and stays open; the password decides after "OK".
    for (const Case& c :
         {Case{false, QString(), false}, Case{false, "QUELP407", false}, Case{false, kUnlock, true},
          Case{true, QString(), true}, Case{true, "wrong", false}, Case{true, kUnlock, true}}) {
        // The right is set before the dialog is made, and the list of messages is emptied so that
        // each case counts only its own.
        setSettingsRight(c.right);
        prompts.shown.clear();
        Dialog d(db);
        QCOMPARE(d.form->windowTitle(), QString("系统设置"));
        // The message comes once the dialog is on screen.
        QTRY_COMPARE(prompts.texts(), c.right ? QStringList() : QStringList{"当前用户组无权修改系统设置"});
        QCOMPARE(d.form->pc->isEnabled(), c.right);
        QVERIFY(d.form->isVisible());
        if (!c.typed.isNull()) {
            d.form->Edt_Pwd->setText(c.typed);
            d.form->SpeedButton9->click();
        }
        // A typed password overrides the state the right gave. With the right and "wrong" the open
        // pages become locked, and without the right the correct password opens them.
        QCOMPARE(d.form->pc->isEnabled(), c.enabled);
        // Changing the password hangs on the right alone: someone who unlocked the pages by
        // password still cannot press this button.
        QCOMPARE(d.form->SB_ChangePwd->isEnabled(), c.right);
    }
    // A wrong text after the right one locks again, silently. The box shows "#" for each character.
    Dialog d(db);
    // The text has eight characters, so "########" is expected.
    d.form->Edt_Pwd->setText(kUnlock);
    QCOMPARE(d.form->Edt_Pwd->displayText(), QString(kUnlock.size(), QLatin1Char('#')));
    d.form->SpeedButton9->click();
    d.form->Edt_Pwd->setText("x");
    d.form->SpeedButton9->click();
    QVERIFY(!d.form->pc->isEnabled());
    // The operator still has the right from the last case of the loop, so there is no message
    // about a missing right, and the failed password adds none either.
    QCOMPARE(prompts.shown.size(), 0);
    // "退出(&X)" closes and frees the dialog.
    d.form->BitBtn1->click();
    // The form is freed through the event loop and not within the click, so the check has to keep
    // processing events until the pointer is null.
    QTRY_VERIFY(d.form.isNull());
}

void TestSystemSetup::unlockPasswordIsAHashAndChangeable() {
    ROOM();
    setSettingsRight(false);
    // A value in clear in the settings file is no password: nothing unlocks with it.
    GlobalConfig().WriteString("SystemSetup", "UnlockPassword", kUnlock);
    QVERIFY(!UnlockPasswordMatches(kUnlock));
    // An emptied setting must not be opened by an empty password box.
    GlobalConfig().WriteString("SystemSetup", "UnlockPassword", "");
    QVERIFY(!UnlockPasswordMatches(QString()));

    setSettingsRight(true);
    Dialog d(db);
    // Cancelled, empty and repeated wrongly: nothing is stored.
    for (const QStringList& answers : {QStringList{}, QStringList{""}, QStringList{"neu", "nue"}}) {
        // The scripted answers are used up in order, one for each question. An empty list stands
        // for Cancel, and "neu" followed by "nue" for a repetition that does not match.
        prompts.textAnswers = answers;
        d.form->SB_ChangePwd->click();
        // The setting was emptied above. Reading an empty text and not the default "?" shows that
        // the key is still there and was not written to.
        QCOMPARE(GlobalConfig().ReadString("SystemSetup", "UnlockPassword", "?"), QString());
    }
    prompts.textAnswers = {"neu-4711", "neu-4711"};
    d.form->SB_ChangePwd->click();
    QCOMPARE(prompts.texts().last(), QString("系统设置密码修改成功"));
    const QString stored = GlobalConfig().ReadString("SystemSetup", "UnlockPassword", QString());
    QVERIFY(IsPasswordHash(stored));
    // Looks at the raw file, since a check of the one key would miss the clear text being written
    // under another.
    QVERIFY(!pf.read("VQset.ini").contains("neu-4711"));
    QVERIFY(UnlockPasswordMatches("neu-4711"));
    QVERIFY(!UnlockPasswordMatches(kUnlock));

    // A site without an initial password gets one digit, kept for every account made afterwards.
    QCOMPARE(InitialUserPassword(), kInitial);
    GlobalConfig().WriteString("SystemSetup", "InitialUserPassword", "");
    // With the setting empty, the call makes up a digit and writes it back. The second call at the
    // end must return the same digit, or accounts made later would get another password than the
    // one announced.
    const QString made = InitialUserPassword();
    QVERIFY(made.size() == 1 && made[0].isDigit());
    QCOMPARE(GlobalConfig().ReadString("SystemSetup", "InitialUserPassword", QString()), made);
    QCOMPARE(InitialUserPassword(), made);
}

void TestSystemSetup::treeShowsEachPage() {
    ROOM();
    // The order of the entries below the root as the operator sees it. It is compared as a list,
    // so an added, missing or moved entry fails.
    const QStringList order{"报告单设置", "采集设置",     "其它设置", "检查设置", "科室设置",
                            "PACS",       "登记叫号设置", "界面显示", "用户编辑"};
    // Maps each caption to the object name of its page. The entry and the page are tied together
    // only by this expectation, so a new page needs a line here and a caption in the list above.
    const QHash<QString, QString> pageOf{
        {"科室设置", "HospitalSetup"}, {"检查设置", "JianChaSetUp"},   {"用户编辑", "UserMan_sheet"},
        {"报告单设置", "TabSheet1"},   {"采集设置", "TabSheet2"},      {"其它设置", "TabSheet3"},
        {"PACS", "TabSheet4"},         {"登记叫号设置", "Tab_DengjI"}, {"界面显示", "ts_ui"}};
    Dialog d(db);
    QCOMPARE(d.current(), QString("JianChaSetUp"));
    QTreeWidgetItem* root = d.form->TV->topLevelItem(0);
    QCOMPARE(root->text(0), QString("系统设置"));
    QStringList children;
    for (int i = 0; i < root->childCount(); ++i)
        children << root->child(i)->text(0);
    QCOMPARE(children, order);
    for (int i = 0; i < root->childCount(); ++i) {
        // The signal is sent directly, which tests the reaction to a click without depending on
        // the layout of the tree.
        Q_EMIT d.form->TV->itemClicked(root->child(i), 0);
        QCOMPARE(d.current(), pageOf.value(children[i]));
        // The root has no page of its own: a click on it leaves the last page in front.
        Q_EMIT d.form->TV->itemClicked(root, 0);
        QCOMPARE(d.current(), pageOf.value(children[i]));
    }
    // The caption the patient form names (" 科室设置") opens that page too; each opening is a new
    // dialog on 检查设置.
    QVERIFY(d.form->ShowPage(" 科室设置"));
    QCOMPARE(d.current(), QString("HospitalSetup"));
    // Opened while the first dialog stands on another page, to show that the second does not take
    // over its state.
    Dialog second(db);
    QVERIFY(second.form != d.form);
    QCOMPARE(second.current(), QString("JianChaSetUp"));
}

void TestSystemSetup::mainWindowOpensANewDialogEachTime() {
    ROOM();
    QString e;
    // The connection is opened here under a fixed name, so the end of the test must close and
    // remove it again. The main window lives in an inner block so that it is gone before that
    // happens.
    QVERIFY2(OpenDataLink(room.site.link(), QStringLiteral("mainConnection"), &e), qPrintable(e));
    {
        sdtest::QuietPeers peers;
        Tmainform main(nullptr, &peers);
        QList<QPointer<TSystemSetUpForm>> seen;
        // Opening the dialog blocks the caller until it closes, so the check must be queued
        // beforehand and runs inside the dialog's own event loop. It is a std::function because it
        // calls itself again. The timer copies page and told, since the arguments are gone when it
        // fires.
        std::function<void(const QString&, bool)> look = [&](const QString& page, bool told) {
            QTimer::singleShot(0, [&, page, told] {
                // The lock's message comes once the dialog is up: wait for it before closing.
                if (told && prompts.shown.isEmpty()) {
                    // Queues another look instead of waiting here, because the dialog can only
                    // show its message when control goes back to the event loop.
                    look(page, told);
                    return;
                }
                auto* form = qobject_cast<TSystemSetUpForm*>(QApplication::activeModalWidget());
                QVERIFY(form);
                seen << form;
                QCOMPARE(form->pc->currentWidget()->objectName(), page);
                // Closing the dialog ends its event loop, and only then does the call that opened
                // it return to the test.
                form->BitBtn1->click();
            });
        };
        // Without the right the dialog still opens, says so and keeps its pages locked.
        setSettingsRight(false);
        // Must stand before the trigger, which does not return while the dialog is open.
        look("JianChaSetUp", true);
        main.findChild<QAction*>("SystemSerup")->trigger();
        QCOMPARE(prompts.texts(), QStringList{"当前用户组无权修改系统设置"});
        setSettingsRight(true);
        look("HospitalSetup", false);
        main.OpenSystemSetup(" 科室设置");
        // A check that fails inside the timer leaves only the lambda. The count shows that both
        // looks really reached a dialog.
        QCOMPARE(seen.size(), 2);
        // Each closed dialog was freed.
        QTRY_VERIFY(seen[0].isNull() && seen[1].isNull());
    }
    // The argument false fetches the connection without opening it again. The temporary handle is
    // gone at the end of the statement, so no copy is left when the name is removed.
    QSqlDatabase::database(QStringLiteral("mainConnection"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("mainConnection"));
}

// ---- departments, doctors, accounts ----

void TestSystemSetup::doctorUnderNewDepartment() {
    ROOM();
    addAccount(db, "外科", "王五", "ww", "p", "1000000");
    Dialog d(db);
    d.form->ShowPage("科室设置");
    auto* p = d.page<THospitalSetupPage>();
    QCOMPARE(items(p->KeShiList), (QStringList{"内窥镜室", "外科"}));

    // The two tests, in order, before anything is written.
    p->RzBitBtn7->click();
    p->keShiEdit->setText("消化内科");
    p->RzBitBtn7->click();
    QCOMPARE(prompts.texts(), (QStringList{"请输入科室名称", "请输入医生姓名"}));

    p->DocEdit->setText("李生");
    p->RzBitBtn7->click();
    QCOMPARE(items(p->KeShiList), (QStringList{"内窥镜室", "外科", "消化内科"}));
    QCOMPARE(items(p->DocList), QStringList{"李生"});
    QVERIFY(p->DocEdit->text().isEmpty());
    const QVariant id = one(db, "SELECT id FROM 科室 WHERE 医生 = '李生'");
    // The short name is the pinyin of the name without blanks or tones: 李生 becomes "lisheng".
    QCOMPARE(one(db, "SELECT 用户简称 FROM 科室 WHERE id = ?", {id}).toString(), QString("lisheng"));
    QCOMPARE(one(db, "SELECT 科室 FROM 科室 WHERE id = ?", {id}).toString(), QString("消化内科"));
    QCOMPARE(one(db, "SELECT 类别 FROM 科室 WHERE id = ?", {id}).toString(), QString("user"));
    // A doctor added on this page begins without a single right; they are granted on the user
    // page.
    QCOMPARE(rightsOf(db, id), QString("0000000"));
    const QString hash = one(db, "SELECT 密码 FROM 科室 WHERE id = ?", {id}).toString();
    QVERIFY(IsPasswordHash(hash) && VerifyPassword(hash, kInitial));

    // 黎升 gives the same pinyin: the next free number, and the page says which.
    prompts.shown.clear();
    p->DocEdit->setText("黎升");
    p->RzBitBtn2->click();
    QCOMPARE(one(db, "SELECT 用户简称 FROM 科室 WHERE 医生 = '黎升'").toString(), QString("lisheng2"));
    QCOMPARE(prompts.texts(), QStringList{"用户简称“lisheng”已被其他用户使用，本用户的简称为“lisheng2”。"});
    QCOMPARE(p->DocEdit->text(), QString("黎升")); // the department group's "增加" keeps the name
}

void TestSystemSetup::doctorChangeAndDelete() {
    ROOM();
    // Three rows of one name: two in the same department and one in another. They differ in short
    // name and id, so the test can tell which row a button reached.
    const QVariant first = addAccount(db, "外科", "张三", "zs", "old", "1111111");
    const QVariant second = addAccount(db, "外科", "张三", "zs-b", "old", "1111111");
    const QVariant other = addAccount(db, "内科", "张三", "zs-c", "old", "1111111");
    Dialog d(db);
    d.form->ShowPage("科室设置");
    auto* p = d.page<THospitalSetupPage>();
    click(p->KeShiList, "外科");
    QCOMPARE(p->keShiEdit->text(), QString("外科"));
    // The two rows of the department appear as one entry, because the list shows names and not
    // rows.
    QCOMPARE(items(p->DocList), QStringList{"张三"});
    click(p->DocList, "张三");
    QCOMPARE(p->DocEdit->text(), QString("张三"));

    // The change reaches the first row only: new name, its pinyin, the initial password, no rights.
    p->DocEdit->setText("章三");
    p->RzBitBtn5->click();
    QCOMPARE(one(db, "SELECT 医生 FROM 科室 WHERE id = ?", {first}).toString(), QString("章三"));
    QCOMPARE(one(db, "SELECT 用户简称 FROM 科室 WHERE id = ?", {first}).toString(), QString("zhangsan"));
    QVERIFY(VerifyPassword(one(db, "SELECT 密码 FROM 科室 WHERE id = ?", {first}).toString(), kInitial));
    QCOMPARE(rightsOf(db, first), QString("0000000"));
    QCOMPARE(rightsOf(db, second), QString("1111111"));
    QCOMPARE(one(db, "SELECT 医生 FROM 科室 WHERE id = ?", {other}).toString(), QString("张三"));
    // The first row now has its own name, so the second row, hidden behind it until now, becomes
    // visible as 张三.
    QCOMPARE(items(p->DocList), (QStringList{"章三", "张三"}));

    // "删除" needs a doctor chosen and takes the first row of that name in the department.
    p->DocList->setCurrentItem(nullptr);
    p->RzBitBtn6->click();
    QCOMPARE(one(db, "SELECT count(*) FROM 科室 WHERE 科室 = '外科'").toInt(), 2);
    click(p->DocList, "张三");
    p->RzBitBtn6->click();
    QCOMPARE(rightsOf(db, second), QString("none"));
    QCOMPARE(rightsOf(db, other), QString("1111111"));
    QCOMPARE(items(p->DocList), QStringList{"章三"});
}

void TestSystemSetup::departmentRenameKeepsAccounts() {
    ROOM();
    // Braces evaluate their entries from left to right, so the rows are inserted in the order 甲,
    // 乙, 丙, which the doctor list is later expected to show.
    const QList<QVariant> ids{addAccount(db, "外科", "甲", "a", "pa", "1000000"),
                              addAccount(db, "外科", "乙", "b", "pb", "1010100"),
                              addAccount(db, "外科", "丙", "c", "pc", "1111111")};
    const QVariant outside = addAccount(db, "内科", "丁", "d", "pd", "1000000");
    // A snapshot of name, short name, password hash and rights for each row. The department is
    // left out, as it is the one thing the rename may change.
    QStringList before;
    for (const QVariant& id : ids)
        before << one(db, "SELECT 医生 || 用户简称 || 密码 FROM 科室 WHERE id = ?", {id}).toString() +
                      rightsOf(db, id);

    Dialog d(db);
    d.form->ShowPage("科室设置");
    auto* p = d.page<THospitalSetupPage>();
    click(p->KeShiList, "外科");
    p->keShiEdit->clear();
    p->RzBitBtn3->click();
    QCOMPARE(prompts.texts(), QStringList{"请输入科室名称"});
    p->keShiEdit->setText("普外科");
    p->RzBitBtn3->click();

    // The renamed department keeps its place in the list: 普外科 stands where 外科 stood, before 内科.
    QCOMPARE(items(p->KeShiList), (QStringList{"内窥镜室", "普外科", "内科"}));
    QCOMPARE(items(p->DocList), (QStringList{"甲", "乙", "丙"}));
    for (int i = 0; i < ids.size(); ++i) {
        QCOMPARE(one(db, "SELECT 科室 FROM 科室 WHERE id = ?", {ids[i]}).toString(), QString("普外科"));
        QCOMPARE(one(db, "SELECT 医生 || 用户简称 || 密码 FROM 科室 WHERE id = ?", {ids[i]}).toString() +
                     rightsOf(db, ids[i]),
                 before[i]);
    }
    QCOMPARE(one(db, "SELECT 科室 FROM 科室 WHERE id = ?", {outside}).toString(), QString("内科"));
}

void TestSystemSetup::departmentDeleteRemovesItsRowsOnly() {
    ROOM();
    addAccount(db, "外科", "甲", "a", "pa", "1000000");
    addAccount(db, "外科", "乙", "b", "pb", "1000000");
    addAccount(db, "内科", "丙", "c", "pc", "1000000");
    Dialog d(db);
    d.form->ShowPage("科室设置");
    auto* p = d.page<THospitalSetupPage>();
    // Nothing chosen: nothing happens.
    p->keShiEdit->setText("外科");
    p->RzBitBtn4->click();
    // Text in the box is not a choice. The four rows are the administrator and the three accounts
    // added above.
    QCOMPARE(one(db, "SELECT count(*) FROM 科室").toInt(), 4);
    click(p->KeShiList, "外科");
    // A connection lost meanwhile is opened again before the delete.
    QSqlDatabase(db).close();
    p->RzBitBtn4->click();
    QCOMPARE(QueryColumn(db, "SELECT 科室 FROM 科室 ORDER BY id", {}, "科室"),
             (QStringList{"内窥镜室", "内科"}));
    QCOMPARE(items(p->KeShiList), (QStringList{"内窥镜室", "内科"}));
    QVERIFY(items(p->DocList).isEmpty());
    QVERIFY(prompts.shown.isEmpty());
}

void TestSystemSetup::userPageReadsAndWritesTheOwnDepartment() {
    ROOM();
    // The namesake elsewhere comes first in the table.
    const QVariant elsewhere = addAccount(db, "外科", "张三", "zs-w", "p", "1111111");
    const QVariant own = addAccount(db, "内窥镜室", "张三", "zs", "p", "1000100");
    // A second row of the name in the same department, with no rights. The page must show the
    // rights of the first row, 1000100, and deleting must take both.
    addAccount(db, "内窥镜室", "张三", "zs2", "p", "0000000");
    Dialog d(db);
    d.form->ShowPage("用户编辑");
    auto* p = d.page<TUserManPage>();
    QCOMPARE(items(p->User_List), (QStringList{"管理员", "张三"}));
    QStringList captions;
    for (QCheckBox* c : p->qx_items)
        captions << c->text();
    QCOMPARE(captions, (QStringList{"浏览", "删除", "增加", "设置", "打印", "采集", "录像"}));

    click(p->User_List, "张三");
    QString shown;
    for (QCheckBox* c : p->qx_items)
        shown += c->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(shown, QString("1000100"));

    // Index 2 is 增加, the third right, so 1000100 must become 1010100 in the department's own row.
    p->qx_items[2]->setChecked(true);
    p->RzBitBtn16->click();
    QCOMPARE(rightsOf(db, own), QString("1010100"));
    QCOMPARE(rightsOf(db, elsewhere), QString("1111111"));

    // "删除用户" removes the department's rows of the name, not the namesake elsewhere.
    click(p->User_List, "张三");
    p->RzBitBtn17->click();
    QCOMPARE(items(p->User_List), QStringList{"管理员"});
    // Of the three rows only the one in 外科 is left: both rows in 内窥镜室 went with a single press.
    QCOMPARE(one(db, "SELECT count(*) FROM 科室 WHERE 医生 = '张三'").toInt(), 1);
    QCOMPARE(rightsOf(db, elsewhere), QString("1111111"));
    QVERIFY(prompts.shown.isEmpty());
}

void TestSystemSetup::addingAUser() {
    ROOM();
    Dialog d(db);
    d.form->ShowPage("用户编辑");
    auto* p = d.page<TUserManPage>();
    const int before = one(db, "SELECT count(*) FROM 科室").toInt();
    // Cancelled or empty answers add nothing.
    const QString noName = "用户名为空，请重新输入用户名!", noShort = "用户简称为空，请重新输入用户简称!";
    // The first answer is the name and the second the short name. A list with only "赵六" therefore
    // cancels the second question and must bring the message about the short name.
    const QList<QPair<QStringList, QString>> refusals{
        {{}, noName}, {{""}, noName}, {{"赵六"}, noShort}, {{"赵六", ""}, noShort}};
    for (const auto& [answers, message] : refusals) {
        prompts.shown.clear();
        prompts.textAnswers = answers;
        p->RzBitBtn15->click();
        // The questions are recorded along with the messages, so the refusal is the last entry and
        // not the only one.
        QCOMPARE(prompts.texts().last(), message);
        QCOMPARE(one(db, "SELECT count(*) FROM 科室").toInt(), before);
    }
    QCOMPARE(prompts.shown.first().caption, QString("增加新用户"));

    // The boxes ticked before the button is pressed become the rights of the new user: indexes 0
    // and 4 are 浏览 and 打印, hence 1000100 below.
    p->qx_items[0]->setChecked(true);
    p->qx_items[4]->setChecked(true);
    prompts.shown.clear();
    // The administrator already holds "admin", so the typed short name must give way to "admin2".
    prompts.textAnswers = {"赵六", "admin"};
    p->RzBitBtn15->click();
    QCOMPARE(prompts.texts().last(), QString("增加用户成功\n初始密码为:7 请用户自行修改!\n"
                                             "用户简称“admin”已被其他用户使用，本用户的简称为“admin2”。"));
    const QVariant id = one(db, "SELECT id FROM 科室 WHERE 医生 = '赵六'");
    QCOMPARE(one(db, "SELECT 科室 || '/' || 用户简称 || '/' || 类别 FROM 科室 WHERE id = ?", {id}).toString(),
             QString("内窥镜室/admin2/user"));
    QCOMPARE(rightsOf(db, id), QString("1000100"));
    QVERIFY(VerifyPassword(one(db, "SELECT 密码 FROM 科室 WHERE id = ?", {id}).toString(), kInitial));
    QCOMPARE(items(p->User_List), (QStringList{"管理员", "赵六"}));
}

void TestSystemSetup::roomsAddingOneNameAtOnceGetDistinctShortNames() {
    ROOM();
    constexpr int kRooms = 5;
    const DataLink link = room.site.link();
    // A starting gate: each thread counts itself in and spins until five have arrived, so that the
    // inserts really collide.
    std::atomic<int> ready{0};
    std::vector<std::thread> rooms;
    // One slot per thread, so no lock is needed. The threads report here because an exception that
    // leaves a thread would end the program; the checks follow in the main thread.
    std::vector<QString> errors(kRooms);
    for (int r = 0; r < kRooms; ++r)
        rooms.emplace_back([&, r] {
            // Qt allows a connection to be used only in the thread that created it, so each thread
            // opens its own under its own name.
            const QString conn = QStringLiteral("room%1").arg(r);
            {
                QString e;
                const bool opened = OpenDataLink(link, conn, &e);
                // Counted even when opening failed; otherwise the other threads would wait for
                // this one forever.
                ++ready;
                while (ready < kRooms)
                    std::this_thread::yield();
                try {
                    if (!opened)
                        throw std::runtime_error(e.toStdString());
                    // Threads 0, 2 and 4 add 黎升, and 1 and 3 add 李生. Both names give "lisheng", so
                    // the five compete for one short name.
                    AddDoctor(QSqlDatabase::database(conn, false), "外科", r % 2 ? "李生" : "黎升", "1");
                } catch (const std::exception& ex) {
                    errors[r] = QString::fromUtf8(ex.what());
                }
                QSqlDatabase::database(conn, false).close();
            }
            // Stands outside the inner block, where the handles used above are gone, because a
            // connection must not be removed while one is still in use.
            QSqlDatabase::removeDatabase(conn);
        });
    // The threads use local variables by reference, so they must have ended before errors is read
    // and before the function returns.
    for (std::thread& t : rooms)
        t.join();
    for (const QString& e : errors)
        QVERIFY2(e.isEmpty(), qPrintable(e));
    QStringList names = QueryColumn(db, "SELECT 用户简称 FROM 科室 WHERE 科室 = '外科'", {}, "用户简称");
    // Which thread gets which number depends on timing. Only the set is fixed: five names with
    // neither gap nor duplicate.
    names.sort();
    QCOMPARE(names, (QStringList{"lisheng", "lisheng2", "lisheng3", "lisheng4", "lisheng5"}));
}

// ---- examination types ----

void TestSystemSetup::typeValidationInOrder() {
    ROOM();
    Dialog d(db);
    auto* p = d.page<TJianChaSetUpPage>();
    const int types = one(db, "SELECT count(*) FROM 检查类型").toInt();
    // The expected wording is taken from the function itself, so the test checks that the page
    // shows this refusal without repeating its text.
    const QString refused = ExamTypeNameFault("a/b");
    QVERIFY(!refused.isEmpty());
    struct Step {
        QLineEdit* edit;
        QString value;
        QString addMessage; // what "增加" says next, once this field holds its value
    };
    p->ClearExamTypeEdits();
    p->Edt_modality->clear();
    // The steps build on each other: a field keeps its value, so each valid entry moves the
    // complaint on to the next one. Once "十二指肠镜" passes as a name, the missing title is reported,
    // then the prefix, the picture and the modality.
    const QList<Step> steps{{p->JianChaLeiXing_edit, "", "请输入检查类型!"},
                            {p->JianChaLeiXing_edit, "../x", refused},
                            {p->JianChaLeiXing_edit, "a\\b", refused},
                            {p->JianChaLeiXing_edit, " 肠镜", refused},
                            {p->JianChaLeiXing_edit, "肠\t镜", refused},
                            {p->JianChaLeiXing_edit, "十二指肠镜", "请输入报告单标题!"},
                            {p->Rep_Title, "十二指肠镜检查报告", "请输入档案号前缀!"},
                            {p->DA_Qz_edit, "S", "请输入标注图片!"},
                            {p->BZ_image_edit, "resource/s.jpg", "Modality为空！"}};
    for (const Step& s : steps) {
        s.edit->setText(s.value);
        prompts.shown.clear();
        p->RzBitBtn9->click();
        QCOMPARE(prompts.texts(), QStringList{s.addMessage});
    }
    QCOMPARE(one(db, "SELECT count(*) FROM 检查类型").toInt(), types);

    // A change needs the name, the title and the picture only, and refuses the same names.
    click(p->JianChaLeiXing_list, "肠镜");
    // Three fields are emptied, but only the picture is complained about, so a change demands
    // neither prefix nor modality.
    p->DA_Qz_edit->clear();
    p->Edt_modality->clear();
    p->BZ_image_edit->clear();
    prompts.shown.clear();
    p->RzBitBtn11->click();
    QCOMPARE(prompts.texts(), QStringList{"请输入标注图片!"});
    p->BZ_image_edit->setText("x.jpg");
    p->JianChaLeiXing_edit->setText("../肠镜");
    prompts.shown.clear();
    p->RzBitBtn11->click();
    QCOMPARE(prompts.texts(), QStringList{refused});
    QCOMPARE(QueryColumn(db, "SELECT 检查类型 FROM 检查类型 ORDER BY jid", {}, "检查类型"),
             (QStringList{"胃镜", "肠镜"}));
    // Nothing left the program folder.
    QVERIFY(!QFileInfo::exists(QFileInfo(pf.path()).absolutePath() + "/肠镜A4.fr3"));
}

void TestSystemSetup::typePrefixThatCannotBeginAFileNameIsRefused_data() {
    // The name of a row tells why its prefix is refused or taken, and appears in the output when
    // it fails.
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("refused");
    QTest::newRow("climbing out") << "../" << true;
    QTest::newRow("a folder") << "N/J" << true;
    QTest::newRow("a backslash") << "N\\J" << true;
    QTest::newRow("two dots") << "N..J" << true;
    QTest::newRow("a line break") << "NJ\r\n" << true;
    QTest::newRow("Ferrylink's list separator") << "N,J" << true;
    QTest::newRow("a peer field separator") << "N^J" << true;
    QTest::newRow("too long") << "ABCDEFGHIJK" << true;
    // A number begun by these could not be typed back as the examination's number.
    QTest::newRow("a percent sign") << "W%0A" << true;
    QTest::newRow("a blank inside") << "N J" << true;
    QTest::newRow("a dot") << "N.J" << true;
    // With the row of eleven characters above, this fixes the limit at ten.
    QTest::newRow("ten characters") << "ABCDEFGHIJ" << false;
    QTest::newRow("Chinese") << "胃镜" << false;
    QTest::newRow("dash, underscore, blanks around") << " NJ-0_1 " << false;
}

void TestSystemSetup::typePrefixThatCannotBeginAFileNameIsRefused() {
    QFETCH(QString, prefix);
    QFETCH(bool, refused);
    ROOM();
    Dialog d(db);
    auto* p = d.page<TJianChaSetUpPage>();
    // The rule is asked directly first, then through both buttons of the page, so the function and
    // the page cannot drift apart.
    QCOMPARE(ArchivePrefixFault(prefix).isEmpty(), !refused);
    // A prefix the settings take begins numbers the renumbering takes.
    if (!refused)
        QVERIFY(
            IsValidAccessionText(MakeExamNumber(prefix.trimmed(), QDate(2024, 3, 5), "YYYYMMDD", "0001")));
    // Adding a type and changing one both refuse the prefix, and nothing is stored.
    p->ClearExamTypeEdits();
    p->JianChaLeiXing_edit->setText("十二指肠镜");
    p->Rep_Title->setText("十二指肠镜检查报告");
    p->DA_Qz_edit->setText(prefix);
    p->BZ_image_edit->setText("resource/s.jpg");
    // Filled in because an empty default device brings a notice of its own.
    p->Default_YiQiLeiBie_edit->setText("电子胃镜");
    p->Edt_modality->setText("ES");
    prompts.shown.clear();
    p->RzBitBtn9->click();
    const QStringList stored = QueryColumn(db, "SELECT 档案号前缀 FROM 检查类型 WHERE 检查类型 = '十二指肠镜'", {}, "档案号前缀");
    if (refused) {
        QCOMPARE(prompts.texts(), QStringList{ArchivePrefixFault(prefix)});
        QVERIFY(stored.isEmpty());
    } else {
        // The prefix is stored as typed, including the blanks around " NJ-0_1 ". Whoever builds a
        // number from it has to trim it, as the call above does.
        QCOMPARE(stored, QStringList{prefix});
    }
    // Read before the change, so that a refusal can be checked against the value that was there.
    const QStringList before = QueryColumn(db, "SELECT 档案号前缀 FROM 检查类型 WHERE 检查类型 = '肠镜'", {}, "档案号前缀");
    click(p->JianChaLeiXing_list, "肠镜");
    p->DA_Qz_edit->setText(prefix);
    prompts.shown.clear();
    p->RzBitBtn11->click();
    const QStringList after = QueryColumn(db, "SELECT 档案号前缀 FROM 检查类型 WHERE 检查类型 = '肠镜'", {}, "档案号前缀");
    if (refused) {
        QCOMPARE(prompts.texts(), QStringList{ArchivePrefixFault(prefix)});
        QCOMPARE(after, before);
    } else {
        QCOMPARE(after, QStringList{prefix});
    }
}

void TestSystemSetup::typeAddMakesFilesAndOneRoot() {
    ROOM();
    pf.write("ReportFormat/A4.fr3", "pattern A4");
    pf.write("ReportFormat/b5.FR3", "pattern B5"); // found without regard to case
    // A template that already exists under the new type's name must survive the add, so its
    // content differs from the pattern.
    pf.write("ReportFormat/十二指肠镜B5.fr3", "made by hand");
    // No 16K pattern: that template is not made, and nothing is said about it.
    Dialog d(db);
    auto* p = d.page<TJianChaSetUpPage>();
    p->ClearExamTypeEdits();
    p->JianChaLeiXing_edit->setText("十二指肠镜");
    p->Rep_Title->setText("十二指肠镜检查报告");
    p->DA_Qz_edit->setText("S");
    p->BZ_image_edit->setText("resource/s.jpg");
    p->Edt_modality->setText("ES");
    // "浏览" puts the chosen picture's full path in.
    prompts.textAnswers = {pf.file("resource/s.jpg")};
    p->SpeedButton1->click();
    QCOMPARE(p->BZ_image_edit->text(), pf.file("resource/s.jpg"));
    QCOMPARE(prompts.shown.last().kind, QString("open"));
    p->BZ_image_edit->setText("resource/s.jpg");
    // The three boxes get alternating values, so a mix-up of neighbouring columns shows: on, off,
    // on is stored as "101".
    p->Check_UseGrid->setChecked(true);
    p->Check_useBiaoZhu->setChecked(false);
    p->Check_capTimerJS->setChecked(true);
    prompts.shown.clear();
    p->RzBitBtn9->click();
    // A notice and not a refusal: the row is written all the same, with NULL as its default
    // device, which the query below turns into 'null'.
    QCOMPARE(prompts.texts(), QStringList{"默认的仪器别为空，请稍候勿必用编辑功能输入!"});
    QCOMPARE(
        one(db,
            "SELECT 报告单标题 || '|' || 档案号前缀 || '|' || 标注图片 || '|' || Modality || '|' || "
            "档案号增量 || '|' "
            "|| UseGrid || UseBiaoZhuImg || UseCapTimer || '|' || coalesce(默认仪器, 'null') FROM 检查类型 "
            "WHERE 检查类型 = '十二指肠镜'")
            .toString(),
        QString("十二指肠镜检查报告|S|resource/s.jpg|ES|1|101|null"));
    QCOMPARE(pf.read("ReportFormat/十二指肠镜A4.fr3"), QByteArray("pattern A4"));
    QCOMPARE(pf.read("ReportFormat/十二指肠镜B5.fr3"), QByteArray("made by hand"));
    QVERIFY(!QFileInfo::exists(pf.file("ReportFormat/十二指肠镜16K.fr3")));
    const QSqlDatabase mod = db;
    // An id above 0 means that the root was found; 0 stands for none.
    QVERIFY(TemplateTreeStore(mod).FindTemplateRoot("十二指肠镜") > 0);
    // The page shows the first type again, with the new one in the list.
    QCOMPARE(items(p->JianChaLeiXing_list), (QStringList{"胃镜", "肠镜", "十二指肠镜"}));
    QCOMPARE(p->JianChaLeiXing_list->currentItem()->text(), QString("胃镜"));

    // A second add of the name writes its row but no second root.
    p->JianChaLeiXing_edit->setText("十二指肠镜");
    p->Rep_Title->setText("又一个");
    p->DA_Qz_edit->setText("S");
    p->BZ_image_edit->setText("resource/s.jpg");
    p->Default_YiQiLeiBie_edit->setText("十二指肠镜一号");
    prompts.shown.clear();
    p->RzBitBtn9->click();
    QCOMPARE(prompts.texts(), QStringList{"此检查类型数据库中已存在"});
    // The template tree is keyed by the name, so two type rows share one root, and the list on the
    // page also shows the name once.
    QCOMPARE(one(db, "SELECT count(*) FROM 模板 WHERE 名称 = '十二指肠镜' AND 检查类型 = 1").toInt(), 1);
    QCOMPARE(one(db, "SELECT count(*) FROM 检查类型 WHERE 检查类型 = '十二指肠镜'").toInt(), 2);
    QCOMPARE(items(p->JianChaLeiXing_list), (QStringList{"胃镜", "肠镜", "十二指肠镜"}));
}

void TestSystemSetup::typeRenameMovesTheRoot() {
    ROOM();
    for (const char* paper : {"A4", "B5", "16K"}) {
        // The patterns and the existing templates hold different texts, so the content of a file
        // tells later whether it was copied or left alone.
        pf.write(QStringLiteral("ReportFormat/%1.fr3").arg(paper), "pattern");
        pf.write(QStringLiteral("ReportFormat/胃镜%1.fr3").arg(paper), "gastro");
    }
    const TemplateTreeStore store(db);
    // The id and the number of children are kept to show that a rename carries the same root
    // along, instead of making a new one with nothing below it.
    const int root = store.FindTemplateRoot("胃镜");
    QVERIFY(root > 0);
    const int below = store.Children(root).size();
    QVERIFY(below > 0);

    Dialog d(db);
    auto* p = d.page<TJianChaSetUpPage>();
    click(p->JianChaLeiXing_list, "胃镜");
    QCOMPARE(p->Rep_Title->text(), QString("电子胃镜检查报告"));
    // A change without a rename finds its root and says so.
    prompts.buttonAnswers = {QMessageBox::Ok};
    p->RzBitBtn11->click();
    QCOMPARE(prompts.texts(),
             (QStringList{"  报告格式已存在，确定将重新创建报告格式！", "此检查类型数据库中已存在"}));
    QCOMPARE(prompts.shown.first().caption, QString("创建报告格式"));
    // Even after OK the existing template keeps its content; only missing ones are made.
    QCOMPARE(pf.read("ReportFormat/胃镜A4.fr3"), QByteArray("gastro"));

    click(p->JianChaLeiXing_list, "胃镜");
    p->JianChaLeiXing_edit->setText("上消化道镜");
    prompts.shown.clear();
    prompts.buttonAnswers = {QMessageBox::Cancel};
    p->RzBitBtn11->click();
    QCOMPARE(QueryColumn(db, "SELECT 检查类型 FROM 检查类型 ORDER BY jid", {}, "检查类型"),
             (QStringList{"上消化道镜", "肠镜"}));
    // The tree follows the type; Cancel made no templates, and the old files stay.
    QCOMPARE(store.FindTemplateRoot("上消化道镜"), root);
    QCOMPARE(store.FindTemplateRoot("胃镜"), 0);
    QCOMPARE(store.Children(root).size(), below);
    QVERIFY(!QFileInfo::exists(pf.file("ReportFormat/上消化道镜A4.fr3")));
    QCOMPARE(pf.read("ReportFormat/胃镜A4.fr3"), QByteArray("gastro"));

    // OK makes the renamed type's templates from the patterns.
    click(p->JianChaLeiXing_list, "肠镜");
    // The second type has no templates yet, so after OK the three files can only have come from
    // the patterns.
    p->JianChaLeiXing_edit->setText("下消化道镜");
    prompts.buttonAnswers = {QMessageBox::Ok};
    p->RzBitBtn11->click();
    for (const char* paper : {"A4", "B5", "16K"})
        QCOMPARE(pf.read(QStringLiteral("ReportFormat/下消化道镜%1.fr3").arg(paper)), QByteArray("pattern"));
    QVERIFY(store.FindTemplateRoot("下消化道镜") > 0);

    // Nothing chosen: the change is refused.
    p->JianChaLeiXing_list->setCurrentItem(nullptr);
    prompts.shown.clear();
    p->RzBitBtn11->click();
    QCOMPARE(prompts.texts(), QStringList{"没有选择你要修改的检查类型，请重新选择"});
}

void TestSystemSetup::typeDeleteRemovesTheRootKeepsModels() {
    ROOM();
    // Read before the delete, because afterwards the type's row can no longer be asked for its id.
    const int jid = one(db, "SELECT jid FROM 检查类型 WHERE 检查类型 = '肠镜'").toInt();
    const int models = one(db, "SELECT count(*) FROM 仪器类别 WHERE jid = ?", {jid}).toInt();
    // Without this check the comparison at the end could hold as 0 equal to 0 and prove nothing.
    QVERIFY(models > 0);
    Dialog d(db);
    auto* p = d.page<TJianChaSetUpPage>();
    p->JianChaLeiXing_list->setCurrentItem(nullptr);
    p->RzBitBtn10->click();
    QCOMPARE(prompts.texts(), QStringList{"没有选择你要修改的检查类型，请重新选择"});
    click(p->JianChaLeiXing_list, "肠镜");
    p->RzBitBtn10->click();
    QCOMPARE(items(p->JianChaLeiXing_list), QStringList{"胃镜"});
    QCOMPARE(TemplateTreeStore(db).FindTemplateRoot("肠镜"), 0);
    QVERIFY(TemplateTreeStore(db).FindTemplateRoot("胃镜") > 0);
    QCOMPARE(one(db, "SELECT count(*) FROM 仪器类别 WHERE jid = ?", {jid}).toInt(), models);
}

void TestSystemSetup::scopeModelsById() {
    ROOM();
    const int gastro = one(db, "SELECT jid FROM 检查类型 WHERE 检查类型 = '胃镜'").toInt();
    const int colon = one(db, "SELECT jid FROM 检查类型 WHERE 检查类型 = '肠镜'").toInt();
    // The colon type has a model of the same name: only the chosen type's row is touched.
    sql(db, "INSERT INTO 仪器类别 (仪器类别, jid) VALUES ('共用镜', ?)", {colon});
    Dialog d(db);
    auto* p = d.page<TJianChaSetUpPage>();
    auto models = [&](int jid) {
        return QueryColumn(db, "SELECT 仪器类别 FROM 仪器类别 WHERE jid = ? ORDER BY id", {jid}, "仪器类别");
    };

    // The -1 paths, each with its message.
    p->JianChaLeiXing_list->setCurrentItem(nullptr);
    // Neither a type nor a model is chosen now, which is the starting point for the refusals
    // below.
    p->YiQiLeiBie_list->clear();
    // For adding and changing, the empty text is reported before the missing type. Deleting has
    // one message for both gaps, so one row is enough.
    const struct {
        QPushButton* button;
        QString edit;
        QString message;
    } refusals[] = {{p->RzBitBtn12, "", "镜型为空"},
                    {p->RzBitBtn12, "新镜", "检查类型为空，镜型隶属于检查类型，请选择检查类型"},
                    {p->RzBitBtn14, "", "镜型为空"},
                    {p->RzBitBtn14, "新镜", "检查类型为空，请重新选择"},
                    {p->RzBitBtn13, "新镜", "镜型或检查类型为空，请重新选择"}};
    for (const auto& r : refusals) {
        p->YiQiLeiBie_Edit->setText(r.edit);
        prompts.shown.clear();
        r.button->click();
        QCOMPARE(prompts.texts(), QStringList{r.message});
    }
    click(p->JianChaLeiXing_list, "胃镜");
    p->YiQiLeiBie_Edit->setText("新镜");
    prompts.shown.clear();
    p->RzBitBtn14->click();
    // A type is chosen now but no model in the list, so the change gets past the check of the type
    // and stops at the next one.
    QCOMPARE(prompts.texts(), QStringList{"镜型为空，请重新选择"});

    p->YiQiLeiBie_Edit->setText("共用镜");
    p->RzBitBtn12->click();
    QCOMPARE(models(gastro), (QStringList{"电子胃镜一号", "共用镜"}));
    QCOMPARE(items(p->YiQiLeiBie_list), models(gastro));
    QVERIFY(p->YiQiLeiBie_Edit->text().isEmpty());
    click(p->YiQiLeiBie_list, "共用镜");
    QCOMPARE(p->YiQiLeiBie_Edit->text(), QString("共用镜"));
    // A double click on the field for the default device takes over the model, which saves typing
    // it again.
    QTest::mouseDClick(p->Default_YiQiLeiBie_edit, Qt::LeftButton);
    QCOMPARE(p->Default_YiQiLeiBie_edit->text(), QString("共用镜"));
    p->YiQiLeiBie_Edit->setText("胃镜二号");
    p->RzBitBtn14->click();
    QCOMPARE(models(gastro), (QStringList{"电子胃镜一号", "胃镜二号"}));
    click(p->YiQiLeiBie_list, "胃镜二号");
    p->RzBitBtn13->click();
    QCOMPARE(models(gastro), QStringList{"电子胃镜一号"});
    // The row of the same name under the other type has outlived the add, the rename and the
    // delete.
    QCOMPARE(models(colon), (QStringList{"电子肠镜一号", "共用镜"}));
}

void TestSystemSetup::designGridCopiesFormsAndStartsTheDesigner() {
    ROOM();
    // Records program starts, so the test can check path and arguments without running a designer.
    sdtest::RecordingLauncher launcher;
    pf.write("grid/mod/Info.tab", "info pattern");
    pf.write("grid/mod/Print.tab", "print pattern");
    pf.write("grid/胃镜_Print.tab", "designed already");
    // Set in the database before the dialog is opened, because the button follows the saved value
    // and not the box.
    sql(db, "UPDATE 检查类型 SET UseGrid = 1 WHERE 检查类型 = '胃镜'");
    Dialog d(db);
    auto* p = d.page<TJianChaSetUpPage>();
    click(p->JianChaLeiXing_list, "肠镜");
    QVERIFY(!p->SB_DesignGrid->isEnabled());
    // Ticked by hand, the box counts only once saved.
    p->Check_UseGrid->setChecked(true);
    QVERIFY(!p->SB_DesignGrid->isEnabled());
    click(p->JianChaLeiXing_list, "胃镜");
    QVERIFY(p->SB_DesignGrid->isEnabled());

    // Without the designer the day log says so and nothing starts; the forms are made all the same.
    GlobalConfig().WriteString("grid", "designer", "tools/griddesigner");
    // Of the two forms only the missing one is copied: Info comes from its pattern, while Print,
    // designed before, stays as it is.
    p->SB_DesignGrid->click();
    QVERIFY(launcher.started.isEmpty());
    QVERIFY(QString::fromUtf8(sdtest::ReadFile(DayLogFileName()))
                .contains("表格设计程序不存在: " + pf.file("tools/griddesigner")));
    QCOMPARE(pf.read("grid/胃镜_Info.tab"), QByteArray("info pattern"));
    QCOMPARE(pf.read("grid/胃镜_Print.tab"), QByteArray("designed already"));

    pf.write("tools/griddesigner", "#!/bin/sh\n");
    // The file needs the right to be executed as well as to exist, to pass for a program that can
    // be started.
    QFile::setPermissions(pf.file("tools/griddesigner"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    p->SB_DesignGrid->click();
    // One start for each form, Info first and then Print, each with the full path of its file as
    // the only argument.
    QCOMPARE(launcher.started.size(), 2);
    QCOMPARE(launcher.started[0].program, pf.file("tools/griddesigner"));
    QCOMPARE(launcher.started[0].args, QStringList{pf.file("grid/胃镜_Info.tab")});
    QCOMPARE(launcher.started[1].args, QStringList{pf.file("grid/胃镜_Print.tab")});
    QCOMPARE(pf.read("grid/胃镜_Print.tab"), QByteArray("designed already"));

    // By default the project's own designer beside this program.
    GlobalConfig().WriteString("grid", "designer", "");
    QCOMPARE(GridDesignerPath(), QCoreApplication::applicationDirPath() + "/scopedesk-griddesigner");
    // A name that leaves the folder is refused before any file is made.
    p->JianChaLeiXing_edit->setText("../胃镜");
    prompts.shown.clear();
    p->SB_DesignGrid->click();
    QCOMPARE(prompts.texts(), QStringList{ExamTypeNameFault("../胃镜")});
    QCOMPARE(launcher.started.size(), 2);
    // Joined to the grid folder, the name would give grid/../胃镜_Info.tab, which lies directly in
    // the program folder; that is the place to look.
    QVERIFY(!QFileInfo::exists(pf.file("胃镜_Info.tab")));
}

// Builds the main function with a QApplication, which the widgets need. The class is declared in a
// source file, so the moc output has to be included after it.
QTEST_MAIN(TestSystemSetup)
#include "test_systemsetup.moc"
