// The list report window on a site database: the case archive's rows laid out through the shipped
// list template (pages, a row band per case, the footer on every page, the period), an empty result,
// a missing or unreadable template, printing to a PDF file, and the designer on the template.
#include "core/db/record.h"
#include "core/dm.h"
#include "core/mainvalues.h"
#include "dbfixture.h"
#include "reports/casearchive.h"
#include "reports/designer/designer.h"
#include "reports/engine/prepared.h"
#include "reports/listreport.h"
#include "reports/preview.h"
#include "reports/repinit.h"
#include "reports/reportviewform.h"

#include <QAction>
#include <QFile>
#include <QPrinter>
#include <QSqlQuery>
#include <QToolBar>
#include <QtTest>

namespace {

const QDate kFrom(2024, 3, 1), kTo(2024, 3, 31);

QStringList pageTexts(const rpt::PreparedPage& p) {
    QStringList out;
    for (const rpt::PreparedItem& it : p.items)
        if (it.kind == rpt::PreparedItem::Text)
            out << it.text;
    return out;
}

QStringList allTexts(const rpt::PreparedReport& r) {
    QStringList out;
    for (const rpt::PreparedPage& p : r.pages)
        out << pageTexts(p);
    return out;
}

// The share of a page's pixels that are not white at a low resolution.
double inkOf(const rpt::PreparedPage& p) {
    const QImage img = rpt::RenderPageImage(p, 50);
    qint64 ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ink += qGray(img.pixel(x, y)) < 200;
    return double(ink) / (img.width() * img.height());
}

QByteArray shippedTemplate() {
    QFile f(sdtest::sourceDir() + QStringLiteral("/site/data/ReportFormat/统计-常规列表.fr3"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A site with count examinations in March 2024 and the data module open on it.
struct Site {
    Site(const QString& engine, int count) : site(engine, pf) {
        ResetMainValues();
        if (!site.ok())
            return;
        QSqlDatabase db = site.db();
        db.transaction();
        for (int i = 1; i <= count; ++i) {
            const int id = sdtest::AddStudy(
                db, QStringLiteral("病人%1").arg(i, 3, 10, QLatin1Char('0')),
                {{QStringLiteral("档案号"), QStringLiteral("W24%1").arg(i, 4, 10, QLatin1Char('0'))},
                 {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                 {QStringLiteral("检查医生"), QStringLiteral("王医生")},
                 {QStringLiteral("镜下诊断"), QStringLiteral("慢性浅表性胃炎")},
                 {QStringLiteral("检查日期"), QDateTime(QDate(2024, 3, 1 + (i - 1) % 28), QTime(9, 15))}});
            QSqlQuery q(db);
            q.prepare(QStringLiteral("UPDATE 病人信息 SET 性别 = ?, 年龄 = ?, 年龄单位 = '岁' WHERE pid = "
                                     "(SELECT pid FROM 检查信息 WHERE StudyId = ?)"));
            q.addBindValue(i % 2 ? QStringLiteral("男") : QStringLiteral("女"));
            q.addBindValue(20 + i % 60);
            q.addBindValue(id);
            if (id < 0 || !q.exec())
                ok = false;
        }
        db.commit();
        module = std::make_unique<Tdm>();
        dm = module.get();
        module->DataModuleCreate();
        stationValues().HospitalName = QStringLiteral("示例医院");
        pf.write(QStringLiteral("ReportFormat/统计-常规列表.fr3"), shippedTemplate());
    }
    ~Site() {
        delete ReportViewForm(nullptr);
        Trepform::SetPrinterChooser(nullptr);
        dm = nullptr;
        module.reset();
        ResetMainValues();
    }
    // The archive's search of the days from..to, as its window runs it.
    bool search(const QDate& from, const QDate& to) {
        CaseArchiveCriteria c;
        c.site = QStringLiteral("全部");
        c.examType = QStringLiteral("不限");
        c.from = from;
        c.to = to;
        const CaseArchiveStatement st = MakeCaseArchiveStatement(c, CaseArchiveKey::ArchiveNo, true);
        return dm->QueryBaList.Open(st.sql, st.values);
    }
    TReportViewForm* form() { return ReportViewForm(nullptr); }

    sdtest::ProgramFolder pf;
    sdtest::SiteDatabase site;
    sdtest::ScriptedPrompts prompts;
    std::unique_ptr<Tdm> module;
    bool ok = true;
};

struct DesignerRunnerGuard {
    explicit DesignerRunnerGuard(DesignerRunner r) { SetDesignerRunner(std::move(r)); }
    ~DesignerRunnerGuard() { SetDesignerRunner(nullptr); }
};

} // namespace

class TestListReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { sdtest::addEngineRows(); }
    void sixtyCasesFillPagesWithRowsFooterAndPeriod();
    void emptyResultShowsAnEmptyWindow();
    void missingOrUnreadableTemplateIsSaidOnceWithoutWindow();
    void printsThePagesAndACancelChangesNothing();
    void designerOpensOnTheTemplateWithTheArchiveRows();
};

void TestListReport::sixtyCasesFillPagesWithRowsFooterAndPeriod() {
    QFETCH_GLOBAL(QString, engine);
    Site s(engine, 60);
    QVERIFY2(s.site.ok() && s.ok, qPrintable(s.site.error()));
    QVERIFY(s.search(kFrom, kTo));
    QCOMPARE(dm->QueryBaList.RecordCount(), 60);
    dm->QueryBaList.MoveTo(7);

    // The template lies in ReportFormat; the window asks for reportformat.
    PrintArchiveListReport(nullptr, kFrom, kTo);
    QVERIFY2(s.prompts.shown.isEmpty(), qPrintable(s.prompts.texts().join('\n')));
    TReportViewForm* f = s.form();
    QVERIFY(f->isVisible());
    QVERIFY(f->isModal());
    QCOMPARE(f->windowTitle(), QStringLiteral("报表预览"));
    QCOMPARE(f->frxPrv->report(), &f->frxpt.prepared());
    const rpt::PreparedReport& r = f->frxpt.prepared();
    const int pages = int(r.pages.size());
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));

    // One row band per case, each case once, in the archive's order.
    const QStringList texts = allTexts(r);
    QStringList names;
    for (const QString& t : texts)
        if (t.startsWith(QStringLiteral("病人")))
            names << t;
    QCOMPARE(names.size(), 60);
    QCOMPARE(names.first(), QStringLiteral("病人001"));
    QCOMPARE(names.last(), QStringLiteral("病人060"));
    QCOMPARE(texts.count(QStringLiteral("W240001")), 1);
    QVERIFY(texts.contains(QStringLiteral("2024-03-05 09:15")));
    QVERIFY(texts.contains(QStringLiteral("45岁")));
    QCOMPARE(texts.count(QStringLiteral("慢性浅表性胃炎")), 60);

    // Title and period on the first page; column titles, page count and total on every page.
    const QStringList first = pageTexts(r.pages.first());
    for (const QString& want :
         {QStringLiteral("示例医院"), QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31")})
        QVERIFY2(first.contains(want), qPrintable(want));
    for (int p = 0; p < pages; ++p) {
        const QStringList t = pageTexts(r.pages[p]);
        QVERIFY(t.contains(QStringLiteral("检查号")));
        QVERIFY2(t.contains(QStringLiteral("第 %1 页 / 共 %2 页").arg(p + 1).arg(pages)),
                 qPrintable(t.join('|')));
        QVERIFY(t.contains(QStringLiteral("共 60 例")));
        // Drawn, not only listed.
        QVERIFY(inkOf(r.pages[p]) > 0.002);
    }
    QVERIFY(!pageTexts(r.pages[1]).contains(QStringLiteral("示例医院")));
    // A list that holds all the cases found says nothing more.
    QVERIFY(!first.join('|').contains(QStringLiteral("列出其中")));
    // The archive's current row is where it was.
    QCOMPARE(dm->QueryBaList.RecNo(), 7);
    f->close();
    // A cut list says under its period how many of how many it holds.
    PrintArchiveListReport(nullptr, kFrom, kTo, ListReportListedText(66799, 60));
    QVERIFY(pageTexts(f->frxpt.prepared().pages.first())
                .contains(QStringLiteral("共查询到 66799 例，列出其中最近的 60 例")));
    PrintArchiveListReport(nullptr, kFrom, kTo);

    // The toolbar: its entries in order, the export and the printer set-up hidden.
    QStringList shown;
    QHash<QString, QAction*> byText;
    for (QAction* a : f->TBToolbar1->actions()) {
        byText.insert(a->text(), a);
        if (a->isVisible())
            shown << a->text();
    }
    QCOMPARE(shown,
             (QStringList{"缩小", "放大", "100%", "整页显示", "页面宽度", "多页显示", "打印", "关闭"}));
    QVERIFY(!byText.value(QStringLiteral("导出"))->isVisible());
    QVERIFY(!byText.value(QStringLiteral("打印机设置"))->isVisible());
    byText.value(QStringLiteral("放大"))->trigger();
    QCOMPARE(f->frxPrv->zoom(), 1.1);
    byText.value(QStringLiteral("缩小"))->trigger();
    byText.value(QStringLiteral("缩小"))->trigger();
    QCOMPARE(f->frxPrv->zoom(), 0.9);
    byText.value(QStringLiteral("多页显示"))->trigger();
    QCOMPARE(f->frxPrv->zoomMode(), ReportPreview::ZoomMode::ManyPages);
    byText.value(QStringLiteral("关闭"))->trigger();
    QVERIFY(!f->isVisible());
}

void TestListReport::emptyResultShowsAnEmptyWindow() {
    QFETCH_GLOBAL(QString, engine);
    Site s(engine, 3);
    QVERIFY2(s.site.ok() && s.ok, qPrintable(s.site.error()));
    QVERIFY(s.search(kFrom, kTo));
    PrintArchiveListReport(nullptr, kFrom, kTo);
    TReportViewForm* f = s.form();
    QVERIFY(!f->frxpt.prepared().isEmpty());
    f->close();

    // A search that found nothing: the window shows, without the earlier list and without a template.
    QVERIFY(s.search(QDate(2023, 1, 1), QDate(2023, 1, 31)));
    QVERIFY(dm->QueryBaList.IsEmpty());
    PrintArchiveListReport(nullptr, QDate(2023, 1, 1), QDate(2023, 1, 31));
    QVERIFY(f->isVisible());
    QVERIFY(s.prompts.shown.isEmpty());
    QVERIFY(!f->frxpt.hasTemplate());
    QVERIFY(f->frxpt.prepared().isEmpty());
    QVERIFY(f->frxPrv->report() == nullptr);
    QCOMPARE(f->StartDay(), QStringLiteral("2023-01-01"));
    QCOMPARE(f->EndDay(), QStringLiteral("2023-01-31"));
    // Nothing to print is said, and no printer is asked for.
    int asked = 0;
    Trepform::SetPrinterChooser([&](QPrinter&, bool, QWidget*) { return ++asked, false; });
    QCOMPARE(f->PrintPages(), TReportViewForm::PrintResult::Nothing);
    QCOMPARE(asked, 0);
}

void TestListReport::missingOrUnreadableTemplateIsSaidOnceWithoutWindow() {
    QFETCH_GLOBAL(QString, engine);
    Site s(engine, 3);
    QVERIFY2(s.site.ok() && s.ok, qPrintable(s.site.error()));
    QVERIFY(QFile::remove(s.pf.file(QStringLiteral("ReportFormat/统计-常规列表.fr3"))));
    for (const QDate& from : {kFrom, QDate(2023, 1, 1)}) {
        s.prompts.shown.clear();
        QVERIFY(s.search(from, from.addDays(30)));
        PrintArchiveListReport(nullptr, from, from.addDays(30));
        QCOMPARE(s.prompts.texts(), QStringList{MissingListTemplateText(ListReportTemplateFile())});
        QVERIFY(s.prompts.texts().first().startsWith(QStringLiteral("报表格式：")));
        QVERIFY(!s.form()->isVisible());
        QVERIFY(!s.form()->frxpt.hasTemplate());
    }
    // A file of another report program: its load error, alone, and no window.
    s.prompts.shown.clear();
    s.pf.write(QStringLiteral("ReportFormat/统计-常规列表.fr3"), "<?xml version=\"1.0\"?><TfrxReport/>");
    QVERIFY(s.search(kFrom, kTo));
    PrintArchiveListReport(nullptr, kFrom, kTo);
    QCOMPARE(s.prompts.shown.size(), 1);
    QVERIFY(s.prompts.texts().first().contains(QStringLiteral("统计-常规列表.fr3")));
    QVERIFY(!s.form()->isVisible());
}

void TestListReport::printsThePagesAndACancelChangesNothing() {
    QFETCH_GLOBAL(QString, engine);
    Site s(engine, 60);
    QVERIFY2(s.site.ok() && s.ok, qPrintable(s.site.error()));
    QVERIFY(s.search(kFrom, kTo));
    PrintArchiveListReport(nullptr, kFrom, kTo);
    TReportViewForm* f = s.form();
    const int pages = int(f->frxpt.prepared().pages.size());

    // The printer dialog follows [Print] showDialog.
    const QString pdf = s.pf.file(QStringLiteral("list.pdf"));
    QList<bool> dialogs;
    Trepform::SetPrinterChooser([&](QPrinter& p, bool showDialog, QWidget*) {
        dialogs << showDialog;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    });
    mainSettings().PrintShowDialog = true;
    QCOMPARE(f->PrintPages(), TReportViewForm::PrintResult::Printed);
    mainSettings().PrintShowDialog = false;
    QCOMPARE(f->PrintPages(), TReportViewForm::PrintResult::Printed);
    QCOMPARE(dialogs, (QList<bool>{true, false}));
    QFile out(pdf);
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QByteArray bytes = out.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    QVERIFY(bytes.contains("/Count " + QByteArray::number(pages)));
    QVERIFY(s.prompts.shown.isEmpty());
    QVERIFY(f->isVisible());

    // Cancelled: nothing said, nothing written, the pages stay.
    QVERIFY(QFile::remove(pdf));
    Trepform::SetPrinterChooser([](QPrinter&, bool, QWidget*) { return false; });
    QCOMPARE(f->PrintPages(), TReportViewForm::PrintResult::Cancelled);
    QVERIFY(!QFile::exists(pdf));
    QVERIFY(s.prompts.shown.isEmpty());
    QCOMPARE(int(f->frxpt.prepared().pages.size()), pages);

    // A printer that cannot be opened: said, and the pages stay.
    Trepform::SetPrinterChooser([&](QPrinter& p, bool, QWidget*) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(s.pf.file(QStringLiteral("no/such/folder/list.pdf")));
        return true;
    });
    QCOMPARE(f->PrintPages(), TReportViewForm::PrintResult::Failed);
    QCOMPARE(s.prompts.shown.size(), 1);
    QVERIFY(s.prompts.texts().first().startsWith(QStringLiteral("打印失败")));
    QCOMPARE(int(f->frxpt.prepared().pages.size()), pages);
}

void TestListReport::designerOpensOnTheTemplateWithTheArchiveRows() {
    QFETCH_GLOBAL(QString, engine);
    Site s(engine, 3);
    QVERIFY2(s.site.ok() && s.ok, qPrintable(s.site.error()));
    QVERIFY(s.search(kFrom, kTo));
    QStringList fields, previewed;
    int designers = 0;
    DesignerRunnerGuard runner([&](QDialog& w) {
        auto* d = qobject_cast<ReportDesigner*>(&w);
        if (!d)
            return int(QDialog::Accepted); // the designer's own preview window
        ++designers;
        for (const DesignerFields& f : d->options().sources)
            if (f.dataset == QStringLiteral("db_ChangGui"))
                fields = f.fields;
        d->previewReport();
        previewed = allTexts(d->lastPreview());
        return int(QDialog::Rejected);
    });
    DesignArchiveListReport(nullptr, kFrom, kTo);
    QCOMPARE(designers, 1);
    QVERIFY(fields.contains(QStringLiteral("姓名")));
    QVERIFY(fields.contains(QStringLiteral("镜下诊断")));
    // The designer's preview is the list of the archive's rows with the period.
    QVERIFY(previewed.contains(QStringLiteral("病人002")));
    QVERIFY(previewed.contains(QStringLiteral("2024-03-31")));
    // Then the window shows the list through the template as it was left.
    TReportViewForm* f = s.form();
    QVERIFY(f->isVisible());
    QVERIFY(allTexts(f->frxpt.prepared()).contains(QStringLiteral("病人003")));
    QVERIFY(s.prompts.shown.isEmpty());

    // Without rows the designer stays shut and the window shows empty.
    f->close();
    QVERIFY(s.search(QDate(2023, 1, 1), QDate(2023, 1, 2)));
    DesignArchiveListReport(nullptr, QDate(2023, 1, 1), QDate(2023, 1, 2));
    QCOMPARE(designers, 1);
    QVERIFY(f->isVisible());
    QVERIFY(f->frxpt.prepared().isEmpty());
}

QTEST_MAIN(TestListReport)
#include "test_listreport.moc"
