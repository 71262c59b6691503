// The imaging layer: measuring and calibration arithmetic, colour texts, picture operations with
// their undo copies, merging objects into the picture, the magic wand, and saving by extension.
#include "reports/imaging/annotation.h"
#include "reports/imaging/colourtext.h"
#include "reports/imaging/imageview.h"
#include "reports/imaging/measure.h"
#include "reports/imaging/pictureops.h"
#include "testsupport.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtTest>

using namespace imaging;

namespace {

// A picture whose every pixel differs, so a rotation or crop shows in the pixels.
QImage gradient(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, (x * 7 + y * 13) % 256));
    return img;
}

// A white picture with a black rectangle of known place, and the place of its dark pixels.
QImage drawnRectangle(QSize size, QRect black) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter(&img).fillRect(black, Qt::black);
    return img;
}

QRect darkBounds(const QImage& img) {
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 64)
                r |= QRect(x, y, 1, 1);
    return r;
}

QRectF boxOf(const AnnotationItem* item) {
    const QPolygonF p = item->scenePoints();
    return QRectF(p.at(0), p.at(1)).normalized();
}

QByteArray jpegBytes(const QImage& img, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(img);
    return bytes;
}

// A small JPEG whose frame header claims the given size: the header is read as a real one, the
// scan data is far too short for it.
QByteArray jpegClaiming(int w, int h) {
    QByteArray bytes = jpegBytes(QImage(16, 16, QImage::Format_RGB32), 90);
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    bytes[sof + 5] = char(h >> 8);
    bytes[sof + 6] = char(h & 0xFF);
    bytes[sof + 7] = char(w >> 8);
    bytes[sof + 8] = char(w & 0xFF);
    return bytes;
}

int countSet(const QImage& mask) {
    int n = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            n += mask.constScanLine(y)[x] ? 1 : 0;
    return n;
}

} // namespace

class TestImaging : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rulerAfterCalibrationReadsMillimetres();
    void calibrationRefusesTextsThatAreNoDistance_data();
    void calibrationRefusesTextsThatAreNoDistance();
    void anglesAndAreasOfKnownFigures_data();
    void anglesAndAreasOfKnownFigures();
    void colourTextsRoundTrip_data();
    void colourTextsRoundTrip();
    void undoRestoresThePixelsAfterRotateAndCrop();
    void marksFollowThePictureAndComeBackWithUndo_data();
    void marksFollowThePictureAndComeBackWithUndo();
    void jpegQualityIsReadFromTheFile_data();
    void jpegQualityIsReadFromTheFile();
    void largePicturesOpenOrSayWhy();
    void mergeDrawsTheObjectsAndRemovesThem();
    void readingStaysLegibleOnAnyPicture_data();
    void readingStaysLegibleOnAnyPicture();
    void magicWandSelectsExactlyOneRegion();
    void copiedSelectionBecomesAMovablePicture();
    void saveWritesTheFormatOfTheExtension_data();
    void saveWritesTheFormatOfTheExtension();
    void failedSaveKeepsTheOriginal();
    void rulerStepsKeepTicksApart();
};

void TestImaging::rulerAfterCalibrationReadsMillimetres() {
    // The operator drags along 100 pixels and types 50 mm: 0.5 mm per pixel.
    const CalibrationResult r =
        Calibrate(CalibrationReference(QPointF(20, 30), QPointF(120, 30)), QStringLiteral("50"));
    QVERIFY(r.ok);
    QCOMPARE(r.scale.mmPerPixel, 0.5);
    QVERIFY(r.scale.millimetres);

    AnnotationItem ruler(ObjectKind::Ruler, QPolygonF({QPointF(10, 10), QPointF(70, 90)}), ObjectStyle(),
                         &r.scale);
    QCOMPARE(ruler.measuredLength(), 100.0);
    QCOMPARE(ruler.measureLabel(), QStringLiteral("50.00 mm"));
    // A 3-4-5 diagonal (500 px) taken as 50 mm: another 500 px line reads 50 mm, not the 62.48 mm
    // the longer side of its box (400 px) would give. Decimals are accepted.
    const CalibrationResult d =
        Calibrate(CalibrationReference(QPointF(400, 300), QPointF(100, 700)), QStringLiteral("50.0"));
    QVERIFY(d.ok);
    QCOMPARE(d.scale.mmPerPixel, 0.1);
    AnnotationItem diagonal(ObjectKind::Ruler, QPolygonF({QPointF(0, 0), QPointF(300, 400)}), ObjectStyle(),
                            &d.scale);
    QCOMPARE(diagonal.measureLabel(), QStringLiteral("50.00 mm"));
    // Before any calibration the label is in pixels.
    AnnotationItem plain(ObjectKind::Ruler, QPolygonF({QPointF(0, 0), QPointF(30, 40)}), ObjectStyle(),
                         nullptr);
    QCOMPARE(plain.measureLabel(), QStringLiteral("50.0 px"));
}

void TestImaging::calibrationRefusesTextsThatAreNoDistance_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("reference");
    QTest::newRow("letters") << QStringLiteral("abc") << 100.0;
    QTest::newRow("negative") << QStringLiteral("-5") << 100.0;
    QTest::newRow("zero") << QStringLiteral("0") << 100.0;
    QTest::newRow("no selection") << QStringLiteral("10") << 0.0;
}

void TestImaging::calibrationRefusesTextsThatAreNoDistance() {
    QFETCH(QString, text);
    QFETCH(double, reference);
    const CalibrationResult r = Calibrate(reference, text);
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
}

void TestImaging::anglesAndAreasOfKnownFigures_data() {
    QTest::addColumn<QPolygonF>("points");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("area");
    QTest::newRow("right angle") << QPolygonF({QPointF(10, 0), QPointF(0, 0), QPointF(0, 10)}) << 90.0
                                 << 50.0;
    QTest::newRow("45 degrees") << QPolygonF({QPointF(10, 0), QPointF(0, 0), QPointF(10, 10)}) << 45.0
                                << 50.0;
    QTest::newRow("straight") << QPolygonF({QPointF(-5, 0), QPointF(0, 0), QPointF(5, 0)}) << 180.0 << 0.0;
    QTest::newRow("120 degrees") << QPolygonF(
                                        {QPointF(1, 0), QPointF(0, 0), QPointF(-0.5, std::sqrt(3.0) / 2)})
                                 << 120.0 << std::sqrt(3.0) / 4;
}

void TestImaging::anglesAndAreasOfKnownFigures() {
    QFETCH(QPolygonF, points);
    QFETCH(double, angle);
    QFETCH(double, area);
    AnnotationItem a(ObjectKind::Angle, points, ObjectStyle(), nullptr);
    QVERIFY(qAbs(a.measuredAngle() - angle) < 1e-9);
    QVERIFY(qAbs(PolygonArea(points) - area) < 1e-9);

    // An L-shaped (concave) polygon in either winding, and its label in square millimetres.
    const QPolygonF l(
        {QPointF(0, 0), QPointF(40, 0), QPointF(40, 10), QPointF(10, 10), QPointF(10, 30), QPointF(0, 30)});
    QCOMPARE(PolygonArea(l), 600.0);
    QPolygonF reversed(l.rbegin(), l.rend());
    QCOMPARE(PolygonArea(reversed), 600.0);
    MeasureScale mm{true, 0.5};
    AnnotationItem areaItem(ObjectKind::Area, l, ObjectStyle(), &mm);
    QCOMPARE(areaItem.measureLabel(), QStringLiteral("150.00 mm²"));
}

void TestImaging::colourTextsRoundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("written");
    QTest::newRow("name, any case") << QStringLiteral("clgreen") << QColor(0, 128, 0)
                                    << QStringLiteral("clGreen");
    QTest::newRow("hex in blue-green-red")
        << QStringLiteral("$000000FF") << QColor(255, 0, 0) << QStringLiteral("clRed");
    QTest::newRow("hex without name")
        << QStringLiteral("$00123456") << QColor(0x56, 0x34, 0x12) << QStringLiteral("$00123456");
    QTest::newRow("decimal") << QStringLiteral("255") << QColor(255, 0, 0) << QStringLiteral("clRed");
    QTest::newRow("system colour falls back") << QStringLiteral("$FF000005") << QColor(1, 2, 3) << QString();
    QTest::newRow("rubbish falls back") << QStringLiteral("greenish") << QColor(1, 2, 3) << QString();
}

void TestImaging::colourTextsRoundTrip() {
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    QFETCH(QString, written);
    const QColor c = ColourFromText(text, QColor(1, 2, 3));
    QCOMPARE(c, colour);
    if (!written.isEmpty()) {
        QCOMPARE(ColourToText(c), written);
        QCOMPARE(ColourFromText(ColourToText(c), Qt::black), colour);
    }
}

void TestImaging::undoRestoresThePixelsAfterRotateAndCrop() {
    ImageView view;
    const QImage original = gradient(64, 40);
    view.setPicture(original);

    view.rotate90(true);
    QCOMPARE(view.picture().size(), QSize(40, 64));
    QCOMPARE(view.picture().pixel(39, 0), original.pixel(0, 0));
    QVERIFY(view.undo());
    QCOMPARE(view.picture(), original);

    view.setSelectionRect(QRectF(10, 5, 20, 15));
    QVERIFY(view.cropToSelection());
    QCOMPARE(view.picture().size(), QSize(20, 15));
    QCOMPARE(view.picture().pixel(0, 0), original.pixel(10, 5));
    QVERIFY(!view.hasSelection());
    // Mouse presses between the operations keep copies of an unchanged picture; undo still goes
    // back one real step.
    view.pushUndo();
    view.pushUndo();
    QVERIFY(view.undo());
    QCOMPARE(view.picture(), original);
    QVERIFY(!view.undo());

    // Grey and gamma are undone the same way; crop without a selection changes nothing.
    view.toGrey();
    view.gamma(2.0);
    QVERIFY(view.undo());
    QVERIFY(view.undo());
    QCOMPARE(view.picture(), original);
    QVERIFY(!view.cropToSelection());
}

void TestImaging::marksFollowThePictureAndComeBackWithUndo_data() {
    QTest::addColumn<QString>("operation");
    QTest::newRow("crop") << QStringLiteral("crop");
    QTest::newRow("rotate clockwise") << QStringLiteral("right");
    QTest::newRow("rotate anticlockwise") << QStringLiteral("left");
    QTest::newRow("merge") << QStringLiteral("merge");
}

void TestImaging::marksFollowThePictureAndComeBackWithUndo() {
    QFETCH(QString, operation);
    // A box drawn exactly round a black rectangle, and a ruler along its top edge.
    const QImage original = drawnRectangle(QSize(640, 480), QRect(100, 100, 400, 300));
    ImageView view;
    view.setPicture(original);
    view.addObject(ObjectKind::Box, QPolygonF({QPointF(100, 100), QPointF(500, 400)}), ObjectStyle());
    view.addObject(ObjectKind::Ruler, QPolygonF({QPointF(100, 100), QPointF(500, 100)}), ObjectStyle());
    view.pushUndo(); // a mouse press before the operation, as in the editor

    if (operation == QLatin1String("crop")) {
        view.setSelectionRect(QRectF(50, 50, 550, 400));
        QVERIFY(view.cropToSelection());
        QCOMPARE(boxOf(view.objects().at(0)), QRectF(50, 50, 400, 300));
    } else if (operation == QLatin1String("merge")) {
        view.mergeObjects();
        QVERIFY(view.objects().isEmpty());
    } else {
        view.rotate90(operation == QLatin1String("right"));
        QCOMPARE(view.picture().size(), QSize(480, 640));
    }
    if (operation != QLatin1String("merge")) {
        // The box still lies round the rectangle, wherever the operation took it.
        QCOMPARE(view.objects().size(), 2);
        QCOMPARE(boxOf(view.objects().at(0)), QRectF(darkBounds(view.picture())));
        QCOMPARE(view.objects().at(1)->measuredLength(), 400.0);
    }

    QVERIFY(view.undo());
    QCOMPARE(view.picture(), original);
    QCOMPARE(view.objects().size(), 2);
    QCOMPARE(view.objects().at(0)->kind(), ObjectKind::Box);
    QCOMPARE(boxOf(view.objects().at(0)), QRectF(100, 100, 400, 300));
    QCOMPARE(view.objects().at(1)->scenePoints(), QPolygonF({QPointF(100, 100), QPointF(500, 100)}));
    QVERIFY(!view.undo());
}

void TestImaging::jpegQualityIsReadFromTheFile_data() {
    QTest::addColumn<int>("quality");
    for (int q : {95, 90, 75, 50, 20, 100})
        QTest::addRow("quality %d", q) << q;
}

void TestImaging::jpegQualityIsReadFromTheFile() {
    QFETCH(int, quality);
    QCOMPARE(JpegQuality(jpegBytes(gradient(64, 48), quality)), quality);
    // Saved again at that quality, the file carries it still; without one, the stills' own quality.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("still.jpg"));
    QVERIFY(SavePicture(gradient(64, 48), path, nullptr, quality));
    QCOMPARE(JpegQualityOfFile(path), quality);
    QVERIFY(SavePicture(gradient(64, 48), path, nullptr));
    QCOMPARE(JpegQualityOfFile(path), kStillJpegQuality);
    // No JPEG, or one cut before its tables, has no quality.
    QVERIFY(SavePicture(gradient(8, 8), dir.filePath(QStringLiteral("p.png")), nullptr));
    QCOMPARE(JpegQualityOfFile(dir.filePath(QStringLiteral("p.png"))), -1);
    QCOMPARE(JpegQuality(jpegBytes(gradient(8, 8), quality).left(20)), -1);
}

void TestImaging::largePicturesOpenOrSayWhy() {
    QTemporaryDir dir;
    // 10000 × 10000 needs 400 MB, more than the image reader allows by default: it opens.
    const QString big = dir.filePath(QStringLiteral("big.jpg"));
    sdtest::WriteFixture(big, jpegClaiming(10000, 10000));
    QString error;
    QCOMPARE(LoadPicture(big, &error).size(), QSize(10000, 10000));
    // Beyond the limit the message names the size, not the reader's "Unable to read image data".
    const QString huge = dir.filePath(QStringLiteral("huge.jpg"));
    sdtest::WriteFixture(huge, jpegClaiming(40000, 30000));
    QVERIFY(LoadPicture(huge, &error).isNull());
    QVERIFY2(error.contains(QStringLiteral("图像太大 (40000 × 30000 像素)")), qPrintable(error));
    // A file cut inside its header, and one that is no picture, say so too.
    const QString cut = dir.filePath(QStringLiteral("cut.jpg"));
    sdtest::WriteFixture(cut, jpegBytes(gradient(64, 48), 90).left(120));
    QVERIFY(LoadPicture(cut, &error).isNull());
    QVERIFY2(error.contains(QStringLiteral("图像数据损坏或文件不完整")), qPrintable(error));
    const QString text = dir.filePath(QStringLiteral("text.jpg"));
    sdtest::WriteFixture(text, "no picture");
    QVERIFY(LoadPicture(text, &error).isNull());
    QVERIFY2(error.contains(QStringLiteral("不是可识别的图像文件")), qPrintable(error));
}

void TestImaging::mergeDrawsTheObjectsAndRemovesThem() {
    ImageView view;
    QImage white(100, 60, QImage::Format_RGB32);
    white.fill(Qt::white);
    view.setPicture(white);
    ObjectStyle red;
    red.pen = Qt::red;
    red.width = 3;
    AnnotationItem* line =
        view.addObject(ObjectKind::Line, QPolygonF({QPointF(10, 30), QPointF(90, 30)}), red);
    // A moved object is drawn where it now stands.
    AnnotationItem* box = view.addObject(ObjectKind::Box, QPolygonF({QPointF(0, 0), QPointF(10, 10)}), red);
    box->moveBy(50, 40);
    QCOMPARE(view.objects(), (QList<AnnotationItem*>{line, box}));

    view.mergeObjects();
    QVERIFY(view.objects().isEmpty());
    const QImage& merged = view.picture();
    for (int x = 15; x <= 85; x += 10)
        QCOMPARE(QColor(merged.pixel(x, 30)), QColor(Qt::red));
    QCOMPARE(QColor(merged.pixel(50, 45)), QColor(Qt::red)); // the box's left edge
    QCOMPARE(QColor(merged.pixel(50, 10)), QColor(Qt::white));
    QCOMPARE(QColor(merged.pixel(5, 5)), QColor(Qt::white)); // where the box stood before the move
    QVERIFY(view.undo());
    QCOMPARE(view.picture(), white);
}

void TestImaging::readingStaysLegibleOnAnyPicture_data() {
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("fontColour");
    QTest::newRow("black font on a black still") << QColor(Qt::black) << QColor(Qt::black);
    QTest::newRow("white font on a white still") << QColor(Qt::white) << QColor(Qt::white);
    QTest::newRow("black font on a white still") << QColor(Qt::white) << QColor(Qt::black);
}

// A ruler's reading merged into the picture must leave pixels that differ from the picture around
// the middle of the ruler, also when the font has the picture's own colour.
void TestImaging::readingStaysLegibleOnAnyPicture() {
    QFETCH(QColor, background);
    QFETCH(QColor, fontColour);
    ImageView view;
    QImage plain(200, 80, QImage::Format_RGB32);
    plain.fill(background);
    view.setPicture(plain);
    ObjectStyle style;
    style.pen = Qt::green;
    style.width = 1;
    style.fontColour = fontColour;
    style.font.setPixelSize(14);
    view.addObject(ObjectKind::Ruler, QPolygonF({QPointF(20, 60), QPointF(180, 60)}), style);
    view.mergeObjects();
    const QImage& merged = view.picture();
    int differing = 0;
    for (int y = 30; y < 58; ++y)
        for (int x = 60; x < 140; ++x)
            differing += QColor(merged.pixel(x, y)) != background ? 1 : 0;
    QVERIFY2(differing > 20, qPrintable(QString::number(differing)));
}

void TestImaging::magicWandSelectsExactlyOneRegion() {
    // Left half red with slight noise, right half blue, and a red island inside the blue half.
    QImage img(60, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            img.setPixel(x, y, x < 30 ? qRgb(200 + (x + y) % 5, 10, 10) : qRgb(10, 10, 200));
    for (int y = 10; y < 15; ++y)
        for (int x = 45; x < 50; ++x)
            img.setPixel(x, y, qRgb(200, 10, 10));

    const QImage mask = MagicWandMask(img, QPoint(3, 3), 10);
    QCOMPARE(countSet(mask), 30 * 40);
    QCOMPARE(mask.constScanLine(12)[47], uchar(0)); // the island is not connected
    QCOMPARE(mask.constScanLine(39)[29], uchar(255));
    QCOMPARE(mask.constScanLine(0)[30], uchar(0));
    // A tolerance below the noise stops at the first differing pixel's neighbours.
    QVERIFY(countSet(MagicWandMask(img, QPoint(3, 3), 0)) < 30 * 40);
    QVERIFY(MagicWandMask(img, QPoint(-1, 3), 10).isNull());

    // Through the view: a click of the wand sets exactly that region as the selection.
    ImageView view;
    view.resize(200, 150);
    view.setPicture(img);
    view.setZoom(100);
    view.setTool(ImageView::Tool::MagicWand);
    view.setWandTolerance(10);
    QSignalSpy changed(&view, &ImageView::selectionChanged);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.mapFromScene(QPointF(47.5, 12.5)));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(view.selectionBounds(), QRect(45, 10, 5, 5));
}

void TestImaging::copiedSelectionBecomesAMovablePicture() {
    ImageView view;
    const QImage original = gradient(50, 50);
    view.setPicture(original);
    QVERIFY(!view.copySelectionToObject());
    view.setSelectionRect(QRectF(5, 5, 10, 10));
    AnnotationItem* item = view.copySelectionToObject();
    QVERIFY(item);
    QVERIFY(!view.hasSelection());
    QVERIFY(item->isSelected());
    QCOMPARE(view.tool(), ImageView::Tool::ObjectSelect);
    QVERIFY(item->flags() & QGraphicsItem::ItemIsMovable);
    item->moveBy(30, 30);
    view.mergeObjects();
    QCOMPARE(view.picture().pixel(36, 36), original.pixel(6, 6));
}

void TestImaging::saveWritesTheFormatOfTheExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("jpg") << QStringLiteral("a.jpg") << QByteArray("jpeg");
    QTest::newRow("upper-case JPG") << QStringLiteral("b.JPG") << QByteArray("jpeg");
    QTest::newRow("png") << QStringLiteral("c.png") << QByteArray("png");
    QTest::newRow("bmp") << QStringLiteral("d.bmp") << QByteArray("bmp");
}

void TestImaging::saveWritesTheFormatOfTheExtension() {
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QString error;
    QVERIFY2(SavePicture(gradient(32, 16), path, &error), qPrintable(error));
    QImageReader reader(path);
    QCOMPARE(reader.format(), format);
    QCOMPARE(reader.size(), QSize(32, 16));
    QVERIFY(!SavePicture(gradient(4, 4), dir.filePath(QStringLiteral("e.xyz")), &error));
    QVERIFY(!error.isEmpty());
}

void TestImaging::failedSaveKeepsTheOriginal() {
    // A file size limit makes the write fail half way, as a full disk would.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("still.bmp"));
    QVERIFY(SavePicture(gradient(8, 8), path, nullptr));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    QString error;
    bool saved = true;
    {
        sdtest::FileSizeLimit limit(16 * 1024);
        saved = SavePicture(gradient(400, 300), path, &error);
    }

    QVERIFY(!saved);
    QVERIFY(!error.isEmpty());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("still.bmp")});
}

void TestImaging::rulerStepsKeepTicksApart() {
    QCOMPARE(RulerStep(100, 50), 50);
    QCOMPARE(RulerStep(25, 50), 200);
    QCOMPARE(RulerStep(1000, 50), 5);
}

QTEST_MAIN(TestImaging)
#include "test_imaging.moc"
