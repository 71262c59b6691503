// Every writer of the program on a full disk: the save fails, the message names the file, and the
// file that was there is byte-identical afterwards (no partial file renamed in, no leftovers).
#include "capture/capturefiles.h"
#include "capture/stillfiles.h"
#include "core/datalink.h"
#include "core/daylog.h"
#include "core/pubconfig.h"
#include "core/wholefile.h"
#include "patients/examitems.h"
#include "reports/engine/model.h"
#include "reports/engine/output.h"
#include "reports/engine/prepared.h"
#include "reports/imaging/pictureops.h"
#include "reports/printpictures.h"
#include "testsupport.h"

#include <QDir>
#include <QImage>
#include <QPrinter>
#include <QRandomGenerator>
#include <QtTest>

#include <functional>

using namespace rpt;

namespace {

// A picture that compresses badly, so every encoding of it is far beyond the limit.
QImage noise(int w, int h) {
    // The pixels fill all 32 bits of each value; the OR sets the top byte to 0xff, as Format_RGB32
    // expects.
    QImage img(w, h, QImage::Format_RGB32);
    // The fixed seed gives the same picture on each call, so the save that must fail and the one
    // that must succeed get equal data, and a failure can be repeated.
    QRandomGenerator rng(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, rng.generate() | 0xff000000u);
    return img;
}

// Builds one page, so the page export has a single file to write. Forty text lines stand 6 apart
// from 10 down: the last starts at 10 + 39 * 6 = 244 and ends at 250, clear of the picture at 260.
PreparedReport longReport() {
    PreparedReport r;
    PreparedPage page;
    for (int i = 0; i < 40; ++i) {
        PreparedItem t;
        t.rect = QRectF(10, 10 + i * 6, 190, 6);
        t.text = QStringLiteral("第%1行 胃窦黏膜充血水肿，可见散在糜烂。").arg(i);
        page.items << t;
    }
    PreparedItem pic;
    // Only the picture sets its kind; the text items above rely on the default one.
    pic.kind = PreparedItem::Image;
    pic.rect = QRectF(10, 260, 60, 30);
    pic.image = noise(120, 60);
    page.items << pic;
    r.pages << page;
    return r;
}

// One row of the table of writers. The save function is called twice with the same path, first
// under the size limit and then without it, so it must build what it needs anew or leave shared
// data unchanged. It returns false on failure and puts the reason in error.
struct Writer {
    const char* name;
    QString file; // relative to the case's folder
    std::function<bool(const QString& path, QString* error)> save;
};

// A file that can't be opened reads as empty. The old contents used below are not empty, so a
// missing file can't pass for an untouched one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Both tests work the same way: write a file, keep its bytes, save again inside a scope that
// limits the file size, compare, then repeat the save outside that scope.
class TestFullDisk : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyWriterKeepsTheOldFile();
    void dayLogLineThatDoesNotReachTheFileIsReported();
};

void TestFullDisk::everyWriterKeepsTheOldFile() {
    sdtest::ProgramFolder pf;
    const QString source = pf.file(QStringLiteral("source.bin"));
    // The source for the copy holds 65536 bytes, far over the 1024 the copy may write. It has to
    // be made before the limit is in force.
    QVERIFY(SaveWholeFile(source, QByteArray(64 * 1024, 's')));
    Template shipped;
    QString e;
    // The template is loaded once, before the limit. The save function refers to this object, so
    // it must live as long as the list of writers.
    QVERIFY2(
        LoadTemplate(sdtest::sourceDir() + QStringLiteral("/site/data/ReportFormat/A4.fr3"), shipped, &e),
        qPrintable(e));
    // 8000 Chinese characters take 16000 bytes in GBK and 24000 in UTF-8, so a file holding them
    // passes 1024 bytes in either encoding.
    const QString longText(8000, QChar(0x80C3));

    const QList<Writer> writers = {
        {"settings file", QStringLiteral("VQset.ini"),
         [&](const QString& path, QString* error) {
             try {
                 // This call reports failure by an exception, which is turned here into the false
                 // and error text that the loop expects.
                 TpubConfig(path).WriteString(QStringLiteral("host"), QStringLiteral("机器名称"), longText);
                 return true;
             } catch (const std::exception& ex) {
                 *error = QString::fromUtf8(ex.what());
                 return false;
             }
         }},
        {"template", QStringLiteral("ReportFormat/A4.fr3"),
         [&](const QString& path, QString* error) { return SaveTemplate(shipped, path, error); }},
        {"saved report", QStringLiteral("images/e/PrtFmt.fp3"),
         [&](const QString& path, QString* error) { return SavePrepared(longReport(), path, error); }},
        {"page image", QStringLiteral("images/e/PrtFmt.1.jpg"),
         [&](const QString& path, QString* error) {
             // The export gets a name without the page number and puts the number in itself.
             // Cutting the six characters ".1.jpg" from "PrtFmt.1.jpg" and adding ".jpg" passes
             // "PrtFmt.jpg", yet the error must name the numbered file.
             return ExportPageImages(longReport(), path.left(path.size() - 6) + QStringLiteral(".jpg"), 100,
                                     90, nullptr, error);
         }},
        {"pdf", QStringLiteral("out/report.pdf"),
         [&](const QString& path, QString* error) { return ExportPdf(longReport(), path, error); }},
        // A printer that writes a file: the file is the paper, and a short one is no print.
        {"printed to a file", QStringLiteral("out/printed.pdf"),
         [&](const QString& path, QString* error) {
             // The printer is made inside the call, so the repeat without the limit starts with a
             // fresh one and not with the state of the failed print.
             QPrinter printer(QPrinter::HighResolution);
             printer.setOutputFormat(QPrinter::PdfFormat);
             printer.setOutputFileName(path);
             return PrintPrepared(longReport(), printer, error);
         }},
        {"copied page", QStringLiteral("images/e/PrtFmt.jpg"),
         [&](const QString& path, QString* error) { return CopyWholeFile(source, path, error); }},
        {"data link", QStringLiteral("Connect_Local.udl"),
         [&](const QString& path, QString* error) {
             DataLink link;
             link.provider = DataLink::Provider::PostgreSQL;
             link.dataSource = QStringLiteral("db:5432");
             link.catalog = longText;
             return WriteDataLinkFile(path, link, error);
         }},
        {"report picture", QStringLiteral("images/e/tp1.jpg"),
         [&](const QString& path, QString* error) {
             return StoreReportPicture(noise(200, 150), path, error);
         }},
        {"caption list", QStringLiteral("mod/胃镜_captions.txt"),
         [&](const QString& path, QString* error) {
             CaptionList list;
             // Each line is at least "胃窦 0", four characters, so 400 of them exceed 1024 bytes
             // even at one byte for a character.
             for (int i = 0; i < 400; ++i)
                 list.lines << QStringLiteral("胃窦 %1").arg(i);
             return WriteCaptionList(path, list, error);
         }},
        {"edited picture", QStringLiteral("images/e/1.jpg"),
         [&](const QString& path, QString* error) {
             return imaging::SavePicture(noise(200, 150), path, error);
         }},
        {"still", QStringLiteral("images/e/still.jpg"),
         [&](const QString& path, QString* error) {
             // The crop rectangle covers the whole 320 by 240 picture, so cropping doesn't shrink
             // what has to be written.
             const SavedStill s =
                 SaveCroppedStillJob(noise(320, 240), CropRectangle{0, 0, 320, 240}, QString(), false, path);
             *error = s.error;
             return s.ok;
         }},
        {"still work bitmap", QStringLiteral("resource/temp.bmp"),
         [&](const QString& path, QString* error) { return SaveWorkBitmap(noise(320, 240), path, error); }},
    };

    for (const Writer& w : writers) {
        const QString path = pf.file(w.file);
        QDir().mkpath(QFileInfo(path).path());
        // The settings writer changes one key inside an existing file, so it starts from a real
        // section with that key. The other writers replace the file whole and can start from plain
        // text.
        const QByteArray old = w.file.endsWith(QLatin1String(".ini"))
                                   ? QByteArray("[host]\r\n机器名称=一号室\r\n")
                                   : QByteArray("the old content");
        QVERIFY(SaveWholeFile(path, old));
        // Hidden files are listed too, so a leftover whose name starts with a dot is noticed.
        // Several writers share images/e, so the list is compared with the one taken just before
        // and not with a fixed one.
        const QStringList before = QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden);
        QString error;
        bool saved = true;
        {
            // The limit lasts only as long as this block. It must be gone before the checks and
            // the second save, and must not exist yet while the old file is written.
            sdtest::FileSizeLimit full(1024);
            saved = w.save(path, &error);
        }
        QVERIFY2(!saved, w.name);
        QVERIFY2(error.contains(path),
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(w.name), error)));
        QVERIFY2(readAll(path) == old, w.name);
        QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden), before);
        // With room again the same call goes through.
        QVERIFY2(w.save(path, &error),
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(w.name), error)));
        // Success and changed bytes on the second try show that the first one failed for lack of
        // room and not because of its arguments.
        QVERIFY2(readAll(path) != old, w.name);
    }
}

void TestFullDisk::dayLogLineThatDoesNotReachTheFileIsReported() {
    sdtest::ProgramFolder pf;
    const QString log = pf.file(QStringLiteral("log/NJ20261201.log"));
    QDir().mkpath(QFileInfo(log).path());
    // The first line creates the log, so the limit below can be set to the size of a file that
    // already has content.
    AppendLogLine(true, log, QStringLiteral("启动"));
    const QByteArray before = readAll(log);
    // A line appended to a log that has reached the limit fails at once, naming the log; a line
    // kept in a buffer would have been lost when the file closed, with nothing said.
    QString error;
    {
        // With the limit at the present size not one more byte fits; the new line would need 13,
        // four characters of three bytes and a line end.
        sdtest::FileSizeLimit full(before.size());
        try {
            AppendLogLine(true, log, QStringLiteral("采集图像"));
        } catch (const std::exception& ex) {
            // If nothing is thrown, error stays empty and the check for the log's name fails.
            error = QString::fromUtf8(ex.what());
        }
    }
    QVERIFY2(error.contains(log), qPrintable(error));
    QCOMPARE(readAll(log), before);
    AppendLogLine(true, log, QStringLiteral("采集图像"));
    // The log gets exactly the text in UTF-8 and one line end, which also shows that the failed
    // try left no part of a line before it.
    QCOMPARE(readAll(log), before + QStringLiteral("采集图像\n").toUtf8());
}

QTEST_MAIN(TestFullDisk)
#include "test_fulldisk.moc"
