// Where the other windows open the report designer: the settings dialog's "修改报告格式", the
// list report's "设计常规报表" and the pathology list's two template menus. Each opens the designer
// modal on its template file with the data sets that template reads.
#pragma once

#include "reports/designer/designer.h"
#include "reports/engine/report.h"

#include <QString>

class QWidget;
class RecordSet;

// The fields a data set offers in the field list: a record set's own fields, and for the
// examination record (also while no examination is open) every column of the examination view.
QStringList DesignerFieldsOf(const RecordSet* set, bool examinationView);

// Opens the designer modal on file (a new template when the file does not exist yet) for report,
// whose data sources and fill hook the preview uses. False with *error when the file cannot be
// read; the designer is then not opened.
bool OpenTemplateDesigner(QWidget* parent, rpt::Report& report, const QString& file,
                          const QList<DesignerFields>& sources, bool* saved, QString* error);

// Settings dialog, "修改报告格式": ReportFormat/<current examination type><paper>.fr3 in the program
// folder, in the report preview's report. Nothing happens when the file does not exist (false).
bool DesignExamTypeTemplate(QWidget* parent, const QString& examType, const QString& paper);

// List report, "设计常规报表": the designer on file in the list report's own report (whose data set
// "db_ChangGui" is the archive result and whose fill hook sets the period); nothing (false) while the
// archive result has no rows.
bool DesignListReport(QWidget* parent, rpt::Report& report, const QString& file, const RecordSet& archive);

// Pathology list, "修改申请单列表报表格式" and "修改申请单格式": ReportFormat/病理送检.fr3 or
// 病理申请单.fr3 with "db_sj" (the pathology list) and "标本" (the specimens of its current row).
enum class PathologyTemplate { List, Requisition };
bool DesignPathologyTemplate(QWidget* parent, PathologyTemplate which);
