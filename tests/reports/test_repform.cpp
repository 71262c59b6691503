// The report preview on a site database with the shipped template: opening, printing to a PDF file
// and showing the printed report again.
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "dbfixture.h"
#include "reports/engine/prepared.h"
#include "reports/preview.h"
#include "reports/repfill.h"
#include "reports/repinit.h"

#include <QPrinter>
#include <QSqlQuery>
#include <QtTest>

namespace {

const QString kSub = QStringLiteral("\\2024\\03\\05\\080709000");

QStringList texts(const rpt::PreparedReport& r) {
    QStringList out;
    for (const rpt::PreparedPage& p : r.pages)
        for (const rpt::PreparedItem& it : p.items)
            if (it.kind == rpt::PreparedItem::Text)
                out << it.text;
    return out;
}

int images(const rpt::PreparedReport& r) {
    int n = 0;
    for (const rpt::PreparedPage& p : r.pages)
        for (const rpt::PreparedItem& it : p.items)
            n += it.kind == rpt::PreparedItem::Image;
    return n;
}

QVariant scalar(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    return q.exec(sql) && q.next() ? q.value(0) : QVariant();
}

} // namespace

class TestRepform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { sdtest::addEngineRows(); }
    void printsToPdfAndShowsThePrintedReportAgain();
};

void TestRepform::printsToPdfAndShowsThePrintedReportAgain() {
    QFETCH_GLOBAL(QString, engine);
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    sdtest::InstantWaits waits;
    sdtest::RecordingLauncher launcher;
    SD_SITE_DATABASE(site, engine, pf);
    ResetMainValues();
    reportValues() = ReportValues();
    Tdm module;
    module.DataModuleCreate();
    QVERIFY(module.Created());
    dm = &module;
    auto restore = qScopeGuard([] {
        dm = nullptr;
        Trepform::SetPrinterChooser(nullptr);
        ClearEditAllowed();
        ResetMainValues();
    });

    QSqlQuery q(site.db());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO 病人信息 (姓名, 性别, 年龄) VALUES ('张三', '男', 45)")));
    q.prepare(
        QStringLiteral("INSERT INTO 检查信息 (pid, 档案号, ImageDir, 内镜所见, 镜下诊断, HisItemId, LastEditRoom, "
                       "WeriteReportStatus) SELECT pid, 'W24001', ?, '胃窦黏膜充血。', '慢性浅表性胃炎', 'H1', "
                       "'胃镜一室', 1 FROM 病人信息"));
    q.addBindValue(kSub);
    QVERIFY(q.exec());
    stationValues().TSavePath.local = pf.file(QStringLiteral("images"));
    stationValues().HospitalName = QStringLiteral("示例医院");
    examTypeValues().ReportTitle = QStringLiteral("电子胃镜检查报告");
    const QString F = pf.file(QStringLiteral("images/2024/03/05/080709000"));
    QDir().mkpath(F);
    QImage pic(64, 48, QImage::Format_RGB32);
    pic.fill(Qt::darkRed);
    QDir().mkpath(pf.file(QStringLiteral("printTemp")));
    QVERIFY(pic.save(pf.file(QStringLiteral("printTemp/RPT1.jpg"))));
    QVERIFY(pic.save(pf.file(QStringLiteral("printTemp/RPT2.jpg"))));
    pf.write(QStringLiteral("ReportFormat/胃镜A4.fr3"), [] {
        QFile f(sdtest::sourceDir() + QStringLiteral("/site/data/ReportFormat/A4.fr3"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }());
    QVERIFY(module.PatiengQry.Open(QStringLiteral("SELECT * FROM 检查档案")));
    // The examination in hand of this room: printing marks its report.
    mainSettings().ThisRoomName = QStringLiteral("胃镜一室");
    HeldExam held;
    held.StudyId = module.PatiengQry.AsInteger(QStringLiteral("StudyID"));
    ExamInHand().Hold(held);

    Trepform form;
    QString e;
    // Without the edit flag the preview holds the record fields only, and cannot be printed.
    QVERIFY2(form.OpenExaminationReport(pf.file(QStringLiteral("ReportFormat/胃镜A4.fr3")), &e),
             qPrintable(e));
    QVERIFY(form.isVisible());
    QVERIFY(!form.isModal());
    QVERIFY(texts(form.frxpt.prepared()).contains(QStringLiteral("姓名: 张三")));
    QVERIFY(!texts(form.frxpt.prepared()).contains(QStringLiteral("示例医院")));
    QCOMPARE(images(form.frxpt.prepared()), 0);
    form.TBItem1Click();
    QVERIFY(prompts.sawText(kReportNotFilled));
    form.hide();

    SetEditAllowed();
    QVERIFY2(form.OpenExaminationReport(pf.file(QStringLiteral("ReportFormat/胃镜A4.fr3")), &e),
             qPrintable(e));
    const QStringList shown = texts(form.frxpt.prepared());
    QVERIFY(shown.contains(QStringLiteral("示例医院")));
    QVERIFY(shown.contains(QStringLiteral("电子胃镜检查报告")));
    QVERIFY(shown.contains(QStringLiteral("胃窦黏膜充血。")));
    QCOMPARE(images(form.frxpt.prepared()), 2);
    QVERIFY(form.frxPrv->report() == &form.frxpt.prepared());

    // A cancelled printer choice changes nothing.
    Trepform::SetPrinterChooser([](QPrinter&, bool, QWidget*) { return false; });
    form.TBItem1Click();
    QVERIFY(!QFileInfo::exists(F + QStringLiteral("/PrtFmt.fp3")));
    QVERIFY(!QFileInfo::exists(F + QStringLiteral("/report.xml")));
    QCOMPARE(scalar(site.db(), QStringLiteral("SELECT COALESCE(ReportState, 0) FROM 检查信息")).toInt(), 0);
    QVERIFY(EditAllowed());

    const QString pdf = pf.file(QStringLiteral("out.pdf"));
    Trepform::SetPrinterChooser([pdf](QPrinter& p, bool, QWidget*) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    });
    form.TBItem1Click();
    QVERIFY2(pf.read(QStringLiteral("out.pdf")).startsWith("%PDF"), qPrintable(prompts.texts().join('\n')));
    for (const char* f : {"PrtFmt.fp3", "PrtFmt.1.jpg", "PrtFmt.jpg", "report.xml"})
        QVERIFY2(QFileInfo::exists(F + QLatin1Char('/') + QLatin1String(f)), f);
    QCOMPARE(scalar(site.db(), QStringLiteral("SELECT ReportState FROM 检查信息")).toInt(), 1);
    QCOMPARE(scalar(site.db(), QStringLiteral("SELECT PrintedCount FROM 检查信息")).toInt(), 1);
    QVERIFY(!EditAllowed());
    QVERIFY(!form.isVisible());

    // Opened again without the edit flag: the report as printed.
    const rpt::PreparedReport printed = form.frxpt.prepared();
    QVERIFY2(form.OpenExaminationReport(pf.file(QStringLiteral("ReportFormat/胃镜A4.fr3")), &e),
             qPrintable(e));
    QVERIFY(form.FromSaved());
    QCOMPARE(form.frxPrv->zoom(), 1.0);
    QCOMPARE(form.frxpt.prepared().pages.size(), printed.pages.size());
    QCOMPARE(form.frxpt.prepared().pages[0].items, printed.pages[0].items);

    // Another room took the examination meanwhile: printed again here, the report is not marked
    // for it, and the reason is told.
    QVERIFY(q.exec(QStringLiteral("UPDATE 检查信息 SET LastEditRoom = '胃镜二室', ReportState = 0")));
    SetEditAllowed();
    QVERIFY2(form.OpenExaminationReport(pf.file(QStringLiteral("ReportFormat/胃镜A4.fr3")), &e),
             qPrintable(e));
    prompts.shown.clear();
    form.TBItem1Click();
    QVERIFY2(prompts.sawText(StaleSaveText(QStringLiteral("胃镜二室"))), qPrintable(prompts.texts().join('\n')));
    QCOMPARE(scalar(site.db(), QStringLiteral("SELECT ReportState FROM 检查信息")).toInt(), 0);
    QCOMPARE(scalar(site.db(), QStringLiteral("SELECT PrintedCount FROM 检查信息")).toInt(), 1);

    // A template of another format is refused with its name.
    pf.write(QStringLiteral("ReportFormat/肠镜A4.fr3"), "<TfrxReport/>");
    QVERIFY(!form.OpenExaminationReport(pf.file(QStringLiteral("ReportFormat/肠镜A4.fr3")), &e));
    QVERIFY(e.contains(QStringLiteral("肠镜A4.fr3")));
}

QTEST_MAIN(TestRepform)
#include "test_repform.moc"
