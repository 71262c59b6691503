// scopedesk-healthcheck-sim [--port N] [--records file] [--rpc] [--fault | --silent | --deep | --huge]
// Prints the description address, then serves until ended.
#include "fakes/healthcheckservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

// One service object is set up in full from the options, then listens, and the event loop answers
// the calls. Whoever started the program reads the address from standard output.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Fake health-check web service (SOAP 1.1) on 127.0.0.1."));
    p.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("port (default 18090)"),
                                  QStringLiteral("N"), QStringLiteral("18090"));
    const QCommandLineOption records(QStringLiteral("records"),
                                     QStringLiteral("file every received call is appended to"),
                                     QStringLiteral("file"), QStringLiteral("TiJianCalls.jsonl"));
    const QCommandLineOption rpc(QStringLiteral("rpc"),
                                 QStringLiteral("describe the operation in rpc style"));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("answer every call with HTTP 500 and a fault"));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("never answer a call"));
    const QCommandLineOption deep(QStringLiteral("deep"),
                                  QStringLiteral("answer every call with 400,000 nested elements"));
    const QCommandLineOption huge(QStringLiteral("huge"), QStringLiteral("answer every call with 1.2 GB"));
    p.addOptions({port, records, rpc, fault, silent, deep, huge});
    // process() ends the program itself on --help or an option it does not know, so the lines
    // below see only options declared above.
    p.process(app);

    sdtest::FakeHealthCheckService service(p.isSet(rpc) ? sdtest::FakeHealthCheckService::Style::Rpc
                                                        : sdtest::FakeHealthCheckService::Style::Document);
    service.recordFile = p.value(records);
    // The modes exclude each other and the first match wins: --fault together with --huge gives
    // Fault. With none of the four, the service keeps the mode it was built with.
    if (p.isSet(fault))
        service.mode = sdtest::FakeHealthCheckService::Mode::Fault;
    else if (p.isSet(silent))
        service.mode = sdtest::FakeHealthCheckService::Mode::Silent;
    else if (p.isSet(deep))
        service.mode = sdtest::FakeHealthCheckService::Mode::Deep;
    else if (p.isSet(huge))
        service.mode = sdtest::FakeHealthCheckService::Mode::Huge;
    if (!service.listen(quint16(p.value(port).toUInt()))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%s\n", qPrintable(p.value(port)));
        return 1;
    }
    std::printf("%s\n", qPrintable(service.wsdlUrl()));
    // Standard output is buffered when it goes to a pipe, and exec() does not return while the
    // service runs. Without the flush, a program waiting for the address would not get it.
    std::fflush(stdout);
    return app.exec();
}
