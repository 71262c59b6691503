#include "reports/engine/output.h"

#include "core/wholefile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace rpt {

QString PageImageName(const QString& base, int page) {
    const QFileInfo fi(base);
    const QString suffix = fi.suffix();
    const QString dir = fi.path();
    const QString stem = suffix.isEmpty() ? fi.fileName() : fi.completeBaseName();
    return dir + QLatin1Char('/') + stem + QLatin1Char('.') + QString::number(page) +
           (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

bool ExportPageImages(const PreparedReport& r, const QString& base, int dpi, int quality,
                      QStringList* written, QString* error) {
    for (int i = 0; i < r.pages.size(); ++i) {
        const QString file = PageImageName(base, i + 1);
        const QImage img = RenderPageImage(r.pages[i], dpi);
        if (!SaveWholeImage(file, img, "JPEG", quality, error))
            return false;
        if (written)
            *written << file;
    }
    return true;
}

namespace {

bool paint(const PreparedReport& r, QPagedPaintDevice& dev, QPainter& p, QString* error,
           const std::function<QRectF()>& pageRect) {
    for (int i = 0; i < r.pages.size(); ++i) {
        const PreparedPage& page = r.pages[i];
        if (i > 0) {
            dev.setPageSize(QPageSize(page.size, QPageSize::Millimeter));
            if (!dev.newPage()) {
                if (error)
                    *error = QStringLiteral("打印第 %1 页失败").arg(i + 1);
                return false;
            }
        }
        RenderPage(page, p, pageRect());
    }
    return true;
}

} // namespace

bool PrintPrepared(const PreparedReport& r, QPrinter& printer, QString* error) {
    if (r.pages.isEmpty()) {
        if (error)
            *error = QStringLiteral("报告没有页面");
        return false;
    }
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(r.pages.first().size, QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p;
    if (!p.begin(&printer)) {
        if (error)
            *error =
                QStringLiteral("无法打开打印机: %1")
                    .arg(printer.printerName().isEmpty() ? printer.outputFileName() : printer.printerName());
        return false;
    }
    const bool ok =
        paint(r, printer, p, error, [&] { return QRectF(printer.paperRect(QPrinter::DevicePixel)); });
    p.end();
    return ok;
}

bool ExportPdf(const PreparedReport& r, const QString& file, QString* error) {
    if (r.pages.isEmpty()) {
        if (error)
            *error = QStringLiteral("报告没有页面");
        return false;
    }
    // The document is laid out in memory and saved whole, so a full disk never leaves half a PDF.
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    bool ok = false;
    {
        QPdfWriter pdf(&out);
        pdf.setResolution(300);
        pdf.setPageSize(QPageSize(r.pages.first().size, QPageSize::Millimeter));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&pdf);
        ok = paint(r, pdf, p, error, [&] { return QRectF(0, 0, pdf.width(), pdf.height()); });
        p.end();
    }
    out.close();
    return ok && SaveWholeFile(file, bytes, error);
}

} // namespace rpt
