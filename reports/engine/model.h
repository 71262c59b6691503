// The report template: pages of a paper size with margins, bands stacked on them, and the objects of
// each band (text memos, pictures, lines, frames, check boxes). All lengths are millimetres; object
// positions are relative to their band. Templates are stored in the project's own XML (model.cpp).
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <vector>

namespace rpt {

enum class BandType { ReportTitle, PageHeader, MasterData, DetailData, ReportSummary, PageFooter };
enum class ObjectKind { Memo, Picture, Line, Frame, CheckBox };

struct FontSpec {
    QString family = QStringLiteral("宋体");
    double size = 12; // points
    bool bold = false;
    bool italic = false;
    QColor color = Qt::black;
    bool operator==(const FontSpec&) const = default;
};

struct ReportObject {
    ObjectKind kind = ObjectKind::Memo;
    QString name;
    // Memo, picture, frame, check box: the box. Line: from topLeft to bottomRight as given (not normalised).
    QRectF rect;
    QString text;  // memo text with expressions; check box: the expression that decides the tick
    FontSpec font; // memo, check box
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    bool stretch = false; // memo grows with its text (and may continue on the next page)
    bool wordWrap = true;
    bool frame = false; // memo and picture border
    double lineWidth = 0.2;
    QColor lineColor = Qt::black;
    QColor fill; // invalid: none
    bool keepAspect = true;
    QByteArray imageData; // picture as stored (JPEG, PNG, BMP bytes)
    QImage image;         // decoded imageData
    int tag = 0;
    QString visibleIf; // visibility rule, see expr.h
};

struct ReportBand {
    BandType type = BandType::MasterData;
    QString name;
    double height = 10;
    QString dataset; // master and detail data
    int tag = 0;
    QString visibleIf;
    // Master data: every row after the first starts on a page of its own (one form per row).
    bool startNewPage = false;
    std::vector<ReportObject> objects;
};

struct ReportPage {
    QString name = QStringLiteral("Page1");
    QString paper = QStringLiteral("A4");
    double width = 210, height = 297;
    double left = 10, top = 10, right = 10, bottom = 10;
    std::vector<ReportBand> bands;
};

struct Template {
    static constexpr int kVersion = 1;
    std::vector<ReportPage> pages;
};

// Paper sizes by name (A4, A5, A6, B5, 16K), portrait, in millimetres; false for an unknown name.
bool PaperSize(const QString& name, double* width, double* height);

// Reads a template file. A file that is missing, not the project's template format (a file of
// another report program, other XML, no XML) or of a newer version is refused with a message that
// names the file.
// A size that is not a finite number, a page side longer than kMaxPageSide, a tag that is no
// whole number in the range of an int, or a page whose margins, header and footer leave less than
// kMinBodyRoom for the rest, is refused naming the band.
bool LoadTemplate(const QString& file, Template& out, QString* error);
bool ParseTemplate(const QByteArray& xml, const QString& fileName, Template& out, QString* error);
// Writes it through a temporary file, so a failure leaves an older file whole.
bool SaveTemplate(const Template& t, const QString& file, QString* error);
QByteArray TemplateXml(const Template& t);

// The longest side (mm) of a page: about the largest paper a printer takes (A0 is 841 x 1189, a
// roll printer's sheet is cut near 1 m). A page past it would render images of gigabytes.
constexpr double kMaxPageSide = 1000;
// Why a page of width x height (mm) cannot be laid out, or empty when it can.
QString PageSizeProblem(double width, double height);

// The least height (mm) a page keeps between its header and its footer for the other bands.
constexpr double kMinBodyRoom = 5;
// Why the page's bands leave no room for the content (naming the band), or empty when they do.
QString BandLayoutProblem(const ReportPage& page);

QString BandTypeName(BandType t);
bool BandTypeFromName(const QString& name, BandType* t);

} // namespace rpt
