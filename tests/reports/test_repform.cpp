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

#include "reports/printjob.h"
#include "testsupport.h"

#include <QPrinter>
#include <tuple>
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

// The data module on the site database; the program-wide values are put back at the end.
struct PreviewRoom {
    Tdm module;
    PreviewRoom() {
        ResetMainValues();
        ResetExamHolders();
        reportValues() = ReportValues();
        module.DataModuleCreate();
        dm = &module;
    }
    ~PreviewRoom() {
        dm = nullptr;
        Trepform::SetPrinterChooser(nullptr);
        ClearEditAllowed();
        ResetExamHolders();
        ResetMainValues();
    }
};

// The printer writes the PDF file pdf.
void PrintTo(const QString& pdf) {
    Trepform::SetPrinterChooser([pdf](QPrinter& p, bool, QWidget*) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    });
}

} // namespace

class TestRepform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { sdtest::addEngineRows(); }
    void printsToPdfAndShowsThePrintedReportAgain();
    void previewKeepsTheExaminationItWasOpenedFor();
    void printCutShortIsFinishedAtTheNextOpening();
};

void TestRepform::printsToPdfAndShowsThePrintedReportAgain() {
    QFETCH_GLOBAL(QString, engine);
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    sdtest::InstantWaits waits;
    sdtest::RecordingLauncher launcher;
    SD_SITE_DATABASE(site, engine, pf);
    PreviewRoom room;
    Tdm& module = room.module;
    QVERIFY(module.Created());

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
    PrintTo(pdf);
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

namespace {

// Two examinations of this room, 甲 (W1) and 乙 (W2), each with its folder below the image root; the
// shipped template; the printer writes a PDF file.
struct TwoExams {
    sdtest::ProgramFolder& pf;
    QSqlDatabase db;
    int jia = -1, yi = -1;
    QString jiaDir, yiDir; // absolute

    TwoExams(sdtest::ProgramFolder& p, QSqlDatabase d) : pf(p), db(d) {}

    bool make() {
        QSqlQuery q(db);
        for (const auto& [name, accnu, sub] :
             {std::tuple{"甲", "W1", "\\2024\\03\\05\\080709001"}, std::tuple{"乙", "W2", "\\2024\\03\\05\\080709002"}}) {
            q.prepare(QStringLiteral("INSERT INTO 病人信息 (姓名, 性别, 年龄) VALUES (?, '男', 40)"));
            q.addBindValue(QString::fromUtf8(name));
            if (!q.exec())
                return false;
            q.prepare(QStringLiteral("INSERT INTO 检查信息 (pid, 档案号, ImageDir, 内镜所见, HisItemId, LastEditRoom, "
                                     "WeriteReportStatus) SELECT pid, ?, ?, ?, 'H1', '胃镜一室', 1 FROM 病人信息 "
                                     "WHERE 姓名 = ?"));
            q.addBindValue(QString::fromUtf8(accnu));
            q.addBindValue(QString::fromUtf8(sub));
            q.addBindValue(QString::fromUtf8(name) + QStringLiteral("的所见"));
            q.addBindValue(QString::fromUtf8(name));
            if (!q.exec())
                return false;
        }
        jia = scalar(db, QStringLiteral("SELECT StudyId FROM 检查信息 WHERE 档案号 = 'W1'")).toInt();
        yi = scalar(db, QStringLiteral("SELECT StudyId FROM 检查信息 WHERE 档案号 = 'W2'")).toInt();
        stationValues().TSavePath.local = pf.file(QStringLiteral("images"));
        jiaDir = pf.file(QStringLiteral("images/2024/03/05/080709001"));
        yiDir = pf.file(QStringLiteral("images/2024/03/05/080709002"));
        QFile tpl(sdtest::sourceDir() + QStringLiteral("/site/data/ReportFormat/A4.fr3"));
        tpl.open(QIODevice::ReadOnly);
        pf.write(QStringLiteral("ReportFormat/胃镜A4.fr3"), tpl.readAll());
        mainSettings().ThisRoomName = QStringLiteral("胃镜一室");
        return QDir().mkpath(jiaDir) && QDir().mkpath(yiDir);
    }
    // The opening of one of them: in hand, the record loaded, editing allowed.
    bool open(int studyId) {
        if (!dm->PatiengQry.Open(QStringLiteral("SELECT * FROM 检查档案 WHERE StudyId = ?"), {studyId}))
            return false;
        HeldExam held;
        held.StudyId = studyId;
        held.Accession = dm->PatiengQry.AsString(QStringLiteral("档案号"));
        held.PatientName = dm->PatiengQry.AsString(QStringLiteral("姓名"));
        held.Folder = dm->PatiengQry.AsString(QStringLiteral("ImageDir"));
        held.Version = scalar(db, QStringLiteral("SELECT RowVersion FROM 检查信息 WHERE StudyId = %1").arg(studyId))
                           .toLongLong();
        ExamInHand().Hold(held);
        SetEditAllowed();
        return true;
    }
    int reportState(int studyId) const {
        return scalar(db, QStringLiteral("SELECT coalesce(ReportState, 0) FROM 检查信息 WHERE StudyId = %1").arg(studyId))
            .toInt();
    }
    QString templ() const { return pf.file(QStringLiteral("ReportFormat/胃镜A4.fr3")); }
};

QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

void TestRepform::previewKeepsTheExaminationItWasOpenedFor() {
    QFETCH_GLOBAL(QString, engine);
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    sdtest::InstantWaits waits;
    sdtest::RecordingLauncher launcher;
    SD_SITE_DATABASE(site, engine, pf);
    PreviewRoom room;
    Tdm& module = room.module;
    QVERIFY(module.Created());
    TwoExams ex(pf, site.db());
    QVERIFY(ex.make());
    const QString pdf = pf.file(QStringLiteral("out.pdf"));
    PrintTo(pdf);
    Trepform form;
    QString e;

    // 甲's preview left open (modeless: nothing printed yet), then 乙 is opened.
    QVERIFY(ex.open(ex.jia));
    QVERIFY2(form.OpenExaminationReport(ex.templ(), &e), qPrintable(e));
    QVERIFY(form.isVisible() && !form.isModal());
    QCOMPARE(form.PinnedStudy().StudyId, ex.jia);
    QVERIFY(ex.open(ex.yi));
    QVERIFY2(!form.isVisible(), "the preview closes when another examination comes into hand");
    // Its print reached anyway (the automatic print, a second trigger) and its upload buttons are
    // refused naming 甲 and 乙; neither examination gets a file or a mark.
    prompts.shown.clear();
    form.TBItem1Click();
    form.TB_return_hisClick();
    const QStringList told = prompts.texts();
    QCOMPARE(told.size(), 2);
    for (const QString& t : told)
        QVERIFY2(t.contains(QStringLiteral("甲（W1）")) && t.contains(QStringLiteral("乙（W2）")) &&
                     t.contains(QStringLiteral("未执行")),
                 qPrintable(t));
    QVERIFY(!QFileInfo::exists(pdf));
    QCOMPARE(filesIn(ex.yiDir), QStringList());
    QCOMPARE(filesIn(ex.jiaDir), QStringList());
    QCOMPARE(ex.reportState(ex.yi), 0);
    QCOMPARE(ex.reportState(ex.jia), 0);

    // 甲 again: its preview, then 甲's record saved anew from the main window before "打印": the
    // preview no longer shows what the row holds, and its print is refused.
    QVERIFY(ex.open(ex.jia));
    QVERIFY2(form.OpenExaminationReport(ex.templ(), &e), qPrintable(e));
    qint64 v = 0;
    QVERIFY(WriteStudyColumns(site.db(), InHandClaim(ex.jia, QStringLiteral("胃镜一室")), {QStringLiteral("内镜所见")},
                              {QStringLiteral("甲后来改的所见")}, &e, &v));
    QCOMPARE(ExamInHand().Held().Version, v);
    prompts.shown.clear();
    form.TBItem1Click();
    QVERIFY2(prompts.sawText(QStringLiteral("重新打印预览")), qPrintable(prompts.texts().join('\n')));
    QCOMPARE(filesIn(ex.jiaDir), QStringList());
    QCOMPARE(ex.reportState(ex.jia), 0);

    // Opened again it prints: everything goes to 甲, report.xml holds the record as shown.
    QVERIFY(module.PatiengQry.Refresh());
    QVERIFY2(form.OpenExaminationReport(ex.templ(), &e), qPrintable(e));
    QVERIFY(texts(form.frxpt.prepared()).contains(QStringLiteral("甲后来改的所见")));
    prompts.shown.clear();
    form.TBItem1Click();
    QVERIFY2(QFileInfo::exists(pdf), qPrintable(prompts.texts().join('\n')));
    QCOMPARE(filesIn(ex.jiaDir), (QStringList{"PrtFmt.1.jpg", "PrtFmt.fp3", "PrtFmt.jpg", "report.xml"}));
    const QString xml = QString::fromUtf8(pf.read(QStringLiteral("images/2024/03/05/080709001/report.xml")));
    QVERIFY(xml.contains(QStringLiteral("甲后来改的所见")) && xml.contains(QStringLiteral("档案号=\"W1\"")));
    QCOMPARE(ex.reportState(ex.jia), 1);
    QCOMPARE(filesIn(ex.yiDir), QStringList());
    QCOMPARE(ex.reportState(ex.yi), 0);
}

void TestRepform::printCutShortIsFinishedAtTheNextOpening() {
    QFETCH_GLOBAL(QString, engine);
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    sdtest::RecordingLauncher launcher;
    SD_SITE_DATABASE(site, engine, pf);
    PreviewRoom room;
    Tdm& module = room.module;
    QVERIFY(module.Created());
    TwoExams ex(pf, site.db());
    QVERIFY(ex.make());
    pf.write(QStringLiteral("Ferrylink/Ferrylink"), "#!/bin/sh\n");
    QFile::setPermissions(pf.file(QStringLiteral("Ferrylink/Ferrylink")), QFile::ReadOwner | QFile::ExeOwner);
    // 甲: killed after its mark (PrintedCount 0 -> 1) with the files still staged; 乙: killed before
    // its mark, its earlier print's page still in the folder.
    for (const QString& dir : {ex.jiaDir, ex.yiDir}) {
        QVERIFY(OpenPrintStaging(dir, nullptr));
        sdtest::WriteFixture(PrintStagingFolder(dir) + QStringLiteral("/PrtFmt.jpg"), "new page");
        sdtest::WriteFixture(PrintStagingFolder(dir) + QStringLiteral("/PrtFmt.fp3"), "new report");
        QVERIFY(SealPrintStaging(dir, 0, nullptr));
    }
    sdtest::WriteFixture(ex.yiDir + QStringLiteral("/PrtFmt.jpg"), "earlier page");
    QSqlQuery q(site.db());
    QVERIFY(q.exec(QStringLiteral("UPDATE 检查信息 SET ReportState = 1, PrintedCount = 1 WHERE 档案号 = 'W1'")));
    Trepform form; // the standing window looks at every examination that comes into hand

    QVERIFY(ex.open(ex.jia));
    QCOMPARE(filesIn(ex.jiaDir), (QStringList{"PrtFmt.fp3", "PrtFmt.jpg"}));
    QCOMPARE(pf.read(QStringLiteral("images/2024/03/05/080709001/PrtFmt.jpg")), QByteArray("new page"));
    // The uploads the print never made.
    QStringList uploaded;
    for (const auto& l : launcher.started)
        uploaded << QFileInfo(l.args.last()).fileName();
    QCOMPARE(uploaded, (QStringList{"PrtFmt.jpg", "PrtFmt.1.jpg"}));

    launcher.started.clear();
    QVERIFY(ex.open(ex.yi));
    QCOMPARE(filesIn(ex.yiDir), QStringList{"PrtFmt.jpg"});
    QCOMPARE(pf.read(QStringLiteral("images/2024/03/05/080709002/PrtFmt.jpg")), QByteArray("earlier page"));
    QVERIFY(launcher.started.isEmpty());
}

QTEST_MAIN(TestRepform)
#include "test_repform.moc"
