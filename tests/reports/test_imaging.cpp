// The imaging layer: measuring and calibration arithmetic, colour texts, picture operations with
// their undo copies, merging objects into the picture, the magic wand, and saving by extension.
#include "reports/imaging/annotation.h"
#include "reports/imaging/colourtext.h"
#include "reports/imaging/imageview.h"
#include "reports/imaging/measure.h"
#include "reports/imaging/pictureops.h"
#include "testsupport.h"

#include <QImageReader>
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
    // The operator drags a narrow strip along 100 pixels and types 50 mm: 0.5 mm per pixel.
    const CalibrationResult r = Calibrate(CalibrationReference(QRectF(20, 30, 100, 4)), QStringLiteral("50"));
    QVERIFY(r.ok);
    QCOMPARE(r.scale.mmPerPixel, 0.5);
    QVERIFY(r.scale.millimetres);

    AnnotationItem ruler(ObjectKind::Ruler, QPolygonF({QPointF(10, 10), QPointF(70, 90)}), ObjectStyle(),
                         &r.scale);
    QCOMPARE(ruler.measuredLength(), 100.0);
    QCOMPARE(ruler.measureLabel(), QStringLiteral("50.00 mm"));
    // A vertical strip calibrates the same way; decimals are accepted.
    const CalibrationResult v = Calibrate(CalibrationReference(QRectF(0, 0, 3, 200)), QStringLiteral("12.5"));
    QVERIFY(v.ok);
    QCOMPARE(v.scale.mmPerPixel, 0.0625);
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
