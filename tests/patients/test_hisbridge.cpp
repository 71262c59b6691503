/*
 * Runs the hospital bridge against a simulator library and checks what comes back: the answer
 * file, the message to the window, the card number and the exam return. A bridge test typically
 * builds a SimSite, which lays out configuration and fixture, then a HisBridge on the simulator,
 * and calls HisInit before it queries. GetMzinfo only sends the query; the answer lands in
 * HisPatient.ini and a HisMessageReceiver hears of it later from the event loop. The other tests
 * work on the answer file and the text, date and age helpers directly. Slots with a _data partner
 * run once per row.
 */
#include "core/daylog.h"
#include "core/pubconfig.h"
#include "patients/hisanswer.h"
#include "patients/hisbridge.h"
#include "testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QtTest>

namespace {

const QByteArray kConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<HisBridge><Simulator fixture="sim/patients.xml" card="Z123" returns="returns.jsonl"/></HisBridge>
)";
// The same bridge answering from a thread of its own.
const QByteArray kDelayedConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<HisBridge><Simulator fixture="sim/patients.xml" delayMs="30"/></HisBridge>
)";

// The query attribute is the complete text the bridge receives, so "Z123" and "123" are two
// different patients. The blanks around I-7 are there for the reader to strip.
const QByteArray kPatients = R"(<?xml version="1.0" encoding="UTF-8"?>
<Patients>
  <Patient query="Z123">
    <his name="张三" sex="男" birthDay="1970-05-01" KDKS="消化内科" itemid="  I-7  " zyh="123" His_pid="H9"/>
    <sqd HBsqdid="HB-1"/>
  </Patient>
  <Patient query="123"><sqd HBsqdid="HB-2"/></Patient>
</Patients>
)";

QString simLibrary() {
    return sdtest::binDir() + QStringLiteral("/hisbridge-sim");
}

// A program folder holding the simulator's configuration and fixture.
struct SimSite {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    SimSite() {
        pf.write(QStringLiteral("config.xml"), kConfig);
        pf.write(QStringLiteral("sim/patients.xml"), kPatients);
        SetDayLogDir(pf.file(QStringLiteral("log")));
    }
    // Runs before the members are destroyed, so logging is turned away from the folder while pf
    // still exists.
    ~SimSite() { SetDayLogDir(QString()); }
    // Joins whatever files the log folder holds, so a test need not know their names. Without a
    // folder or files the result is empty.
    QString dayLog() const {
        const QDir d(pf.file(QStringLiteral("log")));
        QString all;
        for (const QString& f : d.entryList(QDir::Files))
            all += QString::fromUtf8(pf.read(QStringLiteral("log/") + f));
        return all;
    }
};

} // namespace

class TestHisBridge : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void queryAnswerArrivesAfterTheCallAsMessage_data();
    void queryAnswerArrivesAfterTheCallAsMessage();
    void unknownQueryAndGoneWindowGetNothing();
    void failedInitialisationShowsTheMessage_data();
    void failedInitialisationShowsTheMessage();
    void cardAndResultReturnPassTheirArgumentsInOrder();
    void oleDates_data();
    void oleDates();
    void answerFileFillsEveryFieldOrEmptiesIt();
    void bigEndianAnswerFileIsRead();
    void ageFromBirthDay_data();
    void ageFromBirthDay();
    void queryText_data();
    void queryText();
    void emptyingTheAnswerFile();
    void shippedDemoConfigurationInitialises();
};

void TestHisBridge::queryAnswerArrivesAfterTheCallAsMessage_data() {
    QTest::addColumn<QByteArray>("config");
    // Both rows must behave alike for the window: even an answer produced inside GetMzinfo may be
    // announced only after the call has returned.
    QTest::newRow("answered during the call") << kConfig;
    QTest::newRow("answered from the bridge's thread") << kDelayedConfig;
}

void TestHisBridge::queryAnswerArrivesAfterTheCallAsMessage() {
    QFETCH(QByteArray, config);
    SimSite site;
    site.pf.write(QStringLiteral("config.xml"), config);
    HisBridge bridge(simLibrary());
    HisMessageReceiver form;
    QSignalSpy ready(&form, &HisMessageReceiver::patientReady);
    QSignalSpy any(&form, &HisMessageReceiver::windowMessage);
    QByteArray fileWhenHeard;
    bool heardOnOwnThread = false;
    // The direct connection runs the lambda on whichever thread emits patientReady, which is what
    // gives the thread comparison its meaning. Reading the file here, and not after the wait,
    // shows that it was already written when the signal came.
    connect(
        &form, &HisMessageReceiver::patientReady, this,
        [&] {
            heardOnOwnThread = QThread::currentThread() == form.thread();
            fileWhenHeard = site.pf.read(QStringLiteral("HisPatient.ini"));
        },
        Qt::DirectConnection);
    QVERIFY(bridge.HisInit(HisConfigPath(), nullptr, &form));
    QVERIFY(site.prompts.shown.isEmpty());

    // Emptied before the query, so that whatever the file holds afterwards comes from this answer.
    QVERIFY(EmptyHisPatientIni());
    QString error;
    QVERIFY2(bridge.GetMzinfo(HisQueryText(QStringLiteral("住院号"), QStringLiteral(" 123 ")), &error),
             qPrintable(error));
    // The call returns before the window hears of the answer, which is in the file by then.
    QCOMPARE(ready.count(), 0);
    QVERIFY(ready.wait(2000));
    QVERIFY(heardOnOwnThread);
    QVERIFY(fileWhenHeard.contains("HB-1"));
    // Counts every window message, not just the ready one: exactly one may arrive, and its first
    // argument is the message number.
    QCOMPARE(any.count(), 1);
    QCOMPARE(any.first().at(0).toUInt(), quint32(WM_HIS_PATIENT_READY));

    // The fixed date stands for today. The birthday 1970-05-01 has not come round by 2024-03-05,
    // so the age is 2024 - 1970 - 1 = 53.
    const HisPatientAnswer a = ReadHisPatientIni(HisPatientIniPath(), QDate(2024, 3, 5));
    QCOMPARE(a.value(QStringLiteral("nameedt")), QStringLiteral("张三"));
    QCOMPARE(a.value(QStringLiteral("SongJIanKeShiEdit")), QStringLiteral("消化内科"));
    QCOMPARE(a.value(QStringLiteral("Edt_ItemID")), QStringLiteral("I-7"));
    QCOMPARE(a.value(QStringLiteral("ZhuYuanNum")), QStringLiteral("123"));
    QCOMPARE(a.value(QStringLiteral("Edt_hbSQDid")), QStringLiteral("HB-1"));
    QCOMPARE(a.value(QStringLiteral("ageedt")), QStringLiteral("53"));

    bridge.HisFree();
    // After HisFree the bridge refuses queries until it is initialised again.
    QVERIFY(!bridge.IsInitialised());
    QVERIFY(!bridge.GetMzinfo(QStringLiteral("Z123"), &error));
}

void TestHisBridge::unknownQueryAndGoneWindowGetNothing() {
    SimSite site;
    HisBridge bridge(simLibrary());
    // On the heap, because the test destroys the window before the bridge, in the middle of a
    // query.
    auto* form = new HisMessageReceiver;
    QSignalSpy ready(form, &HisMessageReceiver::patientReady);
    QVERIFY(bridge.HisInit(HisConfigPath(), nullptr, form));

    QVERIFY(EmptyHisPatientIni());
    // An unknown number is no error of the call: GetMzinfo still returns true, and the only sign
    // is that neither a message nor file content follows.
    QVERIFY(bridge.GetMzinfo(QStringLiteral("M404")));
    QVERIFY(!ready.wait(200));
    QVERIFY(site.pf.read(QStringLiteral("HisPatient.ini")).isEmpty());

    // A window destroyed while its answer is on the way loses the message, nothing more.
    QVERIFY(bridge.GetMzinfo(QStringLiteral("Z123")));
    delete form;
    // Lets the event loop run, so that a message still queued for the deleted window would be
    // delivered now. The answer file is filled regardless of the window.
    QTest::qWait(50);
    QVERIFY(!site.pf.read(QStringLiteral("HisPatient.ini")).isEmpty());
}

void TestHisBridge::failedInitialisationShowsTheMessage_data() {
    QTest::addColumn<QString>("library"); // "sim", or empty for the setting
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("logged");
    QTest::newRow("no bridge beside the program")
        << QString() << QByteArray() << kConfig << "医院接口无法载入";
    // The setting takes a library name and not a path, so this one is turned down and the log
    // names the setting at fault.
    QTest::newRow("setting names a path elsewhere")
        << QString() << QByteArray("[His]\nBridgeLibrary=../bin/hisbridge-sim\n") << kConfig
        << "BridgeLibrary";
    QTest::newRow("broken config.xml") << "sim" << QByteArray() << QByteArray("<HisBridge><Sim") << "HisInit";
    // An empty config makes the test remove config.xml, which SimSite has already written; it does
    // not mean an empty file.
    QTest::newRow("missing config.xml") << "sim" << QByteArray() << QByteArray() << "HisInit";
}

void TestHisBridge::failedInitialisationShowsTheMessage() {
    QFETCH(QString, library);
    QFETCH(QByteArray, setting);
    QFETCH(QByteArray, config);
    QFETCH(QString, logged);
    SimSite site;
    // The setting has to be on disk before the bridge is built and initialised, as an empty
    // library name leaves the choice to it.
    if (!setting.isEmpty())
        site.pf.write(QStringLiteral("VQset.ini"), setting);
    if (config.isEmpty())
        QFile::remove(HisConfigPath());
    else
        site.pf.write(QStringLiteral("config.xml"), config);

    HisBridge bridge(library.isEmpty() ? QString() : simLibrary());
    HisMessageReceiver form;
    QVERIFY(!bridge.HisInit(HisConfigPath(), nullptr, &form));
    QVERIFY(!bridge.IsInitialised());
    // The operator sees the same single text whatever the cause; only the day log tells the causes
    // apart, hence the check on the logged word.
    QCOMPARE(site.prompts.texts(), QStringList{HisBridgeNames::InitFailedText});
    QVERIFY2(site.dayLog().contains(logged), qPrintable(site.dayLog()));
    QVERIFY(!bridge.GetMzinfo(QStringLiteral("Z123")));
}

void TestHisBridge::cardAndResultReturnPassTheirArgumentsInOrder() {
    SimSite site;
    HisBridge bridge(simLibrary());
    // No window is needed for the card and the return, which hand back their results from the call
    // itself.
    QVERIFY(bridge.HisInit(HisConfigPath(), nullptr, nullptr));
    QCOMPARE(bridge.ReadYBCard(), QStringLiteral("Z123"));

    HisExamReturn r;
    r.RisPatientId = QStringLiteral("R1");
    r.HisPid = QStringLiteral("H9");
    r.ArchiveNo = QStringLiteral("W2024");
    r.HisItemId = QString(); // an empty text goes as a null pointer
    r.ReportDoctor = QStringLiteral("李医生");
    r.ExamDoctor = QStringLiteral("王医生");
    r.Findings = QStringLiteral("胃窦黏膜充血\r\n水肿");
    r.Diagnosis = QStringLiteral("慢性胃炎");
    r.ServerFolder = QStringLiteral("\\2024\\03\\05\\080709000");
    r.PictureList = QStringLiteral("RPT1.jpg,RPT2.jpg");
    r.ScopeModel = QStringLiteral("GIF-1");
    // Noon on 2024-03-05 is 45356.5 as an OLE date: 45292 for 1 January, plus 31 + 29 + 4 days to
    // 5 March, plus half a day.
    r.ReportTime = r.ExamTime = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
    QString error;
    QVERIFY2(bridge.Return_to_HisExam(r, &error), qPrintable(error));

    // The whole file is parsed as one JSON document, which works only while it holds a single
    // line. A second return in this test would leave the array empty.
    const QJsonArray row = QJsonDocument::fromJson(site.pf.read(QStringLiteral("returns.jsonl"))).array();
    QCOMPARE(row.size(), 13);
    // The order here is the order of the bridge's arguments: eleven texts, then the report and
    // exam times as numbers 11 and 12. Swapping two entries would hide a swapped argument.
    const QStringList texts{r.RisPatientId, r.HisPid,      r.ArchiveNo, r.HisItemId,
                            r.ReportDoctor, r.ExamDoctor,  r.Findings,  r.Diagnosis,
                            r.ServerFolder, r.PictureList, r.ScopeModel};
    for (int i = 0; i < 11; ++i) {
        // An empty text must show up as JSON null; an empty string in the row would mean that a
        // pointer to "" was passed.
        if (texts[i].isEmpty())
            QVERIFY2(row[i].isNull(), qPrintable(QString::number(i)));
        else
            QCOMPARE(row[i].toString(), texts[i]);
    }
    QCOMPARE(row[11].toDouble(), 45356.5);
    QCOMPARE(row[12].toDouble(), 45356.5);

    // Without an initialised simulator the return fails, with a reason for the log.
    bridge.HisFree();
    QVERIFY(!bridge.Return_to_HisExam(r, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(bridge.ReadYBCard(), QString());
}

void TestHisBridge::oleDates_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<double>("ole");
    QTest::newRow("epoch") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
    QTest::newRow("new year 2024") << QDateTime(QDate(2024, 1, 1), QTime(0, 0)) << 45292.0;
    QTest::newRow("six in the evening") << QDateTime(QDate(2024, 1, 1), QTime(18, 0)) << 45292.75;
    // In an OLE date the fraction is the time of day whatever the sign. 06:00 on the day before
    // the epoch is day -1 with 0.25 appended, so -1.25, although only 0.75 days lie between.
    QTest::newRow("before the epoch counts away from zero")
        << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << -1.25;
}

void TestHisBridge::oleDates() {
    QFETCH(QDateTime, time);
    QFETCH(double, ole);
    QCOMPARE(ToOleDate(time), ole);
}

void TestHisBridge::answerFileFillsEveryFieldOrEmptiesIt() {
    sdtest::ProgramFolder pf;
    // Section and key are written in another case than in the fixture, so the lookup must ignore
    // case. All that belongs to [his] is absent.
    pf.write(QStringLiteral("HisPatient.ini"), "[SQD]\nhbsqdid=HB-3\n");
    const HisPatientAnswer a = ReadHisPatientIni(HisPatientIniPath(), QDate(2024, 3, 5));
    // The answer lists every known field even when the file lacks it, so that a form filled from
    // it also loses old values. The age is the exception to empty: it becomes 0 with the unit 岁.
    QCOMPARE(a.fields.size(), HisAnswerFields().size());
    for (const auto& f : a.fields) {
        if (f.first == QLatin1String("Edt_hbSQDid"))
            QCOMPARE(f.second, QStringLiteral("HB-3"));
        else if (f.first == QLatin1String("ageedt"))
            QCOMPARE(f.second, QStringLiteral("0"));
        else
            QVERIFY2(f.second.isEmpty(), qPrintable(f.first));
    }
    QCOMPARE(a.ageUnit, QStringLiteral("岁"));
}

void TestHisBridge::bigEndianAnswerFileIsRead() {
    sdtest::ProgramFolder pf;
    QStringEncoder be(QStringConverter::Utf16BE);
    // The byte order mark is put in front by hand, since the encoder writes none unless asked to.
    // It tells the reader which byte order follows.
    pf.write(QStringLiteral("HisPatient.ini"),
             "\xFE\xFF" + QByteArray(be(u"[his]\r\nname=张三\r\nbirthDay=1971-02-01\r\nMZH=MZ9\r\n")));
    const HisPatientAnswer a = ReadHisPatientIni(HisPatientIniPath(), QDate(2024, 3, 5));
    QCOMPARE(a.value(QStringLiteral("nameedt")), QStringLiteral("张三"));
    QCOMPARE(a.value(QStringLiteral("MenZhenNum")), QStringLiteral("MZ9"));
    QCOMPARE(a.value(QStringLiteral("ageedt")), QStringLiteral("53"));
}

void TestHisBridge::ageFromBirthDay_data() {
    QTest::addColumn<QString>("birthDay");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("unit");
    // Day zero of OLE dates stands for a missing birth date and must not turn into an age of 124.
    QTest::newRow("no birth date") << "1899-12-30" << 0 << "岁";
    QTest::newRow("unreadable") << "soon" << 0 << "岁";
    QTest::newRow("birthday today") << "1970-03-05" << 54 << "岁";
    QTest::newRow("birthday tomorrow") << "1970-03-06" << 53 << "岁";
    QTest::newRow("with a time") << "1970-03-05 10:00:00" << 54 << "岁";
    // The unit falls to months below one year and to days below one month. From 2023-06-20 eight
    // months are complete on 2024-02-20, the ninth is not. From 2024-02-20 it is 9 days to the
    // leap day and 5 more, so 14.
    QTest::newRow("months") << "2023-06-20" << 8 << "月";
    QTest::newRow("days") << "2024-02-20" << 14 << "天";
    QTest::newRow("in the future") << "2025-01-01" << 0 << "岁";
}

void TestHisBridge::ageFromBirthDay() {
    QFETCH(QString, birthDay);
    QFETCH(int, value);
    QFETCH(QString, unit);
    const HisAge age = HisAgeFromBirthDay(birthDay, QDate(2024, 3, 5));
    QCOMPARE(age.value, value);
    QCOMPARE(age.unit, unit);
}

void TestHisBridge::queryText_data() {
    QTest::addColumn<QString>("numberClass");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("query");
    // The class gives a letter in front of the number, M, Z, T or C, and leading zeros of the
    // number survive.
    QTest::newRow("门诊号") << "门诊号"
                            << "0012"
                            << "M0012";
    QTest::newRow("住院号 between blanks") << "住院号"
                                           << "  123 "
                                           << "Z123";
    QTest::newRow("体检号") << "体检号"
                            << "7"
                            << "T7";
    QTest::newRow("就诊卡") << "就诊卡"
                            << "8"
                            << "C8";
    QTest::newRow("绿色通道 sends the number alone") << "绿色通道"
                                                     << " 123"
                                                     << "123";
}

void TestHisBridge::queryText() {
    QFETCH(QString, numberClass);
    QFETCH(QString, number);
    QFETCH(QString, query);
    QCOMPARE(HisQueryText(numberClass, number), query);
    QVERIFY(HisNumberClasses().contains(numberClass));
}

void TestHisBridge::emptyingTheAnswerFile() {
    sdtest::ProgramFolder pf;
    // A fresh station has no answer file yet: the first query must still go out.
    QVERIFY(!QFile::exists(HisPatientIniPath()));
    QVERIFY(EmptyHisPatientIni());
    QVERIFY(QFile::exists(HisPatientIniPath()));
    pf.write(QStringLiteral("HisPatient.ini"), "[his]\nname=old\n");
    QVERIFY(EmptyHisPatientIni());
    QCOMPARE(pf.read(QStringLiteral("HisPatient.ini")), QByteArray());

    // The folder does not exist and is not created for the file, so writing fails and the error
    // has to name the file.
    SetAppDir(pf.file(QStringLiteral("no/such/folder")));
    QString error;
    QVERIFY(!EmptyHisPatientIni(&error));
    QVERIFY(error.contains(QStringLiteral("HisPatient.ini")));
}

void TestHisBridge::shippedDemoConfigurationInitialises() {
    SimSite site;
    const QString demo = sdtest::sourceDir() + QStringLiteral("/site/demo/");
    // Copied under another name because QFile::copy does not overwrite, and SimSite has already
    // put its own config.xml there. The patient file keeps its name.
    QVERIFY(QFile::copy(demo + QStringLiteral("config.xml"), site.pf.file(QStringLiteral("demo.xml"))));
    QVERIFY(QFile::copy(demo + QStringLiteral("his-sim-patients.xml"),
                        site.pf.file(QStringLiteral("his-sim-patients.xml"))));
    HisBridge bridge(simLibrary());
    QVERIFY(bridge.HisInit(site.pf.file(QStringLiteral("demo.xml")), nullptr, nullptr));
    QVERIFY(!bridge.ReadYBCard().isEmpty());
}

// No widgets are involved, so a QCoreApplication is enough; it supplies the event loop that
// delivers the messages.
QTEST_GUILESS_MAIN(TestHisBridge)
#include "test_hisbridge.moc"
