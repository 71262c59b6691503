// Specimens, the pathology serial, the pathology list's search, flags, submission and marking, and
// the cell counter's key table.
#include "core/datalink.h"
#include "core/daylog.h"
#include "core/db/record.h"
#include "core/db/routines.h"
#include "core/db/schema.h"
#include "core/dm.h"
#include "core/examinhand.h"
#include "dbfixture.h"
#include "mainformpeers.h"
#include "patients/cellcounter.h"
#include "patients/cellcounterform.h"
#include "patients/pathologyrequests.h"
#include "patients/specimenform.h"
#include "patients/specimens.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

using namespace sdtest;

// The data tables carry lists of these types through addColumn and QFETCH, which store values in
// QVariant, so the element types must be declared metatypes. The macro specialises a Qt template
// and therefore has to stay outside the unnamed namespace below.
Q_DECLARE_METATYPE(CounterKey)
Q_DECLARE_METATYPE(Specimen)

namespace {

// The tests take their dates from this value and Room sets its clock to it, so results do not
// depend on the day of the run.
const QDateTime kNow(QDate(2024, 3, 5), QTime(10, 0, 0));

// A room's data module on a fresh site database.
struct Room {
    // Member order matters here: site is built from pf, so pf must stay declared before it. If the
    // site is not ok, the constructor returns with module null and dm unset, which is why the
    // tests check site.ok() before they use dm.
    explicit Room(const QString& engine) : site(engine, pf) {
        FreshRoom(pf);
        // The day log goes into the room's own folder. specimensKeepWhatWasTyped later reads it
        // back through DayLogFileName().
        SetDayLogDir(pf.file(QStringLiteral("log")));
        if (!site.ok())
            return;
        module = std::make_unique<Tdm>();
        // dm is set before DataModuleCreate runs, so code reached from there can already go
        // through the global pointer.
        dm = module.get();
        module->DataModuleCreate();
    }
    // dm is cleared first so that nothing reaches the module through it while the module is
    // destroyed. The log directory is reset in the body because pf, which holds that directory, is
    // destroyed only after the body ends.
    ~Room() {
        dm = nullptr;
        module.reset();
        SetDayLogDir(QString());
    }
    QSqlDatabase db() const { return site.db(); }
    // Reads one named column straight from the site database, so a check does not rely on what a
    // form or a data module query currently holds.
    QStringList column(const QString& sql, const QVariantList& v, const QString& c) const {
        return QueryColumn(site.db(), sql, v, c);
    }

    // Declared first, so the fixed time is in force while the other members are built and until
    // they have been destroyed.
    FakeClock clock{kNow};
    ProgramFolder pf;
    SiteDatabase site;
    ScriptedPrompts prompts;
    std::unique_ptr<Tdm> module;
};

// Adds an examination with fixed diagnosis, biopsy site and department, and returns the id that
// specimenWindow uses as StudyId. sent is a QVariant because the tests need three states in 是否送检:
// 0, 1 and a null value.
int addExam(QSqlDatabase db, const QString& accnu, const QString& name, const QDateTime& when,
            const QVariant& sent, const QString& type = QStringLiteral("胃镜"),
            const QString& outpatient = QString()) {
    return AddStudy(db, name,
                    {{QStringLiteral("档案号"), accnu},
                     {QStringLiteral("检查日期"), when},
                     {QStringLiteral("检查类型"), type},
                     {QStringLiteral("是否送检"), sent},
                     {QStringLiteral("门诊号"), outpatient},
                     {QStringLiteral("镜下诊断"), QStringLiteral("慢性胃炎")},
                     {QStringLiteral("活检部位"), QStringLiteral("胃窦 1 块")},
                     {QStringLiteral("送检科室"), QStringLiteral("消化内科")}});
}

} // namespace

// QtTest runs each slot once per row of the table built by the _data slot of the same name. The
// database tests fetch an engine name and build their own Room, so they share no data with each
// other. summary and counterKeys work without a Room.
class TestPathology : public QObject {
    Q_OBJECT
private slots:
    void specimensKeepWhatWasTyped_data() { addEngineRows(); }
    void specimensKeepWhatWasTyped();
    void summary_data();
    void summary();
    void specimenWindow_data() { addEngineRows(); }
    void specimenWindow();
    void serialShownKeptAndUnique_data() { addEngineRows(); }
    void serialShownKeptAndUnique();
    void search_data() { addEngineRows(); }
    void search();
    void allSentThenSearch_data() { addEngineRows(); }
    void allSentThenSearch();
    void submissionValuesAndCount_data() { addEngineRows(); }
    void submissionValuesAndCount();
    void markListSent_data() { addEngineRows(); }
    void markListSent();
    void counterKeys_data();
    void counterKeys();
};

// Takes one specimen through add, reload, update and delete. The texts contain single quotes,
// which would end an SQL literal early if they were pasted into a statement unescaped, so equality
// after the reload shows that they are stored as typed.
void TestPathology::specimensKeepWhatWasTyped() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY2(r.site.ok(), qPrintable(r.site.error()));
    const QString name = QStringLiteral("O'Neil's 组织");
    QString e;
    // The order of the values is id, number, name, part, count, unit. The id passed here is -1;
    // update and delete below use the id read back in rows[0].id.
    QVERIFY2(AddSpecimen(r.db(), QStringLiteral("W1"),
                         {-1, QStringLiteral("1"), name, QStringLiteral("胃'窦"), 2, QStringLiteral("块")},
                         &e),
             qPrintable(e));
    QVERIFY(ReloadSpecimens(dm->Qry_BiaoBen, QStringLiteral("W1"), &e));
    QList<Specimen> rows = SpecimensOf(dm->Qry_BiaoBen);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].name, name);
    QCOMPARE(rows[0].part, QStringLiteral("胃'窦"));
    QCOMPARE(rows[0].count, 2);

    // Starting from a copy of the stored row means that name and count are the two values that
    // differ, giving "it's changed/3" below.
    Specimen changed = rows[0];
    changed.name = QStringLiteral("it's changed");
    changed.count = 3;
    QVERIFY2(UpdateSpecimen(r.db(), rows[0].id, changed, &e), qPrintable(e));
    QCOMPARE(r.column(QStringLiteral("SELECT 标本名称 || '/' || 数量 AS x FROM 送检标本"), {},
                      QStringLiteral("x")),
             QStringList{QStringLiteral("it's changed/3")});

    QVERIFY2(DeleteSpecimen(r.db(), rows[0].id, &e), qPrintable(e));
    // DeleteSpecimen works on the connection while SpecimensOf reads the data module's query, so
    // the query is reloaded before it is expected to be empty.
    QVERIFY(ReloadSpecimens(dm->Qry_BiaoBen, QStringLiteral("W1"), &e));
    QVERIFY(SpecimensOf(dm->Qry_BiaoBen).isEmpty());

    // Every statement went to the day log with its prefix.
    QFile log(DayLogFileName());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Deleting has two prefixes, one for the current id and one for the statement. The literals
    // are decoded as UTF-8 to match the decoded log text.
    for (const char* prefix :
         {"增加活检部位sql:", "修改活检部位sql:", "删除当前id:", "删除活检部位sql:", "刷新活检部位sql:"})
        QVERIFY2(text.contains(QString::fromUtf8(prefix)), prefix);
}

// The replaces column is the rule that protects a typed 活检部位. An empty list replaces it only when
// a specimen was deleted; without that condition, opening and closing the window on an examination
// without specimens would wipe the text.
void TestPathology::summary_data() {
    QTest::addColumn<QList<Specimen>>("rows");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<bool>("replaces");
    // The summary takes part, count and unit and leaves out number and name: this row gives "胃窦 1
    // 块" and the next "胃体 2 块", joined by a blank.
    const Specimen a{1, "1", "活检组织", "胃窦", 1, "块"};
    const Specimen b{2, "2", "活检组织", "胃体", 2, "块"};
    QTest::newRow("two rows") << QList<Specimen>{a, b} << QStringLiteral("胃窦 1 块 胃体 2 块") << false
                              << true;
    QTest::newRow("none, none deleted") << QList<Specimen>{} << QString() << false << false;
    QTest::newRow("none, the last deleted") << QList<Specimen>{} << QString() << true << true;
}

void TestPathology::summary() {
    QFETCH(QList<Specimen>, rows);
    QFETCH(QString, expected);
    QFETCH(bool, deleted);
    QFETCH(bool, replaces);
    QCOMPARE(SpecimenSummary(rows), expected);
    QCOMPARE(SummaryReplacesBiopsySites(int(rows.size()), deleted), replaces);
}

// Follows one window through untouched closing, editing, saving, a refused save, an outage and the
// templates. The sections build on each other: later ones rely on the specimens, the serial and
// the examination in hand left by earlier ones, so they cannot be reordered freely.
void TestPathology::specimenWindow() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY2(r.site.ok(), qPrintable(r.site.error()));
    const int study = addExam(r.db(), QStringLiteral("W7"), QStringLiteral("张三"), kNow, 0);
    QVERIFY(study > 0);
    // addExam stores "胃窦 1 块", which has the same form as a summary. A different text is put in
    // its place so that an unwanted overwrite would show.
    QSqlQuery q(r.db());
    QVERIFY(
        q.exec(QStringLiteral("UPDATE 检查信息 SET 活检部位 = '手写部位' WHERE StudyId = %1").arg(study)));

    // The window works on the examination in hand.
    HeldExam held;
    QString e;
    // TakeStudyMarks fills held for this room. Hold has to come before the first open(), because
    // SetStudy is given the binding that BindToExamInHand makes from the held examination.
    QVERIFY2(TakeStudyMarks(r.db(), study, QStringLiteral("胃镜一室"), false, true, &held, &e),
             qPrintable(e));
    held.PatientName = QStringLiteral("张三");
    ExamInHand().Hold(held);
    TFormSongJianBiaoBen form;
    // The same room name as in the marks above. Saving is refused later, once LastEditRoom names
    // another room.
    form.SetRoom(QStringLiteral("胃镜一室"));
    // Counts the writes of the summary: still 0 after the untouched close, 1 after the save.
    QSignalSpy written(&form, &TFormSongJianBiaoBen::BiopsySitesWritten);
    // Binds to the examination in hand anew at every opening. A failing QTRY_VERIFY returns from
    // this lambda, not from the test function, though the test is still recorded as failed.
    auto open = [&] {
        form.SetStudy(BindToExamInHand(), QStringLiteral("张三"), QStringLiteral("胃镜"),
                      QStringLiteral("45"), QStringLiteral("男"));
        form.show();
        QTRY_VERIFY(form.isVisible());
    };
    open();
    QCOMPARE(form.LblName->text(), QStringLiteral("张三"));
    QCOMPARE(form.EdtBBUnit->text(), QStringLiteral("块"));
    // The seeded template of the type: name-part-unit.
    QCOMPARE(form.ListTemplates->count(), 1);
    QCOMPARE(form.ListTemplates->item(0)->text(), QStringLiteral("活检组织-胃窦-块"));
    // No serial has been stored for this examination yet, and the window still offers one on
    // opening.
    QVERIFY(!form.EdtBLSQDLSNo->text().isEmpty());

    // Closing without specimens (none deleted) leaves the typed 活检部位.
    form.reject();
    QCOMPARE(written.count(), 0);
    QCOMPARE(r.column(QStringLiteral("SELECT 活检部位 FROM 检查信息 WHERE StudyId = ?"), {study},
                      QStringLiteral("活检部位")),
             QStringList{QStringLiteral("手写部位")});

    open();
    // The number field gets "x" on each round, yet three specimens are added and the number
    // offered next is 4, so numbering does not depend on a number having been typed.
    for (const char* part : {"胃窦", "胃体", "胃角"}) {
        form.EdtBBNum->setText(QStringLiteral("x"));
        form.EdtBBName->setText(QStringLiteral("活检组织"));
        form.EdtBBPart->setText(QString::fromUtf8(part));
        form.EdtBBCont->setText(QStringLiteral("1"));
        form.AddClick();
    }
    QCOMPARE(form.Specimens().size(), 3);
    // Row 0 is the seeded 活检组织-胃窦-块. It fills the part and sets the quantity to 1, and with three
    // specimens listed the number becomes 3 + 1 = 4.
    form.TemplateClick(0);
    QCOMPARE(form.EdtBBNum->text(), QStringLiteral("4"));
    QCOMPARE(form.EdtBBPart->text(), QStringLiteral("胃窦"));
    QCOMPARE(form.EdtBBCont->text(), QStringLiteral("1"));
    // Changing the second specimen through the pop-up.
    form.DBGrid1->setCurrentCell(1, 1);
    // Index 1 is the second specimen, 胃体. The row is made current and clicked before editing
    // starts; BtnAdd then stays disabled until SaveEditClick ends the edit. The quantity goes from
    // 1 to 2.
    form.GridClick(1);
    form.EditRowClick();
    QVERIFY(!form.BtnAdd->isEnabled());
    form.EdtBBCont->setText(QStringLiteral("2"));
    form.SaveEditClick();
    QVERIFY(form.BtnAdd->isEnabled());
    // Deleting the third.
    form.DBGrid1->setCurrentCell(2, 1);
    // Removes 胃角 at index 2, so the summary expected after saving is made of 胃窦 with 1 and 胃体 with
    // 2.
    form.DeleteRowClick();
    QCOMPARE(form.Specimens().size(), 2);
    // Read before the window closes, to compare it with the serial that the save leaves in the
    // database.
    const QString serial = form.EdtBLSQDLSNo->text();
    form.BtnSaveExit->click();
    QCOMPARE(written.count(), 1);
    QCOMPARE(r.column(QStringLiteral("SELECT 活检部位 FROM 检查信息 WHERE StudyId = ?"), {study},
                      QStringLiteral("活检部位")),
             QStringList{QStringLiteral("胃窦 1 块 胃体 2 块")});
    QCOMPARE(ReadSavedSerial(r.db(), QStringLiteral("W7")), serial);

    // When another room took the examination meanwhile the summary is refused with that room named.
    QVERIFY(q.exec(QStringLiteral("UPDATE 检查信息 SET LastEditRoom = '肠镜室', WeriteReportStatus = 1 WHERE "
                                  "StudyId = %1")
                       .arg(study)));
    // The serial changed with it is not written either; the operator closes without them.
    open();
    // Earlier prompts are dropped so that sawText can match only those raised from here on.
    r.prompts.shown.clear();
    form.DBGrid1->setCurrentCell(0, 1);
    // Removing the first row changes what the summary would say. The unchanged 活检部位 below is
    // therefore the result of the refusal and not of an identical text.
    form.DeleteRowClick();
    form.EdtBLSQDLSNo->setText(QStringLiteral("S-未写"));
    // The answer is queued before reject() because the question is asked inside that call. No
    // closes the window and gives up both the serial and the summary.
    r.prompts.buttonAnswers << QMessageBox::No;
    form.reject();
    QVERIFY(r.prompts.sawText(StaleSaveText(QStringLiteral("肠镜室"))));
    QVERIFY(!form.isVisible());
    QCOMPARE(r.column(QStringLiteral("SELECT 活检部位 FROM 检查信息 WHERE StudyId = ?"), {study},
                      QStringLiteral("活检部位")),
             QStringList{QStringLiteral("胃窦 1 块 胃体 2 块")});
    QCOMPARE(ReadSavedSerial(r.db(), QStringLiteral("W7")), serial);

    // With the server stopped "保存并退出" writes nothing and keeps the window with what it shows;
    // once the server is back the same press writes both.
    QVERIFY(q.exec(
        QStringLiteral("UPDATE 检查信息 SET LastEditRoom = '胃镜一室' WHERE StudyId = %1").arg(study)));
    // LastEditRoom names this room again, so saving is no longer refused, and the next failure
    // comes from the outage alone.
    open();
    form.EdtBLSQDLSNo->setText(QStringLiteral("S-9"));
    {
        // The outage lasts as long as this object. The closing brace ends it, so the second click
        // on BtnSaveExit below finds the server back.
        sdtest::DatabaseOutage outage({dm->mainConnection()});
        r.prompts.shown.clear();
        form.BtnSaveExit->click();
        QVERIFY2(r.prompts.sawText(QStringLiteral("流水号和活检部位没有保存")),
                 qPrintable(r.prompts.texts().join('|')));
        QVERIFY(r.prompts.sawText(QStringLiteral("无法连接数据库")));
        QVERIFY(form.isVisible());
        // The typed serial has to survive the failed save, because the next press writes it
        // without retyping.
        QCOMPARE(form.EdtBLSQDLSNo->text(), QStringLiteral("S-9"));
    }
    form.BtnSaveExit->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(ReadSavedSerial(r.db(), QStringLiteral("W7")), QStringLiteral("S-9"));

    // Templates: saved with quantity 1; "删除" takes every template of the type with the chosen
    // one's name and part (one saved twice goes at once), whatever "-" their texts hold.
    open();
    // The list shows name, part and unit joined by "-", so this template reads 活检-组织-胃-窦-块.
    // Splitting that text at "-" gives five pieces instead of three, so a deletion that relied on
    // it would look for the wrong name and part.
    form.EdtBBName->setText(QStringLiteral("活检-组织"));
    form.EdtBBPart->setText(QStringLiteral("胃-窦"));
    form.EdtBBUnit->setText(QStringLiteral("块"));
    form.SaveTemplateClick();
    form.SaveTemplateClick();
    // One seeded template and two identical new ones. Row 1 is one of the new pair, and deleting
    // it brings the count from 3 to 1.
    QCOMPARE(form.ListTemplates->count(), 3);
    form.ListTemplates->setCurrentRow(1);
    form.DeleteTemplateClick();
    QCOMPARE(form.ListTemplates->count(), 1);
    QCOMPARE(form.ListTemplates->item(0)->text(), QStringLiteral("活检组织-胃窦-块"));
    form.reject();
}

// Covers three rules of the serial: a stored one is shown again, a failed draw leaves the shown
// one alone, and simultaneous draws differ.
void TestPathology::serialShownKeptAndUnique() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY2(r.site.ok(), qPrintable(r.site.error()));
    QString e;
    QVERIFY(StoreSerial(r.db(), QStringLiteral("S-17"), QStringLiteral("W2"), &e));
    TFormSongJianBiaoBen form;
    // Only the accession is filled in, which is enough for the window to find the S-17 stored for
    // W2.
    BoundStudy w2;
    w2.Accession = QStringLiteral("W2");
    form.SetStudy(w2, QStringLiteral("李四"), QStringLiteral("胃镜"), QStringLiteral("50"),
                  QStringLiteral("女"));
    form.show();
    QTRY_VERIFY(form.isVisible());
    QCOMPARE(form.EdtBLSQDLSNo->text(), QStringLiteral("S-17"));
    // A draw that fails keeps the shown serial and says so.
    QSqlQuery q(r.db());
    // Without the counter table the next draw has to fail. The table is created again below,
    // before the two threads start.
    QVERIFY(q.exec(QStringLiteral("DROP TABLE 病理流水计数")));
    form.AutoSerialClick();
    QCOMPARE(form.EdtBLSQDLSNo->text(), QStringLiteral("S-17"));
    QVERIFY(r.prompts.sawText(QStringLiteral("自动生成流水号出错，请手动输入流水号")));
    form.reject();
    QVERIFY(q.exec(
        QStringLiteral("CREATE TABLE 病理流水计数 (流水日期 varchar(10) PRIMARY KEY, lastNo integer)")));

    // Two rooms drawing at once never get the same serial of the day.
    constexpr int rounds = 15;
    // Both threads may add to errors, so it is atomic. Each thread appends to its own element of
    // drawn, which needs no lock and is read only after the joins.
    std::atomic<int> errors{0};
    QStringList drawn[2];
    auto room = [&](int which) {
        const QString name = QStringLiteral("serialroom%1").arg(which);
        {
            // The inner block lets c go out of scope before removeDatabase, since Qt requires that
            // no QSqlDatabase copy still refers to a connection being removed. Each thread opens a
            // connection of its own because a Qt SQL connection may be used only in the thread
            // that created it.
            QString err;
            if (!OpenDataLink(r.site.link(), name, &err)) {
                ++errors;
                return;
            }
            QSqlDatabase c = QSqlDatabase::database(name);
            for (int i = 0; i < rounds; ++i) {
                // Every draw is for a different accession, from R0-0 to R1-14, so no draw can be
                // answered with a serial already kept for the same one. The recreated table is
                // empty, so the race includes the first number of the day.
                const QString s = Fn_GetBLSQDLiuShuiNo(c, QStringLiteral("R%1-%2").arg(which).arg(i), &err);
                if (s.isEmpty())
                    ++errors;
                else
                    drawn[which] << s;
            }
            c.close();
        }
        QSqlDatabase::removeDatabase(name);
    };
    std::thread t0(room, 0), t1(room, 1);
    t0.join();
    t1.join();
    QCOMPARE(errors.load(), 0);
    QStringList all = drawn[0] + drawn[1];
    // A serial drawn twice would shrink the list below 2 * 15 = 30.
    all.removeDuplicates();
    QCOMPARE(all.size(), 2 * rounds);
}

// Places seven examinations in and around one day and runs five criteria over them, comparing the
// order as well as the members of the list.
void TestPathology::search() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY2(r.site.ok(), qPrintable(r.site.error()));
    const QDate day = kNow.date();
    addExam(r.db(), QStringLiteral("A0"), QStringLiteral("零"), QDateTime(day, QTime(9, 0)), 0);
    addExam(r.db(), QStringLiteral("A1"), QStringLiteral("空"), QDateTime(day, QTime(9, 5)), QVariant());
    addExam(r.db(), QStringLiteral("A2"), QStringLiteral("送"), QDateTime(day, QTime(9, 10)), 1);
    // Fifteen seconds before midnight: a period that ended at 23:59:00 would lose this one. A5,
    // one second before the day, and A6, exactly at the next midnight, must both stay out.
    addExam(r.db(), QStringLiteral("A3"), QStringLiteral("晚"), QDateTime(day, QTime(23, 59, 45)), 0);
    addExam(r.db(), QStringLiteral("A4"), QStringLiteral("肠"), QDateTime(day, QTime(11, 0)), 0,
            QStringLiteral("肠镜"), QStringLiteral("MZ9"));
    addExam(r.db(), QStringLiteral("A5"), QStringLiteral("昨"), QDateTime(day.addDays(-1), QTime(23, 59, 59)),
            0);
    addExam(r.db(), QStringLiteral("A6"), QStringLiteral("明"), QDateTime(day.addDays(1), QTime(0, 0)), 0);

    // sent false selects examinations with 0 as well as with a null value in 是否送检. A person or
    // outpatient left as {} adds no condition.
    struct Case {
        const char* name;
        QString type;
        bool sent;
        QString person, outpatient;
        QStringList expected;
    };
    // The expected order is by examination time and not by 档案号: A4 at 11:00 comes before A3 at
    // 23:59:45.
    const QList<Case> cases = {
        {"not sent lists 0 and empty, 23:59:45 too", kAnyExamType, false, {}, {}, {"A0", "A1", "A4", "A3"}},
        {"sent", kAnyExamType, true, {}, {}, {"A2"}},
        {"type", QStringLiteral("肠镜"), false, {}, {}, {"A4"}},
        {"name", kAnyExamType, false, QStringLiteral("空"), {}, {"A1"}},
        {"outpatient number", kAnyExamType, false, {}, QStringLiteral("MZ9"), {"A4"}},
    };
    for (const Case& c : cases) {
        PathologyCriteria crit;
        PathologyDayPeriod(day, &crit.from, &crit.to);
        crit.examType = c.type;
        crit.sent = c.sent;
        crit.name = c.person;
        crit.outpatientNo = c.outpatient;
        QString e;
        QVERIFY2(SearchPathologyList(dm->SQD_BL_Qry, crit, &e), qPrintable(e));
        QStringList got;
        // First() and Next() return whether there is a row to read, so an empty result skips the
        // loop.
        for (bool more = dm->SQD_BL_Qry.First(); more; more = dm->SQD_BL_Qry.Next())
            got << dm->SQD_BL_Qry.AsString(QStringLiteral("档案号"));
        QCOMPARE(got, c.expected);
    }
    // The search is copied to 送检病理.sql.
    QVERIFY(QFileInfo::exists(r.pf.file(QStringLiteral("送检病理.sql"))));
}

// Marks whole search results through the criteria and checks that the same search, asked for sent
// ones, finds them again.
void TestPathology::allSentThenSearch() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY2(r.site.ok(), qPrintable(r.site.error()));
    const QDate day = kNow.date();
    addExam(r.db(), QStringLiteral("B0"), QStringLiteral("王五"), QDateTime(day, QTime(8, 0)), 0);
    addExam(r.db(), QStringLiteral("B1"), QStringLiteral("王五"), QDateTime(day, QTime(8, 30)), QVariant());
    addExam(r.db(), QStringLiteral("B2"), QStringLiteral("赵六"), QDateTime(day, QTime(9, 0)), 0);
    PathologyCriteria c;
    PathologyDayPeriod(day, &c.from, &c.to);
    c.name = QStringLiteral("王五");
    QString e;
    QVERIFY(SearchPathologyList(dm->SQD_BL_Qry, c, &e));
    QCOMPARE(dm->SQD_BL_Qry.RecordCount(), 2);
    int changed = 0;
    // The criteria select the rows, not the open query. B0 with 0 and B1 with a null value both
    // match the name and count as not sent, so two rows change.
    QVERIFY2(SetSentFlagForSearch(r.db(), c, true, &changed, &e), qPrintable(e));
    QCOMPARE(changed, 2);
    // With sent left at false the search would now come back empty, because both rows have just
    // been set to 1.
    c.sent = true;
    QVERIFY(SearchPathologyList(dm->SQD_BL_Qry, c, &e));
    QStringList got;
    for (bool more = dm->SQD_BL_Qry.First(); more; more = dm->SQD_BL_Qry.Next())
        got << dm->SQD_BL_Qry.AsString(QStringLiteral("档案号")) + QLatin1Char('=') +
                   dm->SQD_BL_Qry.AsString(QStringLiteral("是否送检"));
    QCOMPARE(got, (QStringList{QStringLiteral("B0=1"), QStringLiteral("B1=1")}));
    // The examination outside the name criterion is as it was.
    QCOMPARE(r.column(QStringLiteral("SELECT 是否送检 FROM 检查信息 WHERE 档案号 = 'B2'"), {},
                      QStringLiteral("是否送检")),
             QStringList{QStringLiteral("0")});
    // "勾选" / "不勾选" of one row.
    const int b0 = StudyIdOfAccession(r.db(), QStringLiteral("B0"));
    // Addresses a single examination by StudyId, taking B0 from 1 back to 0.
    QVERIFY(SetSentFlag(r.db(), b0, false, &e));
    QCOMPARE(r.column(QStringLiteral("SELECT 是否送检 FROM 检查信息 WHERE StudyId = ?"), {b0},
                      QStringLiteral("是否送检")),
             QStringList{QStringLiteral("0")});
}

// Submits a list of two, compares the request stored for C1 column by column, and then makes both
// calls fail.
void TestPathology::submissionValuesAndCount() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY2(r.site.ok(), qPrintable(r.site.error()));
    // Built with AddStudy directly because addExam has no inpatient, health check, ward or bed
    // number. 是否送检 is not given, and the search for unsent examinations still lists C1.
    AddStudy(r.db(), QStringLiteral("钱七"),
             {{QStringLiteral("档案号"), QStringLiteral("C1")},
              {QStringLiteral("检查日期"), kNow},
              {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
              {QStringLiteral("门诊号"), QStringLiteral("MZ1")},
              {QStringLiteral("住院号"), QStringLiteral("ZY1")},
              {QStringLiteral("体检号"), QStringLiteral("TJ1")},
              {QStringLiteral("病区号"), QStringLiteral("3病区")},
              {QStringLiteral("床位号"), QStringLiteral("12")},
              {QStringLiteral("送检科室"), QStringLiteral("消化内科")},
              {QStringLiteral("镜下诊断"), QStringLiteral("胃溃疡")},
              {QStringLiteral("活检部位"), QStringLiteral("胃窦 1 块 胃体 2 块")}});
    QSqlQuery q(r.db());
    // Sex, age and age unit are columns of the patient table, so they are set there, by name.
    QVERIFY(q.exec(
        QStringLiteral("UPDATE 病人信息 SET 性别 = '女', 年龄 = 61, 年龄单位 = '岁' WHERE 姓名 = '钱七'")));
    addExam(r.db(), QStringLiteral("C2"), QStringLiteral("孙八"), kNow.addSecs(60), 0);
    PathologyCriteria c;
    PathologyDayPeriod(kNow.date(), &c.from, &c.to);
    QString e;
    QVERIFY(SearchPathologyList(dm->SQD_BL_Qry, c, &e));
    // The submitting department, its code, the doctor and the time come from this context and not
    // from the examination.
    const SubmissionContext ctx{QStringLiteral("内窥镜室"), QStringLiteral("K01"), QStringLiteral("管理员"),
                                kNow};
    SubmissionResult res = SubmitPathologyList(r.db(), dm->SQD_BL_Qry, ctx);
    QCOMPARE(res.submitted, 2);
    QCOMPARE(SubmissionMessage(res), QStringLiteral("共2例 病理申请单已提交到病理科！"));
    QVERIFY(q.exec(QStringLiteral("SELECT sAccnu, Name, Sex, Age, AgeUnit, MenZhenHao, ZhuYuanHao, "
                                  "TiJIanHao, BingQu, BedNum, LinChuangKeShi, "
                                  "LinChuangKeShiCode, SongJianKeShi, SongJianKeShiCode, SongJianDoctor, "
                                  "SongJianDoctorCode, BiaoBenName, "
                                  "BiaoBenCont, SongJianDate, SongJianTag, Itemid, LinChuangZhenDuan FROM "
                                  "病理申请单 WHERE sAccnu = 'C1'")));
    QVERIFY(q.next());
    QStringList values;
    // The 22 columns are read in the order of the SELECT. Index 18 is SongJianDate, which is
    // converted to a date and time first so that the comparison does not depend on how the engine
    // returns it.
    for (int i = 0; i < 22; ++i)
        values << (i == 18 ? DateTimeFromDb(q.value(i)).toString(Qt::ISODate) : q.value(i).toString());
    // Some values change their role on the way: 送检科室 becomes LinChuangKeShi, while SongJianKeShi
    // comes from the context; 镜下诊断 becomes LinChuangZhenDuan. The whole 活检部位 text goes into
    // BiaoBenName and is not split, so BiaoBenCont is 0 although the text mentions quantities.
    QCOMPARE(values, (QStringList{"C1",
                                  "钱七",
                                  "女",
                                  "61",
                                  "岁",
                                  "MZ1",
                                  "ZY1",
                                  "TJ1",
                                  "3病区",
                                  "12",
                                  "消化内科",
                                  "",
                                  "内窥镜室",
                                  "K01",
                                  "管理员",
                                  "",
                                  "胃窦 1 块 胃体 2 块",
                                  "0",
                                  kNow.toString(Qt::ISODate),
                                  "1",
                                  "",
                                  "胃溃疡"}));

    // A row whose call fails is named and not counted.
    QVERIFY(q.exec(QStringLiteral("DROP TABLE 病理申请单")));
    // The list is still loaded from the search above. Both rows end up in failed, so the first
    // failure does not stop the run.
    res = SubmitPathologyList(r.db(), dm->SQD_BL_Qry, ctx);
    QCOMPARE(res.submitted, 0);
    QCOMPARE(res.failed.size(), 2);
    QVERIFY(SubmissionMessage(res).startsWith(QStringLiteral("共0例")));
    QVERIFY(SubmissionMessage(res).contains(QStringLiteral("钱七(C1)")));
}

// Marks the examinations in the loaded list. The quote in D'1 tests an accession that needs
// escaping, and D3, three days earlier, is outside the list and must keep its 0.
void TestPathology::markListSent() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY2(r.site.ok(), qPrintable(r.site.error()));
    addExam(r.db(), QStringLiteral("D'1"), QStringLiteral("周九"), kNow, 0);
    addExam(r.db(), QStringLiteral("D2"), QStringLiteral("吴十"), kNow, 0);
    addExam(r.db(), QStringLiteral("D3"), QStringLiteral("郑一"), kNow.addDays(-3), 0);
    PathologyCriteria c;
    PathologyDayPeriod(kNow.date(), &c.from, &c.to);
    QVERIFY(SearchPathologyList(dm->SQD_BL_Qry, c));
    QVERIFY(MarkListSent(r.db(), dm->SQD_BL_Qry));
    QCOMPARE(r.column(QStringLiteral("SELECT 档案号 || '=' || 是否送检 AS x FROM 检查信息 ORDER BY 档案号"),
                      {}, QStringLiteral("x")),
             (QStringList{QStringLiteral("D'1=1"), QStringLiteral("D2=1"), QStringLiteral("D3=0")}));
    dm->SQD_BL_Qry.Close();
    // A closed list is reported as a failure instead of counting as nothing to mark.
    QVERIFY(!MarkListSent(r.db(), dm->SQD_BL_Qry));
}

// The blood fields end in _xp and the marrow fields in _sp. The percentages are shares of the
// total of their own smear, with two decimals.
void TestPathology::counterKeys_data() {
    QTest::addColumn<QList<CounterKey>>("blood");
    QTest::addColumn<QList<CounterKey>>("marrow");
    // field=count or field=percent as the form shows them; "" for an empty field.
    QTest::addColumn<QStringList>("shown");
    // S grows eYslxb_xp and D grows eZYLXB_xp. After S S D the total is 3, which gives 2/3 = 66.67
    // and 1/3 = 33.33. The untouched marrow count stays empty while its total shows 0.
    const CounterKey S{Qt::Key_S, false}, D{Qt::Key_D, false}, L{Qt::Key_L, false};
    QTest::newRow("blood S S D") << QList<CounterKey>{S, S, D} << QList<CounterKey>{}
                                 << QStringList{"eYslxb_xp=2",         "eZYLXB_xp=1",         "edt_xp_cont=3",
                                                "eYslxb_xp_per=66.67", "eZYLXB_xp_pec=33.33", "eYslxb_sp=",
                                                "Edt_sp_cont=0"};
    // The marrow total is 1, so its one cell is 100.00, and the blood percentages stay as they
    // were because the two totals are separate.
    QTest::newRow("marrow L after blood")
        << QList<CounterKey>{S, S, D} << QList<CounterKey>{L}
        << QStringList{"eZXFYH_sp=1", "Edt_sp_cont=1", "eZXFYH_sp_per=100.00", "eYslxb_xp_per=66.67",
                       "eZYLXB_xp_pec=33.33"};
    // The same digit counts in two different fields depending on the keypad flag, so each holds 1
    // of 2, or 50.00.
    QTest::newRow("main-row 7 and keypad 7")
        << QList<CounterKey>{{Qt::Key_7, false}, {Qt::Key_7, true}} << QList<CounterKey>{}
        << QStringList{"eSJGZH_xp=1", "eZhongYouLXB_XP=1", "eSJGZH_xp_per=50.00", "edt_xp_cont=2"};
    // press() types into eYslxb_xp, which must stay empty: the digit is taken as a counting key
    // for eSSLZY_xp and is not entered as text.
    QTest::newRow("1 in a field holding 0")
        << QList<CounterKey>{{Qt::Key_1, false}} << QList<CounterKey>{}
        << QStringList{"eSSLZY_xp=1", "eYslxb_xp=", "eSSLZY_xp_per=100.00"};
    // A key without a cell assigned must change neither the total nor a count field.
    QTest::newRow("9 counts nothing") << QList<CounterKey>{{Qt::Key_9, false}} << QList<CounterKey>{}
                                      << QStringList{"edt_xp_cont=0", "eSSLZY_xp="};
}

void TestPathology::counterKeys() {
    QFETCH(QList<CounterKey>, blood);
    QFETCH(QList<CounterKey>, marrow);
    QFETCH(QStringList, shown);
    TGuSuiXiBaoForm form;
    form.show();
    QTRY_VERIFY(form.isVisible());
    // Sends the keys to the named field as real key events, with the keypad modifier where the
    // table asks for it. If the field is missing, QVERIFY returns from the lambda before e is
    // used.
    auto press = [&](const QString& field, const QList<CounterKey>& keys) {
        QLineEdit* e = form.Field(field);
        QVERIFY(e);
        for (const CounterKey& k : keys)
            QTest::keyClick(e, Qt::Key(k.key), k.keypad ? Qt::KeypadModifier : Qt::NoModifier);
    };
    // The names cross over: with Rb_sp chosen the keys grow the _xp fields, and with Rb_xp chosen
    // they grow the _sp fields.
    form.Rb_sp->click();
    press(QStringLiteral("eYslxb_xp"), blood);
    if (!marrow.isEmpty()) {
        form.Rb_xp->click();
        // Any count field takes the key; the smear chosen decides which count grows.
        press(QStringLiteral("eSSLZY_xp"), marrow);
    }
    // Splits at the first "=", so "eYslxb_sp=" expects an empty text. Widgets are looked up by
    // object name because the list also covers totals and percentages.
    for (const QString& s : shown) {
        const QString name = s.section(QLatin1Char('='), 0, 0);
        const QString value = s.section(QLatin1Char('='), 1);
        QLineEdit* e = form.findChild<QLineEdit*>(name);
        QVERIFY2(e, qPrintable(name));
        QCOMPARE(e->text(), value);
    }
}

// QTEST_MAIN supplies the application object that the windows need. The moc include is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestPathology)
#include "test_pathology.moc"
