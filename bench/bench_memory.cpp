// Memory budget: the workstation's main window with the 1080p live preview running, 70 stills of
// 1920x1080 in the strip, the 16 print tiles filled and the record save of the examination with its
// 16 report pictures: at most 200 MB peak resident (VmHWM). Two ways of filling the strip, each in a
// process of its own (the figures of one would hide in the other's freed heap): capture (70 stills
// taken through the still action from the live picture) and load (the same 70 JPEGs opened as an
// examination folder). Each step prints VmRSS and VmHWM of /proc/self/status.
// Run by hand, under Xvfb: bench_memory [--mode capture|load --images <folder>]
#include "capture/backend.h"
#include "capture/imagepanelrvn.h"
#include "capture/imagestrip.h"
#include "core/heaparenas.h"
#include "core/examinhand.h"
#include "capture/stillservice.h"
#include "core/capturepatient.h"
#include "core/mainvalues.h"
#include "core/paths.h"
#include "core/routines.h"
#include "core/workstation.h"
#include "dbfixture.h"
#include "reports/printpictures.h"
#include "shell/mainwindow/mainform.h"
#include "shell/mainwindow/mainpeers.h"
#include "shell/startup/standingwindows.h"
#include "shell/startup/startup.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>

namespace {

constexpr int kStills = 70;
constexpr int kBudgetMb = 200;
const char* const kStudyFolder = "\\2024\\03\\05\\080709123";

class BenchPeers : public MainWindowPeers {
public:
    bool RunEnrolmentTest(Tmainform*) override { return RegisterHostAddress(MainDb()); }
    bool RunLogin(Tmainform*) override { return true; }
};

QByteArray statusValue(const QByteArray& status, const char* key) {
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).simplified();
    return "?";
}

QByteArray procStatus() {
    QFile f(QStringLiteral("/proc/self/status"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void report(const char* step) {
    const QByteArray s = procStatus();
    std::printf("  %-46s VmRSS %-11s VmHWM %-11s (RssAnon %s)\n", step, statusValue(s, "VmRSS:").constData(),
                statusValue(s, "VmHWM:").constData(), statusValue(s, "RssAnon:").constData());
    std::fflush(stdout);
}

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

QByteArray loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

// Runs both ways, each in a child process, on one folder of stills the first one writes.
int runBoth(const QString& self) {
    QTemporaryDir images;
    std::printf("load average before %s\n", loadAverage().constData());
    int rc = 0;
    for (const char* mode : {"capture", "load"}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        p.start(self, {QStringLiteral("--mode"), QString::fromLatin1(mode), QStringLiteral("--images"),
                       images.path()});
        p.waitForFinished(-1);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "%s run failed (%d)\n", mode, p.exitCode());
            rc = 1;
        }
    }
    std::printf("load average after %s\n", loadAverage().constData());
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    KeepHeapArenasFew(); // as the workstation's own start does
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(args.indexOf(QStringLiteral("--mode")) + 1);
    const QString imageRoot = args.value(args.indexOf(QStringLiteral("--images")) + 1);
    if (!args.contains(QStringLiteral("--mode")))
        return runBoth(app.applicationFilePath());
    if ((mode != QStringLiteral("capture") && mode != QStringLiteral("load")) || imageRoot.isEmpty()) {
        std::fprintf(stderr, "usage: bench_memory [--mode capture|load --images <folder>]\n");
        return 2;
    }

    sdtest::ProgramFolder pf;
    sdtest::SiteDatabase site(QStringLiteral("sqlite"), pf);
    if (!site.ok()) {
        std::fprintf(stderr, "site: %s\n", qPrintable(site.error()));
        return 1;
    }
    // The WDM card on its 1920x1080@30 test source, stills of the whole frame, 70 of them, and the
    // hover zoom on as a room would use it.
    pf.write(QStringLiteral("VQset.ini"),
             "[host]\n机器名称=胃镜一室\n[默认]\ndemo=0\n[VideoType]\nVideoType=2\n"
             "[Capcount]\ncount=70\n[Cap]\nUseTimeJG=0\n"
             "[wdm_Cut]\ntop=0\nleft=0\nwidth=1920\nheight=1080\n"
             "[动态放大]\nB_Dtfd_use=1\n");
    pf.write(QStringLiteral("WdmConfig.ini"),
             "[VideoSource]\nTestSource=ball\n[VideoFormat]\nVideoSize=5\nFrameRate=30\n");
    sdtest::ScriptedPrompts prompts;
    sdtest::RecordingLauncher launcher;
    sdtest::InstantWaits waits;
    BenchPeers peers;
    SetMainWindowPeers(&peers);
    Companions().helpers.clear();

    std::printf("%s: 70 stills of 1920x1080 %s\n", qPrintable(mode),
                mode == QStringLiteral("capture") ? "taken through the still action"
                                                  : "opened from the examination folder");
    report("before the workstation");
    if (!LoadWorkstation()) {
        std::fprintf(stderr, "start-up failed: %s\n", qPrintable(prompts.texts().join(' ')));
        return 1;
    }
    auto* main = qobject_cast<Tmainform*>(StandingWindows::MainWindow());
    if (!main) {
        std::fprintf(stderr, "no main window\n");
        return 1;
    }
    sessionValues().StartExamType.clear();
    main->show();
    main->FormShow();
    CaptureBackEnd* be = captureState().BackEnd.get();
    if (!be || !be->IsOpen()) {
        std::fprintf(stderr, "the live pipeline did not open\n");
        return 1;
    }
    spin(3000);
    report("main window, live preview 1080p");

    // The examination the stills are for, opened for work as from the day list. The load run opens
    // the capture run's stills without the report pictures its save wrote.
    stationValues().TSavePath.local = imageRoot;
    if (mode == QStringLiteral("load")) {
        QDir folder(StudyFolderPath(imageRoot, QString::fromLatin1(kStudyFolder)));
        for (const QString& rpt : folder.entryList({QStringLiteral("RPT*.jpg")}, QDir::Files))
            folder.remove(rpt);
    }
    sdtest::AddStudy(site.db(), QStringLiteral("张三"),
                     {{QStringLiteral("档案号"), QStringLiteral("NJ1")},
                      {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                      {QStringLiteral("LastEditRoom"), QStringLiteral("胃镜一室")},
                      {QStringLiteral("ImageDir"), QString::fromLatin1(kStudyFolder)},
                      {QStringLiteral("检查日期"), QDateTime::currentDateTime()}});
    main->dbgrid1dbclick_Accnu(QStringLiteral("NJ1"));
    if (ExamInHand().StudyId() < 0 || ExamInHand().Folder() != QString::fromLatin1(kStudyFolder)) {
        std::fprintf(stderr, "the examination did not open: %s\n", qPrintable(prompts.texts().join(' ')));
        return 1;
    }
    examTypeValues().ArchivePrefix = QStringLiteral("NJ");
    CurrentCapPatient().archiveNo = QStringLiteral("NJ1");
    CurrentCapPatient().name = QStringLiteral("张三");
    if (auto* field = qobject_cast<QLineEdit*>(main->fieldForColumn(QStringLiteral("档案号"))))
        field->setText(QStringLiteral("NJ1"));
    mainSettings().UseCaptureInterval = false;
    TImageStrip* strip = main->ImageStrip;

    if (mode == QStringLiteral("capture")) {
        main->ActCapImage->setEnabled(true);
        for (int i = 0; i < kStills; ++i) {
            bool done = false;
            StillService::Outcome outcome = StillService::Outcome::Refused;
            QObject::connect(
                main->Stills, &StillService::finished, &app,
                [&](StillService::Outcome o) {
                    outcome = o;
                    done = true;
                },
                Qt::SingleShotConnection);
            main->ActCapImage->trigger();
            while (!done)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (outcome != StillService::Outcome::Saved) {
                std::fprintf(stderr, "still %d: outcome %d (%s)\n", i, int(outcome),
                             qPrintable(prompts.texts().join(' ')));
                return 1;
            }
            spin(40);
            if (i + 1 == 10 || i + 1 == 35)
                report(qPrintable(QStringLiteral("%1 stills taken").arg(i + 1)));
        }
    } else {
        main->LoadStudyThumbnails();
    }
    if (strip->StripTileCount != kStills) {
        std::fprintf(stderr, "the strip holds %d stills\n", strip->StripTileCount);
        return 1;
    }
    const QImage first(strip->StripTiles[0]->imagepath());
    if (first.size() != QSize(1920, 1080)) {
        std::fprintf(stderr, "the stills are %dx%d\n", first.width(), first.height());
        return 1;
    }
    spin(1000);
    report("70 stills in the strip");

    for (int i = 0; i < kPrintTiles; ++i)
        strip->StripTiles[i]->setPrint(true);
    main->ConfirmPrintMarks();
    if (main->FilledPrintTiles().contains(false)) {
        std::fprintf(stderr, "not every print tile was filled\n");
        return 1;
    }
    spin(1000);
    report("and the 16 print tiles filled");

    // The operator moves the mouse along the strip: every tile's hover window is shown once.
    for (int i = 0; i < strip->StripTileCount; ++i) {
        strip->StripTiles[i]->showHover(QPoint(600, 700));
        QApplication::processEvents();
        strip->StripTiles[i]->hideHover();
    }
    spin(1000);
    report("and every strip tile hovered once");
    spin(5000);
    report("five seconds later");

    // The record save of the examination: the 16 report pictures read from the stills and written
    // as RPT1.jpg ... RPT16.jpg, the rows stored. Its peak is the process's peak.
    {
        QElapsedTimer t;
        t.start();
        const bool saved = main->SaveInfoExecute();
        const double ms = t.nsecsElapsed() / 1e6;
        if (!saved) {
            std::fprintf(stderr, "the record save failed: %s\n", qPrintable(prompts.texts().join(' ')));
            return 1;
        }
        int full = 0;
        for (int n = 1; n <= kPrintTiles; ++n)
            full += QImageReader(ReportPictureFile(imageRoot, QString::fromLatin1(kStudyFolder), n)).size() ==
                    QSize(1920, 1080);
        std::printf("  the record save with the 16 report pictures: %.1f ms, %d of 16 written at 1920x1080\n", ms,
                    full);
        report("after the record save");
        if (full != kPrintTiles)
            return 1;
    }
    malloc_trim(0);
    report("after malloc_trim(0) (freed heap handed back)");
    const qint64 peakKb = statusValue(procStatus(), "VmHWM:").split(' ').value(0).toLongLong();
    const bool holds = peakKb > 0 && peakKb <= kBudgetMb * 1024;
    std::printf("  peak resident %.1f MB, budget %d MB: %s\n", peakKb / 1024.0, kBudgetMb,
                holds ? "holds" : "EXCEEDED");
    std::fflush(stdout);

    be->Close();
    StandingWindows::DestroyAll();
    QSqlDatabase::database(QStringLiteral("mainConnection"), false).close();
    SetMainWindowPeers(nullptr);
    return 0;
}
