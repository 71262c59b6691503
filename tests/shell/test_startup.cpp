#include "core/datalink.h"
#include "core/dm.h"
#include "core/pubconfig.h"
#include "core/routines.h"
#include "core/screenfit.h"
#include "dbfixture.h"
#include "platform/singlecopy.h"
#include "shell/mainwindow/mainform.h"
#include "shell/startup/logoform.h"
#include "shell/startup/standingwindows.h"
#include "shell/startup/startup.h"
#include "testsupport.h"

#include <QApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

struct Step {
    QString text;
    int gauge;
    bool operator==(const Step&) const = default;
};

// Records the splash at every pause instead of waiting.
class SplashSteps {
public:
    SplashSteps() {
        sd::setWaitHook([this](int ms) {
            QCOMPARE(ms, Tlogoform::kPauseMs);
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* s = qobject_cast<Tlogoform*>(w); s && s->isVisible())
                    steps << Step{s->status(), s->gauge()};
        });
    }
    ~SplashSteps() { sd::setWaitHook(nullptr); }
    QList<Step> steps;
};

void makeExecutable(const sdtest::ProgramFolder& pf, const QString& rel, const QByteArray& script) {
    pf.write(rel, script);
    QFile::setPermissions(pf.file(rel), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { StandingWindows::DestroyAll(); }
    void init() {
        // Companion names of our own, so that no other program of this user is ended.
        Companions().helpers = {QStringLiteral("sdtestTarnby"), QStringLiteral("sdtestKestrel")};
        Companions().imageService = QStringLiteral("sdtestKestrel");
    }
    void missingRemoteLinkSwitchesToLocalAndTheNextStartTestsIt();
    void failedLocalLinkSwitchesBackToTheNetwork();
    void successfulStartEndsAtOneHundred();
    void startsOnASiteDatabase_data() { sdtest::addEngineRows(); }
    void startsOnASiteDatabase();
    void refusedServerIsTheSameFailure();
    void imageServiceStartedOnlyWhenThatFileIsNotRunning();
    void logoIniPlacesAndColours();
    void secondStartActivatesTheFirstAndCreatesNoWindow();
    void activationShowsAndRaisesTheMainWindow();
    void fileSizeLimitIsToldNotFatal();
    void standingWindowsFitTheSmallestScreen();
};

void TestStartup::missingRemoteLinkSwitchesToLocalAndTheNextStartTestsIt() {
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, "sqlite", pf);
    QVERIFY(QFile::remove(pf.file("Connect_Remote.udl")));
    sdtest::ScriptedPrompts prompts;
    sdtest::RecordingLauncher launcher;
    SplashSteps splash;

    QVERIFY(!LoadWorkstation());
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].caption, QStringLiteral("数据连接"));
    QCOMPARE(prompts.shown[0].icon, int(QMessageBox::Critical));
    QCOMPARE(prompts.shown[0].text,
             QStringLiteral("  连接网络数据库失败！系统将自动切换到本地数据库！\r\n请重新运行工作站！"));
    QVERIFY(QString::fromUtf8(pf.read("VQset.ini")).contains(QStringLiteral("本地运行=1")));
    const QList<Step> failed{
        {"正在装载……", 0}, {"正在测试数据连接", 5}, {"数据连接失败!... ", 10}, {"数据连接失败!... ", 10}};
    QCOMPARE(splash.steps, failed);
    QVERIFY(StandingWindows::All().isEmpty());

    // The next start tests Connect_Local.udl, which works.
    splash.steps.clear();
    QVERIFY(LoadWorkstation());
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(splash.steps.value(2), (Step{"正在载入启动参数", 10}));
    QCOMPARE(splash.steps.last(), (Step{"装载完毕", 100}));
    QVERIFY(ReadRunLocal());
    // The main window came first, then the data module on the same link.
    QVERIFY(qobject_cast<Tmainform*>(StandingWindows::MainWindow()));
    QVERIFY(dm && dm->mainConnection().isOpen());
    for (const QString& n : QSqlDatabase::connectionNames())
        QVERIFY2(!n.startsWith("TestConnect"), qPrintable(n)); // the test leaves nothing open
}

void TestStartup::failedLocalLinkSwitchesBackToTheNetwork() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    SplashSteps splash;
    SD_SITE_DATABASE(site, "sqlite", pf);
    pf.write("VQset.ini", "[HOST]\n本地运行=1\n");
    // A local link whose database file is gone is the same failure as a missing link.
    pf.write("Connect_Local.udl", "Provider=SQLite;Data Source=data/gone.db\n");

    QVERIFY(!LoadWorkstation());
    QCOMPARE(prompts.shown.value(0).text,
             QStringLiteral("  连接本地数据库失败！系统将自动切换到连接网络数据库！\r\n请重新运行工作站！"));
    QVERIFY(!ReadRunLocal());
    QVERIFY(!QFile::exists(pf.file("data/gone.db")));
    QVERIFY(LoadWorkstation());
}

void TestStartup::successfulStartEndsAtOneHundred() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    sdtest::RecordingLauncher launcher;
    SplashSteps splash;
    SD_SITE_DATABASE(site, "sqlite", pf);
    makeExecutable(pf, "BackUpConfig", "#!/bin/sh\n");

    QVERIFY(LoadWorkstation());
    QVERIFY2(prompts.shown.isEmpty(), qPrintable(prompts.texts().join('|')));
    QList<Step> expected{{"正在装载……", 0}, {"正在测试数据连接", 5}};
    for (const StandingWindowStep& s : StandingWindowSteps())
        if (s.stepText)
            expected << Step{QString::fromUtf16(s.stepText), s.gauge};
    expected << Step{"装载完毕", 100};
    QCOMPARE(splash.steps, expected);
    QCOMPARE(splash.steps.value(7), (Step{"开始装载数据...80%", 75}));
    // The backup script starts hidden before the splash.
    QVERIFY(!launcher.started.isEmpty());
    QCOMPARE(launcher.started[0].program, pf.file("BackUpConfig"));
    QVERIFY(launcher.started[0].hidden);
    // The splash is gone once loading ends.
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<Tlogoform*>(w));
}

void TestStartup::startsOnASiteDatabase() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    sdtest::ScriptedPrompts prompts;
    SplashSteps splash;
    QVERIFY(LoadWorkstation());
    QVERIFY2(prompts.shown.isEmpty(), qPrintable(prompts.texts().join('|')));
    QCOMPARE(splash.steps.last(), (Step{"装载完毕", 100}));
}

void TestStartup::refusedServerIsTheSameFailure() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    SplashSteps splash;
    pf.write("Connect_Remote.udl",
             "Provider=PostgreSQL;Data Source=127.0.0.1:1;Initial Catalog=none;User ID=x;"
             "Password=secret;Connect Timeout=5\n");
    QVERIFY(!LoadWorkstation());
    QVERIFY(prompts.sawText(QStringLiteral("连接网络数据库失败")));
    QVERIFY(ReadRunLocal());
}

void TestStartup::imageServiceStartedOnlyWhenThatFileIsNotRunning() {
    sdtest::ProgramFolder pf;
    sdtest::RecordingLauncher launcher;
    QVERIFY(QFile::copy("/bin/sleep", pf.file("sdtestKestrel")));
    StartImageServiceHelper();
    QCOMPARE(launcher.started.size(), 1);
    QCOMPARE(launcher.started[0].program, pf.file("sdtestKestrel"));
    QVERIFY(!launcher.started[0].hidden);

    // The same name from another folder does not count; that very file does.
    QTemporaryDir other;
    QVERIFY(QFile::copy("/bin/sleep", other.filePath("sdtestKestrel")));
    QProcess elsewhere, here;
    elsewhere.start(other.filePath("sdtestKestrel"), {"30"});
    QVERIFY(elsewhere.waitForStarted());
    StartImageServiceHelper();
    QCOMPARE(launcher.started.size(), 2);
    here.start(pf.file("sdtestKestrel"), {"30"});
    QVERIFY(here.waitForStarted());
    QTest::qWait(50);
    StartImageServiceHelper();
    QCOMPARE(launcher.started.size(), 2);

    // Finishing the load ends every process of the helper names, then starts the program folder's one.
    {
        SplashSteps splash;
        Tlogoform f;
        f.FinishLoading();
    }
    QTRY_COMPARE(elsewhere.state(), QProcess::NotRunning);
    QTRY_COMPARE(here.state(), QProcess::NotRunning);
    QCOMPARE(launcher.started.size(), 3);
}

void TestStartup::logoIniPlacesAndColours() {
    QCOMPARE(ColorFromText("clRed", Qt::black), QColor(255, 0, 0));
    QCOMPARE(ColorFromText("CLNAVY", Qt::black), QColor(0, 0, 128));
    QCOMPARE(ColorFromText("$00C68755", Qt::black), QColor(0x55, 0x87, 0xC6));
    QCOMPARE(ColorFromText("255", Qt::black), QColor(255, 0, 0));
    QCOMPARE(ColorFromText("clBtnFace", Qt::green), QColor(Qt::green));
    QCOMPARE(ColorFromText("$80000005", Qt::green), QColor(Qt::green));
    QCOMPARE(ColorToText(QColor(0x55, 0x87, 0xC6)), QString("$00C68755"));

    sdtest::ProgramFolder pf;
    LogoLayout def = ReadLogoLayout(pf.file("logo.ini"));
    QCOMPARE(def.gauge, QRect(122, 10, 215, 11));
    QCOMPARE(def.label, QRect(16, 385, 417, 13));
    QCOMPARE(def.gaugeFore, QColor(0x83, 0xA8, 0xD6));
    pf.write("logo.ini", "[Gauge]\ntop=300\nforecolor=clLime\nbackcolor=junk\n[LABEL]\nleft=5\nwidth=x\n");
    const LogoLayout l = ReadLogoLayout(pf.file("logo.ini"));
    QCOMPARE(l.gauge, QRect(122, 300, 215, 11));
    QCOMPARE(l.label, QRect(5, 385, 417, 13));
    QCOMPARE(l.gaugeFore, QColor(0, 255, 0));
    QCOMPARE(l.gaugeBack, def.gaugeBack);

    Tlogoform f;
    QCOMPARE(f.size(), QSize(461, 411));
    QCOMPARE(f.findChild<QWidget*>("Gauge1")->geometry(), QRect(122, 300, 215, 11));
    QCOMPARE(f.status(), QString());
}

void TestStartup::secondStartActivatesTheFirstAndCreatesNoWindow() {
    QTemporaryDir runtime, home;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    sd::SingleCopy first(QStringLiteral("scopedesk"));
    QVERIFY(first.acquire());
    QVERIFY(first.listen());
    int activations = 0;
    connect(&first, &sd::SingleCopy::activateRequested, [&] { ++activations; });

    // Were the second copy to start up, its backup script would leave a mark.
    QFile script(home.filePath("BackUpConfig"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("SCOPEDESK_HOME", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.start(sdtest::binDir() + "/scopedesk", {});
    QVERIFY(second.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QTRY_COMPARE(activations, 1);
    QVERIFY(!QFile::exists(home.filePath("started")));
    QVERIFY(!QFile::exists(home.filePath("VQset.ini")));
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

void TestStartup::activationShowsAndRaisesTheMainWindow() {
    QWidget w;
    BringToFront(&w);
    QVERIFY(w.isVisible());
    w.showMinimized();
    BringToFront(&w);
    QVERIFY(!w.isMinimized());
}

// Under a file-size limit (ulimit -f) the first write past it must come back as a failed save that
// is told, not end the program with SIGXFSZ. Here the limit is 0 and the first save is the switch of
// the data link after a failed connection; the program then waits at its message.
void TestStartup::fileSizeLimitIsToldNotFatal() {
    QTemporaryDir runtime, home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("SCOPEDESK_HOME", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit r {};
        getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &r);
    });
    p.start(sdtest::binDir() + "/scopedesk", {});
    QVERIFY(p.waitForStarted());
    QByteArray err;
    while (!err.contains("无法写入文件")) {
        if (!p.waitForReadyRead(30000))
            break;
        err += p.readAllStandardError();
    }
    err += p.readAllStandardError();
    const bool running = p.state() == QProcess::Running;
    p.kill();
    p.waitForFinished();
    QVERIFY2(
        running,
        qPrintable(QStringLiteral("status %1, stderr: %2").arg(p.exitCode()).arg(QString::fromUtf8(err))));
    QVERIFY2(err.contains("VQset.ini: File too large"), err.constData());
}

// Every window made at start can be as small as the smallest screen the workstation is made for,
// less a window manager's title bar and a desktop panel: where it is larger, it scrolls.
void TestStartup::standingWindowsFitTheSmallestScreen() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    SplashSteps splash;
    SD_SITE_DATABASE(site, "sqlite", pf);
    QVERIFY(LoadWorkstation());
    const QSize room(kSmallestScreen.width(), kSmallestScreen.height() - kWindowChromeHeight);
    QStringList seen;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Desktop)
            continue;
        seen << QString::fromUtf8(w->metaObject()->className());
        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
        QVERIFY2(least.width() <= room.width() && least.height() <= room.height(),
                 qPrintable(QStringLiteral("%1: %2x%3")
                                .arg(w->metaObject()->className())
                                .arg(least.width())
                                .arg(least.height())));
    }
    for (const char* window :
         {"Tmainform", "Tbingliselectform", "Trepform", "Timagedisposalform", "Tvideorecord"})
        QVERIFY2(seen.contains(QString::fromUtf8(window)), qPrintable(seen.join(' ')));
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
