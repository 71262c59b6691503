/*
 * Exercises the functions that replace a file as a whole, the JPEG encoder whose bytes must equal
 * those of QImage's writer, and the pending file that is written first and put under its name
 * later. Every test works in a temporary folder of its own, so listing that folder shows whether
 * something was left beside the target. Failures are provoked by a FileSizeLimit held in an inner
 * block, by a folder that does not exist or by an image too wide for the format. The checks after
 * a failure compare the file with its earlier bytes and look for the path or the reason in the
 * error text.
 */
#include "core/jpegwriter.h"
#include "core/wholefile.h"
#include "testsupport.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <vector>


using sdtest::FileSizeLimit;

// Qt Test runs these slots in the order declared. A slot ending in _data fills the table for its
// namesake, which then runs once for each row.
class TestWholeFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesAndReplaces();
    void shortWriteKeepsTheOldFile();
    void missingFolderFailsNamingTheFile();
    void imageSaveReplacesWholeWithOrWithoutFlush_data();
    void imageSaveReplacesWholeWithOrWithoutFlush();
    void jpegIsQImagesOwnBytes_data();
    void jpegIsQImagesOwnBytes();
    void jpegRefusalsAreReported();
    void conditionalSaveKeepsAnotherEditorsChange_data();
    void conditionalSaveKeepsAnotherEditorsChange();
    void pendingFileIsPutOnlyWhenAsked();
};

// A file that cannot be opened reads as empty, the same as an empty file. Tests that must tell the
// two apart also ask QFile::exists or list the folder.
static QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestWholeFile::writesAndReplaces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    QString error;
    QVERIFY(SaveWholeFile(path, "first", &error));
    QVERIFY(SaveWholeFile(path, "second", &error));
    QCOMPARE(readAll(path), QByteArray("second"));
    // QDir::Hidden is in the filter so that a leftover temporary with a leading dot would show up
    // too.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("a.txt")});

    // The replaced file's rights pass on; a file reached through a link is replaced where the link
    // points, and the link stays a link.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    QVERIFY(QFile::link(path, link));
    QVERIFY2(SaveWholeFile(link, "third", &error), qPrintable(error));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(path), QByteArray("third"));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // The file was made owner-only above, so both bits must be absent. A replacement created with
    // ordinary default rights such as 0644 would carry both and fail here.
    QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
    // Saved once more by its real path: the rights must also pass on from a file that is itself
    // the result of a replacement.
    QVERIFY(SaveWholeFile(path, "fourth", &error));
    QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());
}

void TestWholeFile::shortWriteKeepsTheOldFile()
{
    QTemporaryDir dir;
    // The name is not plain ASCII, so the error text below must carry such a path unharmed.
    const QString path = dir.filePath(QStringLiteral("模板.fr3"));
    const QByteArray old(3000, 'o');
    QVERIFY(SaveWholeFile(path, old));
    QString error;
    bool ok = true;
    {
        // 64 KiB cannot fit under a limit of 8192 bytes, so the write breaks off partway. The
        // block ends the limit's lifetime before the checks read and list files.
        FileSizeLimit limit(8192);
        ok = SaveWholeFile(path, QByteArray(64 * 1024, 'n'), &error);
    }
    QVERIFY(!ok);
    QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(readAll(path), old);
    // The one entry is the target itself; the partly written file must be gone.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestWholeFile::missingFolderFailsNamingTheFile()
{
    QTemporaryDir dir;
    // The folder "none" is never made, and the save is expected to fail rather than create it.
    const QString path = dir.filePath(QStringLiteral("none/x.ini"));
    QString error;
    QVERIFY(!SaveWholeFile(path, "x", &error));
    QVERIFY2(error.contains(path), qPrintable(error));
}

void TestWholeFile::imageSaveReplacesWholeWithOrWithoutFlush_data()
{
    QTest::addColumn<int>("sync");
    // The enum travels as int, which the test table can hold without registering a type, and is
    // cast back in the test.
    QTest::newRow("flushed") << int(WholeFileSync::ToDisk);
    QTest::newRow("unflushed") << int(WholeFileSync::Later);
}

void TestWholeFile::imageSaveReplacesWholeWithOrWithoutFlush()
{
    QFETCH(int, sync);
    const WholeFileSync mode = WholeFileSync(sync);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("NJ20240305[n1].jpg"));
    QImage small(8, 8, QImage::Format_RGB888);
    small.fill(Qt::red);
    QString error;
    QVERIFY(SaveWholeImage(path, small, "JPG", 90, &error, mode));
    QCOMPARE(QImage(path).size(), QSize(8, 8));
    // A replaced file keeps its rights.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    // The size differs from the 8 by 8 picture saved first, so the dimensions read back tell which
    // of the two is in the file.
    QImage larger(64, 32, QImage::Format_RGB888);
    larger.fill(Qt::blue);
    QThreadPool::globalInstance()->waitForDone(); // files replaced before, let go meanwhile
    // Each entry here is a descriptor this process holds open. The listing opens one itself, but
    // it does so in both counts and cancels out. Where /proc does not exist both counts are 0 and
    // the comparison has no effect.
    const int filesOpen = int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
    QVERIFY(SaveWholeImage(path, larger, "JPG", 90, &error, mode));
    QCOMPARE(QImage(path).size(), QSize(64, 32));
    // The replaced file, let go off the saving thread, is closed once that is done.
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size()), filesOpen);
    // Group reading was granted above and reading by others was not, so the masked value must be
    // exactly ReadGroup: one right kept, none added.
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions(QFileDevice::ReadGroup));
    const QByteArray before = readAll(path);
    // A short write leaves the old picture and nothing beside it.
    QImage noise(512, 512, QImage::Format_RGB888);
    // A busy pattern compresses badly, which keeps the JPEG above the 8192-byte limit; a plain
    // fill could fit under it and the save would succeed. Pixel (1, 2), for example, gets red 37 +
    // 22 = 59, green 2 and blue 3.
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, (x ^ y) & 255));
    bool ok = true;
    {
        FileSizeLimit limit(8192);
        ok = SaveWholeImage(path, noise, "JPG", 90, &error, mode);
    }
    QVERIFY(!ok);
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QCOMPARE(readAll(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
    // A folder that does not exist: the error names the file.
    error.clear();
    // The error was cleared first, so the text checked next can come from no call but this one.
    QVERIFY(!SaveWholeImage(dir.filePath(QStringLiteral("none/a.jpg")), small, "JPG", 90, &error, mode));
    QVERIFY2(error.contains(QStringLiteral("none")), qPrintable(error));
}

// Gives the reference bytes, made by QImage's own writer in memory. The quality is passed on
// unchanged, so -1 means Qt's default on this side too.
static QByteArray qtJpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

// The direct encoder must write what QImage's writer writes: files saved before and after are
// alike, and a viewer sees the same picture.
void TestWholeFile::jpegIsQImagesOwnBytes_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("quality");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("dotsPerMeter");
    // Four formats times four qualities give 16 rows, and two single rows follow. 67 by 35 is a
    // multiple of 8 in neither direction (8 * 8 + 3 and 4 * 8 + 3), so the encoder must pad the
    // blocks at the right and bottom edges just as Qt does.
    const QList<QPair<const char*, QImage::Format>> formats{
        {"rgb32", QImage::Format_RGB32},
        {"argb32", QImage::Format_ARGB32},
        {"premultiplied", QImage::Format_ARGB32_Premultiplied},
        {"rgb888", QImage::Format_RGB888}};
    for (const auto& [name, format] : formats)
        for (const int quality : {-1, 0, 90, 100})
            QTest::addRow("%s q%d", name, quality) << int(format) << quality << QSize(67, 35) << 2835;
    QTest::newRow("one pixel") << int(QImage::Format_RGB32) << 90 << QSize(1, 1) << 2835;
    // 11811 dots per metre is 300 dpi (11811 * 0.0254 = 299.9994), and 2835 in the other rows is
    // 72. The density is stored in the file, so a different rounding would already break the byte
    // comparison.
    QTest::newRow("300 dpi, wide") << int(QImage::Format_RGB888) << 75 << QSize(1921, 9) << 11811;
}

void TestWholeFile::jpegIsQImagesOwnBytes() {
    QFETCH(int, format);
    QFETCH(int, quality);
    QFETCH(QSize, size);
    QFETCH(int, dotsPerMeter);
    QImage image(size, QImage::Format_ARGB32);
    // The fixed start value makes every run produce the same pixels, so a failing row can be
    // repeated.
    quint32 seed = 7;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Unsigned arithmetic wraps at 32 bits by definition. The first step gives 7 * 1664525
            // + 1013904223 = 1025555898.
            seed = seed * 1664525u + 1013904223u;
            // Columns whose x is a multiple of 3 keep their random alpha and the others are made
            // opaque, so the formats with alpha meet both cases within one row of pixels.
            image.setPixel(x, y, seed | (x % 3 ? 0xff000000u : 0u));
        }
    // Converted after filling, so that all formats start from the same pixels. The density is set
    // afterwards, on the image that is really encoded.
    image = image.convertToFormat(QImage::Format(format));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QVERIFY(JpegWriterTakes(image));
    QByteArray bytes;
    QString error;
    QVERIFY2(EncodeJpegImage(image, quality, &bytes, &error), qPrintable(error));
    QCOMPARE(bytes, qtJpeg(image, quality));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.jpg"));
    // The format name is spelled "jpeg" here and "JPG" elsewhere; both spellings must lead to the
    // same bytes.
    QVERIFY(SaveWholeImage(path, image, "jpeg", quality, &error, WholeFileSync::Later));
    QCOMPARE(readAll(path), bytes);
}

void TestWholeFile::jpegRefusalsAreReported() {
    // Beyond the format's size: the library's reason comes back, the process goes on.
    QByteArray line(70000 * 4, 0);
    // The width is above the library's limit of 65500 pixels. The buffer holds one row at up to
    // four bytes a pixel, 280000 bytes, and the callback returns it for either of the two rows.
    JpegLayout wide;
    wide.width = 70000;
    wide.height = 2;
    // Filled beforehand, so the check for emptiness shows that a failed encoding clears the output
    // instead of leaving old bytes in it.
    QByteArray bytes("old");
    QString error;
    QVERIFY(!EncodeJpegLines(
        wide, [&line](int) { return reinterpret_cast<const uchar*>(line.constData()); }, 90, &bytes, &error));
    QVERIFY2(error.contains(QStringLiteral("65500")), qPrintable(error));
    QVERIFY(bytes.isEmpty());
    error.clear();
    // The row source gives null here, so the call has to refuse without reading through it.
    QVERIFY(!EncodeJpegLines(
        JpegLayout{}, [](int) { return nullptr; }, 90, &bytes, &error));
    QVERIFY(!error.isEmpty());
    // What the direct encoder leaves to QImage's writer still reaches the file: here a text key.
    QImage tagged(16, 16, QImage::Format_RGB32);
    tagged.fill(Qt::green);
    tagged.setText(QStringLiteral("Description"), QStringLiteral("room 2"));
    // The direct encoder has to decline the image because of its text key. The save below must
    // then produce Qt's bytes, with the text in them.
    QVERIFY(!JpegWriterTakes(tagged));
    QVERIFY(!JpegWriterTakes(QImage(16, 16, QImage::Format_Grayscale8)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.jpg"));
    QVERIFY(SaveWholeImage(path, tagged, "JPG", 90, &error));
    QCOMPARE(readAll(path), qtJpeg(tagged, 90));
    QVERIFY(readAll(path).contains("room 2"));
}

// Two editors of one shared file: the second one's save must not drop what the first one saved
// after the second had read the file.
void TestWholeFile::conditionalSaveKeepsAnotherEditorsChange_data()
{
    QTest::addColumn<bool>("existsAtLoad");
    QTest::addColumn<QString>("meanwhile"); // what another editor does after the load
    QTest::addColumn<bool>("saved");
    QTest::newRow("nobody else wrote") << true << QString() << true;
    QTest::newRow("another editor saved") << true << QStringLiteral("write") << false;
    // The same bytes are written over the file again, so its time may change while its content
    // does not. Such a rewrite must not count as a conflict.
    QTest::newRow("same bytes written again") << true << QStringLiteral("rewrite") << true;
    // A removal is a change as well: the save is refused and does not bring the file back.
    QTest::newRow("another editor removed it") << true << QStringLiteral("remove") << false;
    QTest::newRow("new file, nobody else") << false << QString() << true;
    QTest::newRow("new file, made meanwhile") << false << QStringLiteral("write") << false;
}

void TestWholeFile::conditionalSaveKeepsAnotherEditorsChange()
{
    QFETCH(bool, existsAtLoad);
    QFETCH(QString, meanwhile);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("胃镜-检查所见.txt"));
    if (existsAtLoad)
        QVERIFY(SaveWholeFile(path, "模板\r\n"));
    QByteArray loaded;
    FileStamp stamp;
    // A missing file is no read error: the call succeeds and the stamp records that there was
    // none. The later save needs that to notice a file made in between.
    QVERIFY(ReadWholeFile(path, &loaded, &stamp));
    QCOMPARE(stamp.exists, existsAtLoad);

    if (meanwhile == QLatin1String("write"))
        QVERIFY(SaveWholeFile(path, "模板\r\n\t胃窦\r\n"));
    else if (meanwhile == QLatin1String("rewrite"))
        QVERIFY(SaveWholeFile(path, loaded));
    else if (meanwhile == QLatin1String("remove"))
        QVERIFY(QFile::remove(path));
    // Taken after the other editor's step, so a refused save is measured against that editor's
    // text and not against what was loaded.
    const QByteArray before = readAll(path);

    QString error;
    FileStamp after;
    // Starts as true so that a successful save has to set it to false. In the refused rows it must
    // be true, which marks a conflict rather than a failed write.
    bool elsewhere = true;
    QCOMPARE(SaveWholeFileIfUnchanged(path, "模板\r\n\t胃体\r\n", stamp, &error, &after, &elsewhere), saved);
    QCOMPARE(elsewhere, !saved);
    if (saved) {
        QCOMPARE(readAll(path), QByteArray("模板\r\n\t胃体\r\n"));
        // The editor goes on from what it wrote: its next save is no conflict with itself.
        QVERIFY(SaveWholeFileIfUnchanged(path, "模板\r\n", after, &error, &after));
    } else {
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        QCOMPARE(readAll(path), before);
        // Needed beside the byte comparison, because readAll gives the same empty result for a
        // removed file and an empty one.
        QCOMPARE(QFile::exists(path), meanwhile != QLatin1String("remove"));
    }
    // No temporary or lock file is left beside it.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() <= 1);
}

// A file written now and put under its name later: the old file stays as it was until then, a
// pending file never put leaves nothing behind, and a write that fails names the file.
void TestWholeFile::pendingFileIsPutOnlyWhenAsked()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("RPT1.jpg"));
    const auto names = [&] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };
    QVERIFY(SaveWholeFile(path, "old"));
    QString error;
    {
        PendingWholeFile never;
        QVERIFY2(never.Write(path, "never put", &error), qPrintable(error));
        QCOMPARE(readAll(path), QByteArray("old"));
        // The old file and the pending one beside it. When the block ends, the destructor has to
        // remove the second.
        QCOMPARE(names().size(), 2);
    }
    QCOMPARE(names(), QStringList{QStringLiteral("RPT1.jpg")});
    QCOMPARE(readAll(path), QByteArray("old"));

    std::vector<PendingWholeFile> pending(2);
    QVERIFY(pending[0].Write(path, "new", &error));
    QVERIFY(pending[1].Write(dir.filePath(QStringLiteral("RPT2.jpg")), "second", &error));
    // Growing the vector destroys the moved-from objects, and their destructors must not delete
    // the files that now belong to the new ones.
    pending.reserve(16); // moved along with the vector, still pending
    QCOMPARE(readAll(path), QByteArray("old"));
    for (PendingWholeFile& f : pending)
        QVERIFY2(f.Put(&error), qPrintable(error));
    QCOMPARE(readAll(path), QByteArray("new"));
    QCOMPARE(readAll(dir.filePath(QStringLiteral("RPT2.jpg"))), QByteArray("second"));
    // Destroying the objects after Put must leave the files alone, since they now stand under
    // their final names.
    pending.clear();
    QCOMPARE(names(), (QStringList{QStringLiteral("RPT1.jpg"), QStringLiteral("RPT2.jpg")}));

    PendingWholeFile tooBig;
    bool written = true;
    {
        FileSizeLimit limit(8192);
        written = tooBig.Write(path, QByteArray(64 * 1024, 'n'), &error);
    }
    QVERIFY(!written);
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    // A pending file whose write failed has nothing to put, so Put must fail as well and leave the
    // target as it is.
    QVERIFY(!tooBig.Put(&error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QCOMPARE(readAll(path), QByteArray("new"));
    QCOMPARE(names().size(), 2);
}

QTEST_GUILESS_MAIN(TestWholeFile)
#include "test_wholefile.moc"
