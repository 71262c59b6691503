// The health-check web service client against the fake service: the envelope it posts, the answer it
// reads, and its failures, each logged once and ended within the time-out.
#include "core/daylog.h"
#include "fakes/healthcheckservice.h"
#include "patients/healthcheck.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

using sdtest::FakeHealthCheckService;

namespace {

struct LogDir {
    sdtest::ProgramFolder pf;
    LogDir() { SetDayLogDir(pf.file(QStringLiteral("log"))); }
    ~LogDir() { SetDayLogDir(QString()); }
    QStringList lines() const {
        QStringList all;
        const QDir d(pf.file(QStringLiteral("log")));
        for (const QString& f : d.entryList(QDir::Files))
            all += QString::fromUtf8(pf.read(QStringLiteral("log/") + f))
                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return all;
    }
};

const QDateTime kReport(QDate(2026, 12, 16), QTime(9, 30, 5));
const QDateTime kExam(QDate(2026, 12, 16), QTime(9, 31, 6));

bool callOnce(TCallWebServices& client, QString& answer, QString* error) {
    return client.CallReturnExamResult(
        QStringLiteral("R1"), QStringLiteral("H'2"), QStringLiteral("I3|I4"), QStringLiteral("W20261216001"),
        QStringLiteral("李医生"), QStringLiteral("王医生"), QStringLiteral("胃窦 <充血> & \"糜烂\"\n第二行"),
        QStringLiteral("慢性胃炎"), QStringLiteral("\\\\srv\\img\\2026\\12\\16\\1"),
        QStringLiteral("rpt1.jpg;rpt2.jpg"), kReport, kExam, answer, error);
}

} // namespace

class TestHealthCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void envelopeCarriesTheThirteenValuesInOrder_data();
    void envelopeCarriesTheThirteenValuesInOrder();
    void failuresAreLoggedOnceAndEndWithinTheTimeOut_data();
    void failuresAreLoggedOnceAndEndWithinTheTimeOut();
    void descriptionsWithoutTheOperationAreRefused_data();
    void descriptionsWithoutTheOperationAreRefused();
    void hostileAnswersFailWithinTheTimeOutInBoundedMemory_data();
    void hostileAnswersFailWithinTheTimeOutInBoundedMemory();
    void addressUserAndPasswordAreNeverShown_data();
    void addressUserAndPasswordAreNeverShown();
};

void TestHealthCheck::envelopeCarriesTheThirteenValuesInOrder_data() {
    QTest::addColumn<FakeHealthCheckService::Style>("style");
    QTest::newRow("document/literal wrapped") << FakeHealthCheckService::Style::Document;
    QTest::newRow("rpc/encoded") << FakeHealthCheckService::Style::Rpc;
}

void TestHealthCheck::envelopeCarriesTheThirteenValuesInOrder() {
    QFETCH(FakeHealthCheckService::Style, style);
    LogDir log;
    FakeHealthCheckService service(style);
    QVERIFY(service.listen());
    TCallWebServices client(service.wsdlUrl(), 1);
    QString answer, error;
    QVERIFY2(callOnce(client, answer, &error), qPrintable(error));
    QCOMPARE(answer, service.answer);
    QCOMPARE(service.calls.size(), 1);
    const sdtest::HealthCheckCall& call = service.calls.first();
    QCOMPARE(call.operation, QStringLiteral("ReturnExamResultToTiJian"));
    QVERIFY(call.contentType.startsWith("text/xml"));
    if (style == FakeHealthCheckService::Style::Document) {
        QCOMPARE(call.soapAction, '"' + FakeHealthCheckService::soapAction().toUtf8() + '"');
        QCOMPARE(call.path, QByteArray("/TiJianService.asmx"));
    } else {
        QCOMPARE(call.soapAction, QByteArray("\"urn:TiJianService#ReturnExamResultToTiJian\""));
        QVERIFY(call.body.contains("xsi:type=\"xsd:dateTime\""));
    }

    QStringList names, values;
    for (const auto& v : call.values) {
        names << v.first;
        values << v.second;
    }
    QCOMPARE(names, FakeHealthCheckService::parameterNames());
    const QStringList expected = {QStringLiteral("R1"),
                                  QStringLiteral("H'2"),
                                  QStringLiteral("I3|I4"),
                                  QStringLiteral("W20261216001"),
                                  QStringLiteral("李医生"),
                                  QStringLiteral("王医生"),
                                  QStringLiteral("胃窦 <充血> & \"糜烂\"\n第二行"),
                                  QStringLiteral("慢性胃炎"),
                                  QStringLiteral("\\\\srv\\img\\2026\\12\\16\\1"),
                                  QStringLiteral("rpt1.jpg;rpt2.jpg"),
                                  QStringLiteral("US"),
                                  QStringLiteral("2026-12-16T09:30:05"),
                                  QStringLiteral("2026-12-16T09:31:06")};
    QCOMPARE(values, expected);
    QVERIFY(log.lines().isEmpty());

    // Each call reads the description anew.
    QVERIFY(callOnce(client, answer, &error));
    QCOMPARE(service.wsdlRequests, 2);
    QCOMPARE(service.calls.size(), 2);
}

void TestHealthCheck::failuresAreLoggedOnceAndEndWithinTheTimeOut_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("unreachable") << "unreachable"
                                 << "无法连接服务";
    QTest::newRow("HTTP 500 with a fault") << "fault"
                                           << "体检系统内部错误";
    QTest::newRow("silent service") << "silent"
                                    << "没有应答";
    QTest::newRow("no address") << "empty"
                                << "没有设置体检接口地址";
    QTest::newRow("not a description") << "notwsdl"
                                       << "服务描述";
}

void TestHealthCheck::failuresAreLoggedOnceAndEndWithinTheTimeOut() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    LogDir log;
    FakeHealthCheckService service;
    QVERIFY(service.listen());
    QString url = service.wsdlUrl();
    if (kind == QLatin1String("unreachable")) {
        // A port that was just free and is closed again refuses the connection.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        url = QStringLiteral("http://127.0.0.1:%1/x?WSDL").arg(probe.serverPort());
        probe.close();
    } else if (kind == QLatin1String("fault")) {
        service.mode = FakeHealthCheckService::Mode::Fault;
    } else if (kind == QLatin1String("silent")) {
        service.mode = FakeHealthCheckService::Mode::Silent;
    } else if (kind == QLatin1String("empty")) {
        url.clear();
    } else {
        url = QStringLiteral("http://127.0.0.1:%1/nothing").arg(service.port());
    }
    TCallWebServices client(url, 1);
    client.TimeoutMs = 700;
    QElapsedTimer t;
    t.start();
    QString answer = QStringLiteral("stale"), error;
    QVERIFY(!callOnce(client, answer, &error));
    QVERIFY2(t.elapsed() < client.TimeoutMs + 2000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(answer.isEmpty());
    QVERIFY2(error.contains(reason), qPrintable(error));
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(HealthCheckNames::ReturnFailedPrefix + error), qPrintable(lines.first()));
    if (kind == QLatin1String("fault"))
        QVERIFY(error.contains(QLatin1String("HTTP 500")));
}

void TestHealthCheck::descriptionsWithoutTheOperationAreRefused_data() {
    QTest::addColumn<QByteArray>("wsdl");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not XML") << QByteArray("<html><body>404") << "无法读取";
    QTest::newRow("another document") << QByteArray("<html/>") << "不是 WSDL";
    QTest::newRow("another operation")
        << QByteArray(
               "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" "
               "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\"><binding name=\"b\"><soap:binding/>"
               "<operation name=\"Other\"/></binding></definitions>")
        << "没有 SOAP 1.1 操作";
}

void TestHealthCheck::descriptionsWithoutTheOperationAreRefused() {
    QFETCH(QByteArray, wsdl);
    QFETCH(QString, reason);
    WsdlOperation op;
    QString error;
    QVERIFY(!ParseWsdl(wsdl, HealthCheckNames::Operation, &op, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestHealthCheck::hostileAnswersFailWithinTheTimeOutInBoundedMemory_data() {
    QTest::addColumn<FakeHealthCheckService::Mode>("mode");
    QTest::addColumn<QString>("reason");
    QTest::newRow("400,000 nested elements") << FakeHealthCheckService::Mode::Deep << "应答无法读取";
    QTest::newRow("1.2 GB answer") << FakeHealthCheckService::Mode::Huge << "应答超过";
}

void TestHealthCheck::hostileAnswersFailWithinTheTimeOutInBoundedMemory() {
    QFETCH(FakeHealthCheckService::Mode, mode);
    QFETCH(QString, reason);
    LogDir log;
    FakeHealthCheckService service;
    QVERIFY(service.listen());
    service.mode = mode;
    TCallWebServices client(service.wsdlUrl(), 1);
    const qint64 before = sdtest::residentBytes();
    QVERIFY(before > 0);
    QElapsedTimer t;
    t.start();
    QString answer, error;
    QVERIFY(!callOnce(client, answer, &error));
    QVERIFY2(t.elapsed() < client.TimeoutMs, qPrintable(QString::number(t.elapsed())));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(answer.isEmpty());
    const qint64 grown = sdtest::residentBytes() - before;
    QVERIFY2(grown < 60 << 20, qPrintable(QStringLiteral("grew %1 MB").arg(grown >> 20)));
    QCOMPARE(log.lines().size(), 1);
    // The client hung up: the service stopped long before its 1.2 GB.
    if (mode == FakeHealthCheckService::Mode::Huge)
        QVERIFY2(service.hugeBytesSent < 64 << 20, qPrintable(QString::number(service.hugeBytesSent)));
}

void TestHealthCheck::addressUserAndPasswordAreNeverShown_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("unreachable") << "unreachable";
    QTest::newRow("no description at the path") << "notfound";
    QTest::newRow("fault") << "fault";
    QTest::newRow("not an http address") << "invalid";
}

void TestHealthCheck::addressUserAndPasswordAreNeverShown() {
    QFETCH(QString, kind);
    LogDir log;
    FakeHealthCheckService service;
    QVERIFY(service.listen());
    quint16 port = service.port();
    QString path = QStringLiteral("/TiJianService.asmx?WSDL");
    if (kind == QLatin1String("unreachable")) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
        probe.close();
    } else if (kind == QLatin1String("notfound")) {
        path = QStringLiteral("/nothing");
    } else if (kind == QLatin1String("fault")) {
        service.mode = FakeHealthCheckService::Mode::Fault;
    }
    const QString url = kind == QLatin1String("invalid")
                            ? QStringLiteral("ftp://tjuser:Pw%40s3cret@127.0.0.1/x")
                            : QStringLiteral("http://tjuser:Pw%40s3cret@127.0.0.1:%1%2").arg(port).arg(path);
    TCallWebServices client(url, 1);
    client.TimeoutMs = 2000;
    QString answer, error;
    QVERIFY(!callOnce(client, answer, &error));
    const QString logged = log.lines().join(QLatin1Char('\n'));
    QVERIFY(!logged.isEmpty());
    for (const QString& secret : {QStringLiteral("tjuser"), QStringLiteral("s3cret")}) {
        QVERIFY2(!error.contains(secret), qPrintable(error));
        QVERIFY2(!logged.contains(secret), qPrintable(logged));
    }
}

QTEST_GUILESS_MAIN(TestHealthCheck)
#include "test_healthcheck.moc"
