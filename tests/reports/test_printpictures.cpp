// The print-picture rules without widgets: where picked, confirmed and imported pictures go, the
// gap check, the report picture files a clear may remove, the import's format names, the marker
// positions and the caption word list with its encoding.
#include "reports/printpictures.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Tiles given by number are filled.
QVector<bool> filled(std::initializer_list<int> tiles) {
    // Tile numbers count from 1 and the vector from 0, so tile 4 sets v[3]; numbers must lie
    // within 1 to 16. filled({}) gives sixteen empty tiles, which is not the same input as an
    // empty vector.
    QVector<bool> v(16, false);
    for (int n : tiles)
        v[n - 1] = true;
    return v;
}

// Both ends are included: range(1, 13) leaves tiles 14, 15 and 16 empty.
QVector<bool> range(int from, int to) {
    QVector<bool> v(16, false);
    for (int n = from; n <= to; ++n)
        v[n - 1] = true;
    return v;
}

// A file that can't be opened reads as no bytes, so a comparison with expected content fails there
// instead of needing its own check.
QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data fills a table first, and the slot
// of the same name without the suffix then runs once for each row, fetching columns by name, so
// the names and types in QFETCH must match those in addColumn. Tests that touch the disk make
// their own QTemporaryDir, so no test depends on files left by another.
class TestPrintPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pickAndConfirmFillGapsInOrder();
    void importRunsOnFromTileToTile_data();
    void importRunsOnFromTileToTile();
    void gapAmongTheFilledTiles_data();
    void gapAmongTheFilledTiles();
    void clearRemovesOnlyTheExaminationsOwnFile_data();
    void clearRemovesOnlyTheExaminationsOwnFile();
    void emptyPictureRemovesTheFile();
    void formatFromTheFirstTwoBytes_data();
    void formatFromTheFirstTwoBytes();
    void convertedNamesAreUnique();
    void markerPositionsFromTheRecord();
    void captionListKeepsItsEncoding_data();
    void captionListKeepsItsEncoding();
    void codePageListThatReadsAsUtf8();
    void newCaptionsAndDefaults();
};

void TestPrintPictures::pickAndConfirmFillGapsInOrder() {
    // The result is a tile number counted from 1, which leaves 0 free to mean that all sixteen are
    // full.
    QCOMPARE(FirstEmptyPrintTile(filled({})), 1);
    QCOMPARE(FirstEmptyPrintTile(filled({1, 2, 4})), 3);
    QCOMPARE(FirstEmptyPrintTile(range(1, 16)), 0);
    QCOMPARE(FirstEmptyPrintTile({}), 1); // fewer than 16 given: the rest are empty

    using Pairs = QList<QPair<int, int>>;
    // Marked strip tiles 0, 3, 5 into empty tiles 1, 2, 3.
    QCOMPARE(PlaceMarkedStills(filled({}), {0, 3, 5}), (Pairs{{0, 1}, {3, 2}, {5, 3}}));
    // Tile 2 full: the second marked tile is passed over and tile 2 stays the target, so the third
    // marked tile is passed over as well.
    QCOMPARE(PlaceMarkedStills(filled({2}), {0, 3, 5}), (Pairs{{0, 1}}));
    // A filled tile 1 places nothing.
    QCOMPARE(PlaceMarkedStills(filled({1}), {0, 1, 2}), Pairs{});
    // Never more than sixteen.
    QList<int> many;
    // Twenty marked strip tiles, 0 to 19, compete for sixteen print tiles. Strip tiles count from
    // 0 and print tiles from 1, so the last pair placed is 15 into 16, and strip tiles 16 to 19
    // get no pair.
    for (int i = 0; i < 20; ++i)
        many << i;
    const Pairs all = PlaceMarkedStills(filled({}), many);
    QCOMPARE(all.size(), 16);
    QCOMPARE(all.last(), qMakePair(15, 16));
}

// A target of 0 means that no print tile is left for the file, and it then has to go to the strip.
// toStrip is not simply the opposite of having a tile: in the first row the files aimed at 15 and
// 16 have it set too.
void TestPrintPictures::importRunsOnFromTileToTile_data() {
    QTest::addColumn<QVector<bool>>("tiles");
    QTest::addColumn<int>("files");
    QTest::addColumn<QList<int>>("targets");
    QTest::addColumn<QList<bool>>("toStrip");
    QTest::newRow("1-13 full, four files")
        << range(1, 13) << 4 << QList<int>{14, 15, 16, 0} << QList<bool>{false, true, true, true};
    QTest::newRow("empty, two files") << filled({}) << 2 << QList<int>{1, 2} << QList<bool>{false, false};
    // The plan has to count its own placements as filled. The first file takes 3, tile 4 is
    // already full, so the second must move on to 5 rather than get 3 again.
    QTest::newRow("gap at 3 filled first")
        << filled({1, 2, 4}) << 2 << QList<int>{3, 5} << QList<bool>{false, false};
    QTest::newRow("all full") << range(1, 16) << 2 << QList<int>{0, 0} << QList<bool>{true, true};
}

void TestPrintPictures::importRunsOnFromTileToTile() {
    QFETCH(QVector<bool>, tiles);
    QFETCH(int, files);
    QFETCH(QList<int>, targets);
    QFETCH(QList<bool>, toStrip);
    const QList<ImportStep> plan = PlanImport(tiles, files);
    // The size is compared before the loop because a failed QCOMPARE leaves the function, so a
    // plan that is too short is never indexed past its end.
    QCOMPARE(plan.size(), files);
    for (int i = 0; i < files; ++i) {
        QCOMPARE(plan[i].tile, targets[i]);
        QCOMPARE(plan[i].toStrip, toStrip[i]);
    }
}

// An empty tile is a gap only when a filled tile comes after it. With 1, 2, 3 filled the answer is
// 0 although 4 is empty, and with only 2 filled it is 1. This differs from FirstEmptyPrintTile,
// which gives 1 for sixteen empty tiles.
void TestPrintPictures::gapAmongTheFilledTiles_data() {
    QTest::addColumn<QVector<bool>>("tiles");
    QTest::addColumn<int>("gap");
    QTest::newRow("1, 2, 4") << filled({1, 2, 4}) << 3;
    QTest::newRow("1, 2, 3") << filled({1, 2, 3}) << 0;
    QTest::newRow("none") << filled({}) << 0;
    QTest::newRow("only 2") << filled({2}) << 1;
    QTest::newRow("all") << range(1, 16) << 0;
}

void TestPrintPictures::gapAmongTheFilledTiles() {
    QFETCH(QVector<bool>, tiles);
    QFETCH(int, gap);
    QCOMPARE(FirstGapAmongPrintTiles(tiles), gap);
    // The expected text has the number 3 written into it, so only the row whose gap is 3 can be
    // compared with it.
    if (gap == 3)
        QCOMPARE(EmptyReportPictureText(gap),
                 QStringLiteral("报告图片[3]为空,请重新选择要打印的图片,尽量不要为空!"));
}

void TestPrintPictures::clearRemovesOnlyTheExaminationsOwnFile_data() {
    QTest::addColumn<QString>("tilePath");
    QTest::addColumn<int>("tile");
    QTest::addColumn<bool>("own");
    const QString root = QStringLiteral("/img");
    QTest::newRow("own report picture") << root + "/2024/03/05/A/RPT14.jpg" << 14 << true;
    // The same file under another spelling must still count as own, so comparing the raw path
    // strings would not be enough.
    QTest::newRow("own, spelled with a dot step") << root + "/2024/03/05/A/./RPT14.jpg" << 14 << true;
    // Folder and file pattern both fit here; the number in the name alone decides, so clearing
    // tile 14 can't take tile 13's picture.
    QTest::newRow("another tile's number") << root + "/2024/03/05/A/RPT13.jpg" << 14 << false;
    QTest::newRow("another examination") << root + "/2024/03/05/B/RPT14.jpg" << 14 << false;
    QTest::newRow("a still") << root + "/2024/03/05/A/W1[n1].jpg" << 14 << false;
    QTest::newRow("no path") << QString() << 14 << false;
}

void TestPrintPictures::clearRemovesOnlyTheExaminationsOwnFile() {
    QFETCH(QString, tilePath);
    QFETCH(int, tile);
    QFETCH(bool, own);
    // The examination folder is given with backslashes and a leading one, while the tile path uses
    // forward slashes. The two must be brought to one form before they can match: /img plus
    // \2024\03\05\A is /img/2024/03/05/A.
    QCOMPARE(IsOwnReportPicture(tilePath, QStringLiteral("/img"), QStringLiteral("\\2024\\03\\05\\A"), tile),
             own);
    // Without an examination folder nothing is the examination's own.
    QVERIFY(!IsOwnReportPicture(tilePath, QStringLiteral("/img"), QString(), tile));
}

void TestPrintPictures::emptyPictureRemovesTheFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("RPT3.jpg"));
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(StoreReportPicture(red, file));
    // Only the size is compared, since JPEG doesn't keep pixel values exactly.
    QCOMPARE(QImage(file).size(), QSize(40, 30));
    // A null image is the request to remove the file. The file exists from the store above, so the
    // check that follows proves a real deletion.
    QVERIFY(StoreReportPicture(QImage(), file));
    QVERIFY(!QFile::exists(file));
    QVERIFY(StoreReportPicture(QImage(), file)); // nothing to remove is no failure
    QString error;
    // Without a file name the store must fail and give a reason. The error argument is optional,
    // as the calls above leave it out.
    QVERIFY(!StoreReportPicture(red, QString(), &error));
    QVERIFY(!error.isEmpty());
}

void TestPrintPictures::formatFromTheFirstTwoBytes_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("format");
    // The length is passed because the data holds a zero byte; without it QByteArray would stop
    // there and keep three bytes instead of four.
    QTest::newRow("bmp") << QByteArray("BM\x36\x00", 4) << QStringLiteral("BMP");
    QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF", 3) << QStringLiteral("JPEG");
    QTest::newRow("png") << QByteArray("\x89PNG") << QStringLiteral("PNG");
    QTest::newRow("gif") << QByteArray("GIF8") << QStringLiteral("GIF");
    QTest::newRow("tiff") << QByteArray("II*\x00", 4) << QStringLiteral("TIFF");
    QTest::newRow("pcx") << QByteArray("\x0A\x05", 2) << QStringLiteral("PCX");
    // Two failure names are kept apart: ERR for two readable bytes that match no known format, and
    // Error when there are fewer than two bytes to look at.
    QTest::newRow("text") << QByteArray("hello") << QStringLiteral("ERR");
    QTest::newRow("one byte") << QByteArray("B") << QStringLiteral("Error");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("Error");
}

void TestPrintPictures::formatFromTheFirstTwoBytes() {
    QFETCH(QByteArray, head);
    QFETCH(QString, format);
    QCOMPARE(SniffImageFormat(head), format);
}

void TestPrintPictures::convertedNamesAreUnique() {
    QTemporaryDir dir;
    const QDateTime t(QDate(2024, 3, 5), QTime(8, 7, 9, 42));
    const QString first = ConvertedImportName(dir.path(), t);
    // The name is the date and time down to the millisecond, with each part padded: 8:07:09 and 42
    // ms become 080709042.
    QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("20240305080709042.jpg"));
    // Creating the file takes the name. The next call has the same time and folder, so it has to
    // find the name in use and add _2.
    QFile(first).open(QIODevice::WriteOnly);
    QCOMPARE(QFileInfo(ConvertedImportName(dir.path(), t)).fileName(),
             QStringLiteral("20240305080709042_2.jpg"));
}

void TestPrintPictures::markerPositionsFromTheRecord() {
    QCOMPARE(DiagramMarkerPosition(3, 50, 60), QPoint(50, 60));
    QCOMPARE(DiagramMarkerPosition(3, QVariant(), QVariant()), QPoint(40, 3));
    // Each coordinate falls back by itself: the missing x becomes marker 8's default of 3, while
    // the given y of 70 stays.
    QCOMPARE(DiagramMarkerPosition(8, QVariant(), 70), QPoint(3, 70));
    // Text that is not a number is treated like a null, so x becomes marker 1's default of 4.
    QCOMPARE(DiagramMarkerPosition(1, QStringLiteral("x"), QVariant()), QPoint(4, 3));
    QCOMPARE(DiagramMarkerPosition(6, 0, 0), QPoint(0, 0)); // 0 is a position, not a null
    QCOMPARE(DiagramMarkerColumnX(8), QStringLiteral("标图8X"));
    QCOMPARE(DiagramRelativeFile(QStringLiteral("\\2024\\03\\05\\A")),
             QStringLiteral("\\2024\\03\\05\\A\\bz.jpg"));
}

void TestPrintPictures::captionListKeepsItsEncoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("first");
    const QString text = QStringLiteral("食管\r\n胃窦\r\n");
    const QString added = QStringLiteral("食管\r\n胃窦\r\n十二指肠\r\n");
    QTest::newRow("gb18030") << QByteArray(QStringEncoder("GB18030")(text))
                             << QByteArray(QStringEncoder("GB18030")(added)) << QStringLiteral("食管");
    QTest::newRow("utf-8") << text.toUtf8() << added.toUtf8() << QStringLiteral("食管");
    // The mark must be written back, yet must not become part of the first caption, which is still
    // expected as the bare word.
    QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8()
                                     << QByteArray("\xEF\xBB\xBF") + added.toUtf8() << QStringLiteral("食管");
    // Line ends are kept as found: a list with plain \n gets its new caption with \n, not \r\n.
    QTest::newRow("unix line ends") << QStringLiteral("食管\n胃窦\n").toUtf8()
                                    << QStringLiteral("食管\n胃窦\n十二指肠\n").toUtf8()
                                    << QStringLiteral("食管");
}

void TestPrintPictures::captionListKeepsItsEncoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, written);
    QFETCH(QString, first);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("胃镜-图像标注.txt"));
    sdtest::WriteFixture(file, bytes);
    CaptionList list = ReadCaptionList(file);
    QVERIFY(list.existed);
    // Lines come without their line ends, and the break after the last caption adds no empty third
    // line.
    QCOMPARE(list.lines, (QStringList{first, QStringLiteral("胃窦")}));
    list.lines << QStringLiteral("十二指肠");
    // The list that was read is handed back with one line added, because it carries the encoding
    // it was read with; a list built afresh would lose that.
    QVERIFY(WriteCaptionList(file, list));
    QCOMPARE(readAll(file), written);

    // A list that doesn't exist is told apart from an empty one by existed, not by its lines.
    const CaptionList missing = ReadCaptionList(dir.filePath(QStringLiteral("none.txt")));
    QVERIFY(!missing.existed);
    QVERIFY(missing.lines.isEmpty());
}

void TestPrintPictures::codePageListThatReadsAsUtf8() {
    // "图片" in the code page is CD BC C6 AC, valid UTF-8 for two Greek-range letters.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("list.txt"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringEncoder("GB18030")(QStringLiteral("图片\r\n")));
    // The file is closed before reading so that the buffered bytes are on disk when
    // ReadCaptionList opens it by name.
    f.close();
    const CaptionList list = ReadCaptionList(file);
    // A check for valid UTF-8 alone would accept these bytes and show the wrong letters, so the
    // reader has to judge the decoded text as well.
    QCOMPARE(list.lines, QStringList{QStringLiteral("图片")});
    QVERIFY(list.encoding == CaptionList::Encoding::Gb18030);
}

void TestPrintPictures::newCaptionsAndDefaults() {
    const QStringList lines{QStringLiteral("食管"), QStringLiteral("胃窦")};
    // Indexes are one below the box numbers, so texts[1] belongs to box 2. The expected new
    // captions follow box order and leave out repeats.
    QStringList texts(16);
    texts[0] = QStringLiteral("食管");    // known
    texts[1] = QStringLiteral("图片[2]"); // its box's design text
    texts[2] = QStringLiteral("图片[2]"); // another box's design text is a caption
    texts[3] = QStringLiteral("幽门");    // new
    texts[4] = QStringLiteral("幽门");    // new, only once
    texts[5] = kNewCaptionItem;           // never
    // Boxes 7 to 16 empty: one empty line, once.
    QCOMPARE(NewCaptions(lines, texts),
             (QStringList{QStringLiteral("图片[2]"), QStringLiteral("幽门"), QString()}));

    const QStringList five{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                           QStringLiteral("e")};
    // Box n starts with the nth item of the list. The item for a new caption comes after the five
    // captions, so it lands in box 6, and boxes 7 to 16 have nothing left to show.
    const QStringList defaults = DefaultCaptionTexts(CaptionBoxItems(five));
    QCOMPARE(defaults.size(), 16);
    QCOMPARE(defaults.mid(0, 5), five);
    QCOMPARE(defaults[5], kNewCaptionItem);
    for (int n = 7; n <= 16; ++n)
        QVERIFY(defaults[n - 1].isEmpty());

    QCOMPARE(CaptionListFileName(QStringLiteral("/app"), QStringLiteral("胃镜")),
             QStringLiteral("/app/mod/胃镜-图像标注.txt"));
    // The name becomes part of a path, and ../x would step out of the mod folder, so an empty file
    // name is expected instead.
    QVERIFY(CaptionListFileName(QStringLiteral("/app"), QStringLiteral("../x")).isEmpty());
}

// The class with Q_OBJECT is defined in this source file, so the generated .moc has to be included
// below it; otherwise its meta-object code would be missing at link time.
QTEST_MAIN(TestPrintPictures)
#include "test_printpictures.moc"
