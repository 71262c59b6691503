// The settings dialog's pages of VQset.ini, offscreen in a temporary program folder: the report
// sheet, capture, other options, PACS, registration and calling, and display. What a page changes on
// the main window goes through a recording host, or through the main window itself where the test
// looks at its widgets.
#include "core/db/password.h"
#include "core/feecontrolpassword.h"
#include "core/mainvalues.h"
#include "core/pubconfig.h"
#include "core/setupchecks.h"
#include "mainformpeers.h"
#include "nodevices.h"
#include "shell/mainwindow/footswitch.h"
#include "shell/mainwindow/mainform.h"
#include "shell/setup/setupcapture.h"
#include "shell/setup/setuplinks.h"
#include "shell/setup/setupother.h"
#include "shell/setup/setupreport.h"
#include "shell/setup/systemsetup.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

using sdtest::ProgramFolder;
using sdtest::ScriptedPrompts;

namespace {

// Records what the pages ask of the main window.
class RecordingHost : public SetupHost {
public:
    QStringList calls;
    bool grabWorks = true;
    void ReleaseCaptureKey() override { calls << QStringLiteral("release"); }
    bool RegisterCaptureKey(int vk, QString* error) override {
        calls << QStringLiteral("register %1").arg(vk);
        if (!grabWorks)
            *error = QStringLiteral("另一程序已占用此键");
        return grabWorks;
    }
    bool DesignReportTemplate(QWidget*, const QString& examType, const QString& paper) override {
        calls << QStringLiteral("design %1%2").arg(examType, paper);
        return true;
    }
};

// A dialog on a fresh room's settings; the pages are reached directly, the dialog is never shown.
struct Pages {
    ProgramFolder pf;
    ScriptedPrompts prompts;
    RecordingHost host;
    QPointer<TSystemSetUpForm> form;
    explicit Pages(const QByteArray& ini = QByteArray()) {
        ResetMainValues();
        pf.write(QStringLiteral("VQset.ini"), QByteArray(sdtest::kRoomIni) + ini);
        mainSettings() = ReadMainSettings(GlobalConfig());
        form = new TSystemSetUpForm(QSqlDatabase(), QSqlDatabase());
        form->setHost(&host);
    }
    ~Pages() {
        delete form.data();
        ResetMainValues();
    }
    template <typename P> P* page(const char* caption) {
        auto* p = qobject_cast<P*>(form->Page(QString::fromUtf8(caption)));
        if (p)
            p->PageShow();
        return p;
    }
    QString ini() const { return QString::fromUtf8(pf.read(QStringLiteral("VQset.ini"))); }
    QString read(const char* section, const char* key) const {
        return GlobalConfig().ReadString(QString::fromUtf8(section), QString::fromUtf8(key), QStringLiteral("<none>"));
    }
};

// The room with its main window (created, not shown) as the dialog's host.
struct MainPages : Pages {
    sdtest::QuietPeers peers;
    std::unique_ptr<Tmainform> main;
    explicit MainPages(const QByteArray& ini = QByteArray()) : Pages(ini) {
        main = std::make_unique<Tmainform>(nullptr, &peers);
        form->setHost(main->SettingsHost());
    }
    ~MainPages() {
        delete form.data();
        main.reset();
    }
};

} // namespace

class TestSetupPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hotKeySave_data();
    void hotKeySave();
    void defaultPaperIsStoredInLowerCase();
    void timingSetWritesAllOrNothing_data();
    void timingSetWritesAllOrNothing();
    void portListsShowTheMachinesPortsAndKeepTheStoredText();
    void pictureCountZeroIsKept();
    void testButtonsSoundTheSignals();
    void feeControlPasswordChange_data();
    void feeControlPasswordChange();
    void feeControlVerifyLocksAndUnlocksTheSwitch();
    void callingScreenSaveSwitchesTheReconnectTimer();
    void badNumberWritesNoKeyOfItsGroup_data();
    void badNumberWritesNoKeyOfItsGroup();
    void registrationSourceIsZeroOrOne();
    void mainWindowFollowsPreviewAndToolbarSwitches();
    void otherPageShowsAndWritesItsKeys();
};

// ---- capture hot key ----

void TestSetupPages::hotKeySave_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("grabWorks");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("message");
    const QString ok = "功能键设置成功!";
    const QString refused = "功能键设置失败,请设置F1-F12之间的功能键!";
    QTest::newRow("F1") << int(Qt::Key_F1) << 0 << true << "112" << QStringList{"release", "register 112"} << ok;
    QTest::newRow("F12") << int(Qt::Key_F12) << 0 << true << "123" << QStringList{"release", "register 123"} << ok;
    QTest::newRow("Ctrl+F5") << int(Qt::Key_F5) << int(Qt::ControlModifier) << true << "<none>" << QStringList()
                             << refused;
    QTest::newRow("F13") << int(Qt::Key_F13) << 0 << true << "<none>" << QStringList() << refused;
    QTest::newRow("letter") << int(Qt::Key_A) << 0 << true << "<none>" << QStringList() << refused;
    // The key is kept for the next start, and the operator learns that it does not work outside.
    QTest::newRow("held by another program") << int(Qt::Key_F5) << 0 << false << "116"
                                             << QStringList{"release", "register 116"} << "无法注册为全局快捷键";
}

void TestSetupPages::hotKeySave() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, grabWorks);
    QFETCH(QString, stored);
    QFETCH(QStringList, calls);
    QFETCH(QString, message);
    Pages p;
    p.host.grabWorks = grabWorks;
    auto* page = p.page<TCapturePage>("采集设置");
    QVERIFY(page);
    QCOMPARE(page->HotKey1->key(), QKeyCombination(Qt::Key_F2)); // the default 113
    QTest::keyClick(page->HotKey1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    page->SpeedButton2->click();
    QCOMPARE(p.read("caphotkey", "key"), stored);
    QCOMPARE(p.host.calls, calls);
    QCOMPARE(p.prompts.shown.size(), 1);
    QVERIFY2(p.prompts.shown[0].text.contains(message), qPrintable(p.prompts.shown[0].text));
    QCOMPARE(mainSettings().CaptureHotKey, stored == "<none>" ? 113 : stored.toInt());
}

// ---- report sheet ----

void TestSetupPages::defaultPaperIsStoredInLowerCase() {
    Pages p;
    examTypeValues().CurrentExamType = "肠镜";
    auto* page = p.page<TReportSheetPage>("报告单设置");
    QCOMPARE(page->RepSelectItems->checkedId(), 0);
    QCOMPARE(page->Lab_Default_Rpt->text(), QString("A4"));
    page->RepSelectItems->button(1)->click();
    QCOMPARE(page->Lab_Default_Rpt->text(), QString("b5"));
    page->RzBitBtn19->click();
    QCOMPARE(p.read("PrinterPaper", "paper"), QString("b5"));
    QCOMPARE(mainSettings().PaperSize, QString("b5"));
    page->RepSelectItems->button(0)->click();
    page->PageShow();
    QCOMPARE(page->RepSelectItems->checkedId(), 1);
    QCOMPARE(page->Lab_Default_Rpt->text(), QString("b5"));
    // The designer opens on the main window's type with the paper shown.
    page->RzBitBtn18->click();
    QCOMPARE(p.host.calls, QStringList{"design 肠镜b5"});
    // Print options: the box writes its key at once and sets the value in force.
    page->CheckB_DontShowPrintView->click();
    QCOMPARE(p.read("Print", "showPrintView"), QString("1"));
    QVERIFY(mainSettings().PrintShowPreview);
}

// ---- capture page ----

void TestSetupPages::timingSetWritesAllOrNothing_data() {
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("delay");
    QTest::addColumn<bool>("written");
    QTest::newRow("letter in the delay") << "300" << "5a0" << false;
    QTest::newRow("letter in the interval") << "x" << "200" << false;
    QTest::newRow("empty interval") << "" << "200" << false;
    QTest::newRow("whole numbers") << " 300" << "200" << true;
}

void TestSetupPages::timingSetWritesAllOrNothing() {
    QFETCH(QString, interval);
    QFETCH(QString, delay);
    QFETCH(bool, written);
    Pages p;
    auto* page = p.page<TCapturePage>("采集设置");
    QVERIFY(page->Check_CapTimeControl->isChecked()); // the default
    page->Check_CapTimeControl->setChecked(false);
    page->Edt_CapJianGe->setText(interval);
    page->edt_g_nDelay->setText(delay);
    page->RzBitBtn24->click();
    const MainSettings& s = mainSettings();
    if (written) {
        QCOMPARE(p.read("Cap", "UseTimeJG"), QString("0"));
        QCOMPARE(p.read("cap", "cap_TimeJG"), QString("300"));
        QCOMPARE(p.read("sdk3000", "CapDelay"), QString("200"));
        QVERIFY(!s.UseCaptureInterval);
        QCOMPARE(s.CaptureIntervalMs, 300);
        QCOMPARE(s.CaptureSettleMs, 200);
        QVERIFY(p.prompts.shown.isEmpty());
    } else {
        for (auto [section, key] : {std::pair{"Cap", "UseTimeJG"}, {"cap", "cap_TimeJG"}, {"sdk3000", "CapDelay"}})
            QCOMPARE(p.read(section, key), QString("<none>"));
        QVERIFY(s.UseCaptureInterval);
        QCOMPARE(s.CaptureIntervalMs, 500);
        QCOMPARE(s.CaptureSettleMs, 500);
        QCOMPARE(p.prompts.shown.size(), 1);
        QVERIFY(p.prompts.shown[0].text.contains("不是有效的整数"));
    }
}

void TestSetupPages::portListsShowTheMachinesPortsAndKeepTheStoredText() {
    FootSwitches::setDefaultPlatform({}, [] { return QStringList{"ttyS0", "ttyUSB0"}; });
    Pages p("[FootSwich]\nport=COM1\nopening=close\n");
    auto* page = p.page<TCapturePage>("采集设置");
    sdtest::UseNoDevices();
    for (QComboBox* list : {page->FootCombox, page->RecordFootSwich}) {
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->itemText(0), QString("ttyS0"));
        QCOMPARE(list->itemText(1), QString("ttyUSB0"));
    }
    QCOMPARE(page->FootCombox->currentText(), QString("COM1"));
    QCOMPARE(page->RecordFootSwich->currentText(), QString("COM2")); // the default
    QVERIFY(!page->FootCheck->isChecked());
    QVERIFY(page->Check_recordFootSwich->isChecked());

    page->FootCombox->setCurrentIndex(1);
    page->FootCheck->setChecked(true);
    page->SpeedButton4->click();
    QCOMPARE(p.read("FootSwich", "port"), QString("ttyUSB0"));
    QCOMPARE(p.read("FootSwich", "opening"), QString("open"));
    page->Check_recordFootSwich->setChecked(false);
    page->sb_RecordFootSwichSave->click();
    QCOMPARE(p.read("FootSwich", "RecordPort"), QString("COM2"));
    QCOMPARE(p.read("FootSwich", "openingRecord"), QString("close"));
    QCOMPARE(p.prompts.texts(), (QStringList{"保存成功", "保存成功"}));
}

void TestSetupPages::pictureCountZeroIsKept() {
    Pages p;
    auto* page = p.page<TCapturePage>("采集设置");
    QCOMPARE(page->CapCountEdit->value(), 70);
    page->CapCountEdit->setValue(0);
    page->SpeedButton3->click();
    QCOMPARE(p.read("Capcount", "count"), QString("0"));
    QVERIFY(p.prompts.shown.isEmpty());
    page->CapCountEdit->setValue(5);
    page->PageShow();
    QCOMPARE(page->CapCountEdit->value(), 0);
    QCOMPARE(ReadMainSettings(GlobalConfig()).StillCapacity, 0);
}

void TestSetupPages::testButtonsSoundTheSignals() {
    Pages p;
    sdtest::HeardTones heard;
    auto* page = p.page<TCapturePage>("采集设置");
    page->SpeedButton6->click();
    page->SpeedButton8->click();
    QCOMPARE(heard.tones, (QList<QList<sd::Tone>>{{{2100, 300}}, {{1800, 1000}, {0, 1000}, {1800, 200}}}));

    p.pf.write("start.wav", "RIFF");
    p.pf.write("Stop.WAV", "RIFF"); // found without regard to case
    page->SpeedButton7->click();
    QCOMPARE(heard.sounds, QStringList{"start.wav 1250"});
    // The button stays off until the second half has played.
    QVERIFY(!page->SpeedButton7->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(heard.sounds, (QStringList{"start.wav 1250", "Stop.WAV 900"}), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(page->SpeedButton7->isEnabled(), 10000);
}

// ---- fee-control password ----

void TestSetupPages::feeControlPasswordChange_data() {
    QTest::addColumn<QString>("stored");     // what the settings hold; "hash:x" the hash of x
    QTest::addColumn<QString>("current");    // Edt_LouFeiMi
    QTest::addColumn<QStringList>("answers"); // the input boxes; fewer answers than boxes is a cancel
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("nowValid"); // the password that verifies afterwards
    QTest::newRow("wrong current") << "hash:739" << "000" << QStringList{"1", "1"} << "请正确输入密码!" << "739";
    QTest::newRow("two different") << "hash:739" << "739" << QStringList{"12", "21"}
                                   << "两次输入的密码不同,请重新修改!" << "739";
    QTest::newRow("changed") << "hash:739" << "739" << QStringList{"4821", "4821"} << "密码修改成功" << "4821";
    QTest::newRow("first box cancelled") << "hash:739" << "739" << QStringList() << "" << "739";
    QTest::newRow("second box cancelled") << "hash:739" << "739" << QStringList{"4821"} << "" << "739";
    QTest::newRow("empty new password") << "hash:739" << "739" << QStringList{"", ""} << "新密码不能为空" << "739";
    QTest::newRow("clear value of an older site") << "123" << "123" << QStringList{"55", "55"} << "密码修改成功"
                                                  << "55";
    // No key in VQset.ini: the built-in password is in force, never "no password".
    QTest::newRow("none stored: built-in one") << "" << "739" << QStringList{"55", "55"} << "密码修改成功" << "55";
    QTest::newRow("none stored: other text") << "" << "" << QStringList{"55", "55"} << "请正确输入密码!" << "739";
}

void TestSetupPages::feeControlPasswordChange() {
    QFETCH(QString, stored);
    QFETCH(QString, current);
    QFETCH(QStringList, answers);
    QFETCH(QString, message);
    QFETCH(QString, nowValid);
    Pages p;
    if (!stored.isEmpty())
        GlobalConfig().WriteString("FanLouFeiSys", "LouFeiManPwd",
                                   stored.startsWith("hash:") ? HashPassword(stored.mid(5)) : stored);
    const QString before = p.read("FanLouFeiSys", "LouFeiManPwd");
    auto* page = p.page<TOtherPage>("其它设置");
    page->Edt_LouFeiMi->setText(current);
    p.prompts.textAnswers = answers;
    page->RzBitBtn21->click();
    QStringList boxes, messages;
    for (const sdtest::Prompt& pr : p.prompts.shown)
        (pr.kind == "input" ? boxes : messages) << pr.text;
    if (message.isEmpty())
        QVERIFY(messages.isEmpty());
    else
        QVERIFY2(messages.size() == 1 && messages[0].contains(message), qPrintable(messages.join('|')));
    if (message == "请正确输入密码!")
        QVERIFY(boxes.isEmpty());
    else
        QCOMPARE(boxes.first(), QString("请输入新密码!"));
    const QString after = p.read("FanLouFeiSys", "LouFeiManPwd");
    if (message == "密码修改成功")
        QVERIFY(IsPasswordHash(after));
    else
        QCOMPARE(after, before);
    QVERIFY(FeeControlPasswordMatches(nowValid));
}

void TestSetupPages::feeControlVerifyLocksAndUnlocksTheSwitch() {
    Pages p("[FanLouFeiSys]\nLouFeiManPwd=246\n");
    auto* page = p.page<TOtherPage>("其它设置");
    QVERIFY(!page->Check_FangLouFeiXitong->isEnabled());
    page->Edt_LouFeiMi->setText("24");
    page->RzBitBtn20->click();
    QVERIFY(!page->Check_FangLouFeiXitong->isEnabled());
    QCOMPARE(p.read("FanLouFeiSys", "LouFeiManPwd"), QString("246"));
    // The clear value of an older site is accepted once and replaced by its hash.
    page->Edt_LouFeiMi->setText("246");
    page->RzBitBtn20->click();
    QVERIFY(page->Check_FangLouFeiXitong->isEnabled());
    const QString hashed = p.read("FanLouFeiSys", "LouFeiManPwd");
    QVERIFY(IsPasswordHash(hashed) && VerifyPassword(hashed, "246"));
    page->Check_FangLouFeiXitong->click();
    QCOMPARE(p.read("FanLouFeiSys", "Use"), QString("1"));
    QVERIFY(mainSettings().FeeControlUsed);
    page->Edt_LouFeiMi->setText("2466");
    page->RzBitBtn20->click();
    QVERIFY(!page->Check_FangLouFeiXitong->isEnabled());
    QVERIFY(p.prompts.shown.isEmpty());
    // Without a stored password the built-in one unlocks the switch, and nothing else does.
    GlobalConfig().WriteString("FanLouFeiSys", "LouFeiManPwd", "");
    page->Edt_LouFeiMi->setText("");
    page->RzBitBtn20->click();
    QVERIFY(!page->Check_FangLouFeiXitong->isEnabled());
    page->Edt_LouFeiMi->setText("739");
    page->RzBitBtn20->click();
    QVERIFY(page->Check_FangLouFeiXitong->isEnabled());
}

// ---- registration and calling, display ----

void TestSetupPages::callingScreenSaveSwitchesTheReconnectTimer() {
    MainPages p;
    auto* page = p.page<TRegistrationPage>("登记叫号设置");
    QCOMPARE(page->Edt_hjScreenIP->text(), QString("127.0.0.1"));
    QCOMPARE(page->Edt_HJScreenPort->text(), QString("8190"));
    page->Edt_hjScreenIP->setText("10.1.2.3");
    page->Edt_HJScreenPort->setText("9100");
    page->Check_UseHJScreen->setChecked(true);
    page->Button3->click();
    QCOMPARE(p.read("登记", "叫号屏ip"), QString("10.1.2.3"));
    QCOMPARE(p.read("登记", "叫号屏port"), QString("9100"));
    QCOMPARE(p.read("登记", "叫号屏启用"), QString("1"));
    QCOMPARE(p.prompts.texts(), QStringList{"保存成功"});
    QVERIFY(p.main->TimerJiaoHao->isActive());
    QCOMPARE(mainSettings().CallingServerHost, QString("10.1.2.3"));
    QCOMPARE(mainSettings().CallingServerPort, 9100);
    page->Check_UseHJScreen->setChecked(false);
    page->Button3->click();
    QCOMPARE(p.read("登记", "叫号屏启用"), QString("0"));
    QVERIFY(!p.main->TimerJiaoHao->isActive());
}

void TestSetupPages::badNumberWritesNoKeyOfItsGroup_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QStringList>("keys");
    const QStringList room{"B_useRoomScreen",  "S_RoomScreenIp",        "I_RoomScreenPort",
                           "s_RoomScreenMask", "S_RoomScreenMask_Tips", "S_RoomScreenHint"};
    const QStringList zoom{"B_Dtfd_use", "B_dtfd_StaticPostion", "i_Dtfd_left",
                           "i_Dtfd_Top", "i_dtfd_Width",         "i_Dtfd_Height"};
    QTest::newRow("door screen, empty port") << "登记叫号设置" << "Edt_RoomScreenPort" << "RzBitBtn32" << "RoomScreen" << room;
    QTest::newRow("calling screen, port 81x") << "登记叫号设置" << "Edt_HJScreenPort" << "Button3" << "登记"
                                              << QStringList{"叫号屏ip", "叫号屏port", "叫号屏启用"};
    QTest::newRow("hover zoom, height 2.5") << "界面显示" << "Edt_dtfd_Height" << "bt_SaveDtfd" << "动态放大" << zoom;
}

void TestSetupPages::badNumberWritesNoKeyOfItsGroup() {
    QFETCH(QString, page);
    QFETCH(QString, field);
    QFETCH(QString, button);
    QFETCH(QString, section);
    QFETCH(QStringList, keys);
    Pages p;
    QWidget* w = p.form->Page(page);
    qobject_cast<SetupPage*>(w)->PageShow();
    const QHash<QString, QString> bad{{"Edt_RoomScreenPort", ""}, {"Edt_HJScreenPort", "81x"}, {"Edt_dtfd_Height", "2.5"}};
    // Every other field of the group is changed, so that a partial save would show.
    for (QLineEdit* e : w->findChildren<QLineEdit*>())
        e->setText(e->objectName() == field ? bad.value(field) : QStringLiteral("7"));
    for (QPlainTextEdit* e : w->findChildren<QPlainTextEdit*>())
        e->setPlainText("text");
    for (QCheckBox* b : w->findChildren<QCheckBox*>()) {
        const QSignalBlocker quiet(b); // the boxes of the group only, not those that write at once
        b->setChecked(true);
    }
    const QString before = p.ini();
    w->findChild<QPushButton*>(button)->click();
    QCOMPARE(p.ini(), before);
    for (const QString& k : keys)
        QCOMPARE(GlobalConfig().HasKey(section, k), false);
    QCOMPARE(p.prompts.shown.size(), 1);
    QVERIFY(p.prompts.shown[0].text.contains("不是有效的整数"));
    // With the field mended the whole group is written.
    w->findChild<QLineEdit*>(field)->setText("640");
    p.prompts.shown.clear();
    w->findChild<QPushButton*>(button)->click();
    for (const QString& k : keys)
        QVERIFY2(GlobalConfig().HasKey(section, k), qPrintable(k));
}

void TestSetupPages::registrationSourceIsZeroOrOne() {
    Pages p;
    auto* page = p.page<TRegistrationPage>("登记叫号设置");
    QVERIFY(page->RB_useHJ_Self->isChecked());
    page->RB_useHJ_Vistarc->click();
    QCOMPARE(p.read("登记", "登记模块"), QString("1"));
    QCOMPARE(mainSettings().RegistrationModule, 1);
    page->PageShow();
    QVERIFY(page->RB_useHJ_Vistarc->isChecked());
    page->RB_useHJ_Self->click();
    QCOMPARE(p.read("登记", "登记模块"), QString("0"));
    QCOMPARE(mainSettings().RegistrationModule, 0);
}

void TestSetupPages::mainWindowFollowsPreviewAndToolbarSwitches() {
    MainPages p;
    GlobalConfig().WriteBool("默认", "DisplayCapPreView", true);
    mainSettings().DisplayCapPreView = true;
    auto* preview = p.main->findChild<QLabel*>("ImgCapPreView");
    preview->show();
    auto* other = p.page<TOtherPage>("其它设置");
    QVERIFY(other->Check_DilplayCapPreView->isChecked());
    other->Check_DilplayCapPreView->click();
    QVERIFY(preview->isHidden());
    QCOMPARE(p.read("默认", "DisplayCapPreView"), QString("0"));
    QVERIFY(!mainSettings().DisplayCapPreView);

    auto* display = p.page<TDisplayPage>("界面显示");
    auto* dengJi = p.main->findChild<QAction*>("TB_DengJiList");
    QVERIFY(!dengJi->isVisible());
    display->Check_displayDengJiButton->click();
    QVERIFY(dengJi->isVisible());
    QCOMPARE(p.read("UI", "B_ShowDengJiListButton"), QString("1"));
    display->Check_displayHistoryButton->click();
    QVERIFY(p.main->findChild<QAction*>("TB_History")->isVisible());
    display->Check_displayDengJiButton->click();
    QVERIFY(!dengJi->isVisible());
    QVERIFY(!p.main->findChild<QAction*>("TB_viewSQD")->isVisible());
}

void TestSetupPages::otherPageShowsAndWritesItsKeys() {
    Pages p("[todaylst]\ndisableedit=1\n[skin]\nskinfiles=skins\\old.skn\n");
    auto* page = p.page<TOtherPage>("其它设置");
    QVERIFY(page->Check_TodayLst_DisableOPen->isChecked());
    QVERIFY(!page->Check_makWindow->isChecked());
    // The file dialog cancelled: the edit's text is still written.
    QCOMPARE(page->Edt_Skin->text(), QString("skins\\old.skn"));
    page->Edt_Skin->setText("skins/blue.skn");
    page->SpeedButton10->click();
    QCOMPARE(p.prompts.shown.size(), 1);
    QCOMPARE(p.prompts.shown[0].caption, QString("请选择皮肤文件"));
    QCOMPARE(p.read("skin", "skinfiles"), QString("skins/blue.skn"));
    QCOMPARE(mainSettings().SkinFiles, QString("skins/blue.skn"));

    page->Check_makWindow->click();
    QCOMPARE(p.read("Window", "WindowState"), QString("1"));
    page->Edt_yymmdd->setText("YYMMDD");
    page->RzBitBtn23->click();
    QCOMPARE(p.read("默认", "检查号日期格式"), QString("YYMMDD"));
    QCOMPARE(mainSettings().ExamNumberDateFormat, QString("YYMMDD"));
    page->Cbx_InPutIme->setEditText("fcitx");
    page->RzBitBtn22->click();
    QCOMPARE(p.read("输入法", "ImeName"), QString("fcitx"));
    // Applied at once to the editors of every window, this dialog's included.
    QCOMPARE(page->Edt_yymmdd->property("imeName").toString(), QString("fcitx"));
    QCOMPARE(Operator().OperatorImeName, QString("fcitx"));
    Operator().OperatorImeName.clear();

    // The splitter positions in force (the window was never laid out) are written.
    page->Button1->click();
    QCOMPARE(p.read("Mlplter", "Postion"), QString("769"));
    QCOMPARE(p.read("SD_Spliter", "Postion"), QString("310"));

    // "去除配置文件的只读属性": the settings file becomes writable for its owner.
    const QString ini = p.pf.file("VQset.ini");
    QVERIFY(QFile::setPermissions(ini, QFile::ReadOwner | QFile::ReadUser));
    p.prompts.shown.clear();
    page->Button2->click();
    QVERIFY(QFile::permissions(ini) & QFile::WriteOwner);
    QCOMPARE(p.prompts.shown.size(), 1);
    QVERIFY(p.prompts.shown[0].text.startsWith("配置文件已可写"));
}

QTEST_MAIN(TestSetupPages)
#include "test_setuppages.moc"
