// Ferrylink: one file operation against the central file service per run.
#include "logging.h"
#include "operations.h"
#include "options.h"
#include "runlimits.h"
#include "setting.h"
#include "zulog.h"

#include <QStringList>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

void PrintErr(const QString& text) {
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

int main(int argc, char* argv[]) {
    // No application object: the tool needs no event loop, and its set-up (locale, event dispatcher)
    // costs more than a whole upload's own work. Arguments are UTF-8, as Qt reads them.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromUtf8(argv[i]);
    // A service that drops the connection, and a file-size limit (ulimit -f) that a download or a
    // log line reaches, show as failed writes the run reports, not as the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    // The log comes first, so even a bad command line leaves the day's file behind.
    logging::Setup();
    const FerrylinkSettings cfg = LoadSettings();
    runlimits::Start(cfg.DeadlineSeconds);

    FerrylinkOptions opt;
    const ParseResult parsed = ParseCommandLine(args, opt);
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
    // Everything reached its file with plain writes; ending here skips tearing down the libraries'
    // state, which nothing after this needs.
    std::fflush(nullptr);
    ::_exit(0);
}
