#include "shell/startup/startup.h"

#include "core/datalink.h"
#include "core/guarded.h"
#include "core/heaparenas.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/routines.h"
#include "core/screenfit.h"
#include "platform/seams.h"
#include "platform/singlecopy.h"
#include "shell/startup/logoform.h"
#include "shell/startup/standingwindows.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLocale>
#include <QThreadPool>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <exception>

namespace {

const QString kRunLocalSection = QStringLiteral("host");
const QString kRunLocalKey = QStringLiteral("本地运行");

TpubConfig startupConfig() {
    return TpubConfig(AppDir() + QStringLiteral("/VQset.ini"));
}

} // namespace

bool ReadRunLocal() {
    return startupConfig().ReadBool(kRunLocalSection, kRunLocalKey, false);
}

void SaveRunLocal(bool value) {
    startupConfig().WriteBool(kRunLocalSection, kRunLocalKey, value);
}

QString StartupDataLinkFile() {
    return ProgramDataLinkFile(ReadRunLocal());
}

void StartBackupScript() {
    const QString script = ProgramFile(AppDir(), Companions().backupScript + QStringLiteral(".bat"));
    if (!script.isEmpty())
        sd::launcher().startDetached(script, {}, AppDir(), true);
}

void StartImageServiceHelper() {
    const QString program = ProgramFile(AppDir(), Companions().imageService + QStringLiteral(".exe"));
    if (!program.isEmpty() && !IsProcessRunning(program, true))
        sd::launcher().startDetached(program, {}, AppDir(), false);
}

bool CreateStandingWindows(Tlogoform& splash) {
    for (const StandingWindowStep& step : StandingWindowSteps()) {
        if (step.create) {
            try {
                StandingWindows::Add(step.create());
            } catch (const std::exception& e) {
                sd::ShowStandardError(QString::fromUtf8(e.what()));
                return false;
            }
        }
        if (step.stepText)
            splash.SetLoadStep(QString::fromUtf16(step.stepText), step.gauge);
    }
    return true;
}

void LoadImagePluginsAside() {
    QThreadPool::globalInstance()->start([] {
        // Bytes no format claims: each plugin is asked in turn, and so loaded.
        QByteArray probe("\x89PNG\r\n\x1a\n", 8);
        QBuffer buffer(&probe);
        buffer.open(QIODevice::ReadOnly);
        QImageReader(&buffer).format();
    });
}

bool LoadWorkstation() {
    LoadImagePluginsAside();
    StartBackupScript();
    Tlogoform splash;
    splash.BeginLoading();
    splash.SetLoadStep(QStringLiteral("正在测试数据连接"), 5);

    const bool local = ReadRunLocal();
    const QString file = StartupDataLinkFile();
    QString error;
    const bool connected = QFileInfo::exists(file) && TestDataLinkFile(file, 5, &error);
    if (!connected) {
        // The reason goes to standard error only; the connection text itself is never written out.
        std::fprintf(stderr, "%s: %s\n", qPrintable(QFileInfo(file).fileName()),
                     qPrintable(error.isEmpty() ? QStringLiteral("missing") : error));
        splash.SetLoadStep(QStringLiteral("数据连接失败!... "), 10);
        splash.SetLoadStep(QStringLiteral("数据连接失败!... "), 10);
        try {
            SaveRunLocal(!local);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        const QString text =
            local
                ? QStringLiteral(
                      "  连接本地数据库失败！系统将自动切换到连接网络数据库！\r\n请重新运行工作站！")
                : QStringLiteral("  连接网络数据库失败！系统将自动切换到本地数据库！\r\n请重新运行工作站！");
        sd::prompts().message(nullptr, QMessageBox::Critical, QStringLiteral("数据连接"), text,
                              QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    if (CreateStandingWindows(splash))
        splash.FinishLoading();
    return true;
}

void BringToFront(QWidget* window) {
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void InstallChineseUi(QApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* qt = new QTranslator(&app);
    if (qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qt);
    QFont f = QApplication::font();
    f.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), f.family()});
    QApplication::setFont(f);
}

int RunWorkstation(int argc, char** argv) {
    KeepHeapArenasFew();
    // A file-size limit (ulimit -f) must not end the program the moment a recording or a save
    // passes it: ignored, the write comes back short and the writer says so (the whole-file helper's
    // message, the recording's own), and what the operator typed stays in the window.
    std::signal(SIGXFSZ, SIG_IGN);
    sd::SingleCopy single(QStringLiteral("scopedesk"));
    if (!single.acquire()) {
        // Another copy runs: ask it to the front and end without an application window.
        QCoreApplication core(argc, argv);
        single.activateRunningCopy();
        return 0;
    }

    // A failure that a handler let escape is told and the program goes on.
    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("scopedesk"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lumidesk"));
    InstallChineseUi(app);
    KeepWindowsOnScreen();
    single.listen();
    QObject::connect(&single, &sd::SingleCopy::activateRequested,
                     [] { BringToFront(StandingWindows::MainWindow()); });

    int rc = 0;
    bool loaded = false;
    try {
        loaded = LoadWorkstation();
    } catch (const std::exception& e) {
        // The splash is gone already; the windows created so far still run.
        sd::ShowStandardError(QString::fromUtf8(e.what()));
        loaded = true;
    }
    if (!loaded)
        rc = 1;
    else if (QWidget* main = StandingWindows::MainWindow()) {
        // The main window keeps the window state its creation chose; its first showing runs here.
        main->show();
        rc = app.exec();
    }
    StandingWindows::DestroyAll();
    return rc;
}
