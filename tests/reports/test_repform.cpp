// The report preview on a site database with the shipped template: opening, printing to a PDF file
// and showing the printed report again.
#include "core/daylog.h"
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "dbfixture.h"
#include "fakes/healthcheckservice.h"
#include "patients/healthcheck.h"
#include "reports/engine/output.h"
#include "reports/engine/prepared.h"
#include "reports/preview.h"
#include "reports/repfill.h"
#include "reports/repinit.h"

#include "reports/printjob.h"
#include "testsupport.h"

#include <QPrinter>
#include <QSqlQuery>
#include <QtTest>
#include <tuple>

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
    void fullDiskStopsBeforeThePaper();
    void paperOutAndTheRestLeftToTheNextOpening_data();
    void paperOutAndTheRestLeftToTheNextOpening();
    void recoveryFinishesOnlyItsOwnPrint_data();
    void recoveryFinishesOnlyItsOwnPrint();
    void previewPrintsAfterItsOwnUpload();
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
    SetDayLogDir(pf.file(QStringLiteral("log")));
    auto noLog = qScopeGuard([] { SetDayLogDir(QString()); });

    QSqlQuery q(site.db());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO 病人信息 (姓名, 性别, 年龄) VALUES ('张三', '男', 45)")));
    q.prepare(QStringLiteral(
        "INSERT INTO 检查信息 (pid, 档案号, ImageDir, 内镜所见, 镜下诊断, HisItemId, LastEditRoom, "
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

    // The day log names report.xml where it stays, not where it was written first.
    QFile logFile(DayLogFileName());
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(logFile.readAll());
    QVERIFY2(log.contains(QStringLiteral("当前病人:[W24001] - 输出的xml完成!") + F +
                          QStringLiteral("/report.xml")),
             qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral(".printing")), qPrintable(log));

    // Another room took the examination meanwhile: nothing is printed here (the paper would stand
    // for a report this room cannot mark), and the reason is told.
    QVERIFY(q.exec(QStringLiteral("UPDATE 检查信息 SET LastEditRoom = '胃镜二室', ReportState = 0")));
    QVERIFY(QFile::remove(pdf));
    SetEditAllowed();
    QVERIFY2(form.OpenExaminationReport(pf.file(QStringLiteral("ReportFormat/胃镜A4.fr3")), &e),
             qPrintable(e));
    prompts.shown.clear();
    form.TBItem1Click();
    QVERIFY2(prompts.sawText(StaleSaveText(QStringLiteral("胃镜二室"))),
             qPrintable(prompts.texts().join('\n')));
    QVERIFY(!QFileInfo::exists(pdf));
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
        for (const auto& [name, accnu, sub] : {std::tuple{"甲", "W1", "\\2024\\03\\05\\080709001"},
                                               std::tuple{"乙", "W2", "\\2024\\03\\05\\080709002"}}) {
            q.prepare(QStringLiteral("INSERT INTO 病人信息 (姓名, 性别, 年龄) VALUES (?, '男', 40)"));
            q.addBindValue(QString::fromUtf8(name));
            if (!q.exec())
                return false;
            q.prepare(QStringLiteral(
                "INSERT INTO 检查信息 (pid, 档案号, ImageDir, 内镜所见, HisItemId, LastEditRoom, "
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
        held.Version =
            scalar(db, QStringLiteral("SELECT RowVersion FROM 检查信息 WHERE StudyId = %1").arg(studyId))
                .toLongLong();
        ExamInHand().Hold(held);
        SetEditAllowed();
        return true;
    }
    int reportState(int studyId) const {
        return scalar(db, QStringLiteral("SELECT coalesce(ReportState, 0) FROM 检查信息 WHERE StudyId = %1")
                              .arg(studyId))
            .toInt();
    }
    QString templ() const { return pf.file(QStringLiteral("ReportFormat/胃镜A4.fr3")); }
};

// A room printing on a site with 甲 and 乙 (TwoExams); the printer writes pdf.
struct PrintSite {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    sdtest::InstantWaits waits;
    sdtest::RecordingLauncher launcher;
    sdtest::SiteDatabase site;
    PreviewRoom room;
    TwoExams ex;
    QString pdf;
    bool made = false;
    explicit PrintSite(const QString& engine) : site(engine, pf), ex(pf, site.db()) {
        made = site.ok() && room.module.Created() && ex.make();
        pdf = pf.file(QStringLiteral("out.pdf"));
        PrintTo(pdf);
    }
};

QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

void TestRepform::previewKeepsTheExaminationItWasOpenedFor() {
    QFETCH_GLOBAL(QString, engine);
    PrintSite t(engine);
    QVERIFY2(t.made, qPrintable(t.site.error()));
    Trepform form;
    QString e;

    // 甲's preview left open (modeless: nothing printed yet), then 乙 is opened.
    QVERIFY(t.ex.open(t.ex.jia));
    QVERIFY2(form.OpenExaminationReport(t.ex.templ(), &e), qPrintable(e));
    QVERIFY(form.isVisible() && !form.isModal());
    QCOMPARE(form.PinnedStudy().StudyId, t.ex.jia);
    QVERIFY(t.ex.open(t.ex.yi));
    QVERIFY2(!form.isVisible(), "the preview closes when another examination comes into hand");
    // Its print reached anyway (the automatic print, a second trigger) and its upload buttons are
    // refused naming 甲 and 乙; neither examination gets a file or a mark.
    t.prompts.shown.clear();
    form.TBItem1Click();
    form.TB_return_hisClick();
    const QStringList told = t.prompts.texts();
    QCOMPARE(told.size(), 2);
    for (const QString& text : told)
        QVERIFY2(text.contains(QStringLiteral("甲（W1）")) && text.contains(QStringLiteral("乙（W2）")) &&
                     text.contains(QStringLiteral("未执行")),
                 qPrintable(text));
    QVERIFY(!QFileInfo::exists(t.pdf));
    QCOMPARE(filesIn(t.ex.yiDir), QStringList());
    QCOMPARE(filesIn(t.ex.jiaDir), QStringList());
    QCOMPARE(t.ex.reportState(t.ex.yi), 0);
    QCOMPARE(t.ex.reportState(t.ex.jia), 0);

    // 甲 again: its preview, then 甲's record saved anew from the main window before "打印": the
    // preview no longer shows what the row holds, and its print is refused.
    QVERIFY(t.ex.open(t.ex.jia));
    QVERIFY2(form.OpenExaminationReport(t.ex.templ(), &e), qPrintable(e));
    qint64 v = 0;
    QVERIFY(WriteStudyColumns(t.site.db(), InHandClaim(t.ex.jia, QStringLiteral("胃镜一室")),
                              {QStringLiteral("内镜所见")}, {QStringLiteral("甲后来改的所见")}, &e, &v));
    QCOMPARE(ExamInHand().Held().Version, v);
    t.prompts.shown.clear();
    form.TBItem1Click();
    QVERIFY2(t.prompts.sawText(QStringLiteral("重新打印预览")), qPrintable(t.prompts.texts().join('\n')));
    QCOMPARE(filesIn(t.ex.jiaDir), QStringList());
    QCOMPARE(t.ex.reportState(t.ex.jia), 0);

    // Opened again it prints: everything goes to 甲, report.xml holds the record as shown.
    QVERIFY(t.room.module.PatiengQry.Refresh());
    QVERIFY2(form.OpenExaminationReport(t.ex.templ(), &e), qPrintable(e));
    QVERIFY(texts(form.frxpt.prepared()).contains(QStringLiteral("甲后来改的所见")));
    t.prompts.shown.clear();
    form.TBItem1Click();
    QVERIFY2(QFileInfo::exists(t.pdf), qPrintable(t.prompts.texts().join('\n')));
    QCOMPARE(filesIn(t.ex.jiaDir), (QStringList{"PrtFmt.1.jpg", "PrtFmt.fp3", "PrtFmt.jpg", "report.xml"}));
    const QString xml =
        QString::fromUtf8(t.pf.read(QStringLiteral("images/2024/03/05/080709001/report.xml")));
    QVERIFY(xml.contains(QStringLiteral("甲后来改的所见")) && xml.contains(QStringLiteral("档案号=\"W1\"")));
    QCOMPARE(t.ex.reportState(t.ex.jia), 1);
    QCOMPARE(filesIn(t.ex.yiDir), QStringList());
    QCOMPARE(t.ex.reportState(t.ex.yi), 0);
}

namespace {

// A staging as a print of this room leaves it: the new page and report written, sealed at
// PrintedCount `before` with token, the paper sent when `sent`.
bool stageAPrint(const QString& dir, const QString& token, int before, bool sent, bool seal = true) {
    if (!OpenPrintStaging(dir, nullptr))
        return false;
    sdtest::WriteFixture(PrintStagingFolder(dir) + QStringLiteral("/PrtFmt.jpg"), "new page");
    sdtest::WriteFixture(PrintStagingFolder(dir) + QStringLiteral("/PrtFmt.fp3"), "new report");
    PrintSeal s;
    s.token = token;
    s.printedCountBefore = before;
    s.archiveNumber = QStringLiteral("W1");
    s.subPath = QStringLiteral("\\2024\\03\\05\\080709001");
    s.returns.ArchiveNo = QStringLiteral("W1");
    s.returns.Findings = QStringLiteral("甲的所见");
    if (!seal)
        return true;
    return SealPrintStaging(dir, s, nullptr) && (!sent || MarkPrintStagingSent(dir, nullptr));
}

// What a print hands on, as the tests watch it: Ferrylink in the program folder (the launcher records
// its runs) and the health-check return switched on, to a fake service.
struct HandOns {
    sdtest::FakeHealthCheckService service;
    explicit HandOns(const sdtest::ProgramFolder& pf) {
        pf.write(QStringLiteral("Ferrylink/Ferrylink"), "#!/bin/sh\n");
        QFile::setPermissions(pf.file(QStringLiteral("Ferrylink/Ferrylink")),
                              QFile::ReadOwner | QFile::ExeOwner);
        mainSettings().HealthCheckReturn = mainSettings().AfterPrintSendData = true;
    }
    ~HandOns() { SetHealthCheckService(nullptr); }
    bool listen() {
        if (!service.listen())
            return false;
        SetHealthCheckService(std::make_unique<TCallWebServices>(service.wsdlUrl(), 1));
        return true;
    }
};

QStringList uploadsOf(const sdtest::RecordingLauncher& launcher) {
    QStringList uploaded;
    for (const auto& l : launcher.started)
        if (QFileInfo(l.program).fileName() == QLatin1String("Ferrylink"))
            uploaded << QFileInfo(l.args.last()).fileName();
    return uploaded;
}

// Makes every later printed mark fail in the database, as a dropped connection would.
bool refuseTheMark(QSqlDatabase db, const QString& engine) {
    QSqlQuery q(db);
    if (engine == QStringLiteral("sqlite"))
        return q.exec(QStringLiteral("CREATE TRIGGER refuse_mark BEFORE UPDATE OF PrintedCount ON 检查信息 "
                                     "BEGIN SELECT RAISE(ABORT, '数据库连接中断'); END"));
    return q.exec(QStringLiteral("CREATE FUNCTION refuse_mark() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                 "BEGIN RAISE EXCEPTION '数据库连接中断'; END $$")) &&
           q.exec(QStringLiteral("CREATE TRIGGER refuse_mark BEFORE UPDATE OF PrintedCount ON 检查信息 "
                                 "FOR EACH ROW EXECUTE FUNCTION refuse_mark()"));
}

bool allowTheMark(QSqlDatabase db, const QString& engine) {
    QSqlQuery q(db);
    return engine == QStringLiteral("sqlite")
               ? q.exec(QStringLiteral("DROP TRIGGER refuse_mark"))
               : q.exec(QStringLiteral("DROP TRIGGER refuse_mark ON 检查信息"));
}

} // namespace

namespace {

// Report pictures whose files are small but whose full pictures are not: the paper of a file
// printer (a PDF holding every picture whole) outgrows every file the print stages.
void writeLargeReportPictures(const sdtest::ProgramFolder& pf) {
    QImage pic(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x)
            pic.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x ^ y) * 3) % 256));
    QDir().mkpath(pf.file(QStringLiteral("printTemp")));
    for (int n = 1; n <= 2; ++n)
        pic.save(pf.file(QStringLiteral("printTemp/RPT%1.jpg").arg(n)), "JPEG", 5);
}

qint64 largestFileIn(const QString& dir, const QString& except) {
    qint64 largest = 0;
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files))
        if (f.fileName() != except)
            largest = std::max(largest, f.size());
    return largest;
}

} // namespace

void TestRepform::fullDiskStopsBeforeThePaper() {
    // 甲's report printed on a full disk: at the report XML (nothing can be written), at the page
    // images (a limit the XML fits under), then at the paper itself (a file printer whose file outgrows
    // a limit every staged file fits under). Each time the operator is told, no page leaves, nothing
    // is uploaded or returned, and the row and the folder are as before; with the space back the same
    // preview prints.
    QFETCH_GLOBAL(QString, engine);
    PrintSite t(engine);
    QVERIFY2(t.made, qPrintable(t.site.error()));
    HandOns handOns(t.pf);
    QVERIFY(handOns.listen());
    writeLargeReportPictures(t.pf);
    QVERIFY(t.ex.open(t.ex.jia));
    sdtest::WriteFixture(t.ex.jiaDir + QStringLiteral("/PrtFmt.jpg"), "earlier page");
    Trepform form;
    QString e;
    QVERIFY2(form.OpenExaminationReport(t.ex.templ(), &e), qPrintable(e));
    const QString row =
        QStringLiteral("SELECT coalesce(ReportState, 0), coalesce(PrintedCount, 0), RowVersion, "
                       "coalesce(PrintToken, '') FROM 检查信息 WHERE StudyId = %1")
            .arg(t.ex.jia);
    auto rowNow = [&] {
        QSqlQuery q(t.site.db());
        QStringList v;
        if (q.exec(row) && q.next())
            for (int i = 0; i < 4; ++i)
                v << q.value(i).toString();
        return v;
    };
    const QStringList rowBefore = rowNow();

    // What the print will write, measured apart: the staged files and the paper.
    const QString scratch = t.pf.file(QStringLiteral("scratch"));
    QVERIFY(QDir().mkpath(scratch));
    QVERIFY2(rpt::ExportPageImages(form.frxpt.prepared(), scratch + QStringLiteral("/PrtFmt.jpg"), 200, 90,
                                   nullptr, &e),
             qPrintable(e));
    QVERIFY2(rpt::SavePrepared(form.frxpt.prepared(), scratch + QStringLiteral("/PrtFmt.fp3"), &e),
             qPrintable(e));
    QPrinter probe(QPrinter::HighResolution);
    probe.setOutputFormat(QPrinter::PdfFormat);
    probe.setOutputFileName(scratch + QStringLiteral("/paper.pdf"));
    QVERIFY2(rpt::PrintPrepared(form.frxpt.prepared(), probe, &e), qPrintable(e));
    const qint64 staged = largestFileIn(scratch, QStringLiteral("paper.pdf"));
    const qint64 paper = QFileInfo(scratch + QStringLiteral("/paper.pdf")).size();
    QVERIFY2(paper > 2 * staged, qPrintable(QStringLiteral("paper %1, staged %2").arg(paper).arg(staged)));

    for (const auto& [limit, names] : {std::pair<rlim_t, QString>{1, QStringLiteral("report.xml")},
                                       std::pair<rlim_t, QString>{48 * 1024, QStringLiteral("PrtFmt.1.jpg")},
                                       std::pair<rlim_t, QString>{rlim_t((staged + paper) / 2), t.pdf}}) {
        t.prompts.shown.clear();
        {
            sdtest::FileSizeLimit full(limit);
            form.TBItem1Click();
        }
        const QStringList told = t.prompts.texts();
        QVERIFY2(!told.isEmpty() && told.last().startsWith(kReportNotPrinted) && told.last().contains(names),
                 qPrintable(told.join('\n')));
        QVERIFY(!QFileInfo::exists(t.pdf));
        QCOMPARE(rowNow(), rowBefore);
        QCOMPARE(filesIn(t.ex.jiaDir), QStringList{"PrtFmt.jpg"});
        QCOMPARE(t.pf.read(QStringLiteral("images/2024/03/05/080709001/PrtFmt.jpg")),
                 QByteArray("earlier page"));
        QVERIFY(t.launcher.started.isEmpty());
        QVERIFY(handOns.service.calls.isEmpty());
        QVERIFY(EditAllowed());
    }
    t.prompts.shown.clear();
    form.TBItem1Click();
    QVERIFY2(QFileInfo::exists(t.pdf), qPrintable(t.prompts.texts().join('\n')));
    QVERIFY(QFileInfo(t.pdf).size() > staged);
    QCOMPARE(filesIn(t.ex.jiaDir), (QStringList{"PrtFmt.1.jpg", "PrtFmt.fp3", "PrtFmt.jpg", "report.xml"}));
    const QStringList printed = rowNow();
    QCOMPARE(printed.mid(0, 2), (QStringList{"1", "1"}));
    QVERIFY(printed.at(3).startsWith(QStringLiteral("胃镜一室|")));
    QCOMPARE(handOns.service.calls.size(), 1);
}

void TestRepform::paperOutAndTheRestLeftToTheNextOpening_data() {
    QTest::addColumn<bool>("markFails");
    QTest::newRow("the mark fails") << true;
    QTest::newRow("the moves fail") << false;
}

void TestRepform::paperOutAndTheRestLeftToTheNextOpening() {
    // The job went to the printer; then the database refused the mark, or the files could not be
    // moved into the folder. The operator is told that the report is printed and what is left; the
    // next opening of 甲 marks the row with this print's token (or finds it marked), puts the files
    // in place and makes the uploads and the return.
    QFETCH_GLOBAL(QString, engine);
    QFETCH(bool, markFails);
    PrintSite t(engine);
    QVERIFY2(t.made, qPrintable(t.site.error()));
    HandOns handOns(t.pf);
    QVERIFY(handOns.listen());
    const auto& service = handOns.service;
    QVERIFY(t.ex.open(t.ex.jia));
    Trepform form;
    QString e;
    QVERIFY2(form.OpenExaminationReport(t.ex.templ(), &e), qPrintable(e));
    if (markFails)
        QVERIFY(refuseTheMark(t.site.db(), engine));
    else
        QVERIFY(QDir().mkpath(t.ex.jiaDir + QStringLiteral("/PrtFmt.fp3"))); // a folder where the file goes
    t.prompts.shown.clear();
    form.TBItem1Click();
    QVERIFY(QFileInfo::exists(t.pdf));
    const QStringList told = t.prompts.texts();
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().startsWith(kReportPrinted) &&
                 told.first().contains(QStringLiteral("下次打开该病例时补做")),
             qPrintable(told.first()));
    QVERIFY(!form.isVisible());
    QVERIFY(!EditAllowed());
    QCOMPARE(t.ex.reportState(t.ex.jia), markFails ? 0 : 1);
    QVERIFY(uploadsOf(t.launcher).isEmpty());
    QVERIFY(service.calls.isEmpty());
    PrintSeal seal;
    bool sent = false;
    QVERIFY(ReadPrintSeal(t.ex.jiaDir, &seal, &sent));
    QVERIFY(sent);

    if (markFails)
        QVERIFY(allowTheMark(t.site.db(), engine));
    else
        QVERIFY(QDir(t.ex.jiaDir + QStringLiteral("/PrtFmt.fp3")).removeRecursively());
    QVERIFY(t.ex.open(t.ex.yi));
    QVERIFY(t.ex.open(t.ex.jia));
    QCOMPARE(t.ex.reportState(t.ex.jia), 1);
    QCOMPARE(scalar(t.site.db(),
                    QStringLiteral("SELECT PrintedCount FROM 检查信息 WHERE StudyId = %1").arg(t.ex.jia))
                 .toInt(),
             1);
    QCOMPARE(scalar(t.site.db(),
                    QStringLiteral("SELECT PrintToken FROM 检查信息 WHERE StudyId = %1").arg(t.ex.jia))
                 .toString(),
             seal.token);
    QCOMPARE(filesIn(t.ex.jiaDir), (QStringList{"PrtFmt.1.jpg", "PrtFmt.fp3", "PrtFmt.jpg", "report.xml"}));
    QCOMPARE(uploadsOf(t.launcher), (QStringList{"PrtFmt.jpg", "PrtFmt.1.jpg"}));
    QCOMPARE(service.calls.size(), 1);
    QCOMPARE(service.calls.first().values.at(3).second, QStringLiteral("W1"));
    QCOMPARE(service.calls.first().values.at(6).second, QStringLiteral("甲的所见"));
    // The holder follows the mark: the record can be saved afterwards.
    QCOMPARE(ExamInHand().Held().Version,
             scalar(t.site.db(),
                    QStringLiteral("SELECT RowVersion FROM 检查信息 WHERE StudyId = %1").arg(t.ex.jia))
                 .toLongLong());
}

void TestRepform::recoveryFinishesOnlyItsOwnPrint_data() {
    // This room's print T of 甲 sealed at PrintedCount 1 (one print before it); the row when 甲 is
    // opened next.
    QTest::addColumn<bool>("sealed");
    QTest::addColumn<int>("countNow");
    QTest::addColumn<QString>("tokenNow");
    QTest::addColumn<bool>("completed");
    QTest::newRow("this room's print, marked") << true << 2 << "T" << true;
    QTest::newRow("this room's print, not marked") << true << 1 << "胃镜一室|earlier" << true;
    QTest::newRow("another room printed after the seal") << true << 2 << "胃镜二室|b" << false;
    QTest::newRow("another room printed after this mark") << true << 3 << "胃镜二室|b" << false;
    QTest::newRow("the seal missing") << false << 1 << "胃镜一室|earlier" << false;
}

void TestRepform::recoveryFinishesOnlyItsOwnPrint() {
    QFETCH_GLOBAL(QString, engine);
    QFETCH(bool, sealed);
    QFETCH(int, countNow);
    QFETCH(QString, tokenNow);
    QFETCH(bool, completed);
    PrintSite t(engine);
    QVERIFY2(t.made, qPrintable(t.site.error()));
    HandOns handOns(t.pf);
    QVERIFY(handOns.listen());
    const auto& service = handOns.service;

    const QString token = QStringLiteral("胃镜一室|T");
    sdtest::WriteFixture(t.ex.jiaDir + QStringLiteral("/PrtFmt.jpg"), "earlier page");
    QVERIFY(stageAPrint(t.ex.jiaDir, token, 1, true, sealed));
    QSqlQuery q(t.site.db());
    q.prepare(QStringLiteral(
        "UPDATE 检查信息 SET ReportState = 1, PrintedCount = ?, PrintToken = ? WHERE StudyId = ?"));
    q.addBindValue(countNow);
    q.addBindValue(tokenNow == QLatin1String("T") ? token : tokenNow);
    q.addBindValue(t.ex.jia);
    QVERIFY(q.exec());
    const bool settles = completed && countNow == 1;

    Trepform form; // the standing window looks at every examination that comes into hand
    QVERIFY(t.ex.open(t.ex.jia));
    QVERIFY(!QFileInfo::exists(PrintStagingFolder(t.ex.jiaDir)));
    if (completed) {
        QCOMPARE(filesIn(t.ex.jiaDir), (QStringList{"PrtFmt.fp3", "PrtFmt.jpg"}));
        QCOMPARE(t.pf.read(QStringLiteral("images/2024/03/05/080709001/PrtFmt.jpg")), QByteArray("new page"));
        QCOMPARE(uploadsOf(t.launcher), (QStringList{"PrtFmt.jpg", "PrtFmt.1.jpg"}));
        QCOMPARE(service.calls.size(), 1);
        QCOMPARE(service.calls.first().values.at(6).second, QStringLiteral("甲的所见"));
    } else {
        // The folder and the file service stay as the other print left them.
        QCOMPARE(filesIn(t.ex.jiaDir), QStringList{"PrtFmt.jpg"});
        QCOMPARE(t.pf.read(QStringLiteral("images/2024/03/05/080709001/PrtFmt.jpg")),
                 QByteArray("earlier page"));
        QVERIFY(uploadsOf(t.launcher).isEmpty());
        QVERIFY(service.calls.isEmpty());
    }
    // The row: marked now only where this print's paper went out unmarked, else as it was.
    QCOMPARE(scalar(t.site.db(),
                    QStringLiteral("SELECT PrintedCount FROM 检查信息 WHERE StudyId = %1").arg(t.ex.jia))
                 .toInt(),
             settles ? 2 : countNow);
    QCOMPARE(scalar(t.site.db(),
                    QStringLiteral("SELECT PrintToken FROM 检查信息 WHERE StudyId = %1").arg(t.ex.jia))
                 .toString(),
             settles || tokenNow == QLatin1String("T") ? token : tokenNow);
    // 乙 is not touched.
    QCOMPARE(filesIn(t.ex.yiDir), QStringList());
    QCOMPARE(t.ex.reportState(t.ex.yi), 0);
}

void TestRepform::previewPrintsAfterItsOwnUpload() {
    // The preview's own marks (an upload, the default requisition) do not make it refuse its next
    // act as changed by someone else; another writer's change still does.
    QFETCH_GLOBAL(QString, engine);
    PrintSite t(engine);
    QVERIFY2(t.made, qPrintable(t.site.error()));
    QSqlQuery q(t.site.db());
    QVERIFY(q.exec(QStringLiteral("UPDATE 检查信息 SET HisItemId = NULL WHERE 档案号 = 'W1'")));
    QVERIFY(t.ex.open(t.ex.jia));
    Trepform form;
    QString e;
    QVERIFY2(form.OpenExaminationReport(t.ex.templ(), &e), qPrintable(e));
    form.TB_return_tjClick();
    form.TB_return_hisClick();
    QCOMPARE(t.prompts.texts(), (QStringList{QStringLiteral("上传到体检系统未启用,没有上传!"),
                                             QStringLiteral("上传到His系统未启用,没有上传!")}));
    QCOMPARE(scalar(t.site.db(),
                    QStringLiteral("SELECT PrintedCount FROM 检查信息 WHERE StudyId = %1").arg(t.ex.jia))
                 .toInt(),
             2);
    t.prompts.shown.clear();
    form.TBItem1Click();
    QVERIFY2(t.prompts.shown.isEmpty(), qPrintable(t.prompts.texts().join('\n')));
    QVERIFY(QFileInfo::exists(t.pdf));
    QCOMPARE(scalar(t.site.db(),
                    QStringLiteral("SELECT PrintedCount FROM 检查信息 WHERE StudyId = %1").arg(t.ex.jia))
                 .toInt(),
             3);

    // Another writer: the same preview's upload is refused.
    QVERIFY(t.ex.open(t.ex.jia));
    QVERIFY2(form.OpenExaminationReport(t.ex.templ(), &e), qPrintable(e));
    qint64 v = 0;
    QVERIFY(WriteStudyColumns(t.site.db(), InHandClaim(t.ex.jia, QStringLiteral("胃镜一室")),
                              {QStringLiteral("内镜所见")}, {QStringLiteral("后来改的所见")}, &e, &v));
    t.prompts.shown.clear();
    form.TB_return_tjClick();
    QVERIFY2(t.prompts.sawText(QStringLiteral("重新打印预览")), qPrintable(t.prompts.texts().join('\n')));
    QCOMPARE(scalar(t.site.db(),
                    QStringLiteral("SELECT PrintedCount FROM 检查信息 WHERE StudyId = %1").arg(t.ex.jia))
                 .toInt(),
             3);
}

QTEST_MAIN(TestRepform)
#include "test_repform.moc"
