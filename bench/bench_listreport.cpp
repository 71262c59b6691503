// The case archive's list report for 10,000 cases on an SQLite site: preparing the pages from the
// archive's result through the shipped list template (budget: at most 3 times the bare draw), set
// against a bare QPainter draw of the same text lines on pages of the same size, in the same run.
#include "benchdraw.h"
#include "benchtime.h"
#include "core/db/record.h"
#include "core/dm.h"
#include "core/mainvalues.h"
#include "dbfixture.h"
#include "reports/casearchive.h"
#include "reports/engine/datasource.h"
#include "reports/engine/report.h"
#include "reports/listreport.h"

#include <QApplication>
#include <QPainter>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kCases = 10000;

} // namespace

// Exit code 1 means the site, the query or the template could not be set up; 2 means everything
// ran but the ratio went over 3; 0 means it kept the budget.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    sdtest::ProgramFolder pf;
    sdtest::SiteDatabase site(QStringLiteral("sqlite"), pf);
    if (!site.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(site.error()));
        return 1;
    }
    QSqlDatabase db = site.db();
    // One transaction spans the inserts and the update below, so SQLite does not commit and flush
    // for each case.
    db.transaction();
    const QStringList diagnoses{QStringLiteral("慢性浅表性胃炎"), QStringLiteral("十二指肠球部溃疡(A1期)"),
                                QStringLiteral("反流性食管炎(LA-A级)，慢性非萎缩性胃炎伴糜烂"),
                                QStringLiteral("胃息肉")};
    // Case 1 gets W000001, the second diagnosis and 2024-01-02. The day offset i % 360 stays
    // within 0 to 359, so the dates run from 2024-01-01 to 2024-12-25 and fall inside the
    // criteria's range below. The diagnoses differ in length, so the rows do not all carry the
    // same text.
    for (int i = 1; i <= kCases; ++i)
        sdtest::AddStudy(
            db, QStringLiteral("病人%1").arg(i),
            {{QStringLiteral("档案号"), QStringLiteral("W%1").arg(i, 6, 10, QLatin1Char('0'))},
             {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
             {QStringLiteral("检查医生"), QStringLiteral("王医生")},
             {QStringLiteral("镜下诊断"), diagnoses[i % diagnoses.size()]},
             {QStringLiteral("检查日期"), QDateTime(QDate(2024, 1, 1).addDays(i % 360), QTime(9, 0))}});
    QSqlQuery q(db);
    // Without a WHERE clause this gives all patient rows the same sex and age in one statement.
    q.exec(QStringLiteral("UPDATE 病人信息 SET 性别 = '男', 年龄 = 45, 年龄单位 = '岁'"));
    db.commit();

    ResetMainValues();
    Tdm module;
    // The global points at a local of main, so it is set before DataModuleCreate runs and cleared
    // again before main returns.
    dm = &module;
    module.DataModuleCreate();
    CaseArchiveCriteria c;
    c.site = QStringLiteral("全部");
    c.examType = QStringLiteral("不限");
    c.from = QDate(2024, 1, 1);
    c.to = QDate(2024, 12, 31);
    const CaseArchiveStatement st = MakeCaseArchiveStatement(c, CaseArchiveKey::ArchiveNo, true);
    QString e;
    if (!module.QueryBaList.Open(st.sql, st.values, &e)) {
        std::fprintf(stderr, "%s\n", qPrintable(e));
        return 1;
    }

    rpt::Report r;
    if (!r.loadTemplate(sdtest::sourceDir() + QStringLiteral("/site/data/ReportFormat/统计-常规列表.fr3"),
                        &e)) {
        std::fprintf(stderr, "%s\n", qPrintable(e));
        return 1;
    }
    // The source is given the address of the module's open query, so that query has to stay open
    // through the prepare runs below.
    rpt::RecordSetSource rows(&module.QueryBaList, false);
    r.setDataSource(QStringLiteral("db_ChangGui"), &rows);
    r.setBeforePrint([](rpt::Report& rep) {
        FillListReport(rep, QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31"),
                       QStringLiteral("示例医院"));
    });
    // This untimed run also produces the pages whose text items are counted next.
    r.prepare(); // warm the font caches
    int lines = 0;
    for (const rpt::PreparedPage& p : r.prepared().pages)
        for (const rpt::PreparedItem& it : p.items)
            lines += it.kind == rpt::PreparedItem::Text;
    const double prepare = bench::MedianMs(5, [&] { r.prepare(); });
    // The bare draw takes its lines from the pages the last timed prepare left, so it has to come
    // after the prepare runs.
    const double bare = bench::MedianMs(5, [&] { bench::BareDraw(r.prepared()); });
    std::printf("cases: %d (rows %d), pages: %d, text lines: %d\n", kCases, module.QueryBaList.RecordCount(),
                int(r.prepared().pages.size()), lines);
    std::printf(
        "preparing the list report: %8.1f ms   bare draw of the same lines %8.1f ms, ratio %.2f (budget 3: %s)\n",
        prepare, bare, prepare / bare, bench::Verdict(prepare / bare <= 3));
    dm = nullptr;
    // For example, 240 ms against 100 ms gives 2.4 and exit code 0, while 310 ms gives 3.1 and
    // exit code 2.
    return prepare / bare <= 3 ? 0 : 2;
}
