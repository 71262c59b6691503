// The case archive on a site of 200,000 examinations over three years: "已检列表" searching one year
// (about 66,700 cases) through the window's own search, and the list report of what it lists.
// Budgets: the search within 1 s and at most 100 MB of resident growth; the list report (reading
// every field of the listed cases and laying them out through the shipped list template) within 3
// times a bare QPainter draw of the same text lines. Beside them, in the same run: a bare read of the
// same search's StudyIds, and (with --whole) the search as it was, every field of every case held.
// Run by hand: SCOPEDESK_SOURCE=<worktree> bench_casearchive [sqlite|postgres] [--whole]
// (the list template comes from the worktree, PostgreSQL from SCOPEDESK_TEST_PG)
#include "benchdraw.h"
#include "benchtime.h"
#include "core/db/record.h"
#include "core/db/schema.h"
#include "core/dm.h"
#include "core/mainvalues.h"
#include "dbfixture.h"
#include "testsupport.h"
#include "reports/casearchive.h"
#include "reports/engine/prepared.h"
#include "reports/reportviewform.h"
#include "reports/casearchiveform.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <cstdio>
#include <malloc.h>

namespace {

constexpr int kStudies = 200000;
const QDate kFirstDay(2024, 1, 1); // three years of cases, one a day in every 5.5 minutes or so

double residentMb() {
    return sdtest::residentBytes() / (1024.0 * 1024.0);
}

double settledMb() {
    malloc_trim(0);
    return residentMb();
}

bool fill(QSqlDatabase db, QString* error) {
    const QString findings = QStringLiteral(
        "食管：黏膜光滑，血管纹理清晰，齿状线清楚。贲门：开闭正常。胃底：黏液湖清，黏膜未见异常。胃体：黏膜"
        "充血水肿，皱襞正常。胃角：弧度存在，黏膜光滑。胃窦：黏膜红白相间，以红为主，散在点片状糜烂，蠕动"
        "良好。幽门：圆，开闭好。十二指肠球部及降部：未见异常。");
    const QStringList diagnoses{QStringLiteral("慢性浅表性胃炎"), QStringLiteral("十二指肠球部溃疡(A1期)"),
                                QStringLiteral("反流性食管炎(LA-A级)，慢性非萎缩性胃炎伴糜烂"),
                                QStringLiteral("胃息肉")};
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery p(db), s(db);
    p.prepare(QStringLiteral("INSERT INTO 病人信息 (姓名, 性别, 年龄, 年龄单位, 电话, 地址) VALUES (?, ?, ?, '岁', ?, ?) "
                             "RETURNING pid"));
    s.prepare(QStringLiteral(
        "INSERT INTO 检查信息 (pid, 档案号, 检查类型, 站点标识, 检查医生, 送检科室, 检查日期, 内镜所见, 镜下诊断, "
        "活检部位, 病理诊断, 检查部位, 医生建议, ImageDir, LastEditRoom, LastEditDate, 内镜所见Richedit) "
        "VALUES (?, ?, '胃镜', '胃镜一室', '王医生', '消化内科', ?, ?, ?, '胃窦 1 块', '慢性炎症', '胃', "
        "'定期复查，忌辛辣', ?, '胃镜一室', ?, ?)"));
    const qint64 span = qint64(kFirstDay.daysTo(kFirstDay.addYears(3))) * 86400;
    for (int i = 0; i < kStudies; ++i) {
        p.addBindValue(QStringLiteral("病人%1").arg(i));
        p.addBindValue(i % 2 ? QStringLiteral("男") : QStringLiteral("女"));
        p.addBindValue(18 + i % 70);
        p.addBindValue(QStringLiteral("1380000%1").arg(i % 10000, 4, 10, QLatin1Char('0')));
        p.addBindValue(QStringLiteral("某市某区某路%1号").arg(i % 500));
        if (!p.exec() || !p.next()) {
            *error = p.lastError().text();
            return false;
        }
        const int pid = p.value(0).toInt();
        p.finish();
        const QDateTime when = kFirstDay.startOfDay().addSecs(span * i / kStudies);
        s.addBindValue(pid);
        s.addBindValue(QStringLiteral("W%1").arg(i, 7, 10, QLatin1Char('0')));
        s.addBindValue(DbDateTime(when));
        s.addBindValue(findings);
        s.addBindValue(diagnoses[i % diagnoses.size()]);
        s.addBindValue(QStringLiteral("\\%1\\%2").arg(when.toString(QStringLiteral("yyyy\\MM\\dd"))).arg(i));
        s.addBindValue(DbDateTime(when));
        s.addBindValue(QStringLiteral("{\\rtf1 ") + findings + QLatin1Char('}'));
        if (!s.exec()) {
            *error = s.lastError().text();
            return false;
        }
    }
    return db.commit();
}

const char* verdict(bool holds) {
    return holds ? "holds" : "BROKEN";
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString engine = args.contains(QStringLiteral("postgres")) ? QStringLiteral("postgres")
                                                                      : QStringLiteral("sqlite");
    sdtest::ProgramFolder pf;
    QFile shipped(sdtest::sourceDir() + QStringLiteral("/site/data/ReportFormat/统计-常规列表.fr3"));
    if (!shipped.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no list template at %s\n", qPrintable(shipped.fileName()));
        return 1;
    }
    pf.write(QStringLiteral("reportformat/统计-常规列表.fr3"), shipped.readAll());
    sdtest::SiteDatabase site(engine, pf);
    QString e;
    if (!site.ok() || !fill(site.db(), &e)) {
        std::fprintf(stderr, "%s\n", qPrintable(site.ok() ? e : site.error()));
        return 1;
    }

    // Any message box is recorded and answered, never left waiting offscreen.
    sdtest::ScriptedPrompts prompts;
    ResetMainValues();
    mainSettings().ThisRoomName = QStringLiteral("胃镜一室");
    Tdm module;
    dm = &module;
    module.DataModuleCreate();
    auto* w = new Tbingliselectform;
    // "一年" ending on the last day of the cases, every site and type, the ages left out.
    w->findChild<QComboBox*>(QStringLiteral("Cbx_SiteName"))->setEditText(QStringLiteral("全部"));
    w->findChild<QComboBox*>(QStringLiteral("SQ_JianChaLeiXing"))->setEditText(QStringLiteral("不限"));
    w->findChild<QLineEdit*>(QStringLiteral("sq_agemin"))->clear();
    w->findChild<QDateEdit*>(QStringLiteral("sq_jcdatemin"))->setDate(kFirstDay.addYears(3).addDays(-365));
    w->findChild<QDateEdit*>(QStringLiteral("sq_jcdatemax"))->setDate(kFirstDay.addYears(3).addDays(-1));
    const CaseArchiveStatement st = MakeCaseArchiveStatement(w->Criteria(), CaseArchiveKey::StudyId, true);

    // The bare baseline: the StudyIds of the same search, read and dropped.
    int found = 0;
    const double bare = bench::MedianMs(3, [&] {
        QSqlQuery q(site.db());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT StudyId FROM 检查档案") + st.where + st.order);
        for (const QVariant& v : st.values)
            q.addBindValue(v);
        q.exec();
        found = 0;
        while (q.next())
            ++found;
    });

    const double before = settledMb();
    QElapsedTimer t;
    t.start();
    w->RzToolButton4Click();
    const double first = t.nsecsElapsed() / 1e6;
    const double grown = settledMb() - before;
    const double search = qMin(first, bench::MedianMs(3, [&] { w->RzToolButton4Click(); }));
    const QString line = w->findChild<QLabel*>(QStringLiteral("L_DispInfo"))->text();
    const int listed = w->findChild<QTableView*>(QStringLiteral("RzDBGrid1"))->model()->rowCount();

    std::printf("site: %s, %d examinations; one year: %d cases found, %d listed\n", qPrintable(engine), kStudies,
                found, listed);
    std::printf("  the window says: %s\n", qPrintable(line));
    std::printf("bare read of the search's StudyIds            %8.1f ms\n", bare);
    std::printf("archive search (first %.1f ms)                 %8.1f ms   budget 1000 ms: %s\n", first, search,
                verdict(first <= 1000 && search <= 1000));
    std::printf("resident growth held by the listed cases       %8.1f MB   budget 100 MB: %s\n", grown,
                verdict(grown <= 100));

    // The list report: the listed cases' every field read, laid out and shown, against a bare draw.
    QAction* print = w->findChild<QAction*>(QStringLiteral("PrintListReport"));
    const double beforeReport = settledMb();
    t.restart();
    print->trigger();
    const double report = t.nsecsElapsed() / 1e6;
    TReportViewForm* view = ReportViewForm(w);
    const rpt::PreparedReport& pages = view->frxpt.prepared();
    const double reportMb = residentMb() - beforeReport;
    if (pages.pages.isEmpty()) {
        std::fprintf(stderr, "the list report has no pages: %s\n", qPrintable(prompts.texts().join(QLatin1Char('|'))));
        return 1;
    }
    const double draw = bench::MedianMs(3, [&] { bench::BareDraw(pages); });
    std::printf("list report of the listed cases (%d pages)    %8.1f ms   bare draw %8.1f ms, ratio %.2f, "
                "budget 3: %s\n",
                int(pages.pages.size()), report, draw, report / draw, verdict(report / draw <= 3));
    std::printf("  resident growth while the preview shows it   %8.1f MB\n", reportMb);
    view->close();

    bool whole = true;
    if (args.contains(QStringLiteral("--whole"))) {
        // As it was: every field of every case of the year in the archive's result.
        const double b = settledMb();
        t.restart();
        whole = module.QueryBaList.Open(st.sql, st.values, &e);
        std::printf("as it was, every field of every case held      %8.1f ms, %8.1f MB (%d rows)\n",
                    t.nsecsElapsed() / 1e6, residentMb() - b, module.QueryBaList.RecordCount());
        module.QueryBaList.Close();
    }
    delete w;
    dm = nullptr;
    const bool holds = first <= 1000 && search <= 1000 && grown <= 100 && report / draw <= 3 && whole;
    return holds ? 0 : 2;
}
