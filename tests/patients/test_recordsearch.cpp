/*
 * Checks how a RecordSearchRequest becomes a SQL text with its values kept apart, and the
 * settings, periods and refusals that surround it. The tests that search open a site database,
 * fill it through addStudies and compare the 档案号 that hits reads back; they run once per database
 * engine. The two without engine rows work on the settings file, on dates and on the condition
 * check alone. A bad condition has two outcomes that are tested apart: the statement builder
 * leaves it out, while RecordSearchConditionProblem names it so that the search can be refused
 * first.
 */
#include "core/db/schema.h"
#include "core/pubconfig.h"
#include "dbfixture.h"
#include "patients/recordsearch.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <tuple>

namespace {

// The example examinations are placed around this fixed date, so the results do not depend on the
// day the tests run.
const QDate kDay(2026, 3, 10);

// Four examinations: two on kDay (one changed in the last half second of the day), one the day
// before, one of another type; one name with a quote in it.
void addStudies(QSqlDatabase db) {
    // Counts days from kDay: at(-1, 09:00) is 2026-03-09 09:00.
    const auto at = [](int dayOffset, QTime t) { return QDateTime(kDay.addDays(dayOffset), t); };
    // W1 is the one row with ReportState 1. Its last change lies after 23:59:59, so a period that
    // ended at the last whole second of the day would lose it.
    sdtest::AddStudy(db, QStringLiteral("O'Brien"),
                     {{"档案号", "W1"}, {"检查类型", "胃镜"}, {"检查日期", at(0, QTime(8, 0))},
                      {"LastEditDate", at(0, QTime(23, 59, 59, 500))}, {"ReportState", 1}});
    // W2 was examined the day before but changed at exactly 00:00 of kDay. The last-change period
    // must therefore include its first instant, while the examination-date period must not find
    // this row.
    sdtest::AddStudy(db, QStringLiteral("张三"),
                     {{"档案号", "W2"}, {"检查类型", "胃镜"}, {"检查日期", at(-1, QTime(9, 0))},
                      {"LastEditDate", at(0, QTime(0, 0))}, {"ReportState", 0}});
    // W3 has both dates on the day before, so neither one-day period may find it.
    sdtest::AddStudy(db, QStringLiteral("李四"),
                     {{"档案号", "W3"}, {"检查类型", "胃镜"}, {"检查日期", at(-1, QTime(10, 0))},
                      {"LastEditDate", at(-1, QTime(10, 0))}, {"ReportState", 0}});
    // C1 is the other type: it drops out as soon as a row asks for 胃镜.
    sdtest::AddStudy(db, QStringLiteral("王五"),
                     {{"档案号", "C1"}, {"检查类型", "肠镜"}, {"检查日期", at(0, QTime(11, 0))},
                      {"LastEditDate", at(0, QTime(11, 0))}, {"ReportState", 0}});
}

// Runs the statement as the program would build it, with the values bound and not written into the
// text, which is why O'Brien needs no escaping by the caller. The result is sorted, so expected
// lists must be written in sorted order and the order of the statement itself is not tested.
QStringList hits(QSqlDatabase db, const RecordSearchRequest& r) {
    const RecordSearchStatement s = MakeRecordSearchStatement(r);
    QStringList out = sdtest::QueryColumn(db, s.sql, s.values, QStringLiteral("档案号"));
    out.sort();
    return out;
}

} // namespace

// Qt Test calls the private slots by name. A slot with a _data twin runs once per row the twin
// adds; settingsAndPeriods and conditionsThatCannotRun have none and run once.
class TestRecordSearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void searchesFindWhatWasAskedFor_data();
    void searchesFindWhatWasAskedFor();
    void configuredColumnsAreTheViewsOwn_data() { sdtest::addEngineRows(); }
    void configuredColumnsAreTheViewsOwn();
    void settingsAndPeriods();
    void conditionsThatCannotRun();
    void heldExaminationsStayInTodaysPeriod_data() { sdtest::addEngineRows(); }
    void heldExaminationsStayInTodaysPeriod();
};

void TestRecordSearch::searchesFindWhatWasAskedFor_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QStringList>("first"); // column, operator, value; empty: not used
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QStringList>("expected");
    const QStringList none;
    for (const QString& e : sdtest::dbEngines()) {
        // newRow returns a reference to an object that cannot be copied, so the lambda passes its
        // address on and the rows below write into *row(...). The engine leads the name, which
        // keeps the rows of two engines apart.
        const auto row = [&](const char* name) { return &QTest::newRow(qPrintable(e + QLatin1Char(' ') + name)); };
        *row("no type, no period") << e << "不限" << "不限" << none << none
                                   << QStringList{"C1", "W1", "W2", "W3"};
        *row("type, empty period type") << e << "胃镜" << "" << none << none << QStringList{"W1", "W2", "W3"};
        *row("examination date, one day") << e << "胃镜" << "检查日期" << none << none << QStringList{"W1"};
        *row("last change, one day to its very end")
            << e << "不限" << "最后修改时间" << none << none << QStringList{"C1", "W1", "W2"};
        *row("quote under =") << e << "不限" << "不限" << QStringList{"姓名", "=", "O'Brien"} << none
                              << QStringList{"W1"};
        *row("quote under Like, any case")
            << e << "不限" << "不限" << QStringList{"姓名", "like", "'bri"} << none << QStringList{"W1"};
        *row("number column and column name in another case")
            << e << "胃镜" << "不限" << QStringList{"reportstate", "=", "0"} << none << QStringList{"W2", "W3"};
        *row("Like on a number column") << e << "不限" << "不限" << QStringList{"ReportState", "Like", "1"} << none
                                        << QStringList{"W1"};
        *row("two conditions") << e << "不限" << "不限" << QStringList{"检查类型", "=", "胃镜"}
                               << QStringList{"姓名", "<>", "张三"} << QStringList{"W1", "W3"};
        *row("column not in the list left out")
            << e << "胃镜" << "不限" << QStringList{"StudyId", "=", "1"} << none << QStringList{"W1", "W2", "W3"};
        *row("statement text as column left out")
            << e << "胃镜" << "不限" << QStringList{"1=1 or 姓名", "=", "x"} << none << QStringList{"W1", "W2", "W3"};
        *row("operator not in the list left out")
            << e << "胃镜" << "不限" << QStringList{"姓名", "= '' or 1=1 or 姓名 =", "x"} << none
            << QStringList{"W1", "W2", "W3"};
    }
}

void TestRecordSearch::searchesFindWhatWasAskedFor() {
    QFETCH(QString, engine);
    QFETCH(QString, type);
    QFETCH(QString, time);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, expected);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    addStudies(site.db());
    RecordSearchRequest r;
    r.examType = type;
    r.timeType = time;
    // The dates are set for rows without a period too. "no type, no period" still expects W2 and
    // W3, examined on 2026-03-09, so the dates must count for nothing there.
    r.from = r.to = kDay;
    // The leading true is the tick; the list must hold column, operator and value, in that order.
    if (!first.isEmpty())
        r.first = {true, first[0], first[1], first[2]};
    if (!second.isEmpty())
        r.second = {true, second[0], second[1], second[2]};
    QCOMPARE(hits(site.db(), r), expected);
    // A condition that is not ticked is never applied.
    r.first.used = r.second.used = false;
    // Just the rows whose condition narrowed the result can show a difference. With "quote under
    // =" one row is expected and the search without the tick finds four. The left-out conditions
    // expect the full three 胃镜 rows and are skipped here.
    if (!first.isEmpty() && expected.size() < 3)
        QVERIFY(hits(site.db(), r).size() > expected.size());
}

void TestRecordSearch::configuredColumnsAreTheViewsOwn() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf, false);
    // The columns a condition may name are the view's own: the three of the list the view never
    // had are not offered, and a condition on one (refused before the search runs) never reaches
    // the statement.
    for (const QString& c : RecordSearchKeyColumns())
        QVERIFY2(StudyViewColumnIndex(c) >= 0, qPrintable(c));
    // A fixed number, so a column that joins or leaves the list has to be acknowledged here.
    QCOMPARE(RecordSearchKeyColumns().size(), 67);
    for (const char* gone : {"UptoZJK", "birthday", "大体所见"})
        QVERIFY(!RecordSearchKeyColumns().contains(QString::fromUtf8(gone)));
    addStudies(site.db());
    RecordSearchRequest all;
    all.timeType = QStringLiteral("不限");
    // The two requests differ by the ticked condition alone, so equal results mean that it left no
    // trace in the statement.
    RecordSearchRequest lacking = all;
    lacking.first = {true, QStringLiteral("birthday"), QStringLiteral("="), QStringLiteral("x")};
    QCOMPARE(hits(site.db(), lacking), hits(site.db(), all));
    // Two empty results, or the same error text twice, would also have compared equal above; this
    // line rules both out.
    QVERIFY(!hits(site.db(), all).isEmpty() && !hits(site.db(), all).value(0).startsWith(QStringLiteral("error")));

    // No row for the list: every column of the view.
    QCOMPARE(ReadRecordSearchColumns(site.db()).list, QString());
    RecordSearchRequest r;
    r.timeType = QStringLiteral("不限");
    QVERIFY(MakeRecordSearchStatement(r).sql.startsWith(QStringLiteral("select  *  from 检查档案")));

    QSqlQuery q(site.db());
    q.prepare(QStringLiteral("INSERT INTO GridShow (ClassTitle, Show, FieldName, Alias, DisplayOrder, DisplayWidth) "
                             "VALUES (?, ?, ?, ?, ?, ?)"));
    // One row for each rule: blanks around names, DisplayOrder against the order of insertion,
    // Show 0, statement text as a field name, a ClassTitle of another list, and a column name in
    // another case.
    const QVariantList rows[] = {
        {"检查记录", 1, " 姓名 ", " 名字 ", 2, 8},     {"检查记录", 1, "档案号", "检查号", 1, 13},
        {"检查记录", 0, "性别", "性别", 3, 4},         {"检查记录", 1, "1; DELETE FROM 检查信息", "x", 4, 4},
        {"当日列表", 1, "年龄", "年龄", 0, 4},         {"检查记录", 1, "reportstate", "打印", 5, 6}};
    // One prepared statement serves the six rows: exec ends a round of binding, and the next
    // addBindValue starts at the first placeholder again.
    for (const QVariantList& row : rows) {
        for (const QVariant& v : row)
            q.addBindValue(v);
        QVERIFY(q.exec());
    }
    const RecordSearchColumns c = ReadRecordSearchColumns(site.db());
    // DisplayOrder gives 档案号 (1), 姓名 (2), reportstate (5). 性别 is hidden, the DELETE text is no
    // column of the view, and 年龄 belongs to 当日列表. The names are trimmed and take the spelling of
    // the view, so reportstate comes out as ReportState.
    QCOMPARE(c.list, QStringLiteral("档案号,姓名,ReportState"));
    // The fields run parallel to the list: index 0 is 档案号 with width 13, index 1 is 姓名 with its
    // alias trimmed.
    QCOMPARE(c.fields.size(), 3);
    QCOMPARE(c.fields[1].alias, QStringLiteral("名字"));
    QCOMPARE(c.fields[0].displayWidth, 13);
}

void TestRecordSearch::settingsAndPeriods() {
    sdtest::ProgramFolder pf;
    const TpubConfig cfg(pf.file(QStringLiteral("VQset.ini")));
    // Nothing has been written to the settings yet, so this reads the defaults; the type passed in
    // is used because none is stored.
    RecordSearchSettings s = ReadRecordSearchSettings(cfg, QStringLiteral("肠镜"));
    QCOMPARE(s.examType, QStringLiteral("肠镜"));
    // Five defaults joined into one text: 检查日期, 当天, 档案号, = and 姓名.
    QCOMPARE(s.timeType + s.period + s.first.column + s.first.op + s.second.column,
             QStringLiteral("检查日期当天档案号=姓名"));
    QVERIFY(!s.first.used && !s.second.used);
    s.first = {true, QStringLiteral("姓名"), QStringLiteral("Like"), QStringLiteral("O'Brien")};
    s.second.used = true;
    s.period = QStringLiteral("一周");
    WriteRecordSearchSettings(cfg, s);
    // Another type is passed on purpose: the stored 肠镜 must win over it.
    const RecordSearchSettings back = ReadRecordSearchSettings(cfg, QStringLiteral("胃镜"));
    QCOMPARE(back.examType, QStringLiteral("肠镜"));
    QCOMPARE(back.first.value, QStringLiteral("O'Brien"));
    QVERIFY(back.first.used && back.second.used);
    QCOMPARE(back.period, QStringLiteral("一周"));

    const QDateTime now(QDate(2026, 3, 31), QTime(10, 0));
    // 一月 is thirty days and not a calendar month: from 2026-03-31 it reaches back to 2026-03-01.
    // The first day and today both belong to the period.
    const QPair<const char*, int> periods[] = {{"当天", 0}, {"三天", 3}, {"一周", 7}, {"一月", 30}};
    for (const auto& p : periods) {
        QDate from, to;
        QVERIFY(RecordSearchPeriod(QString::fromUtf8(p.first), now, &from, &to));
        QCOMPARE(from, now.date().addDays(-p.second));
        QCOMPARE(to, now.date());
    }
    // An unknown period name returns false and must leave the caller's date as it was.
    QDate from(2000, 1, 1), to = from;
    QVERIFY(!RecordSearchPeriod(QStringLiteral("两年"), now, &from, &to));
    QCOMPARE(from, QDate(2000, 1, 1));
}

// A ticked condition that cannot run refuses the search and names itself; it is never dropped
// with every examination listed under it.
void TestRecordSearch::conditionsThatCannotRun() {
    struct Case {
        bool second; // the condition of "关键字2"
        const char* column;
        const char* op;
        const char* value;
        const char* problem; // a part of the refusal; empty: runs
    };
    // A value must fit the kind of its column: 年龄 wants a number, 检查日期 a date, while 姓名 takes text
    // as it comes.
    const Case cases[] = {
        {false, "年龄", "=", "abc", "“年龄”的值“abc”不是数字"},
        {false, "年龄", ">", "52", ""},
        {false, "年龄", "Like", "5", ""},
        {false, "检查日期", "=", "昨天", "“检查日期”的值“昨天”不是日期时间"},
        {false, "检查日期", ">", "2024-03-05", ""},
        {false, "姓名", "=", "abc", ""},
        // A column of the list that the view lacks, one typed by hand, an operator typed by hand.
        {false, "birthday", "=", "1990-01-01", "关键字1的列“birthday”不是能查询的列"},
        {true, "StudyId", "=", "1", "关键字2的列“StudyId”不是能查询的列"},
        {true, "1=1 or 姓名", "=", "x", "关键字2的列“1=1 or 姓名”"},
        {false, "姓名", "!=", "x", "关键字1的条件“!=”不是能用的比较"},
        {false, "姓名", "", "x", "关键字1的条件“”"},
        // Ticked without a column: nothing is asked.
        {false, "不限", "=", "x", ""},
        {true, "", "=", "x", ""},
    };
    for (const Case& c : cases) {
        RecordSearchRequest r;
        // A reference into r, so taking the tick away further down changes the same request.
        RecordSearchCondition& condition = c.second ? r.second : r.first;
        condition.used = true;
        condition.column = QString::fromUtf8(c.column);
        condition.op = QString::fromUtf8(c.op);
        condition.value = QString::fromUtf8(c.value);
        const QString problem = RecordSearchConditionProblem(r);
        // contains is true for an empty text, so the first half says nothing about the cases that
        // run. The second half covers them: the problem must be empty exactly when the expected
        // text is.
        QVERIFY2(problem.contains(QString::fromUtf8(c.problem)) && problem.isEmpty() == !*c.problem,
                 qPrintable(QString::fromUtf8(c.column) + QStringLiteral(": ") + problem));
        // Not ticked, the same condition asks for nothing.
        condition.used = false;
        QVERIFY(RecordSearchConditionProblem(r).isEmpty());
    }
}

// The examinations this room still holds (begun before midnight, marked for capture or in hand)
// belong to every period that takes in today, until the room lets them go; another room's do not.
void TestRecordSearch::heldExaminationsStayInTodaysPeriod() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    addStudies(site.db());
    const QDateTime lateYesterday(kDay.addDays(-1), QTime(23, 58));
    // Both dates of these four lie on 2026-03-09, so a mark alone can bring them into kDay. H1
    // holds the capture mark, H2 the write mark, X1 both but for another room, and L1 none.
    for (const auto& [accnu, room, cap, write] :
         {std::tuple{"H1", "胃镜一室", 1, 0}, std::tuple{"H2", "胃镜一室", 0, 1},
          std::tuple{"X1", "胃镜二室", 1, 1}, std::tuple{"L1", "胃镜一室", 0, 0}})
        sdtest::AddStudy(site.db(), QStringLiteral("夜班") + QLatin1String(accnu),
                         {{"档案号", accnu},
                          {"检查类型", "胃镜"},
                          {"检查日期", lateYesterday},
                          {"LastEditDate", lateYesterday},
                          {"LastEditRoom", QString::fromUtf8(room)},
                          {"capReportstatus", cap},
                          {"WeriteReportStatus", write}});
    RecordSearchRequest r;
    r.examType = QStringLiteral("胃镜");
    r.timeType = QStringLiteral("检查日期");
    // Today is handed in with the request; here the period from kDay to kDay takes it in.
    r.from = r.to = r.today = kDay;
    r.room = QStringLiteral("胃镜一室");
    // W1 comes by its own date, H1 and H2 by the marks of this room.
    QCOMPARE(hits(site.db(), r), (QStringList{"H1", "H2", "W1"}));
    r.timeType = QStringLiteral("最后修改时间");
    // W2 joins because it was changed at 00:00 of kDay; the held ones stay whichever date is asked
    // for.
    QCOMPARE(hits(site.db(), r), (QStringList{"H1", "H2", "W1", "W2"}));
    // A period that ends before today is the period alone; so is a search without a room.
    r.timeType = QStringLiteral("检查日期");
    // No examination lies on 2026-03-08, so the marks of H1 and H2 would show at once if they
    // still counted.
    r.from = r.to = kDay.addDays(-2);
    QCOMPARE(hits(site.db(), r), QStringList{});
    r.from = r.to = kDay;
    r.room.clear();
    QCOMPARE(hits(site.db(), r), QStringList{"W1"});
    // Let go, they leave today's period.
    r.room = QStringLiteral("胃镜一室");
    QSqlQuery q(site.db());
    QVERIFY(q.exec(QStringLiteral(
        "UPDATE 检查信息 SET capReportstatus = 0, WeriteReportStatus = 0 WHERE 档案号 = 'H1'")));
    // H2 keeps its write mark and stays, so the marks are judged row by row.
    QCOMPARE(hits(site.db(), r), (QStringList{"H2", "W1"}));
}

// No widget is used here, so the tests run without a GUI application. The moc file below is
// included because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestRecordSearch)
#include "test_recordsearch.moc"
