// The report's picture, web-page and Word exports on a two-page report: what each writes, that the
// files read back, and that a failed write keeps the older file.
#include "dbfixture.h"
#include "reports/engine/output.h"

#include <QImageReader>
#include <QRegularExpression>
#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <zip.h>

using namespace rpt;

namespace {

// Two A5 pages, each with a line of text and a frame.
PreparedReport twoPages() {
    // The pages are put together by hand, so these tests do not depend on templates or layout.
    PreparedReport r;
    for (int i = 1; i <= 2; ++i) {
        PreparedPage p;
        p.size = QSizeF(148, 210);
        PreparedItem t;
        t.rect = QRectF(10, 10, 100, 10);
        t.text = QStringLiteral("第%1页 胃镜检查报告").arg(i);
        PreparedItem box;
        box.kind = PreparedItem::Rect;
        // In millimetres, 5 in from every edge: 5 + 138 = 148 - 5 and 5 + 200 = 210 - 5.
        box.rect = QRectF(5, 5, 138, 200);
        p.items << t << box;
        r.pages << p;
    }
    return r;
}

// Returns an empty array on any failure: no archive, no such entry or a short read. Callers need
// only check for emptiness or a null image.
QByteArray zipEntry(const QString& file, const char* name) {
    int err = 0;
    zip_t* z = zip_open(file.toUtf8().constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) == 0)
        if (zip_file_t* f = zip_fopen(z, name, 0)) {
            // The stat size is the unpacked one, so a single read must fill the buffer. Anything
            // else, including -1 for an error, discards it instead of returning half an entry.
            out.resize(qsizetype(st.size));
            if (zip_fread(f, out.data(), st.size) != zip_int64_t(st.size))
                out.clear();
            zip_fclose(f);
        }
    zip_close(z);
    return out;
}

// Makes writes fail for as long as the object lives, by lowering the largest file size this
// process may write. The limit covers the whole process, so keep its scope to the code under test.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Comes before the limit is lowered: by default SIGXFSZ ends the process, and when ignored
        // the write returns an error instead.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        // Only the soft limit is changed. Lowering the hard one could not be undone by an ordinary
        // user, and the destructor has to restore it.
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        // Reverse order of the constructor: the limit goes first, then the signal gets its old
        // handler back.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

} // namespace

class TestExports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void picturesArePagesAt200Dpi_data();
    void picturesArePagesAt200Dpi();
    void htmlShowsEachPageFromItsFolder();
    void wordDocumentHoldsOnePicturePerPage();
    void failedWriteKeepsTheOlderFile_data();
    void failedWriteKeepsTheOlderFile();
};

void TestExports::picturesArePagesAt200Dpi_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name");
    QTest::newRow("BMP") << "BMP"
                         << "报告.bmp";
    QTest::newRow("TIFF") << "TIFF"
                          << "报告.tif";
}

void TestExports::picturesArePagesAt200Dpi() {
    QFETCH(QString, format);
    QFETCH(QString, name);
    sdtest::ProgramFolder pf;
    QStringList written;
    QString e;
    QVERIFY2(ExportPagePictures(twoPages(), pf.file(name), format.toLatin1().constData(), 200, &written, &e),
             qPrintable(e));
    QCOMPARE(written.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(written[i], PageImageName(pf.file(name), i + 1));
        QImageReader reader(written[i]);
        QCOMPARE(reader.format().toUpper(), format.toLatin1());
        const QImage img = reader.read();
        QVERIFY2(!img.isNull(), qPrintable(reader.errorString()));
        // 148 x 200 / 25.4 = 1165.4 and 210 x 200 / 25.4 = 1653.5, so 1165 x 1654 pixels.
        QCOMPARE(img.size(), QSize(qRound(148 * 200 / 25.4), qRound(210 * 200 / 25.4)));
    }
    QVERIFY(!QFileInfo::exists(pf.file(name)));
}

void TestExports::htmlShowsEachPageFromItsFolder() {
    sdtest::ProgramFolder pf;
    QString e;
    // The name has a space and Chinese characters because it becomes part of the picture links,
    // where both need percent-encoding.
    QVERIFY2(ExportHtml(twoPages(), pf.file(QStringLiteral("张 三.html")), &e), qPrintable(e));
    const QString html = QString::fromUtf8(pf.read(QStringLiteral("张 三.html")));
    QVERIFY(!html.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
    static const QRegularExpression img(QStringLiteral("<img src=\"([^\"]+)\""));
    QStringList sources;
    // The links are decoded before comparison, so they can be used as paths relative to the page's
    // own folder further down.
    for (auto it = img.globalMatch(html); it.hasNext();)
        sources << QUrl::fromPercentEncoding(it.next().captured(1).toUtf8());
    QCOMPARE(sources,
             QStringList({QStringLiteral("张 三.files/page1.png"), QStringLiteral("张 三.files/page2.png")}));
    for (const QString& s : sources) {
        const QImage page(pf.file(s));
        // Web pictures are rendered at 150 dpi, not 200: 874 x 1240 pixels.
        QCOMPARE(page.size(), QSize(qRound(148 * 150 / 25.4), qRound(210 * 150 / 25.4)));
    }
}

void TestExports::wordDocumentHoldsOnePicturePerPage() {
    sdtest::ProgramFolder pf;
    const QString file = pf.file(QStringLiteral("报告.docx"));
    QString e;
    QVERIFY2(ExportDocx(twoPages(), file, &e), qPrintable(e));
    // A .docx is a zip archive, and this entry holds the document's body.
    const QString doc = QString::fromUtf8(zipEntry(file, "word/document.xml"));
    QVERIFY(!doc.isEmpty());
    QCOMPARE(doc.count(QStringLiteral("<w:drawing>")), 2);
    // One section per page, each the page's size (A5 in twentieths of a point) and the picture as large.
    QCOMPARE(doc.count(QStringLiteral("<w:sectPr>")), 2);
    // 148 / 25.4 x 1440 = 8390.55 and 210 / 25.4 x 1440 = 11905.5; the fraction is dropped, not
    // rounded.
    QCOMPARE(doc.count(QStringLiteral("<w:pgSz w:w=\"8390\" w:h=\"11905\"/>")), 2);
    // Drawing sizes are in units of 36000 to the millimetre: 148 x 36000 = 5328000 and 210 x 36000
    // = 7560000.
    QCOMPARE(doc.count(QStringLiteral("<wp:extent cx=\"5328000\" cy=\"7560000\"/>")), 2);
    const QString rels = QString::fromUtf8(zipEntry(file, "word/_rels/document.xml.rels"));
    for (const char* page : {"word/media/page1.png", "word/media/page2.png"}) {
        // Relationship targets are relative to the word folder, so the first five characters,
        // "word/", are cut off.
        QVERIFY(rels.contains(QString::fromLatin1(page).mid(5)));
        QVERIFY(!QImage::fromData(zipEntry(file, page), "PNG").isNull());
    }
    QVERIFY(zipEntry(file, "[Content_Types].xml").contains("wordprocessingml.document.main+xml"));
}

void TestExports::failedWriteKeepsTheOlderFile_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("BMP") << 0;
    QTest::newRow("TIFF") << 1;
    QTest::newRow("html") << 2;
    QTest::newRow("Word") << 3;
    QTest::newRow("PDF") << 4;
}

void TestExports::failedWriteKeepsTheOlderFile() {
    // kind indexes both name lists and selects the export in the switch; the data rows, lists and
    // cases must keep the same order.
    QFETCH(int, kind);
    sdtest::ProgramFolder pf;
    const QString targets[] = {"old.bmp", "old.tif", "old.html", "old.docx", "old.pdf"};
    // Picture exports add the page number, so the older file that is in danger is the one for page
    // 1, not the target itself.
    const QString kept[] = {"old.1.bmp", "old.1.tif", "old.html", "old.docx", "old.pdf"};
    const QString target = pf.file(targets[kind]);
    pf.write(kept[kind], "older export");
    // Taken after the older file is written and before the export, so a leftover temporary file
    // shows as a difference. Only plain files are listed, not folders.
    const QStringList before = QDir(pf.file(QString())).entryList(QDir::Files);
    QString e;
    bool ok = true;
    {
        // A disk that takes a kilobyte: every export here is larger.
        FileSizeLimit full(1024);
        // The block ends before any check runs, because the limit would also apply to a test log
        // being written to a file.
        const PreparedReport r = twoPages();
        switch (kind) {
        case 0:
            ok = ExportPagePictures(r, target, "BMP", 200, nullptr, &e);
            break;
        case 1:
            ok = ExportPagePictures(r, target, "TIFF", 200, nullptr, &e);
            break;
        case 2:
            ok = ExportHtml(r, target, &e);
            break;
        case 3:
            ok = ExportDocx(r, target, &e);
            break;
        default:
            ok = ExportPdf(r, target, &e);
            break;
        }
    }
    QVERIFY(!ok);
    QVERIFY2(e.contains(QStringLiteral("无法写入文件")), qPrintable(e));
    QCOMPARE(pf.read(kept[kind]), QByteArray("older export"));
    // No half file beside it.
    QCOMPARE(QDir(pf.file(QString())).entryList(QDir::Files), before);
}

QTEST_MAIN(TestExports)
#include "test_exports.moc"
