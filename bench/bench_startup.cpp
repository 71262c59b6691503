// Start-up on SQLite apart from the splash pauses: the database test and the standing windows, from
// the backup script to "装载完毕". Budget: 1 s.
#include "dbfixture.h"
#include "shell/routines.h"
#include "shell/standingwindows.h"
#include "shell/startup.h"
#include "testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    sdtest::ProgramFolder pf;
    sdtest::SiteDatabase site(QStringLiteral("sqlite"), pf);
    if (!site.ok()) {
        std::fprintf(stderr, "site: %s\n", qPrintable(site.error()));
        return 1;
    }
    sdtest::ScriptedPrompts prompts;
    sdtest::RecordingLauncher launcher;
    sdtest::InstantWaits waits;
    Companions().helpers.clear(); // end no program of this user
    constexpr int kRuns = 10;
    qint64 worst = 0, total = 0;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        if (!LoadWorkstation()) {
            std::fprintf(stderr, "start-up failed: %s\n", qPrintable(prompts.texts().join(' ')));
            return 1;
        }
        const qint64 ms = t.elapsed();
        StandingWindows::DestroyAll();
        worst = qMax(worst, ms);
        total += ms;
    }
    std::printf("start-up without pauses: mean %.1f ms, worst %lld ms (budget 1000 ms)\n",
                double(total) / kRuns, static_cast<long long>(worst));
    return worst <= 1000 ? 0 : 2;
}
