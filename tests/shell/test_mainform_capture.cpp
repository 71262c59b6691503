/*
 * Drives a complete Tmainform and checks what taking a still, by whichever route, does to the
 * strip, the image folder, the extra windows and the prompts. The tests work through a
 * CaptureStation, which writes a program folder, builds the form over it and puts one examination
 * in hand, and then trigger the form's own actions and buttons. Results of the still service are
 * read from its finished signal, and time passes for the program only when a test moves the clock.
 * The station writes values shared by the whole process, so one station lives at a time and the
 * order of its set-up counts.
 */
#include "capture/backgroundcapture.h"
#include "capture/capturefiles.h"
#include "capture/imagestrip.h"
#include "capture/recordfiles.h"
#include "capture/secondscreen.h"
#include "capture/stillservice.h"
#include "capture/videorecord.h"
#include "core/capturepatient.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/pubconfig.h"
#include "core/rights.h"
#include "nodevices.h"
#include "patients/queueform.h"
#include "patients/studyopen.h"
#include "platform/tones.h"
#include "shell/mainwindow/footswitch.h"
#include "shell/mainwindow/mainform.h"
#include "shell/mainwindow/mainpeers.h"
#include "testsupport.h"

#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QToolButton>
#include <QtTest>
#include <functional>

namespace {

// Only the creation runs (no first showing): the demo back end is made for real.
class CreationPeers : public MainWindowPeers {
public:
    // Qualified with the base class, so the call runs the base body and does not recurse into this
    // override.
    void ReleaseCapture(Tmainform* form) override { MainWindowPeers::ReleaseCapture(form); }
};

// A form ready to take stills for archive number NJ001. The capacity goes into the settings as
// text and becomes the number of stills the strip accepts.
struct CaptureStation {
    explicit CaptureStation(const QByteArray& capacity = "2") {
        // Comes first, because the lines below write into the shared values and a later reset
        // would undo them.
        ResetMainValues();
        // Written before the form is built, so the form finds the demo setting and the capacity on
        // its first read.
        pf.write("VQset.ini", "[默认]\ndemo=1\n[log]\npath=log\n[Capcount]\ncount=" + capacity + "\n");
        pf.write("Ferrylink/Ferrylink", "#!/bin/sh\n");
        // setPermissions replaces the whole set: the owner is left with read and execute, and
        // without write.
        QFile::setPermissions(pf.file("Ferrylink/Ferrylink"), QFile::ReadOwner | QFile::ExeOwner);
        // QImage::save makes no folders, so the folder has to exist before the two pictures are
        // saved.
        QDir().mkpath(pf.file("resource"));
        QImage demo(320, 240, QImage::Format_RGB888);
        demo.fill(Qt::darkGreen);
        demo.save(pf.file("resource/demo.bmp"), "BMP");
        demo.save(pf.file("resource/demox.bmp"), "BMP");
        form = std::make_unique<Tmainform>(nullptr, &peers);
        stationValues().TSavePath.local = pf.file("images");
        // The folder is kept with backslashes and a leading one; joined to the save path it
        // becomes images/2024/03/05/080709123, where the tests look for the files.
        ExamInHand().SetFolder("\\2024\\03\\05\\080709123");
        examTypeValues().ArchivePrefix = "NJ";
        // Emptied before it is filled, so no field from an earlier station stays behind the two
        // set here.
        CurrentCapPatient() = TcurrentCapPatientInfo();
        CurrentCapPatient().archiveNo = "NJ001";
        CurrentCapPatient().name = "张三";
        qobject_cast<QLineEdit*>(form->fieldForColumn("档案号"))->setText("NJ001");
        // Triggering a disabled action does nothing, and capture() would then run into its time
        // limit.
        form->ActCapImage->setEnabled(true);
    }
    // The form goes first, while the fakes and the capture patient it works with still exist; only
    // then is the shared patient emptied for the next test.
    ~CaptureStation() {
        form.reset();
        CurrentCapPatient() = TcurrentCapPatientInfo();
    }
    // Takes one still through the main window's action and returns how it ended. If no signal
    // comes within 3 seconds the answer is Refused, so a time-out and a real refusal look the same
    // to the caller.
    StillService::Outcome capture() {
        // Connected before the trigger, since the service may finish inside it. A signal already
        // caught skips the wait, which would otherwise look for a second one.
        QSignalSpy spy(form->Stills, &StillService::finished);
        form->ActCapImage->trigger();
        if (spy.isEmpty() && !spy.wait(3000))
            return StillService::Outcome::Refused;
        return spy.takeFirst().at(0).value<StillService::Outcome>();
    }
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    sdtest::RecordingLauncher launcher;
    sdtest::FakeClock clock;
    CreationPeers peers;
    // Declared after peers: members are destroyed in reverse order, so the peers the form points
    // to outlive it.
    std::unique_ptr<Tmainform> form;
};

} // namespace

class TestMainformCapture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captureActionFillsTheStripAndTheStatus();
    void noPictureAllowedFillsTheStripAtOnce();
    void stripViewsMoveTheTiles();
    void customRatioRefusesZero();
    void secondScreenAndEnlargedStillShowEachStill();
    void openedWindowsTakeTheFocusAndCloseOnEscape();
    void backgroundCaptureMovesStillsIntoTheExamination();
    void footSwitchesReachTheStillAndRecordActions();
    // Qt Test calls this slot first and then runs the test of the same name once for each row it
    // adds.
    void stillTonesAreGeneratedAtTheirPitchAndLength_data();
    void stillTonesAreGeneratedAtTheirPitchAndLength();
};

void TestMainformCapture::captureActionFillsTheStripAndTheStatus() {
    CaptureStation st;
    QCOMPARE(st.capture(), StillService::Outcome::Saved);
    // Time must pass between two stills: here 600 ms do, while in the foot switch test the clock
    // stands still and two presses give one still.
    st.clock.advanceMs(600);
    QCOMPARE(st.capture(), StillService::Outcome::Saved);
    TImageStrip* strip = st.form->ImageStrip;
    QCOMPARE(strip->StripTileCount, 2);
    // Captions count from 1 and the list from 0, so entry 1 reads "2".
    QCOMPARE(strip->StripTiles[1]->Caption(), QString("2"));
    const QString folder = st.pf.file("images/2024/03/05/080709123");
    // Both names carry the same stamp, 20240305080709; the number in brackets is what keeps the
    // second still from replacing the first.
    QCOMPARE(strip->Files(),
             (QStringList{folder + "/NJ20240305080709[n1].jpg", folder + "/NJ20240305080709[n2].jpg"}));
    // One program start for each saved still.
    QCOMPARE(st.launcher.started.size(), 2);
    // An interval of 1 ms brings the next tick almost at once, and QTRY_COMPARE runs the event
    // loop until that tick has written the title.
    st.form->Timer_CapImageCont->start(1);
    QTRY_COMPARE(st.form->findChild<QGroupBox*>("Group_CapImgBox")->title(),
                 QString("当前已采集 2 幅(最多允许采集2幅)"));
    st.form->Timer_CapImageCont->stop();

    st.clock.advanceMs(600);
    // The third still meets the limit of 2: the operator is told, and the folder keeps its two
    // files.
    QCOMPARE(st.capture(), StillService::Outcome::StripFull);
    QVERIFY(st.prompts.sawText("图像采集已满"));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
}

void TestMainformCapture::noPictureAllowedFillsTheStripAtOnce() {
    CaptureStation st("0");
    // Zero is a limit like any other, not a sign for "no limit" or for a default.
    QCOMPARE(st.form->ImageStrip->StillCapacity(), 0);
    QCOMPARE(st.capture(), StillService::Outcome::StripFull);
    QVERIFY(st.prompts.sawText("图像采集已满"));
    QCOMPARE(st.form->ImageStrip->StripTileCount, 0);
    // A refused still may leave the folder unmade or empty; both pass, a file in it does not.
    QVERIFY(!QDir(st.pf.file("images/2024/03/05/080709123")).exists() ||
            QDir(st.pf.file("images/2024/03/05/080709123")).entryList(QDir::Files).isEmpty());
    st.form->Timer_CapImageCont->start(1);
    QTRY_COMPARE(st.form->findChild<QGroupBox*>("Group_CapImgBox")->title(),
                 QString("当前已采集 0 幅(最多允许采集0幅)"));
    st.form->Timer_CapImageCont->stop();
}

void TestMainformCapture::stripViewsMoveTheTiles() {
    CaptureStation st;
    QCOMPARE(st.capture(), StillService::Outcome::Saved);
    auto* row = st.form->findChild<QScrollArea*>("ImageBox_Left");
    auto* grid = st.form->findChild<QScrollArea*>("Image_box");
    // The same tile is followed throughout: changing the view gives it another parent and does not
    // make a new tile, so the parent tells which view is on.
    TIMagePanelRVN* tile = st.form->ImageStrip->StripTiles[0];
    QCOMPARE(tile->parentWidget(), row->widget());
    QAction* picFull = st.form->findChild<QAction*>("VIewPicFull");
    picFull->trigger();
    QVERIFY(picFull->isChecked());
    QCOMPARE(tile->parentWidget(), grid->widget());
    QVERIFY(!st.form->ImageStrip->StripInOneRow);
    picFull->trigger();
    QCOMPARE(tile->parentWidget(), row->widget());

    // "还原图片暂存栏" after the full view puts the tiles back in the row and clears the grid's status.
    auto* status = st.form->findChild<QLabel*>("RzStatusPane2");
    picFull->trigger();
    QVERIFY(status->text().startsWith("width="));
    st.form->findChild<QAction*>("Act_RestoreStrip")->trigger();
    QVERIFY(!picFull->isChecked());
    QCOMPARE(tile->parentWidget(), row->widget());
    QVERIFY(st.form->ImageStrip->StripInOneRow);
    QVERIFY(!status->text().startsWith("width="));

    // The short captions: "查看图像" on the strip's box opens the full view, "还原图像查看" above it
    // brings the row back.
    st.form->findChild<QToolButton*>("Btn_ViewImages")->click();
    QVERIFY(picFull->isChecked());
    QCOMPARE(tile->parentWidget(), grid->widget());
    st.form->findChild<QToolButton*>("Btn_ViewImages")->click();
    QVERIFY(picFull->isChecked()); // pressed again it stays in the full view
    st.form->findChild<QToolButton*>("Btn_RestoreImageView")->click();
    QVERIFY(!picFull->isChecked());
    QCOMPARE(tile->parentWidget(), row->widget());

    // "扩展图片暂存栏", also with the text filling the window, shows the stills in the grid.
    st.form->findChild<QAction*>("Txt_Alldisplay")->trigger();
    st.form->findChild<QAction*>("Act_ExpandStrip")->trigger();
    QVERIFY(picFull->isChecked());
    QCOMPARE(tile->parentWidget(), grid->widget());
    // The form has not been shown yet, so isVisible() would be false for every child;
    // isVisibleTo() tells whether the panel would appear with the form.
    QVERIFY(!st.form->findChild<QWidget*>("EditAndPicPanel")->isVisibleTo(st.form.get()));
    QVERIFY(st.form->findChild<QWidget*>("ImageTmpPanel")->isVisibleTo(st.form.get()));
    st.form->findChild<QAction*>("Act_RestoreStrip")->trigger();
    QCOMPARE(tile->parentWidget(), row->widget());
    QVERIFY(st.form->findChild<QWidget*>("EditAndPicPanel")->isVisibleTo(st.form.get()));
    // The row stands in the capture box: the foot panel, which holds only the full view's grid,
    // leaves no empty band under the record.
    QCOMPARE(st.form->findChild<QWidget*>("ImageTmpPanel")->maximumHeight(), 0);
    QVERIFY(!st.form->findChild<QWidget*>("ImageTmpPanel")->isVisibleTo(st.form.get()));

    // "全窗口文本编辑" pressed again gives the video its place back.
    st.form->resize(1600, 900);
    st.form->show();
    auto* split = st.form->findChild<QSplitter*>("Msplter");
    auto* text = st.form->findChild<QAction*>("Txt_Alldisplay");
    text->trigger();
    // Pane 0 holds the video, pane 1 the text. value(0) is also 0 for an empty list, which the
    // check on pane 1 rules out.
    QVERIFY(split->sizes().value(0) == 0 && split->sizes().value(1) > 0);
    text->trigger();
    QVERIFY(split->sizes().value(0) > 0 && split->sizes().value(1) > 0);
    text->trigger();
    QCOMPARE(split->sizes().value(0), 0);
}

void TestMainformCapture::customRatioRefusesZero() {
    CaptureStation st;
    QAction* custom = st.form->findChild<QAction*>("AspectRatio4");
    // The answers are used in order, width and then height: 1000 is valid, 0 is not.
    st.prompts.textAnswers = {"1000", "0"};
    custom->trigger();
    QVERIFY(st.prompts.sawText("宽度和高度必须是大于0的整数"));
    // The default of -1 comes back because nothing was written: one bad number drops the whole
    // entry, and the ratio in use stays as it was.
    QCOMPARE(GlobalConfig().ReadInteger("Videopanel", "自定义高", -1), -1);
    QCOMPARE(mainSettings().AspectRatio, 0);
    st.prompts.textAnswers = {"720", "576"};
    custom->trigger();
    QCOMPARE(GlobalConfig().ReadInteger("Videopanel", "宽高比", -1), 4);
    QCOMPARE(mainSettings().CustomHeight, 576);
    QVERIFY(custom->isChecked());
}

void TestMainformCapture::secondScreenAndEnlargedStillShowEachStill() {
    CaptureStation st;
    st.form->findChild<QAction*>("Act_SecondScreen")->trigger();
    st.form->findChild<QAction*>("Act_CapedImgFangda")->trigger();
    TSecondVideoScreen* second = st.form->SecondVideoScreen;
    QVERIFY(second && second->isVisible());
    // Opened before the first still, so its picture is empty; the still taken next has to reach a
    // window that is already open.
    QVERIFY(second->ImgLst()->pixmap().isNull());
    QCOMPARE(st.capture(), StillService::Outcome::Saved);
    QVERIFY(!second->ImgLst()->pixmap().isNull());
    // The demo still is dark green; the enlarged window stretches it over the whole window.
    const QColor shown = st.form->CapedImgFangdaForm->Picture().pixelColor(5, 5);
    // Qt::darkGreen is 0, 128, 0. The bounds allow small shifts in colour, while a point this near
    // the corner would give away a margin around the picture.
    QVERIFY(shown.green() > 100 && shown.red() < 20 && shown.blue() < 20);
    st.form->findChild<QAction*>("Act_SecondScreenHome")->trigger();
    QCOMPARE(second->pos(), QPoint(100, 100));
    // The second screen's own button takes a still as the main window's does.
    st.clock.advanceMs(600);
    // capture() would trigger the main window's action, so the button needs a spy of its own. The
    // count is looked at first because the click may already have finished the still.
    QSignalSpy spy(st.form->Stills, &StillService::finished);
    second->findChild<QPushButton*>("Btn_Capture")->click();
    QVERIFY(spy.count() || spy.wait(3000));
    QCOMPARE(st.form->ImageStrip->StripTileCount, 2);

    // Either item closes the second screen that either opened.
    auto* menuItem = st.form->findChild<QAction*>("Act_SecondScreen");
    auto* barItem = st.form->findChild<QAction*>("TB_SecondScreen");
    // The screen is still open from the start of the test, so this first trigger closes it.
    menuItem->trigger();
    QVERIFY(!second->isVisible());
    barItem->trigger();
    QVERIFY(second->isVisible());
    barItem->trigger();
    QVERIFY(!second->isVisible());

    // The enlarged still: its item closes it, opens it again on the last still, and Escape closes it.
    auto* fangdaItem = st.form->findChild<QAction*>("Act_CapedImgFangda");
    TCapedImgFangdaForm* fangda = st.form->CapedImgFangdaForm;
    fangdaItem->trigger();
    QVERIFY(!fangda->isVisible());
    // Blanked while hidden: the green found after the next trigger can then come only from the
    // last still being put back.
    fangda->ShowPicture(QImage());
    fangdaItem->trigger();
    QVERIFY(fangda->isVisible());
    QVERIFY(fangda->Picture().pixelColor(5, 5).green() > 100);
    QTest::keyClick(fangda, Qt::Key_Escape);
    QVERIFY(!fangda->isVisible());
}

void TestMainformCapture::openedWindowsTakeTheFocusAndCloseOnEscape() {
    CaptureStation st;
    // Stands for the main window (whose first showing this station leaves out).
    QWidget behind;
    behind.show();
    QVERIFY(QTest::qWaitForWindowActive(&behind));
    // The window is given as a function and asked for after the action has run, since it may not
    // exist before. The action's name doubles as the message of a failed check.
    struct Case {
        const char* action;
        std::function<QWidget*()> window;
    };
    const QList<Case> cases = {
        {"Act_SecondScreen", [&] { return static_cast<QWidget*>(st.form->SecondVideoScreen); }},
        {"Act_CapedImgFangda", [&] { return static_cast<QWidget*>(st.form->CapedImgFangdaForm); }},
        {"VideoRecordPlay", [&] { return static_cast<QWidget*>(st.form->videorecord); }},
        {"ActBackgroundCapture", [&] { return st.form->findChild<QWidget*>("TCapHouTaiForm"); }},
        {"TB_DengJiList", [&] { return static_cast<QWidget*>(st.form->QueueForm()); }},
    };
    for (const Case& c : cases) {
        // The window behind asks for the focus at the same moment, as a window manager that hands
        // it back to the window clicked last would: the window just opened still ends up with it.
        st.form->findChild<QAction*>(c.action)->trigger();
        behind.activateWindow();
        QWidget* w = c.window();
        QVERIFY2(w && w->isVisible(), c.action);
        // Activation arrives through the event loop, so it is waited for, and the Escape key is
        // sent only once the window has the focus.
        QTRY_VERIFY2(w->isActiveWindow(), c.action);
        QTest::keyClick(w, Qt::Key_Escape);
        QVERIFY2(!w->isVisible(), c.action);
    }
    // The second screen, a whole monitor without a frame, closes from its own bar too, as its menu
    // item does.
    auto* item = st.form->findChild<QAction*>("Act_SecondScreen");
    // Escape closed the second screen in the loop, so this trigger opens it again.
    item->trigger();
    TSecondVideoScreen* second = st.form->SecondVideoScreen;
    QVERIFY(second->isVisible());
    second->findChild<QPushButton*>("Btn_Close")->click();
    QVERIFY(!second->isVisible());
    item->trigger();
    QVERIFY(second->isVisible());
}

void TestMainformCapture::backgroundCaptureMovesStillsIntoTheExamination() {
    // Room for 10, so that the three stills moved below do not meet the strip's limit.
    CaptureStation st("10");
    st.form->findChild<QAction*>("ActBackgroundCapture")->trigger();
    auto* bg = st.form->findChild<TCapHouTaiForm*>("TCapHouTaiForm");
    QVERIFY(bg && bg->isVisible());
    auto* take = bg->findChild<QAction*>("Act_Capture");
    // The clock is not moved here, and still each trigger gives a tile: this window asks for no
    // pause between stills.
    for (int i = 0; i < 3; ++i)
        take->trigger();
    QCOMPARE(bg->Tiles().size(), 3);
    QCOMPARE(st.form->ImageStrip->StripTileCount, 0);
    bg->findChild<QAction*>("Act_SelectAll")->trigger();
    bg->findChild<QAction*>("Act_MoveToExam")->trigger();
    const QString folder = st.pf.file("images/2024/03/05/080709123");
    // Moved stills are numbered from the second on, with _2 and _3, unlike the bracketed numbers
    // of stills taken directly. Sorted by name the plain one leads, because a point comes before
    // an underscore.
    QCOMPARE(QDir(folder).entryList({"*.jpg"}, QDir::Files, QDir::Name),
             (QStringList{"NJ20240305080709.jpg", "NJ20240305080709_2.jpg", "NJ20240305080709_3.jpg"}));
    QCOMPARE(st.launcher.started.size(), 3);
    // The third start belongs to the third file: -s takes the folder as the examination keeps it,
    // with backslashes, and -f the full path on disk.
    QCOMPARE(st.launcher.started[2].args,
             (QStringList{"-s", "\\2024\\03\\05\\080709123", "-f", folder + "/NJ20240305080709_3.jpg"}));
    QCOMPARE(st.form->ImageStrip->StripTileCount, 3);
    QVERIFY(!bg->isVisible());
    // The files in HTtmp outlast the move; the examination has its own three beside them.
    QCOMPARE(QDir(st.pf.file("HTtmp")).entryList({"*.jpg"}).size(), 3);
}

namespace {
// A serial port without hardware: opening always succeeds and leaves the error text alone, and the
// test plays the pedal through release().
class ScriptedLines : public sd::ModemLineSource {
public:
    explicit ScriptedLines(QString n) : m_name(std::move(n)) {}
    bool open(QString*) override { return m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    QString portName() const override { return m_name; }
    // One press of the pedal as the line shows it, up and down again. It is sent whether or not
    // the port is open, so ignoring a closed port is up to the receiver.
    void release() {
        Q_EMIT dsrChanged(true);
        Q_EMIT dsrChanged(false);
    }

private:
    QString m_name;
    bool m_open = false;
};
} // namespace

void TestMainformCapture::footSwitchesReachTheStillAndRecordActions() {
    // Set before the station, because the form brings its own FootSwitches and that has to find
    // these ports. The first function makes a port from its name, the second lists the names there
    // are.
    FootSwitches::setDefaultPlatform([](const QString& d) { return std::make_unique<ScriptedLines>(d); },
                                     [] {
                                         return QStringList{"ttyS0", "ttyS1"};
                                     });
    CaptureStation st;
    sdtest::UseNoDevices();
    auto* switches = st.form->findChild<FootSwitches*>("FootSwitches");
    QVERIFY(switches->Open(FootSwitchSettings()).isEmpty());
    // The static casts hold only because the function above makes nothing but ScriptedLines.
    auto* capture = static_cast<ScriptedLines*>(switches->ComPort1());
    auto* record = static_cast<ScriptedLines*>(switches->ComPort2());
    // The count is shared by the whole process, so the old value is kept here and put back at the
    // end.
    const int opened = OpenStudy().OpenedExamCount;
    OpenStudy().OpenedExamCount = 1;
    // The record switch follows the recorder itself, also when the settings hide the record
    // buttons ([VideoButton] visible), which a hidden action's enabled flag does not tell.
    st.pf.write("resource/Demo.avi", "RIFF demo recording");
    SetEditAllowed();
    st.form->EnableEditing(true);
    // In each pass the first press starts a recording and the second ends it, with the clock moved
    // on a second in between.
    for (const bool buttonsShown : {true, false}) {
        st.form->SetRecordActionsVisible(buttonsShown);
        record->release();
        QVERIFY2(st.form->videorecord->IsRecording(), buttonsShown ? "buttons shown" : "buttons hidden");
        st.clock.advanceMs(1000);
        record->release();
        QVERIFY2(!st.form->videorecord->IsRecording(), buttonsShown ? "buttons shown" : "buttons hidden");
        // Read straight after the stop, without a wait: by then the recording must already be
        // closed.
        QVERIFY(UnfinishedRecordings().isEmpty());
        st.clock.advanceMs(1000);
    }
    st.form->SetRecordActionsVisible(true);
    // Two passes, one file each, in whichever of the three formats.
    QCOMPARE(QDir(st.pf.file("images/2024/03/05/080709123"))
                 .entryList({"*.avi", "*.wmv", "*.mp4"}, QDir::Files)
                 .size(),
             2);
    ClearEditAllowed();

    // [Alarm] CapBeep: the speaker's 2100 Hz for 300 ms before the still.
    GlobalConfig().WriteBool(QStringLiteral("Alarm"), QStringLiteral("CapBeep"), true);
    sdtest::HeardTones heard;
    QSignalSpy done(st.form->Stills, &StillService::finished);
    // The second press comes at once, before the first still is done, and must be dropped: one
    // signal, one tile and one tone in all.
    capture->release();
    capture->release();
    QVERIFY(done.wait(3000));
    // Listens another 300 ms for a second still that must not come.
    QVERIFY(!done.wait(300));
    QCOMPARE(st.form->ImageStrip->StripTileCount, 1);
    // The outer list has one entry for each sound and the inner one its tones, so this is a single
    // sound of a single tone.
    QCOMPARE(heard.tones, (QList<QList<sd::Tone>>{{{2100, 300}}}));

    // The lamp disconnects and connects the capture port with the window's message.
    QTest::mouseDClick(st.form->findChild<QLabel*>("ComLed1"), Qt::LeftButton);
    QVERIFY(st.prompts.sawText("  脚踏开关已关闭，现在您无法使用脚踏开关来捕捉图像了!"));
    QVERIFY(!capture->isOpen());
    QTest::mouseDClick(st.form->findChild<QLabel*>("ComLed1"), Qt::LeftButton);
    QVERIFY(st.prompts.sawText("  脚踏开关已打开，现在您可以使用脚踏开关来捕捉图像了!"));
    OpenStudy().OpenedExamCount = opened;
}

// Pitch and length of each tone. The length of 2000 ms also picks the row that goes on to try a
// real still, so it must stay unique.
void TestMainformCapture::stillTonesAreGeneratedAtTheirPitchAndLength_data() {
    QTest::addColumn<int>("hz");
    QTest::addColumn<int>("ms");
    QTest::newRow("foot-switch still") << 2100 << 300;
    QTest::newRow("no capture examination") << 2100 << 2000;
    QTest::newRow("recording reminder") << 900 << 300;
}

void TestMainformCapture::stillTonesAreGeneratedAtTheirPitchAndLength() {
    QFETCH(int, hz);
    QFETCH(int, ms);
    const int rate = 22050;
    const QByteArray pcm = sd::TonePcm({{hz, ms}}, rate);
    // Two bytes a sample, one channel: 300 ms give 300 * 22050 / 1000 = 6615 samples, or 13230
    // bytes. The multiplication stands first because 300 / 1000 in whole numbers is 0.
    QCOMPARE(pcm.size(), ms * rate / 1000 * 2);
    // The pitch from the sign changes of the samples: two a period.
    const auto* v = reinterpret_cast<const qint16*>(pcm.constData());
    const int n = pcm.size() / 2;
    // A sample of exactly 0 counts as positive, so a crossing that lands on zero is counted once
    // and not twice.
    int changes = 0;
    for (int i = 1; i < n; ++i)
        if ((v[i - 1] < 0) != (v[i] < 0))
            ++changes;
    // 2100 Hz for 0.3 s is 630 periods and about 1260 changes; 1260 / 2 / 0.3 gives 2100 again. A
    // change lost at either end shifts the result by under 2 Hz, well within the 1 percent
    // allowed.
    const double measured = changes / 2.0 / (ms / 1000.0);
    QVERIFY2(qAbs(measured - hz) < hz * 0.01, qPrintable(QString::number(measured)));

    // The still without a capture examination sounds its tone through the speaker, not the bell.
    if (ms == 2000) {
        CaptureStation st;
        sdtest::HeardTones heard;
        // Emptied after the station is built, since its constructor puts NJ001 in.
        CurrentCapPatient() = TcurrentCapPatientInfo();
        QCOMPARE(st.capture(), StillService::Outcome::NoCapturePatient);
        QCOMPARE(heard.tones, (QList<QList<sd::Tone>>{{{hz, ms}}}));
        QVERIFY(st.prompts.sawText(QStringLiteral("当前无正在采集的状态记录，放弃采图")));
    }
}

// The class with Q_OBJECT stands in this source file and not in a header, so its generated moc
// code has to be included below.
QTEST_MAIN(TestMainformCapture)
#include "test_mainform_capture.moc"
