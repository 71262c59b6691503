/*
 * Turns a prepared report into picture files, a web page, a Word document, a PDF or a print job.
 * The picture, HTML and Word exports rasterise pages through encodedPage, while PDF and printing
 * replay the page items through paint onto a paged device. Apart from ExportPageImages, which
 * finishes one page before it starts the next, the exports hold the whole encoded result in memory
 * before the first file is written, so a page that cannot be produced leaves existing files alone.
 * Failures come back as false, with a message only if the caller passed an error pointer.
 */
#include "reports/engine/output.h"

#include "core/wholefile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QUrl>

#include <zip.h>

namespace rpt {

// Only the last extension is split off: base "a.b.jpg" with page 2 gives "./a.b.2.jpg", and "out"
// without an extension gives "./out.2". The "./" appears because QFileInfo::path() is "." for a
// name without a directory.
QString PageImageName(const QString& base, int page) {
    const QFileInfo fi(base);
    const QString suffix = fi.suffix();
    const QString dir = fi.path();
    const QString stem = suffix.isEmpty() ? fi.fileName() : fi.completeBaseName();
    return dir + QLatin1Char('/') + stem + QLatin1Char('.') + QString::number(page) +
           (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

namespace {

// True means the report is empty and the caller must give up, the opposite sense of the export
// functions. It has to run before code that uses r.pages.first(), which is invalid on an empty
// list.
bool noPages(const PreparedReport& r, QString* error) {
    if (!r.pages.isEmpty())
        return false;
    if (error)
        *error = QStringLiteral("报告没有页面");
    return true;
}

// The page as a file of format, in memory.
QByteArray encodedPage(const PreparedPage& page, int dpi, const char* format, int quality) {
    QImage img = RenderPageImage(page, dpi);
    // RenderPageImage delivers 32-bit pixels; these two formats get 24-bit RGB, others take the
    // image as it is. The comparison is case sensitive, so the names must be passed in capitals.
    if (qstrcmp(format, "BMP") == 0 || qstrcmp(format, "JPEG") == 0)
        img = img.convertToFormat(QImage::Format_RGB888);
    QByteArray bytes;
    EncodeWholeImage(img, format, quality, &bytes);
    // An empty array is what the callers take as a failed encoding.
    return bytes;
}

// Every page rendered and encoded before anything is written, so a failed encoding writes nothing.
bool encodedPages(const PreparedReport& r, int dpi, const char* format, int quality, QList<QByteArray>* out,
                  QString* error) {
    if (noPages(r, error))
        return false;
    for (int i = 0; i < r.pages.size(); ++i) {
        QByteArray bytes = encodedPage(r.pages[i], dpi, format, quality);
        if (bytes.isEmpty()) {
            if (error)
                *error =
                    QStringLiteral("第 %1 页无法生成 %2 图像").arg(i + 1).arg(QString::fromLatin1(format));
            // Pages encoded so far stay in *out, but the callers drop the list on failure and
            // nothing has reached the disk.
            return false;
        }
        *out << bytes;
    }
    return true;
}

// Stops at the first file that fails and does not undo earlier ones: if page 3 fails, files 1 and
// 2 stay on disk and are listed in *written.
bool writePages(const QList<QByteArray>& pages, const QString& base, QStringList* written, QString* error) {
    for (int i = 0; i < pages.size(); ++i) {
        const QString file = PageImageName(base, i + 1);
        if (!SaveWholeFile(file, pages[i], error))
            return false;
        if (written)
            *written << file;
    }
    return true;
}

QString xmlText(const QString& s) {
    return s.toHtmlEscaped();
}

} // namespace

// Renders, encodes and writes page by page, so only one page's image is in memory at a time. The
// price is that a failure at page 3 leaves the first two files in place. An empty report runs no
// loop and returns true, whereas the other exports refuse it.
bool ExportPageImages(const PreparedReport& r, const QString& base, int dpi, int quality,
                      QStringList* written, QString* error) {
    for (int i = 0; i < r.pages.size(); ++i) {
        const QString file = PageImageName(base, i + 1);
        const QByteArray bytes = encodedPage(r.pages[i], dpi, "JPEG", quality);
        if (bytes.isEmpty()) {
            if (error)
                *error = QStringLiteral("报告图像[%1]无法保存: 图像编码失败").arg(file);
            return false;
        }
        // The reason is caught in a local string so that it can be wrapped in a message naming the
        // picture file.
        QString e;
        if (!SaveWholeFile(file, bytes, &e)) {
            if (error)
                *error = QStringLiteral("报告图像[%1]无法保存: %2").arg(file, e);
            return false;
        }
        if (written)
            *written << file;
    }
    return true;
}

// The && keeps writePages from running unless every page was encoded.
bool ExportPagePictures(const PreparedReport& r, const QString& base, const char* format, int dpi,
                        QStringList* written, QString* error) {
    QList<QByteArray> pages;
    return encodedPages(r, dpi, format, -1, &pages, error) && writePages(pages, base, written, error);
}

// Works in the order pictures in memory, folder, picture files, HTML file. The HTML comes last so
// that it is not put in place before the pictures it refers to.
bool ExportHtml(const PreparedReport& r, const QString& file, QString* error) {
    QList<QByteArray> pages;
    if (!encodedPages(r, 150, "PNG", -1, &pages, error))
        return false;
    // For "out/report.html" the pictures go to "out/report.files". mkpath also succeeds when the
    // folder exists, so a repeated export can reuse it.
    const QFileInfo fi(file);
    const QString folderName = fi.completeBaseName() + QStringLiteral(".files");
    const QString folder = fi.absolutePath() + QLatin1Char('/') + folderName;
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("无法建立文件夹 ") + folder;
        return false;
    }
    QString html = QStringLiteral("<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"><title>") +
                   xmlText(fi.completeBaseName()) +
                   QStringLiteral("</title>\n<style>body{background:#808080;margin:0}img{display:block;"
                                  "margin:8px auto;background:#fff}</style></head>\n<body>\n");
    const QString src = QString::fromLatin1(QUrl::toPercentEncoding(folderName));
    for (int i = 0; i < pages.size(); ++i) {
        const QString page = QStringLiteral("page%1.png").arg(i + 1);
        if (!SaveWholeFile(folder + QLatin1Char('/') + page, pages[i], error))
            return false;
        // pages[i] belongs to r.pages[i] because encodedPages appends exactly one picture per
        // page, in order.
        const QSizeF mm = r.pages[i].size;
        html += QStringLiteral("<img src=\"%1/%2\" alt=\"%3\" style=\"width:%4mm;height:%5mm\">\n")
                    .arg(src, page, QStringLiteral("第%1页").arg(i + 1))
                    .arg(mm.width(), 0, 'f', 1)
                    .arg(mm.height(), 0, 'f', 1);
    }
    html += QStringLiteral("</body>\n</html>\n");
    return SaveWholeFile(file, html.toUtf8(), error);
}

namespace {

// The zip archive of named parts, in memory.
bool zipInMemory(const QList<QPair<QString, QByteArray>>& parts, QByteArray* out, QString* error) {
    // Returns false in every case, so a failing step can report and leave in one return statement.
    auto failed = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("无法生成 Word 文档: ") + why;
        return false;
    };
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!src)
        return failed(QString::fromUtf8(zip_error_strerror(&ze)));
    // zip_open_from_source takes over one reference to the source, and zip_close or zip_discard
    // releases it. This second reference keeps the buffer alive, so the finished archive can be
    // read from it after z is gone.
    zip_source_keep(src);
    zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
    if (!z) {
        zip_source_free(src);
        return failed(QString::fromUtf8(zip_error_strerror(&ze)));
    }
    for (const auto& [name, data] : parts) {
        // The last argument 0 means libzip neither copies nor frees the bytes. They are read only
        // during zip_close, so parts must stay unchanged until then.
        zip_source_t* part = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        if (!part || zip_file_add(z, name.toUtf8().constData(), part, ZIP_FL_ENC_UTF_8) < 0) {
            // The message is copied first because its text belongs to z and is lost with
            // zip_discard. A part that was not added still belongs to this function and is freed
            // here; an added one belongs to the archive.
            const QString why = QString::fromUtf8(zip_strerror(z));
            if (part)
                zip_source_free(part);
            zip_discard(z);
            zip_source_free(src);
            return failed(why);
        }
    }
    // Compressing and writing happen here, so most data errors show up only now. A failed
    // zip_close leaves z open, which is why it must still be discarded.
    if (zip_close(z) < 0) {
        const QString why = QString::fromUtf8(zip_strerror(z));
        zip_discard(z);
        zip_source_free(src);
        return failed(why);
    }
    bool ok = false;
    if (zip_source_open(src) == 0) {
        // The archive's length is found by seeking to the end; the position then has to go back to
        // the start before reading.
        if (zip_source_seek(src, 0, SEEK_END) == 0) {
            const zip_int64_t size = zip_source_tell(src);
            if (size >= 0 && zip_source_seek(src, 0, SEEK_SET) == 0) {
                out->resize(qsizetype(size));
                // A short read counts as failure. *out may then be partly filled, which does no
                // harm because the caller saves it only on true.
                ok = zip_source_read(src, out->data(), zip_uint64_t(size)) == size;
            }
        }
        zip_source_close(src);
    }
    zip_source_free(src);
    return ok || failed(QStringLiteral("压缩包无法读出"));
}

} // namespace

// Assembles the parts of a minimal Word package: content types, the package relationship that
// points to the document, one PNG per page, the document's own relationships and the document.
// Relationships and body grow in the same loop because each picture is tied together by its id:
// page 3 is "rIdPage3" in both, leading to media/page3.png.
bool ExportDocx(const PreparedReport& r, const QString& file, QString* error) {
    QList<QByteArray> pictures;
    if (!encodedPages(r, 150, "PNG", -1, &pictures, error))
        return false;
    QList<QPair<QString, QByteArray>> parts;
    parts << qMakePair(
        QStringLiteral("[Content_Types].xml"),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                   "<Default Extension=\"rels\" "
                   "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                   "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                   "<Override PartName=\"/word/document.xml\" "
                   "ContentType=\"application/"
                   "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
                   "</Types>"));
    parts << qMakePair(
        QStringLiteral("_rels/.rels"),
        QByteArray(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"word/document.xml\"/></Relationships>"));
    QByteArray rels("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    QByteArray body;
    for (int i = 0; i < pictures.size(); ++i) {
        const int n = i + 1;
        const QByteArray id = "rIdPage" + QByteArray::number(n);
        rels += "<Relationship Id=\"" + id +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                "Target=\"media/page" +
                QByteArray::number(n) + ".png\"/>";
        parts << qMakePair(QStringLiteral("word/media/page%1.png").arg(n), pictures[i]);
        const QSizeF mm = r.pages[i].size;
        // Drawing sizes are in EMU, 36000 to the millimetre, and page sizes in twentieths of a
        // point, 1440 to the inch. For A4 that gives cx 7560000 and cy 10692000, and w 11905 and h
        // 16837 after the fraction is cut off.
        const QByteArray cx = QByteArray::number(qint64(mm.width() * 36000));
        const QByteArray cy = QByteArray::number(qint64(mm.height() * 36000));
        const QByteArray w = QByteArray::number(qint64(mm.width() * 1440 / 25.4));
        const QByteArray h = QByteArray::number(qint64(mm.height() * 1440 / 25.4));
        // Each page is a section of its own size without margins; the picture fills it.
        const QByteArray section = "<w:sectPr><w:pgSz w:w=\"" + w + "\" w:h=\"" + h +
                                   "\"/><w:pgMar w:top=\"0\" w:right=\"0\" w:bottom=\"0\" w:left=\"0\" "
                                   "w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/></w:sectPr>";
        // WordprocessingML keeps a section's properties in the last paragraph of that section,
        // except for the final section, whose properties stand directly in the body after the last
        // paragraph. Putting the final one in its paragraph as well would start another section
        // behind it.
        const bool last = n == pictures.size();
        body +=
            "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>" +
            (last ? QByteArray() : section) +
            "</w:pPr><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
            "<wp:extent cx=\"" +
            cx + "\" cy=\"" + cy + "\"/><wp:docPr id=\"" + QByteArray::number(n) + "\" name=\"page" +
            QByteArray::number(n) +
            "\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
            "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" +
            QByteArray::number(n) + "\" name=\"page" + QByteArray::number(n) +
            ".png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + id +
            "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" "
            "y=\"0\"/><a:ext cx=\"" +
            cx + "\" cy=\"" + cy +
            "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
            "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
        if (last)
            body += section;
    }
    rels += "</Relationships>";
    parts << qMakePair(QStringLiteral("word/_rels/document.xml.rels"), rels);
    parts << qMakePair(QStringLiteral("word/document.xml"),
                       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                       "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
                       "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                       "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>" +
                           body + "</w:body></w:document>");
    // The list is complete here and outlives the call, as zipInMemory needs, since it hands libzip
    // pointers into these arrays.
    QByteArray zipped;
    return zipInMemory(parts, &zipped, error) && SaveWholeFile(file, zipped, error);
}

namespace {

// Draws all pages with a painter already active on dev. The caller must have set the first page's
// size before starting the painter; only later pages are set up here.
bool paint(const PreparedReport& r, QPagedPaintDevice& dev, QPainter& p, QString* error,
           const std::function<QRectF()>& pageRect) {
    for (int i = 0; i < r.pages.size(); ++i) {
        const PreparedPage& page = r.pages[i];
        if (i > 0) {
            // The size must be set before newPage(), as it applies to the page that is started
            // next.
            dev.setPageSize(QPageSize(page.size, QPageSize::Millimeter));
            if (!dev.newPage()) {
                if (error)
                    *error = QStringLiteral("打印第 %1 页失败").arg(i + 1);
                return false;
            }
        }
        // pageRect is called afresh for each page because the device's size changes with the page
        // size.
        RenderPage(page, p, pageRect());
    }
    return true;
}

} // namespace

namespace {

// The report as a PDF document in memory, at dpi device pixels per inch.
bool renderPdf(const PreparedReport& r, int dpi, const QString& title, QByteArray* bytes, QString* error) {
    bool ok = false;
    // The buffer is declared before the writer so that it outlives it; the writer puts its output
    // straight into *bytes.
    QBuffer out(bytes);
    out.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&out);
    pdf.setResolution(dpi);
    if (!title.isEmpty())
        pdf.setTitle(title);
    // Needs at least one page, which both callers check with noPages. Size and margins must be set
    // before the painter starts, because that begins the first page.
    pdf.setPageSize(QPageSize(r.pages.first().size, QPageSize::Millimeter));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&pdf);
    // With zero margins the device's width and height cover the whole sheet, about 2480 pixels
    // across for A4 at 300 dpi.
    ok = paint(r, pdf, p, error, [&] { return QRectF(0, 0, pdf.width(), pdf.height()); });
    // Ending the painter completes the PDF, so *bytes is not a usable document before this.
    p.end();
    return ok;
}

} // namespace

bool PrintPrepared(const PreparedReport& r, QPrinter& printer, QString* error) {
    if (noPages(r, error))
        return false;
    // A printer that writes a file: the file is the paper. Rendered whole and written through the
    // whole-file helper, a full disk fails the print instead of leaving a short file behind that
    // counts as printed.
    if (!printer.outputFileName().isEmpty()) {
        // Takes resolution and title from the printer, where ExportPdf uses 300 dpi and no title.
        QByteArray bytes;
        return renderPdf(r, printer.resolution(), printer.docName(), &bytes, error) &&
               SaveWholeFile(printer.outputFileName(), bytes, error);
    }
    // Full page puts the origin at the corner of the paper instead of the printable area, to match
    // the paper rectangle the pages are drawn into below.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(r.pages.first().size, QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    const QString name = printer.printerName();
    QPainter p;
    if (!p.begin(&printer)) {
        if (error)
            *error = QStringLiteral("无法打开打印机: %1").arg(name);
        return false;
    }
    bool ok = paint(r, printer, p, error, [&] { return QRectF(printer.paperRect(QPrinter::DevicePixel)); });
    // The job is handed to the spooler by end(); one it refused leaves the printer in its error state.
    const bool ended = p.end();
    // Checked only when all pages were drawn, so that the message about a failed page is not
    // overwritten.
    if (ok && (!ended || printer.printerState() == QPrinter::Error ||
               printer.printerState() == QPrinter::Aborted)) {
        if (error)
            *error = QStringLiteral("打印机 %1 没有接受打印任务").arg(name);
        ok = false;
    }
    return ok;
}

// The file is written only after the complete document exists in memory; an empty report is
// refused before renderPdf asks for its first page.
bool ExportPdf(const PreparedReport& r, const QString& file, QString* error) {
    if (noPages(r, error))
        return false;
    QByteArray bytes;
    return renderPdf(r, 300, QString(), &bytes, error) && SaveWholeFile(file, bytes, error);
}

} // namespace rpt
