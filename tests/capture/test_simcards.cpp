/*
 * Drives real capture back ends, built by MakeCaptureBackEnd, against simulated vendor libraries
 * loaded from the test program's folder. Before a test runs, init() passes the path of a log file
 * through an environment variable; the libraries write their calls there and calls() reads them
 * back for comparison. A test goes through Prepare, Open, the work and mostly Release, while
 * scripted prompts collect the messages a user would see. Environment variables and the library
 * folder are process-wide state, so cleanup() puts them back after every test.
 */
#include "capture/backend.h"
#include "capture/capturefiles.h"
#include "capture/cards/dgc133card.h"
#include "mediaprobe.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QtTest>

// The six vendor cards against their simulated libraries: the vendor calls in order, the marked
// stills and recordings, and cards that do not open.
class TestSimCards : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void vendorCallsFollowTheCardsOrder_data();
    void vendorCallsFollowTheCardsOrder();
    void absentBoardIsReportedAndGetsNoFurtherCalls_data();
    void absentBoardIsReportedAndGetsNoFurtherCalls();
    void missingLibraryIsAFailedOpen();
    void dgc133BatchStillWithoutItsScriptGivesTheNoSignalPicture();
    void dgc133RecordsTheCardsFramesAsItsProfileSays();
    void fullScreenWindowGoesWithTheCard_data();
    void fullScreenWindowGoesWithTheCard();

private:
    // One folder serves the whole run, so the log file in it is shared by the tests and has to be
    // removed between them.
    QTemporaryDir m_logDir;
    QString log() const { return m_logDir.filePath(QStringLiteral("calls.log")); }
    QStringList calls() const;
};

// Qt Test calls this before every test function and again before every data row. Removing the log
// makes each row start with an empty call list, and the absent flag is cleared so that a board is
// present unless the test itself sets the flag afterwards.
void TestSimCards::init() {
    QFile::remove(log());
    qputenv("SCOPEDESK_SIMCARD_LOG", log().toUtf8());
    qunsetenv("SCOPEDESK_SIMCARD_ABSENT");
    SetCardLibraryDir(sdtest::binDir());
}

// Runs after a failed test too. A failing QVERIFY returns from the test at once, so settings
// undone at the end of a test body would leak into the next one.
void TestSimCards::cleanup() {
    qunsetenv("SCOPEDESK_SIMCARD_LOG");
    qunsetenv("SCOPEDESK_SIMCARD_ABSENT");
    SetCardLibraryDir(QString());
}

// Gives one entry per logged call, in the order written. A log that does not exist yields an empty
// list, which reads the same as no calls having been made.
QStringList TestSimCards::calls() const {
    QFile f(log());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    // Splitting at the line feeds leaves an empty piece after the last one; it is skipped so that
    // it does not count as a call.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty())
            out << QString::fromUtf8(line);
    return out;
}

namespace {

// Cuts a log line at its first parenthesis, so VT_Freeze(0) becomes VT_Freeze. Without a
// parenthesis indexOf() gives -1, and left(-1) returns the whole line.
QString name(const QString& call) {
    return call.left(call.indexOf(QLatin1Char('(')));
}

// The simulated source writes "模拟" and the card's name at the top left on a shaded band: that
// corner holds both light glyph pixels and the dark band.
bool carriesTheMark(const QImage& img) {
    // The area is 136 by 40 pixels, so total ends at 5440. The picture must be at least 140 by 44
    // for these coordinates to lie inside it.
    int light = 0, dark = 0, total = 0;
    for (int y = 4; y < 44; ++y)
        for (int x = 4; x < 140; ++x) {
            // Grey values from 60 to 200 count for neither side, so a flat mid-grey picture fails
            // both conditions.
            const int g = qGray(img.pixel(x, y));
            light += g > 200;
            dark += g < 60;
            ++total;
        }
    // With 5440 pixels this asks for more than 181 light and more than 1360 dark ones. An
    // all-black corner fails the first condition and an all-white one the second.
    return light > total / 30 && dark > total / 4;
}

// These ten calls appear twice in the VT220 row: after the board is initialised and again after
// the recording stops. A change to the settings sequence therefore moves both places together.
const QStringList kVt220Settings = {"VT_SetVideoSource", "VT_SetVideoRevolution", "VT_SetVideoStandard",
                                    "VT_SetBrightness",  "VT_SetContrast",        "VT_SetHue",
                                    "VT_SetSaturation",  "VT_SetVtSharpness",     "VT_ScaleToWindow",
                                    "VT_SetProgressive"};
// The SDK3000 row expects this group three times: before VCAInitSdk, after it, and after
// VCAStopCapture.
const QStringList kSdkConnect = {"VCAConnectDevice", "VCASetVideoStandard", "VCASetTextOSD",
                                 "VCASetDateTimeOSD"};
// RGBOpenInput stands here twice on purpose, since the comparison counts repeats. The DGC133 row
// uses the whole list twice, for two inputs.
const QStringList kRgbOpen = {"RGBLoad",      "RGBOpenInput",        "RGBOpenInput",
                              "RGBSetWindow", "RGBSetFrameDropping", "RGBSetDMADirect"};

} // namespace

// The card number goes straight into CaptureSettings. The expected list serves as the sequence to
// match and also as the filter for the log: a call whose name is absent from a row is dropped
// before the comparison, so a new vendor call is checked only once its name is added here.
void TestSimCards::vendorCallsFollowTheCardsOrder_data() {
    QTest::addColumn<int>("card");
    QTest::addColumn<QStringList>("expected"); // the calls of Prepare ... Release, in order
    QTest::addColumn<bool>("records");

    QTest::newRow("VT220") << 0
                           << (QStringList{"VT_InitBoard"} + kVt220Settings +
                               QStringList{"VT_ScaleToWindow", "VT_SaveFileToBMP", "VT_ScaleToWindow",
                                           "VT_StartMPGCap", "VT_StopMPGCap"} +
                               kVt220Settings + QStringList{"VT_Freeze", "VT_UnFreeze", "VT_ExitBoard"})
                           << true;
    QTest::newRow("SDK3000") << 1
                             << (QStringList{"VCAEnumAudioCaptureDev"} + kSdkConnect +
                                 QStringList{"VCAInitSdk"} + kSdkConnect +
                                 QStringList{"VCASetWindowPos", "VCACapturePicture", "VCASetCaptureFile",
                                             "VCAStartCapture", "VCAStopCapture"} +
                                 kSdkConnect + QStringList{"VCADisConnectDevice", "VCAUnInitSdk"})
                             << true;
    QTest::newRow("OK board") << 3
                              << QStringList{"okGetSlotBoard",      "okGetAvailBuffer",  "okSetNTDriver",
                                             "okSetNTDriver",       "okOpenBoard",       "okSetToWndRect",
                                             "okSetConvertParam",   "okSetConvertParam", "okGetTypeCode",
                                             "okSetConvertParam",   "okSetSeqCallback",  "okCaptureByBuffer",
                                             "okGetBufferSize",     "okSaveImageFile",   "okSetSeqCallback",
                                             "okCaptureByBufferEx", "okStopCapture",     "okSetSeqCallback",
                                             "okSetConvertParam",   "okSetSeqCallback",  "okCaptureByBuffer",
                                             "okStopCapture",       "okSetSeqCallback",  "okSetSeqCallback"}
                              << true;
    QTest::newRow("VT133") << 4 << QStringList{"VT_InitBoard",     "VT_SetDisplayWindowSize",
                                               "VT_SaveFileToBMP", "VT_StartMPGCap",
                                               "VT_StopMPGCap",    "VT_Freeze",
                                               "VT_UnFreeze",      "VT_ExitBoard"}
                           << true;
    // The capture window opens its own input once, when shown; each input frees its library. The
    // still comes from the capture window's input, the recording from the live panel's frames.
    const QStringList rgbFrames = {"RGBSetPixelFormat", "RGBSetFrameCapturedFn", "RGBStartCapture",
                                   "RGBStopCapture", "RGBSetFrameCapturedFn"};
    QTest::newRow("DGC133") << 5
                            << (kRgbOpen + kRgbOpen + rgbFrames + rgbFrames +
                                QStringList{"RGBSetWindow", "RGBCloseInput", "RGBFree", "RGBSetWindow",
                                            "RGBCloseInput", "RGBFree"})
                            << true;
    // This row names no freeze call although the test runs the freeze action for every card; a
    // call outside the list would be filtered out and not reported.
    QTest::newRow("VT330") << 6
                           << QStringList{"HDMIVT_GetVt330Num", "HDMIVT_InitBoard",  "HDMIVT_SaveFileToBMP",
                                          "HDMIVT_StartMPGCap", "HDMIVT_StopMPGCap", "HDMIVT_ExitBoard"}
                           << true;
}

// Takes one card through a whole session of opening, still, recording, freezing and release, then
// compares the logged calls with the row. The back end lives in an inner block, so it is destroyed
// before the log is read, while the panel, prompts and output folder outlive it.
void TestSimCards::vendorCallsFollowTheCardsOrder() {
    QFETCH(int, card);
    QFETCH(QStringList, expected);
    QFETCH(bool, records);
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    sdtest::InstantWaits waits;
    QWidget panel;
    panel.resize(640, 480);
    panel.show();
    QTemporaryDir out;
    {
        auto be = MakeCaptureBackEnd(CaptureSettings{card, false, 200}, &panel);
        be->Prepare();
        be->Open();
        QVERIFY2(be->IsOpen(), qPrintable(prompts.texts().join(QLatin1Char('|'))));
        // A card that opens properly must do so without a single message to the user.
        QVERIFY(prompts.shown.isEmpty());
        be->FitLivePanel();
        // The board's open waits for frames, and a grab for a recent one.
        QVERIFY(be->GrabStill());
        // GrabStill() reports success alone; the picture itself is read back from the shared work
        // file.
        const QImage still(CaptureFiles::StillWorkFile());
        QVERIFY(!still.isNull());
        QVERIFY2(carriesTheMark(still), "the still lacks the simulation mark");

        // The extension is asked of the back end, so the file carries the one this card records
        // with and the table need not repeat it.
        const QString file = QDir(out.path()).filePath(QStringLiteral("rec") + be->RecordingExtension());
        // Comparing with the column allows for a card that refuses to record: a row with false
        // would expect the refusal and skip the checks of the file.
        QCOMPARE(be->StartRecording(file), records);
        // Pictures have reached the file (its header alone is a few hundred bytes).
        if (records)
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 20000, 60000);
        // The recording is stopped before it is probed, so the probe reads a file that is no
        // longer being written.
        be->StopRecording();
        if (records) {
            const sdtest::MediaInfo m = sdtest::ProbeRecording(file);
            QVERIFY2(m.ok, qPrintable(file + QStringLiteral(": ") + m.error));
            // Playable with pictures in it; how many the simulated encoder kept depends on the load.
            QVERIFY2(m.frames > 0 && m.seconds > 0, qPrintable(QString::number(m.seconds)));
        }
        QAction freeze;
        // Two runs make a full cycle: the VT220 and VT133 rows expect VT_Freeze followed by
        // VT_UnFreeze, ahead of the exit call.
        RunFreezeAction(*be, &freeze);
        RunFreezeAction(*be, &freeze);
        be->Release();
    }
    // Only the calls of the table count: the library's own thread interleaves the queries it makes
    // from the host's callbacks.
    const QSet<QString> wanted(expected.begin(), expected.end());
    QStringList got;
    for (const QString& c : calls())
        if (wanted.contains(name(c)))
            got << name(c);
    // Order and repeats both count. The set above decides which names are looked at, while this
    // list comparison catches a call that is missing, doubled or misplaced.
    QCOMPARE(got, expected);
}

// The message column holds a piece of text that must turn up in the prompts. The forbidden names
// are calls that presuppose an open board, including the closing ones.
void TestSimCards::absentBoardIsReportedAndGetsNoFurtherCalls_data() {
    QTest::addColumn<int>("card");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("forbidden"); // calls an unopened card must not get
    QTest::newRow("VT220") << 0 << QStringLiteral("VT220") << QStringList{"VT_SaveFileToBMP", "VT_ExitBoard"};
    QTest::newRow("SDK3000") << 1 << QStringLiteral("SDK3000")
                             << QStringList{"VCACapturePicture", "VCASetTextOSD", "VCADisConnectDevice"};
    QTest::newRow("OK board") << 3 << QStringLiteral("Not found Ok series Image Board !")
                              << QStringList{"okSetConvertParam", "okSaveImageFile", "okCaptureByBuffer"};
    QTest::newRow("VT133") << 4 << QStringLiteral("VT133") << QStringList{"VT_SaveFileToBMP", "VT_ExitBoard"};
    QTest::newRow("DGC133") << 5 << QStringLiteral("DGC133")
                            << QStringList{"RGBSetPixelFormat", "RGBCloseInput"};
    // Here even HDMIVT_InitBoard is forbidden, because the normal sequence asks for the number of
    // boards first and an absent board must end the open there. For the VT220 and VT133,
    // VT_InitBoard is itself the first call, so their rows leave it out.
    QTest::newRow("VT330") << 6 << QStringLiteral("初始化设备VT330失败")
                           << QStringList{"HDMIVT_InitBoard", "HDMIVT_SaveFileToBMP", "HDMIVT_ExitBoard"};
}

void TestSimCards::absentBoardIsReportedAndGetsNoFurtherCalls() {
    QFETCH(int, card);
    QFETCH(QString, message);
    QFETCH(QStringList, forbidden);
    // Set after init() has cleared it and before the back end exists; cleanup() removes it again.
    qputenv("SCOPEDESK_SIMCARD_ABSENT", "1");
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    sdtest::InstantWaits waits;
    QWidget panel;
    panel.resize(640, 480);
    {
        auto be = MakeCaptureBackEnd(CaptureSettings{card, false, 200}, &panel);
        be->Prepare();
        be->Open();
        QVERIFY(!be->IsOpen());
        QVERIFY2(prompts.sawText(message), qPrintable(prompts.texts().join(QLatin1Char('|'))));
        // An older still is planted so that the check after the failed grab means something: the
        // grab must remove it, or the previous picture could be taken for the new one.
        pf.write(QStringLiteral("resource/temp.bmp"), "the previous still");
        QVERIFY(!be->GrabStill());
        QVERIFY(!QFileInfo::exists(CaptureFiles::StillWorkFile()));
        QVERIFY(!be->StartRecording(QDir(pf.path()).filePath(QStringLiteral("r.avi"))));
        // Release() is also run on a card that did not open, and inside the block, so that a
        // closing call made here would show up in the log checked below.
        be->Release();
    }
    for (const QString& c : calls())
        QVERIFY2(!forbidden.contains(name(c)), qPrintable(c));
}

void TestSimCards::missingLibraryIsAFailedOpen() {
    QTemporaryDir empty;
    // Replaces the folder set by init() with an empty one, so that no vendor library can be found;
    // cleanup() resets it.
    SetCardLibraryDir(empty.path());
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    QWidget panel;
    auto be = MakeCaptureBackEnd(CaptureSettings{0, false, 0}, &panel);
    be->Prepare();
    be->Open();
    QVERIFY(!be->IsOpen());
    // Exactly one message is expected, so a failed load must not be followed by a second complaint
    // from a later step of the open.
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown.first().caption, QStringLiteral("视频采集卡"));
    QVERIFY(!be->GrabStill());
}

void TestSimCards::dgc133BatchStillWithoutItsScriptGivesTheNoSignalPicture() {
    sdtest::ProgramFolder pf;
    // The setting has to be on disk before the back end is made. It selects the batch way of
    // taking a still, for which this program folder holds no script.
    pf.write(QStringLiteral("VQset.ini"), "[cap]\ndgc133cap_useNeiFunc=0\n");
    // A plain dark grey picture is easy to recognise later by one pixel in the work file.
    QImage placeholder(96, 54, QImage::Format_RGB888);
    placeholder.fill(Qt::darkGray);
    QDir().mkpath(pf.file(QStringLiteral("resource")));
    QVERIFY(placeholder.save(pf.file(QStringLiteral("resource/1080ptmp.bmp"))));
    // A leftover from an earlier run lies in the batch folder. It must not be passed off as a
    // fresh still, which the grey pixel below confirms.
    pf.write(QStringLiteral("dgc133tmp/RGBCAPT0.BMP"), "a still of the previous run");
    sdtest::ScriptedPrompts prompts;
    sdtest::InstantWaits waits;
    sdtest::RecordingLauncher launcher;
    QWidget panel;
    auto be = MakeCaptureBackEnd(CaptureSettings{5, false, 100}, &panel);
    be->Prepare();
    be->Open();
    QVERIFY(be->IsOpen());
    // The second pass shows that the first fallback leaves nothing behind that changes the
    // outcome: same message, same picture.
    for (int i = 0; i < 2; ++i) {
        prompts.shown.clear();
        // Falling back to the placeholder still counts as a successful grab; the user learns of it
        // through the prompt.
        QVERIFY2(be->GrabStill(), qPrintable(prompts.texts().join(QLatin1Char('|'))));
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown.first().caption, QStringLiteral("采集图像"));
        QCOMPARE(prompts.shown.first().text, QStringLiteral("没有捕获到图像,现在将用\"无信号图\"代替!"));
        QCOMPARE(QImage(CaptureFiles::StillWorkFile()).pixelColor(10, 10), QColor(Qt::darkGray));
    }
    QVERIFY(launcher.started.isEmpty());
    // Each grab asks for a wait of 800 and then one of 100, giving four entries for two passes.
    // The list was collecting since before Prepare(), so opening the card adds none.
    QCOMPARE(waits.waits, (QList<int>{800, 100, 800, 100}));
    be->Release();
}

// The card's own frames reach the file at the profile's size and rate; a recording that cannot start
// says why in the program's words, and writes no file.
void TestSimCards::dgc133RecordsTheCardsFramesAsItsProfileSays() {
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("VQset.ini"), "[wmv]\nprxfile=room.prx\n");
    // The profile asks for 320 by 240 and 333667 units of 100 nanoseconds per frame: 10000000 /
    // 333667 is about 29.97 frames a second, the rate checked below.
    pf.write(QStringLiteral("room.prx"),
             "<profile name=\"room\"><streamconfig majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" "
             "bitrate=\"800000\"><videoinfoheader avgtimeperframe=\"333667\"><bitmapinfoheader "
             "biwidth=\"320\" biheight=\"240\"/></videoinfoheader></streamconfig></profile>");
    // Readable markup that is no encoding profile, for the refusal that must tell it apart from a
    // missing file.
    pf.write(QStringLiteral("page.prx"), "<html/>");
    sdtest::ScriptedPrompts prompts;
    QWidget panel;
    panel.resize(320, 240);
    panel.show();
    QTemporaryDir out;
    auto be = MakeCaptureBackEnd(CaptureSettings{5, false, 100}, &panel);
    be->Prepare();
    be->Open();
    QVERIFY(be->IsOpen());
    // Device and profile are set through the concrete class. The pointer is borrowed; be keeps
    // ownership.
    auto* card = dynamic_cast<Dgc133Card*>(be.get());
    QVERIFY(card);

    const QString file = QDir(out.path()).filePath(QStringLiteral("rec.wmv"));
    QVERIFY2(be->StartRecording(file), qPrintable(be->RecordingError()));
    QVERIFY(be->IsRecording());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 20000, 60000);
    QVERIFY(be->RecordingError().isEmpty());
    be->StopRecording();
    QVERIFY(!be->IsRecording());
    const sdtest::MediaInfo m = sdtest::ProbeRecording(file);
    QVERIFY2(m.ok, qPrintable(m.error));
    QCOMPARE(m.size, QSize(320, 240));
    // Paced to the profile's 29.97 frames a second, whatever the card delivered.
    QVERIFY2(m.frames > 1 && qAbs(m.frames / m.seconds - 29.97) < 1.0,
             qPrintable(QStringLiteral("%1 frames in %2 s").arg(m.frames).arg(m.seconds)));

    struct Refusal {
        QString device, profile, says;
    };
    const QList<Refusal> refusals = {
        {QStringLiteral("Default_Video_Device"), QStringLiteral("gone.prx"),
         QStringLiteral("gone.prx 不存在")},
        {QStringLiteral("Default_Video_Device"), QStringLiteral("page.prx"),
         QStringLiteral("不是编码配置文件")},
        {QString(), QStringLiteral("room.prx"), QStringLiteral("没有选择录像设备")},
        {QStringLiteral("/dev/no-such-video"), QStringLiteral("room.prx"),
         QStringLiteral("录像设备“/dev/no-such-video”不能使用")},
    };
    // Each entry sets both device and profile, so no value is left over from the one before. The
    // card stays open throughout, and every refusal must replace the previous error text with its
    // own.
    for (const Refusal& r : refusals) {
        card->SetEncoderDevice(r.device);
        card->SetProfile(r.profile);
        const QString refused = QDir(out.path()).filePath(QStringLiteral("refused.wmv"));
        QVERIFY(!be->StartRecording(refused));
        QVERIFY2(be->RecordingError().contains(r.says), qPrintable(be->RecordingError()));
        QVERIFY(!QFileInfo::exists(refused));
        QVERIFY(!be->IsRecording());
    }
    // The last entry left an unusable device set, yet after the release the error must say that
    // the card is not open: that condition takes precedence over the device.
    be->Release();
    QVERIFY(!be->StartRecording(QDir(out.path()).filePath(QStringLiteral("after.wmv"))));
    QVERIFY2(be->RecordingError().contains(QStringLiteral("没有打开")), qPrintable(be->RecordingError()));
}

void TestSimCards::fullScreenWindowGoesWithTheCard_data() {
    QTest::addColumn<int>("card");
    QTest::newRow("VT220") << 0;
    QTest::newRow("VT133") << 4;
}

void TestSimCards::fullScreenWindowGoesWithTheCard() {
    QFETCH(int, card);
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    QWidget panel;
    panel.resize(320, 240);
    panel.show();
    // Finds visible top-level windows by object name. QPointer turns null when its widget is
    // deleted, which lets the test tell a destroyed window from a hidden one without touching
    // freed memory.
    auto fullScreens = [] {
        QList<QPointer<QWidget>> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("FullScreenVideo") && w->isVisible())
                out << w;
        return out;
    };
    auto be = MakeCaptureBackEnd(CaptureSettings{card, false, 0}, &panel);
    be->Prepare();
    be->Open();
    QVERIFY2(be->IsOpen(), qPrintable(prompts.texts().join(QLatin1Char('|'))));
    // Asking twice must leave one window, not stack a second over the first.
    be->FullScreen();
    be->FullScreen();
    const QList<QPointer<QWidget>> open = fullScreens();
    QCOMPARE(open.size(), 1);
    // Released with the window open: the window goes with the board it shows.
    be->Release();
    // A null pointer proves the window was deleted; the next check rules out another one having
    // taken its place.
    QVERIFY(!open.first());
    QVERIFY(fullScreens().isEmpty());
}

// Supplies main() with the application object that the widgets need. The class is declared in this
// source file, so its generated meta-object code has to be included below it.
QTEST_MAIN(TestSimCards)
#include "test_simcards.moc"
