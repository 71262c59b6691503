// scopedesk-fileservice --root <folder> [--listen <address>] [--port <n>]
//
// A stand-in for the hospital's central file service: answers Ferrylink's upload, delete and folder
// download, keeping the files below the root folder. One log line per request on standard output;
// SIGTERM or SIGINT stops it.
#include "service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

std::mutex g_out;

void Print(FILE* f, const QString& line) {
    std::lock_guard lock(g_out);
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), f);
    std::fflush(f);
}

QString Now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

int main(int argc, char** argv) {
    // The stop signals are taken by sigwait below; every thread started from here inherits the mask.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("scopedesk-fileservice"));
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Stand-in for the central file service that Ferrylink talks to."));
    p.addHelpOption();
    QCommandLineOption listen(QStringLiteral("listen"),
                              QStringLiteral("address to listen on (default 127.0.0.1)"),
                              QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    QCommandLineOption port(QStringLiteral("port"),
                            QStringLiteral("port (default 18123; 0 takes a free one)"), QStringLiteral("n"),
                            QStringLiteral("18123"));
    QCommandLineOption root(QStringLiteral("root"),
                            QStringLiteral("folder that holds the examination folders"),
                            QStringLiteral("folder"));
    p.addOption(listen);
    p.addOption(port);
    p.addOption(root);
    p.process(app);

    bool portOk = false;
    const int portNumber = p.value(port).toInt(&portOk);
    if (!p.isSet(root) || p.value(root).isEmpty() || !portOk || portNumber < 0 || portNumber > 65535) {
        Print(stderr, p.helpText());
        return 2;
    }
    const QString rootDir = QDir(p.value(root)).absolutePath();
    if (!QDir().mkpath(rootDir)) {
        Print(stderr, QStringLiteral("cannot create the root folder %1").arg(rootDir));
        return 1;
    }

    fileservice::Service service(rootDir, [](const QString& line) { Print(stdout, line); });
    QString error;
    const int bound = service.Bind(p.value(listen), portNumber, &error);
    if (bound < 0) {
        Print(stderr, error);
        return 1;
    }
    Print(
        stdout,
        QStringLiteral("%1 listening on %2:%3, root %4").arg(Now(), p.value(listen)).arg(bound).arg(rootDir));

    bool served = true;
    std::thread server([&] {
        served = service.Run();
        // Wakes the wait below when serving ended by itself.
        kill(getpid(), SIGTERM);
    });
    int signal = 0;
    sigwait(&stop, &signal);
    service.Stop();
    server.join();
    Print(stdout, QStringLiteral("%1 stopped").arg(Now()));
    return served ? 0 : 1;
}
