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
                    const QString& hospitalName) {
    report.setText(QStringLiteral("M_StartDate"), startDay);
    report.setText(QStringLiteral("M_EndDate"), endDay);
    report.setText(QStringLiteral("hostname"), hospitalName);
}
