/*
 * Tests how a workstation gets enrolled and how a user logs in, with the same checks run against
 * the database engines that sdtest::dbEngines() names. STATION() gives a test function a fresh
 * program folder, scripted prompts and a database; the test then calls the functions or drives the
 * forms, and reads the rows back with plain SQL. The signed-in operator and the end-of-program
 * hook are global state, so init() resets both before a test row runs. Modal dialogs block their
 * caller, so the code that operates one has to be queued with whenModal() before the call that
 * opens it.
 */
#include "dbfixture.h"
#include "shell/login/accounts.h"
#include "core/db/password.h"
#include "core/pubconfig.h"
#include "shell/login/userlogin.h"
#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QToolButton>
#include <QtTest>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using sdtest::ProgramFolder;
using sdtest::ScriptedPrompts;
using sdtest::SiteDatabase;

namespace {

// Values are bound to the question marks in list order. QVERIFY2 returns from this helper only: a
// failed statement is recorded as a test failure, but the calling test function carries on.
void sql(const QSqlDatabase& db, const QString& text, const QVariantList& values = {}) {
    QSqlQuery q(db);
    QVERIFY2(q.prepare(text), qPrintable(q.lastError().text()));
    for (const QVariant& v : values)
        q.addBindValue(v);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

// Gives the first column of the first row. A failed statement and an empty result both give an
// invalid QVariant, which reads as 0 through toInt() and as an empty string through toString().
QVariant one(const QSqlDatabase& db, const QString& text, const QVariantList& values = {}) {
    QSqlQuery q(db);
    q.prepare(text);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        return QVariant();
    return q.value(0);
}

// Rights in the column order 浏览 删除 增加 设置 打印 采集 录像.
void addUser(const QSqlDatabase& db, const QString& dept, const QVariant& name, const QString& shortName,
             const QString& password, const QList<int>& rights, const QString& ime = QString()) {
    // The rights list needs seven entries, since it is indexed from 0 to 6 without a check. The
    // name is a QVariant so that a test can store NULL in 医生. The password goes in as given, so a
    // caller passes either plain text or the result of HashPassword().
    sql(db,
        "insert into 科室 (科室, 医生, 用户简称, 密码, 输入法, 浏览, 删除, 增加, 设置, 打印, 采集, 录像, "
        "类别) "
        "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'user')",
        {dept, name, shortName, password, ime, rights[0], rights[1], rights[2], rights[3], rights[4],
         rights[5], rights[6]});
}

void addStation(const QSqlDatabase& db, const QString& room, const QString& dept,
                const QString& types = "胃镜") {
    sql(db,
        "insert into 系统设置 (机器名称, 科室名称, 医院名称, 程序标题, computerName, ip, 默认检查类型, "
        "enableJianChaItem) "
        "values (?, ?, '一院', '标题', 'old', '0.0.0.0', '胃镜', ?)",
        {room, dept, types});
}

// Runs act once the next modal dialog is up.
void whenModal(std::function<void(QWidget*)> act) {
    // The zero timer queues itself again until a modal widget is active, so act runs inside the
    // dialog's own event loop. Locals that act holds by reference must live until the dialog has
    // closed, which holds when the blocking call is made in the same function.
    QTimer::singleShot(0, [act] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            whenModal(act);
            return;
        }
        act(w);
        // A failed check must not leave the test waiting on an open dialog.
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            d->done(QDialog::Rejected);
    });
}

// A program folder with an empty database and scripted prompts.
struct Station {
    // Members are built in the order they are declared, and the constructor of site takes pf, so
    // pf has to stay above site. Destruction runs the other way round, so the folder outlasts the
    // database object.
    ProgramFolder pf;
    ScriptedPrompts prompts;
    SiteDatabase site;
    explicit Station(const QString& engine) : site(engine, pf, false) {}
    // Gives this workstation its row, as room of dept.
    void enrolAs(const QString& room, const QString& dept) {
        // Both halves are needed: the row in 系统设置 and the room name in the local settings, by
        // which the workstation finds its row and so its department.
        addStation(site.db(), room, dept);
        GlobalConfig().WriteString("host", "机器名称", room);
    }
};

// Opens a test function of one engine: st, db, pf and prompts.
#define STATION()                                                                                            \
    QFETCH(QString, engine);                                                                                 \
    Station st(engine);                                                                                      \
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));                                                     \
    [[maybe_unused]] QSqlDatabase db = st.site.db();                                                         \
    [[maybe_unused]] ProgramFolder& pf = st.pf;                                                              \
    [[maybe_unused]] ScriptedPrompts& prompts = st.prompts

} // namespace

// Qt Test runs the private slots as tests. For a slot it first calls the one of the same name
// ending in _data to fill the table, then runs init() and the test once for each table row. A new
// test therefore needs its _data partner, or STATION() has no engine to fetch.
class TestAccounts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void lookups_data() { engines(); }
    void lookups();
    void registerHostAddressIsTheEnrolmentTest_data() { engines(); }
    void registerHostAddressIsTheEnrolmentTest();
    void unenrolledWorkstationIsEnrolledAndTheProgramEnds_data() { engines(); }
    void unenrolledWorkstationIsEnrolledAndTheProgramEnds();
    void enrolmentUpdatesItsRowOrAddsOneForAnotherDepartment_data() { engines(); }
    void enrolmentUpdatesItsRowOrAddsOneForAnotherDepartment();
    void stationsEnrollingAtOnceMakeOneRowEach_data() { engines(); }
    void stationsEnrollingAtOnceMakeOneRowEach();
    void menuEnrolmentNeedsTheRightAndPrefills_data() { engines(); }
    void menuEnrolmentNeedsTheRightAndPrefills();
    void loginVerify_data();
    void loginVerify();
    void passwordIsCheckedOnTheRowWhoseRightsAreTaken_data() { engines(); }
    void passwordIsCheckedOnTheRowWhoseRightsAreTaken();
    void plainPasswordIsRewrittenHashed_data() { engines(); }
    void plainPasswordIsRewrittenHashed();
    void shortNameLookupsAndEnter_data() { engines(); }
    void shortNameLookupsAndEnter();
    void givingUpEndsTheProgram_data() { engines(); }
    void givingUpEndsTheProgram();
    void cancelledColourLeavesLogoIni_data() { engines(); }
    void cancelledColourLeavesLogoIni();
    void accountsDialogKeepsTheChosenAccount_data() { engines(); }
    void accountsDialogKeepsTheChosenAccount();
    void accountsDialogChangesTheOwnAccount_data() { engines(); }
    void accountsDialogChangesTheOwnAccount();

private:
    // The column name must match the variable that QFETCH names in STATION(). The engine also
    // serves as the row name, so a failure shows which database it came from.
    void engines() {
        QTest::addColumn<QString>("engine");
        for (const QString& e : sdtest::dbEngines())
            QTest::newRow(qPrintable(e)) << e;
    }
    // Counts the calls of the end-of-program hook, so a test can check that the program would have
    // ended without the test process ending.
    int m_ends = 0;
};

void TestAccounts::init() {
    // Without this, an operator signed in by an earlier test would still hold rights, and the
    // checks for empty or missing rights would depend on the order of the tests.
    Operator() = OperatorState{};
    m_ends = 0;
    Accounts().endProgram = [this] { ++m_ends; };
}

void TestAccounts::lookups() {
    STATION();
    sql(db, "insert into ServerConfig (cName, cValues) values ('本地路径', '/img/local'), ('影像路径', "
            "'/img/server'), "
            "('医院名称', '第一医院')");
    sql(db, "insert into 检查类型 (检查类型, modality) values ('胃镜', 'ES')");
    addUser(db, "内镜科", "张三", "zs", "1", {1, 0, 1, 0, 1, 0, 0});
    addStation(db, "内镜二室", "内镜科");
    GlobalConfig().WriteString("Host", "机器名称", "内镜二室");

    // Blanks around the name are ignored, and a name without a row gives an empty string. An
    // examination type without a row falls back to the modality OT, as 肠镜 shows below.
    QCOMPARE(ReadServerConfig(" 医院名称 ", db), QString("第一医院"));
    QCOMPARE(ReadServerConfig("没有", db), QString());
    const TSavePath roots = ReadImageRoots(db);
    QCOMPARE(roots.local, QString("/img/local"));
    QCOMPARE(roots.server, QString("/img/server"));
    QCOMPARE(ReadModality("胃镜", db), QString("ES"));
    QCOMPARE(ReadModality("肠镜", db), QString("OT"));
    QCOMPARE(ReadHostMachineName(), QString("内镜二室"));
    QCOMPARE(ReadHostDepartment(db), QString("内镜科"));
    // The list {1, 0, 1, 0, 1, 0, 0} above follows the column order of addUser, so it means 浏览, 增加
    // and 打印. An unknown doctor gets an empty set of rights.
    const TDoctorRights r = ReadDoctorRights("张三", db);
    QVERIFY(r.has(Right::Browse) && r.has(Right::Add) && r.has(Right::Print));
    QVERIFY(!r.has(Right::Delete) && !r.has(Right::Settings));
    QCOMPARE(ReadDoctorRights("无名", db), TDoctorRights{});

    // A connection that was never opened must give an empty name rather than fail. The handle is
    // then replaced by an empty one, because Qt expects no QSqlDatabase object to refer to a
    // connection when removeDatabase() is called.
    QSqlDatabase closed = QSqlDatabase::addDatabase("QSQLITE", "closedLookup");
    QCOMPARE(ReadHospitalName(closed), QString());
    closed = QSqlDatabase();
    QSqlDatabase::removeDatabase("closedLookup");
}

void TestAccounts::registerHostAddressIsTheEnrolmentTest() {
    STATION();
    GlobalConfig().WriteString("host", "机器名称", "内镜三室");
    // With no row for this room the call returns false, which is what marks a workstation as not
    // enrolled. Once the row exists the same call returns true and writes the computer name and
    // address into it.
    QVERIFY(!RegisterHostAddress(db));
    addStation(db, "内镜三室", "内镜科");
    addStation(db, "内镜四室", "内镜科");
    QVERIFY(RegisterHostAddress(db));
    const TregINfo host = ReadHostAddress();
    QCOMPARE(one(db, "select computerName from 系统设置 where 机器名称='内镜三室'").toString(),
             host.computerName);
    QCOMPARE(one(db, "select ip from 系统设置 where 机器名称='内镜三室'").toString(), host.ip);
    // A loopback address is accepted only where the machine has at most two addresses, as with
    // just the IPv4 and IPv6 loopback. The next check shows that the row of another room keeps its
    // marker address.
    QVERIFY(!host.ip.startsWith("127.") || QNetworkInterface::allAddresses().size() <= 2);
    QCOMPARE(one(db, "select ip from 系统设置 where 机器名称='内镜四室'").toString(), QString("0.0.0.0"));
}

void TestAccounts::unenrolledWorkstationIsEnrolledAndTheProgramEnds() {
    STATION();
    // 胃镜 is there twice with different instruments, so the list of types in the form has to drop
    // the duplicate and show two entries.
    sql(db, "insert into 检查类型 (检查类型, 默认仪器) values ('胃镜', 'A'), ('肠镜', 'B'), ('胃镜', 'C')");
    sql(db, "insert into ServerConfig (cName, cValues) values ('医院名称', '第一医院')");
    addStation(db, "内镜一室", "内镜科");
    GlobalConfig().WriteString("host", "机器名称", "新诊室");

    QStringList typesListed;
    whenModal([&](QWidget* w) {
        auto* form = qobject_cast<TRegToServer*>(w);
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QString("注册"));
        QCOMPARE(form->mode(), 0);
        QVERIFY(!form->Edt_computername->text().isEmpty());
        QVERIFY(!form->Edt_ip->text().isEmpty());
        QVERIFY(form->Edt_computername->isReadOnly() && form->Edt_ip->isReadOnly());
        QCOMPARE(form->Edt_hospitalName->text(), QString("第一医院"));
        for (int i = 0; i < form->Cbx_AllJianCha->count(); ++i)
            typesListed << form->Cbx_AllJianCha->item(i)->text();
        form->Edt_hospitalName->setText("改名医院");
        form->Edt_keshiName->setEditText("内镜科");
        QCOMPARE(form->Edt_ZhenShiName->count(), 1); // the rooms of that department
        form->Edt_ZhenShiName->setEditText("新诊室");
        form->Edt_appTitle->setText("内镜工作站");
        form->sb_displayAllJianCha->click();
        QVERIFY(form->Cbx_AllJianCha->isVisible());
        // Items are added in the order of the double clicks: item 1 is 肠镜, item 0 is 胃镜, and the
        // second click on item 0 adds nothing. The result is "肠镜,胃镜", and the box for the default
        // type offers the same two.
        form->Cbx_AllJianChaDblClick(form->Cbx_AllJianCha->item(1));
        form->Cbx_AllJianChaDblClick(form->Cbx_AllJianCha->item(0));
        form->Cbx_AllJianChaDblClick(form->Cbx_AllJianCha->item(0));
        QCOMPARE(form->Edt_enableJianCha->text(), QString("肠镜,胃镜"));
        QCOMPARE(form->Cbx_DefaultJianCha->count(), 2);
        form->Cbx_DefaultJianCha->setEditText("胃镜");
        form->RegButton->click();
    });
    // This call blocks until the lambda above has pressed the register button. It returns false
    // although the enrolment succeeded, because the program has to be started again; the hook is
    // called once, and RegisterHostAddress() succeeds at the end of the test.
    QVERIFY(!RunEnrolmentTest(nullptr, db));

    QCOMPARE(typesListed, (QStringList{"胃镜", "肠镜"}));
    QCOMPARE(prompts.texts(),
             (QStringList{"此工作站点没有在服务器上注册!请注册站点后再运行程序!", "注册成功!"}));
    QCOMPARE(prompts.shown[0].caption, QString("退出"));
    QCOMPARE(prompts.shown[0].icon, int(QMessageBox::Critical));
    QCOMPARE(m_ends, 1);
    QCOMPARE(one(db, "select count(*) from 系统设置 where 机器名称='新诊室' and 科室名称='内镜科' and "
                     "程序标题='内镜工作站' and 默认检查类型='胃镜' and enableJianChaItem='肠镜,胃镜'")
                 .toInt(),
             1);
    // Opens the settings file anew, so the check sees what was written to disk and not a value
    // held by GlobalConfig().
    QCOMPARE(TpubConfig(pf.file("VQset.ini")).ReadString("Host", "机器名称", ""), QString("新诊室"));
    // Before any login the site-wide hospital name stays as it is.
    QCOMPARE(ReadHospitalName(db), QString("第一医院"));
    // The next start finds the row.
    QVERIFY(RegisterHostAddress(db));
}

void TestAccounts::enrolmentUpdatesItsRowOrAddsOneForAnotherDepartment() {
    STATION();
    addStation(db, "一室", "内镜科", "胃镜");
    EnrolmentFields f{"二院", "内镜科", "一室", "host", "10.0.0.5", "新标题", "肠镜", "肠镜"};
    SaveEnrolment(f, false, db);
    // A row is identified by room and department together. Saving 一室 of 内镜科 again updates the one
    // row, while the same room under 外科 adds a second.
    QCOMPARE(one(db, "select count(*) from 系统设置").toInt(), 1);
    QCOMPARE(one(db, "select ip from 系统设置 where 机器名称='一室' and 科室名称='内镜科'").toString(),
             QString("10.0.0.5"));
    QCOMPARE(one(db, "select 默认检查类型 from 系统设置").toString(), QString("肠镜"));
    f.department = "外科";
    SaveEnrolment(f, false, db);
    QCOMPARE(one(db, "select count(*) from 系统设置 where 机器名称='一室'").toInt(), 2);
    // 医院名称 is written only where its row exists.
    SaveEnrolment(f, true, db);
    QCOMPARE(one(db, "select count(*) from ServerConfig").toInt(), 0);
    sql(db, "insert into ServerConfig (cName, cValues) values ('医院名称', '旧')");
    SaveEnrolment(f, true, db);
    QCOMPARE(ReadHospitalName(db), QString("二院"));
}

void TestAccounts::stationsEnrollingAtOnceMakeOneRowEach() {
    STATION();
    // Several stations save the same rooms of one department at the same moments.
    constexpr int kStations = 4;
    constexpr int kRooms = 20;
    std::atomic<int> ready{0};
    std::atomic<int> failures{0};
    // Each thread writes only the entry of its own number, and the list is read after the threads
    // are joined, so it needs no lock.
    QStringList errors(kStations);
    std::vector<std::thread> stations;
    for (int n = 0; n < kStations; ++n) {
        stations.emplace_back([&, n] {
            const QString name = QStringLiteral("enrol%1").arg(n);
            {
                // This block makes conn go out of scope before removeDatabase() below. The
                // connection is opened inside the thread because Qt allows a connection to be used
                // only in the thread that created it.
                QString e;
                if (!OpenDataLink(st.site.link(), name, &e)) {
                    errors[n] = e;
                    ++failures;
                    // A station that fails to connect still counts as ready. Otherwise the others
                    // would wait for the fourth one forever and the join would not return.
                    ++ready;
                    return;
                }
                QSqlDatabase conn = QSqlDatabase::database(name, false);
                ++ready;
                // Holds the stations back until all four are here, so that their first saves meet
                // on the same room and really compete.
                while (ready.load() < kStations)
                    std::this_thread::yield();
                try {
                    for (int r = 0; r < kRooms; ++r)
                        SaveEnrolment({"一院", "内镜科", QStringLiteral("室%1").arg(r),
                                       QStringLiteral("host%1").arg(n), "10.0.0.1", "标题", "胃镜", "胃镜"},
                                      false, conn);
                } catch (const std::exception& e) {
                    errors[n] = QString::fromUtf8(e.what());
                    ++failures;
                }
                conn.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
    }
    for (std::thread& t : stations)
        t.join();
    QVERIFY2(failures.load() == 0, qPrintable(errors.join(QLatin1Char('\n'))));
    // Four stations save 20 rooms each, which makes 80 saves for 20 rows. The total and the count
    // of distinct rooms must both be 20: a duplicate row would raise the first, and a lost room
    // would lower the second.
    QCOMPARE(one(db, "select count(*) from 系统设置").toInt(), kRooms);
    QCOMPARE(one(db, "select count(distinct 机器名称) from 系统设置 where 科室名称='内镜科'").toInt(),
             kRooms);
}

void TestAccounts::menuEnrolmentNeedsTheRightAndPrefills() {
    STATION();
    addStation(db, "一室", "内镜科", "胃镜,肠镜");
    GlobalConfig().WriteString("host", "机器名称", "一室");
    // The default type here differs from the row, which addStation gave 胃镜. The form must show 肠镜,
    // so the prefill wins for that field, while the title and the enabled types are read from the
    // row.
    const EnrolmentPrefill prefill{"一院", "内镜科", "肠镜"};
    int before = 0;
    // Without the right to change settings, the refusal is the one prompt and the callback is not
    // run.
    ReEnrolWorkstation(
        prefill, nullptr, [&] { ++before; }, db);
    QCOMPARE(prompts.texts(), QStringList{"你没有权限执行此操作"});

    Operator().Rights.set(Right::Settings, true);
    prompts.shown.clear();
    // Answering No to the warning ends the matter there: no dialog opens, and the callback count
    // stays at 0.
    prompts.buttonAnswers = {QMessageBox::No};
    ReEnrolWorkstation(
        prefill, nullptr, [&] { ++before; }, db);
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].caption, QString("注册"));
    QVERIFY(prompts.shown[0].text.contains("启动注册窗口后，注册完成后将会直接关闭程序！"));
    QCOMPARE(before, 0);

    prompts.buttonAnswers = {QMessageBox::Yes};
    whenModal([&](QWidget* w) {
        auto* form = qobject_cast<TRegToServer*>(w);
        QVERIFY(form);
        QCOMPARE(form->mode(), 1);
        QCOMPARE(form->Edt_hospitalName->text(), QString("一院"));
        QCOMPARE(form->Edt_ZhenShiName->currentText(), QString("一室"));
        QCOMPARE(form->Edt_keshiName->currentText(), QString("内镜科"));
        QCOMPARE(form->Edt_appTitle->text(), QString("标题"));
        QCOMPARE(form->Edt_enableJianCha->text(), QString("胃镜,肠镜"));
        QCOMPARE(form->Cbx_DefaultJianCha->currentText(), QString("肠镜"));
        form->Edt_appTitle->clear();
        form->RegButton->click(); // refused: the dialog stays
        QVERIFY(form->isVisible());
        form->Edt_appTitle->setText("T");
        form->RegButton->click();
    });
    ReEnrolWorkstation(
        prefill, nullptr, [&] { ++before; }, db);
    // The callback ran once in the whole sequence, although the register button was pressed twice
    // in the dialog.
    QCOMPARE(before, 1);
    QVERIFY(prompts.sawText("程序标题为空"));
    QVERIFY(prompts.sawText("注册成功!"));
    QCOMPARE(m_ends, 1);
    QCOMPARE(one(db, "select 程序标题 from 系统设置").toString(), QString("T"));
}

void TestAccounts::loginVerify_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QList<int>>("rights");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("typedName"); // empty: the name the short name fills in
    for (const QString& e : sdtest::dbEngines()) {
        // Row names carry the engine as a prefix, so that the same case can be told apart between
        // the databases.
        const QByteArray p = e.toUtf8() + " ";
        QTest::newRow(p + "wrong password")
            << e << "x" << QList<int>{1, 0, 0, 0, 0, 0, 0} << false << "密码验证"
            << "密码验证错误，请重新输入密码！"
            << "";
        QTest::newRow(p + "no browse right")
            << e << "pw" << QList<int>{0, 1, 1, 1, 1, 1, 1} << false << "权限"
            << "用户没有浏览权限，不能进入系统"
            << "";
        QTest::newRow(p + "logs in") << e << "pw" << QList<int>{1, 0, 1, 1, 0, 1, 0} << true << ""
                                     << ""
                                     << "";
        // 王五 has no row, so there is no stored password at all. An empty password must not count
        // as equal to that.
        QTest::newRow(p + "unknown name, empty password")
            << e << "" << QList<int>{1, 1, 1, 1, 1, 1, 1} << false << "密码验证"
            << "密码验证错误，请重新输入密码！"
            << "王五";
    }
}

void TestAccounts::loginVerify() {
    QFETCH(QString, password);
    QFETCH(QList<int>, rights);
    QFETCH(bool, accepted);
    QFETCH(QString, caption);
    QFETCH(QString, message);
    QFETCH(QString, typedName);
    STATION();
    st.enrolAs("一室", "内镜科");
    addUser(db, "内镜科", "李四", "ls", HashPassword("pw"), rights, "旧输入法");

    TUserLoginForm form(db);
    form.show();
    form.UserJiancheng->setEditText("ls");
    // setEditText() does not make the line edit emit textEdited, which Qt sends for typing by the
    // user. The test emits it by hand to start the lookup that fills in the name and the input
    // method.
    Q_EMIT form.UserJiancheng->lineEdit()->textEdited("ls");
    QCOMPARE(form.UserNameEdit->currentText(), QString("李四"));
    QCOMPARE(form.ImeCbx->currentText(), QString("旧输入法"));
    form.ImeCbx->setEditText("新输入法");
    if (!typedName.isEmpty())
        form.UserNameEdit->setEditText(typedName);
    form.pwdyzedt->setText(password);
    form.YanZhengButton->click();
    if (!accepted) {
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].caption, caption);
        QCOMPARE(prompts.shown[0].text, message);
        QVERIFY(form.isVisible());
        // A refused login must leave no rights behind, also in the case where the password was
        // right and only 浏览 was missing.
        QCOMPARE(Operator().Rights, TDoctorRights{});
        return;
    }
    QVERIFY(prompts.shown.isEmpty());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(Operator().OperatorName, QString("李四"));
    QCOMPARE(Operator().OperatorShortName, QString("ls"));
    QCOMPARE(Operator().OperatorImeName, QString("新输入法"));
    QVERIFY(Operator().Rights.has(Right::Add) && Operator().Rights.has(Right::Settings) &&
            Operator().Rights.has(Right::Capture) && !Operator().Rights.has(Right::Print));
    // The input method chosen in the form is stored with the account at login and replaces the one
    // that addUser put there.
    QCOMPARE(one(db, "select 输入法 from 科室 where 医生='李四'").toString(), QString("新输入法"));
}

void TestAccounts::passwordIsCheckedOnTheRowWhoseRightsAreTaken() {
    STATION();
    st.enrolAs("一室", "内镜科");
    addUser(db, "内镜科", "甲", "a", HashPassword("pa"), {1, 0, 0, 0, 0, 0, 0});
    addUser(db, "内镜科", "乙", "b", HashPassword("pb"), {1, 1, 1, 1, 1, 1, 1});
    // This row has every right but NULL as its name. If its rights or its password were used for
    // 甲, one of the checks below would show it.
    addUser(db, "外科", QVariant(QMetaType(QMetaType::QString)), "nul", HashPassword("pn"),
            {1, 1, 1, 1, 1, 1, 1});

    // 乙's name with 甲's password: refused.
    QCOMPARE(VerifyLogin("乙", "a", "pa", "内镜科", db).outcome, LoginOutcome::WrongPassword);
    // A short name whose row has no user name leaves the name box at 甲: 甲's password is the one checked.
    TUserLoginForm form(db);
    form.show();
    form.UserNameEdit->setEditText("甲");
    form.UserJiancheng->setEditText("nul");
    Q_EMIT form.UserJiancheng->lineEdit()->textEdited("nul");
    QCOMPARE(form.UserNameEdit->currentText(), QString("甲"));
    form.pwdyzedt->setText("pn");
    form.YanZhengButton->click();
    QCOMPARE(prompts.texts(), QStringList{"密码验证错误，请重新输入密码！"});
    form.pwdyzedt->setText("pa");
    form.YanZhengButton->click();
    QCOMPARE(Operator().OperatorName, QString("甲"));
    QCOMPARE(Operator().OperatorShortName, QString("a"));
    // 甲 has 浏览 only. The other two accounts may delete, so this right would appear if the rights
    // came from either of them.
    QVERIFY(!Operator().Rights.has(Right::Delete));
}

void TestAccounts::plainPasswordIsRewrittenHashed() {
    STATION();
    addUser(db, "内镜科", "王五", "ww", "1234", {1, 0, 0, 0, 0, 0, 0});
    // The wrong password merely adds a digit to the right one, so a comparison by prefix would let
    // it in. A failed login must also leave the stored plain text as it was.
    QCOMPARE(VerifyLogin("王五", "", "12345", "内镜科", db).outcome, LoginOutcome::WrongPassword);
    QCOMPARE(one(db, "select 密码 from 科室").toString(), QString("1234"));
    QCOMPARE(VerifyLogin("王五", "", "1234", "内镜科", db).outcome, LoginOutcome::LoggedIn);
    const QString stored = one(db, "select 密码 from 科室").toString();
    QVERIFY(stored.startsWith("pbkdf2-sha256$"));
    // Starts as true so that the check after the call proves that VerifyPassword() set it to false
    // for a hashed value.
    bool wasPlain = true;
    QVERIFY(VerifyPassword(stored, "1234", &wasPlain));
    QVERIFY(!wasPlain);
    // The second login is checked against the hash and must not write a new one, so the stored
    // text stays the same to the letter.
    QCOMPARE(VerifyLogin("王五", "", "1234", "内镜科", db).outcome, LoginOutcome::LoggedIn);
    QCOMPARE(one(db, "select 密码 from 科室").toString(), stored);
}

void TestAccounts::shortNameLookupsAndEnter() {
    STATION();
    st.enrolAs("一室", "内镜科");
    addUser(db, "内镜科", "甲", "a", HashPassword("pa"), {1, 0, 0, 0, 0, 0, 0});
    addUser(db, "内镜科", "不可登录", "x", HashPassword("px"), {0, 0, 0, 0, 0, 0, 0});
    addUser(db, "外科", "丙", "c", HashPassword("pc"), {1, 0, 0, 0, 0, 0, 0}, "五笔");

    TUserLoginForm form(db);
    QCOMPARE(form.windowTitle(), QString("用户登录"));
    QCOMPARE(form.UserNameEdit->count(), 1); // this department, 浏览 only
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.UserJiancheng->currentText(), QString("a")); // the first short name is looked up
    QCOMPARE(form.UserNameEdit->currentText(), QString("甲"));
    form.activateWindow();
    form.UserJiancheng->setFocus();
    // The box already holds "a" from the first lookup. It is emptied so that the typed key gives
    // "c" and not a longer short name.
    form.UserJiancheng->setEditText("");
    QTest::keyClicks(form.UserJiancheng->lineEdit(), "c");
    QCOMPARE(form.UserNameEdit->currentText(), QString("丙"));
    QCOMPARE(form.ImeCbx->currentText(), QString("五笔"));
    // The input-method box runs the name lookup: the stored one comes back.
    form.ImeCbx->setEditText("拼音");
    Q_EMIT form.ImeCbx->lineEdit()->textEdited("拼音");
    QCOMPARE(form.ImeCbx->currentText(), QString("五笔"));
    QTest::keyClick(form.UserJiancheng->lineEdit(), Qt::Key_Return);
    // The focus may move only when later events are handled, so this check retries for a while
    // instead of looking once.
    QTRY_VERIFY(form.pwdyzedt->hasFocus());
    // A user of another department logs in by short name.
    QTest::keyClicks(form.pwdyzedt, "pc");
    QTest::keyClick(form.pwdyzedt, Qt::Key_Return);
    QVERIFY(prompts.shown.isEmpty());
    QCOMPARE(Operator().OperatorName, QString("丙"));
    QCOMPARE(form.result(), int(QDialog::Accepted));
}

void TestAccounts::givingUpEndsTheProgram() {
    STATION();
    int gaveUp = 0;
    whenModal([](QWidget* w) {
        auto* form = qobject_cast<TUserLoginForm*>(w);
        QVERIFY(form);
        // Escape would normally reject a QDialog. The form must stay open, so that giving up goes
        // through its button and the callback is run.
        QTest::keyClick(form, Qt::Key_Escape); // no way out but the buttons
        QVERIFY(form->isVisible());
        form->RzBitBtn1->click();
    });
    QVERIFY(!RunUserLogin(
        nullptr, [&] { ++gaveUp; }, db));
    QCOMPARE(gaveUp, 1);
    QCOMPARE(m_ends, 1);
}

void TestAccounts::cancelledColourLeavesLogoIni() {
    STATION();
    pf.write("logo.ini", "[gauge]\nbackcolor=clRed\n");
    TUserLoginForm form(db);
    form.chooseColour = [](QColor&) { return false; };
    QTest::mouseDClick(form.RzLabel4, Qt::LeftButton);
    QCOMPARE(pf.read("logo.ini"), QByteArray("[gauge]\nbackcolor=clRed\n"));
    form.chooseColour = [](QColor& c) {
        c = QColor(0, 0, 255);
        return true;
    };
    QTest::mouseDClick(form.RzLabel5, Qt::LeftButton);
    QVERIFY(pf.read("logo.ini").contains("forecolor=clBlue"));
}

void TestAccounts::accountsDialogChangesTheOwnAccount() {
    STATION();
    st.enrolAs("一室", "内镜科");
    addUser(db, "内镜科", "赵六", "zl", HashPassword("p1"), {1, 1, 0, 1, 0, 0, 0});
    addUser(db, "外科", "赵云", "zhao", HashPassword("x"), {1, 0, 0, 0, 0, 0, 0});
    // The change below alters both the name and the short name, so the later checks find the
    // account by its id.
    const QVariant id = one(db, "select id from 科室 where 用户简称='zl'");

    // "…" opens the accounts dialog on the short name being logged into; "注册" stays off there.
    TUserLoginForm login(db);
    QVERIFY(login.SpeedButton1->isEnabled());
    login.UserJiancheng->setEditText("zl");
    login.UserNameEdit->setEditText("赵六");
    whenModal([](QWidget* w) {
        auto* reg = qobject_cast<TUserRegForm*>(w);
        QVERIFY(reg);
        QCOMPARE(reg->windowTitle(), QString("用户注册修改"));
        QCOMPARE(reg->UserJiancheng->currentText(), QString("zl"));
        QCOMPARE(reg->UserNameEdit->currentText(), QString("赵六"));
        QVERIFY(!reg->RegisterButton->isEnabled());
        QVERIFY(reg->ChangeButton->isEnabled());
    });
    login.SpeedButton1->click();

    TUserRegForm reg(db);
    reg.UserJiancheng->setEditText("zl");
    prompts.textAnswers = {"wrong"};
    reg.ChangeButton->click();
    QCOMPARE(prompts.texts().last(), QString("旧密码不正确"));

    // The change keeps the department and the rights the administrator gave; a short name that
    // another account uses gets the next free number.
    prompts.shown.clear();
    // The answers are taken in the order of the prompts: old password, short name, name, new
    // password, new password again. 赵云 already uses zhao, so this account becomes zhao2.
    prompts.textAnswers = {"p1", "zhao", "赵六二", "p2", "p2"};
    reg.ChangeButton->click();
    QCOMPARE(prompts.texts().last(),
             QString("用户[赵六二] 修改成功\n用户简称“zhao”已被其他用户使用，本用户的简称为“zhao2”。"));
    QCOMPARE(one(db, "select 医生 || '/' || 用户简称 || '/' || 科室 from 科室 where id=?", {id}).toString(),
             QString("赵六二/zhao2/内镜科"));
    // Packs five rights into one number. The account was given 浏览, 删除 and 设置, so the sum is 1 + 2
    // + 8 = 11, and any right gained or lost would change it.
    QCOMPARE(one(db, "select 浏览 + 删除 * 2 + 增加 * 4 + 设置 * 8 + 打印 * 16 from 科室 where id=?", {id}).toInt(),
             11);
    const QString changed = one(db, "select 密码 from 科室 where id=?", {id}).toString();
    QVERIFY(IsPasswordHash(changed) && VerifyPassword(changed, "p2"));
    QCOMPARE(one(db, "select 用户简称 from 科室 where 医生='赵云'").toString(), QString("zhao"));

    // A cancelled new password (first or repeated prompt) changes nothing.
    reg.UserJiancheng->setEditText("zhao2");
    // The lists stop early on purpose. The first has no answer for the new password, the second
    // none for its repetition; both must leave the password and the short name untouched.
    for (const QStringList& answers :
         {QStringList{"p2", "zl3", "赵六三"}, QStringList{"p2", "zl3", "赵六三", "p3"}}) {
        prompts.textAnswers = answers;
        reg.ChangeButton->click();
        QCOMPARE(one(db, "select 密码 from 科室 where id=?", {id}).toString(), changed);
        QCOMPARE(one(db, "select count(*) from 科室 where 用户简称='zl3'").toInt(), 0);
    }
}

// "…" and "返回": the account chosen before stays chosen, also under the short name it was just
// given, so its password logs in.
void TestAccounts::accountsDialogKeepsTheChosenAccount() {
    STATION();
    st.enrolAs("一室", "内镜科");
    addUser(db, "内镜科", "张三", "zs", HashPassword("zs1"), {1, 0, 0, 0, 0, 0, 0});
    addUser(db, "内镜科", "赵六", "zl", HashPassword("p1"), {1, 0, 0, 0, 0, 0, 0});
    // The order of the rounds matters: both start from zl, which the second renames to zl6 with
    // the password p6. The first just goes back and leaves the account as it was.
    for (const char* round : {"back", "changed"}) {
        const bool change = QByteArray(round) == "changed";
        // init() runs once for a table row and not for each round, so the operator of the first
        // round has to be cleared here.
        Operator() = OperatorState{};
        TUserLoginForm login(db);
        login.show();
        login.UserJiancheng->setCurrentText("zl");
        login.UserJianchengChange();
        QCOMPARE(login.UserNameEdit->currentText(), QString("赵六"));
        whenModal([&](QWidget* w) {
            auto* reg = qobject_cast<TUserRegForm*>(w);
            QVERIFY(reg);
            if (change) {
                prompts.textAnswers = {"p1", "zl6", "赵六", "p6", "p6"};
                reg->ChangeButton->click();
            }
            reg->BackButton->click();
        });
        login.SpeedButton1->click();
        QCOMPARE(login.UserJiancheng->currentText(), QString(change ? "zl6" : "zl"));
        QCOMPARE(login.UserNameEdit->currentText(), QString("赵六"));
        // Drops the prompts of the accounts dialog, so that the search below sees only what the
        // login itself reported.
        prompts.shown.clear();
        login.pwdyzedt->setText(change ? "p6" : "p1");
        login.YanZhengButton->click();
        QVERIFY2(!prompts.sawText("密码验证错误"), qPrintable(prompts.texts().join('|')));
        QCOMPARE(Operator().OperatorName, QString("赵六"));
    }
}

// Supplies main() with a QApplication, which the forms need. The moc file has to be included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAccounts)
#include "test_accounts.moc"
