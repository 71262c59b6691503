// The report's program-wide values and the filling of a template before it is laid out: which
// named objects get which picture, text or Tag, worked out from the inputs without touching the
// report, so the rules can be checked on their own.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace rpt {
class Report;
}

// 0: the examination report; 1: the picture sheet of the image print box.
struct ReportValues {
    int ReportPrintMode = 0;
    bool FeePrintAllowed = false; // the fee-control program's last answer
};
ReportValues& reportValues();

struct FillInputs {
    int mode = 0;
    bool editAllowed = false;
    bool runLocal = false;           // [host] 本地运行
    bool typeUsesGrid = false;       // TypeUsesGrid
    bool dontDisplayDiagram = false; // [PrinterPaper] DontDisplayBiaoZhu
    bool printImageCaptions = true;  // the check box "打印图像标注"
    QString studyFolder;             // the examination folder, absolute
    QString appDir;
    QString hospitalName, reportTitle;
    // Mode 1: the examination's number, name, sex and findings.
    QString archiveNumber, name, sex, findings;
};

struct FillAction {
    enum Kind { Picture, Text, Tag } kind;
    QString object;
    QString value; // picture file or text
    int tag = 0;
    bool operator==(const FillAction&) const = default;
};

// Names compared with their digit runs as numbers ("2.jpg" before "10.jpg"), letters without case.
bool NaturalLess(const QString& a, const QString& b);
// The pictures of the picture sheet folder (*.jpg, any case), in the order of the numbers in their
// names, so 2.jpg comes before 10.jpg.
QStringList PictureSheetFiles(const QString& folder);

QList<FillAction> BuildFillPlan(const FillInputs& in);
// Applies the plan; an object the template lacks is passed over. A picture file that is gone or
// cannot be read leaves its object empty and is named in the list returned (and in the day log).
QStringList ApplyFillPlan(rpt::Report& report, const QList<FillAction>& plan);
