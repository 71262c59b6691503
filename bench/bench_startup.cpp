// Start to main window on SQLite: the data-link test, both connections, the main window's creation,
// its maximised showing and its first showing (the login answered at once), without the splash pauses.
// Budget 1 s. Usage: bench_startup [--site <program folder>] [--hold <ms>] (--hold keeps the window
// open, e.g. for a screenshot).
#include "dbfixture.h"
#include "shell/datalink.h"
#include "shell/mainform.h"
#include "shell/mainpeers.h"
#include "shell/mainvalues.h"
#include "shell/pubconfig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {
// The workstation as the operator meets it, with the login taken as given.
class BenchPeers : public MainWindowPeers {
public:
    bool RunLogin(Tmainform*) override { return true; }
    void EndProgram() override {}
};
} // namespace

int main(int argc, char** argv) {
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
            return 2;
        }
        pf->write(QStringLiteral("VQset.ini"), "[HOST]\n机器名称=胃镜一室\n[默认]\ndemo=1\n[host]\n本地运行=1\n");
    }

    QElapsedTimer t;
    t.start();
    const QString udl = AppDir() + QStringLiteral("/Connect_Local.udl");
    QString error;
    if (!TestDataLinkFile(udl, 5, &error)) {
        std::fprintf(stderr, "data link: %s\n", qPrintable(error));
        return 2;
    }
    const qint64 tested = t.elapsed();
    const DataLink link = ReadDataLinkFile(udl);
    if (!OpenDataLink(link, QStringLiteral("mainConnection"), &error) ||
        !OpenDataLink(link, QStringLiteral("ModConnect"), &error)) {
        std::fprintf(stderr, "connect: %s\n", qPrintable(error));
        return 2;
    }
    const qint64 connected = t.elapsed();
    BenchPeers peers;
    auto form = std::make_unique<Tmainform>(nullptr, &peers);
    const qint64 created = t.elapsed();
    sessionValues().StartExamType.clear(); // the bench's own options are no examination type
    form->showMaximized();
    QApplication::processEvents();
    form->FormShow();
    QApplication::processEvents();
    const qint64 shown = t.elapsed();

    std::printf("data-link test %lld ms, connections %lld ms, creation %lld ms, first showing %lld ms, "
                "total %lld ms (budget 1000 ms)\n",
                tested, connected - tested, created - connected, shown - created, shown);
    std::printf("caption: %s\n", qPrintable(form->windowTitle()));
    if (hold > 0) {
        QTimer::singleShot(hold, &app, &QApplication::quit);
        app.exec();
    }
    form.reset();
    return shown <= 1000 ? 0 : 1;
}
