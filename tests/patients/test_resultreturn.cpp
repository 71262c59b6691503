// The two returns of an examination's results: the bridge and the health-check service each get the
// values in their own order, only with their switches on, and a failure is logged and reported.
#include "core/daylog.h"
#include "fakes/healthcheckservice.h"
#include "patients/healthcheck.h"
#include "patients/hisbridge.h"
#include "patients/resultreturn.h"
#include "testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// The XML declaration has to be the very first thing in the document, so the text starts directly
// after the opening bracket. The file given for the returns is the one that bridgeReturns reads.
const QByteArray kConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<HisBridge><Simulator fixture="patients.xml" returns="returns.jsonl"/></HisBridge>
)";

struct ReturnSite {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    // The configuration is in place before a bridge exists, as a bridge is started by its first
    // return. The log folder is a process-wide setting, and the destructor clears it before pf is
    // destroyed.
    ReturnSite() {
        pf.write(QStringLiteral("config.xml"), kConfig);
        pf.write(QStringLiteral("patients.xml"), "<Patients/>");
        SetDayLogDir(pf.file(QStringLiteral("log")));
    }
    ~ReturnSite() { SetDayLogDir(QString()); }
    QStringList logLines() const {
        // Collects the lines of all files in the log folder without needing to know their names.
        // The text after the last line break is empty and is skipped, so the number of entries is
        // the number of lines written.
        QStringList all;
        for (const QString& f : QDir(pf.file(QStringLiteral("log"))).entryList(QDir::Files))
            all += QString::fromUtf8(pf.read(QStringLiteral("log/") + f))
                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return all;
    }
    QList<QJsonArray> bridgeReturns() const {
        // Each return is one line holding a JSON array. The empty piece after the last line break
        // is passed over, and without a return the list is empty, which switches() counts as 0.
        QList<QJsonArray> rows;
        for (const QByteArray& line : pf.read(QStringLiteral("returns.jsonl")).split('\n'))
            if (!line.isEmpty())
                rows << QJsonDocument::fromJson(line).array();
        return rows;
    }
};

QString simLibrary() {
    return sdtest::binDir() + QStringLiteral("/hisbridge-sim");
}

// Every filled value is different, so two that change places show up in the comparison. The folder
// mixes both kinds of slashes on purpose, as it has to arrive unchanged.
ResultReturnValues sample() {
    ResultReturnValues v;
    v.RisPatientId = QStringLiteral("R1");
    v.HisPid = QStringLiteral("H2");
    v.ArchiveNo = QStringLiteral("W3");
    v.HisItemId = QStringLiteral("I4");
    v.ReportDoctor = QStringLiteral("李医生");
    v.ExamDoctor = QStringLiteral("王医生");
    v.Findings = QString(); // an empty memo goes to the bridge as a null pointer
    v.Diagnosis = QStringLiteral("慢性胃炎");
    v.ServerFolder = QStringLiteral("/srv/images\\2026\\12\\16\\093005000");
    v.PictureList = QStringLiteral("rpt1.jpg;rpt3.jpg");
    v.ScopeModel = QStringLiteral("GIF-H290");
    return v;
}

// Noon makes the time exactly half a day, which a floating-point number holds without rounding.
const QDateTime kNow(QDate(2024, 3, 5), QTime(12, 0));

} // namespace

class TestResultReturn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pictureListHoldsTheFirstEightTilesOnly_data();
    void pictureListHoldsTheFirstEightTilesOnly();
    void eachReturnSendsItsOwnOrder();
    void switches_data();
    void switches();
    void failuresAreLoggedAndReported();
};

void TestResultReturn::pictureListHoldsTheFirstEightTilesOnly_data() {
    QTest::addColumn<QList<int>>("tiles");
    QTest::addColumn<QString>("list");
    QTest::newRow("none") << QList<int>{} << "";
    QTest::newRow("1, 2 and 5") << QList<int>{1, 2, 5} << "rpt1.jpg;rpt2.jpg;rpt5.jpg";
    QTest::newRow("only 9 to 16") << QList<int>{9, 12, 16} << "";
    // The border case: tile 8 is the last that counts, and tile 9 is dropped without leaving a
    // separator behind.
    QTest::newRow("8 and 9") << QList<int>{8, 9} << "rpt8.jpg";
}

void TestResultReturn::pictureListHoldsTheFirstEightTilesOnly() {
    QFETCH(QList<int>, tiles);
    QFETCH(QString, list);
    // Tiles are numbered from 1 and the flags from 0, so tile 8 is filled[7]. There are 16 flags,
    // so a tile number in the data must lie between 1 and 16.
    QList<bool> filled(16, false);
    for (int n : tiles)
        filled[n - 1] = true;
    QCOMPARE(PrintImageList(filled), list);
}

void TestResultReturn::eachReturnSendsItsOwnOrder() {
    ReturnSite site;
    HisBridge bridge(simLibrary());
    sdtest::FakeHealthCheckService service;
    QVERIFY(service.listen());
    TCallWebServices client(service.wsdlUrl(), 1);
    // The order is the bridge, the health check and then the master switch, as switches() fills
    // them.
    const ResultReturnSwitches on{true, true, true};
    const ResultReturnValues v = sample();

    // The bridge is started by its first return.
    const ReturnOutcome his = ReturnResultToHis(bridge, on, v, kNow);
    QCOMPARE(his.state, ReturnOutcome::Sent);
    QVERIFY(bridge.IsInitialised());
    const QList<QJsonArray> rows = site.bridgeReturns();
    QCOMPARE(rows.size(), 1);
    // The archive number comes before the item here, and the empty findings arrive as JSON null.
    // The two times are days counted from 1899-12-30: 2024-03-05 is day 45356, and noon adds 0.5.
    const QJsonArray expected{v.RisPatientId, v.HisPid,     v.ArchiveNo, v.HisItemId,    v.ReportDoctor,
                              v.ExamDoctor,   QJsonValue(), v.Diagnosis, v.ServerFolder, v.PictureList,
                              v.ScopeModel,   45356.5,      45356.5};
    QCOMPARE(rows.first(), expected);

    QCOMPARE(ReturnResultToHealthCheck(&client, on, v, kNow).state, ReturnOutcome::Sent);
    QCOMPARE(service.calls.size(), 1);
    QStringList values;
    for (const auto& p : service.calls.first().values)
        values << p.second;
    // Here the item comes before the archive number, the findings are an empty text and not null,
    // "US" stands where the bridge gets the scope model, and the times are ISO text. Only the
    // values are compared, not the names they are sent under.
    QCOMPARE(values,
             (QStringList{v.RisPatientId, v.HisPid, v.HisItemId, v.ArchiveNo, v.ReportDoctor, v.ExamDoctor,
                          QString(), v.Diagnosis, v.ServerFolder, v.PictureList, QStringLiteral("US"),
                          QStringLiteral("2024-03-05T12:00:00"), QStringLiteral("2024-03-05T12:00:00")}));
    // Returns that succeed write nothing to the log.
    QVERIFY(site.logLines().isEmpty());
}

void TestResultReturn::switches_data() {
    QTest::addColumn<bool>("his");
    QTest::addColumn<bool>("tj");
    QTest::addColumn<bool>("master");
    // The master switch alone sends nothing, and neither do the two others without it. The last
    // two rows show that the returns do not depend on each other.
    QTest::newRow("both on, master off") << true << true << false;
    QTest::newRow("master on, both off") << false << false << true;
    QTest::newRow("only the bridge") << true << false << true;
    QTest::newRow("only the health check") << false << true << true;
}

void TestResultReturn::switches() {
    QFETCH(bool, his);
    QFETCH(bool, tj);
    QFETCH(bool, master);
    ReturnSite site;
    HisBridge bridge(simLibrary());
    sdtest::FakeHealthCheckService service;
    QVERIFY(service.listen());
    TCallWebServices client(service.wsdlUrl(), 1);
    const ResultReturnSwitches on{his, tj, master};
    const ReturnOutcome h = ReturnResultToHis(bridge, on, sample(), kNow);
    const ReturnOutcome t = ReturnResultToHealthCheck(&client, on, sample(), kNow);
    // Off is a state of its own, apart from Failed, so a return that is switched off is not taken
    // for an error.
    QCOMPARE(h.state, his && master ? ReturnOutcome::Sent : ReturnOutcome::Off);
    QCOMPARE(t.state, tj && master ? ReturnOutcome::Sent : ReturnOutcome::Off);
    QCOMPARE(site.bridgeReturns().size(), his && master ? 1 : 0);
    QCOMPARE(service.calls.size(), tj && master ? 1 : 0);
    // With the return off, not even the service description is fetched, so building the client
    // makes no request. With it on, one return fetches it once.
    QCOMPARE(service.wsdlRequests, tj && master ? 1 : 0);
}

void TestResultReturn::failuresAreLoggedAndReported() {
    ReturnSite site;
    const ResultReturnSwitches on{true, true, true};
    // Nothing exists at this path, so the bridge cannot start; the return reports Failed with a
    // detail and the user sees the message about it.
    HisBridge missing(site.pf.file(QStringLiteral("no-such-bridge")));
    const ReturnOutcome h = ReturnResultToHis(missing, on, sample(), kNow);
    QCOMPARE(h.state, ReturnOutcome::Failed);
    QVERIFY(!h.detail.isEmpty());
    QVERIFY(site.prompts.sawText(HisBridgeNames::InitFailedText));

    // A missing client is an ordinary failure with a logged detail, not a crash.
    const ReturnOutcome t = ReturnResultToHealthCheck(nullptr, on, sample(), kNow);
    QCOMPARE(t.state, ReturnOutcome::Failed);
    const QStringList lines = site.logLines();
    QVERIFY2(lines.size() == 3, qPrintable(lines.join('\n'))); // the bridge's own line, then one per return
    // The lines are checked by position, so the bridge's return has to run before that of the
    // health check. Each line carries the prefix of its return directly followed by the detail the
    // caller was given.
    QVERIFY(lines.at(1).contains(HisBridgeNames::ReturnFailedPrefix + h.detail));
    QVERIFY(lines.at(2).contains(HealthCheckNames::ReturnFailedPrefix + t.detail));
}

// No widgets are used here, so a main function with a QCoreApplication is enough, and the test
// needs no display.
QTEST_GUILESS_MAIN(TestResultReturn)
#include "test_resultreturn.moc"
