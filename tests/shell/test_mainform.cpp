/*
 * Takes the main window Tmainform from its creation through the first showing to quitting, with
 * its surroundings replaced. FakePeers notes in order what the window asks of its peers and
 * answers from flags, RecordingBackEnd does the same for the video actions, and a Station supplies
 * a program folder, a settings file and a site database. The usual path is Station, create(),
 * FormShow(), then a look at the noted calls, the prompts and shared holders such as
 * examTypeValues(). Those holders belong to the whole program, so they are reset before a window
 * is made, and the settings file must be written before that too, because creation reads it.
 */
#include "capture/backend.h"
#include "capture/imagestrip.h"
#include "core/daylog.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/pubconfig.h"
#include "core/recordchanges.h"
#include "core/rights.h"
#include "core/screenfit.h"
#include "core/workstation.h"
#include "dbfixture.h"
#include "nodevices.h"
#include "shell/mainwindow/examtypes.h"
#include "shell/mainwindow/footswitch.h"
#include "shell/mainwindow/mainform.h"
#include "shell/mainwindow/mainpeers.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

// Records what the main window asks of its peers and answers from a script.
class FakePeers : public MainWindowPeers {
public:
    // Not enough alone for a yes: RunEnrolmentTest also wants the workstation's row in the
    // database.
    bool enrolled = true;
    bool loginOk = true;
    bool saveOk = true;
    bool realCapture = false;    // prepare the configured back end for real
    bool dropRowAtLogin = false; // the workstation's row goes away between the test and its use
    QStringList calls;
    // Starts as a dash so that a login that was not reached can be told from a login that found no
    // type, which leaves an empty string here.
    QString typeAtLogin = QStringLiteral("-");
    // Asks the database afresh at every call. With enrolled true it can therefore say yes before
    // the login and no after it, when dropRowAtLogin has emptied the table in between.
    bool RunEnrolmentTest(Tmainform*) override {
        calls << QStringLiteral("enrolment test");
        const bool ok = enrolled && ReadStationRow(MainDb(), ReadHostMachineName()).found;
        if (!ok)
            calls << QStringLiteral("enrol and end");
        return ok;
    }
    // Notes the examination type as it stands at this moment, which lets a test prove that the
    // type is applied after the login and not before.
    bool RunLogin(Tmainform*) override {
        calls << QStringLiteral("login");
        typeAtLogin = examTypeValues().CurrentExamType;
        if (dropRowAtLogin)
            QSqlQuery(MainDb()).exec(QStringLiteral("DELETE FROM 系统设置"));
        if (!loginOk)
            calls << QStringLiteral("end");
        return loginOk;
    }
    // The request is noted in either case, with the card type from the settings; just realCapture
    // has the base class prepare a back end.
    void PrepareCapture(Tmainform* form) override {
        calls << QStringLiteral("prepare %1").arg(mainSettings().CardType);
        if (realCapture)
            MainWindowPeers::PrepareCapture(form);
    }
    void OpenCapture(Tmainform*) override { calls << QStringLiteral("open %1").arg(mainSettings().CardType); }
    void CloseCapture(Tmainform*) override { calls << QStringLiteral("close capture"); }
    // Mirrors PrepareCapture: the base class releases when it also prepared. Nothing is noted
    // here, so a release does not show in the expected lists.
    void ReleaseCapture(Tmainform* form) override {
        if (realCapture)
            MainWindowPeers::ReleaseCapture(form);
    }
    // Answers with saveOk and saves nothing, so the record's changes are still open after a yes.
    bool SaveRecord(Tmainform*) override {
        calls << QStringLiteral("save");
        return saveOk;
    }
    void SendToExternalCapture(const QString& text) override { calls << QStringLiteral("capture ") + text; }
    void KillHelperProcesses() override { calls << QStringLiteral("kill helpers"); }
};

// Records the calls the window's video actions make.
class RecordingBackEnd : public CaptureBackEnd {
public:
    QStringList calls;
    int CardType() const override { return 0; }
    bool DemoMode() const override { return false; }
    int CaptureSettleMs() const override { return 0; }
    QString RecordingExtension() const override { return QStringLiteral(".wmv"); }
    void Prepare() override {}
    void Open() override {}
    bool IsOpen() const override { return true; }
    bool BoardOpen() const override { return true; }
    void InitVtCardExecute() override { calls << QStringLiteral("InitVtCardExecute"); }
    void FitLivePanel() override {}
    bool GrabStill() override { return false; }
    bool GrabStillNow() override { return false; }
    bool StartRecording(const QString&) override { return false; }
    QString StartRecordingInFolder(const QString&) override { return QString(); }
    bool StopRecording() override { return false; }
    bool IsRecording() const override { return false; }
    void FullScreen() override { calls << QStringLiteral("FullScreen"); }
    // The bool goes into the text as a number, so the lists below read "SetFrozen 1" and
    // "SetFrozen 0".
    void SetFrozen(bool frozen) override { calls << QStringLiteral("SetFrozen %1").arg(frozen); }
    // The parent is not kept, but the text tells whether one was given, so a dialog without an
    // owner would show in the list.
    void ShowSettingsDialog(QWidget* parent) override {
        calls << QStringLiteral("ShowSettingsDialog") +
                     (parent ? QStringLiteral(" over the window") : QString());
    }
    void CopyNOVideoSinglePIcture() override {}
    void Close() override {}
    void Release() override {}
};

// The room name is the one the site's row carries, so the workstation counts as enrolled. Demo
// mode is off and the log goes to a relative folder. lighterVariantsDiffer inserts a line after
// the [默认] heading and needs that text as it stands.
const QByteArray kBaseIni = "[HOST]\n机器名称=胃镜一室\n[默认]\ndemo=0\n[log]\npath=log\n";

// A program folder with a site database open as mainConnection.
struct Station {
    // Puts the shared values back first, then writes the settings file, and makes no window yet: a
    // test can still change the database before create().
    explicit Station(const QString& engine, const QByteArray& ini = kBaseIni) : site(engine, pf) {
        ResetMainValues();
        pf.write(QStringLiteral("VQset.ini"), ini);
        QString error;
        // A constructor cannot stop the test that builds it, so the outcome is kept in opened,
        // which the test checks before going on.
        opened = site.ok() && OpenDataLink(site.link(), QStringLiteral("mainConnection"), &error);
    }
    // The order matters: the window goes while its database connection and its peers still exist,
    // then the examination holders, and the connection last.
    ~Station() {
        form.reset();
        ResetExamHolders();
        // The false keeps this call from opening the connection again just to close it. The handle
        // is a temporary, gone at the end of the line, because removeDatabase wants no handle left
        // in use.
        QSqlDatabase::database(QStringLiteral("mainConnection"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("mainConnection"));
    }
    // The window gets a pointer to peers, which is declared before form and so outlives it. A
    // second call would replace the first window.
    Tmainform* create() {
        form = std::make_unique<Tmainform>(nullptr, &peers);
        return form.get();
    }
    void exec(const QString& sql) {
        // A failed check reports the statement and leaves exec(), not the calling test, which is
        // marked as failed but runs on.
        QSqlQuery q(site.db());
        QVERIFY2(q.exec(sql), qPrintable(sql));
    }
    // site is built from pf and has to be declared after it; the same order lets the database go
    // before its folder.
    sdtest::ProgramFolder pf;
    sdtest::SiteDatabase site;
    bool opened = false;
    FakePeers peers;
    sdtest::ScriptedPrompts prompts;
    std::unique_ptr<Tmainform> form;
};

// Keeps the order of the menu, so a comparison with a single name also proves that nothing else is
// ticked.
QStringList checkedTexts(const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions)
        if (a->isChecked())
            out << a->text();
    return out;
}

} // namespace

class TestMainform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void creationReadsTheSettingsFile();
    void missingDemoPictureGivesEmptyImageAndLogLine();
    void virtualKeysMapToQtKeys_data();
    void virtualKeysMapToQtKeys();
    void livePanelKeepsItsRatio_data();
    void livePanelKeepsItsRatio();
    // The rows come from the fixture, and the test reads its engine from them; the other tests
    // with a Station name sqlite themselves or have their own table.
    void firstShowingAppliesStartTypeAfterLogin_data() { sdtest::addEngineRows(); }
    void firstShowingAppliesStartTypeAfterLogin();
    void footSwitchPortThatFailsLeavesTheShowingComplete();
    void unenrolledOrGivenUpEndsBeforeTheCard_data();
    void unenrolledOrGivenUpEndsBeforeTheCard();
    void missingTypeRowWarnsAndTheShowingGoesOn();
    void quitAsksAndOnYesClearsTheRoomsMarks_data() { sdtest::addEngineRows(); }
    void quitAsksAndOnYesClearsTheRoomsMarks();
    void failingSaveKeepsTheWindowAndTheMarks();
    void decliningTheSaveQuitsWithoutIt();
    void typeMenuAppliesAndRefuses();
    void siteFilesAndRowsReadAlike_data() { sdtest::addEngineRows(); }
    void siteFilesAndRowsReadAlike();
    void lighterVariantsDiffer();
    void videoActionsReachTheBackEnd();
    void phrasePickOffOnlyTicks();
    void quitWithoutTheRecordSaveKeepsTheWindow();
    void fieldsByColumnFollowTheWindow();
    void windowFitsTheSmallestScreen();
};

void TestMainform::creationReadsTheSettingsFile() {
    sdtest::ProgramFolder pf;
    ResetMainValues();
    // An unusual small size, 32 by 24, by which the picture is recognised later in temp.bmp.
    QImage demo(32, 24, QImage::Format_RGB32);
    demo.fill(Qt::green);
    QDir().mkpath(pf.file(QStringLiteral("resource")));
    QVERIFY(demo.save(pf.file(QStringLiteral("resource/demo.bmp")), "BMP"));
    pf.write(QStringLiteral("VQset.ini"),
             "[VideoType]\nVideoType=2\n[Edit]\nModadds=1\npoitcitiao=0\n[默认]\nHideHP=1\ndemo=1\n"
             "检查号日期格式=YYYYMMDD\n[UI]\nB_ShowSqdButton=1\nTAB_HIS=危急值\n"
             "[Capcount]\ncount=5\n[HOST]\n机器名称=肠镜二室\n[Images]\nfangda=1\n"
             "[caphotkey]\nkey=118\n[VideoButton]\nvisible=0\n[FootSwich]\n"
             "DownTime_Start=3\n[log]\npath=d:\\logs\n");
    FakePeers peers;
    // The base class has to prepare the capture for real here, since the demo picture and the back
    // end are checked at the end.
    peers.realCapture = true;
    Tmainform form(nullptr, &peers);
    const MainSettings& s = mainSettings();
    QCOMPARE(s.CardType, 2);
    QCOMPARE(s.ThisRoomName, QStringLiteral("肠镜二室"));
    QCOMPARE(s.ExamNumberDateFormat, QStringLiteral("YYYYMMDD"));
    QCOMPARE(s.StillCapacity, 5);
    QCOMPARE(form.ImageStrip->StillCapacity(), 5);
    // The file says d:\logs, a Windows path; the log folder must come out as logs inside the
    // program folder.
    QCOMPARE(DayLogDir(), pf.file(QStringLiteral("logs")));
    QVERIFY(QFileInfo(pf.file(QStringLiteral("printTemp"))).isDir());
    // Creation asks for the capture once, with the card type it has just read, and opens nothing:
    // the opening belongs to FormShow().
    QCOMPARE(peers.calls, QStringList{QStringLiteral("prepare 2")});

    QCOMPARE(checkedTexts(form.findChild<QMenu*>(QStringLiteral("Menu_Card"))->actions()),
             QStringList{"WDM"});
    auto* add = form.findChild<QCheckBox*>(QStringLiteral("Check_ModAdd"));
    QVERIFY(add->isChecked());
    // The tick alone is easy to overlook, so the box also turns its text red while adding is on.
    QCOMPARE(add->palette().color(QPalette::WindowText), QColor(Qt::red));
    QVERIFY(!form.findChild<QCheckBox*>(QStringLiteral("Check_DongTaiFangDa"))->isChecked());
    QVERIFY(!form.findChild<QAction*>(QStringLiteral("N44"))->isChecked());
    // isHidden() and not isVisible(): the form is not shown in this test, so isVisible() would be
    // false for any of its widgets and prove nothing.
    QVERIFY(form.fieldForColumn(QStringLiteral("HP"))->isHidden());
    QVERIFY(form.findChild<QLabel*>(QStringLiteral("Lbl_HP"))->isHidden());
    // For an action, isVisible() is a property of its own and does not depend on the window being
    // shown, so it can be asked directly here.
    QVERIFY(form.findChild<QAction*>(QStringLiteral("TB_viewSQD"))->isVisible());
    QVERIFY(!form.findChild<QAction*>(QStringLiteral("TB_History"))->isVisible());
    QVERIFY(!form.ActRecord_Start->isVisible());
    // DownTime_Start=3 is in seconds and the timer counts milliseconds, hence 3000. Creation sets
    // the interval but does not start the timer.
    QCOMPARE(form.TimerRecord->interval(), 3000);
    QVERIFY(!form.TimerRecord->isActive());
    // The file holds the virtual key 118, which KeyFromVirtualKey turns into F7.
    QCOMPARE(form.findChild<QShortcut*>(QStringLiteral("CaptureHotKey"))->key(), QKeySequence(Qt::Key_F7));
    auto* pages = form.PG_PatientInfo;
    QCOMPARE(pages->tabText(pages->indexOf(form.findChild<QWidget*>(QStringLiteral("Tab_His")))),
             QStringLiteral("危急值"));
    // Demo mode: the picture is shown and is the still file of the back ends from now on.
    QVERIFY(form.DemoImage && !form.DemoImage->isHidden());
    // The demo picture has been written as the still file temp.bmp; the size shows that it is the
    // same picture.
    QCOMPARE(QImage(pf.file(QStringLiteral("resource/temp.bmp"))).size(), QSize(32, 24));
    QVERIFY(captureState().BackEnd && captureState().BackEnd->DemoMode());
    QVERIFY(!form.VG->isHidden());
}

void TestMainform::missingDemoPictureGivesEmptyImageAndLogLine() {
    sdtest::ProgramFolder pf;
    ResetMainValues();
    pf.write(QStringLiteral("VQset.ini"), "[默认]\ndemo=1\n[log]\npath=log\n[UI]\nB_ShowHistoryButton=1\n");
    FakePeers peers;
    peers.realCapture = true;
    sdtest::ScriptedPrompts prompts;
    Tmainform form(nullptr, &peers);
    // A missing demo picture goes to the log, not to the operator, so nothing may have been
    // prompted.
    QVERIFY(prompts.shown.isEmpty());
    QVERIFY(form.DemoImage && form.DemoImage->pixmap().isNull());
    // pf.read() wants a path relative to the program folder, so the folder's path and the slash
    // are cut off: with /t as the folder, /t/log/x becomes log/x.
    QVERIFY(
        QString::fromUtf8(pf.read(QFileInfo(DayLogFileName()).absoluteFilePath().mid(pf.path().size() + 1)))
            .contains(QStringLiteral("demo.bmp")));
    // The steps after the picture still ran.
    QVERIFY(form.findChild<QAction*>(QStringLiteral("TB_History"))->isVisible());
    // With no VideoType in the file the card type is 0.
    QCOMPARE(peers.calls, QStringList{QStringLiteral("prepare 0")});
}

void TestMainform::virtualKeysMapToQtKeys_data() {
    QTest::addColumn<int>("vk");
    QTest::addColumn<QKeySequence>("key");
    // 113 is F2, and five further on 118 is F7. Letters use their character code, so C is 67.
    QTest::newRow("F2") << 113 << QKeySequence(Qt::Key_F2);
    QTest::newRow("F7") << 118 << QKeySequence(Qt::Key_F7);
    QTest::newRow("letter") << int('C') << QKeySequence(Qt::Key_C);
    // A code without a counterpart gives an empty sequence rather than a wrong key.
    QTest::newRow("unknown") << 3 << QKeySequence();
}

void TestMainform::virtualKeysMapToQtKeys() {
    QFETCH(int, vk);
    QFETCH(QKeySequence, key);
    QCOMPARE(KeyFromVirtualKey(vk), key);
}

void TestMainform::livePanelKeepsItsRatio_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("wide area, 4/3") << 0 << QSize(1000, 600) << QRect(100, 0, 800, 600);
    QTest::newRow("tall area, 16/9") << 1 << QSize(800, 800) << QRect(0, 175, 800, 450);
    QTest::newRow("custom 720x576") << 4 << QSize(500, 400) << QRect(0, 0, 500, 400);
}

void TestMainform::livePanelKeepsItsRatio() {
    QFETCH(int, choice);
    QFETCH(QSize, area);
    QFETCH(QRect, rect);
    // In the wide area the height limits: 600 * 4 / 3 = 800, and the 200 left over give a margin
    // of 100 at the left. In the tall one the width limits: 800 * 9 / 16 = 450, with (800 - 450) /
    // 2 = 175 above. 720 to 576 is 1.25, as is 500 to 400, so the last fills its area.
    QCOMPARE(FitRectToRatio(area.width(), area.height(), AspectRatioValue(choice, 720, 576)), rect);
}

void TestMainform::firstShowingAppliesStartTypeAfterLogin() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY(st.opened);
    // The row's default type differs from the start type set below, so the test can tell which of
    // the two was taken.
    st.exec(QStringLiteral("UPDATE 系统设置 SET 默认检查类型 = '肠镜', 程序标题 = '内镜工作站'"));
    Tmainform* form = st.create();
    // Has to be set between create() and FormShow(), because the first showing is what applies it.
    sessionValues().StartExamType = QStringLiteral("胃镜");
    // Allowed on purpose, so that the check at the end proves that the showing takes the
    // permission away.
    SetEditAllowed();
    form->FormShow();

    // Empty and not the dash: the login was reached, and no type had been applied by then.
    QCOMPARE(st.peers.typeAtLogin, QString());
    QVERIFY(st.peers.calls.indexOf(QStringLiteral("login")) >
            st.peers.calls.indexOf(QStringLiteral("register")));
    QVERIFY(st.peers.calls.contains(QStringLiteral("open 0")));
    QVERIFY(!st.peers.calls.contains(QStringLiteral("end")));
    // The session's start type wins over the default in the workstation's row, and prefix, title
    // and menu tick all follow it.
    QCOMPARE(examTypeValues().CurrentExamType, QStringLiteral("胃镜"));
    QCOMPARE(examTypeValues().NumberPrefix, QStringLiteral("W"));
    QCOMPARE(form->windowTitle(), QStringLiteral("胃镜工作站-----胃镜一室"));
    QCOMPARE(checkedTexts(form->Menu_JianCha->actions()), QStringList{"胃镜"});
    QCOMPARE(form->Menu_JianCha->actions().size(), 2);
    QCOMPARE(stationValues().StationRoomName, QStringLiteral("胃镜一室"));
    QCOMPARE(stationValues().WorkstationDepartment, QStringLiteral("内窥镜室"));
    QCOMPARE(stationValues().ProgramTitle, QStringLiteral("内镜工作站"));
    QCOMPARE(stationValues().TSavePath.local, st.pf.file(QStringLiteral("images")));
    QCOMPARE(stationValues().PermittedExamTypes, (QStringList{"胃镜", "肠镜"}));
    QCOMPARE(qobject_cast<QComboBox*>(form->fieldForColumn(QStringLiteral("检查医生")))->count(), 1);
    auto* sending = qobject_cast<QComboBox*>(form->fieldForColumn(QStringLiteral("送检科室")));
    // The department is typed with a space on either side. Its doctors are found all the same, as
    // the sending doctor's list shows next.
    sending->setEditText(QStringLiteral(" 内窥镜室 "));
    QCOMPARE(qobject_cast<QComboBox*>(form->fieldForColumn(QStringLiteral("送检医生")))->itemText(0),
             QStringLiteral("管理员"));
    // Editing stays off until an examination is opened for work.
    QVERIFY(!EditAllowed());
    QVERIFY(!form->SaveInfo->isEnabled());
    QVERIFY(form->N_sj->isReadOnly());
    QVERIFY(form->Timer_CapImageCont->isActive());
    QVERIFY(!form->TimerJiaoHao->isActive());
    QVERIFY(st.prompts.shown.isEmpty());
}

namespace {
class RefusingPort : public sd::ModemLineSource {
public:
    // Every port of this kind refuses with the same text, so the two entries in the warning differ
    // just by the device name.
    explicit RefusingPort(QString n) : m_name(std::move(n)) {}
    bool open(QString* error) override {
        *error = QStringLiteral("Permission denied");
        return false;
    }
    void close() override {}
    bool isOpen() const override { return false; }
    QString portName() const override { return m_name; }

private:
    QString m_name;
};
} // namespace

void TestMainform::footSwitchPortThatFailsLeavesTheShowingComplete() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY(st.opened);
    // The window makes its own foot switches, so the test cannot hand them a factory; the default
    // platform has to be in place before create().
    FootSwitches::setDefaultPlatform([](const QString& d) { return std::make_unique<RefusingPort>(d); },
                                     [] {
                                         return QStringList{"ttyS0", "ttyS1"};
                                     });
    Tmainform* form = st.create();
    // Comes after create() on purpose: the window has taken up the refusing ports by then, as the
    // warning below shows, and the defaults need not stay in force any longer.
    sdtest::UseNoDevices();
    SetEditAllowed();
    form->FormShow();
    // One warning for both ports, and the steps after the ports still ran.
    QCOMPARE(st.prompts.shown.size(), 1);
    // The failures of both ports are joined by a semicolon into one message, so the operator has a
    // single window to close.
    QCOMPARE(st.prompts.shown[0].text,
             QStringLiteral("脚踏开关串口无法打开: ttyS0: Permission denied; ttyS1: Permission denied"));
    QCOMPARE(form->windowTitle(), QStringLiteral("胃镜工作站-----胃镜一室"));
    QVERIFY(form->Timer_CapImageCont->isActive());
    QVERIFY(!EditAllowed());
}

void TestMainform::unenrolledOrGivenUpEndsBeforeTheCard_data() {
    QTest::addColumn<bool>("enrolled");
    QTest::addColumn<bool>("loginOk");
    QTest::addColumn<bool>("dropRow");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("not enrolled") << false << true << false << QStringList{"enrolment test", "enrol and end"};
    QTest::newRow("login given up") << true << false << false
                                    << QStringList{"enrolment test", "login", "end"};
    // The row disappears during the login, so the first enrolment test passes and the second
    // fails. That the list holds the test twice shows that it is repeated after the login.
    QTest::newRow("row gone after the test")
        << true << true << true << QStringList{"enrolment test", "login", "enrolment test", "enrol and end"};
}

void TestMainform::unenrolledOrGivenUpEndsBeforeTheCard() {
    QFETCH(bool, enrolled);
    QFETCH(bool, loginOk);
    QFETCH(bool, dropRow);
    QFETCH(QStringList, calls);
    Station st(QStringLiteral("sqlite"));
    QVERIFY(st.opened);
    Tmainform* form = st.create();
    // Creation has already noted its "prepare" call; without clearing, the exact comparison below
    // would fail.
    st.peers.calls.clear();
    st.peers.enrolled = enrolled;
    st.peers.loginOk = loginOk;
    st.peers.dropRowAtLogin = dropRow;
    form->FormShow();
    // Neither the card nor anything after it was reached.
    QCOMPARE(st.peers.calls, calls);
    QVERIFY(!form->Timer_CapImageCont->isActive());
}

void TestMainform::missingTypeRowWarnsAndTheShowingGoesOn() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY(st.opened);
    // No start type is set in this test, so the default of the workstation's row applies, and 超声
    // has no row among the types.
    st.exec(QStringLiteral("UPDATE 系统设置 SET 默认检查类型 = '超声'"));
    Tmainform* form = st.create();
    form->FormShow();
    QVERIFY(st.prompts.sawText(QStringLiteral("超声")));
    // The title takes the name although its row is missing, while no menu item is ticked, because
    // none has been made for it.
    QCOMPARE(form->windowTitle(), QStringLiteral("超声工作站-----胃镜一室"));
    QVERIFY(st.peers.calls.contains(QStringLiteral("open 0")));
    QVERIFY(form->Timer_CapImageCont->isActive());
    QVERIFY(checkedTexts(form->Menu_JianCha->actions()).isEmpty());
}

void TestMainform::quitAsksAndOnYesClearsTheRoomsMarks() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY(st.opened);
    Tmainform* form = st.create();
    // FormShow() is called by hand as the showing handler; show() is needed as well, since the
    // test asks isVisible() after the quit.
    form->show();
    form->FormShow();
    // The marks of this run (a start clears those of an earlier one) and another room's.
    st.exec(QStringLiteral("INSERT INTO 病人信息 (姓名) VALUES ('张三')"));
    // The patient's number is given by the database, so the examination takes it over with a
    // SELECT. There is one patient, so one row is added.
    st.exec(QStringLiteral(
        "INSERT INTO 检查信息 (pid, 档案号, capReportstatus, WeriteReportStatus, LastEditRoom) "
        "SELECT pid, 'W1', 1, 1, '胃镜一室' FROM 病人信息"));
    st.exec(QStringLiteral(
        "INSERT INTO 检查信息 (pid, 档案号, capReportstatus, WeriteReportStatus, LastEditRoom) "
        "SELECT pid, 'W2', 1, 0, '肠镜一室' FROM 病人信息"));
    // Adds the two marks into one number for each record: W1 starts with 1 + 1 = 2 and W2 with 1 +
    // 0 = 1. Sorting by number keeps the comparison independent of the order in the table.
    auto marks = [&st] {
        QSqlQuery q(st.site.db());
        q.exec(QStringLiteral(
            "SELECT 档案号, capReportstatus + WeriteReportStatus FROM 检查信息 ORDER BY 档案号"));
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
        return out;
    };
    // The calls from creation and showing are dropped, so what follows belongs to quitting.
    st.peers.calls.clear();

    st.prompts.buttonAnswers = {QMessageBox::No};
    form->QuitExecute();
    QCOMPARE(st.prompts.shown.last().text, QStringLiteral("  真的要退出吗?"));
    QCOMPARE(st.prompts.shown.last().caption, QStringLiteral("退出"));
    QVERIFY(form->isVisible());
    QVERIFY(!sessionValues().QuitConfirmed);
    // A No leaves everything in place: window, marks, and peers that were not even told.
    QCOMPARE(marks(), (QStringList{"W1=2", "W2=1"}));
    QVERIFY(st.peers.calls.isEmpty());

    st.prompts.buttonAnswers = {QMessageBox::Yes};
    form->QuitExecute();
    QVERIFY(!form->isVisible());
    QVERIFY(sessionValues().QuitConfirmed);
    // W1 was last edited in this room and is cleared; W2 belongs to another room and keeps its
    // mark, since somebody may be working on it there.
    QCOMPARE(marks(), (QStringList{"W1=0", "W2=1"}));
    // The order is part of the check: the external capture is told first, then the capture is
    // closed, then the helpers are ended. No save appears, because nothing had been changed.
    QCOMPARE(st.peers.calls, (QStringList{"capture exit^close", "close capture", "kill helpers"}));
    QVERIFY(!form->Timer_CapImageCont->isActive());
    // The shortcut object is gone, not just switched off, so the lookup by name finds nothing.
    QVERIFY(!form->findChild<QShortcut*>(QStringLiteral("CaptureHotKey")));
    // The splitters' places went into the settings file.
    QVERIFY(GlobalConfig().HasKey(QStringLiteral("Mlplter"), QStringLiteral("Postion")));
    QVERIFY(GlobalConfig().HasKey(QStringLiteral("spliter_R"), QStringLiteral("postion")));
}

void TestMainform::failingSaveKeepsTheWindowAndTheMarks() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY(st.opened);
    Tmainform* form = st.create();
    form->show();
    form->FormShow();
    st.exec(QStringLiteral("INSERT INTO 病人信息 (姓名) VALUES ('张三')"));
    st.exec(QStringLiteral("INSERT INTO 检查信息 (pid, 档案号, capReportstatus, LastEditRoom) "
                           "SELECT pid, 'W1', 1, '胃镜一室' FROM 病人信息"));
    SetEditAllowed();
    // Editing granted, nothing typed: "保存病人" stays off and the quit offers no save.
    form->EnableEditing(true);
    QVERIFY(!form->SaveInfo->isEnabled());
    st.peers.calls.clear();
    st.peers.saveOk = false;
    // One answer is enough: without a change the question about saving does not come, and this No
    // goes to the question about quitting.
    st.prompts.buttonAnswers = {QMessageBox::No};
    form->QuitExecute();
    QVERIFY(!st.prompts.sawText(QStringLiteral("病人资料已修改，尚未保存，是否保存?")));

    // Something changed and the save fails: the operator chooses to stay, and everything stays.
    HeldExam held;
    // An examination has to be held as well as changed; the save is about the one in hand.
    held.StudyId = 1;
    held.Accession = QStringLiteral("W1");
    ExamInHand().Hold(held);
    // Reports a change as a field would. The button for saving is on directly afterwards, without
    // an event loop in between.
    RecordEdits().Edited();
    QVERIFY(form->SaveInfo->isEnabled());
    // The answers are used up in order: yes to quitting, yes to saving, and, after the save has
    // failed, no to quitting all the same.
    st.prompts.buttonAnswers = {QMessageBox::Yes, QMessageBox::Yes, QMessageBox::No};
    form->QuitExecute();
    QVERIFY(st.prompts.sawText(QStringLiteral("病人资料已修改，尚未保存，是否保存?")));
    QVERIFY(st.prompts.sawText(QStringLiteral("[是] 仍然退出，未保存的修改将丢失！")));
    // The attempt to save is the single call: the capture stays open and the helpers run on, so
    // the operator can go on working.
    QCOMPARE(st.peers.calls, QStringList{"save"});
    QVERIFY(form->isVisible());
    QVERIFY(!sessionValues().QuitConfirmed);
    QVERIFY(form->findChild<QShortcut*>(QStringLiteral("CaptureHotKey")));
    QSqlQuery q(st.site.db());
    QVERIFY(q.exec(QStringLiteral("SELECT capReportstatus FROM 检查信息")) && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    // Ends the open SELECT, which would otherwise keep a read lock on the SQLite database while
    // the next quit writes to it.
    q.finish();

    // The save fails again and the operator chooses to quit all the same: the program ends.
    st.peers.calls.clear();
    st.prompts.buttonAnswers = {QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes};
    form->QuitExecute();
    // Looks at the first call alone, since this time the calls for closing follow the failed save.
    QCOMPARE(st.peers.calls.first(), QStringLiteral("save"));
    QVERIFY(!form->isVisible());
    QVERIFY(sessionValues().QuitConfirmed);
}

void TestMainform::decliningTheSaveQuitsWithoutIt() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY(st.opened);
    Tmainform* form = st.create();
    form->show();
    form->FormShow();
    SetEditAllowed();
    form->EnableEditing(true);
    HeldExam held;
    held.StudyId = 1;
    ExamInHand().Hold(held);
    RecordEdits().Edited();
    st.peers.calls.clear();
    // Yes to quitting, no to saving: the change is given up knowingly, so no third question
    // follows and the window closes.
    st.prompts.buttonAnswers = {QMessageBox::Yes, QMessageBox::No};
    form->QuitExecute();
    QVERIFY(st.prompts.sawText(QStringLiteral("病人资料已修改，尚未保存，是否保存?")));
    QVERIFY(!form->isVisible());
    QVERIFY(!st.peers.calls.contains(QStringLiteral("save")));
}

void TestMainform::typeMenuAppliesAndRefuses() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY(st.opened);
    // A row with an empty name gets no item but still counts in the tags.
    st.exec(QStringLiteral("INSERT INTO 检查类型 (检查类型, 档案号前缀) VALUES ('  ', 'X')"));
    st.exec(QStringLiteral(
        "INSERT INTO 检查类型 (检查类型, 档案号前缀, 报告单标题) VALUES ('支气管镜', ' Z ', NULL)"));
    // A name with path parts gets no menu item, because the type's name is used to build file
    // names such as 肠镜标注.jpg.
    st.exec(QStringLiteral("INSERT INTO 检查类型 (检查类型, 档案号前缀) VALUES ('../etc', 'P')"));
    Tmainform* form = st.create();
    form->FormShow();
    // The list is taken once and used to the end. The ticks read from it later show that a change
    // of type keeps these same items.
    const QList<QAction*> items = form->Menu_JianCha->actions();
    QStringList names;
    QList<int> tags;
    for (QAction* a : items) {
        names << a->text();
        tags << a->data().toInt();
    }
    QCOMPARE(names, (QStringList{"胃镜", "肠镜", "支气管镜"}));
    // The tag is the row's position and not the item's: the blank name has position 2, so 支气管镜
    // carries 3 although it is the third item.
    QCOMPARE(tags, (QList<int>{0, 1, 3}));

    QImage diagram(10, 20, QImage::Format_RGB32);
    diagram.fill(Qt::blue);
    QDir().mkpath(st.pf.file(QStringLiteral("resource")));
    QVERIFY(diagram.save(st.pf.file(QStringLiteral("resource/肠镜标注.jpg")), "JPG"));
    auto* model = qobject_cast<QComboBox*>(form->fieldForColumn(QStringLiteral("仪器型号")));
    // A model that is in no list, typed by hand; the change of type below must not overwrite it.
    model->setEditText(QStringLiteral("旧镜"));
    items.at(1)->trigger();
    QCOMPARE(checkedTexts(items), QStringList{"肠镜"});
    QCOMPARE(form->windowTitle(), QStringLiteral("肠镜工作站-----胃镜一室"));
    QCOMPARE(examTypeValues().NumberPrefix, QStringLiteral("C"));
    QCOMPARE(examTypeValues().ReportTitle, QStringLiteral("电子结肠镜检查报告"));
    QCOMPARE(model->currentText(), QStringLiteral("旧镜"));
    QCOMPARE(qobject_cast<QLineEdit*>(form->fieldForColumn(QStringLiteral("检查类型")))->text(),
             QStringLiteral("肠镜"));

    auto* diagramBox = form->findChild<QLabel*>(QStringLiteral("BZBackimage"));
    // The picture file is the type's name with 标注.jpg after it. An uneven size of 10 by 20 makes
    // it recognisable.
    QCOMPARE(diagramBox->pixmap().size(), QSize(10, 20));

    // Null columns read as empty; the prefix is trimmed; without a picture the last one stays.
    items.at(2)->trigger();
    QCOMPARE(diagramBox->pixmap().size(), QSize(10, 20));
    QCOMPARE(examTypeValues().ArchivePrefix, QStringLiteral("Z"));
    QCOMPARE(examTypeValues().ReportTitle, QString());

    // A name that would leave its folder, and a type without a row, change nothing.
    const int before = st.prompts.shown.size();
    form->DoChangeJianCjaLeixing(QStringLiteral("../etc"));
    form->DoChangeJianCjaLeixing(QStringLiteral("超声"));
    // One message for either refusal, and the type applied before stays current in the values, the
    // menu and the title.
    QCOMPARE(st.prompts.shown.size(), before + 2);
    QCOMPARE(examTypeValues().CurrentExamType, QStringLiteral("支气管镜"));
    QCOMPARE(checkedTexts(items), QStringList{"支气管镜"});
    QCOMPARE(form->windowTitle(), QStringLiteral("支气管镜工作站-----胃镜一室"));
    // The function that reads the list keeps the same rule for names by itself, since it also
    // builds a path from the type.
    QVERIFY(ReadHpList(st.pf.path(), QStringLiteral("../x")).isEmpty());
}

void TestMainform::siteFilesAndRowsReadAlike() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY(st.opened);
    // A second row of the room, of a department the room's index sorts first: the first by id counts.
    st.exec(QStringLiteral(
        "INSERT INTO 系统设置 (机器名称, 科室名称, 程序标题) VALUES ('胃镜一室', 'A科', 'x')"));
    // Two rows now fit the room, so the result depends on the sorting. ReadStationRow and
    // ReadHostDepartment must choose the same one, or a station would work with two departments.
    const StationRow row = ReadStationRow(st.site.db(), QStringLiteral("胃镜一室"));
    QVERIFY(row.found);
    QCOMPARE(row.department, ReadHostDepartment(st.site.db()));
    QCOMPARE(row.department, QStringLiteral("内窥镜室"));

    // The HP list in the Chinese code page of the Windows stations, or in UTF-8 with its mark.
    QStringEncoder gb("GB18030");
    // The lines end in CR and LF. Both must go, and the break after the last line must not add an
    // empty entry.
    st.pf.write(QStringLiteral("mod/胃镜-HP.txt"), QByteArray(gb(QStringLiteral("阳性\r\n阴性\r\n"))));
    QCOMPARE(ReadHpList(st.pf.path(), QStringLiteral("胃镜")), (QStringList{"阳性", "阴性"}));
    // Without the three bytes of the mark in front, this text would have to be told from the
    // Chinese code page by its content. The mark itself must not become part of the first entry.
    st.pf.write(QStringLiteral("mod/胃镜-HP.txt"), "\xEF\xBB\xBF" + QStringLiteral("阳性\n").toUtf8());
    QCOMPARE(ReadHpList(st.pf.path(), QStringLiteral("胃镜")), QStringList{"阳性"});
}

void TestMainform::lighterVariantsDiffer() {
    // Adds a model to the settings file, so that it can be told from the model in the database
    // which of the two a variant uses.
    Station st(QStringLiteral("sqlite"),
               QByteArray(kBaseIni).replace("[默认]\n", "[默认]\n仪器类别=配置镜\n"));
    QVERIFY(st.opened);
    // The prefix is stored with a space on both sides, which shows which variant trims it.
    st.exec(QStringLiteral(
        "UPDATE 检查类型 SET 档案号前缀 = ' C ', UseGrid = 1, UseCapTimer = 1 WHERE 检查类型 = '肠镜'"));
    Tmainform* form = st.create();
    form->FormShow();
    const QString caption = form->windowTitle();

    // This variant loads the row's values: the prefix trimmed and also taken for the numbers, the
    // model from the database. The title stays as it was.
    form->LoadExamTypeRow(QStringLiteral("肠镜"));
    QCOMPARE(examTypeValues().CurrentExamType, QStringLiteral("肠镜"));
    QCOMPARE(examTypeValues().ArchivePrefix, QStringLiteral("C"));
    QCOMPARE(examTypeValues().NumberPrefix, QStringLiteral("C"));
    QCOMPARE(examTypeValues().CurrentModel, QStringLiteral("电子肠镜一号"));
    QVERIFY(examTypeValues().TypeUsesStopwatch);
    QCOMPARE(form->windowTitle(), caption);

    // Goes back to 胃镜 first, so that what the next call leaves alone can be seen: number prefix W
    // and the tick at 胃镜.
    form->DoChangeJianCjaLeixing(QStringLiteral("胃镜"));
    // This variant keeps the prefix with its spaces, leaves the number prefix alone and takes the
    // model from the settings file. It does change the title, but not the tick in the menu.
    form->ApplyExamTypeSettings(QStringLiteral("肠镜"));
    QCOMPARE(examTypeValues().CurrentExamType, QStringLiteral("肠镜"));
    QCOMPARE(examTypeValues().ArchivePrefix, QStringLiteral(" C "));
    QCOMPARE(examTypeValues().NumberPrefix, QStringLiteral("W"));
    QCOMPARE(examTypeValues().CurrentModel, QStringLiteral("配置镜"));
    QVERIFY(examTypeValues().TypeUsesGrid);
    QCOMPARE(form->windowTitle(), QStringLiteral("肠镜工作站-----胃镜一室"));
    QCOMPARE(checkedTexts(form->Menu_JianCha->actions()), QStringList{"胃镜"});
}

void TestMainform::videoActionsReachTheBackEnd() {
    sdtest::ProgramFolder pf;
    ResetMainValues();
    pf.write(QStringLiteral("VQset.ini"), "[默认]\ndemo=0\n[VideoType]\nVideoType=2\n[log]\npath=log\n");
    sdtest::ScriptedPrompts prompts;
    FakePeers peers;
    Tmainform form(nullptr, &peers);
    auto owned = std::make_unique<RecordingBackEnd>();
    RecordingBackEnd* be = owned.get();
    // The peers prepare no real capture here, so the test puts its own back end in place.
    // captureState() owns it; be stays valid until the reset at the end of the test.
    captureState().BackEnd = std::move(owned);
    auto act = [&form](const char* name) {
        QAction* a = form.findChild<QAction*>(QString::fromUtf8(name));
        return a;
    };
    // The lines below use these actions without asking for null, so a missing name has to stop the
    // test here, with the name in the message.
    for (const char* name :
         {"ActFullScreen", "actVideoFreez", "ActVideoSet", "InitVtCard", "MEU_VideoCard_VT330HDMI"})
        QVERIFY2(act(name), name);
    QCOMPARE(act("ActFullScreen")->shortcut(), QKeySequence(Qt::Key_F3));
    QVERIFY(form.findChild<QMenu*>(QStringLiteral("Menu_Video"))->actions().contains(act("actVideoFreez")));

    act("ActFullScreen")->trigger();
    act("actVideoFreez")->trigger();
    // The text names what the next press does: after freezing it offers to unfreeze.
    QCOMPARE(act("actVideoFreez")->text(), QStringLiteral("解冻"));
    QVERIFY(IsFrozenAction(act("actVideoFreez")));
    act("actVideoFreez")->trigger();
    QCOMPARE(act("actVideoFreez")->text(), QStringLiteral("冻结"));
    QVERIFY(!IsFrozenAction(act("actVideoFreez")));
    // The toolbar's button says what its next press does, pressed by the mouse, by the action, or
    // through the accessibility bridge (a plain press: the button is not a toggle).
    {
        auto* bar = form.findChild<QToolBar*>(QStringLiteral("MainToolBar"));
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(act("actVideoFreez")));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), QStringLiteral("解冻"));
        // Not a toggle, although it has two states: the text alone carries the state, and a
        // checkable button would offer "Toggle" as its first action to the bridge.
        QVERIFY(!button->isCheckable());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), QStringLiteral("冻结"));
        // The first three calls are those of the actions triggered above, so the ones from the
        // mouse start at index 3.
        QCOMPARE(be->calls.mid(3), (QStringList{"SetFrozen 1", "SetFrozen 0"}));
        // Cuts the list back to those three, so that the bridge can be checked with the same index
        // and the full list at the end stays short.
        be->calls = be->calls.mid(0, 3);
        // The bridge does the button's first action (a check button's is "Toggle").
        QAccessibleActionInterface* ai = QAccessible::queryAccessibleInterface(button)->actionInterface();
        QVERIFY(ai);
        const QString first = ai->actionNames().value(0);
        ai->doAction(first);
        // A press through the bridge is released later by the event loop, so the text is polled
        // rather than compared at once.
        QTRY_COMPARE(button->text(), QStringLiteral("解冻"));
        ai->doAction(first);
        QTRY_COMPARE(button->text(), QStringLiteral("冻结"));
        QCOMPARE(be->calls.mid(3), (QStringList{"SetFrozen 1", "SetFrozen 0"}));
        be->calls = be->calls.mid(0, 3);
    }
    act("ActVideoSet")->trigger();
    act("InitVtCard")->trigger();
    // The settings dialog was given a parent, so it opens over the window and not as a window of
    // its own.
    QCOMPARE(be->calls, (QStringList{"FullScreen", "SetFrozen 1", "SetFrozen 0",
                                     "ShowSettingsDialog over the window", "InitVtCardExecute"}));

    // The VT330 menu item chooses card 6 like its selection action; nothing reopens.
    act("MEU_VideoCard_VT330HDMI")->trigger();
    // Read with -1 as the default, so a value that was not written cannot pass for a card type.
    QCOMPARE(GlobalConfig().ReadInteger(QStringLiteral("VideoType"), QStringLiteral("VideoType"), -1), 6);
    QCOMPARE(prompts.shown.last().text, QStringLiteral("    设置成功!请关闭软件,重新启动软件!"));
    // Two items of the menu stand for card 6, so both are ticked and the one for card 2 no longer
    // is.
    QCOMPARE(checkedTexts(form.findChild<QMenu*>(QStringLiteral("Menu_Card"))->actions()),
             (QStringList{"VT330高清卡", "VT330 HDMI"}));
    // The same object as before: the new card takes effect after a restart, as the message says,
    // and the running back end is left alone.
    QCOMPARE(captureState().BackEnd.get(), static_cast<CaptureBackEnd*>(be));

    // The input-method box: the operator's own change reaches the editors.
    auto* ime = form.findChild<QComboBox*>(QStringLiteral("Cbx_ime"));
    ime->setEditText(QStringLiteral("fcitx"));
    // setEditText() does not send textEdited, which Qt keeps for input by the user. The signal is
    // therefore sent by hand, to stand for the operator's typing.
    Q_EMIT ime->lineEdit()->textEdited(QStringLiteral("fcitx"));
    QCOMPARE(Operator().OperatorImeName, QStringLiteral("fcitx"));
    QCOMPARE(form.fieldForColumn(QStringLiteral("姓名"))->property("imeName").toString(),
             QStringLiteral("fcitx"));
    // captureState() outlives the window, so the fake back end is let go here and does not reach
    // the next test. From here on be must not be used.
    captureState().BackEnd.reset();
}

void TestMainform::phrasePickOffOnlyTicks() {
    // "关闭词条点选功能" keeps its tick and does nothing else: no notice, no right asked.
    sdtest::ProgramFolder pf;
    ResetMainValues();
    pf.write(QStringLiteral("VQset.ini"), "[默认]\ndemo=0\n[log]\npath=log\n");
    sdtest::ScriptedPrompts prompts;
    FakePeers peers;
    Tmainform form(nullptr, &peers);
    QAction* a = form.findChild<QAction*>(QStringLiteral("N44"));
    QVERIFY(a);
    // Takes away every right, so that a question for one would be refused and show up as a prompt.
    Operator().Rights = TDoctorRights{};
    const bool before = a->isChecked();
    a->trigger();
    QCOMPARE(a->isChecked(), !before);
    QVERIFY(prompts.shown.isEmpty());
}

void TestMainform::quitWithoutTheRecordSaveKeepsTheWindow() {
    // The save offered at quitting is the record save; refused (no edit-allowed flag), the window stays.
    sdtest::ProgramFolder pf;
    ResetMainValues();
    pf.write(QStringLiteral("VQset.ini"), "[默认]\ndemo=0\n[log]\npath=log\n");
    sdtest::ScriptedPrompts prompts;
    FakePeers peers;
    Tmainform form(nullptr, &peers);
    ClearEditAllowed();
    // The base class and not the fake, because its own SaveRecord is what is tested here.
    MainWindowPeers defaults;
    QVERIFY(!defaults.SaveRecord(&form));
    QVERIFY(prompts.sawText(QStringLiteral("当前病例不充许修改")));
}

void TestMainform::fieldsByColumnFollowTheWindow() {
    sdtest::ProgramFolder pf;
    ResetMainValues();
    FakePeers peers;
    Tmainform form(nullptr, &peers);
    QWidget* name = form.fieldForColumn(QStringLiteral("姓名"));
    QVERIFY(name && form.isAncestorOf(name));
    // Column names are compared without regard to case, as databases commonly do.
    QCOMPARE(form.fieldForColumn(QStringLiteral("hp")), form.fieldForColumn(QStringLiteral("HP")));
    QCOMPARE(form.fieldForColumn(QStringLiteral("姓名")), name);
    QVERIFY(!form.fieldForColumn(QStringLiteral("没有这一列")));
    // A field given another column, taken out of the window or gone is never handed out again;
    // one that comes later under the column is found.
    name->setProperty("column", QStringLiteral("别名"));
    // The lookup has to notice a changed property at once: an earlier answer kept for this name is
    // no longer right.
    QVERIFY(!form.fieldForColumn(QStringLiteral("姓名")));
    QCOMPARE(form.fieldForColumn(QStringLiteral("别名")), name);
    auto* later = new QLineEdit(name->parentWidget());
    later->setProperty("column", QStringLiteral("姓名"));
    QCOMPARE(form.fieldForColumn(QStringLiteral("姓名")), later);
    // Without a parent the field belongs to the test. It still carries the column's name but is
    // outside the window, so it must not be found.
    later->setParent(nullptr);
    QVERIFY(!form.fieldForColumn(QStringLiteral("姓名")));
    later->setParent(name->parentWidget());
    QCOMPARE(form.fieldForColumn(QStringLiteral("姓名")), later);
    // A deleted field must not come back as a dangling pointer; the answer is null, because the
    // first field still has the other name.
    delete later;
    QVERIFY(!form.fieldForColumn(QStringLiteral("姓名")));
    // The first field takes its old name back and is found again, although the lookup has just
    // said that there is none.
    name->setProperty("column", QStringLiteral("姓名"));
    QCOMPARE(form.fieldForColumn(QStringLiteral("姓名")), name);
}

// On the smallest screen the workstation is made for the window, with a window manager's title bar
// and a desktop panel beside it, is never made taller or wider than the screen.
void TestMainform::windowFitsTheSmallestScreen() {
    sdtest::ProgramFolder pf;
    ResetMainValues();
    FakePeers peers;
    Tmainform form(nullptr, &peers);
    // Takes the larger of the layout's need and the set minimum, for width and height separately,
    // since the window can be made no smaller than either.
    const QSize least = form.minimumSizeHint().expandedTo(form.minimumSize());
    QString parts;
    // Collects name and smallest size of the window's direct children for the message, so that a
    // failure shows which part has grown.
    for (QWidget* w : form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        parts += QStringLiteral(" %1 %2x%3")
                     .arg(w->objectName())
                     .arg(w->minimumSizeHint().width())
                     .arg(w->minimumSizeHint().height());
    // The title bar and panel cost height, so their allowance is taken off the height alone; the
    // width may use the whole screen.
    QVERIFY2(least.width() <= kSmallestScreen.width() &&
                 least.height() <= kSmallestScreen.height() - kWindowChromeHeight,
             qPrintable(QStringLiteral("%1x%2:%3").arg(least.width()).arg(least.height()).arg(parts)));
}

QTEST_MAIN(TestMainform)
#include "test_mainform.moc"
