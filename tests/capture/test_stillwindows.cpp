/*
 * Exercises the windows and helpers around still pictures: field parsing, the crop editor, the
 * video place on a second screen, the enlarged still and the background store. Frames pass through
 * the still work file, which writeFrame fills in place of a capture card, so a test has to write
 * one before the code under test reads it. Settings travel through VQset.ini in a temporary
 * program folder and are read back with GlobalConfig. The tests check refusals as closely as
 * successes: rejected input must leave values, files and uploads as they were.
 */
#include "capture/backgroundcapture.h"
#include "capture/capturefiles.h"
#include "capture/cropeditor.h"
#include "capture/imagepanelrvn.h"
#include "capture/secondscreen.h"
#include "core/pubconfig.h"
#include "testsupport.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Creates the folder first, because QImage::save does not make missing directories. A failing
// QVERIFY here records the failure but returns from this helper only, so the calling test goes on.
void writeFrame(const QColor& c, QSize size = QSize(640, 480)) {
    QDir().mkpath(QFileInfo(CaptureFiles::StillWorkFile()).absolutePath());
    QImage frame(size, QImage::Format_RGB888);
    frame.fill(c);
    QVERIFY(frame.save(CaptureFiles::StillWorkFile(), "BMP"));
}

} // namespace

// QtTest runs the private slots as tests and pairs a slot with its _data function by name, so
// renaming one of the two without the other breaks the pairing.
class TestStillWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cropFieldsAreAllOrNothing_data();
    void cropFieldsAreAllOrNothing();
    void cropEditorRefusesZeroWidthAndSavesBothSections();
    void cropEditorTakesTheSelection();
    void secondScreenVideoPlace_data();
    void secondScreenVideoPlace();
    void enlargedDisplayFieldsAreAllOrNothing();
    void enlargedStillStartsAtDefaultsAndKeepsItsSize();
    void backgroundStoreNamesCapacityAndSurplus();
    void backgroundMoveCopiesUploadsAndKeepsTheStore();
};

// The fields come in the order top, left, width, height. Spaces around a number are accepted, a
// zero or negative size is not, and neither is a negative top. The last row puts the bad text at
// the end, after three good fields that a parser storing as it goes would already have written.
void TestStillWindows::cropFieldsAreAllOrNothing_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("ok");
    QTest::newRow("valid") << QStringList{"10", " 20 ", "300", "200"} << true;
    QTest::newRow("zero width") << QStringList{"10", "20", "0", "200"} << false;
    QTest::newRow("negative height") << QStringList{"10", "20", "300", "-5"} << false;
    QTest::newRow("negative top") << QStringList{"-1", "20", "300", "200"} << false;
    QTest::newRow("text in the last field") << QStringList{"10", "20", "300", "abc"} << false;
}

void TestStillWindows::cropFieldsAreAllOrNothing() {
    QFETCH(QStringList, fields);
    QFETCH(bool, ok);
    // Four different starting values, none of them equal to its counterpart in the rows, make a
    // partial write visible.
    CropRectangle r{1, 2, 3, 4};
    QString error;
    QCOMPARE(ParseCropFields(fields[0], fields[1], fields[2], fields[3], &r, &error), ok);
    if (ok) {
        QCOMPARE(r.left, 20);
        QCOMPARE(r.width, 300);
    } else {
        // A refused field leaves every value as it was, the ones before it too.
        QCOMPARE(r.top, 1);
        QCOMPARE(r.height, 4);
        QVERIFY(!error.isEmpty());
    }
}

void TestStillWindows::cropEditorRefusesZeroWidthAndSavesBothSections() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    pf.write("VQset.ini", "[Cut]\ntop=0\nleft=0\nwidth=400\nheight=400\n");
    writeFrame(Qt::darkRed);
    CropRectangle crop;
    // The editor works on the caller's rectangle, so the checks on crop below see what a save or a
    // refusal did to it.
    TImageCutForm editor(crop, 6);
    editor.show();
    auto* width = editor.findChild<QLineEdit*>("Edit_Width");
    QCOMPARE(width->text(), QString("400"));
    editor.findChild<QLineEdit*>("Edit_top")->setText("30");
    width->setText("0");
    // Taken after the edits and before the click, so the comparison covers just what the refused
    // save does. The valid top of 30 must be held back together with the zero width, hence
    // crop.top is still 0.
    const QByteArray before = pf.read("VQset.ini");
    editor.findChild<QPushButton*>("Btn_SaveCrop")->click();
    QVERIFY(prompts.sawText("宽度和高度必须大于0"));
    QCOMPARE(pf.read("VQset.ini"), before);
    QCOMPARE(crop.top, 0);
    QCOMPARE(crop.width, 400);

    width->setText("500");
    QVERIFY(editor.SaveClick());
    QCOMPARE(crop.top, 30);
    QCOMPARE(crop.width, 500);
    // The card number 6 given to the editor makes a save go to the general section and to this
    // card's own one. The default of -1 separates a missing key from a stored value, which is how
    // wdm_Cut is shown to be untouched.
    for (const char* sec : {"Cut", "vt-330_Cut"}) {
        QCOMPARE(GlobalConfig().ReadInteger(sec, "top", -1), 30);
        QCOMPARE(GlobalConfig().ReadInteger(sec, "width", -1), 500);
    }
    QCOMPARE(GlobalConfig().ReadInteger("wdm_Cut", "width", -1), -1);
    // The value panels follow: right = left + width, bottom = top + height.
    QCOMPARE(editor.findChild<QLabel*>("Panel4")->text(), QString("500"));
    // 30 + 400 = 430; the height was never edited and is still the 400 from the file.
    QCOMPARE(editor.findChild<QLabel*>("Panel8")->text(), QString("430"));
}

void TestStillWindows::cropEditorTakesTheSelection() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    writeFrame(Qt::darkBlue);
    CropRectangle crop;
    TImageCutForm editor(crop, 2);
    editor.show();
    QWidget* view = editor.findChild<QWidget*>("ImageEnVect1");
    // Dragging from (50, 40) to (250, 190) gives left 50, top 40, width 250 - 50 = 200 and height
    // 190 - 40 = 150, so view positions count one to one as picture pixels here.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(50, 40));
    QTest::mouseMove(view, QPoint(250, 190));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(250, 190));
    editor.findChild<QPushButton*>("Btn_GetCrop")->click();
    QCOMPARE(crop.left, 50);
    QCOMPARE(crop.top, 40);
    QCOMPARE(crop.width, 200);
    QCOMPARE(crop.height, 150);
    QCOMPARE(editor.findChild<QLineEdit*>("Edit_Height")->text(), QString("150"));
    // "重新设置" clears the selection; taking it then would give no region.
    editor.ResetClick();
    // With no selection the call must tell the user and keep the region taken before, so the width
    // is still 200.
    editor.GetCropClick();
    QVERIFY(prompts.sawText("请先在图像上选择裁剪区域"));
    QCOMPARE(crop.width, 200);
    editor.setZoom(500);
    QCOMPARE(RulerScaleForZoom(500).tick, 1);
    QCOMPARE(editor.findChildren<QLabel*>().last()->text(), QString("Zoom 500%"));
}

void TestStillWindows::secondScreenVideoPlace_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("place");
    // The top 66 pixels are kept for the bar, which leaves 566 - 66 = 500 for the video. At 16:9
    // that allows a width of 888 after rounding down, centred at (1000 - 888) / 2 = 56.
    QTest::newRow("16:9 in a wide window") << 1 << QSize(1000, 566) << QRect(56, 66, 888, 500);
    QTest::newRow("4:3 exactly") << 0 << QSize(640, 546) << QRect(0, 66, 640, 480);
    // Here the width is the limit: 400 wide gives 300 high, and the 800 pixels below the bar leave
    // 250 above the picture, so top = 66 + 250 = 316.
    QTest::newRow("4:3 in a tall window") << 0 << QSize(400, 866) << QRect(0, 316, 400, 300);
    QTest::newRow("16:10") << 2 << QSize(1280, 1024) << QRect(0, 145, 1280, 800);
    // Without a fixed ratio the place begins at 65, one pixel higher than in the other rows, while
    // the height is still 600 - 66 = 534.
    QTest::newRow("whole window") << 3 << QSize(800, 600) << QRect(0, 65, 800, 534);
    // 60 - 66 would be negative; the height is held at 0 and the width stays whole.
    QTest::newRow("window no taller than the bar") << 0 << QSize(800, 60) << QRect(0, 66, 800, 0);
}

void TestStillWindows::secondScreenVideoPlace() {
    QFETCH(int, choice);
    QFETCH(QSize, window);
    QFETCH(QRect, place);
    QCOMPARE(SecondScreenVideoRect(choice, window), place);
}

void TestStillWindows::enlargedDisplayFieldsAreAllOrNothing() {
    EnlargedDisplaySettings s;
    QString error;
    // A zero size and a text in a later field are both refused, and the defaults survive although
    // 1200 in the first field was valid.
    QVERIFY(!ParseEnlargedDisplayFields({"1200", "0", "600", "0", "0", "1"}, &s, &error));
    QVERIFY(!ParseEnlargedDisplayFields({"1200", "800", "600", "x", "0", "1"}, &s, &error));
    QCOMPARE(s.Width, 1024);
    QCOMPARE(s.MonitorNum, 0);
    QVERIFY(ParseEnlargedDisplayFields({"1200", "800", "600", "-10", "5", "1"}, &s, &error));
    QCOMPARE(s.Left, -10);
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    // The left offset counts from the chosen monitor's own edge and may be negative: 1920 - 10 =
    // 1910. Monitor numbers start at 0, so 1 is the second rectangle.
    QCOMPARE(EnlargedDisplayGeometry(s, screens), QRect(1910, 5, 800, 600));
    s.MonitorNum = 7; // not there: the first monitor
    QCOMPARE(EnlargedDisplayGeometry(s, screens), QRect(-10, 5, 800, 600));
}

void TestStillWindows::enlargedStillStartsAtDefaultsAndKeepsItsSize() {
    sdtest::ProgramFolder pf;
    pf.write("VQset.ini", "");
    {
        // The inner scope destroys the first form before the stored width is read, and the second
        // form then has to start from the 640 x 480 left behind.
        TCapedImgFangdaForm form;
        form.show();
        QCOMPARE(form.size(), QSize(400, 300));
        QCOMPARE(GlobalConfig().HasKey("capFDfrom", "width"), false); // showing writes nothing
        form.resize(640, 480);
        QImage still(64, 48, QImage::Format_RGB888);
        still.fill(Qt::green);
        form.ShowPicture(still);
        QCOMPARE(form.grab().toImage().pixelColor(320, 240), QColor(Qt::green));
    }
    QCOMPARE(GlobalConfig().ReadInteger("capFDfrom", "width", -1), 640);
    TCapedImgFangdaForm again;
    again.show();
    QCOMPARE(again.size(), QSize(640, 480));
}

void TestStillWindows::backgroundStoreNamesCapacityAndSurplus() {
    sdtest::ProgramFolder pf;
    sdtest::FakeClock clock;
    // Capacity belongs to the store object and the files to the folder, so a second store on the
    // same folder can have room when this one is full.
    const BackgroundStore store(pf.file("HTtmp"), 2);
    int grabs = 0;
    auto grab = [&] {
        ++grabs;
        writeFrame(Qt::darkGreen);
        return true;
    };
    QString error;
    // Both stills fall in the same second, so the second name gets _2 instead of overwriting the
    // first. The third call is refused before the grab, which is why the counter stays at 2.
    const QString a = store.Take(0, grab, CropRectangle{0, 0, 320, 240}, "08:07:09", false, "NJ", &error);
    const QString b = store.Take(1, grab, CropRectangle{0, 0, 320, 240}, "08:07:09", false, "NJ", &error);
    QCOMPARE(QFileInfo(a).fileName(), QString("NJ20240305080709.jpg"));
    QCOMPARE(QFileInfo(b).fileName(), QString("NJ20240305080709_2.jpg"));
    QCOMPARE(QImage(a).size(), QSize(320, 240));
    QVERIFY(store.Take(2, grab, CropRectangle(), "", false, "NJ", &error).isEmpty());
    QCOMPARE(error, QString("后图像采集已满"));
    QCOMPARE(grabs, 2);
    // A grab that gives no fresh frame files nothing, even with an old still file lying there.
    const BackgroundStore roomy(pf.file("HTtmp"), 10);
    QVERIFY(roomy
                .Take(
                    2, [] { return false; }, CropRectangle(), "", false, "NJ", &error)
                .isEmpty());
    QCOMPARE(store.Files().size(), 2);

    // A store holding more than its capacity shows every file and refuses new stills.
    writeFrame(Qt::gray);
    // Puts a third file into a folder whose store has a capacity of 2, bypassing the check in
    // Take.
    QFile::copy(a, pf.file("HTtmp/NJ20240305080710.jpg"));
    sdtest::ScriptedPrompts prompts;
    BackgroundCaptureHost host;
    host.Grab = grab;
    TCapHouTaiForm form(store, host);
    form.show();
    QCOMPARE(form.Tiles().size(), 3);
    QVERIFY(!form.CaptureOne());
    QVERIFY(prompts.sawText("后图像采集已满"));
    QCOMPARE(store.Files().size(), 3);
}

void TestStillWindows::backgroundMoveCopiesUploadsAndKeepsTheStore() {
    sdtest::ProgramFolder pf;
    sdtest::FakeClock clock;
    sdtest::ScriptedPrompts prompts;
    BackgroundCaptureHost host;
    host.Grab = [] {
        writeFrame(Qt::darkCyan);
        return true;
    };
    host.Prefix = [] { return QString("NJ"); };
    host.ExamFolder = [&] { return pf.file("images/2024/03/05/080709123"); };
    host.StudyFolder = [] { return QString("\\2024\\03\\05\\080709123"); };
    QStringList uploads;
    host.Upload = [&](const QString& sub, const QString& f) {
        uploads << sub + "|" + QFileInfo(f).fileName();
    };
    int reloads = 0;
    host.ReloadStrip = [&] { ++reloads; };
    TCapHouTaiForm form(BackgroundStore(pf.file("HTtmp"), 100), host);
    form.show();
    // The fake clock stands still, so the names differ only by the suffixes _2 and _3.
    for (int i = 0; i < 3; ++i)
        QVERIFY(form.CaptureOne()); // all in the same second
    QCOMPARE(form.Tiles().size(), 3);

    QVERIFY(!form.MoveToForeground());
    QVERIFY(prompts.sawText("没有选择图像!"));
    QCOMPARE(uploads.size(), 0);

    QTest::mouseClick(form.Tiles()[1], Qt::LeftButton);
    QVERIFY(form.Tiles()[1]->print());
    form.SelectAll(true);
    // While an examination is being opened nothing moves: the folder may be the one coming in.
    QString refusal = QStringLiteral("正在打开病例，请稍候...");
    // Set before the second form is built. The first form, built earlier, still moves its files
    // below although the refusal text is never cleared, so a form keeps the host as it was at
    // construction.
    host.MoveRefusal = [&] { return refusal; };
    TCapHouTaiForm opening(BackgroundStore(pf.file("HTtmp"), 100), host);
    opening.show();
    opening.SelectAll(true);
    QVERIFY(!opening.MoveToForeground());
    QVERIFY(prompts.sawText(refusal));
    // The refusal has to come before the examination folder is created, not merely before the
    // copying.
    QVERIFY(!QDir(pf.file("images/2024/03/05/080709123")).exists());
    QCOMPARE(uploads.size(), 0);
    opening.close();
    QVERIFY(form.MoveToForeground());
    const QStringList moved = QDir(pf.file("images/2024/03/05/080709123")).entryList(QDir::Files, QDir::Name);
    QCOMPARE(moved,
             (QStringList{"NJ20240305080709.jpg", "NJ20240305080709_2.jpg", "NJ20240305080709_3.jpg"}));
    QCOMPARE(uploads, (QStringList{"\\2024\\03\\05\\080709123|NJ20240305080709.jpg",
                                   "\\2024\\03\\05\\080709123|NJ20240305080709_2.jpg",
                                   "\\2024\\03\\05\\080709123|NJ20240305080709_3.jpg"}));
    // One reload for the whole move, not one per file. The move copies, so the store still holds
    // its three stills.
    QCOMPARE(reloads, 1);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.Store().Files().size(), 3);

    // Cancelling "清空" deletes nothing; OK deletes every file.
    form.show();
    // The answer is queued before the action runs, because the question is asked and answered
    // inside trigger().
    prompts.buttonAnswers = {QMessageBox::Cancel};
    form.findChild<QAction*>("Act_Clear")->trigger();
    QCOMPARE(form.Store().Files().size(), 3);
    prompts.buttonAnswers = {QMessageBox::Ok};
    form.findChild<QAction*>("Act_Clear")->trigger();
    QCOMPARE(form.Store().Files().size(), 0);
    QCOMPARE(form.Tiles().size(), 0);
}

QTEST_MAIN(TestStillWindows)
#include "test_stillwindows.moc"
