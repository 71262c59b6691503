#include "dbfixture.h"
#include "patients/changejianchahaofrm.h"
#include "patients/examnumber.h"
#include "core/db/routines.h"
#include "core/mainvalues.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>
#include <set>

class TestExamNumber : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void serialIsPaddedToFourDigits_data();
    void serialIsPaddedToFourDigits();
    void dateFollowsThePattern_data();
    void dateFollowsThePattern();
    void counterIsDrawnAndAdjusted_data() { sdtest::addEngineRows(); }
    void counterIsDrawnAndAdjusted();
    void typeWithoutRowGivesZeroAndChangesNothing_data() { sdtest::addEngineRows(); }
    void typeWithoutRowGivesZeroAndChangesNothing();
    void counterWindowShowsAndChangesTheCounter();
    void internalNumberGoesDownByOne();
    void eightProcessesDrawDistinctConsecutiveSerials_data() { sdtest::addEngineRows(); }
    void eightProcessesDrawDistinctConsecutiveSerials();
};

void TestExamNumber::serialIsPaddedToFourDigits_data() {
    QTest::addColumn<qint64>("counter");
    QTest::addColumn<QString>("serial");
    QTest::newRow("small") << qint64(7) << "0007";
    QTest::newRow("zero") << qint64(0) << "0000";
    QTest::newRow("four digits") << qint64(9999) << "9999";
    QTest::newRow("five digits stay") << qint64(12345) << "12345";
    QTest::newRow("negative keeps its sign in front") << qint64(-1) << "-0001";
}

void TestExamNumber::serialIsPaddedToFourDigits() {
    QFETCH(qint64, counter);
    QFETCH(QString, serial);
    QCOMPARE(FormatExamSerial(counter), serial);
}

void TestExamNumber::dateFollowsThePattern_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::newRow("default") << "YYYYMM"
                             << "202403";
    QTest::newRow("with day") << "YYYYMMDD"
                              << "20240305";
    QTest::newRow("lower case") << "yyyymmdd"
                                << "20240305";
    QTest::newRow("other characters stay") << "YYYY-MM"
                                           << "2024-03";
}

void TestExamNumber::dateFollowsThePattern() {
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QCOMPARE(FormatExamDate(QDate(2024, 3, 5), pattern), text);
}

void TestExamNumber::counterIsDrawnAndAdjusted() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    QVERIFY(SetExamCounter(db, QStringLiteral("胃镜"), 9999));
    QCOMPARE(NextExamSerial(db, QStringLiteral("胃镜")), QStringLiteral("9999"));
    QCOMPARE(NextExamSerial(db, QStringLiteral("胃镜")), QStringLiteral("10000"));
    QCOMPARE(ReadExamCounter(db, QStringLiteral("胃镜")), std::optional<qint64>(10001));
    // Other types keep their own counter.
    QCOMPARE(NextExamSerial(db, QStringLiteral("肠镜")), QStringLiteral("0001"));

    QVERIFY(SetExamCounter(db, QStringLiteral("胃镜"), 0));
    QVERIFY(ChangeExamCounter(db, QStringLiteral("胃镜"), -1));
    QCOMPARE(PreviewExamNumber(db, QStringLiteral("W"), QStringLiteral("胃镜"), QDate(2024, 3, 5), "YYYYMM"),
             QStringLiteral("W202403-0001"));
    QCOMPARE(NextExamSerial(db, QStringLiteral("胃镜")), QStringLiteral("-0001"));
    QVERIFY(ChangeExamCounter(db, QStringLiteral("胃镜"), +1));
    QCOMPARE(ReadExamCounter(db, QStringLiteral("胃镜")), std::optional<qint64>(1));

    // A counter left null by a type added without one starts at 0.
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("UPDATE 检查类型 SET lastNo = NULL WHERE 检查类型 = '肠镜'")));
    QCOMPARE(NextExamSerial(db, QStringLiteral("肠镜")), QStringLiteral("0000"));
    QCOMPARE(ReadArchivePrefix(db, QStringLiteral("肠镜")), QStringLiteral("C"));
}

void TestExamNumber::typeWithoutRowGivesZeroAndChangesNothing() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    QCOMPARE(NextExamSerial(db, QStringLiteral("超声")), QStringLiteral("0"));
    QVERIFY(!ChangeExamCounter(db, QStringLiteral("超声"), 1));
    QVERIFY(!SetExamCounter(db, QStringLiteral("超声"), 5));
    QVERIFY(!ReadExamCounter(db, QStringLiteral("超声")));
    QCOMPARE(PreviewExamNumber(db, QStringLiteral("NJ"), QStringLiteral("超声"), QDate(2024, 3, 5), "YYYYMM"),
             QStringLiteral("NJ2024030"));
    QCOMPARE(ReadExamCounter(db, QStringLiteral("胃镜")), std::optional<qint64>(1));
}

void TestExamNumber::counterWindowShowsAndChangesTheCounter() {
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, QStringLiteral("sqlite"), pf);
    QString error;
    QVERIFY2(OpenDataLink(site.link(), QStringLiteral("mainConnection"), &error), qPrintable(error));
    sdtest::ScriptedPrompts prompts;
    sdtest::FakeClock clock;
    ResetMainValues();
    examTypeValues().CurrentExamType = QStringLiteral("胃镜");
    examTypeValues().NumberPrefix = QStringLiteral("W");
    {
        TChangeJianChaoHaoFrm w;
        w.Refresh();
        QCOMPARE(w.L_jch->text(), QStringLiteral("W2024030001"));
        QCOMPARE(w.Edt_jsq->text(), QStringLiteral("1"));
        w.RzBitBtn1->click();
        QCOMPARE(w.L_jch->text(), QStringLiteral("W2024030002"));
        w.RzBitBtn2->click();
        w.RzBitBtn2->click();
        QCOMPARE(w.Edt_jsq->text(), QStringLiteral("0"));
        w.Edt_jsq->setText(QStringLiteral("42"));
        w.RzBitBtn3->click();
        QCOMPARE(w.L_jch->text(), QStringLiteral("W2024030042"));
        // Not an integer: the counter stays.
        w.Edt_jsq->setText(QStringLiteral("4x"));
        w.RzBitBtn3->click();
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(ReadExamCounter(site.db(), QStringLiteral("胃镜")), std::optional<qint64>(42));
        // Without a row the serial part is "0" and the box keeps its text.
        examTypeValues().CurrentExamType = QStringLiteral("超声");
        w.Refresh();
        QCOMPARE(w.L_jch->text(), QStringLiteral("W2024030"));
        QCOMPARE(w.Edt_jsq->text(), QStringLiteral("4x"));
    }
    QSqlDatabase::database(QStringLiteral("mainConnection"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("mainConnection"));
}

void TestExamNumber::internalNumberGoesDownByOne() {
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, QStringLiteral("sqlite"), pf);
    QSqlQuery q(site.db());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO 病人信息 (姓名) VALUES ('张三')")));
    QVERIFY(q.exec(
        QStringLiteral("INSERT INTO 检查信息 (pid, 档案号, 内部编号) SELECT pid, 'W1', 0 FROM 病人信息")));
    QVERIFY(q.exec(QStringLiteral("SELECT StudyId FROM 检查信息")) && q.next());
    const qint64 id = q.value(0).toLongLong();
    q.finish();
    const QString room = QStringLiteral("一室");
    QVERIFY(DecrementInternalNumber(site.db(), RowClaim(int(id), room)));
    QVERIFY(DecrementInternalNumber(site.db(), RowClaim(int(id), room)));
    QVERIFY(q.exec(QStringLiteral("SELECT 内部编号, RowVersion FROM 检查信息")) && q.next());
    QCOMPARE(q.value(0).toInt(), -2);
    QCOMPARE(q.value(1).toInt(), 2);
    q.finish();
    QString error;
    QVERIFY(!DecrementInternalNumber(site.db(), RowClaim(int(id + 100), room), &error));
    QCOMPARE(error, QStringLiteral("检查记录不存在: %1").arg(id + 100));
    // Another room holds the examination: refused with its name, the number as it was.
    QVERIFY(q.exec(QStringLiteral("UPDATE 检查信息 SET LastEditRoom = '二室', WeriteReportStatus = 1")));
    QVERIFY(!DecrementInternalNumber(site.db(), RowClaim(int(id), room), &error));
    QCOMPARE(error, MarkHeldText(QStringLiteral("二室")));
    QVERIFY(q.exec(QStringLiteral("SELECT 内部编号 FROM 检查信息")) && q.next());
    QCOMPARE(q.value(0).toInt(), -2);
    QVERIFY(pf.read(QStringLiteral("sql.txt")).contains("内部编号"));
}

void TestExamNumber::eightProcessesDrawDistinctConsecutiveSerials() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QVERIFY(SetExamCounter(site.db(), QStringLiteral("胃镜"), 100));
    constexpr int kProcesses = 8;
    constexpr int kEach = 25;
    QList<QProcess*> procs;
    for (int i = 0; i < kProcesses; ++i) {
        auto* p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SCOPEDESK_HOME"), pf.path());
        p->setProcessEnvironment(env);
        p->start(
            sdtest::binDir() + QStringLiteral("/sd-examnumber-draw"),
            {pf.file(QStringLiteral("Connect_Local.udl")), QStringLiteral("胃镜"), QString::number(kEach)});
        QVERIFY(p->waitForStarted());
        procs << p;
    }
    // Every process is connected and waiting; let them all draw at once.
    QTest::qWait(300);
    for (QProcess* p : procs)
        p->write("go\n");
    std::set<qint64> seen;
    for (QProcess* p : procs) {
        QVERIFY2(p->waitForFinished(60000), p->readAllStandardError().constData());
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        const QStringList lines =
            QString::fromUtf8(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), kEach);
        for (const QString& l : lines)
            QVERIFY2(seen.insert(l.toLongLong()).second,
                     qPrintable(QStringLiteral("serial %1 twice").arg(l)));
        delete p;
    }
    QCOMPARE(int(seen.size()), kProcesses * kEach);
    QCOMPARE(*seen.begin(), qint64(100));
    QCOMPARE(*seen.rbegin(), qint64(100 + kProcesses * kEach - 1));
    QCOMPARE(ReadExamCounter(site.db(), QStringLiteral("胃镜")),
             std::optional<qint64>(100 + kProcesses * kEach));
}

QTEST_MAIN(TestExamNumber)
#include "test_examnumber.moc"
