// Ferrylink: one file operation against the central file service per run.
#include "logging.h"
#include "operations.h"
#include "options.h"
#include "setting.h"
#include "zulog.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

namespace {

void PrintErr(const QString& text) {
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // A service that drops the connection shows as a failed write, not as the end of the process.
    std::signal(SIGPIPE, SIG_IGN);

    // The log comes first, so even a bad command line leaves the day's file behind.
    logging::Setup();
    const FerrylinkSettings cfg = LoadSettings();

    FerrylinkOptions opt;
    const ParseResult parsed = ParseCommandLine(app.arguments().mid(1), opt);
    if (parsed.outcome == ParseResult::Bad) {
        PrintErr(parsed.message + QLatin1Char('\n') + OptionSummary());
        return 2;
    }
    PrintErr(OptionSummary());
    if (parsed.outcome == ParseResult::Help)
        return 0;

    if (opt.version) {
        std::printf("Git Tag: %s\nBuild Time: %s\n", BuildInfo::GitTag, BuildInfo::BuildTime);
        std::fflush(stdout);
    }
    zulog::Info(QStringLiteral("Git Tag: %1").arg(QLatin1String(BuildInfo::GitTag)));
    zulog::Info(QStringLiteral("Build Time: %1").arg(QLatin1String(BuildInfo::BuildTime)));
    zulog::Info(QStringLiteral("ApiAddress: %1").arg(cfg.ApiAddress));
    zulog::Info(QStringLiteral("subpath: %1").arg(opt.subpath));
    zulog::Info(QStringLiteral("ufiles: %1").arg(opt.ufiles));
    zulog::Info(QStringLiteral("opDelete: %1").arg(opt.opDelete));

    if (opt.opDelete.isEmpty() || opt.opDelete == QLatin1String("u"))
        go_upLoadFile(cfg, opt);
    else if (opt.opDelete == QLatin1String("d"))
        go_deleteFile(cfg, opt);
    else if (opt.opDelete == QLatin1String("p"))
        go_downLoadDir(cfg, opt);
    return 0;
}
