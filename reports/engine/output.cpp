#include "reports/engine/output.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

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
        QSaveFile f(file);
        if (!f.open(QIODevice::WriteOnly) || !img.save(&f, "JPEG", quality) || !f.commit()) {
            if (error)
                *error = QStringLiteral("报告图像[%1]无法保存: %2").arg(file, f.errorString());
            return false;
        }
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
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("文件[%1]无法写入: %2").arg(file, out.errorString());
        return false;
    }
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
    if (!ok || !out.commit()) {
        if (error && error->isEmpty())
            *error = QStringLiteral("文件[%1]无法写入: %2").arg(file, out.errorString());
        return false;
    }
    return true;
}

} // namespace rpt
