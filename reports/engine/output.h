// Output of prepared reports: page images (one JPEG per page), PDF files and printers.
#pragma once

#include "reports/engine/prepared.h"

#include <QString>
#include <QStringList>

class QPrinter;

namespace rpt {

// The file of page n (from 1) of an export named base: the number goes before the extension
// ("PrtFmt.jpg" gives "PrtFmt.1.jpg").
QString PageImageName(const QString& base, int page);

// Writes every page as a picture at dpi with the JPEG quality, each through a temporary file that
// replaces an older one only when complete. *written receives the files written. False with *error
// at the first page that cannot be written.
bool ExportPageImages(const PreparedReport& r, const QString& base, int dpi, int quality,
                      QStringList* written, QString* error);

// The same for another picture format ("BMP", "TIFF", "PNG"): one file per page, named as
// PageImageName names them. Every page is rendered before the first file is written.
bool ExportPagePictures(const PreparedReport& r, const QString& base, const char* format, int dpi,
                        QStringList* written, QString* error);

// An HTML page showing the report, one <img> per page, without script; the pages are PNG pictures
// at 150 dpi in the folder "<name>.files" beside the page.
bool ExportHtml(const PreparedReport& r, const QString& file, QString* error);

// A Word document (Office Open XML): each page a picture at its printed size on a page of its own.
bool ExportDocx(const PreparedReport& r, const QString& file, QString* error);

// Prints every page on printer, full page. A printer with an output file writes a PDF of the report
// there whole (as ExportPdf does); a device printer must take the job. False with *error when the
// printer cannot be opened, a page fails, the file cannot be written whole or the printer did not
// accept the job.
bool PrintPrepared(const PreparedReport& r, QPrinter& printer, QString* error);

// Writes a PDF file of the report.
bool ExportPdf(const PreparedReport& r, const QString& file, QString* error);

} // namespace rpt
