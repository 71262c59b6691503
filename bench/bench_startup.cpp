// Start to main window on SQLite apart from the splash pauses: the database test, the standing windows
// (from the backup script to "装载完毕"), then the main window shown with its first showing (the
// login answered at once). Budget: the worst run (the first, which also pays the program's one-time
// set-up: fonts, styles, plugins) at most 200 ms. With --runs <n> that many runs (default 10); with
// --hold <ms> the last run's window stays open that long (for a screenshot); with --site <folder>
// that program folder is used instead of a fresh one. The foot switches are on inert ports and
// tones are silent, so the figures do not depend on what another program here holds.
#include "dbfixture.h"
#include "shell/mainwindow/mainform.h"
#include "shell/mainwindow/mainpeers.h"
#include "core/mainvalues.h"
#include "core/pubconfig.h"
#include "core/routines.h"
#include "shell/startup/standingwindows.h"
#include "shell/startup/startup.h"
#include "core/workstation.h"
#include "testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {
// The workstation as the operator meets it, with the login taken as given and no dialog on the way.
class BenchPeers : public MainWindowPeers {
public:
    bool RunEnrolmentTest(Tmainform*) override { return RegisterHostAddress(MainDb()); }
    bool RunLogin(Tmainform*) override { return true; }
};
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int siteAt = args.indexOf(QStringLiteral("--site"));
    const int holdAt = args.indexOf(QStringLiteral("--hold"));
    const int hold = holdAt > 0 ? args.value(holdAt + 1).toInt() : 0;

    std::unique_ptr<sdtest::ProgramFolder> pf;
    std::unique_ptr<sdtest::SiteDatabase> site;
    if (siteAt > 0) {
        SetAppDir(args.value(siteAt + 1));
    } else {
        pf = std::make_unique<sdtest::ProgramFolder>();
        site = std::make_unique<sdtest::SiteDatabase>(QStringLiteral("sqlite"), *pf);
        if (!site->ok()) {
            std::fprintf(stderr, "site: %s\n", qPrintable(site->error()));
            return 1;
        }
        pf->write(QStringLiteral("VQset.ini"), "[host]\n机器名称=胃镜一室\n");
    }
    sdtest::ScriptedPrompts prompts;
    sdtest::RecordingLauncher launcher;
    sdtest::InstantWaits waits;
    BenchPeers peers;
    SetMainWindowPeers(&peers);
    Companions().helpers.clear(); // end no program of this user
    const int runsAt = args.indexOf(QStringLiteral("--runs"));
    const int runs = hold > 0 ? 1 : runsAt > 0 ? std::max(1, args.value(runsAt + 1).toInt()) : 10;
    qint64 worst = 0, total = 0, worstShow = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        if (!LoadWorkstation()) {
            std::fprintf(stderr, "start-up failed: %s\n", qPrintable(prompts.texts().join(' ')));
            return 1;
        }
        const qint64 loaded = t.elapsed();
        auto* main = qobject_cast<Tmainform*>(StandingWindows::MainWindow());
        if (!main) {
            std::fprintf(stderr, "no main window\n");
            return 1;
        }
        sessionValues().StartExamType.clear(); // the bench's own options are no examination type
        main->show();
        main->FormShow();
        QApplication::processEvents();
        const qint64 ms = t.elapsed();
        if (!prompts.shown.isEmpty()) {
            std::fprintf(stderr, "prompts: %s\n", qPrintable(prompts.texts().join(' ')));
            return 1;
        }
        if (i == runs - 1)
            std::printf("caption: %s\n", qPrintable(main->windowTitle()));
        if (hold > 0) {
            QTimer::singleShot(hold, &app, &QApplication::quit);
            app.exec();
        }
        StandingWindows::DestroyAll();
        QSqlDatabase::database(QStringLiteral("mainConnection"), false).close();
        std::printf("  run %d: %lld ms, of which the first showing %lld ms\n", i + 1, static_cast<long long>(ms),
                    static_cast<long long>(ms - loaded));
        worst = qMax(worst, ms);
        worstShow = qMax(worstShow, ms - loaded);
        total += ms;
    }
    constexpr qint64 budget = 200;
    std::printf("start to main window without pauses: mean %.1f ms, worst %lld ms, of which the first "
                "showing %lld ms\n",
                double(total) / runs, static_cast<long long>(worst), static_cast<long long>(worstShow));
    std::printf("  budget: worst at most %lld ms: %s\n", static_cast<long long>(budget),
                worst <= budget ? "holds" : "does not hold");
    SetMainWindowPeers(nullptr);
    return worst <= budget ? 0 : 2;
}
