/*
 * Drives the registration of patients from the form down to the tables, the examination number and
 * the image folder, and checks both what a save writes and what a refused one leaves alone. Most
 * tests build a Station, which resets the program-wide values, opens a site database and owns the
 * form; newCase shows and fills the form and ok presses its save button. FakeHost stands in for
 * the main window and keeps the order of its calls, while ScriptedPrompts answers the questions
 * and records them. Others call SaveRegistration or the check functions directly, where the form
 * would only be in the way. Since the registration values outlive a form, what one showing leaves
 * behind for the next is tested as well.
 */
#include "core/datalink.h"
#include "core/db/routines.h"
#include "core/db/schema.h"
#include "core/examinhand.h"
#include "core/examtypesetup.h"
#include "core/mainvalues.h"
#include "core/paths.h"
#include "core/registrationhost.h"
#include "core/screenfit.h"
#include "core/workstation.h"
#include "dbfixture.h"
#include "patients/examnumber.h"
#include "patients/fuzhenform.h"
#include "patients/patientform.h"
#include "patients/registration.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

namespace {

// The main window's side: records the steps and runs the real mark procedures.
class FakeHost : public RegistrationHost {
public:
    // Holds the steps in the order they came, with their argument where a test needs it; the tests
    // compare positions in this list.
    QStringList calls;
    void ResetForNewCase() override { calls << QStringLiteral("reset"); }
    // Reports success without opening anything, so the registration goes on to its later steps.
    bool OpenRegisteredStudy(int studyId, const QString& dir) override {
        calls << QStringLiteral("open %1 %2").arg(studyId).arg(dir);
        return true;
    }
    void ReloadOpenStudy(int studyId) override { calls << QStringLiteral("reload %1").arg(studyId); }
    void AfterStudyOpened() override { calls << QStringLiteral("after"); }
    void EnableEditing(bool) override { calls << QStringLiteral("edit"); }
    void ChangePatientSource(int, const QString& s) override { calls << QStringLiteral("source ") + s; }
    void SendToExternalCapture(const QString& t) override { calls << QStringLiteral("capture ") + t; }
    QString MainCaption() const override { return QStringLiteral("胃镜工作站"); }
    void SetMainCaption(const QString&) override {}
    void LoadTodayList(const QString&) override { calls << QStringLiteral("list"); }
    // Reports that the row was found whatever the number is, so the list itself plays no part in
    // these tests.
    bool ChooseDayListRow(const QString& a) override {
        calls << QStringLiteral("choose ") + a;
        return true;
    }
    // The step is recorded before the procedure runs, so it is in the list even when the mark is
    // refused. The mark itself is set in the database, where the tests read it back.
    bool SetCaptureStatus(const QString& a, const QString& room) override {
        calls << QStringLiteral("cap");
        return sp_work_SetCapStatus(MainDb(), a, room);
    }
    bool SetWriteStatus(const QString& a, const QString& room) override {
        calls << QStringLiteral("write");
        return sp_work_SetWriteStatus(MainDb(), a, room);
    }
    void RefreshCapturePatient() override { calls << QStringLiteral("capture patient"); }
    void OpenChosenStudy() override { calls << QStringLiteral("open chosen"); }
    bool OpenStudyForWriting(int studyId) override {
        calls << QStringLiteral("open for writing");
        // The pair false, true takes the write mark without the capture mark, which is what gives
        // "01" in mode 2.
        return TakeStudyMarks(MainDb(), studyId, mainSettings().ThisRoomName, false, true, nullptr, nullptr);
    }
    void CancelRecordChanges() override { calls << QStringLiteral("cancel"); }
    void OpenSystemSettings(const QString& page, QWidget*) override {
        calls << QStringLiteral("settings ") + page;
    }
};

// A site open as mainConnection, the clock on 2024-03-05 and an image root in the program folder.
struct Station {
    // The program-wide values are reset before the form exists, because they would otherwise carry
    // the patient, type or settings of an earlier test row into it. The form is made last, when
    // connection, image root and current type are set.
    explicit Station(const QString& engine) : site(engine, pf) {
        ResetMainValues();
        registrationValues() = RegistrationValues();
        QString e;
        // opened stays false when the site failed or the link did not open. The tests check it
        // first, since nothing after it would mean anything.
        opened = site.ok() && OpenDataLink(site.link(), QStringLiteral("mainConnection"), &e);
        // The image root lies in the program folder of this test, so each Station has its own and
        // a test can spoil it on purpose.
        stationValues().TSavePath.local = pf.file(QStringLiteral("images"));
        examTypeValues().CurrentExamType = QStringLiteral("胃镜");
        form = std::make_unique<TPatientForm>(&host);
        form->PermittedTypes = {QStringLiteral("胃镜"), QStringLiteral("肠镜")};
    }
    // The form goes first, while its connection still exists. The second argument false fetches
    // the connection without opening it, and that temporary handle is gone before removeDatabase,
    // which wants no handle left in use.
    ~Station() {
        form.reset();
        QSqlDatabase::database(QStringLiteral("mainConnection"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("mainConnection"));
    }
    // Gives the first column of the first row. A failed statement and an empty result both give an
    // invalid QVariant, which toInt reads as 0 and toString as an empty text.
    QVariant scalar(const QString& sql) {
        QSqlQuery q(site.db());
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }
    int count(const QString& table) {
        return scalar(QStringLiteral("SELECT count(*) FROM ") + table).toInt();
    }
    // Shows the form for a new case and types a patient.
    void newCase(int mode, const QString& name = QStringLiteral("张三")) {
        // ShowForm comes first because it prepares the form for a new case; what is typed before
        // it would be lost. The mode button is clicked next: 0 is 采集+写报告, 1 is 仅采集, and any other
        // number is 仅写报告.
        form->ShowForm(0);
        form->findChild<QRadioButton*>(mode == 0   ? QStringLiteral("rrb_CW")
                                       : mode == 1 ? QStringLiteral("RRB_C")
                                                   : QStringLiteral("RRb_W"))
            ->click();
        form->findChild<QLineEdit*>(QStringLiteral("nameedt"))->setText(name);
        // A model has to be named, as the check of the choices refuses an empty one.
        form->findChild<QComboBox*>(QStringLiteral("SheBeiXH_edt"))
            ->setEditText(QStringLiteral("电子胃镜一号"));
    }
    // The tests read the tables directly after this call, so the whole save, with its questions,
    // has to be finished when click returns.
    void ok() { form->findChild<QPushButton*>(QStringLiteral("RzBitBtn1"))->click(); }

    // Members are built in the order they stand here, and the order matters: site needs pf, and
    // form needs host. The fixed time shows up in what is generated, for example 090807654 in a
    // folder name for 09:08:07.654.
    sdtest::FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(9, 8, 7, 654))};
    sdtest::ProgramFolder pf;
    sdtest::SiteDatabase site;
    // Answers are queued in buttonAnswers and textAnswers before the step that asks; what was
    // asked is kept in shown.
    sdtest::ScriptedPrompts prompts;
    sdtest::InstantWaits waits;
    bool opened = false;
    FakeHost host;
    std::unique_ptr<TPatientForm> form;
};

} // namespace

// The slots with a _data twin run once per row, mostly to cover each database engine. Those
// without rows that need a Station name sqlite themselves.
class TestRegistration : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachModeRegistersOnceAndSetsItsMarks_data();
    void eachModeRegistersOnceAndSetsItsMarks();
    void failedSaveLeavesNothingAndKeepsTheForm_data();
    void failedSaveLeavesNothingAndKeepsTheForm();
    void returningVisitAttachesToThePickedPatientOnly_data();
    void returningVisitAttachesToThePickedPatientOnly();
    void returningVisitPickerTakesOnlyThePatient_data() { sdtest::addEngineRows(); }
    void returningVisitPickerTakesOnlyThePatient();
    void textsLongerThanTheirColumnsAreRefusedByName_data();
    void textsLongerThanTheirColumnsAreRefusedByName();
    void photoGoesWithItsPatient_data();
    void photoGoesWithItsPatient();
    void lastModelComesBackOnlyForItsType_data() { sdtest::addEngineRows(); }
    void lastModelComesBackOnlyForItsType();
    void correctionKeepsTheExaminationDateAndUnloadedNumbers();
    void typeRenamedByAnotherRoomIsNoticed_data() { sdtest::addEngineRows(); }
    void typeRenamedByAnotherRoomIsNoticed();
    void registrationsOfOneInstantGetTheirOwnNewFolders_data() { sdtest::addEngineRows(); }
    void registrationsOfOneInstantGetTheirOwnNewFolders();
    void twoRoomsRegisteringAtOneInstantNeverShareAFolder_data() { sdtest::addEngineRows(); }
    void twoRoomsRegisteringAtOneInstantNeverShareAFolder();
    void changedReturningPatientIsAskedAbout_data();
    void changedReturningPatientIsAskedAbout();
    void saveModeFollowsTheCheckedButton_data();
    void saveModeFollowsTheCheckedButton();
    void checksRunInOrder_data();
    void checksRunInOrder();
    void ageRules_data();
    void ageRules();
    void ageFieldLetsTheKeyboardMoveOn();
    void sexAndAgeUnitOfferTheirEntriesOnly();
    void wardListGrowsOncePerWard();
    void nextPatientKeepsTheFeeAndTheWorkUnit();
    void freshEntriesOpenTheSettingsDialog();
    void formFitsASmallScreen();
};

void TestRegistration::eachModeRegistersOnceAndSetsItsMarks_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("mode");
    // The capture mark followed by the write mark: "10" is capture alone.
    QTest::addColumn<QString>("marks");
    // The doctor chosen for the report is stored in 打印者 when the report is written in the same
    // step, and in 记录者 in the other two modes.
    QTest::addColumn<QString>("reportDoctorColumn");
    for (const QString& engine : sdtest::dbEngines()) {
        QTest::newRow(qPrintable(engine + " 采集+写报告")) << engine << 0 << "11"
                                                           << "打印者";
        QTest::newRow(qPrintable(engine + " 仅采集")) << engine << 1 << "10"
                                                      << "记录者";
        QTest::newRow(qPrintable(engine + " 仅写报告")) << engine << 2 << "01"
                                                        << "记录者";
    }
}

void TestRegistration::eachModeRegistersOnceAndSetsItsMarks() {
    QFETCH(QString, engine);
    QFETCH(int, mode);
    QFETCH(QString, marks);
    QFETCH(QString, reportDoctorColumn);
    Station st(engine);
    QVERIFY2(st.opened, qPrintable(st.site.error()));
    // The counter of 胃镜 at 7; the other type's prefix must never appear in a 胃镜 number.
    QVERIFY(SetExamCounter(st.site.db(), QStringLiteral("胃镜"), 7));
    examTypeValues().NumberPrefix = QStringLiteral("C");
    // The patients are compared with the number before the save, so rows the site may already hold
    // do not matter.
    const int patients = st.count(QStringLiteral("病人信息"));
    st.newCase(mode);
    st.form->findChild<QComboBox*>(QStringLiteral("Cbx_BaoGaoDoc"))->setEditText(QStringLiteral("李医生"));
    st.ok();
    QVERIFY2(st.prompts.shown.isEmpty(), qPrintable(st.prompts.texts().join('|')));
    QVERIFY(!st.form->isVisible());

    QCOMPARE(st.count(QStringLiteral("病人信息")), patients + 1);
    QCOMPARE(st.count(QStringLiteral("检查信息")), 1);
    QSqlQuery q(st.site.db());
    QVERIFY(
        q.exec(QStringLiteral("SELECT 档案号, coalesce(capReportstatus, 0), coalesce(WeriteReportStatus, 0), "
                              "LastEditRoom, ImageDir, 内部编号, Modality, pid, ") +
               reportDoctorColumn + QStringLiteral(" FROM 检查信息")));
    QVERIFY(q.next());
    // The prefix W, the year and month 202403, and the counter value 7 in four digits.
    QCOMPARE(q.value(0).toString(), QStringLiteral("W2024030007"));
    QCOMPARE(q.value(1).toString() + q.value(2).toString(), marks);
    QCOMPARE(q.value(3).toString(), QStringLiteral("胃镜一室"));
    // Year, month and day as folders, then the time to the millisecond and the StudyId: study 1
    // gives \2024\03\05\090807654_1. The id keeps two examinations of one millisecond apart.
    const QString folder = QStringLiteral("\\2024\\03\\05\\090807654_%1")
                               .arg(st.scalar(QStringLiteral("SELECT StudyId FROM 检查信息")).toInt());
    QCOMPARE(q.value(4).toString(), folder);
    QCOMPARE(q.value(5).toInt(), 0);
    QCOMPARE(q.value(6).toString(), QStringLiteral("ES"));
    QCOMPARE(q.value(8).toString(), QStringLiteral("李医生"));
    // The counter holds the next number to give out: 7 was used, so 8 is stored.
    QCOMPARE(ReadExamCounter(st.site.db(), QStringLiteral("胃镜")), std::optional<qint64>(8));
    // The table holds the folder as text with backslashes; StudyFolderPath turns it into a path
    // under the image root.
    QVERIFY(QDir(StudyFolderPath(st.pf.file(QStringLiteral("images")), folder)).exists());
    // The examination must point to the new patient row, so the name is looked up through the pid
    // it stores.
    QCOMPARE(st.scalar(QStringLiteral("SELECT 姓名 FROM 病人信息 WHERE pid = %1").arg(q.value(7).toInt()))
                 .toString(),
             QStringLiteral("张三"));
    QCOMPARE(st.form->findChild<QLineEdit*>(QStringLiteral("Edt_hbSQDid"))->text().left(3),
             QStringLiteral("HN{"));
    // The date and time of the fixed clock, to the millisecond, behind the letters sN.
    QVERIFY(st.form->findChild<QLineEdit*>(QStringLiteral("Edt_hisID"))
                ->text()
                .startsWith("sN20240305090807654"));

    const QStringList& c = st.host.calls;
    // Only the combined mode takes over the main window: it is cleared before the new examination
    // is opened in it, and the capture program is told the folder, caption and number prefix.
    if (mode == 0) {
        QVERIFY(c.indexOf(QStringLiteral("reset")) <
                c.indexOf(QRegularExpression(QStringLiteral("open \\d.*"))));
        QVERIFY(c.contains(QStringLiteral("capture path^") +
                           StudyFolderPath(st.pf.file(QStringLiteral("images")), folder) + QLatin1Char('/')));
        QVERIFY(c.contains(QStringLiteral("capture capt^胃镜工作站")));
        QVERIFY(c.contains(QStringLiteral("capture qzst^W")));
        // The capture mark must be set before the capture side reads its patient again, and the
        // write mark follows both.
        QVERIFY(c.indexOf(QStringLiteral("cap")) < c.indexOf(QStringLiteral("capture patient")));
        QVERIFY(c.indexOf(QStringLiteral("capture patient")) < c.indexOf(QStringLiteral("write")));
    } else {
        // The other two modes must not disturb the case that is open in the main window.
        QVERIFY(!c.contains(QStringLiteral("reset")));
        // The second filter looks for the ^ of a message to the capture program, because "capture
        // patient" starts with the same word and is allowed.
        QVERIFY(c.filter(QStringLiteral("capture ")).filter(QStringLiteral("^")).isEmpty());
    }
    // "仅写报告" takes its write mark by opening the new examination, listed or not.
    if (mode == 2)
        QVERIFY(c.contains(QStringLiteral("open for writing")) && !c.contains(QStringLiteral("write")));
    // Holds in the three modes alike: the program remembers that the study was registered at this
    // station.
    QVERIFY(StudyCopy().StudyRegisteredHere);
}

void TestRegistration::failedSaveLeavesNothingAndKeepsTheForm_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("mode");
    // Each mode is tried, so that none of them can leave part of a registration behind.
    for (const QString& engine : sdtest::dbEngines())
        for (int mode = 0; mode < 3; ++mode)
            QTest::newRow(qPrintable(engine + QStringLiteral(" mode %1").arg(mode))) << engine << mode;
}

void TestRegistration::failedSaveLeavesNothingAndKeepsTheForm() {
    QFETCH(QString, engine);
    QFETCH(int, mode);
    Station st(engine);
    QVERIFY(st.opened);
    // The image root is a file: the examination folder cannot be made, after the patient row and the
    // serial were already written inside the save.
    st.pf.write(QStringLiteral("images"), "not a folder");
    // Both values are read before the save; equal values afterwards show that the patient row and
    // the serial were rolled back together with the examination.
    const int patients = st.count(QStringLiteral("病人信息"));
    const auto counter = ReadExamCounter(st.site.db(), QStringLiteral("胃镜"));
    st.newCase(mode);
    st.ok();
    // One failure gives one message, and it says that the image folder could not be made.
    QCOMPARE(st.prompts.shown.size(), 1);
    QVERIFY(st.prompts.shown[0].text.contains(QStringLiteral("无法建立检查图像目录")));
    QCOMPARE(st.count(QStringLiteral("病人信息")), patients);
    QCOMPARE(st.count(QStringLiteral("检查信息")), 0);
    // A serial that stayed used up would leave a gap in the numbers.
    QCOMPARE(ReadExamCounter(st.site.db(), QStringLiteral("胃镜")), counter);
    // The form stays open with its entries, so the operator can try again without typing the
    // patient anew.
    QVERIFY(st.form->isVisible());
    QCOMPARE(st.form->findChild<QLineEdit*>(QStringLiteral("nameedt"))->text(), QStringLiteral("张三"));
    // The main window must hear nothing of an examination that does not exist. The pattern has
    // "cap" without an end, so it covers the "capture ..." messages too.
    QVERIFY(st.host.calls.filter(QRegularExpression(QStringLiteral("^(reset|cap|write|open)"))).isEmpty());
}

void TestRegistration::returningVisitAttachesToThePickedPatientOnly_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("mode");
    for (const QString& engine : sdtest::dbEngines())
        for (int mode = 0; mode < 3; ++mode)
            QTest::newRow(qPrintable(engine + QStringLiteral(" mode %1").arg(mode))) << engine << mode;
}

// In every mode ("仅采集" and "仅写报告" too) a returning patient picked in "复诊病人" gets the new
// examination: no second row of him, and no patient left from an earlier showing.
void TestRegistration::returningVisitAttachesToThePickedPatientOnly() {
    QFETCH(QString, engine);
    QFETCH(int, mode);
    Station st(engine);
    QVERIFY(st.opened);
    QSqlQuery q(st.site.db());
    // RETURNING gives the new pid as a result row, so next is needed before value. finish then
    // ends the statement, since an open one can hold a lock that the form's own writes would meet.
    QVERIFY(
        q.exec(QStringLiteral("INSERT INTO 病人信息 (姓名, 电话) VALUES ('老病人', '1') RETURNING pid")) &&
        q.next());
    const int picked = q.value(0).toInt();
    q.finish();
    QVERIFY(
        q.exec(QStringLiteral("INSERT INTO 病人信息 (姓名, 电话) VALUES ('上一位', '2') RETURNING pid")) &&
        q.next());
    const int previous = q.value(0).toInt();
    q.finish();
    const int patients = st.count(QStringLiteral("病人信息"));

    // The previous registration's patient is still the program-wide one; without a pick in this
    // showing, 复诊 is refused and that patient is untouched.
    registrationValues().RegPatientId = previous;
    // The name is that of 老病人 while the program still remembers 上一位, so a save that used the
    // remembered pid would rename the wrong person.
    st.newCase(mode, QStringLiteral("老病人"));
    st.form->findChild<QComboBox*>(QStringLiteral("ChuFuZenCombox"))->setCurrentText(QStringLiteral("复诊"));
    st.ok();
    QVERIFY(st.prompts.sawText(QStringLiteral("复诊病人尚未选择")));
    // The refusal comes before anything is written, neither an examination nor a change to the
    // earlier patient.
    QCOMPARE(st.count(QStringLiteral("检查信息")), 0);
    QCOMPARE(st.scalar(QStringLiteral("SELECT 姓名 FROM 病人信息 WHERE pid = %1").arg(previous)).toString(),
             QStringLiteral("上一位"));

    // The pick is made in the same showing, after the refusal; showing the form again would forget
    // it.
    st.form->SetPickedPatient(picked);
    // The stored phone is '1', so 139 in the picked row proves that the save updated that row.
    st.form->findChild<QLineEdit*>(QStringLiteral("telnumedt"))->setText(QStringLiteral("139"));
    st.ok();
    QCOMPARE(st.count(QStringLiteral("病人信息")), patients);
    QCOMPARE(st.count(QStringLiteral("检查信息")), 1);
    // The examination hangs on the picked patient, and the number of patients above has not grown.
    QCOMPARE(st.scalar(QStringLiteral("SELECT pid FROM 检查信息")).toInt(), picked);
    QCOMPARE(st.scalar(QStringLiteral("SELECT \"初/复诊\" FROM 检查信息")).toString(),
             QStringLiteral("复诊"));
    QCOMPARE(st.scalar(QStringLiteral("SELECT 电话 FROM 病人信息 WHERE pid = %1").arg(picked)).toString(),
             QStringLiteral("139"));
    QCOMPARE(st.scalar(QStringLiteral("SELECT 姓名 FROM 病人信息 WHERE pid = %1").arg(previous)).toString(),
             QStringLiteral("上一位"));
    // The next showing forgets the pick.
    st.newCase(mode, QStringLiteral("另一位"));
    st.form->findChild<QComboBox*>(QStringLiteral("ChuFuZenCombox"))->setCurrentText(QStringLiteral("复诊"));
    st.ok();
    // Still one examination: the pick of the showing before did not count for this one.
    QCOMPARE(st.count(QStringLiteral("检查信息")), 1);
}

void TestRegistration::changedReturningPatientIsAskedAbout_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("control"); // the field changed after the pick
    QTest::addColumn<QString>("value");
    // Kept as a number and turned back into a button before use; NoButton means that no question
    // may come.
    QTest::addColumn<int>("answer");      // to the question, when one comes
    QTest::addColumn<QString>("outcome"); // "picked" written into, "new" patient, "none" written
    QTest::addColumn<int>("mode");
    struct Case {
        const char* name;
        const char* control;
        const char* value;
        QMessageBox::StandardButton answer;
        const char* outcome;
        int mode;
    };
    // Name, sex and ID number tell who the patient is, so a change to a stored one is asked about,
    // while a phone number may simply change. The empty value in the ID number row is a marker:
    // the stored patient gets no number there, and the test types 330.
    const Case cases[] = {
        {"phone only: no question", "telnumedt", "139", QMessageBox::NoButton, "picked", 0},
        {"ID number filled in: no question", "IDnumEDt", "", QMessageBox::NoButton, "picked", 0},
        {"name, yes: the picked patient renamed", "nameedt", "王建民", QMessageBox::Yes, "picked", 0},
        {"name, no: a new patient", "nameedt", "王建民", QMessageBox::No, "new", 0},
        {"sex, cancel: nothing written", "sexcombox", "女", QMessageBox::Cancel, "none", 0},
        {"ID number, no: a new patient", "IDnumEDt", "220", QMessageBox::No, "new", 0},
        // The capture-only and write-only saves ask the same question.
        {"仅采集, name, yes", "nameedt", "王建民", QMessageBox::Yes, "picked", 1},
        {"仅采集, sex, cancel", "sexcombox", "女", QMessageBox::Cancel, "none", 1},
        {"仅写报告, name, no", "nameedt", "王建民", QMessageBox::No, "new", 2},
        {"仅写报告, ID number, yes", "IDnumEDt", "220", QMessageBox::Yes, "picked", 2},
    };
    for (const QString& e : sdtest::dbEngines())
        for (const Case& c : cases)
            QTest::newRow(qPrintable(e + QLatin1Char(' ') + QString::fromUtf8(c.name)))
                << e << QString::fromUtf8(c.control) << QString::fromUtf8(c.value) << int(c.answer)
                << QString::fromUtf8(c.outcome) << c.mode;
}

// A returning patient picked, then the name, sex or ID number changed (typed or from the hospital's
// answer): that patient's row is not renamed without the operator saying so.
void TestRegistration::changedReturningPatientIsAskedAbout() {
    QFETCH(QString, engine);
    QFETCH(QString, control);
    QFETCH(QString, value);
    QFETCH(int, answer);
    QFETCH(QString, outcome);
    QFETCH(int, mode);
    Station st(engine);
    QVERIFY(st.opened);
    QSqlQuery q(st.site.db());
    // The ID number row case "filled in" starts from a row without one.
    const bool noId = control == QLatin1String("IDnumEDt") && value.isEmpty();
    QVERIFY(
        q.exec(QStringLiteral("INSERT INTO 病人信息 (姓名, 性别, 身份证, 电话) VALUES ('王建国', '男', %1, "
                              "'111') RETURNING pid")
                   .arg(noId ? QStringLiteral("NULL") : QStringLiteral("'110'"))) &&
        q.next());
    const int picked = q.value(0).toInt();
    q.finish();
    const int patients = st.count(QStringLiteral("病人信息"));

    st.newCase(mode, QStringLiteral("王建国"));
    // The order matters: the patient is picked and loaded first and one field is changed
    // afterwards, because loading would overwrite the change.
    st.form->SetPickedPatient(picked);
    st.form->LoadPatientIntoForm(picked);
    st.form->findChild<QComboBox*>(QStringLiteral("ChuFuZenCombox"))->setCurrentText(QStringLiteral("复诊"));
    // Looked up as a plain widget because the field under test is a line edit in some rows and a
    // combo box in others.
    QWidget* w = st.form->findChild<QWidget*>(control);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(noId ? QStringLiteral("330") : value);
    else
        qobject_cast<QComboBox*>(w)->setCurrentText(value);
    // With NoButton nothing is queued, as no question is expected.
    if (answer != QMessageBox::NoButton)
        st.prompts.buttonAnswers = {QMessageBox::StandardButton(answer)};
    st.ok();

    const bool asked = st.prompts.sawText(QStringLiteral("与所选复诊病人“王建国”不同"));
    // Checked both ways: the question comes where an answer was queued and stays away where none
    // was.
    QCOMPARE(asked, answer != QMessageBox::NoButton);
    // The question shows the new value behind an arrow, so the operator can see what would change.
    if (asked)
        QVERIFY(st.prompts.sawText(QStringLiteral(" → ") + value));
    // Joins the four fields into one text such as 王建国/男/110/111. coalesce is needed because a NULL
    // would turn the whole joined text into NULL.
    const QString pickedRow =
        QStringLiteral("SELECT 姓名 || '/' || 性别 || '/' || coalesce(身份证, '') || '/' || "
                       "电话 FROM 病人信息 WHERE pid = %1")
            .arg(picked);
    // Cancel leaves the tables untouched and the form open, so the operator can correct the entry.
    if (outcome == QLatin1String("none")) {
        QCOMPARE(st.count(QStringLiteral("检查信息")), 0);
        QCOMPARE(st.scalar(pickedRow).toString(), QStringLiteral("王建国/男/110/111"));
        QVERIFY(st.form->isVisible());
        return;
    }
    QCOMPARE(st.count(QStringLiteral("检查信息")), 1);
    const int examPatient = st.scalar(QStringLiteral("SELECT pid FROM 检查信息")).toInt();
    if (outcome == QLatin1String("picked")) {
        QCOMPARE(examPatient, picked);
        QCOMPARE(st.count(QStringLiteral("病人信息")), patients);
        // The row must have changed: the phone case ends in 139, the filled-in number gives
        // 王建国/男/330/111.
        QVERIFY(st.scalar(pickedRow).toString() != QStringLiteral("王建国/男/110/111"));
    } else {
        // With "no" the changed entry is another person: a new row is made, the picked one keeps
        // its four values, and the visit is stored as 初诊 although 复诊 was chosen.
        QVERIFY(examPatient != picked);
        QCOMPARE(st.count(QStringLiteral("病人信息")), patients + 1);
        QCOMPARE(st.scalar(pickedRow).toString(), QStringLiteral("王建国/男/110/111"));
        QCOMPARE(st.scalar(QStringLiteral("SELECT \"初/复诊\" FROM 检查信息")).toString(),
                 QStringLiteral("初诊"));
    }
}

void TestRegistration::saveModeFollowsTheCheckedButton_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("how");
    // setChecked emits toggled but not clicked, so a mode noted in a click handler would still say
    // 采集+写报告. The save has to ask the buttons which one is checked.
    for (const QString& e : sdtest::dbEngines())
        for (const char* how : {"click", "keyboard", "accessibility", "setChecked"})
            QTest::newRow(qPrintable(e + QLatin1Char(' ') + QLatin1String(how)))
                << e << QString::fromLatin1(how);
}

// "仅采集" checked, however: the capture-only save runs and sets the capture mark alone.
void TestRegistration::saveModeFollowsTheCheckedButton() {
    QFETCH(QString, engine);
    QFETCH(QString, how);
    Station st(engine);
    QVERIFY(st.opened);
    // Starts in the combined mode, so a save that missed the change would show itself by the marks
    // "11".
    st.newCase(0);
    auto* both = st.form->findChild<QRadioButton*>(QStringLiteral("rrb_CW"));
    auto* capture = st.form->findChild<QRadioButton*>(QStringLiteral("RRB_C"));
    QVERIFY(both->isChecked());
    if (how == QLatin1String("click")) {
        capture->click();
    } else if (how == QLatin1String("keyboard")) {
        // Key events need an active window and a focused widget. The right arrow moves the choice
        // from rrb_CW to the next button of the group.
        QVERIFY(QTest::qWaitForWindowActive(st.form.get()));
        both->setFocus();
        QTest::keyClick(both, Qt::Key_Right);
    } else if (how == QLatin1String("accessibility")) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(capture);
        QVERIFY(a && a->actionInterface());
        const QStringList actions = a->actionInterface()->actionNames();
        // Which action a radio button offers is left to Qt: toggle is taken if it is listed, press
        // otherwise.
        a->actionInterface()->doAction(actions.contains(QAccessibleActionInterface::toggleAction())
                                           ? QAccessibleActionInterface::toggleAction()
                                           : QAccessibleActionInterface::pressAction());
        // The action may take effect after the event loop has run, so the test waits for it.
        QTRY_VERIFY(capture->isChecked());
    } else {
        capture->setChecked(true);
    }
    QVERIFY(capture->isChecked());
    st.ok();
    QVERIFY2(!st.form->isVisible(), qPrintable(st.prompts.texts().join('|')));
    QCOMPARE(registrationValues().RegistrationMode, 1);
    // The empty text between the two marks makes the result a text: capture 1 and write 0 give
    // "10".
    QCOMPARE(st.scalar(QStringLiteral(
                           "SELECT coalesce(capReportstatus, 0) || '' || coalesce(WeriteReportStatus, 0) "
                           "FROM 检查信息"))
                 .toString(),
             QStringLiteral("10"));
    // A reset would mean that the combined save had run.
    QVERIFY(!st.host.calls.contains(QStringLiteral("reset")));
}

void TestRegistration::correctionKeepsTheExaminationDateAndUnloadedNumbers() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY(st.opened);
    // This test works on SaveRegistration itself, so it fills the form data and the context that
    // the window would otherwise provide.
    RegistrationForm f;
    f.name = QStringLiteral("王五");
    f.examType = QStringLiteral("胃镜");
    f.model = QStringLiteral("电子胃镜一号");
    f.healthCheckNo = QStringLiteral("TJ1");
    RegistrationContext ctx;
    ctx.room = QStringLiteral("一室");
    ctx.localRoot = st.pf.file(QStringLiteral("images"));
    ctx.now = st.clock.current;
    const RegistrationResult r = SaveRegistration(st.site.db(), f, ctx);

    // Loads into empty form data, so a value found in it comes from the database and not from f.
    RegistrationForm loaded = LoadStudyIntoForm(st.site.db(), r.studyId, r.patientId, RegistrationForm());
    QCOMPARE(loaded.name, QStringLiteral("王五"));
    QCOMPARE(loaded.examType, QStringLiteral("胃镜"));
    QVERIFY(loaded.healthCheckNo.isEmpty()); // not loaded, so a correction cannot wipe it
    loaded.name = QStringLiteral("王五一");
    ctx.correction = true;
    // The claim names the examination, the room and the row version the correction started from.
    // The row just made has version 0, so this claim fits once.
    ctx.correctionClaim = {r.studyId, ctx.room, 0, true, {}, {}, {}};
    // Two days later: the correction must leave 检查日期 at 2024-03-05 and move LastEditDate to
    // 2024-03-07.
    ctx.now = st.clock.current.addDays(2);
    SaveRegistration(st.site.db(), loaded, ctx);
    QCOMPARE(st.scalar(QStringLiteral("SELECT 姓名 FROM 病人信息")).toString(), QStringLiteral("王五一"));
    QCOMPARE(DateTimeFromDb(st.scalar(QStringLiteral("SELECT 检查日期 FROM 检查信息"))), st.clock.current);
    QCOMPARE(DateTimeFromDb(st.scalar(QStringLiteral("SELECT LastEditDate FROM 检查信息"))), ctx.now);
    // The health check number was not loaded and is empty in the form data; an empty value that
    // was not loaded must not replace the stored TJ1.
    QCOMPARE(st.scalar(QStringLiteral("SELECT 体检号 FROM 检查信息")).toString(), QStringLiteral("TJ1"));
    QCOMPARE(st.count(QStringLiteral("检查信息")), 1);
    // A correction raises the version from 0 to 1, which is what makes the same claim stale
    // afterwards.
    QCOMPARE(st.scalar(QStringLiteral("SELECT RowVersion FROM 检查信息")).toInt(), 1);

    // The same claim again, at the version it named before: refused, neither row written.
    loaded.name = QStringLiteral("王五二");
    // Stays empty if no error is thrown, and the comparison below then fails.
    QString refused;
    try {
        SaveRegistration(st.site.db(), loaded, ctx);
    } catch (const RegistrationError& e) {
        refused = QString::fromUtf8(e.what());
    }
    QCOMPARE(refused, StaleSaveText(QString()));
    // The patient row is checked as well, because the refusal concerns the examination's version
    // and the name lives in the other table.
    QCOMPARE(st.scalar(QStringLiteral("SELECT 姓名 FROM 病人信息")).toString(), QStringLiteral("王五一"));
}

void TestRegistration::registrationsOfOneInstantGetTheirOwnNewFolders() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY(st.opened);
    RegistrationForm f;
    f.name = QStringLiteral("王五");
    f.examType = QStringLiteral("胃镜");
    f.model = QStringLiteral("电子胃镜一号");
    RegistrationContext ctx;
    ctx.room = QStringLiteral("一室");
    ctx.localRoot = st.pf.file(QStringLiteral("images"));
    ctx.now = st.clock.current;
    // A folder left on disk with another patient's picture, under the name the next examination
    // would get (a database set up again over the old image root), is not taken over.
    const int next = st.scalar(QStringLiteral("SELECT coalesce(max(StudyId), 0) FROM 检查信息")).toInt() + 1;
    const QString leftover = StudyFolderName(ctx.now, next);
    st.pf.write(QStringLiteral("images") + NativeRelative(leftover).prepend(QLatin1Char('/')) +
                    QStringLiteral("/N1.jpg"),
                "old");
    QStringList folders;
    // Four saves with one and the same ctx.now, and the first mode comes twice, so the time cannot
    // tell the folders apart.
    for (int mode : {int(CaptureAndWrite), int(CaptureOnly), int(WriteOnly), int(CaptureAndWrite)}) {
        ctx.mode = mode;
        const RegistrationResult r = SaveRegistration(st.site.db(), f, ctx);
        QVERIFY2(IsStudyFolderText(r.imageDir), qPrintable(r.imageDir));
        // Compares the beginning alone, since a number may follow the StudyId when the name was
        // taken.
        QVERIFY2(r.imageDir.startsWith(QStringLiteral("\\2024\\03\\05\\090807654_%1").arg(r.studyId)),
                 qPrintable(r.imageDir));
        // A new folder starts without pictures, whatever lay on disk before.
        QVERIFY(QDir(StudyFolderPath(ctx.localRoot, r.imageDir)).isEmpty());
        // The folder handed back to the caller and the one stored in the row must be the same
        // text.
        QCOMPARE(st.scalar(QStringLiteral("SELECT ImageDir FROM 检查信息 WHERE StudyId = %1").arg(r.studyId))
                     .toString(),
                 r.imageDir);
        folders << r.imageDir;
    }
    QCOMPARE(folders.size(), 4);
    // The list would become shorter if two of the four were equal.
    folders.removeDuplicates();
    QCOMPARE(folders.size(), 4);
    QVERIFY(!folders.contains(leftover));
    // The expected name was taken, so the first save goes on to a suffix: \2024\03\05\090807654_1
    // becomes ..._1_2.
    QCOMPARE(folders[0], leftover + QStringLiteral("_2"));
    // The old picture still has its content, so the folder was neither emptied nor written into.
    QCOMPARE(st.pf.read(QStringLiteral("images") + NativeRelative(leftover).prepend(QLatin1Char('/')) +
                        QStringLiteral("/N1.jpg")),
             QByteArray("old"));
}

// Uses two separate programs, as two rooms would be, because calls inside one process would take
// turns and could not meet in the database or on the disk.
void TestRegistration::twoRoomsRegisteringAtOneInstantNeverShareAFolder() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY(st.opened);
    constexpr int kEach = 40;
    const QString root = st.pf.file(QStringLiteral("images"));
    QList<QProcess*> procs;
    for (const QString& room : {QStringLiteral("一室"), QStringLiteral("二室")}) {
        // The test object is the parent, so the process is cleaned up even when a check returns
        // early.
        auto* p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the helper to the program folder of this Station, so both rooms share one
        // configuration.
        env.insert(QStringLiteral("SCOPEDESK_HOME"), st.pf.path());
        p->setProcessEnvironment(env);
        // The helper gets the link file, the shared image root, its room and the number of
        // registrations to make.
        p->start(sdtest::binDir() + QStringLiteral("/sd-register-draw"),
                 {st.pf.file(QStringLiteral("Connect_Local.udl")), root, room, QString::number(kEach)});
        QVERIFY(p->waitForStarted());
        procs << p;
    }
    // Both are connected and waiting; both register at once, with one and the same clock.
    for (QProcess* p : procs) {
        // Output can arrive in pieces, so the loop waits for a whole line, at most 30 seconds for
        // each piece. Starting the first room before the second is ready would take away the
        // overlap this test is about.
        while (!p->canReadLine())
            QVERIFY2(p->waitForReadyRead(30000), p->readAllStandardError().constData());
        QCOMPARE(p->readLine().trimmed(), QByteArray("ready"));
    }
    for (QProcess* p : procs)
        p->write("go\n");
    QSet<QString> folders;
    for (QProcess* p : procs) {
        // The helper must end by itself and with code 0; its error output becomes the message of a
        // failed check.
        QVERIFY2(p->waitForFinished(120000), p->readAllStandardError().constData());
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        const QStringList lines =
            QString::fromUtf8(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // One line per registration; a missing line would be a registration that was lost.
        QCOMPARE(lines.size(), kEach);
        for (const QString& l : lines) {
            // The folder is what follows the first space of the line.
            const QString folder = l.section(QLatin1Char(' '), 1);
            QVERIFY2(!folders.contains(folder), qPrintable(QStringLiteral("folder %1 twice").arg(folder)));
            folders.insert(folder);
            QVERIFY2(QDir(StudyFolderPath(root, folder)).exists(), qPrintable(folder));
        }
        delete p;
    }
    // Two rooms with 40 registrations give 80 different folders. The set is shared by both loops,
    // so a folder used once by each room is found too.
    QCOMPARE(int(folders.size()), 2 * kEach);
    QCOMPARE(SharedImageDirs(st.site.db()), QStringList());
    // The same count from the database: the folders printed by the helpers could differ from each
    // other while the stored ones do not.
    QCOMPARE(st.scalar(QStringLiteral("SELECT count(DISTINCT ImageDir) FROM 检查信息")).toInt(), 2 * kEach);
}

// The settings dialog of another room renames the type this room registers with: the next
// registration is refused by name (no number without prefix and serial, no endless draw), and the
// number of the renamed type keeps its prefix and counter.
void TestRegistration::typeRenamedByAnotherRoomIsNoticed() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.opened, qPrintable(st.site.error()));
    QSqlDatabase db = st.site.db();
    // The type is addressed by its id, which stays when its name changes; the form and the context
    // know it by name.
    const int jid = FindExamTypeId(db, QStringLiteral("胃镜"));
    std::optional<ExamTypeFields> fields = ReadExamTypeFields(db, QStringLiteral("胃镜"));
    QVERIFY(jid > 0 && fields);
    // Sets the prefix explicitly, so the beginning W202403 below does not depend on how the site
    // was set up.
    fields->archivePrefix = QStringLiteral("W");
    UpdateExamType(db, jid, *fields);
    RegistrationForm f;
    f.name = QStringLiteral("王五");
    f.examType = QStringLiteral("胃镜");
    RegistrationContext ctx;
    ctx.room = QStringLiteral("一室");
    ctx.localRoot = st.pf.file(QStringLiteral("images"));
    ctx.now = st.clock.current;
    const QString first = SaveRegistration(db, f, ctx).archiveNo;
    QVERIFY2(first.startsWith(QStringLiteral("W202403")), qPrintable(first));

    fields->name = QStringLiteral("胃镜检查"); // the other room
    UpdateExamType(db, jid, *fields);
    // Tried twice, as an operator would press again: the second try must get the same refusal, so
    // the first cannot have created the missing type or a counter for it.
    for (int press = 0; press < 2; ++press) {
        ctx.now = ctx.now.addSecs(1);
        try {
            SaveRegistration(db, f, ctx);
            // Reached when the save goes through; QFAIL leaves the test at once.
            QFAIL("registered under a type that is gone");
        } catch (const RegistrationError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), ExamTypeGoneText(QStringLiteral("胃镜")));
        }
    }
    // The one examination is that from before the renaming.
    QCOMPARE(st.count(QStringLiteral("检查信息")), 1);
    f.examType = QStringLiteral("胃镜检查");
    ctx.now = ctx.now.addSecs(1);
    const QString next = SaveRegistration(db, f, ctx).archiveNo;
    // The first seven characters are prefix, year and month; the serial follows. If the first
    // number was W2024030001, this one is W2024030002, so the counter moved along with the new
    // name.
    QCOMPARE(next.left(7), first.left(7));
    QCOMPARE(next.mid(7).toInt(), first.mid(7).toInt() + 1);
}

void TestRegistration::checksRunInOrder_data() {
    // The name of the form data member that is spoilt; the value goes into it and the message is
    // what the checks must answer.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty name") << "name"
                                << ""
                                << "请输入姓名";
    // Blanks alone count as no name.
    QTest::newRow("blank name") << "name"
                                << "  "
                                << "请输入姓名";
    // 镜 is part of 胃镜 but not an entry of the list, so a partial match must not pass.
    QTest::newRow("type not listed") << "examType"
                                     << "镜"
                                     << "请选择检查类型";
    QTest::newRow("no model") << "model"
                              << ""
                              << "请选择设备型号";
    QTest::newRow("visit not listed") << "visit"
                                      << "再诊"
                                      << "请选择[初复/诊] !";
    // "<新建>" is an entry of the lists that opens the settings and is no value to store. The
    // message is compared with its trailing blank.
    QTest::newRow("new model") << "model"
                               << "<新建>"
                               << "不允许选择<新建>,请重新选择! ";
    QTest::newRow("new department") << "department"
                                    << "<新建>"
                                    << "不允许选择<新建>,请重新选择! ";
    QTest::newRow("new requesting doctor") << "requestingDoctor"
                                           << "<新建>"
                                           << "不允许选择<新建>,请重新选择! ";
    QTest::newRow("new examination doctor") << "examDoctor"
                                            << "<新建>"
                                            << "不允许选择<新建>,请重新选择! ";
    // The report doctor is not among the checked fields, so this row must come through without a
    // message.
    QTest::newRow("new report doctor passes") << "reportDoctor"
                                              << "<新建>"
                                              << "";
}

void TestRegistration::checksRunInOrder() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    // Starts from data that passes, so the message can come from the one spoilt field alone.
    RegistrationForm f;
    f.name = QStringLiteral("张三");
    f.examType = QStringLiteral("胃镜");
    f.model = QStringLiteral("电子胃镜一号");
    // Turns the field name into the member to change; a name not listed here falls to
    // reportDoctor.
    QString* target = field == "name"               ? &f.name
                      : field == "examType"         ? &f.examType
                      : field == "model"            ? &f.model
                      : field == "visit"            ? &f.visit
                      : field == "department"       ? &f.department
                      : field == "requestingDoctor" ? &f.requestingDoctor
                      : field == "examDoctor"       ? &f.examDoctor
                                                    : &f.reportDoctor;
    *target = value;
    // The name is checked first, and the choices are looked at when it has passed.
    QString got = CheckName(f);
    if (got.isEmpty())
        got = CheckChoices(f, {QStringLiteral("胃镜"), QStringLiteral("肠镜")},
                           {QStringLiteral("初诊"), QStringLiteral("复诊")});
    QCOMPARE(got, message);
}

// The field filters character by character and the store converts what is left, so "4a-2." becomes
// "42" and then 42.
void TestRegistration::ageRules_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("stored"); // -1: refused with the conversion message
    QTest::newRow("digits") << "42"
                            << "42" << 42;
    QTest::newRow("letters and signs dropped") << "4a-2."
                                               << "42" << 42;
    // A full-width digit is a digit to Unicode but not accepted here: from "４2" the 2 remains.
    QTest::newRow("full-width digits dropped") << "４2"
                                               << "2" << 2;
    // An empty field is stored as 0 and is not refused.
    QTest::newRow("nothing typed") << ""
                                   << "" << 0;
    QTest::newRow("only letters") << "ab"
                                  << "" << 0;
}

void TestRegistration::ageRules() {
    QFETCH(QString, typed);
    QFETCH(QString, field);
    QFETCH(int, stored);
    QString kept;
    for (QChar c : typed)
        if (AgeKeyAccepted(c))
            kept += c;
    QCOMPARE(kept, field);
    // AgeForStore receives the filtered text, as it would from the field.
    QCOMPARE(AgeForStore(kept), stored);
    // Text that reaches the field another way (a bridge answer) and is no number is refused.
    QVERIFY_THROWS_EXCEPTION(RegistrationError, AgeForStore(QStringLiteral("12岁")));
}

// The age field drops printable characters other than digits; Tab, Escape and the editing keys
// (which carry control characters) keep their work, so a keyboard operator moves on and closes the
// form from it.
void TestRegistration::ageFieldLetsTheKeyboardMoveOn() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY(st.opened);
    st.newCase(0);
    // Simulated keys follow the focus rules of a real window, so the form has to be active first.
    QApplication::setActiveWindow(st.form.get());
    QVERIFY(QTest::qWaitForWindowActive(st.form.get()));
    auto* age = st.form->findChild<QLineEdit*>(QStringLiteral("ageedt"));
    age->setFocus();
    age->clear();
    // The letter, the minus, the blank and the full stop are dropped one by one while the digits
    // around them arrive, which leaves 45.
    QTest::keyClicks(age, QStringLiteral("4a-5 ."));
    QCOMPARE(age->text(), QStringLiteral("45"));
    QTest::keyClick(age, Qt::Key_Backspace);
    QCOMPARE(age->text(), QStringLiteral("4"));
    // Ctrl+A carries the character 0x01 and no letter, so the filter must let it reach the field.
    QTest::keyClick(age, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(age->selectedText(), QStringLiteral("4"));
    QTest::keyClick(age, Qt::Key_Tab);
    // The focus has left the field but is still inside the form, so Tab moved on to a neighbour.
    QVERIFY(QApplication::focusWidget() != age);
    QVERIFY(st.form->isAncestorOf(QApplication::focusWidget()));
    age->setFocus();
    QTest::keyClick(age, Qt::Key_Escape);
    QVERIFY(!st.form->isVisible());
    // Closing by Escape counts as a cancellation, and the main window is told so.
    QVERIFY(st.host.calls.contains(QStringLiteral("cancel")));

    QVERIFY(!AgeKeyDiscarded(QStringLiteral("7")));
    // The empty text stands for keys without a character; the others are the control characters of
    // Tab, Escape, Ctrl+V, Ctrl+A and Return.
    for (const char* control : {"\t", "\x1b", "\x16", "\x01", "\r", ""})
        QVERIFY2(!AgeKeyDiscarded(QString::fromLatin1(control)), control);
    for (const char* printable : {"a", " ", "-", "７", "岁"})
        QVERIFY2(AgeKeyDiscarded(QString::fromUtf8(printable)), printable);
    // With Ctrl held the key is a shortcut, even if its text is a plain letter. Shift alone does
    // not make one, so a capital A is still dropped.
    QVERIFY(!AgeKeyDiscarded(QStringLiteral("v"), Qt::ControlModifier));
    QVERIFY(!AgeKeyDiscarded(QStringLiteral("Z"), Qt::ControlModifier | Qt::ShiftModifier));
    QVERIFY(AgeKeyDiscarded(QStringLiteral("A"), Qt::ShiftModifier));
}

// 性别 and the age unit offer the form's entries and take no other text: one from a peer or a
// stored row is not added to the list for the rest of the run, and leaves nothing chosen.
void TestRegistration::sexAndAgeUnitOfferTheirEntriesOnly() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY(st.opened);
    st.newCase(0);
    auto* sex = st.form->findChild<QComboBox*>(QStringLiteral("sexcombox"));
    auto* unit = st.form->findChild<QComboBox*>(QStringLiteral("ageunitcombox"));
    auto entries = [](const QComboBox* c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    };
    const QStringList sexes{QStringLiteral("男"), QStringLiteral("女")};
    // The order counts as well: the entries are compared as a list, before and after the foreign
    // texts.
    const QStringList units{QStringLiteral("岁"), QStringLiteral("月"), QStringLiteral("天"),
                            QStringLiteral("小时"), QStringLiteral("周")};
    QVERIFY(!sex->isEditable() && !unit->isEditable());
    // Taking the current data as a base leaves the other fields as they are when it is written
    // back.
    RegistrationForm f = st.form->FormData();
    f.sex = QStringLiteral("a");
    f.ageUnit = QStringLiteral("年");
    st.form->SetFormData(f);
    QCOMPARE(entries(sex), sexes);
    QCOMPARE(entries(unit), units);
    // A text that is not offered leaves the box without a choice; falling back to 男 would put a
    // sex into the record that nobody stated.
    QCOMPARE(st.form->FormData().sex, QString());
    QCOMPARE(st.form->FormData().ageUnit, QString());
    // The same rule for a text from outside: its parts are divided by # and carry a key before the
    // underscore, here x as the sex.
    st.form->Receive_FromHis_Loufi(QStringLiteral("xm_王五#xb_x#nl_30"));
    QCOMPARE(entries(sex), sexes);
    QCOMPARE(st.form->FormData().sex, QString());
    // Entries that are in the lists are taken over, so the empty results above come from the texts
    // and not from a box that accepts nothing.
    f.sex = QStringLiteral("女");
    f.ageUnit = QStringLiteral("小时");
    st.form->SetFormData(f);
    QCOMPARE(st.form->FormData().sex, QStringLiteral("女"));
    QCOMPARE(st.form->FormData().ageUnit, QStringLiteral("小时"));
    // A new case starts from the form's own defaults.
    st.newCase(0);
    // The defaults 男 and 岁 are back, although 女 and 小时 were chosen in the showing before.
    QCOMPARE(st.form->FormData().sex + st.form->FormData().ageUnit, QStringLiteral("男岁"));
}

void TestRegistration::wardListGrowsOncePerWard() {
    sdtest::ProgramFolder pf;
    // A type without a stored list gives an empty one. The functions take no path, so the program
    // folder above has to be in place first.
    QVERIFY(LoadWardList(QStringLiteral("胃镜")).isEmpty());
    SaveWardItem(QStringLiteral("胃镜"), QStringLiteral("内一科"));
    SaveWardItem(QStringLiteral("胃镜"), QStringLiteral("外二科"));
    SaveWardItem(QStringLiteral("胃镜"), QStringLiteral("内一科"));
    // The repeated ward is not added again, and the order is that of the first saving.
    QCOMPARE(LoadWardList(QStringLiteral("胃镜")),
             QStringList({QStringLiteral("内一科"), QStringLiteral("外二科")}));
    // Each type has a file of its own under mod, which is why 肠镜 stays empty below.
    QVERIFY(QFile::exists(pf.file(QStringLiteral("mod/胃镜-病区.txt"))));
    QVERIFY(LoadWardList(QStringLiteral("肠镜")).isEmpty());
    // From mod, a type named ../x would lead to x-病区.txt in the program folder itself; no such
    // file may appear.
    SaveWardItem(QStringLiteral("../x"), QStringLiteral("内一科"));
    QVERIFY(!QFile::exists(pf.file(QStringLiteral("x-病区.txt"))));
}

void TestRegistration::nextPatientKeepsTheFeeAndTheWorkUnit() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY(st.opened);
    st.newCase(0, QStringLiteral("甲"));
    auto* fee = st.form->findChild<QLineEdit*>(QStringLiteral("JianChaShouFei"));
    // No fee yet at the form's first showing reads as none, as at every later one.
    QCOMPARE(fee->text(), QStringLiteral("￥0"));
    st.form->findChild<QLineEdit*>(QStringLiteral("danweiEdt"))->setText(QStringLiteral("第一机床厂"));
    fee->setText(QStringLiteral("120"));
    // setText does not send editingFinished, which is when the amount is put into its shown form,
    // so the test sends it.
    emit fee->editingFinished();
    // The amount shows as "￥" and the whole amount.
    QCOMPARE(fee->text(), QStringLiteral("￥120"));
    st.ok();
    QCOMPARE(st.scalar(QStringLiteral("SELECT 单位 FROM 病人信息")).toString(), QStringLiteral("第一机床厂"));
    // The stored value is the plain number, without the sign that the field shows.
    QCOMPARE(st.scalar(QStringLiteral("SELECT 检查收费 FROM 检查信息")).toInt(), 120);
    // A room registers a run of one fee (and, at a health check, of one work unit): both stay for
    // the next patient, while the identifiers go.
    st.newCase(0, QStringLiteral("乙"));
    QCOMPARE(st.form->findChild<QLineEdit*>(QStringLiteral("danweiEdt"))->text(),
             QStringLiteral("第一机床厂"));
    QCOMPARE(fee->text(), QStringLiteral("￥120"));
    st.ok();
    // Looks at the second patient's own row, so the work unit was saved with him and not merely
    // shown.
    QCOMPARE(st.scalar(QStringLiteral("SELECT 单位 FROM 病人信息 WHERE 姓名 = '乙'")).toString(),
             QStringLiteral("第一机床厂"));
    // The currency sign and the thousands comma are left out of the number, and an empty text is
    // 0.
    QCOMPARE(ParseFeeAmount(QStringLiteral("￥1,200")), 1200.0);
    QCOMPARE(ParseFeeAmount(QString()), 0.0);
}

void TestRegistration::freshEntriesOpenTheSettingsDialog() {
    // "<新建>" in a list opens the settings dialog on the page that keeps that list's entries; the
    // chosen box is emptied and the lists are read again afterwards.
    Station st(QStringLiteral("sqlite"));
    QVERIFY(st.opened);
    st.newCase(0);
    // Pairs a box with the settings page it must open. The page text is compared exactly, with the
    // leading blank of the second one.
    const struct {
        const char* box;
        QString page;
    } entries[] = {{"SheBeiXH_edt", QStringLiteral("检查设置")},
                   {"JianChaDocEdit", QStringLiteral(" 科室设置")}};
    for (const auto& e : entries) {
        auto* box = st.form->findChild<QComboBox*>(QString::fromUtf8(e.box));
        const int fresh = box->findText(QStringLiteral("<新建>"));
        QVERIFY2(fresh >= 0, e.box);
        // Cleared for each box, so the comparison below also shows that nothing else was called.
        st.host.calls.clear();
        // Setting the index from code does not send textActivated, which belongs to a choice by
        // the user; the next line sends it.
        box->setCurrentIndex(fresh);
        Q_EMIT box->textActivated(QStringLiteral("<新建>"));
        QCOMPARE(st.host.calls, QStringList{QStringLiteral("settings ") + e.page});
        // The box must not keep "<新建>", as the checks would then refuse the registration.
        QVERIFY(box->currentText().isEmpty());
        // The lists were read again and still offer the entry for the next time.
        QVERIFY(box->findText(QStringLiteral("<新建>")) >= 0);
    }
    QVERIFY(st.prompts.shown.isEmpty());
}

void TestRegistration::returningVisitPickerTakesOnlyThePatient() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY(st.opened);
    // Adds a patient with a fixed insurance number and age and gives the pid, or -1 when the
    // insert fails.
    auto patient = [&st](const char* name, const char* sex, const char* phone) {
        QSqlQuery q(st.site.db());
        q.prepare(QStringLiteral("INSERT INTO 病人信息 (姓名, 性别, 电话, 劳保号, 年龄, 年龄单位) "
                                 "VALUES (?, ?, ?, 'YB-OLD', 60, '岁') RETURNING pid"));
        q.addBindValue(QString::fromUtf8(name));
        q.addBindValue(QString::fromUtf8(sex));
        q.addBindValue(QString::fromUtf8(phone));
        const int pid = q.exec() && q.next() ? q.value(0).toInt() : -1;
        q.finish();
        return pid;
    };
    // Four rows, of which two match 张三 and 男: one differs by a longer name and one by the sex.
    const int first = patient("张三", "男", "111");
    patient("张三丰", "男", "222");
    patient("张三", "女", "333");
    const int second = patient("张三", "男", "444");
    QVERIFY(first > 0 && second > 0);
    // The examination open in the main window is another patient's; none of it may come over.
    registrationValues().RegStudyId =
        sdtest::AddStudy(st.site.db(), QStringLiteral("别人"),
                         {{QStringLiteral("主诉"), QStringLiteral("别人的主诉")},
                          {QStringLiteral("门诊号"), QStringLiteral("MZ-X")}});
    const int patients = st.count(QStringLiteral("病人信息"));

    auto* visit = st.form->findChild<QComboBox*>(QStringLiteral("ChuFuZenCombox"));
    // Index 1 is 复诊. Setting it from code does not send activated, so the signal is raised by
    // hand; the picker it opens is then found among the form's children.
    auto chooseReturning = [&] {
        visit->setCurrentIndex(1);
        QMetaObject::invokeMethod(visit, "activated", Q_ARG(int, 1));
        return st.form->findChild<TfuzhenForm*>();
    };
    auto press = [](TfuzhenForm* picker, const char* button) {
        picker->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    };

    st.newCase(0, QStringLiteral("张三"));
    // Today's complaint and outpatient number are typed before the picker opens, so a picker that
    // loaded an old examination would overwrite them.
    st.form->findChild<QPlainTextEdit*>(QStringLiteral("ZhuSuEdit"))
        ->setPlainText(QStringLiteral("今天的主诉"));
    st.form->findChild<QLineEdit*>(QStringLiteral("MenZhenNum"))->setText(QStringLiteral("MZ-TODAY"));
    TfuzhenForm* picker = chooseReturning();
    // The picker is open while the test goes on, so it does not block the call that opened it.
    QVERIFY(picker && picker->isVisible());
    QCOMPARE(picker->windowTitle(), QStringLiteral("复诊病人"));
    auto* grid = picker->findChild<QTableView*>(QStringLiteral("DBGrid1"));
    QAbstractItemModel* m = grid->model();
    // Exactly the name and the sex: not 张三丰, not 张三 the woman; no photo column.
    QCOMPARE(m->rowCount(), 2);
    // The column is looked for by its title, in any case, so the test does not depend on the place
    // of pid in the list.
    int pidColumn = -1;
    for (int c = 0; c < m->columnCount(); ++c) {
        const QString title = m->headerData(c, Qt::Horizontal).toString();
        QVERIFY2(title != QStringLiteral("照片"), "photo column shown");
        if (title.compare(QStringLiteral("pid"), Qt::CaseInsensitive) == 0)
            pidColumn = c;
    }
    QVERIFY(pidColumn >= 0);
    // The second match stands in row 1. Choosing it, and not the row on top, shows that the
    // selection is what counts.
    QCOMPARE(m->index(1, pidColumn).data().toInt(), second);
    grid->setCurrentIndex(m->index(1, 0));
    press(picker, "RzBitBtn1");
    // The picker disappears through the event loop, so the test waits until the form has no such
    // child.
    QTRY_VERIFY(!st.form->findChild<TfuzhenForm*>());
    QCOMPARE(registrationValues().RegPatientId, second);
    // 444 belongs to the second 张三; the first one has 111.
    QCOMPARE(st.form->findChild<QLineEdit*>(QStringLiteral("telnumedt"))->text(), QStringLiteral("444"));
    QCOMPARE(st.form->findChild<QLineEdit*>(QStringLiteral("laobaoIDedt"))->text(), QStringLiteral("YB-OLD"));
    QCOMPARE(st.form->findChild<QLineEdit*>(QStringLiteral("ageedt"))->text(), QStringLiteral("60"));
    QCOMPARE(st.form->findChild<QPlainTextEdit*>(QStringLiteral("ZhuSuEdit"))->toPlainText(),
             QStringLiteral("今天的主诉"));
    QCOMPARE(st.form->findChild<QLineEdit*>(QStringLiteral("MenZhenNum"))->text(),
             QStringLiteral("MZ-TODAY"));
    QCOMPARE(visit->currentText(), QStringLiteral("复诊"));
    st.ok();
    // No patient was added, and the examination found below carries the picked pid with today's
    // two texts.
    QCOMPARE(st.count(QStringLiteral("病人信息")), patients);
    QCOMPARE(
        st.scalar(QStringLiteral("SELECT count(*) FROM 检查信息 WHERE pid = %1 AND 主诉 = '今天的主诉' AND "
                                 "门诊号 = 'MZ-TODAY'")
                      .arg(second))
            .toInt(),
        1);

    // Nobody of that name: the choice in the empty list returns to 初诊; the save makes a patient.
    st.newCase(0, QStringLiteral("无此人"));
    picker = chooseReturning();
    QVERIFY(picker);
    // With no match the list opens empty; pressing the button then picks nobody and must not leave
    // 复诊 behind.
    QCOMPARE(picker->findChild<QTableView*>(QStringLiteral("DBGrid1"))->model()->rowCount(), 0);
    press(picker, "RzBitBtn1");
    QTRY_VERIFY(!st.form->findChild<TfuzhenForm*>());
    QCOMPARE(visit->currentText(), QStringLiteral("初诊"));
    st.ok();
    // One patient more than before: the visit was saved as a first one.
    QCOMPARE(st.count(QStringLiteral("病人信息")), patients + 1);

    // "取消", and closing the window, go back to 初诊 as well.
    for (const char* how : {"cancel", "close"}) {
        // Both ways out are tried on a name that has matches, so the return to 初诊 comes from
        // leaving and not from an empty list.
        st.newCase(0, QStringLiteral("张三"));
        picker = chooseReturning();
        QVERIFY(picker);
        if (QByteArray(how) == "cancel")
            press(picker, "RzBitBtn2");
        else
            picker->close();
        QTRY_VERIFY(!st.form->findChild<TfuzhenForm*>());
        QCOMPARE(visit->currentText(), QStringLiteral("初诊"));
    }
}

// The scope model of the last registration comes back for the next one of a type that has it; a
// type without it keeps its own default model.
void TestRegistration::lastModelComesBackOnlyForItsType() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.opened, qPrintable(st.site.error()));
    auto* model = st.form->findChild<QComboBox*>(QStringLiteral("SheBeiXH_edt"));
    // Sets the remembered model directly, as an earlier registration would have left it.
    registrationValues().LastChosenModel = QStringLiteral("电子胃镜一号");
    st.form->ShowForm(0);
    QCOMPARE(model->currentText(), QStringLiteral("电子胃镜一号"));
    examTypeValues().CurrentExamType = QStringLiteral("肠镜");
    st.form->ShowForm(0);
    // The remembered model is not in the list of 肠镜, so it must neither be added to that list nor
    // leave the box empty.
    QCOMPARE(model->currentText(), QStringLiteral("电子肠镜一号"));
}

void TestRegistration::textsLongerThanTheirColumnsAreRefusedByName_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("named");
    struct Case {
        const char* control;
        int length;
        int mode;
        const char* named;
    };
    // The lengths are just over the limit, such as 51 for 50 or 27 for 26, except for the name.
    // The modes differ so that the three saves are covered.
    const Case cases[] = {
        {"nameedt", 69, 0, "姓名（最多50个字，现有69个字）"},
        {"nameedt", 69, 1, "姓名（最多50个字，现有69个字）"},
        {"LinChuangZhenDuan", 2001, 0, "临床诊断（最多2000个字，现有2001个字）"},
        {"Edt_PatientID", 201, 2, "PatientID（最多200个字，现有201个字）"},
        {"SongJianDocEdit", 51, 0, "申请医生（最多50个字，现有51个字）"},
        {"telnumedt", 27, 1, "电话（最多26个字，现有27个字）"},
    };
    for (const QString& e : sdtest::dbEngines())
        for (const Case& c : cases)
            QTest::newRow(
                qPrintable(QStringLiteral("%1 %2 mode %3").arg(e, QLatin1String(c.control)).arg(c.mode)))
                << e << QString::fromLatin1(c.control) << c.length << c.mode << QString::fromUtf8(c.named);
}

// A text longer than its column (from the hospital's answer, the queue, a memo) is shown whole and
// refused by the save, naming the field, on either engine: nothing is stored cut short, nothing is
// written, the form keeps it.
void TestRegistration::textsLongerThanTheirColumnsAreRefusedByName() {
    QFETCH(QString, engine);
    QFETCH(QString, control);
    QFETCH(int, length);
    QFETCH(int, mode);
    QFETCH(QString, named);
    Station st(engine);
    QVERIFY2(st.opened, qPrintable(st.site.error()));
    const int patients = st.count(QStringLiteral("病人信息"));
    st.newCase(mode);
    // A Chinese character takes several bytes in UTF-8, while the limits count characters.
    const QString text = QString(length, QChar(u'长'));
    // Finds the form data member and the column that belong to the control, so the test can fill
    // whichever field the row names.
    QString RegistrationForm::*member = nullptr;
    int limit = 0;
    for (const RegistrationTextField& t : RegistrationTextFields())
        if (control == QLatin1String(t.control)) {
            member = t.member;
            limit = StudyColumnTextLimit(QString::fromUtf8(t.column));
        }
    // Fails here if the control is missing from the list of text fields, before the null member
    // pointer would be used.
    QVERIFY(member);
    // Filled as a hospital answer or a queue entry fills the form.
    RegistrationForm f = st.form->FormData();
    f.*member = text;
    st.form->SetFormData(f);
    // The text arrives whole: the field must not cut it to its usual size, or the save could not
    // tell that something was too long.
    QCOMPARE(st.form->FormData().*member, text);
    st.ok();
    QVERIFY2(st.prompts.sawText(named), qPrintable(st.prompts.texts().join('|')));
    QVERIFY(st.form->isVisible());
    QCOMPARE(st.count(QStringLiteral("病人信息")), patients);
    QCOMPARE(st.count(QStringLiteral("检查信息")), 0);
    // The next showing's typing stops at the column's size again.
    if (auto* e = st.form->findChild<QLineEdit*>(control)) {
        // The field has been widened to hold the long text, for example to 69 for the name.
        // Showing the form again brings it back to the column's 50.
        QCOMPARE(e->maxLength(), length);
        st.form->ShowForm(0);
        QCOMPARE(e->maxLength(), limit);
    }
}

void TestRegistration::photoGoesWithItsPatient_data() {
    QTest::addColumn<QString>("engine");
    // How the name arrives, a blank, and then the name itself.
    QTest::addColumn<QString>("fill");
    QTest::addColumn<bool>("kept");
    for (const QString& e : sdtest::dbEngines()) {
        QTest::newRow(qPrintable(e + " hospital answer, another patient")) << e << "hospital 李四" << false;
        QTest::newRow(qPrintable(e + " hospital answer, the same patient")) << e << "hospital 张三" << true;
        QTest::newRow(qPrintable(e + " registration list, another patient")) << e << "list 李四" << false;
        QTest::newRow(qPrintable(e + " fee-control program, another patient")) << e << "loufi 李四" << false;
        // A correction by hand keeps the photo: 张山 for 张三 is the same patient with his name put
        // right.
        QTest::newRow(qPrintable(e + " name typed over")) << e << "typed 张山" << true;
    }
}

// The photo chosen for 张三 belongs to 张三: a hospital answer, a registration-list row or the
// fee-control program that brings another patient into the same showing takes it away, so that it
// is not saved with him; the same patient again, or a name corrected by hand, keeps it.
void TestRegistration::photoGoesWithItsPatient() {
    QFETCH(QString, engine);
    QFETCH(QString, fill);
    QFETCH(bool, kept);
    Station st(engine);
    QVERIFY2(st.opened, qPrintable(st.site.error()));
    st.newCase(0, QStringLiteral("张三"));
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(st.pf.file(QStringLiteral("张三.jpg"))));
    // Queued before the click, as the button asks for the file name during it.
    st.prompts.textAnswers << st.pf.file(QStringLiteral("张三.jpg"));
    st.form->findChild<QPushButton*>(QStringLiteral("RzBitBtn3"))->click();
    QVERIFY(!st.form->FormData().photo.isEmpty());

    const QString how = fill.section(QLatin1Char(' '), 0, 0);
    const QString name = fill.section(QLatin1Char(' '), 1);
    if (how == QLatin1String("hospital")) {
        // The answer of the hospital is read from this file, with the patient's name and sex in
        // the section [his].
        st.pf.write(QStringLiteral("HisPatient.ini"),
                    (QStringLiteral("[his]\r\nname=") + name + QStringLiteral("\r\nsex=男\r\n")).toUtf8());
        st.form->LoadPatientIni();
    } else if (how == QLatin1String("list")) {
        // f still contains the photo of 张三, so it must be dropped because of the new name and not
        // because the data came without one.
        RegistrationForm f = st.form->FormData();
        f.name = name;
        st.form->SetFormData(f);
    } else if (how == QLatin1String("loufi")) {
        st.form->Receive_FromHis_Loufi(QStringLiteral("LouFi#xm_") + name + QStringLiteral("#xb_男"));
    } else {
        st.form->findChild<QLineEdit*>(QStringLiteral("nameedt"))->setText(name);
    }
    // The new name must have arrived, or a missing photo would prove nothing.
    QCOMPARE(st.form->FormData().name, name);
    st.ok();
    QVERIFY2(!st.form->isVisible(), qPrintable(st.prompts.texts().join('|')));
    const QVariant photo =
        st.scalar(QStringLiteral("SELECT 照片 FROM 病人信息 WHERE pid = (SELECT pid FROM 检查信息)"));
    // NULL and an empty value both count as no photo.
    QCOMPARE(!photo.isNull() && !photo.toByteArray().isEmpty(), kept);
}

// On a screen lower than the form (the test platform's is 800 x 600) the form lies on the screen,
// "确定" and "取消" show, and the fields scroll.
void TestRegistration::formFitsASmallScreen() {
    // Called before the form is shown, so that it is in force for that showing.
    KeepWindowsOnScreen();
    Station st(QStringLiteral("sqlite"));
    QVERIFY(st.opened);
    st.newCase(0);
    TPatientForm* form = st.form.get();
    // The available area leaves out what the desktop keeps for itself, and frameGeometry includes
    // the window's frame.
    const QRect area = form->screen()->availableGeometry();
    QVERIFY2(area.contains(form->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                  .arg(form->x())
                                                                  .arg(form->y())
                                                                  .arg(form->width())
                                                                  .arg(form->height())));
    for (const char* button : {"RzBitBtn1", "RzBitBtn2"}) {
        auto* b = form->findChild<QPushButton*>(QString::fromUtf8(button));
        QVERIFY(b->isVisible());
        // The button's position is relative to its own parent, so it is mapped to the form before
        // the two rectangles are compared.
        QVERIFY(form->rect().contains(QRect(b->mapTo(form, QPoint(0, 0)), b->size())));
    }
    auto* scroll = form->findChild<QScrollArea*>(QStringLiteral("FieldsScroll"));
    QVERIFY(scroll);
    // A maximum above 0 means that the fields are taller than the visible part and can be
    // scrolled.
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    st.form->findChild<QPushButton*>(QStringLiteral("RzBitBtn2"))->click();
}

// The form needs a QApplication, which this macro provides.
QTEST_MAIN(TestRegistration)
#include "test_registration.moc"
