// The image editor and the full-screen viewer as the operator uses them: drawing with the mouse,
// calibrating, saving over the still, the settings files, closing with changes, "save as".
#include "core/mainvalues.h"
#include "core/pubconfig.h"
#include "core/rights.h"
#include "reports/imagedisposalform.h"
#include "reports/imaging/imageview.h"
#include "reports/picbigviewform.h"
#include "testsupport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QtTest>
#include <memory>

using imaging::AnnotationItem;
using imaging::ImageView;
using imaging::ObjectKind;

namespace {

// One flat colour makes a later stroke or merge show up as a pixel that differs from the fill.
QImage plain(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// An editor on a white 400 × 300 still in its own program folder, shown at 100 %.
struct EditorFixture {
    // The still is written before the editor gets its path, and the path is set before show(),
    // since showing is what loads the picture. Zoom 100 with both scroll bars at 0 gives scene and
    // screen pixels the same size, so drags in the tests can be given in picture coordinates.
    EditorFixture() {
        still = pf.file(QStringLiteral("still.jpg"));
        plain(400, 300, Qt::white).save(still, "JPEG", 95);
        editor = std::make_unique<Timagedisposalform>();
        editor->setPicturePath(still);
        editor->resize(1000, 700);
        editor->show();
        view()->setZoom(100);
        view()->horizontalScrollBar()->setValue(0);
        view()->verticalScrollBar()->setValue(0);
    }
    // The editing permission is set through free functions and outlives the fixture, so it is
    // withdrawn here for the next test. The body runs before the members are destroyed, so the
    // editor still exists when the controls are switched.
    ~EditorFixture() {
        ClearEditAllowed();
        ApplyEditingControls(false);
    }
    ImageView* view() const { return editor->view(); }
    // Finds the button by its object name among the editor's children; the result is null if no
    // child has that name.
    QPushButton* button(const char* name) const {
        return editor->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // QTest mouse events take viewport positions, so scene points are converted at the moment of
    // use, with whatever zoom and scroll apply then.
    QPoint at(double x, double y) const { return view()->mapFromScene(QPointF(x, y)); }
    // Sends press, a move to the midpoint, a move to the end and the release, so the view sees a
    // drag under way and not only its two ends. Both points are in scene coordinates.
    void drag(QPointF from, QPointF to) const {
        QWidget* vp = view()->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, at(from.x(), from.y()));
        QTest::mouseMove(vp, at((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
        QTest::mouseMove(vp, at(to.x(), to.y()));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, at(to.x(), to.y()));
    }
    // Members are built in this order and destroyed in reverse: the folder exists before the
    // editor opens a file in it, and the editor is gone before the prompts and the folder are.
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    QString still;
    std::unique_ptr<Timagedisposalform> editor;
};

// Reads the file again on each call, so the tests judge what is on disk and not the picture held
// by the view.
QColor pixelOf(const QString& path, int x, int y) {
    return QColor(QImage(path).pixel(x, y));
}

// A file that cannot be opened gives an empty array, so "before" and "after" also compare equal
// for a file that is missing both times.
QByteArray md5Of(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5);
}

// Shows the standing editor again on another file, as the main window does for the next still.
void reopenOn(Timagedisposalform* editor, const QString& path) {
    // show() on a visible window does nothing, so the editor is hidden first; the new path must be
    // set before showing, which loads it.
    editor->hide();
    editor->setPicturePath(path);
    editor->show();
}

// Limits instead of an exact red, because JPEG compression shifts the colours of thin strokes.
bool reddish(QColor c) {
    return c.red() > 180 && c.green() < 90 && c.blue() < 90;
}

} // namespace

// Each test builds its own program folder, so settings and pictures on disk do not carry over from
// one test to the next.
class TestImageEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arrowWithLabelAndRulerAreDrawnMergedAndSaved();
    void saveIsRefusedWhileEditingIsOff();
    // QtTest pairs a slot ending in _data with the test of the same name and runs that test once
    // for each row.
    void aPictureThatFailsToLoadLeavesNothingToSave_data();
    void aPictureThatFailsToLoadLeavesNothingToSave();
    void saveKeepsTheQualityAndSendsTheStill();
    void calibrationSetsMillimetresForTheNextRuler();
    void angleAndAreaAreDrawnByClicks();
    void commandsWithoutASelectionSayWhatIsMissing();
    void zoomOutStopsBelowFifty();
    void penSettingsAreRememberedForTheNextStart();
    void closingWithChangesAsks();
    void viewerSaveAsWritesTheChosenFormat_data();
    void viewerSaveAsWritesTheChosenFormat();
};

void TestImageEditor::arrowWithLabelAndRulerAreDrawnMergedAndSaved() {
    EditorFixture f;
    QCOMPARE(f.editor->editedFile(), f.still);
    QCOMPARE(f.view()->picture().size(), QSize(400, 300));
    QCOMPARE(f.view()->tool(), ImageView::Tool::Pan);
    // Permission and controls are two steps: the first grants editing, the second brings the
    // buttons into line with it.
    SetEditAllowed();
    ApplyEditingControls(true);
    QVERIFY(f.button("RzBitBtn41")->isEnabled());

    // Pen colour red for the new objects.
    TpubConfig(f.pf.file(QStringLiteral("ImageSet.ini")))
        .WriteString(QStringLiteral("lcolor"), QStringLiteral("color"), QStringLiteral("clRed"));
    // The new editor is constructed after the ini entry is written, so it can start with the red
    // pen. The old one is destroyed only once the new one is complete.
    f.editor = std::make_unique<Timagedisposalform>();
    f.editor->setPicturePath(f.still);
    f.editor->resize(1000, 700);
    f.editor->show();
    f.view()->setZoom(100);
    f.editor->findChild<QSpinBox*>(QStringLiteral("RzSpinEdit1"))->setValue(4);

    // Answers are queued before the click, because the prompt is opened and answered inside
    // click().
    f.prompts.textAnswers << QStringLiteral("溃疡");
    f.button("RzBitBtn33")->click();
    QCOMPARE(f.prompts.shown.last().caption, QStringLiteral("请输入标注内容"));
    QCOMPARE(f.editor->lastLabelText(), QStringLiteral("溃疡"));
    f.drag(QPointF(40, 40), QPointF(160, 100));
    QCOMPARE(f.view()->objects().size(), 1);
    AnnotationItem* arrow = f.view()->objects().first();
    QCOMPARE(arrow->kind(), ObjectKind::ArrowLabel);
    QCOMPARE(arrow->text(), QStringLiteral("溃疡"));
    // Once the object is drawn the tool falls back to selecting, so a further drag would not draw
    // a second arrow.
    QCOMPARE(f.view()->tool(), ImageView::Tool::ObjectSelect);

    f.button("RzBitBtn36")->click();
    f.drag(QPointF(50, 250), QPointF(350, 250));
    QCOMPARE(f.view()->objects().size(), 2);
    AnnotationItem* ruler = f.view()->objects().last();
    QCOMPARE(ruler->kind(), ObjectKind::Ruler);
    // No calibration has been made, so the length from x = 50 to x = 350 is given in pixels.
    QCOMPARE(ruler->measureLabel(), QStringLiteral("300.0 px"));

    // The next arrow offers the last label as its prompt; cancelling it starts no tool.
    f.button("RzBitBtn33")->click();
    QCOMPARE(f.prompts.shown.last().text, QStringLiteral("溃疡"));
    QCOMPARE(f.view()->tool(), ImageView::Tool::ObjectSelect);

    // The spy is tied to one editor object, so it has to be created after the editor was replaced
    // above.
    QSignalSpy saved(f.editor.get(), &Timagedisposalform::imageFileSaved);
    f.button("RzBitBtn41")->click();
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.first().first().toString(), f.still);
    QVERIFY(f.view()->objects().isEmpty());
    QVERIFY(!f.editor->isModified());
    QVERIFY(reddish(pixelOf(f.still, 200, 250))); // the ruler
    // The arrow runs from (40, 40) to (160, 100), a slope of 0.5, so at x = 130 it passes y = 40 +
    // 90 × 0.5 = 85.
    QVERIFY(reddish(pixelOf(f.still, 130, 85)));  // along the arrow
    // A point away from both objects is still nearly white; exact white is not demanded of a JPEG.
    QCOMPARE(pixelOf(f.still, 200, 150).lightness() > 240, true);
}

void TestImageEditor::saveIsRefusedWhileEditingIsOff() {
    EditorFixture f;
    ClearEditAllowed();
    ApplyEditingControls(false);
    QVERIFY(!f.button("RzBitBtn41")->isEnabled());
    // The object is added directly to the view, so there is an unsaved change although no drawing
    // button was used.
    f.view()->addObject(ObjectKind::Line, QPolygonF({QPointF(0, 10), QPointF(300, 10)}),
                        imaging::ObjectStyle());
    QSignalSpy saved(f.editor.get(), &Timagedisposalform::imageFileSaved);
    // Save() is called directly because click() on a disabled button does nothing; the refusal
    // must come from Save() itself.
    QVERIFY(!f.editor->Save());
    QCOMPARE(saved.count(), 0);
    QVERIFY(pixelOf(f.still, 150, 10).lightness() > 240);
    QCOMPARE(f.view()->objects().size(), 1); // nothing merged either

    // "另存为" still writes the picture elsewhere, merged.
    const QString copy = f.pf.file(QStringLiteral("copy.png"));
    f.prompts.textAnswers << copy;
    f.button("RzBitBtn2")->click();
    QCOMPARE(QImageReader(copy).format(), QByteArray("png"));
    // The line along y = 10 covers this point: dark in the copy, while the still keeps its white.
    QVERIFY(pixelOf(copy, 150, 10).lightness() < 200);
    QVERIFY(pixelOf(f.still, 150, 10).lightness() > 240);
}

void TestImageEditor::aPictureThatFailsToLoadLeavesNothingToSave_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        plain(400, 300, Qt::blue).save(&buffer, "JPEG", 90);
    }
    // The first 300 bytes still begin like a JPEG, but the picture data is incomplete; the next
    // row has no picture signature at all.
    QTest::newRow("truncated JPEG") << jpeg.left(300) << true;
    QTest::newRow("no picture") << QByteArray("not a picture") << true;
    // The content is not used in this row, since the test writes the file only when "exists" is
    // true.
    QTest::newRow("missing file") << QByteArray() << false;
}

void TestImageEditor::aPictureThatFailsToLoadLeavesNothingToSave() {
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    EditorFixture f;
    SetEditAllowed();
    ApplyEditingControls(true);
    // The box and the rotation give the old picture an object, an undo step and an unsaved change,
    // so anything wrongly carried over to the next file would be noticed.
    f.view()->addObject(ObjectKind::Box, QPolygonF({QPointF(10, 10), QPointF(100, 80)}),
                        imaging::ObjectStyle());
    f.view()->rotate90(true);
    QVERIFY(f.button("RzBitBtn41")->isEnabled());
    const QByteArray stillBefore = md5Of(f.still);

    const QString other = f.pf.file(QStringLiteral("other.jpg"));
    if (exists)
        sdtest::WriteFixture(other, content);
    const QByteArray otherBefore = md5Of(other);
    reopenOn(f.editor.get(), other);
    QVERIFY(f.prompts.sawText(QStringLiteral("无法打开图像文件 ") + other));
    // Nothing of the picture before is left to show, undo or save.
    QVERIFY(f.view()->picture().isNull());
    QVERIFY(f.view()->objects().isEmpty());
    QVERIFY(!f.view()->undo());
    QVERIFY(f.editor->editedFile().isEmpty());
    QVERIFY(!f.button("RzBitBtn41")->isEnabled());
    ApplyEditingControls(true); // the main window enabling editing again does not enable it either
    QVERIFY(!f.button("RzBitBtn41")->isEnabled());
    // Editing is allowed at this point, so the refusal comes from having no loaded picture.
    QVERIFY(!f.editor->Save());
    QCOMPARE(md5Of(other), otherBefore);
    // For the missing file this shows that neither opening nor saving created it.
    QCOMPARE(QFileInfo::exists(other), exists);
    QCOMPARE(md5Of(f.still), stillBefore);

    // The next good still opens and can be saved again.
    reopenOn(f.editor.get(), f.still);
    QCOMPARE(f.editor->editedFile(), f.still);
    QCOMPARE(f.view()->picture().size(), QSize(400, 300));
    // The permission given at the start still holds, so loading a good picture enables the button
    // without another call to ApplyEditingControls.
    QVERIFY(f.button("RzBitBtn41")->isEnabled());
}

void TestImageEditor::saveKeepsTheQualityAndSendsTheStill() {
    EditorFixture f;
    // Records the programs that would be started, with their arguments, for the checks below.
    sdtest::RecordingLauncher launcher;
    f.pf.write(QStringLiteral("ferrylink/Ferrylink"), "#!/bin/sh\n");
    QFile::setPermissions(f.pf.file(QStringLiteral("ferrylink/Ferrylink")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The image root is shared station state, so the old value is kept and put back at the end of
    // the test.
    const QString oldRoot = stationValues().TSavePath.local;
    stationValues().TSavePath.local = f.pf.file(QStringLiteral("images"));
    // The still lies below the image root set above; its folder relative to that root becomes the
    // "-s" argument, written with backslashes.
    const QString still = f.pf.file(QStringLiteral("images/2024/03/05/080709123/N1.jpg"));
    QDir().mkpath(QFileInfo(still).absolutePath());
    QVERIFY(plain(400, 300, Qt::white).save(still, "JPEG", 95));
    SetEditAllowed();
    ApplyEditingControls(true);

    reopenOn(f.editor.get(), still);
    f.view()->addObject(ObjectKind::Line, QPolygonF({QPointF(0, 10), QPointF(300, 10)}),
                        imaging::ObjectStyle());
    QVERIFY(f.editor->Save());
    // The still was written at quality 95 and has to be written back at 95, not at some default.
    QCOMPARE(imaging::JpegQualityOfFile(still), 95);
    QCOMPARE(launcher.started.size(), 1);
    QCOMPARE(launcher.started.first().args,
             (QStringList{QStringLiteral("-s"), QStringLiteral("\\2024\\03\\05\\080709123"),
                          QStringLiteral("-f"), still}));

    // A picture outside the image folders is saved and stays here.
    reopenOn(f.editor.get(), f.still);
    f.view()->rotate90(false);
    QVERIFY(f.editor->Save());
    // The count stays at 1 from the earlier save, so this save started nothing.
    QCOMPARE(launcher.started.size(), 1);
    QCOMPARE(QImage(f.still).size(), QSize(300, 400));
    stationValues().TSavePath.local = oldRoot;
}

void TestImageEditor::calibrationSetsMillimetresForTheNextRuler() {
    EditorFixture f;
    // This answer is used only after the drag: the button merely arms a rectangle selection, and
    // its release brings up the question.
    f.prompts.textAnswers << QStringLiteral("50");
    f.button("RzBitBtn40")->click();
    QCOMPARE(f.view()->tool(), ImageView::Tool::RectSelect);
    // Across a 3-4-5 diagonal of 100 pixels, from the lower left to the upper right.
    f.drag(QPointF(100, 180), QPointF(160, 100));
    QVERIFY(f.prompts.sawText(QStringLiteral("请输入实际距离(mm)")));
    QVERIFY(f.prompts.texts().contains(QStringLiteral("50"))); // shown back
    QVERIFY(f.view()->scale().millimetres);
    // The drag spans 60 across and 80 down, so its diagonal is √(3600 + 6400) = 100 pixels, and 50
    // mm / 100 = 0.5 mm per pixel.
    QCOMPARE(f.view()->scale().mmPerPixel, 0.5);
    QVERIFY(!f.view()->hasSelection());
    QCOMPARE(f.view()->tool(), ImageView::Tool::Draw);
    // No button is pressed first: calibration leaves the ruler ready to draw. 100 pixels × 0.5
    // gives 50.00 mm.
    f.drag(QPointF(50, 200), QPointF(150, 200));
    QCOMPARE(f.view()->objects().last()->measureLabel(), QStringLiteral("50.00 mm"));

    // A text that is no distance keeps the scale and disarms the calibration.
    f.prompts.textAnswers << QStringLiteral("abc");
    f.button("RzBitBtn40")->click();
    f.drag(QPointF(10, 10), QPointF(110, 12));
    QVERIFY(f.prompts.sawText(QStringLiteral("不是有效的距离")));
    QCOMPARE(f.view()->scale().mmPerPixel, 0.5);
    // With the calibration disarmed, an ordinary selection drag must ask nothing and must keep its
    // selection, whereas a calibrating drag clears it.
    const int asked = int(f.prompts.shown.size());
    f.button("RzBitBtn19")->click();
    f.drag(QPointF(10, 10), QPointF(60, 60));
    QCOMPARE(int(f.prompts.shown.size()), asked);
    QVERIFY(f.view()->hasSelection());
}

void TestImageEditor::angleAndAreaAreDrawnByClicks() {
    EditorFixture f;
    QWidget* vp = f.view()->viewport();
    f.button("RzBitBtn34")->click();
    // The second click is the vertex: from (100, 50) one arm runs right and the other down, which
    // makes 90°. The third click completes the object.
    for (QPointF p : {QPointF(200, 50), QPointF(100, 50), QPointF(100, 150)}) {
        QTest::mouseMove(vp, f.at(p.x(), p.y()));
        QTest::mouseClick(vp, Qt::LeftButton, {}, f.at(p.x(), p.y()));
    }
    QCOMPARE(f.view()->objects().size(), 1);
    QCOMPARE(f.view()->objects().first()->measureLabel(), QStringLiteral("90.0°"));

    f.button("RzBitBtn38")->click();
    const QList<QPointF> square{QPointF(20, 20), QPointF(60, 20), QPointF(60, 60), QPointF(20, 60)};
    for (int i = 0; i < square.size(); ++i) {
        const QPoint p = f.at(square.at(i).x(), square.at(i).y());
        QTest::mouseMove(vp, p);
        // Single clicks set the first three corners and a double click on the fourth closes the
        // polygon. The square is 40 × 40 = 1600 square pixels; a corner repeated at the same point
        // would not change that.
        if (i + 1 < square.size())
            QTest::mouseClick(vp, Qt::LeftButton, {}, p);
        else
            QTest::mouseDClick(vp, Qt::LeftButton, {}, p);
    }
    QCOMPARE(f.view()->objects().size(), 2);
    AnnotationItem* area = f.view()->objects().last();
    QCOMPARE(area->kind(), ObjectKind::Area);
    QCOMPARE(area->measuredArea(), 1600.0);
}

void TestImageEditor::commandsWithoutASelectionSayWhatIsMissing() {
    EditorFixture f;
    // Without a selection the command only shows its message, and the picture keeps its size.
    f.button("RzBitBtn9")->click();
    QVERIFY(f.prompts.sawText(QStringLiteral("请先择选择要剪切的图像区域!")));
    f.button("RzBitBtn22")->click();
    QVERIFY(f.prompts.sawText(QStringLiteral("请先择选择要复制的图像区域!")));
    QCOMPARE(f.view()->picture().size(), QSize(400, 300));

    // With a selection the crop takes it, and undo brings the whole still back.
    f.button("RzBitBtn19")->click();
    f.drag(QPointF(10, 20), QPointF(110, 70));
    f.button("RzBitBtn9")->click();
    // The selection runs from (10, 20) to (110, 70), which is 100 × 50.
    QCOMPARE(f.view()->picture().size(), QSize(100, 50));
    f.button("RzBitBtn30")->click();
    QCOMPARE(f.view()->picture().size(), QSize(400, 300));
}

void TestImageEditor::zoomOutStopsBelowFifty() {
    EditorFixture f;
    f.view()->setZoom(60);
    // Each step is 50: 60 goes to 10, a further step would give -40 and is not taken, and zooming
    // in returns to 60. The last button sets 100 whatever the zoom was.
    f.button("RzBitBtn4")->click();
    QCOMPARE(f.view()->zoom(), 10.0);
    f.button("RzBitBtn4")->click();
    QCOMPARE(f.view()->zoom(), 10.0);
    f.button("RzBitBtn3")->click();
    QCOMPARE(f.view()->zoom(), 60.0);
    f.button("RzBitBtn31")->click();
    QCOMPARE(f.view()->zoom(), 100.0);
}

void TestImageEditor::penSettingsAreRememberedForTheNextStart() {
    sdtest::ProgramFolder pf;
    {
        // The folder is new and has no ImageSet.ini, so these are the defaults.
        ImageEditorSettings s = ImageEditorSettings::Read();
        QCOMPARE(s.penColour, QColor(0, 128, 0));
        QCOMPARE(s.penWidth, 1);
        QVERIFY(s.openMaximised);
        Timagedisposalform editor;
        // Changing the spin box is enough to store the width; no save call follows.
        editor.findChild<QSpinBox*>(QStringLiteral("RzSpinEdit1"))->setValue(7);
        ImageEditorSettings::WritePenColour(QColor(0x12, 0x34, 0x56));
        ImageEditorSettings::WriteOpenMaximised(false);
        QFont font(QStringLiteral("WenQuanYi Micro Hei"), 21);
        font.setBold(true);
        ImageEditorSettings::WriteFont(font, Qt::blue);
    }
    // The colour is stored as blue, green, red: 0x12, 0x34, 0x56 becomes $00563412.
    QCOMPARE(pf.read(QStringLiteral("ImageSet.ini")).contains("$00563412"), true);
    const ImageEditorSettings s = ImageEditorSettings::Read();
    QCOMPARE(s.penWidth, 7);
    QCOMPARE(s.penColour, QColor(0x12, 0x34, 0x56));
    QVERIFY(!s.openMaximised);
    QCOMPARE(s.font.pointSize(), 21);
    QVERIFY(s.font.bold());
    QCOMPARE(s.fontColour, QColor(Qt::blue));
    // A newly built editor must take over the stored values by itself, not only the settings
    // reader.
    Timagedisposalform next;
    QCOMPARE(next.findChild<QSpinBox*>(QStringLiteral("RzSpinEdit1"))->value(), 7);
    QVERIFY(!next.openMaximised());
}

void TestImageEditor::closingWithChangesAsks() {
    EditorFixture f;
    SetEditAllowed();
    ApplyEditingControls(true);
    f.view()->rotate90(true);
    QVERIFY(f.editor->isModified());
    // Cancel keeps the window open with its change; No, further down, closes it and drops the
    // change.
    f.prompts.buttonAnswers << QMessageBox::Cancel;
    f.button("RzBitBtn42")->click();
    QVERIFY(f.editor->isVisible());
    f.prompts.buttonAnswers << QMessageBox::No;
    f.button("RzBitBtn42")->click();
    QVERIFY(!f.editor->isVisible());
    QCOMPARE(QImage(f.still).size(), QSize(400, 300)); // not saved

    // Showing again loads the still afresh; an unchanged picture closes without a question.
    f.editor->show();
    QVERIFY(!f.editor->isModified());
    // Comparing the number of prompts before and after shows that no question was asked.
    const int asked = int(f.prompts.shown.size());
    f.button("RzBitBtn42")->click();
    QVERIFY(!f.editor->isVisible());
    QCOMPARE(int(f.prompts.shown.size()), asked);
}

void TestImageEditor::viewerSaveAsWritesTheChosenFormat_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("jpg") << QStringLiteral("big.jpg") << QByteArray("jpeg");
    QTest::newRow("png") << QStringLiteral("big.png") << QByteArray("png");
    QTest::newRow("bmp") << QStringLiteral("big.bmp") << QByteArray("bmp");
    // Here the viewer has to add ".jpg" itself, so the file is expected under a name other than
    // the one typed.
    QTest::newRow("no extension is jpg") << QStringLiteral("big") << QByteArray("jpeg");
}

void TestImageEditor::viewerSaveAsWritesTheChosenFormat() {
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    const QString shown = pf.file(QStringLiteral("shown.png"));
    plain(120, 80, Qt::green).save(shown, "PNG");
    // The bytes of the shown file are kept to prove at the end that saving elsewhere leaves it
    // untouched.
    const QByteArray before = pf.read(QStringLiteral("shown.png"));

    TPicBigViesForm viewer;
    QVERIFY(viewer.loadPicture(shown));
    QCOMPARE(viewer.view()->backgroundBrush().color(), QColor(214, 214, 214));
    prompts.textAnswers << pf.file(name);
    viewer.findChild<QPushButton*>(QStringLiteral("RzBitBtn2"))->click();
    // Works out the expected path: "big" has no suffix and becomes "big.jpg", while "big.png"
    // stays as typed.
    const QString written =
        QFileInfo(pf.file(name)).suffix().isEmpty() ? pf.file(name + QStringLiteral(".jpg")) : pf.file(name);
    QImageReader reader(written);
    QCOMPARE(reader.format(), format);
    QCOMPARE(reader.size(), QSize(120, 80));
    QCOMPARE(pf.read(QStringLiteral("shown.png")), before);

    viewer.clearPicture();
    QVERIFY(viewer.view()->picture().isNull());
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestImageEditor)
#include "test_imageeditor.moc"
