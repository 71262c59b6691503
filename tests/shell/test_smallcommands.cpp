// The main window's small commands: the archive list saves an editable record first, the status
// bar switch, the help file, the about box.
#include "core/daylog.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/recordchanges.h"
#include "core/rights.h"
#include "mainformpeers.h"
#include "shell/mainwindow/aboutform.h"
#include "shell/mainwindow/daylogwindow.h"
#include "shell/mainwindow/mainform.h"
#include "shell/mainwindow/mainpeers.h"
#include "testsupport.h"

#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QtTest>
#include <memory>

namespace {

class SavePeers : public MainWindowPeers {
public:
    bool saveOk = true;
    QStringList calls;
    void PrepareCapture(Tmainform*) override {}
    void ReleaseCapture(Tmainform*) override {}
    bool SaveRecord(Tmainform*) override {
        calls << QStringLiteral("save");
        return saveOk;
    }
    void ShowCaseArchive(Tmainform*) override { calls << QStringLiteral("archive"); }
};

struct Window {
    Window() {
        ResetMainValues();
        pf.write(QStringLiteral("VQset.ini"), sdtest::kRoomIni);
        prompts.onPrompt = [this](const sdtest::Prompt& p) {
            peers.calls << QStringLiteral("prompt ") + p.text;
        };
        form = std::make_unique<Tmainform>(nullptr, &peers);
    }
    ~Window() {
        ResetExamHolders();
        ClearEditAllowed();
        Operator().Rights = TDoctorRights{};
    }
    QAction* action(const char* name) const { return form->findChild<QAction*>(QString::fromLatin1(name)); }
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    SavePeers peers;
    std::unique_ptr<Tmainform> form;
};

} // namespace

class TestSmallCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void archiveListSavesAnEditableRecordFirst_data();
    void archiveListSavesAnEditableRecordFirst();
    void statusBarFollowsItsTick();
    void viewLogShowsTheLogWhereNoProgramOpensIt();
    void helpOpensTheHelpFileWhenItExists();
    void aboutBoxShowsThePictureAndClosesOnAClick();
};

void TestSmallCommands::archiveListSavesAnEditableRecordFirst_data() {
    QTest::addColumn<bool>("editAllowed");
    QTest::addColumn<bool>("saveEnabled");
    QTest::addColumn<bool>("saveOk");
    QTest::addColumn<QStringList>("calls");
    const QString opened = QStringLiteral("archive");
    QTest::newRow("editable and unsaved")
        << true << true << true << QStringList{QStringLiteral("save"), opened};
    QTest::newRow("editing not allowed") << false << true << true << QStringList{opened};
    QTest::newRow("nothing to save") << true << false << true << QStringList{opened};
    QTest::newRow("failed save stays") << true << true << false << QStringList{QStringLiteral("save")};
}

void TestSmallCommands::archiveListSavesAnEditableRecordFirst() {
    QFETCH(bool, editAllowed);
    QFETCH(bool, saveEnabled);
    QFETCH(bool, saveOk);
    QFETCH(QStringList, calls);
    Window w;
    Operator().Rights.set(Right::Browse, true);
    if (editAllowed)
        SetEditAllowed();
    // An examination in hand, changed since its last save or not.
    HeldExam held;
    held.StudyId = 7;
    ExamInHand().Hold(held);
    if (saveEnabled)
        RecordEdits().Edited();
    w.peers.saveOk = saveOk;
    QAction* list = w.action("YiJianList");
    QVERIFY(list);
    QCOMPARE(list->text(), QStringLiteral("已检列表&J"));
    list->trigger();
    QCOMPARE(w.peers.calls, calls);
}

void TestSmallCommands::statusBarFollowsItsTick() {
    Window w;
    w.form->show();
    QAction* tick = w.action("StandardStatusBar");
    QVERIFY(tick->isCheckable() && tick->isChecked());
    QVERIFY(w.form->statusBar()->isVisible());
    tick->trigger();
    QVERIFY(!w.form->statusBar()->isVisible());
    tick->trigger();
    QVERIFY(w.form->statusBar()->isVisible());
    // The two switches the window keeps for its menu do nothing.
    w.action("StandardToolBar")->trigger();
    w.action("HideMenuAndToolBar")->trigger();
    QVERIFY(w.form->menuBar()->isVisible());
}

void TestSmallCommands::helpOpensTheHelpFileWhenItExists() {
    Window w;
    sdtest::RecordingLauncher launcher;
    w.action("HelpFile")->trigger();
    QVERIFY(launcher.opened.isEmpty());
    w.pf.write(QStringLiteral("内窥镜软件操作说明书.chm"), "help");
    w.action("HelpFile")->trigger();
    QCOMPARE(launcher.opened, QStringList{w.pf.file(QStringLiteral("内窥镜软件操作说明书.chm"))});
}

void TestSmallCommands::aboutBoxShowsThePictureAndClosesOnAClick() {
    sdtest::ProgramFolder pf;
    {
        // Without the picture the box is an empty area; a click anywhere closes and frees it.
        QPointer<TAboutForm> box = new TAboutForm;
        box->show();
        QCOMPARE(box->size(), QSize(580, 450));
        QVERIFY(box->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(box->findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull());
        QTest::mouseClick(box->findChild<QLabel*>(QStringLiteral("Image1")), Qt::LeftButton, {},
                          QPoint(5, 5));
        QTRY_VERIFY(box.isNull());
    }
    QDir().mkpath(pf.file(QStringLiteral("resource")));
    QImage pic(40, 30, QImage::Format_RGB32);
    pic.fill(Qt::blue);
    QVERIFY(pic.save(pf.file(QStringLiteral("resource/about.jpg")), "JPEG"));
    QPointer<TAboutForm> box = new TAboutForm;
    box->show();
    auto* label = box->findChild<QLabel*>(QStringLiteral("Image1"));
    QCOMPARE(label->pixmap().size(), QSize(40, 30));
    QVERIFY(label->hasScaledContents());
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(300, 200));
    QTRY_VERIFY(box.isNull());
}

void TestSmallCommands::viewLogShowsTheLogWhereNoProgramOpensIt() {
    Window w;
    sdtest::FakeClock clock; // 2024-03-05
    sdtest::RecordingLauncher launcher;
    SetDayLogDir(w.pf.file(QStringLiteral("log")));
    QAction* view = w.action("N_ViewLog");
    // No log yet today: said so, nothing opened.
    view->trigger();
    QVERIFY(w.prompts.sawText(QStringLiteral("今天还没有日志")));
    QVERIFY(launcher.opened.isEmpty());
    DayLogWrite(QStringLiteral("开始录像: 1.wmv"));
    // A desktop program takes it.
    view->trigger();
    QCOMPARE(launcher.opened, QStringList{w.pf.file(QStringLiteral("log/NJ20240305.log"))});
    QVERIFY(!w.form->findChild<DayLogWindow*>());
    // None does: the log shows in the program's own window instead of a refusal.
    launcher.result = false;
    view->trigger();
    auto* shown = w.form->findChild<DayLogWindow*>();
    QVERIFY(shown);
    QVERIFY(shown->Text().contains(QStringLiteral("2024-03-05 08:07:09 开始录像: 1.wmv")));
    shown->close();
    SetDayLogDir(QString());
}

QTEST_MAIN(TestSmallCommands)
#include "test_smallcommands.moc"
