// The registration list of the outside registration system: the search, the departments, the
// called registration, the take-over into the patient form and the hand-over store, on both engines.
#include "core/datalink.h"
#include "core/db/record.h"
#include "core/db/schema.h"
#include "core/dm.h"
#include "core/mainvalues.h"
#include "dbfixture.h"
#include "fakes/registrationsystem.h"
#include "noregistrationhost.h"
#include "patients/dengjiform.h"
#include "patients/handover.h"
#include "patients/patientform.h"
#include "patients/registrationlist.h"
#include "platform/windowmessages.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

namespace {

// The rows, the search bounds and the fake clock in ListSite are built on this one fixed day. Only
// with all three on the same day do the window's default dates find the rows, so move them
// together.
const QDate kToday(2024, 3, 5);

// One row to insert, with only the columns that the searches tell apart. insertRegistrations
// derives the remaining columns from the number. Each row has either an outpatient or an inpatient
// number, never both, because that number is its tag in the expected lists.
struct Reg {
    const char *name, *sex, *age, *unit, *dept, *outpatient, *inpatient;
    // The stored state behind the names the search offers: 0 is 登记, 1 is 预约 and 2 is 检查, as the
    // state rows of searchCriteria_data expect.
    int state;
    QDateTime registered;
    const char* modality;
};

// Registrations around today (2024-03-05): the day's first and last moments, the days beside it,
// another modality, a "%" and a Latin name.
const QList<Reg>& registrations() {
    // The expected lists follow the registered time and not the order here: MZ6 is inserted sixth,
    // yet a search over three days expects it first. The last row lies inside today and differs by
    // its modality, so only the modality can keep it out of a result. A row added for today
    // changes nearly every expected list and the row counts in the window test.
    static const QList<Reg> regs = {
        {"张三", "男", "45", "岁", "胃镜", "MZ1", "", 0, QDateTime(kToday, QTime(0, 0)), "ES"},
        {"李四", "女", "30", "岁", "肠镜", "MZ2", "", 1, QDateTime(kToday, QTime(8, 0)), "ES"},
        {"王小明", "男", "8", "月", "胃镜", "", "ZY3", 2, QDateTime(kToday, QTime(9, 0)), "ES"},
        {"赵%五", "女", "50", "岁", "胃镜", "MZ4", "", 0, QDateTime(kToday, QTime(10, 0)), "ES"},
        {"Anna Lee", "女", "33", "岁", "肠镜", "MZ5", "", 0, QDateTime(kToday, QTime(23, 59, 59, 900)), "ES"},
        {"张三", "男", "45", "岁", "胃镜", "MZ6", "", 0, QDateTime(kToday.addDays(-1), QTime(23, 59, 59)),
         "ES"},
        {"张三", "男", "45", "岁", "胃镜", "MZ7", "", 0, QDateTime(kToday.addDays(1), QTime(0, 0)), "ES"},
        {"张三", "男", "45", "岁", "超声", "MZ8", "", 0, QDateTime(kToday, QTime(11, 0)), "US"},
    };
    return regs;
}

// Inserts the rows one by one and stops at the first failure with the driver's text as a warning.
// The false it returns ends up in ListSite::opened, which the tests check before anything else.
bool insertRegistrations(QSqlDatabase db) {
    for (const Reg& r : registrations()) {
        QSqlQuery q(db);
        // The placeholders are positional: the 24 columns here and the 24 values bound below must
        // stay in the same order. A new column needs its name, its question mark and its value at
        // the same position.
        q.prepare(QStringLiteral(
            "INSERT INTO 登记信息 (Accnu, brxm, sex, Age, AgeUnit, ksmc, menzhenhao, ZhuYuanHao, JCState, "
            "DJ_date, "
            "modality, BingQu, Bed_Hao, FeiBie, PatientID, FullHisNo, phone, ybkh, Address, lczz, idcardno, "
            "sq_keshi, sq_doctor, Lczd) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?)"));
        // The row's own number, the inpatient one where the outpatient one is empty, so 王小明 gets
        // ZY3. It is worked into the derived columns to make their values differ by row and by
        // column: 李四 gets P-MZ2 as PatientID and H-MZ2 as FullHisNo. A take-over that mixes up two
        // columns or two rows therefore shows.
        const QString n = QString::fromLatin1(r.outpatient).isEmpty() ? QString::fromLatin1(r.inpatient)
                                                                      : QString::fromLatin1(r.outpatient);
        for (const QVariant& v : QVariantList{QStringLiteral("DJ-") + n,
                                              QString::fromUtf8(r.name),
                                              QString::fromUtf8(r.sex),
                                              QString::fromUtf8(r.age),
                                              QString::fromUtf8(r.unit),
                                              QString::fromUtf8(r.dept),
                                              QString::fromLatin1(r.outpatient),
                                              QString::fromLatin1(r.inpatient),
                                              r.state,
                                              DbDateTime(r.registered),
                                              QString::fromLatin1(r.modality),
                                              QStringLiteral("三病区 ") + n,
                                              QStringLiteral("床") + n,
                                              QStringLiteral("医保"),
                                              QStringLiteral("P-") + n,
                                              QStringLiteral("H-") + n,
                                              QStringLiteral("139-") + n,
                                              QStringLiteral("YB-") + n,
                                              QStringLiteral("地址") + n,
                                              QStringLiteral("主诉") + n,
                                              QStringLiteral("BL-") + n,
                                              QStringLiteral("消化内科"),
                                              QStringLiteral("刘医生"),
                                              QStringLiteral("诊断") + n})
            q.addBindValue(v);
        if (!q.exec()) {
            qWarning() << q.lastError().text();
            return false;
        }
    }
    return true;
}

// A site with the registrations, open as mainConnection with the data module's qrydj.
struct ListSite {
    // The main values and the registration values are global to the process, so both are reset
    // here; a called registration left by an earlier test would otherwise change what the list
    // shows. The steps into opened stop at the first failure, so the link is opened only on a
    // database that holds the rows.
    explicit ListSite(const QString& engine) : site(engine, pf) {
        ResetMainValues();
        registrationValues() = RegistrationValues();
        QString e;
        opened = site.ok() && insertRegistrations(site.db()) &&
                 OpenDataLink(site.link(), QStringLiteral("mainConnection"), &e);
    }
    ~ListSite() {
        // This body runs before the members are destroyed, so mainConnection is closed while the
        // site and its folder still exist. The false keeps the lookup from opening the connection
        // again. Removing the name frees it for the next data row, which builds its own ListSite
        // under the same name.
        QSqlDatabase::database(QStringLiteral("mainConnection"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("mainConnection"));
    }
    // The brxm and menzhenhao/ZhuYuanHao of the statement's rows, as "name/number".
    QStringList rows(const RegistrationStatement& st) {
        // Runs the statement on mainConnection with its values bound apart from the SQL. A
        // statement that fails comes back as a single "error: ..." entry, so the comparison in the
        // test prints the driver's text instead of an empty list.
        RecordSet set(QStringLiteral("mainConnection"), {});
        QString e;
        if (!set.Open(st.sql, st.values, &e))
            return {QStringLiteral("error: ") + e};
        QStringList out;
        // First() already stands on the first row, hence the loop that tests at its end; on an
        // empty result it is false and the list stays empty. Since a row has only one of the two
        // numbers, joining both columns gives just that one, as in "王小明/ZY3".
        if (set.First())
            do
                out << set.AsString(QStringLiteral("brxm")) + QLatin1Char('/') +
                           set.AsString(QStringLiteral("menzhenhao")) +
                           set.AsString(QStringLiteral("ZhuYuanHao"));
            while (set.Next());
        return out;
    }

    // Members are built in the order they are declared. The site is constructed from pf, so pf has
    // to stand above it, and it is destroyed after the site.
    sdtest::FakeClock clock{QDateTime(kToday, QTime(9, 30))};
    sdtest::ProgramFolder pf;
    sdtest::SiteDatabase site;
    sdtest::ScriptedPrompts prompts;
    bool opened = false;
};

// The neutral search that the data rows start from: one day, with 不限 in every choice and the text
// fields left empty. A test then changes only the criterion it is about.
RegistrationSearch today(const QString& state = QStringLiteral("不限")) {
    RegistrationSearch s;
    s.from = s.to = kToday;
    s.department = s.sex = s.ageUnit = QStringLiteral("不限");
    s.state = state;
    return s;
}

} // namespace

// Needed for addColumn and QFETCH to carry a RegistrationSearch. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace and before the first use of the type
// in a data column.
Q_DECLARE_METATYPE(RegistrationSearch)

class TestRegistrationList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void searchCriteria_data();
    void searchCriteria();
    void departmentsAndTheCalledRegistration_data() { sdtest::addEngineRows(); }
    void departmentsAndTheCalledRegistration();
    void takeOverFillsTheTwentyFields_data() { sdtest::addEngineRows(); }
    void takeOverFillsTheTwentyFields();
    void handOverStoreAndMessages();
    void windowDefaultsSearchAndTakeOver_data() { sdtest::addEngineRows(); }
    void windowDefaultsSearchAndTakeOver();
};

void TestRegistrationList::searchCriteria_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<RegistrationSearch>("search");
    QTest::addColumn<QStringList>("expected");
    // The five rows of today with the modality ES, by registered time. MZ6 and MZ7 fall out by
    // their day, MZ8 by its modality. Anna Lee at 23:59:59.900 belongs to the day while MZ7 at
    // 00:00 of the next does not, so an upper bound of 23:59:59 would lose her.
    const QStringList all = {"张三/MZ1", "李四/MZ2", "王小明/ZY3", "赵%五/MZ4", "Anna Lee/MZ5"};
    for (const QString& engine : sdtest::dbEngines()) {
        // Puts the engine in front of the row's name, so a failure tells which database it came
        // from and the names stay distinct between the engines.
        auto row = [&engine](const char* name, const RegistrationSearch& s, const QStringList& expected) {
            QTest::newRow(qPrintable(engine + QLatin1Char(' ') + QString::fromUtf8(name)))
                << engine << s << expected;
        };
        // Nothing changed: the whole day, men and women, grown-ups and the baby, no other modality.
        row("不限 everywhere: whole day", today(), all);
        // An empty choice has to act like 不限. Taken as a value to compare with, it would look for
        // rows with an empty department and find none.
        RegistrationSearch s = today();
        s.department = QString(); // no entry chosen
        s.sex = QString();
        s.ageUnit = QString();
        row("no entry chosen adds nothing", s, all);
        row("state 登记 is 0", today(QStringLiteral("登记")), {"张三/MZ1", "赵%五/MZ4", "Anna Lee/MZ5"});
        row("state 预约 is 1", today(QStringLiteral("预约")), {"李四/MZ2"});
        row("state 检查 is 2", today(QStringLiteral("检查")), {"王小明/ZY3"});
        s = today();
        s.department = QStringLiteral("肠镜");
        row("department", s, {"李四/MZ2", "Anna Lee/MZ5"});
        s = today();
        // The blanks around the typed text are dropped and the rest is looked for inside the name.
        // Compared as typed, " 三 " would not be found in 张三.
        s.name = QStringLiteral(" 三 ");
        row("name fragment", s, {"张三/MZ1"});
        // As a wildcard, "%" would match all five names; as a plain character it is only in 赵%五.
        s.name = QStringLiteral("%");
        row("name with % taken literally", s, {"赵%五/MZ4"});
        // As a wildcard, "_" would match every name that has at least one character. No name
        // contains the character itself, so nothing is expected.
        s.name = QStringLiteral("_");
        row("name with _ taken literally", s, {});
        s.name = QStringLiteral("aNNa");
        row("name without regard to case", s, {"Anna Lee/MZ5"});
        s = today();
        s.sex = QStringLiteral("男");
        row("sex", s, {"张三/MZ1", "王小明/ZY3"});
        s = today();
        s.age = QStringLiteral("8");
        row("age", s, {"王小明/ZY3"});
        s = today();
        // The unit is a criterion of its own next to the age: 王小明 is 8 月 old and is the one row
        // that 岁 leaves out.
        s.ageUnit = QStringLiteral("岁");
        row("age unit", s, {"张三/MZ1", "李四/MZ2", "赵%五/MZ4", "Anna Lee/MZ5"});
        s = today();
        s.outpatientNo = QStringLiteral("MZ4");
        row("outpatient number", s, {"赵%五/MZ4"});
        s = today();
        s.inpatientNo = QStringLiteral("ZY3");
        row("inpatient number", s, {"王小明/ZY3"});
        s = today();
        // From 2024-03-04 to 2024-03-06. MZ6 is one second before midnight of the first day and
        // MZ7 is the first moment of the last day, and both count. The state 登记 leaves out 李四 and
        // 王小明.
        s.from = kToday.addDays(-1);
        s.to = kToday.addDays(1);
        s.state = QStringLiteral("登记");
        row("date bounds are whole days", s,
            {"张三/MZ6", "张三/MZ1", "赵%五/MZ4", "Anna Lee/MZ5", "张三/MZ7"});
        // The criteria narrow each other: 胃镜 and 登记 leave MZ1 and MZ4, and the name, the sex, the
        // age and the number each fit only MZ1 of these two.
        s = today(QStringLiteral("登记"));
        s.department = QStringLiteral("胃镜");
        s.name = QStringLiteral("张");
        s.sex = QStringLiteral("男");
        s.age = QStringLiteral("45");
        s.ageUnit = QStringLiteral("岁");
        s.outpatientNo = QStringLiteral("MZ1");
        row("every criterion at once", s, {"张三/MZ1"});
        // Pasted into the SQL, this text would close the quoted number and add a condition that is
        // true for every row. Bound as a value it is a number that no row has.
        s.outpatientNo = QStringLiteral("MZ1' OR '1'='1");
        row("a quote is a value", s, {});
    }
}

void TestRegistrationList::searchCriteria() {
    QFETCH(QString, engine);
    QFETCH(RegistrationSearch, search);
    QFETCH(QStringList, expected);
    ListSite s(engine);
    // When this check fails it returns from the test, and the destructor of ListSite still removes
    // the connection, so the next data row starts from a free name.
    QVERIFY(s.opened);
    const RegistrationStatement st = MakeRegistrationSearch(search);
    // A quote in the statement is accepted only together with the escape clause of the name
    // search. For a statement without that clause, a value written into the SQL as a quoted
    // literal fails here, even where it would find the right rows. The SQL is printed on failure.
    QVERIFY2(!st.sql.contains(QLatin1Char('\'')) || st.sql.contains(QStringLiteral("ESCAPE '\\'")),
             qPrintable(st.sql));
    // The comparison covers the order of the rows as well as their content.
    QCOMPARE(s.rows(st), expected);
}

void TestRegistrationList::departmentsAndTheCalledRegistration() {
    QFETCH(QString, engine);
    ListSite s(engine);
    QVERIFY(s.opened);
    // 胃镜 occurs in several rows of the day but is listed once, and 超声 is missing because its only
    // row has another modality. 肠镜 stands before 胃镜 although the day's earliest row is 胃镜, so the
    // order is not that of registration.
    QCOMPARE(RegistrationDepartments(s.site.db(), kToday),
             QStringList({QStringLiteral("不限"), QStringLiteral("肠镜"), QStringLiteral("胃镜")}));
    // On a day without registrations the list is wholly empty; even the 不限 entry is not added.
    QCOMPARE(RegistrationDepartments(s.site.db(), kToday.addDays(5)), QStringList());

    QSqlQuery q(s.site.db());
    // The insert sets no id, the database assigns it, so the test has to read it back and not
    // assume a number.
    QVERIFY(q.exec(QStringLiteral("SELECT id FROM 登记信息 WHERE menzhenhao = 'MZ2'")) && q.next());
    const QString called = q.value(0).toString();
    // Releases the result before the next statements run on the same database.
    q.finish();
    // The id is passed with a blank on each side and must still find its row.
    QCOMPARE(s.rows(MakeCalledRegistration(QLatin1Char(' ') + called + QLatin1Char(' '))),
             QStringList{"李四/MZ2"});
    // The outside system's id is text: one that is no number matches nothing, and is never SQL.
    QCOMPARE(s.rows(MakeCalledRegistration(QStringLiteral("1 OR 1=1"))), QStringList());
    // An empty id selects nothing. It must not drop the condition, which would list every
    // registration.
    QCOMPARE(s.rows(MakeCalledRegistration(QString())), QStringList());
}

void TestRegistrationList::takeOverFillsTheTwentyFields() {
    QFETCH(QString, engine);
    ListSite s(engine);
    QVERIFY(s.opened);
    RecordSet set(QStringLiteral("mainConnection"), {});
    QString e;
    QVERIFY2(
        set.Open(QStringLiteral("SELECT * FROM vDengJi WHERE menzhenhao = ?"), {QStringLiteral("MZ2")}, &e),
        qPrintable(e));
    // Filled in beforehand with what the operator may already have chosen. The exam type, the
    // model and the item have to survive the take-over, while the visit is set to 复诊 so that its
    // change to 初诊 can be seen.
    RegistrationForm f;
    f.examType = QStringLiteral("肠镜");
    f.model = QStringLiteral("电子肠镜一号");
    f.visit = QStringLiteral("复诊");
    f.itemId = QStringLiteral("C001");
    // The function gets the row as a lookup from column name to value and so does not depend on
    // the record set. There is no First() before it: the values are read from the row the set
    // stands on after Open.
    ApplyRegistrationRow([&set](const QString& c) { return set.Value(c); }, f);
    // Each pair copies the form's field as it is now, so the list has to be built after the
    // take-over. Built earlier, it would compare the old content.
    const QList<QPair<QString, QString>> expected = {{f.patientId, "P-MZ2"},
                                                     {f.hisPid, "H-MZ2"},
                                                     {f.name, "李四"},
                                                     {f.sex, "女"},
                                                     {f.age, "30"},
                                                     {f.ageUnit, "岁"},
                                                     {f.phone, "139-MZ2"},
                                                     {f.insuranceNo, "YB-MZ2"},
                                                     {f.address, "地址MZ2"},
                                                     {f.complaint, "主诉MZ2"},
                                                     {f.outpatientNo, "MZ2"},
                                                     {f.caseNo, "BL-MZ2"},
                                                     {f.visit, "初诊"},
                                                     {f.inpatientNo, ""},
                                                     {f.ward, "三病区 MZ2"},
                                                     {f.bed, "床MZ2"},
                                                     {f.feeType, "医保"},
                                                     {f.department, "消化内科"},
                                                     {f.requestingDoctor, "刘医生"},
                                                     {f.clinicalDiagnosis, "诊断MZ2"}};
    QCOMPARE(expected.size(), 20);
    // A failure prints the position in the list and the value found, so "3: 男" would mean that the
    // sex, the fourth pair, came out wrong.
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(expected[i].first == expected[i].second,
                 qPrintable(QStringLiteral("%1: %2").arg(i).arg(expected[i].first)));
    // What the registration does not carry stays as the form had it.
    QCOMPARE(f.examType, QStringLiteral("肠镜"));
    QCOMPARE(f.model, QStringLiteral("电子肠镜一号"));
    QCOMPARE(f.itemId, QStringLiteral("C001"));
}

void TestRegistrationList::handOverStoreAndMessages() {
    sdtest::ProgramFolder pf;
    // The folder is a process-wide setting and has to be set before the peer is built, since the
    // peer takes its path from HandOverStorePath().
    SetHandOverFolder(pf.file(QStringLiteral("config")));
    const sdtest::FakeRegistrationSystem peer(HandOverStorePath());
    // Without a store there is simply no id: the answer is an empty text.
    QCOMPARE(ReadHandOverRegistrationId(), QString());

    // Published into a folder that does not exist yet; the peer reads it as plain text.
    QVERIFY(PublishHandOverTargets(QStringLiteral("/run/user/1/scopedesk-x")));
    QCOMPARE(peer.ServerName(), QStringLiteral("/run/user/1/scopedesk-x"));
    // The peer's call number is 1126, while the store also holds 1125 under a key of its own. The
    // two are not interchangeable, as the last checks of this test show.
    QCOMPARE(peer.CallMessage(), 1126);
    QVERIFY(pf.read(QStringLiteral("config/ZodidAzuvEze.ini")).contains("RevHisPortMsg=1125"));

    // The peer's id survives every later publishing; an unchanged store is not written again.
    QVERIFY(peer.WriteRegistrationId(QStringLiteral(" 42 ")));
    QCOMPARE(ReadHandOverRegistrationId(), QStringLiteral("42"));
    // Both the time and the bytes are kept: equal bytes alone would also result from writing the
    // same content again. The QFileInfo is built anew for each reading because such an object may
    // keep the values it read first.
    const QDateTime written = QFileInfo(HandOverStorePath()).lastModified();
    const QByteArray before = pf.read(QStringLiteral("config/ZodidAzuvEze.ini"));
    QVERIFY(PublishHandOverTargets(QStringLiteral("/run/user/1/scopedesk-x")));
    QCOMPARE(pf.read(QStringLiteral("config/ZodidAzuvEze.ini")), before);
    QCOMPARE(QFileInfo(HandOverStorePath()).lastModified(), written);
    // A changed target does cause a write, and the id 42 that the peer stored has to come through
    // it.
    QVERIFY(PublishHandOverTargets(QStringLiteral("/run/user/1/scopedesk-y")));
    QCOMPARE(ReadHandOverRegistrationId(), QStringLiteral("42"));
    QVERIFY(peer.WriteRegistrationId(QString()));
    QCOMPARE(ReadHandOverRegistrationId(), QString());

    // A store that cannot be written is reported, not thrown.
    pf.write(QStringLiteral("blocked"), "a file, not a folder");
    // The folder's path names an existing file, so nothing can be created beneath it, whatever
    // rights the account running the tests has.
    SetHandOverFolder(pf.file(QStringLiteral("blocked")));
    QString error;
    QVERIFY(!PublishHandOverTargets(QStringLiteral("x"), &error));
    QVERIFY(!error.isEmpty());
    // Takes back the process-wide folder, which would otherwise still point into this test's
    // program folder.
    SetHandOverFolder(QString());

    // The call message, and what is someone else's.
    QVERIFY(IsRegistrationCallMessage(1126, sd::CopyDataText(QStringLiteral("1126"))));
    QVERIFY(IsRegistrationCallMessage(1126, QByteArray()));
    QVERIFY(IsRegistrationCallMessage(0, sd::CopyDataText(QStringLiteral("1126"))));
    QVERIFY(!IsRegistrationCallMessage(0, sd::CopyDataText(QStringLiteral("MAX"))));
    QVERIFY(!IsRegistrationCallMessage(1125, sd::CopyDataText(QStringLiteral("UPDATA"))));
    QVERIFY(!IsRegistrationCallMessage(0, sd::CopyDataText(QStringLiteral("11260"))));
}

void TestRegistrationList::windowDefaultsSearchAndTakeOver() {
    QFETCH(QString, engine);
    ListSite s(engine);
    QVERIFY(s.opened);
    Tdm module;
    // A global pointer to a local object. It is set back to null at the end of the test because
    // the module ends with this function.
    dm = &module;
    examTypeValues().CurrentExamType = QStringLiteral("胃镜");
    sdtest::NoRegistrationHost host;
    TPatientForm patientForm(&host);
    patientForm.PermittedTypes = {QStringLiteral("胃镜")};
    // Both variables are captured by reference, so the test can change the answer of the opener
    // between two showings and count how often the list asked for a patient form.
    bool refuse = false;
    int asked = 0;
    TDengJiForm list([&]() -> TPatientForm* {
        ++asked;
        if (refuse)
            return nullptr;
        // The opener shows the form before it hands it over; the list gets a form that is already
        // open, or null when adding is refused.
        patientForm.ShowForm(0);
        return &patientForm;
    });
    // The widgets are found by their object names, so renaming one in the form means changing it
    // here too.
    auto* grid = list.findChild<QTableView*>(QStringLiteral("DBGrid1"));
    auto box = [&list](const char* n) { return list.findChild<QComboBox*>(QString::fromLatin1(n)); };
    auto button = [&list](const char* n) { return list.findChild<QPushButton*>(QString::fromLatin1(n)); };

    QCOMPARE(list.windowTitle(), QStringLiteral("登记列表"));
    // The entries are 不限, 肠镜 and 胃镜, present before the first showing: the constructor already
    // fills the departments.
    QCOMPARE(box("Cbx_JCClass")->count(), 3);
    // "获取" before any search does nothing.
    list.ShowList();
    button("bt_GetDJinfo")->click();
    QCOMPARE(asked, 0);
    QVERIFY(list.isVisible());

    // The showing's defaults list men and women alike.
    box("Cbx_Sex")->setCurrentText(QStringLiteral("女"));
    box("Cbx_AgeUnit")->setCurrentText(QStringLiteral("月"));
    list.findChild<QLineEdit*>(QStringLiteral("Edt_Name"))->setText(QStringLiteral("张"));
    list.hide();
    list.ShowList();
    QCOMPARE(list.findChild<QDateEdit*>(QStringLiteral("DP_Start"))->date(), kToday);
    QCOMPARE(list.findChild<QDateEdit*>(QStringLiteral("DP_End"))->date(), kToday);
    QCOMPARE(box("Cbx_JCClass")->currentText(), QStringLiteral("不限"));
    QCOMPARE(box("Cbx_Sex")->currentText(), QStringLiteral("不限"));
    QCOMPARE(box("Cbx_AgeUnit")->currentText(), QStringLiteral("不限"));
    QCOMPARE(box("Cbx_State")->currentText(), QStringLiteral("登记"));
    QVERIFY(list.findChild<QLineEdit*>(QStringLiteral("Edt_Name"))->text().isEmpty());
    // The search's copy for diagnosis, in the program folder: a copy that cannot be written never
    // stops the search.
    QVERIFY(QDir().mkpath(s.pf.file(RegistrationListNames::StatementCopy)));
    button("SpeedButton5")->click();
    QCOMPARE(grid->model()->rowCount(), 3); // 张三, 赵%五, Anna Lee: the state 登记
    // With the folder gone, the same search can write its copy. The file is then read by its
    // written-out name, which holds the name as well as the content.
    QVERIFY(QDir(s.pf.file(RegistrationListNames::StatementCopy)).removeRecursively());
    button("SpeedButton5")->click();
    QCOMPARE(grid->model()->rowCount(), 3);
    QVERIFY(s.pf.read(QStringLiteral("登记组合查询.sql")).contains("vDengJi"));
    // The grid shows the registration's columns with their captions, the state by its name.
    QStringList titles;
    // Only the columns the user sees are collected. The position of a caption is used below as a
    // model column, which is right only as long as no hidden column stands before it.
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(titles.size(), RegistrationListColumns().size());
    QCOMPARE(titles.first(), QStringLiteral("序号"));
    QCOMPARE(titles.last(), QStringLiteral("检查类别"));
    const int stateColumn = int(titles.indexOf(QStringLiteral("检查状态")));
    QCOMPARE(grid->model()->index(0, stateColumn).data().toString(), QStringLiteral("登记"));

    // The name fragment, then "获取" of the row into a new patient form; the list closes.
    list.findChild<QLineEdit*>(QStringLiteral("Edt_Name"))->setText(QStringLiteral("%"));
    button("SpeedButton5")->click();
    QCOMPARE(grid->model()->rowCount(), 1);
    // The button takes over the current row, so one has to be made current first.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    button("bt_GetDJinfo")->click();
    QCOMPARE(asked, 1);
    QVERIFY(!list.isVisible());
    QVERIFY(patientForm.isVisible());
    const RegistrationForm f = patientForm.FormData();
    QCOMPARE(f.name, QStringLiteral("赵%五"));
    QCOMPARE(f.outpatientNo, QStringLiteral("MZ4"));
    QCOMPARE(f.complaint, QStringLiteral("主诉MZ4"));
    QCOMPARE(f.visit, QStringLiteral("初诊"));

    // Without the right to add, the form does not show and the list closes all the same.
    refuse = true;
    list.ShowList();
    // The cell's position is asked for after the list is shown again, so that it belongs to the
    // visible grid. The double click on it must ask for the form exactly once, which takes the
    // count from 1 to 2.
    const QPoint at = grid->visualRect(grid->model()->index(0, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(asked, 2);
    QVERIFY(!list.isVisible());

    // A called registration is what the next showing lists, also after a search of other rows.
    QSqlQuery q(s.site.db());
    // 王小明 has the state 检查, which the default 登记 would not list. That he appears shows that a
    // called registration is looked up by its id, past the default criteria and without a click on
    // the search button.
    QVERIFY(q.exec(QStringLiteral("SELECT id FROM 登记信息 WHERE ZhuYuanHao = 'ZY3'")) && q.next());
    registrationValues().CalledRegistrationId = q.value(0).toString();
    q.finish();
    list.ShowList();
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(grid->model()->index(0, 2).data().toString(), QStringLiteral("王小明"));
    patientForm.hide();
    dm = nullptr;
}

// The test builds real windows and clicks in them, so it needs the main function that creates a
// QApplication.
QTEST_MAIN(TestRegistrationList)
#include "test_registrationlist.moc"
