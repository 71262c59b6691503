// scopedesk-site [--demo] [--pg host:port:user[:dbname]] [--room name] [--password text]
//                [--ferrylink-from folder] [--service-root folder] <folder>
#include "sitebuilder.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <cstdio>
#include <utility>

namespace {

// The alphabet has no i, l, o, 0 or 1, so a password copied from the console by hand has no
// look-alike characters. The draw comes from the system generator, not from a seeded one.
QString randomPassword() {
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyz23456789";
    QString p;
    // sizeof counts the closing zero byte as well: 32 bytes less one leaves 31 characters, and
    // bounded(31) gives an index from 0 to 30, so the zero byte is not drawn.
    for (int i = 0; i < 10; ++i)
        p += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return p;
}

// Converts to the locale's 8-bit encoding, because the messages hold Chinese text and fputs takes
// bytes.
void print(FILE* f, const QString& s) {
    std::fputs((s + QLatin1Char('\n')).toLocal8Bit().constData(), f);
}

} // namespace

// Ends with 2 for a wrong command line, 1 when BuildSite fails and 0 when the site stands, so a
// script can tell the cases apart.
int main(int argc, char** argv) {
    // A console tool: the about picture is drawn without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform must be set before this line, as the constructor loads the platform plugin.
    // BuildSite needs the object for the fonts of the about picture.
    QGuiApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Lays out a program folder with a fresh database."));
    p.addHelpOption();
    QCommandLineOption demo(QStringLiteral("demo"),
                            QStringLiteral("demo site: test video source, demo files"));
    QCommandLineOption pg(QStringLiteral("pg"), QStringLiteral("PostgreSQL server host:port:user[:dbname]"),
                          QStringLiteral("server"));
    QCommandLineOption room(QStringLiteral("room"), QStringLiteral("room name (default 胃镜一室)"),
                            QStringLiteral("name"));
    QCommandLineOption password(
        QStringLiteral("password"),
        QStringLiteral("password of the administrator account (default: a random one, printed)"),
        QStringLiteral("text"));
    QCommandLineOption ferrylink(
        QStringLiteral("ferrylink-from"),
        QStringLiteral("folder Ferrylink is copied from (default: Ferrylink beside this tool)"),
        QStringLiteral("folder"));
    QCommandLineOption serviceRoot(
        QStringLiteral("service-root"),
        QStringLiteral("lay out a root folder for scopedesk-fileservice there (beside the site, as a "
                       "second machine would hold it)"),
        QStringLiteral("folder"));
    QCommandLineOption servicePort(
        QStringLiteral("service-port"),
        QStringLiteral("port of the file service on this machine that Ferrylink talks to (default: "
                       "the one of Ferrylink's conf/app.ini, 18123)"),
        QStringLiteral("port"));
    QCommandLineOption healthCheckPort(
        QStringLiteral("healthcheck-port"),
        QStringLiteral("port of the demo's health-check service on this machine (default 18090)"),
        QStringLiteral("port"));
    p.addOption(ferrylink);
    p.addOption(serviceRoot);
    p.addOption(servicePort);
    p.addOption(healthCheckPort);
    p.addOption(demo);
    p.addOption(pg);
    p.addOption(room);
    p.addOption(password);
    p.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("the program folder to create"));
    // On --help or an unknown option process() prints and ends the program itself; the code below
    // sees a parsed command line.
    p.process(app);
    if (p.positionalArguments().size() != 1) {
        print(stderr, p.helpText());
        return 2;
    }

    SiteOptions o;
    o.folder = p.positionalArguments().first();
    o.demo = p.isSet(demo);
    o.pg = p.value(pg);
    // SCOPEDESK_SOURCE names a source tree whose site folder replaces the compiled-in one: /src
    // gives /src/site.
    const QString src = qEnvironmentVariable("SCOPEDESK_SOURCE");
    o.siteSource = src.isEmpty() ? QStringLiteral(SD_SITE_SOURCE) : src + QStringLiteral("/site");
    // The default may not exist: BuildSite skips a Ferrylink folder that is not there and reports
    // no error.
    o.ferrylinkDir = p.isSet(ferrylink)
                         ? p.value(ferrylink)
                         : QCoreApplication::applicationDirPath() + QStringLiteral("/Ferrylink");
    o.serviceRoot = p.value(serviceRoot);
    // An option that is not given leaves its port at 0, which BuildSite takes as "keep the
    // default".
    for (auto [option, target] :
         {std::pair{&servicePort, &o.servicePort}, std::pair{&healthCheckPort, &o.healthCheckPort}})
        if (p.isSet(*option)) {
            bool ok = false;
            *target = p.value(*option).toInt(&ok);
            // 70000 parses but is out of range and abc does not parse; both end here, before
            // anything is written to the folder.
            if (!ok || *target < 1 || *target > 65535) {
                print(stderr, QStringLiteral("端口应为 1 到 65535 的整数: --%1 %2")
                                  .arg(option->names().first(), p.value(*option)));
                return 2;
            }
        }
    if (p.isSet(room))
        o.seed.roomName = p.value(room);
    // Remembered because a generated password must be shown at the end, while one given by the
    // caller is not echoed.
    const bool generated = !p.isSet(password);
    o.seed.adminPassword = generated ? randomPassword() : p.value(password);

    QStringList log;
    QString error;
    const bool ok = BuildSite(o, &log, &error);
    // Printed before the result is looked at, so after a failure the steps already done can still
    // be read.
    for (const QString& l : log)
        print(stdout, l);
    if (!ok) {
        print(stderr, error);
        return 1;
    }
    print(stdout, QStringLiteral("登录: %1 (%2)").arg(o.seed.adminName, o.seed.adminShortName));
    if (generated)
        print(stdout, QStringLiteral("密码: ") + o.seed.adminPassword);
    return 0;
}
