// The case archive's list report without its window: where its template lies, the texts it shows
// and says, and what it fills in before the layout.
#pragma once

#include <QDate>
#include <QString>

namespace rpt {
class Report;
}

// The program folder's list template, "reportformat/统计-常规列表.fr3" found without regard to case
// (the shipped folder is ReportFormat).
QString ListReportTemplateFile();
// "报表格式：" + file + "不存在!"
QString MissingListTemplateText(const QString& file);
// A day of the search as the list shows it: "YYYY-MM-DD" (empty for no day).
QString ListReportDayText(const QDate& day);

// The fill before the layout: M_StartDate and M_EndDate get the first and last day of the search,
// hostname the hospital's name and M_Listed the listed text (ListReportListedText), each where the
// template has it.
void FillListReport(rpt::Report& report, const QString& startDay, const QString& endDay,
                    const QString& hospitalName, const QString& listedText = QString());
// "共查询到 66799 例，列出其中最近的 5000 例" when the search found more cases than the list holds;
// empty when it holds them all.
QString ListReportListedText(int found, int listed);
