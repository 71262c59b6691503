/*
 * Follows a still from captured frame to stored file: its label and file name, the crop and stamp
 * written as JPEG, the list and layout of the strip, and the study folder recorded with the
 * examination. Most tests call free functions on a fresh temporary folder and depend on nothing
 * left by another test. Names and captions are checked in both directions, since the caption shown
 * for a still is recovered from its file name. The last test also needs a database and is repeated
 * for the engines listed by the fixture.
 */
#include "capture/recordfiles.h"
#include "capture/stillfiles.h"
#include "core/db/record.h"
#include "core/examinhand.h"
#include "core/paths.h"
#include "dbfixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSqlQuery>
#include <QtTest>

// Qt Test runs the private slots in the order declared, and a slot with a partner ending in _data
// once per row of that table.
class TestStillFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captionsFromNames_data();
    void captionsFromNames();
    void stillNamesAndStamps();
    void sameSecondStillsGetTwoFiles();
    void prefixNeverLeadsAStillOutOfItsFolder_data();
    void prefixNeverLeadsAStillOutOfItsFolder();
    void stopwatchCountsPastAnHourAndRestarts();
    void stripListsOnlyStillsInNameOrder();
    void gridPlacesTilesAndNeverDividesByZero_data();
    void gridPlacesTilesAndNeverDividesByZero();
    void savedJpegHasCropSizeAndStampOnlyWhenOn();
    void stillPictureIsTheCropPixelForPixel_data();
    void stillPictureIsTheCropPixelForPixel();
    void failedSaveLeavesNoFile();
    // The fixture's rows supply the engine column that the test fetches.
    void studyFolderKeptRecreatedOrMade_data() { sdtest::addEngineRows(); }
    void studyFolderKeptRecreatedOrMade();
};

// The caption is the bracketed part of the file name without its leading letter, and with
// underscores turned into colons: [T00_01_05] gives 00:01:05 and [N7] gives 7. Either case of the
// letter is accepted.
void TestStillFiles::captionsFromNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("time") << "/x/2024[T00_01_05].jpg"
                          << "00:01:05";
    QTest::newRow("lower-case time") << "NJ01[t00_05_07]_2.jpg"
                                     << "00:05:07";
    QTest::newRow("number") << "[N7].jpg"
                            << "7";
    QTest::newRow("lower-case number") << "NJ0120240305080709[n4].jpg"
                                       << "4";
    // An opening bracket with no closing one after it gives an empty caption, not the rest of the
    // name.
    QTest::newRow("no closing bracket") << "NJ01[n4.jpg"
                                        << "";
    QTest::newRow("closing before opening") << "a]b[c.jpg"
                                            << "";
    // Without an opening bracket the text before the closing one is taken whole; no leading letter
    // is dropped, so abc stays abc.
    QTest::newRow("no opening bracket") << "abc]x.jpg"
                                        << "abc";
    // The brackets of a folder do not count: the search is confined to the file name.
    QTest::newRow("folder brackets ignored") << "/a[T1]/plain.jpg"
                                             << "";
}

void TestStillFiles::captionsFromNames() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QCOMPARE(CaptionFromImageName(name), caption);
}

void TestStillFiles::stillNamesAndStamps() {
    QTemporaryDir dir;
    const QString stamp = StillTimeStamp(QDateTime(QDate(2024, 3, 5), QTime(8, 7, 9)));
    QCOMPARE(stamp, QString("20240305080709"));

    // When both a time and a number are given, the time wins and the number 1 appears nowhere in
    // the label.
    const StillLabel timed = MakeStillLabel("00:05:07", "1");
    QCOMPARE(timed.stamp, QString("00:05:07"));
    QCOMPARE(timed.tileCaption, QString("00:05:07"));
    // The blanks around the prefix are trimmed, and the time's colons become underscores, because
    // a colon is not allowed in a Windows file name.
    QCOMPARE(UniqueStillPath(dir.path(), " NJ01 ", stamp, timed.bracket),
             dir.filePath("NJ0120240305080709[t00_05_07].jpg"));

    // With no time the number is used, in three forms: #4 for the stamp on the picture, 4 under
    // the tile and [n4] in the file name.
    const StillLabel fourth = MakeStillLabel(QString(), "4");
    QCOMPARE(fourth.stamp, QString("#4"));
    QCOMPARE(fourth.tileCaption, QString("4"));
    QVERIFY(UniqueStillPath(dir.path(), "NJ01", stamp, fourth.bracket).endsWith("[n4].jpg"));

    // The value depends on the clock, so its shape is checked instead: six digits, then a number
    // from 0 to 9999 without leading zeros. 1234567 would pass and 123456007 would not.
    const QString s = NewStillStamp();
    QVERIFY2(QRegularExpression("^\\d{6}(0|[1-9]\\d{0,3})$").match(s).hasMatch(), qPrintable(s));
    QVERIFY(QRegularExpression("^\\\\\\d{4}\\\\\\d{2}\\\\\\d{2}\\\\\\d{9}$")
                .match(StudyFolderForTime(QDateTime(QDate(2024, 3, 5), QTime(8, 7, 9, 12))))
                .hasMatch());
    // The last part joins hour, minute, second and milliseconds, the latter padded to three
    // digits: 08, 07, 09 and 12 ms give 080709012. Backslashes are part of the stored form on
    // every platform.
    QCOMPARE(StudyFolderForTime(QDateTime(QDate(2024, 3, 5), QTime(8, 7, 9, 12))),
             QString("\\2024\\03\\05\\080709012"));
}

void TestStillFiles::sameSecondStillsGetTwoFiles() {
    QTemporaryDir dir;
    // UniqueStillPath() returns a free name without reserving it. The test has to create the file
    // itself before the second call can find the name taken.
    const QString first = UniqueStillPath(dir.path(), "NJ", "20240305080709", "[t00_05_07]");
    QFile f(first);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QString second = UniqueStillPath(dir.path(), "NJ", "20240305080709", "[t00_05_07]");
    QVERIFY(second != first);
    QCOMPARE(QFileInfo(second).fileName(), QString("NJ20240305080709[t00_05_07]_2.jpg"));
    // The counter goes after the closing bracket, so the caption read back from the second file is
    // unchanged.
    QCOMPARE(CaptionFromImageName(second), QString("00:05:07"));
    // A "%" in the prefix is a character of the name, not a marker: the third of the second too.
    for (const QString& prefix : {QString("W%0A"), QString("W%1%2")}) {
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            // The file is created in each pass before the next name is asked for; otherwise all
            // three passes would get the same path.
            const QString path = UniqueStillPath(dir.path(), prefix, "20240305080710", "[n1]");
            QFile g(path);
            QVERIFY(g.open(QIODevice::WriteOnly));
            names << QFileInfo(path).fileName();
        }
        QCOMPARE(names, (QStringList{prefix + "20240305080710[n1].jpg", prefix + "20240305080710[n1]_2.jpg",
                                     prefix + "20240305080710[n1]_3.jpg"}));
    }
}

// Separators, commas and line breaks each become one underscore, leading dots are dropped, blanks
// at the ends are trimmed and the length is cut to 20 characters.
void TestStillFiles::prefixNeverLeadsAStillOutOfItsFolder_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("name"); // the still's file name
    QTest::newRow("climbing out") << "../" << "_20240305080709[n1].jpg";
    // The leading dots go and every slash becomes an underscore. The dots in the middle may stay,
    // since without a separator they are ordinary characters of a name.
    QTest::newRow("two levels") << "../../etc/NJ" << "_.._etc_NJ20240305080709[n1].jpg";
    QTest::newRow("a folder") << "N/J" << "N_J20240305080709[n1].jpg";
    QTest::newRow("a backslash") << "N\\J" << "N_J20240305080709[n1].jpg";
    QTest::newRow("Ferrylink's list separator") << "N,J" << "N_J20240305080709[n1].jpg";
    // Carriage return and line feed are replaced one by one, hence two underscores.
    QTest::newRow("a line break") << "N\r\nJ" << "N__J20240305080709[n1].jpg";
    QTest::newRow("a hidden file") << ".NJ" << "NJ20240305080709[n1].jpg";
    QTest::newRow("long") << QString(300, 'N') << QString(20, 'N') + "20240305080709[n1].jpg";
    QTest::newRow("plain") << " NJ01 " << "NJ0120240305080709[n1].jpg";
}

void TestStillFiles::prefixNeverLeadsAStillOutOfItsFolder() {
    QFETCH(QString, prefix);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = UniqueStillPath(dir.path(), prefix, "20240305080709", "[n1]");
    QCOMPARE(path, dir.filePath(name));
    // Checked apart from the exact name: once the path is resolved, the still must lie directly in
    // the given folder.
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(dir.path()).absolutePath());
}

// The first tick after Start() still shows zero, so the time shown is one less than the number of
// ticks. Any change to that offset shifts every value below.
void TestStillFiles::stopwatchCountsPastAnHourAndRestarts() {
    ExamStopwatch w;
    w.Start();
    QCOMPARE(w.Text(), QString("00:00:00"));
    QCOMPARE(w.Tick(), QString("00:00:00"));
    QCOMPARE(w.Tick(), QString("00:00:01"));
    // Two ticks have brought the display to 1 second; 305 more make 306, shown as 00:05:06.
    for (int i = 0; i < 5 * 60 + 5; ++i)
        w.Tick();
    QCOMPARE(w.Text(), QString("00:05:06"));
    QCOMPARE(w.Tick(), QString("00:05:07"));
    // 3300 further ticks take it from 307 to 3607 seconds, and the next makes 3608. That is shown
    // as 00:60:08: the minutes run on past 59 and the hours stay at zero.
    for (int i = 0; i < 55 * 60; ++i)
        w.Tick();
    QCOMPARE(w.Tick(), QString("00:60:08"));
    w.Stop();
    QVERIFY(!w.Running());
    // Starting again after a stop begins from zero, including the first tick that does not
    // advance.
    w.Start();
    QCOMPARE(w.Tick(), QString("00:00:00"));
}

void TestStillFiles::stripListsOnlyStillsInNameOrder() {
    QTemporaryDir dir;
    // The report's page images and the grid forms' pictures are the program's own, not stills.
    for (const char* n : {"RPT1.jpg", "bz.jpg", "xbz1.jpg", "NJ2[n2].JPG", "2024[T00_01_05].jpg",
                          "NJ1[n1].jpg", "notes.txt", "sub.jpg/inner.jpg", "PrtFmt.jpg", "PrtFmt.1.jpg",
                          "prtfmt.2.JPG", "ceinfo.jpg", "CEPrint.jpg"}) {
        // The entry sub.jpg/inner.jpg makes a folder whose name looks like a still. Neither that
        // folder nor the picture inside it may be listed.
        const QString path = dir.filePath(QString::fromUtf8(n));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The extension is matched without regard to case, and the spelling on disk is what comes
    // back.
    QCOMPARE(ListStripStills(dir.path()), (QStringList{"2024[T00_01_05].jpg", "NJ1[n1].jpg", "NJ2[n2].JPG"}));
    // A folder that does not exist is an ordinary case and gives an empty list.
    QVERIFY(ListStripStills(dir.filePath("missing")).isEmpty());
}

// Tiles lie 139 pixels apart. A width of 700 holds five columns, so index 7 falls in the second
// row, third column, at 278, 139. Widths below one tile would give no columns; one is used then,
// and index 3 lands at 0, 417.
void TestStillFiles::gridPlacesTilesAndNeverDividesByZero_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("oneRow");
    QTest::addColumn<int>("width");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("grid 700, eighth") << 7 << false << 700 << QPoint(278, 139);
    QTest::newRow("grid narrow") << 3 << false << 40 << QPoint(0, 3 * 139);
    QTest::newRow("grid zero width") << 2 << false << 0 << QPoint(0, 2 * 139);
    // In one row the width plays no part: x is 2 plus 139 for each tile before it, so the third
    // starts at 280.
    QTest::newRow("row first") << 0 << true << 0 << QPoint(2, 0);
    QTest::newRow("row third") << 2 << true << 0 << QPoint(280, 0);
}

void TestStillFiles::gridPlacesTilesAndNeverDividesByZero() {
    QFETCH(int, index);
    QFETCH(bool, oneRow);
    QFETCH(int, width);
    QFETCH(QPoint, at);
    QCOMPARE(StripTilePosition(index, oneRow, width), at);
}

void TestStillFiles::savedJpegHasCropSizeAndStampOnlyWhenOn() {
    QTemporaryDir dir;
    QImage frame(720, 576, QImage::Format_RGB888);
    frame.fill(QColor(0, 0, 200));
    // A red square where the crop starts, so the crop's position shows in the result.
    for (int y = 100; y < 110; ++y)
        for (int x = 50; x < 60; ++x)
            frame.setPixelColor(x, y, Qt::red);
    // BMP keeps the pixels exact, so any loss seen in the result comes from the JPEG step alone.
    const QString bmp = dir.filePath("temp.bmp");
    QVERIFY(frame.save(bmp, "BMP"));
    const CropRectangle crop{100, 50, 400, 300}; // top, left, width, height
    // Counts clearly green pixels in the bottom left corner, where the stamp is expected. The
    // frame holds only blue and red, so green can come from the stamp alone; the limits leave room
    // for JPEG blurring.
    auto greenPixels = [](const QImage& img) {
        int n = 0;
        for (int y = img.height() - 50; y < img.height(); ++y)
            for (int x = 0; x < 200; ++x) {
                const QColor c = img.pixelColor(x, y);
                n += c.green() > 180 && c.red() < 90 && c.blue() < 90;
            }
        return n;
    };
    // A card's frame in memory lies in the card's own buffer (32-bit, as the live video delivers
    // it): the stamp must go on a copy.
    QImage inCard = frame.convertToFormat(QImage::Format_RGB32);
    const QByteArray before(reinterpret_cast<const char*>(inCard.constBits()), int(inCard.sizeInBytes()));
    // The two arrays share their bytes until data() is called below; that call gives buffer its
    // own copy, so before keeps the original for the final comparison.
    QByteArray buffer = before;
    // The image wraps the bytes without copying them. The buffer must outlive it and must not be
    // resized while it is in use.
    const QImage borrowed(reinterpret_cast<uchar*>(buffer.data()), inCard.width(), inCard.height(),
                          inCard.bytesPerLine(), QImage::Format_RGB32);
    for (bool fromMemory : {false, true})
        for (bool stampOn : {false, true}) {
            // Both flags go into the name as 0 or 1. The later comparison relies on this: 10.jpg
            // is the unstamped and 11.jpg the stamped still from memory.
            const QString out = dir.filePath(QStringLiteral("%1%2.jpg").arg(fromMemory).arg(stampOn));
            if (fromMemory) {
                const SavedStill r = SaveCroppedStillJob(borrowed, crop, "00:05:07", stampOn, out);
                QVERIFY(r.ok);
                QCOMPARE(r.size, QSize(400, 300));
                // The thumbnail is 137 wide and keeps the proportions: 300 * 137 / 400 is 102.75,
                // rounded to 103.
                QCOMPARE(r.thumbnail.size(), QSize(137, 103));
            } else {
                QVERIFY(SaveCroppedStill(bmp, crop, "00:05:07", stampOn, out));
            }
            QImage saved(out, "JPG");
            QCOMPARE(saved.size(), QSize(400, 300));
            // Pixel 3, 3 of the still is pixel 53, 103 of the frame, inside the red square.
            // Exchanging top and left would show blue here. JPEG is lossy, so colours are tested
            // against limits.
            QVERIFY(saved.pixelColor(3, 3).red() > 180);
            QVERIFY(saved.pixelColor(200, 20).blue() > 150);
            if (stampOn)
                QVERIFY(greenPixels(saved) > 100);
            else
                QCOMPARE(greenPixels(saved), 0);
        }
    // Neither stamping nor saving may have written into the memory the frame was borrowed from.
    QVERIFY(buffer == before);
    // The stamp changes the bottom lines alone: above them, clear of the blocks and the smoothing
    // that reach across, the stamped still is the unstamped one.
    const QImage plain(dir.filePath("10.jpg")), marked(dir.filePath("11.jpg"));
    for (int y = 0; y < 300 - 80; ++y)
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(marked.constScanLine(y)), marked.bytesPerLine()),
                 QByteArray(reinterpret_cast<const char*>(plain.constScanLine(y)), plain.bytesPerLine()));

    // A crop reaching past the frame's corner keeps its size; what lies outside is black.
    const SavedStill edge = SaveCroppedStillJob(borrowed, CropRectangle{500, 600, 200, 100}, QString(), false,
                                                dir.filePath("edge.jpg"));
    QVERIFY(edge.ok);
    QCOMPARE(edge.size, QSize(200, 100));
    const QImage edgeFile(dir.filePath("edge.jpg"), "JPG");
    QCOMPARE(edgeFile.size(), QSize(200, 100));
    // The crop starts at left 600, top 500 in a 720 by 576 frame, so its first 120 columns and 76
    // rows are covered. Column 170 and row 95 lie outside and must come out black, within the
    // tolerance JPEG needs.
    auto dark = [](const QColor& c) { return c.red() < 16 && c.green() < 16 && c.blue() < 16; };
    QVERIFY(edgeFile.pixelColor(50, 30).blue() > 150); // inside: the frame's blue
    QVERIFY(dark(edgeFile.pixelColor(170, 30)));       // right of the frame
    QVERIFY(dark(edgeFile.pixelColor(50, 95)));        // below it
}

void TestStillFiles::stillPictureIsTheCropPixelForPixel_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QRect>("crop");
    // Read in place from the frame's lines at odd offsets and widths, and small enough that the
    // stamp's band is the whole picture.
    const QList<QRect> crops{{0, 0, 1, 1}, {3, 5, 15, 7}, {7, 1, 17, 3}, {0, 0, 131, 77}, {5, 9, 99, 68}};
    const QList<QPair<const char*, QImage::Format>> formats{{"rgb32", QImage::Format_RGB32},
                                                            {"argb32", QImage::Format_ARGB32},
                                                            {"rgb888", QImage::Format_RGB888}};
    // Three formats times five crops make fifteen rows, each named after its format, size and
    // position.
    for (const auto& [name, f] : formats)
        for (const QRect& c : crops)
            QTest::addRow("%s %dx%d at %d,%d", name, c.width(), c.height(), c.x(), c.y()) << int(f) << c;
}

// The still read straight from the frame is the file QImage would write for the cropped picture,
// byte for byte.
void TestStillFiles::stillPictureIsTheCropPixelForPixel() {
    QFETCH(int, format);
    QFETCH(QRect, crop);
    // An odd width matters for RGB888: 131 pixels take 393 bytes, which QImage pads to 396 per
    // line. Code that assumes unpadded lines would drift further with every row.
    QImage frame(131, 77, QImage::Format(format));
    // A fixed seed gives the same noise in every run. With neighbouring pixels this different, a
    // read that is off by one pixel or line changes the file.
    quint32 seed = 12345;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            frame.setPixel(x, y, seed);
        }
    const QImage before = frame.copy();
    QTemporaryDir dir;
    // CropRectangle takes top before left, whereas QRect starts with x, so the order is exchanged
    // here.
    const CropRectangle rect{crop.y(), crop.x(), crop.width(), crop.height()};
    const SavedStill r = SaveCroppedStillJob(frame, rect, QStringLiteral("#1"), false, dir.filePath("a.jpg"));
    QVERIFY(r.ok);
    QCOMPARE(r.size, crop.size());
    QVERIFY(!r.thumbnail.isNull());
    QByteArray expected;
    QBuffer buffer(&expected);
    buffer.open(QIODevice::WriteOnly);
    // The reference is encoded at quality 90. It has to be the same quality as the still's own
    // encoding, because the files are compared byte by byte.
    QVERIFY(frame.copy(crop).save(&buffer, "JPG", 90));
    QFile file(dir.filePath("a.jpg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), expected);
    // Reading in place must leave the source frame untouched, which the separate copy taken
    // earlier shows.
    QCOMPARE(frame, before);
}

void TestStillFiles::failedSaveLeavesNoFile() {
    QTemporaryDir dir;
    QString error;
    // With no source picture the call must fail, explain itself through the error text and leave
    // no target file behind.
    QVERIFY(!SaveCroppedStill(dir.filePath("missing.bmp"), CropRectangle{}, "#1", true, dir.filePath("a.jpg"),
                              &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath("a.jpg")));

    QImage frame(64, 64, QImage::Format_RGB888);
    frame.fill(Qt::gray);
    QVERIFY(frame.save(dir.filePath("temp.bmp"), "BMP"));
    // The folder the still should go into is a file: nothing can be written below it.
    QFile blocker(dir.filePath("folder"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Cleared so that the text checked below belongs to the second failure and not to the first.
    error.clear();
    QVERIFY(!SaveCroppedStill(dir.filePath("temp.bmp"), CropRectangle{0, 0, 32, 32}, QString(), false,
                              dir.filePath("folder/a.jpg"), &error));
    QVERIFY(!error.isEmpty());
}

// Covers three states of an examination's image folder: recorded but missing on disk, present, and
// not recorded at all. The first two keep the recorded value; the third makes a name and saves it.
void TestStillFiles::studyFolderKeptRecreatedOrMade() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlQuery q(site.db());
    QVERIFY(q.exec("INSERT INTO 病人信息 (姓名) VALUES ('甲')"));
    QVERIFY(
        q.exec("INSERT INTO 检查信息 (pid, 档案号, ImageDir) SELECT pid, 'NJ1', '\\2024\\03\\05\\080709001' "
               "FROM 病人信息 WHERE 姓名 = '甲'"));
    QVERIFY(q.exec("INSERT INTO 检查信息 (pid, 档案号, ImageDir) SELECT pid, 'NJ2', '' FROM 病人信息 WHERE "
                   "姓名 = '甲'"));
    const QString root = pf.file("images");
    const QString connection = site.db().connectionName();

    // A failure to open is just logged here; the checks on the returned record then fail in the
    // test that uses it.
    auto open = [&](const QString& archiveNo) {
        auto rec = std::make_unique<RecordSet>(connection, StudyViewTargets());
        QString error;
        if (!rec->Open("SELECT * FROM 检查档案 WHERE 档案号 = ?", {archiveNo}, &error))
            qWarning() << error;
        return rec;
    };
    // The folder is written as any write to an examination: claimed for this room.
    auto claim = [](const RecordSet& rec) { return RowClaim(rec.AsInteger("StudyId"), "一室"); };
    // One day later than the folder already recorded for NJ1, so the date in the result tells
    // whether the old folder was kept or a new one made.
    const QDateTime now(QDate(2024, 3, 6), QTime(9, 1, 2, 3));
    QString folder;
    QString error;

    // Missing locally: the same folder is made again, the record keeps it.
    auto first = open("NJ1");
    QVERIFY2(EnsureStudyImageDir(*first, claim(*first), root, now, folder, &error), qPrintable(error));
    QCOMPARE(folder, QString("\\2024\\03\\05\\080709001"));
    QVERIFY(QFileInfo(root + "/2024/03/05/080709001").isDir());
    // Existing: kept as it is.
    QVERIFY(EnsureStudyImageDir(*first, claim(*first), root, now, folder, &error));
    QCOMPARE(folder, QString("\\2024\\03\\05\\080709001"));
    // Neither call may leave a change in the record when the recorded folder is kept.
    QVERIFY(!first->Modified());

    // Empty: a new folder, written to the record.
    auto second = open("NJ2");
    QVERIFY2(EnsureStudyImageDir(*second, claim(*second), root, now, folder, &error), qPrintable(error));
    // Named after the examination, so no other examination can come to share it.
    const QString own = QString("\\2024\\03\\06\\090102003_%1").arg(second->AsInteger("StudyId"));
    QCOMPARE(folder, own);
    QVERIFY(QFileInfo(StudyFolderPath(root, own)).isDir());
    // Read back with a separate query, so the folder must have reached the database and not just
    // the open record.
    QVERIFY(q.exec("SELECT ImageDir, RowVersion FROM 检查信息 WHERE 档案号 = 'NJ2'") && q.next());
    QCOMPARE(q.value(0).toString(), folder);
    QCOMPARE(q.value(1).toInt(), 1);
    // The open record has to show the new folder as well, without being opened again.
    QCOMPARE(second->AsString("ImageDir"), folder);
}

QTEST_MAIN(TestStillFiles)
#include "test_stillfiles.moc"
