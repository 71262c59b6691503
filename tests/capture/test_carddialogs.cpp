/*
 * Drives the settings dialogs of simulated capture cards through their named controls, then checks
 * the calls that reach the card library, the values kept in the settings files and the messages
 * shown. Each test makes a Rig, which opens one back end by card number in a program folder of its
 * own, and mostly puts that card's dialog on top. The simulated library logs its calls to a file
 * that calls() reads back in order. init() must have set the log path and library folder before a
 * Rig is made, because its constructor already opens the card.
 */
#include "capture/backend.h"
#include "capture/cards/carddialogs.h"
#include "capture/cards/dgc133card.h"
#include "capture/cards/dgc133dialog.h"
#include "capture/cards/sdk3000backend.h"
#include "capture/cards/sdk3000dialog.h"
#include "capture/cards/vt133backend.h"
#include "capture/cards/vt133dialog.h"
#include "capture/cards/vt220backend.h"
#include "capture/cards/vt220dialog.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QtTest>

// The settings dialogs of the simulated VT220, SDK3000 and VT133 cards, and the OK board's messages.
class TestCardDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init before and cleanup after each test function, and for a data-driven test
    // around each of its rows.
    void init();
    void cleanup();
    void vt220SaveWritesWhatTheBoardReports();
    void vt220SharpnessStaysWithinItsRange();
    void vt220SizeThatDoesNotParseKeepsThePrevious();
    void sdk3000ConnectArguments();
    void sdk3000StandardChoice();
    void sdk3000PreviewAndConfirmKeepTheCaptions();
    void sdk3000NonNumericEditKeepsThePrevious();
    void vt133DialogShowsTheBoardAndChangesNothing();
    void dgc133DialogWritesItsKeysAndReopensTheCaptureInput();
    void dgc133DialogCancelledShowsTheStoredValuesAgain();
    void okBoardMessagesForEachFailingStep_data();
    void okBoardMessagesForEachFailingStep();

private:
    // Lives as long as the test object, so the log path is the same in each test; init() empties
    // the log by removing the file.
    QTemporaryDir m_logDir;
    QString log() const { return m_logDir.filePath(QStringLiteral("calls.log")); }
    QStringList calls() const;
};

// Without the removal, calls of the test before would still be in the log and could satisfy a
// contains() check here.
void TestCardDialogs::init() {
    QFile::remove(log());
    qputenv("SCOPEDESK_SIMCARD_LOG", log().toUtf8());
    SetCardLibraryDir(sdtest::binDir());
}

// Runs also when a check has failed and left its test early, so an OK board fault set for one row
// cannot reach the next test.
void TestCardDialogs::cleanup() {
    qunsetenv("SCOPEDESK_SIMCARD_LOG");
    qunsetenv("SCOPEDESK_SIMCARD_OKFAULT");
    SetCardLibraryDir(QString());
}

// A log that does not exist gives an empty list, the same as no call made. The order of the calls
// is kept, which the tests rely on with last() and mid(); the empty piece after the final line
// break is dropped.
QStringList TestCardDialogs::calls() const {
    QFile f(log());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            out << QString::fromUtf8(line);
    return out;
}

namespace {

// A simulated card opened on a shown panel.
struct Rig {
    // Members are destroyed in reverse order: the back end goes first, while its panel, the
    // scripted prompts and the program folder still exist. Keep be last.
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    sdtest::InstantWaits waits;
    QWidget panel;
    std::unique_ptr<CaptureBackEnd> be;

    // card picks the back end: 0 is VT220, 1 SDK3000, 3 the OK board, 4 VT133 and 5 DGC133 in
    // these tests. VQset.ini is written before the back end is made, so its settings are there
    // when the card is prepared and opened.
    explicit Rig(int card, const QByteArray& vqset = QByteArray()) {
        if (!vqset.isEmpty())
            pf.write(QStringLiteral("VQset.ini"), vqset);
        panel.resize(640, 480);
        panel.show();
        // Whether the board opened is not checked here, since the OK board test needs cards that
        // fail; tests that depend on it check BoardOpen() or IsOpen() themselves.
        be = MakeCaptureBackEnd(CaptureSettings{card, false, 0}, &panel);
        be->Prepare();
        be->Open();
    }
    // A cast to a reference throws std::bad_cast when T does not fit the card number given to the
    // constructor.
    template <class T> T& card() { return dynamic_cast<T&>(*be); }
};

// Looks a control up by type and object name, so renaming one in a dialog still compiles and shows
// up only here. The warning tells which name was missing, as callers use the pointer at once.
template <class W> W* find(QWidget& dialog, const char* name) {
    auto* w = dialog.findChild<W*>(QLatin1String(name));
    if (!w)
        qWarning("no control %s", name);
    return w;
}

} // namespace

// Follows brightness from the board's 128 to 150 and into the file, with contrast left alone as
// the counterpart that must stay 128.
void TestCardDialogs::vt220SaveWritesWhatTheBoardReports() {
    Rig r(0);
    QVERIFY(r.be->BoardOpen());
    Tvideoset_form dialog(r.card<Vt220BackEnd>());
    QCOMPARE(find<QLabel>(dialog, "Lbl_Bright")->text(), QStringLiteral("128"));
    QCOMPARE(find<QComboBox>(dialog, "CB_VideoStandard")->currentText(), QStringLiteral("PAL_D"));
    // Moving the bar reaches the board at once; the file is written later by the save button.
    find<QScrollBar>(dialog, "ScrollBar_Bright")->setValue(150);
    QCOMPARE(find<QLabel>(dialog, "Lbl_Bright")->text(), QStringLiteral("150"));
    QVERIFY(calls().contains(QStringLiteral("VT_SetBrightness(150)")));
    find<QRadioButton>(dialog, "RB_AV2")->click();
    QVERIFY(calls().contains(QStringLiteral("VT_SetVideoSource(1)")));
    find<QPushButton>(dialog, "BTN_Save")->click();
    QVERIFY(r.prompts.sawText(QStringLiteral("保存完成!")));

    const Vt220Settings s = LoadVt220Config(r.pf.file(QStringLiteral("vt220config.ini")));
    QCOMPARE(s.VideoSource, 1);
    QCOMPARE(s.Bright, 150);
    QCOMPARE(s.Contrast, 128);
    QCOMPARE(s.Width, 720);
    QCOMPARE(s.Height, 576);
    QCOMPARE(s.VideoStandard, 4);
    // The fields above would still match if writer and loader both changed the spelling of a key.
    // The raw text pins the names that stand in the file.
    const QString text = QString::fromUtf8(r.pf.read(QStringLiteral("vt220config.ini")));
    for (const char* key :
         {"Bright=", "ConTrast=", "Hue=", "Saturation=", "VideoSource=", "VideoRevolution_Width=",
          "VideoRevolution_Height=", "Video_Standard=", "VT_B_Progressive=", "VT_I_SharpValue="})
        QVERIFY2(text.contains(QLatin1String(key)), key);
}

// The range is 0 to 40, so 45 clicks each way go past the end.
void TestCardDialogs::vt220SharpnessStaysWithinItsRange() {
    Rig r(0);
    Tvideoset_form dialog(r.card<Vt220BackEnd>());
    auto* raise = find<QPushButton>(dialog, "BTN_SharpUp");
    auto* lower = find<QPushButton>(dialog, "BTN_SharpDown");
    for (int i = 0; i < 45; ++i)
        raise->click();
    QCOMPARE(find<QLineEdit>(dialog, "Edt_VtSharp")->text(), QStringLiteral("40"));
    // The clicks beyond the end come last, so a last call with 40 shows that none of them sent a
    // larger value.
    QCOMPARE(calls().filter(QStringLiteral("VT_SetVtSharpness")).last(),
             QStringLiteral("VT_SetVtSharpness(40)"));
    for (int i = 0; i < 45; ++i)
        lower->click();
    QCOMPARE(r.card<Vt220BackEnd>().config().Sharpness, 0);
    QCOMPARE(calls().filter(QStringLiteral("VT_SetVtSharpness")).last(),
             QStringLiteral("VT_SetVtSharpness(0)"));
}

void TestCardDialogs::vt220SizeThatDoesNotParseKeepsThePrevious() {
    Rig r(0);
    Tvideoset_form dialog(r.card<Vt220BackEnd>());
    // A custom 1280 x 720 is offered and selected, applied only by saving.
    r.prompts.textAnswers = {QStringLiteral("1280"), QStringLiteral("720")};
    // The scripted answers are used in order, width and then height.
    find<QPushButton>(dialog, "BTN_CustomSize")->click();
    auto* sizes = find<QComboBox>(dialog, "CB_VideoSize");
    QCOMPARE(sizes->currentText(), QStringLiteral("1280 X 720"));
    // Choosing a size must not yet reach the board, hence the check before the save button is
    // clicked.
    QVERIFY(!calls().contains(QStringLiteral("VT_SetVideoRevolution(1280, 720)")));
    find<QPushButton>(dialog, "BTN_Save")->click();
    QCOMPARE(LoadVt220Config(r.pf.file(QStringLiteral("vt220config.ini"))).Width, 1280);
    // Letters in an input box: a message, nothing added.
    r.prompts.textAnswers = {QStringLiteral("12a0"), QStringLiteral("720")};
    // Taken after 1280 X 720 was added, so the comparison below sees only what the refused input
    // might add.
    const int count = sizes->count();
    // 12a0 is refused as a whole; its leading 12 is not taken as a width, although the height 720
    // is valid.
    find<QPushButton>(dialog, "BTN_CustomSize")->click();
    QCOMPARE(sizes->count(), count);
    QVERIFY(r.prompts.sawText(QStringLiteral("正整数")));
    QCOMPARE(r.card<Vt220BackEnd>().config().Width, 1280);
}

// Traces the [sdk3000] keys into the library calls: 704 * 576 arrives as 704x576, port 4 and rate
// 30 follow it, and PAL_D becomes standard 32. The rate differs from the 25 shown without
// settings, which proves the key is read as spelled.
void TestCardDialogs::sdk3000ConnectArguments() {
    Rig r(1, "[sdk3000]\nVideoSize=704 * 576\nVIDEO_IN_port=4\nFramrRate=30\nUseOverlay=0\n"
             "VideoStandard=PAL_D\nOsdT_show=1\nOsd_str=Room 2\nOsdT_point_x=5\nOsdT_point_y=6\n");
    QVERIFY(r.be->IsOpen());
    const QStringList c = calls();
    // The card is connected first without a window and then with one. Comparing the whole filtered
    // list also fixes the order and fails on a third connect.
    QCOMPARE(c.filter(QStringLiteral("VCAConnectDevice")),
             (QStringList{QStringLiteral("VCAConnectDevice(0, 0, 0, 704x576, 4, 30, 2)"),
                          QStringLiteral("VCAConnectDevice(0, 0, window, 704x576, 4, 30, 2)")}));
    // The captions are switched apart: OsdT_show turns the text on at 5, 6, while the date call
    // still carries 0 as its show flag.
    QVERIFY(c.contains(QStringLiteral("VCASetVideoStandard(0, 32)")));
    QVERIFY(c.contains(QStringLiteral("VCASetTextOSD(0, 1, Room 2, 5, 6, 0, window)")));
    QVERIFY(c.contains(QStringLiteral("VCASetDateTimeOSD(0, 0, 0, 0, 1, window)")));
}

void TestCardDialogs::sdk3000StandardChoice() {
    Rig r(1);
    TVideoSetForm7134 dialog(r.card<Sdk3000BackEnd>());
    QCOMPARE(find<QLabel>(dialog, "lbl_cont_sdk300")->text(), QStringLiteral("共检测到 1 块SDK3000采集卡"));
    auto* standards = find<QComboBox>(dialog, "CB_VideoStandard");
    standards->setCurrentIndex(standards->findText(QStringLiteral("PAL_D")));
    // QComboBox emits textActivated for a choice by the user, not for setCurrentIndex, so the
    // signal is sent by hand to run the dialog's handler.
    Q_EMIT standards->textActivated(QStringLiteral("PAL_D"));
    QVERIFY(calls().contains(QStringLiteral("VCASetVideoStandard(0, 32)")));
    QCOMPARE(Sdk3000ReadString(QStringLiteral("VideoStandard")), QStringLiteral("PAL_D"));
    // The first entry maps to standard 0, and it is the choice in force when the port is switched
    // below.
    Q_EMIT standards->textActivated(standards->itemText(0));
    QCOMPARE(calls().last(), QStringLiteral("VCASetVideoStandard(0, 0)"));
    // The port: written, then switched with the standard applied unless automatic.
    find<QRadioButton>(dialog, "RB_S_VIDEO")->click();
    QCOMPARE(Sdk3000ReadInteger(QStringLiteral("VIDEO_IN_port")), 4);
    // Being the last call, the switch was not followed by a call that sets a standard.
    QCOMPARE(calls().last(), QStringLiteral("VCASwitchVideoSource(0, 4, 1)"));
    // The colour page's defaults, in the card's order.
    dialog.ShowColourPage();
    find<QPushButton>(dialog, "BTN_ColourDefault")->click();
    // Looks at the last five calls only, since earlier ones belong to the steps above. Their order
    // counts: properties 0 to 4 get 128, 68, 0, 64 and -5.
    QCOMPARE(calls().mid(calls().size() - 5),
             (QStringList{"VCASetVideoPropertyValue(0, 0, 128)", "VCASetVideoPropertyValue(0, 1, 68)",
                          "VCASetVideoPropertyValue(0, 2, 0)", "VCASetVideoPropertyValue(0, 3, 64)",
                          "VCASetVideoPropertyValue(0, 4, -5)"}));
}

void TestCardDialogs::sdk3000PreviewAndConfirmKeepTheCaptions() {
    {
        Rig r(1);
        TVideoSetForm7134 dialog(r.card<Sdk3000BackEnd>());
        dialog.ShowCaptionPage();
        find<QCheckBox>(dialog, "CHK_OsdDShow")->setChecked(true);
        find<QLineEdit>(dialog, "Edt_OsdDWidth")->setText(QStringLiteral("20"));
        find<QLineEdit>(dialog, "Edt_OsdDHeight")->setText(QStringLiteral("30"));
        find<QCheckBox>(dialog, "CHK_OsdTTransparent")->setChecked(false);
        find<QPushButton>(dialog, "BTN_Preview")->click();
        // The 1 after the card number is the show flag just ticked. The font size of 20 by 30 is
        // not part of this call, so it is checked through the stored settings below.
        QCOMPARE(calls().last(), QStringLiteral("VCASetDateTimeOSD(0, 1, 0, 0, 1, window)"));
        find<QLineEdit>(dialog, "edt_FrameRate")->setText(QStringLiteral("30"));
        QVERIFY(dialog.Confirm());
        QVERIFY(calls().contains(QStringLiteral("VCASetFrameRate(0, 30)")));
        // The card is let go before the settings are loaded anew. The Rig itself must stay,
        // because LoadSdk3000Settings takes no path and the Rig's folder holds the file.
        r.be->Release();
        // A restart reads what was kept.
        const Sdk3000Settings s = LoadSdk3000Settings();
        QCOMPARE(s.DateCaption.Font.width, 20);
        QCOMPARE(s.DateCaption.Font.height, 30);
        QVERIFY(s.DateCaption.Show);
        // Transparency was unticked for the text caption alone; the date caption keeping its own
        // shows that the two flags are stored apart.
        QVERIFY(s.DateCaption.Transparent);
        QVERIFY(!s.TextCaption.Transparent);
        QCOMPARE(s.FrameRate, 30);
    }
}

// The text starts with a digit on purpose: the edit must be a whole number, so it is refused and
// not read as 2. The field then falls back to 25 and no frame rate reaches the card.
void TestCardDialogs::sdk3000NonNumericEditKeepsThePrevious() {
    Rig r(1);
    TVideoSetForm7134 dialog(r.card<Sdk3000BackEnd>());
    find<QLineEdit>(dialog, "edt_FrameRate")->setText(QStringLiteral("2五"));
    QVERIFY(!dialog.Confirm());
    QVERIFY(r.prompts.sawText(QStringLiteral("不是整数")));
    QCOMPARE(find<QLineEdit>(dialog, "edt_FrameRate")->text(), QStringLiteral("25"));
    QVERIFY(!calls().filter(QStringLiteral("VCASetFrameRate")).size());
    dialog.ShowCaptionPage();
    find<QLineEdit>(dialog, "Edt_OsdTX")->setText(QStringLiteral("x"));
    // A valid width beside the bad X position: the page is taken whole or not at all, so 44 must
    // not get into the settings, where the width stays 10.
    find<QLineEdit>(dialog, "Edt_OsdDWidth")->setText(QStringLiteral("44"));
    QVERIFY(!dialog.PreviewCaptions());
    QCOMPARE(find<QLineEdit>(dialog, "Edt_OsdTX")->text(), QStringLiteral("0"));
    // Nothing of the page was taken.
    QCOMPARE(r.card<Sdk3000BackEnd>().config().DateCaption.Font.width, 10);
}

void TestCardDialogs::vt133DialogShowsTheBoardAndChangesNothing() {
    Rig r(4);
    QVERIFY(r.be->BoardOpen());
    TVideoSet_VT133Form dialog(r.card<Vt133BackEnd>());
    QCOMPARE(find<QLabel>(dialog, "Lbl_Bright")->text(), QStringLiteral("128"));
    QCOMPARE(find<QLabel>(dialog, "Lbl_Hue")->text(), QStringLiteral("0"));
    QCOMPARE(find<QScrollBar>(dialog, "ScrollBar_Saturation")->maximum(), 255);
    // Opening the card and the dialog has already logged calls, so the count is taken here.
    // Comparing counts catches a call of whatever name.
    const int before = calls().size();
    find<QScrollBar>(dialog, "ScrollBar_Bright")->setValue(10);
    QCOMPARE(calls().size(), before);
    // The label still shows the board's value and not the bar's 10.
    QCOMPARE(find<QLabel>(dialog, "Lbl_Bright")->text(), QStringLiteral("128"));
}

// Goes through the dialog in three stages that build on each other: the stored values shown, the
// reset button, then the confirmed changes. The box unticked in the first stage is not stored
// until the last.
void TestCardDialogs::dgc133DialogWritesItsKeysAndReopensTheCaptureInput() {
    Rig r(5, "[wmv]\nprxfile=/srv/profiles/old.prx\nusedDevice=/dev/video7\n[cap]\ndgc133capLog=1\n");
    QVERIFY(r.be->IsOpen());
    auto& card = r.card<Dgc133Card>();
    TVideoSet_DGC133 dialog(card);
    dialog.show();
    QCOMPARE(find<QComboBox>(dialog, "CBX_CapDevLst")->currentText(), QStringLiteral("/dev/video7"));
    QCOMPARE(find<QLineEdit>(dialog, "EDT_prx")->text(), QStringLiteral("/srv/profiles/old.prx"));
    QVERIFY(find<QCheckBox>(dialog, "Check_CapLog")->isChecked());
    // VQset.ini has no key for this box, so the tick is the default.
    QVERIFY(find<QCheckBox>(dialog, "Check_UseNeiFunc")->isChecked());
    // A click on the still-path box writes the log switch only.
    find<QCheckBox>(dialog, "Check_CapLog")->setChecked(false);
    // click() also unticks this box. Its own key must still be missing afterwards, while the log
    // switch changed just before is stored.
    find<QCheckBox>(dialog, "Check_UseNeiFunc")->click();
    // The default passed is the opposite of the expected value, so a key that was not written
    // would fail the check.
    QCOMPARE(GlobalConfig().ReadBool("cap", "dgc133capLog", true), false);
    QCOMPARE(GlobalConfig().HasKey("cap", "dgc133cap_useNeiFunc"), false);

    // Starts the log afresh, so the list below begins with the first call of the reset.
    QFile::remove(log());
    find<QPushButton>(dialog, "BTN_Reset")->click();
    QStringList names;
    // Keeps the text before the bracket, as the check is about the order of the calls and not
    // their arguments.
    for (const QString& c : calls())
        names << c.section(QLatin1Char('('), 0, 0);
    // The input is closed and the library freed before it is loaded and opened again. Calls after
    // the sixth are not looked at.
    QCOMPARE(names.mid(0, 6), (QStringList{"RGBSetWindow", "RGBCloseInput", "RGBFree", "RGBLoad",
                                           "RGBOpenInput", "RGBOpenInput"}));

    // Typed as free text, since the box is editable and the device need not be in its list.
    find<QComboBox>(dialog, "CBX_CapDevLst")->setEditText(QStringLiteral("/dev/video2"));
    find<QLineEdit>(dialog, "EDT_prx")->setText(QStringLiteral("/srv/profiles/new.prx"));
    QVERIFY(dialog.OkClick());
    QCOMPARE(GlobalConfig().ReadString("wmv", "usedDevice", QString()), QStringLiteral("/dev/video2"));
    QCOMPARE(GlobalConfig().ReadString("wmv", "prxfile", QString()), QStringLiteral("/srv/profiles/new.prx"));
    // False here comes from the click far above; the default of true would show through if OkClick
    // had not written the key.
    QCOMPARE(GlobalConfig().ReadBool("cap", "dgc133cap_useNeiFunc", true), false);
    // The open card takes the new device over at once, not only the settings file.
    QCOMPARE(card.EncoderDevice(), QStringLiteral("/dev/video2"));
    r.be->Release();
}

void TestCardDialogs::dgc133DialogCancelledShowsTheStoredValuesAgain() {
    Rig r(5, "[wmv]\nprxfile=/srv/profiles/old.prx\nusedDevice=/dev/video7\n");
    auto& card = r.card<Dgc133Card>();
    TVideoSet_DGC133 dialog(card);
    // Two rounds, because edits left over from a cancelled dialog would first show when the same
    // object is opened a second time.
    for (int round = 0; round < 2; ++round) {
        dialog.show();
        QCOMPARE(find<QComboBox>(dialog, "CBX_CapDevLst")->currentText(), QStringLiteral("/dev/video7"));
        QCOMPARE(find<QLineEdit>(dialog, "EDT_prx")->text(), QStringLiteral("/srv/profiles/old.prx"));
        find<QComboBox>(dialog, "CBX_CapDevLst")->setEditText(QStringLiteral("/dev/video2"));
        find<QLineEdit>(dialog, "EDT_prx")->setText(QStringLiteral("/srv/profiles/cancelled.prx"));
        find<QPushButton>(dialog, "BTN_Cancel")->click();
        QVERIFY(!dialog.isVisible());
    }
    // The next "确定" writes what it shows, not what was cancelled.
    dialog.show();
    // Had the cancelled edits survived in the controls, this would store /dev/video2 and
    // cancelled.prx.
    QVERIFY(dialog.OkClick());
    QCOMPARE(GlobalConfig().ReadString("wmv", "usedDevice", QString()), QStringLiteral("/dev/video7"));
    QCOMPARE(GlobalConfig().ReadString("wmv", "prxfile", QString()), QStringLiteral("/srv/profiles/old.prx"));
    QCOMPARE(card.EncoderDevice(), QStringLiteral("/dev/video7"));
    r.be->Release();
}

// Each row gives the fault the simulated library is told to play, the messages expected in order,
// and whether the board opens all the same.
void TestCardDialogs::okBoardMessagesForEachFailingStep_data() {
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("opens");
    // A message does not always mean failure: with this fault and with the missing buffer the
    // operator is told and the board still opens.
    QTest::newRow("service driver") << QByteArray("ntdriver")
                                    << QStringList{"There are not yet registered device service driver!"}
                                    << true;
    // One fault, two messages: the missing driver is reported and the opening then fails with a
    // message of its own.
    QTest::newRow("vxd driver") << QByteArray("vxd")
                                << QStringList{"There are not yet registered vxd device driver!",
                                               "Not found Ok series Image Board !"}
                                << false;
    QTest::newRow("buffer") << QByteArray("buffer") << QStringList{"There are no buffer pre-allocated !"}
                            << true;
    QTest::newRow("no board") << QByteArray("open1") << QStringList{"Not found Ok series Image Board !"}
                              << false;
    // open1 and open2 each have their own text; the row with open7 gets the general one.
    QTest::newRow("no VxD") << QByteArray("open2")
                            << QStringList{"Not found VxD driver for Ok series Image Board !"} << false;
    QTest::newRow("other") << QByteArray("open7") << QStringList{"Open selected board failed!"} << false;
}

void TestCardDialogs::okBoardMessagesForEachFailingStep() {
    QFETCH(QByteArray, fault);
    QFETCH(QStringList, messages);
    QFETCH(bool, opens);
    // Must come before the Rig, whose constructor opens the board and so meets the fault.
    qputenv("SCOPEDESK_SIMCARD_OKFAULT", fault);
    Rig r(3);
    // The whole list is compared, so an extra message or a changed order fails as well as a
    // missing one.
    QCOMPARE(r.prompts.texts(), messages);
    QCOMPARE(r.be->IsOpen(), opens);
    // Called for the rows where the board did not open too, so releasing must cope with a card
    // that is not open.
    r.be->Release();
}

// Makes the QApplication that the widgets need and runs the slots. The moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestCardDialogs)
#include "test_carddialogs.moc"
