/*
 * Builds the texts that go with a case list report and puts the ones it is given into the report's
 * named text fields; loading the template and laying it out are left to the caller.
 */
#include "reports/listreport.h"

#include "core/paths.h"
#include "reports/engine/report.h"

QString ListReportTemplateFile() {
    return AppPath(QStringLiteral("reportformat/统计-常规列表.fr3"));
}

QString MissingListTemplateText(const QString& file) {
    return QStringLiteral("报表格式：") + file + QStringLiteral("不存在!");
}

QString ListReportDayText(const QDate& day) {
    return day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

void FillListReport(rpt::Report& report, const QString& startDay, const QString& endDay,
                    const QString& hospitalName, const QString& listedText) {
    report.setText(QStringLiteral("M_StartDate"), startDay);
    report.setText(QStringLiteral("M_EndDate"), endDay);
    report.setText(QStringLiteral("hostname"), hospitalName);
    report.setText(QStringLiteral("M_Listed"), listedText);
}

QString ListReportListedText(int found, int listed) {
    // The sentence is for a cut list: found 12 and listed 10 give it, while found 10 and listed
    // 10, or a negative listed, give an empty text.
    if (listed < 0 || listed >= found)
        return QString();
    return QStringLiteral("共查询到 %1 例，列出其中最近的 %2 例").arg(found).arg(listed);
}
