/*
 * Checks how picture tiles draw themselves and how the strip fills, lays out, marks, exchanges and
 * deletes them. The tile tests render a widget into an image and read single pixels, while the
 * strip tests write small JPEGs into a temporary folder, load them through a StripWindow and then
 * look at the tiles, the files on disk and the emitted signals. Plain colours identify the
 * pictures, so a test can tell which one a tile shows after JPEG coding and scaling. Each test
 * builds its own folder and window. Where a prompt or a program start is expected, the recording
 * object is created before the strip acts.
 */
#include "capture/capturefiles.h"
#include "capture/imagepanelrvn.h"
#include "capture/imagestrip.h"
#include "testsupport.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QImage solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(c);
    return img;
}

// Paints the widget straight into an image, so a test sees the present state without waiting for a
// paint event. The magenta ground makes pixels the widget leaves unpainted stand out.
QImage render(QWidget& w) {
    QImage out(w.size(), QImage::Format_RGB32);
    out.fill(Qt::magenta);
    w.render(&out);
    return out;
}

// Left half red, right half blue: which side is which survives any scaling.
QImage halves(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            img.setPixelColor(x, y, Qt::blue);
    return img;
}

// Samples one pixel in the middle of each half, away from the blurred border between the colours.
// The limits 200 and 60 leave room for JPEG and scaling losses. A null image counts as a mismatch,
// so a picture that could not be read fails the check.
bool redLeftBlueRight(const QImage& img) {
    if (img.isNull())
        return false;
    const QColor l = img.pixelColor(img.width() / 4, img.height() / 2);
    const QColor r = img.pixelColor(img.width() * 3 / 4, img.height() / 2);
    return l.red() > 200 && l.blue() < 60 && r.blue() > 200 && r.red() < 60;
}

// Creates the missing parent folders first, because QImage::save does not. A failed QVERIFY
// returns only from this helper: the test is marked as failed but its remaining lines still run.
void writeJpeg(const QString& path, QColor c) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(solid(64, 48, c).save(path, "JPG"));
}

// A window with the two strip boxes, a status pane and a tile menu.
struct StripWindow {
    StripWindow(int capacity = 70) {
        // The scroll areas, label and menu are children of window and are deleted with it, so the
        // raw pointers below are valid only as long as this struct lives.
        window.resize(900, 600);
        row = new QScrollArea(&window);
        row->setObjectName("ImageBox_Left");
        row->setWidget(new QWidget);
        row->setGeometry(0, 0, 900, 160);
        grid = new QScrollArea(&window);
        grid->setObjectName("Image_box");
        grid->setWidget(new QWidget);
        grid->setGeometry(0, 160, 702, 400);
        status = new QLabel(&window);
        menu = new QMenu(&window);
        // The menu already holds one action when the strip receives it.
        // deleteRestoreAndDeleteAtSave expects this text once, in fourth place among the strip's
        // own items.
        menu->addAction("删除图片");
        strip = new TImageStrip(row, grid, capacity, &window);
        strip->setStatusPane(status);
        strip->setMenu(menu);
        window.show();
    }
    QWidget window;
    QScrollArea* row;
    QScrollArea* grid;
    QLabel* status;
    QMenu* menu;
    TImageStrip* strip;
};

} // namespace

class TestImageStrip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pictureFitsByOrientation_data();
    void pictureFitsByOrientation();
    void emptyTileShowsColourCaptionAndFrame();
    void printMarkShowsAtOnce();
    void hoverWindowPlace_data();
    void hoverWindowPlace();
    void reloadShowsStillsWithCaptions();
    void reloadBeyondCapacityShowsTheFirstAndTells();
    void gridPlacesTheEighthTile();
    void fullStripRefusesExternalStill();
    void importedStillGetsOwnNameAndUpload();
    void deleteRestoreAndDeleteAtSave();
    void dropExchangesTwoStripTiles();
    void tilesKeepSmallCopiesAndReadTheWholeFile();
    void printMarksStopAtSixteen();
};

void TestImageStrip::pictureFitsByOrientation_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("drawn");
    // Scaled to the tile's width, the height is 137 * 480 / 640 = 102.75, rounded to 103. The 34
    // rows left over are split, which puts the top at 17. The 3:4 row is the same sum with the
    // axes exchanged.
    QTest::newRow("4:3") << QSize(640, 480) << QRect(0, 17, 137, 103);
    QTest::newRow("square") << QSize(300, 300) << QRect(0, 0, 137, 137);
    QTest::newRow("3:4") << QSize(480, 640) << QRect(17, 0, 103, 137);
    // A picture without a size has no ratio to keep, so the whole tile is expected instead of a
    // division by zero.
    QTest::newRow("empty") << QSize(0, 0) << QRect(0, 0, 137, 137);
}

void TestImageStrip::pictureFitsByOrientation() {
    QFETCH(QSize, picture);
    QFETCH(QRect, drawn);
    QCOMPARE(TilePictureRect(QSize(137, 137), picture), drawn);
}

void TestImageStrip::emptyTileShowsColourCaptionAndFrame() {
    TIMagePanelRVN tile;
    tile.setParentColor(false);
    tile.setColor(Qt::white);
    tile.resize(137, 137);
    tile.setCaption("WWWW");
    const QImage img = render(tile);
    QCOMPARE(img.pixelColor(60, 40), QColor(Qt::white));
    QCOMPARE(img.pixelColor(0, 0), QColor(Qt::black));  // the edge line
    QCOMPARE(img.pixelColor(2, 60), QColor(Qt::white)); // frame in the tile's colour without the mark
    // Looks for a single dark pixel in the caption band at the bottom of the tile. Exact glyph
    // shapes would depend on the installed fonts.
    bool captionInk = false;
    // The break below leaves only the inner loop, so the flag in this condition is what ends the
    // search.
    for (int y = 110; y < 135 && !captionInk; ++y)
        for (int x = 40; x < 100; ++x)
            if (img.pixelColor(x, y).lightness() < 128) {
                captionInk = true;
                break;
            }
    QVERIFY(captionInk);
}

void TestImageStrip::printMarkShowsAtOnce() {
    QWidget host;
    auto* tile = new TIMagePanelRVN(&host);
    tile->setGeometry(0, 0, 137, 137);
    tile->setPicture(solid(40, 30, Qt::gray));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    tile->setPrint(true);
    // A 4:3 picture covers rows 17 to 119 of this tile over its full width, so (1, 60) lies within
    // the picture's area. Blue there means that the mark's frame wins over the picture.
    QCOMPARE(render(*tile).pixelColor(1, 60), QColor(Qt::blue));
    tile->setSideColor(Qt::red);
    QCOMPARE(render(*tile).pixelColor(2, 60), QColor(Qt::red));
    tile->setPrint(false);
    // Compared with red, the last side colour, since blue would no longer be there even if the
    // mark had stayed.
    QVERIFY(render(*tile).pixelColor(1, 60) != QColor(Qt::red));
}

void TestImageStrip::hoverWindowPlace_data() {
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("room to the left") << QPoint(500, 600) << QPoint(190, 190);
    // The cursor is at the same height as in the row above. With no room on the left, x stops at 0
    // and the window also goes higher, to 90 instead of 190.
    QTest::newRow("against the left edge") << QPoint(200, 600) << QPoint(0, 90);
}

void TestImageStrip::hoverWindowPlace() {
    QFETCH(QPoint, cursor);
    QFETCH(QPoint, at);
    QCOMPARE(HoverWindowPosition(cursor, 400, 300), at);
    TIMagePanelRVN tile;
    // With the static position off, the window has to land where HoverWindowPosition puts it for
    // this cursor, which the position checks below compare.
    tile.setDynamicsViewFormUseStaticPostion(false);
    tile.showHover(cursor);
    QVERIFY(!tile.hoverWindow()->isVisible()); // no picture, no window
    tile.setPicture(solid(40, 30, Qt::gray));
    tile.showHover(cursor);
    QVERIFY(tile.hoverWindow()->isVisible());
    QCOMPARE(tile.hoverWindow()->pos(), at);
    QCOMPARE(tile.hoverWindow()->size(), QSize(400, 300));
    tile.hideHover();
    QVERIFY(!tile.hoverWindow()->isVisible());
    // Hidden, it keeps no window-system window (nor its pixels); the next hover makes one again.
    QVERIFY(!tile.hoverWindow()->windowHandle());
    tile.showHover(cursor);
    QVERIFY(tile.hoverWindow()->isVisible() && tile.hoverWindow()->windowHandle());
    QCOMPARE(tile.hoverWindow()->pos(), at);
    tile.hideHover();
}

void TestImageStrip::reloadShowsStillsWithCaptions() {
    QTemporaryDir dir;
    // These three names must not become tiles: the load below places one still although four JPEGs
    // are in the folder.
    for (const char* n : {"RPT1.jpg", "bz.jpg", "xbz1.jpg"})
        writeJpeg(dir.filePath(n), Qt::black);
    writeJpeg(dir.filePath("2024[T00_01_05].jpg"), Qt::red);
    StripWindow w;
    const auto r = w.strip->LoadStudyThumbnails(dir.path());
    QCOMPARE(r.placed, 1);
    QCOMPARE(w.strip->StripTileCount, 1);
    TIMagePanelRVN* t = w.strip->StripTiles[0];
    // The caption comes from the brackets in the file name: T00_01_05 loses its T and the
    // underscores become colons.
    QCOMPARE(t->Caption(), QString("00:01:05"));
    QCOMPARE(t->imagepath(), dir.filePath("2024[T00_01_05].jpg"));
    QCOMPARE(t->toolTip(), QString("第 1 幅"));
    // The first tile starts 2 pixels in. Later ones follow at steps of 139, as
    // gridPlacesTheEighthTile checks.
    QCOMPARE(t->geometry(), QRect(2, 0, 137, 137));
    QVERIFY(t->HasPicture());
    QCOMPARE(w.strip->Files(), QStringList{dir.filePath("2024[T00_01_05].jpg")});
    w.strip->ClearThumbnails();
    QCOMPARE(w.strip->StripTileCount, 0);
    QVERIFY(w.strip->Files().isEmpty());
}

void TestImageStrip::reloadBeyondCapacityShowsTheFirstAndTells() {
    QTemporaryDir dir;
    for (int i = 1; i <= 5; ++i)
        writeJpeg(dir.filePath(QString("NJ%1[n%1].jpg").arg(i)), Qt::gray);
    // Created before the load, because the message about the stills left out comes up during
    // LoadStudyThumbnails.
    sdtest::ScriptedPrompts prompts;
    StripWindow w(3);
    const auto r = w.strip->LoadStudyThumbnails(dir.path());
    QCOMPARE(r.placed, 3);
    QCOMPARE(r.leftOut, 2);
    QCOMPARE(w.strip->StripTileCount, 3);
    // With room for three of five stills, the first three by name are kept, so the last tile holds
    // NJ3 and two are reported as left out.
    QVERIFY(w.strip->StripTiles[2]->imagepath().endsWith("NJ3[n3].jpg"));
    QVERIFY(prompts.sawText("后 2 幅未显示"));
}

void TestImageStrip::gridPlacesTheEighthTile() {
    QTemporaryDir dir;
    for (int i = 0; i < 10; ++i)
        writeJpeg(dir.filePath(QString("NJ%1[n%1].jpg").arg(i)), Qt::gray);
    StripWindow w;
    // Without scroll bar and frame the viewport is exactly 700 wide, which the numbers below rely
    // on. At 139 per tile, 700 / 139 gives five tiles in a row.
    w.grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w.grid->setFrameShape(QFrame::NoFrame);
    w.grid->resize(700, 400);
    w.strip->LoadStudyThumbnails(dir.path());
    w.strip->LayoutStrip(false);
    QCOMPARE(w.strip->StripTiles[7]->parentWidget(), w.grid->widget());
    // Index 7 is the third tile of the second row: x = 2 * 139 = 278 and y = 1 * 139. Unlike the
    // single row, the grid has no offset of 2.
    QCOMPARE(w.strip->StripTiles[7]->pos(), QPoint(278, 139));
    QVERIFY(w.status->text().startsWith("width=700 幅/行=5"));
    w.strip->LayoutStrip(true);
    // Changing the layout moves the same tiles to the other box's widget, so their parent changes
    // along with their position.
    QCOMPARE(w.strip->StripTiles[7]->parentWidget(), w.row->widget());
    QCOMPARE(w.strip->StripTiles[7]->pos(), QPoint(2 + 7 * 139, 0));
}

void TestImageStrip::fullStripRefusesExternalStill() {
    QTemporaryDir dir;
    writeJpeg(dir.filePath("a.jpg"), Qt::gray);
    sdtest::ScriptedPrompts prompts;
    StripWindow w(1);
    QVERIFY(w.strip->AddExternalStill(dir.filePath("a.jpg")));
    QVERIFY(w.strip->StripTiles[0]->Caption().isEmpty());
    // The strip holds one tile and is full. The refusal must show the message and leave the count
    // alone, and a captured still below is turned away in the same way, with a null tile.
    QVERIFY(!w.strip->AddExternalStill(dir.filePath("a.jpg")));
    QVERIFY(prompts.sawText("图像采集已满"));
    QCOMPARE(w.strip->StripTileCount, 1);
    QVERIFY(!w.strip->AppendCapturedStill(dir.filePath("a.jpg"), "2"));
}

void TestImageStrip::importedStillGetsOwnNameAndUpload() {
    sdtest::ProgramFolder pf;
    sdtest::RecordingLauncher launcher;
    sdtest::FakeClock clock;
    pf.write("Ferrylink/Ferrylink", "#!/bin/sh\n");
    // Gives the script the owner's execute right, which a file needs before it can be started as a
    // program.
    QFile::setPermissions(pf.file("Ferrylink/Ferrylink"), QFile::ReadOwner | QFile::ExeOwner);
    writeJpeg(pf.file("outside.jpg"), Qt::gray);
    StripWindow w;
    const QString rel = "\\2024\\03\\05\\080709123";
    // The same file is imported twice under the same base name, so the second copy has to take _2
    // instead of overwriting the first. The blanks around the prefix do not reach the file name.
    QVERIFY(w.strip->AddImportedStill(pf.file("outside.jpg"), pf.file("images"), rel, " NJ "));
    QVERIFY(w.strip->AddImportedStill(pf.file("outside.jpg"), pf.file("images"), rel, " NJ "));
    const QString folder = pf.file("images/2024/03/05/080709123");
    QCOMPARE(w.strip->Files(),
             (QStringList{folder + "/NJ20240305080709.jpg", folder + "/NJ20240305080709_2.jpg"}));
    QVERIFY(QFileInfo::exists(folder + "/NJ20240305080709_2.jpg"));
    QCOMPARE(launcher.started.size(), 2);
    // The upload gets the examination folder with its backslashes unchanged, while the file is
    // given by its full local path with slashes.
    QCOMPARE(launcher.started[1].args, (QStringList{"-s", rel, "-f", folder + "/NJ20240305080709_2.jpg"}));
}

void TestImageStrip::deleteRestoreAndDeleteAtSave() {
    sdtest::ProgramFolder pf;
    sdtest::RecordingLauncher launcher;
    pf.write("Ferrylink/Ferrylink", "#!/bin/sh\n");
    QFile::setPermissions(pf.file("Ferrylink/Ferrylink"), QFile::ReadOwner | QFile::ExeOwner);
    // Green stands for the recycle picture, so it cannot be mistaken for the red and blue stills.
    writeJpeg(RecyclePicturePath(), Qt::green);
    const QString folder = pf.file("images/2024/03/05/s");
    writeJpeg(folder + "/NJ1[n1].jpg", Qt::red);
    writeJpeg(folder + "/NJ2[n2].jpg", Qt::blue);
    StripWindow w;
    w.strip->LoadStudyThumbnails(folder);
    QSignalSpy marked(w.strip, &TImageStrip::stillMarked);

    TIMagePanelRVN* first = w.strip->StripTiles[0];
    w.strip->SelectTile(first);
    QCOMPARE(w.strip->Selection.SelectedTilePath, folder + "/NJ1[n1].jpg");
    // Deleting only marks: the tile shows the recycle picture and stillMarked reports the path
    // with true, but the file stays on disk until DeleteStills.
    w.strip->DeleteSelected();
    QVERIFY(first->Delete());
    QVERIFY(first->Picture().pixelColor(10, 10).green() > 200); // the recycle picture
    QVERIFY(QFileInfo::exists(folder + "/NJ1[n1].jpg"));
    QCOMPARE(marked.size(), 1);
    QCOMPARE(marked[0], (QVariantList{folder + "/NJ1[n1].jpg", true}));
    w.strip->RestoreSelected();
    // Restoring takes the mark away, brings the still's own picture back and reports the same path
    // with false.
    QVERIFY(!first->Delete());
    QVERIFY(first->Picture().pixelColor(10, 10).red() > 200);
    QCOMPARE(marked[1], (QVariantList{folder + "/NJ1[n1].jpg", false}));

    // Reloaded, the tiles of the stills still marked show so again.
    w.strip->SelectTile(w.strip->StripTiles[1]);
    w.strip->DeleteSelected();
    w.strip->ClearThumbnails();
    w.strip->LoadStudyThumbnails(folder);
    w.strip->ShowMarkedForDeletion({folder + "/NJ2[n2].jpg"});
    QVERIFY(!w.strip->StripTiles[0]->Delete());
    QVERIFY(w.strip->StripTiles[1]->Delete());
    QVERIFY(w.strip->StripTiles[1]->Picture().pixelColor(10, 10).green() > 200);

    // The save deletes what the record marked, here and on the file service.
    QVERIFY(w.strip->DeleteStills({folder + "/NJ2[n2].jpg"}, "\\2024\\03\\05\\s").isEmpty());
    QVERIFY(QFileInfo::exists(folder + "/NJ1[n1].jpg"));
    QVERIFY(!QFileInfo::exists(folder + "/NJ2[n2].jpg"));
    // One start in all, so marking and restoring above launched nothing. The arguments are those
    // of an upload followed by -o d.
    QCOMPARE(launcher.started.size(), 1);
    QCOMPARE(launcher.started[0].args, (QStringList{"-s", "\\2024\\03\\05\\s", "-f", folder + "/NJ2[n2].jpg", "-o", "d"}));
    QVERIFY(!w.strip->StripTiles[1]->Delete());

    // The menu's restore item is only for strip tiles.
    w.strip->Selection.SelectedTileIsPrint = true;
    // Emitted by hand, so the strip updates its menu items without a popup opening and waiting for
    // input.
    emit w.menu->aboutToShow();
    QVERIFY(!w.strip->actRestore->isEnabled());
    const QStringList texts = [&] {
        QStringList t;
        for (QAction* a : w.menu->actions())
            t << a->text();
        return t;
    }();
    QCOMPARE(texts, (QStringList{"打印图片", "放大查看图片", "图片另存为", "删除图片", "还原删除的图片",
                                 "图像处理"}));
}

void TestImageStrip::dropExchangesTwoStripTiles() {
    QTemporaryDir dir;
    writeJpeg(dir.filePath("NJ1[n1].jpg"), Qt::red);
    writeJpeg(dir.filePath("NJ2[n2].jpg"), Qt::blue);
    StripWindow w;
    w.strip->LoadStudyThumbnails(dir.path());
    TIMagePanelRVN* a = w.strip->StripTiles[0];
    TIMagePanelRVN* b = w.strip->StripTiles[1];
    // The first argument is the tile dropped on, the second the one dragged. Path, caption and
    // picture travel together, so a takes the caption 2 from the brackets of the second file.
    w.strip->DropOnStripTile(a, b);
    QCOMPARE(a->imagepath(), dir.filePath("NJ2[n2].jpg"));
    QCOMPARE(a->Caption(), QString("2"));
    QCOMPARE(b->imagepath(), dir.filePath("NJ1[n1].jpg"));
    QVERIFY(b->Picture().pixelColor(5, 5).red() > 200);

    TIMagePanelRVN outside;
    QSignalSpy spy(w.strip, &TImageStrip::droppedOutside);
    // The target is no strip tile here, so the strip changes nothing itself and leaves the drop to
    // whoever listens to droppedOutside.
    w.strip->DropOnStripTile(&outside, a);
    QCOMPARE(spy.size(), 1);
    w.strip->DropOnStripTile(a, &outside); // a print tile dropped on the strip changes nothing
    QCOMPARE(a->imagepath(), dir.filePath("NJ2[n2].jpg"));
}

void TestImageStrip::tilesKeepSmallCopiesAndReadTheWholeFile() {
    QTemporaryDir dir;
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    const QString loaded = dir.filePath("NJ1[n1].jpg");
    QVERIFY(halves(960, 540).save(loaded, "JPG"));
    StripWindow w;
    w.strip->LoadStudyThumbnails(dir.path());
    TIMagePanelRVN* t = w.strip->StripTiles[0];
    // Three sizes are kept apart: PictureSize tells the file's true size, DisplayPicture is the
    // small copy (137 * 540 / 960 = 77 high), and Picture reads the whole file.
    QCOMPARE(t->PictureSize(), QSize(960, 540));
    QCOMPARE(t->DisplayPicture().size(), QSize(137, 77));
    QCOMPARE(t->Picture().size(), QSize(960, 540));
    QVERIFY(redLeftBlueRight(t->Picture()));

    // Save as writes the whole picture.
    w.strip->SelectTile(t);
    // The answer has no extension. The check below finds the file as copy.jpg, so saving adds it.
    prompts.textAnswers << dir.filePath("copy");
    w.strip->SaveSelectedAs(nullptr);
    QCOMPARE(QImage(dir.filePath("copy.jpg")).size(), QSize(960, 540));

    // The hover window gets the picture at its own size and lets go of it between hovers.
    t->setDynamicsViewFormUsed(true);
    t->showHover(QPoint(500, 600));
    // The 16:9 picture is stretched to the window's 400 by 300. The left and right test still
    // holds, because it does not depend on the aspect ratio.
    QCOMPARE(t->hoverWindow()->FdImg->pixmap().size(), QSize(400, 300));
    QVERIFY(redLeftBlueRight(t->hoverWindow()->FdImg->pixmap().toImage()));
    t->hideHover();
    QVERIFY(t->hoverWindow()->FdImg->pixmap().isNull());

    // A print tile takes the picture over without reading it and still gives it whole.
    TIMagePanelRVN printTile;
    printTile.resize(90, 90);
    printTile.setPictureData(t->pictureData());
    QCOMPARE(printTile.Picture().size(), QSize(960, 540));

    // A captured still: its tile-sized copy is kept, the saved picture is read back from the file.
    const QString captured = dir.filePath("NJ2[n2].jpg");
    const QImage picture = halves(960, 540);
    QVERIFY(picture.save(captured, "JPG"));
    const QImage thumbnail = picture.scaled(137, 77, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The true size is passed along with the thumbnail, since 137 by 77 alone would not tell it.
    TIMagePanelRVN* c = w.strip->AppendCapturedStill(captured, "2", picture.size(), thumbnail);
    QVERIFY(c);
    QCOMPARE(c->DisplayPicture().size(), QSize(137, 77));
    QCOMPARE(c->Picture().size(), QSize(960, 540));

    // The file goes: the tile still paints, also larger than its copy, and hovers from its copy,
    // which then stands for the picture.
    QVERIFY(QFile::remove(loaded));
    // One side is smaller and one larger than the 137-pixel copy, so painting has to work for
    // shrinking and for enlarging.
    for (const int side : {120, 300}) {
        t->resize(side, side);
        // Cuts out the picture's own area first, so that the samples are taken from the picture
        // and not from the tile around it.
        QVERIFY(redLeftBlueRight(render(*t).copy(TilePictureRect(t->size(), t->PictureSize()))));
    }
    QVERIFY(redLeftBlueRight(t->Picture()));
    t->showHover(QPoint(500, 600));
    QCOMPARE(t->hoverWindow()->FdImg->pixmap().size(), QSize(400, 300));
    t->hideHover();
    QVERIFY(
        redLeftBlueRight(render(printTile).copy(TilePictureRect(printTile.size(), printTile.PictureSize()))));
}

void TestImageStrip::printMarksStopAtSixteen() {
    QTemporaryDir dir;
    // Two digits with a leading zero keep the order by name equal to the order by number, so NJ16
    // is the seventeenth tile.
    for (int i = 0; i < 17; ++i)
        writeJpeg(dir.filePath(QString("NJ%1.jpg").arg(i, 2, 10, QChar('0'))), Qt::gray);
    sdtest::ScriptedPrompts prompts;
    StripWindow w;
    w.strip->LoadStudyThumbnails(dir.path());
    for (int i = 0; i < 17; ++i)
        w.strip->ToggleTilePrintMark(w.strip->StripTiles[i]);
    QCOMPARE(w.strip->MarkedPrintCount(), 16);
    // The refused tile must stay unmarked as well; a mark without a place in the count would let
    // the two disagree.
    QVERIFY(!w.strip->StripTiles[16]->print());
    QVERIFY(prompts.sawText("超出系统充许的16幅图的范围"));
    // Toggling a marked tile takes its mark off, which must work at the limit too, or no place
    // could be freed.
    w.strip->ToggleTilePrintMark(w.strip->StripTiles[0]);
    QCOMPARE(w.strip->MarkedPrintCount(), 15);
}

// Supplies main with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestImageStrip)
#include "test_imagestrip.moc"
