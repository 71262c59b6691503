// The addresses of the outside viewers and the requisition page, and the looked-up visit number.
#include "core/daylog.h"
#include "dbfixture.h"
#include "patients/viewerlinks.h"

#include <QDir>
#include <QSqlQuery>
#include <QtTest>

// Checks the addresses built for outside viewers and the requisition page, and the database
// look-up that turns a patient number into a visit number. The address tests are table driven: a
// _data slot lays out inputs with the expected text, and the slot of the same name runs once per
// row. The look-up test seeds link rows, walks through the found, no-row, no-link and failed
// outcomes in turn, and last reads back the log those calls wrote, so the log check has to stay
// behind them.
class TestViewerLinks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addresses_data();
    void addresses();
    void requisitionPage_data();
    void requisitionPage();
    void lookedUpVisitNumber_data() { sdtest::addEngineRows(); }
    void lookedUpVisitNumber();
};

void TestViewerLinks::addresses_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("outpatient");
    QTest::addColumn<QString>("address");
    QTest::newRow("appended") << "append"
                              << "http://pacs/v?pid="
                              << "P001" << false << "http://pacs/v?pid=P001";
    QTest::newRow("appended, empty number opens the bare address") << "append"
                                                                   << "http://pacs/v?pid="
                                                                   << "" << false << "http://pacs/v?pid=";
    // The quote becomes %27, the space %20, & %26, = %3D, and 张 its three UTF-8 bytes. Left as it
    // is, the & would end the pid value and begin a second parameter.
    QTest::newRow("appended, quote, space, ampersand and Chinese encoded")
        << "append"
        << "http://pacs/v?pid="
        << "O'Neil 1&x=2张" << false << "http://pacs/v?pid=O%27Neil%201%26x%3D2%E5%BC%A0";
    // Without a configured address the result is empty, not the bare number "P001".
    QTest::newRow("appended, nothing configured") << "append"
                                                  << ""
                                                  << "P001" << false << "";
    // {%patientid%} stands twice to show that both places are filled. The outpatient flag turns
    // {%mztag%} into 2; the inpatient row below gives 1.
    QTest::newRow("template, outpatient") << "template"
                                          << "http://emr/?id={%patientid%}&t={%mztag%}&again={%patientid%}"
                                          << "P 1" << true << "http://emr/?id=P%201&t=2&again=P%201";
    QTest::newRow("template, inpatient") << "template"
                                         << "http://emr/?t={%mztag%}"
                                         << "P1" << false << "http://emr/?t=1";
    QTest::newRow("template, nothing configured opens nothing") << "template"
                                                                << ""
                                                                << "P1" << false << "";
}

void TestViewerLinks::addresses() {
    QFETCH(QString, kind);
    QFETCH(QString, configured);
    QFETCH(QString, number);
    QFETCH(bool, outpatient);
    QFETCH(QString, address);
    // Only the template builder takes the outpatient flag, so its value has no effect in the
    // "append" rows.
    const QString made = kind == QLatin1String("append")
                             ? AppendedViewerAddress(configured, number)
                             : TemplateViewerAddress(configured, number, outpatient);
    QCOMPARE(made, address);
}

void TestViewerLinks::requisitionPage_data() {
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QString>("hisPid");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("result"); // the address, or the message
    QTest::newRow("every placeholder")
        << "http://his/S.aspx?sqdid=%sqd_id%&again=%sqd_id%"
        << "SQ1" << int(RequisitionPage::Open) << "http://his/S.aspx?sqdid=SQ1&again=SQ1";
    QTest::newRow("quote and spaces encoded, untrimmed")
        << "http://his/S.aspx?sqdid=%sqd_id%"
        << " A'1 " << int(RequisitionPage::Open) << "http://his/S.aspx?sqdid=%20A%271%20";
    // Two blanks count as no requisition, while the row above keeps the blanks around real text as
    // %20. The emptiness test ignores blanks, but the address does not drop them.
    QTest::newRow("no requisition") << "http://his/?%sqd_id%"
                                    << "  " << int(RequisitionPage::NoRequisition) << "没有申请单信息";
    QTest::newRow("no address") << ""
                                << "SQ1" << int(RequisitionPage::NoAddress)
                                << "申请单访问Url地址设置不正确，请新设置";
}

void TestViewerLinks::requisitionPage() {
    QFETCH(QString, tmpl);
    QFETCH(QString, hisPid);
    QFETCH(int, state);
    QFETCH(QString, result);
    const RequisitionPage p = RequisitionPageAddress(tmpl, hisPid);
    QCOMPARE(int(p.state), state);
    // The result column holds the address for Open and the message for the other states.
    QCOMPARE(p.state == RequisitionPage::Open ? p.address : p.message, result);
}

void TestViewerLinks::lookedUpVisitNumber() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf, false);
    SetDayLogDir(pf.file(QStringLiteral("log")));
    // A failed check returns from the slot at once, so the log folder is reset by a guard and not
    // by a last line that might be skipped.
    auto restore = qScopeGuard([] { SetDayLogDir(QString()); });
    QSqlQuery q(site.db());
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE his_visits (his_pid varchar(50), visit varchar(50))")));
    // The doubled quote is SQL's escape; the stored number is O'Brien 7.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO his_visits VALUES ('O''Brien 7', 'V-77')")));
    q.prepare(QStringLiteral(
        "INSERT INTO ExFieldItemLst (ExFieldName, ExFieldItemName, ExFieldItemValues) VALUES (?, ?, ?)"));
    // Each row is a link name, the start of a query and a target. The start ends in "his_pid=",
    // and the look-up puts the quoted number behind it.
    const QList<QStringList> rows = {
        {QStringLiteral("电子病例-嘉禾"), QStringLiteral("select visit from his_visits where his_pid="),
         QStringLiteral("http://emr/view?visit=")},
        {QStringLiteral("LIS"),
         QStringLiteral("select visit from his_visits; delete from his_visits where his_pid="),
         QStringLiteral("lis/lisview.exe")}};
    for (const QStringList& r : rows) {
        // Values are bound by position, three for the three placeholders; after exec the next
        // addBindValue starts at the first one again.
        for (const QString& v : r)
            q.addBindValue(v);
        QVERIFY(q.exec());
    }

    // A visit number with a quote reaches the query as it is.
    LookedUpLink link;
    LookUpResult r =
        LookUpVisitNumber(site.db(), QStringLiteral("电子病例-嘉禾"), QStringLiteral("O'Brien 7"),
                          QStringLiteral("电子病例-嘉禾:"), QStringLiteral("查寻电子病例字段.sql"), &link);
    QCOMPARE(int(r.state), int(LookUpResult::Found));
    QCOMPARE(r.value, QStringLiteral("V-77"));
    QCOMPARE(link.target, QStringLiteral("http://emr/view?visit="));
    // The finished statement is also left under sql/ in the file name passed in. The number stands
    // there as a literal with its quote doubled.
    QCOMPARE(QString::fromUtf8(pf.read(QStringLiteral("sql/查寻电子病例字段.sql"))),
             QStringLiteral("select visit from his_visits where his_pid='O''Brien 7'"));

    // The link exists here but its query matches nobody, which is NoRow. A name without a link
    // row, as in the next call, is NoLink.
    r = LookUpVisitNumber(site.db(), QStringLiteral("电子病例-嘉禾"), QStringLiteral("nobody"),
                          QStringLiteral("电子病例-嘉禾:"), QStringLiteral("查寻电子病例字段.sql"), &link);
    QCOMPARE(int(r.state), int(LookUpResult::NoRow));
    r = LookUpVisitNumber(site.db(), QStringLiteral("没有"), QStringLiteral("x"), QStringLiteral("P:"),
                          QStringLiteral("x.sql"), &link);
    QCOMPARE(int(r.state), int(LookUpResult::NoLink));

    // A stored start that carries a second statement is not run.
    r = LookUpVisitNumber(site.db(), QStringLiteral("LIS"), QStringLiteral("O'Brien 7"),
                          QStringLiteral("LIS:"), QStringLiteral("查寻LIS字段.sql"), &link);
    QCOMPARE(int(r.state), int(LookUpResult::Failed));
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM his_visits")) && q.next());
    // The number passed matches the one seeded row, so a delete that ran would bring this count to
    // 0.
    QCOMPARE(q.value(0).toInt(), 1);

    QString log;
    // The name of the log file is not assumed: the files in the folder are read and joined.
    for (const QString& f : QDir(pf.file(QStringLiteral("log"))).entryList(QDir::Files))
        log += QString::fromUtf8(pf.read(QStringLiteral("log/") + f));
    // The prefix is the one passed to the look-up. The first three lines come from the call that
    // found V-77, the last from the call for "nobody".
    for (const char* line :
         {"电子病例-嘉禾:ExFieldItemName_sql:select visit from his_visits where his_pid=",
          "电子病例-嘉禾:ExFieldItemValues_url:http://emr/view?visit=",
          "电子病例-嘉禾:查询电子病调阅需要的就诊编号字段sq1:select visit from his_visits where "
          "his_pid='O''Brien 7'",
          "电子病例-嘉禾:查询电子病调阅需要的就诊编号记录为0,放弃执行"})
        QVERIFY2(log.contains(QString::fromUtf8(line)), line);
}

QTEST_GUILESS_MAIN(TestViewerLinks)
#include "test_viewerlinks.moc"
