// The main window's action "打印预览": its refusals, the record save, the template lookup and the
// opening of the report preview.
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "dbfixture.h"
#include "fakes/healthcheckservice.h"
#include "mainformpeers.h"
#include "mainstation.h"
#include "patients/healthcheck.h"
#include "reports/engine/prepared.h"
#include "reports/preview.h"
#include "reports/repinit.h"
#include "shell/mainwindow/mainform.h"
#include "shell/mainwindow/mainpeers.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Stands in for the main window's save: it counts the calls and reports success without writing
// anything. The tests can then see whether a save was asked for, and the preview goes on as after
// a good save.
class SavePeers : public sdtest::ShownPeers {
public:
    int saves = 0;
    bool SaveRecord(Tmainform*) override {
        ++saves;
        return true;
    }
};

// The main window and the report preview on the site database; the program-wide values are put back
// at the end.
struct ReportRoom {
    // Declared first and so destroyed last: the window and the preview are gone before the data
    // module they were created with.
    Tdm module;
    std::unique_ptr<Tmainform> form;
    std::unique_ptr<QObject> preview;
    // The order is fixed: the module is created and published through dm before the window and the
    // preview are made. The peers are passed as a plain pointer and must outlive the room, so the
    // tests declare them before it.
    explicit ReportRoom(MainWindowPeers* peers) {
        module.DataModuleCreate();
        dm = &module;
        form = std::make_unique<Tmainform>(nullptr, peers);
        preview.reset(CreateReportPreview());
    }
    // The window and the preview are released while dm still points to the module. Then the
    // operator's rights, the edit flag, the examination in hand and the main values are reset, so
    // that a right granted in one test does not reach the next.
    ~ReportRoom() {
        form.reset();
        preview.reset();
        dm = nullptr;
        Operator() = OperatorState();
        ClearEditAllowed();
        ResetExamHolders();
        ResetMainValues();
    }
};

} // namespace

// The engine rows are global here: initTestCase_data supplies them once, and each test reads its
// engine with QFETCH_GLOBAL and runs for each row.
class TestMainformReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { sdtest::addEngineRows(); }
    void printPreviewOpensTheTypesTemplate();
    void printedExaminationIsPreviewedAsPrinted();
    void printReturnsTheExaminationAsPrepared();
};

// Takes away one obstacle at a time: the missing right, no record, an empty number, a missing
// template, a record not in hand. Each trigger must stop at the next obstacle, and the last one
// opens the preview.
void TestMainformReport::printPreviewOpensTheTypesTemplate() {
    QFETCH_GLOBAL(QString, engine);
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    SD_SITE_DATABASE(site, engine, pf);
    ResetMainValues();
    pf.write(QStringLiteral("VQset.ini"), QByteArray(sdtest::kRoomIni) + "[PrinterPaper]\npaper=b5\n");
    SavePeers peers;
    ReportRoom room(&peers);
    Tdm& module = room.module;
    QVERIFY(module.Created());
    Tmainform* form = room.form.get();
    QAction* action = form->findChild<QAction*>(QStringLiteral("PrintView"));
    QVERIFY(action);

    // Without the print right, and with no record, nothing happens.
    action->trigger();
    // The right is checked before the record: the message comes although no record is open yet.
    // With the right granted, the same press stays silent.
    QVERIFY(prompts.sawText(kNoRightMessage));
    Operator().Rights.set(Right::Print, true);
    prompts.shown.clear();
    action->trigger();
    QVERIFY(prompts.shown.isEmpty());
    QCOMPARE(peers.saves, 0);

    QSqlQuery q(site.db());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO 病人信息 (姓名) VALUES ('张三')")));
    // The database assigns pid, so it is selected from the patient just inserted. With one patient
    // there this makes exactly one examination, its number left empty for the next refusal.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO 检查信息 (pid, 档案号) SELECT pid, '' FROM 病人信息")));
    QVERIFY(module.PatiengQry.Open(QStringLiteral("SELECT * FROM 检查档案")));
    action->trigger();
    QVERIFY(prompts.sawText(QStringLiteral("请输入检查号,再执行打印!")));
    QCOMPARE(peers.saves, 0);

    QVERIFY(q.exec(QStringLiteral("UPDATE 检查信息 SET 档案号 = 'W1'")));
    // The update went past PatiengQry through another query, so the record shown must be read
    // again before the action can see W1.
    QVERIFY(module.PatiengQry.Refresh());
    examTypeValues().CurrentExamType = QStringLiteral("胃镜");
    SetEditAllowed(); // the record is saved first while it may be edited
    action->trigger();
    // The count is 1 although the template is missing, so the save comes before the template
    // lookup and is not undone by its failure.
    QCOMPARE(peers.saves, 1);
    QVERIFY(prompts.sawText(QStringLiteral("]不存在,请确保报告格式正确!")));

    // The paper as the settings dialog stores it ("b5") finds the file named "B5".
    QFile tpl(sdtest::sourceDir() + QStringLiteral("/site/data/ReportFormat/B5.fr3"));
    QVERIFY(tpl.open(QIODevice::ReadOnly));
    // The file name is the examination type followed by the paper: 胃镜 and B5 give 胃镜B5.fr3.
    pf.write(QStringLiteral("ReportFormat/胃镜B5.fr3"), tpl.readAll());
    // A record shown that this room does not hold in hand: its report format is not written.
    prompts.shown.clear();
    action->trigger();
    QVERIFY(prompts.sawText(kNotInHandText));
    // An unset format may be NULL; coalesce turns it into an empty text, so both forms of "not
    // written" compare alike.
    QVERIFY(q.exec(QStringLiteral("SELECT coalesce(报告格式, '') FROM 检查信息")) && q.next());
    QCOMPARE(q.value(0).toString(), QString());
    // Ends the open SELECT, so that it does not stay active on the table while the next statements
    // write to it.
    q.finish();

    // Holding an examination has two sides: the room and write mark in the database, and the entry
    // in ExamInHand(). Both are set here for the same study.
    QVERIFY(q.exec(QStringLiteral("UPDATE 检查信息 SET LastEditRoom = '胃镜一室', WeriteReportStatus = 1")));
    HeldExam held;
    held.StudyId = module.PatiengQry.AsInteger(QStringLiteral("StudyID"));
    ExamInHand().Hold(held);
    prompts.shown.clear();
    action->trigger();
    QVERIFY2(prompts.shown.isEmpty(), qPrintable(prompts.texts().join('\n')));
    QVERIFY(repform()->isVisible());
    QVERIFY(!repform()->frxpt.prepared().isEmpty());
    QVERIFY(q.exec(QStringLiteral("SELECT 报告格式 FROM 检查信息")) && q.next());
    // The format is stored as the full path of the template, not just its file name.
    QCOMPARE(q.value(0).toString(), pf.file(QStringLiteral("ReportFormat/胃镜B5.fr3")));
}

void TestMainformReport::printedExaminationIsPreviewedAsPrinted() {
    // A printed examination in hand, its editing ended by the print: "打印预览" saves nothing and
    // shows the pages as printed, which the hidden reload shows again.
    QFETCH_GLOBAL(QString, engine);
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    SD_SITE_DATABASE(site, engine, pf);
    ResetMainValues();
    ResetExamHolders();
    ClearEditAllowed();
    pf.write(QStringLiteral("VQset.ini"), sdtest::kRoomIni);
    sdtest::ShownPeers peers; // the main window's own save, which refuses without the flag
    ReportRoom room(&peers);
    Tdm& module = room.module;
    QVERIFY(module.Created());
    Tmainform* form = room.form.get();
    Operator().Rights.set(Right::Print, true);
    mainSettings().ThisRoomName = QStringLiteral("胃镜一室");
    examTypeValues().CurrentExamType = QStringLiteral("胃镜");
    // The local image root and the folder of the examination together give the place of the saved
    // pages: images and \2024\03\05\080709000 lead to images/2024/03/05/080709000, where
    // PrtFmt.fp3 is written below.
    stationValues().TSavePath.local = pf.file(QStringLiteral("images"));
    QFile tpl(sdtest::sourceDir() + QStringLiteral("/site/data/ReportFormat/A4.fr3"));
    QVERIFY(tpl.open(QIODevice::ReadOnly));
    // The template is there as well, so a preview built from it would be possible. The text check
    // below tells the two sources apart.
    pf.write(QStringLiteral("ReportFormat/胃镜A4.fr3"), tpl.readAll());

    QSqlQuery q(site.db());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO 病人信息 (姓名) VALUES ('张三')")));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO 检查信息 (pid, 档案号, ImageDir, ReportState, LastEditRoom, WeriteReportStatus) "
                                  "SELECT pid, 'W1', '\\2024\\03\\05\\080709000', 1, '胃镜一室', 1 FROM 病人信息")));
    QVERIFY(module.PatiengQry.Open(QStringLiteral("SELECT * FROM 检查档案")));
    HeldExam held;
    held.StudyId = module.PatiengQry.AsInteger(QStringLiteral("StudyID"));
    // The same folder as ImageDir in the row above; the two must agree for the held examination to
    // lead to its printed pages.
    held.Folder = QStringLiteral("\\2024\\03\\05\\080709000");
    ExamInHand().Hold(held);
    // The pages as printed: a page of its own, which no preparation of the template would give.
    rpt::PreparedReport printed;
    rpt::PreparedPage page;
    page.size = QSizeF(210, 297);
    rpt::PreparedItem text;
    text.kind = rpt::PreparedItem::Text;
    text.rect = QRectF(10, 10, 100, 10);
    text.text = QStringLiteral("打印时的报告");
    page.items << text;
    printed.pages << page;
    QDir().mkpath(pf.file(QStringLiteral("images/2024/03/05/080709000")));
    QVERIFY(rpt::SavePrepared(printed, pf.file(QStringLiteral("images/2024/03/05/080709000/PrtFmt.fp3")), nullptr));

    form->findChild<QAction*>(QStringLiteral("PrintView"))->trigger();
    QVERIFY2(prompts.shown.isEmpty(), qPrintable(prompts.texts().join('\n')));
    Trepform* pv = repform();
    QVERIFY(pv->isVisible());
    QVERIFY(!pv->isModal());
    // Tells that the pages were loaded from the saved file and not prepared from the template; it
    // must still hold after the reload.
    QVERIFY(pv->FromSaved());
    QCOMPARE(pv->frxPrv->zoom(), 1.0);
    QCOMPARE(pv->frxpt.prepared().pages.size(), 1);
    QCOMPARE(pv->frxpt.prepared().pages[0].items.first().text, QStringLiteral("打印时的报告"));

    // The hidden reload reads the saved pages again, after they were edited in the preview.
    pv->frxpt.prepared().pages[0].items.clear();
    QAction* reload = pv->findChild<QAction*>(QStringLiteral("TBItem18"));
    // The action has no visible button, so it is found by its object name and triggered from code.
    QVERIFY(reload && !reload->isVisible());
    reload->trigger();
    QVERIFY(pv->FromSaved());
    QCOMPARE(pv->frxpt.prepared().pages[0].items.first().text, QStringLiteral("打印时的报告"));
    pv->close();
}

void TestMainformReport::printReturnsTheExaminationAsPrepared() {
    // 甲's report is prepared; then other numbers and texts are typed into the main window (as a
    // next patient's would be) and "打印" is pressed: the returns carry what the paper shows, under
    // 甲's own numbers.
    QFETCH_GLOBAL(QString, engine);
    sdtest::MainStation st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    sdtest::RecordingLauncher launcher;
    sdtest::InstantWaits waits;
    std::unique_ptr<QObject> preview(CreateReportPreview());
    sdtest::FakeHealthCheckService service;
    QVERIFY(service.listen());
    SetHealthCheckService(std::make_unique<TCallWebServices>(service.wsdlUrl(), 1));
    // Runs on every way out of the test, also when a check fails and returns early. Being declared
    // after the station and the service, it runs before they are destroyed, so the service object
    // is removed while its server still exists.
    auto restore = qScopeGuard([] {
        SetHealthCheckService(nullptr);
        Trepform::SetPrinterChooser(nullptr);
        Operator() = OperatorState();
        ClearEditAllowed();
        ResetExamHolders();
        ResetMainValues();
    });
    Operator().Rights.set(Right::Print, true);
    // Both switches are turned on together for the returns checked at the end.
    mainSettings().HealthCheckReturn = mainSettings().AfterPrintSendData = true;
    QFile tpl(sdtest::sourceDir() + QStringLiteral("/site/data/ReportFormat/A4.fr3"));
    QVERIFY(tpl.open(QIODevice::ReadOnly));
    st.pf.write(QStringLiteral("ReportFormat/胃镜A4.fr3"), tpl.readAll());
    const QString pdf = st.pf.file(QStringLiteral("out.pdf"));
    // Takes the place of the printer dialog: it directs the output to a PDF file and returns true
    // for an accepted choice. The path is captured by value, so the function does not depend on
    // the local variable.
    Trepform::SetPrinterChooser([pdf](QPrinter& p, bool, QWidget*) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    });
    // Each of 甲's numbers ends in 7 and those typed later end in 2, so a mixed return shows at
    // once which source a value came from.
    sdtest::AddStudy(st.site.db(), QStringLiteral("甲"),
                     {{QStringLiteral("档案号"), QStringLiteral("W7")},
                      {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                      {QStringLiteral("ImageDir"), QStringLiteral("\\2024\\03\\05\\W7")},
                      {QStringLiteral("His_pid"), QStringLiteral("H7")},
                      {QStringLiteral("Ris_PatientId"), QStringLiteral("R7")},
                      {QStringLiteral("HisItemId"), QStringLiteral("I7")},
                      {QStringLiteral("内镜所见"), QStringLiteral("甲的所见")},
                      {QStringLiteral("镜下诊断"), QStringLiteral("甲的诊断")},
                      {QStringLiteral("检查日期"), QDateTime(QDate(2024, 3, 5), QTime(8, 30))}});
    // Opens the study for work as from the list; the preview triggered next is what fixes the
    // texts and numbers for the return.
    st.form->dbgrid1dbclick_Accnu(QStringLiteral("W7"));
    QVERIFY(EditAllowed());
    st.form->findChild<QAction*>(QStringLiteral("PrintView"))->trigger();
    QVERIFY2(repform()->isVisible(), qPrintable(st.prompts.texts().join('\n')));

    // Three of the four numbers are overwritten. HisItemId is not typed over, yet I7 is still
    // expected in the return.
    for (const auto& [column, text] :
         {std::pair{"档案号", "W2"}, std::pair{"His_pid", "H2"}, std::pair{"Ris_PatientId", "R2"}}) {
        auto* field = qobject_cast<QLineEdit*>(st.form->fieldForColumn(QString::fromUtf8(column)));
        QVERIFY2(field, column);
        field->setText(QString::fromUtf8(text));
    }
    st.form->N_sj->setPlainText(QStringLiteral("预览之后打的所见"));
    st.form->N_zd->setPlainText(QStringLiteral("预览之后打的诊断"));
    // Drops earlier prompts, so the failure text below shows what the printing itself said.
    st.prompts.shown.clear();
    repform()->TBItem1Click();
    QVERIFY2(QFileInfo::exists(pdf), qPrintable(st.prompts.texts().join('\n')));
    QCOMPARE(service.calls.size(), 1);
    // The values are read by position as name and value pairs, so a change in the order of the
    // service's parameters must be followed here. The reference stays good as long as no further
    // call is recorded.
    const auto& v = service.calls.first().values;
    QCOMPARE(v.at(0).second, QStringLiteral("R7"));
    QCOMPARE(v.at(1).second, QStringLiteral("H7"));
    QCOMPARE(v.at(2).second, QStringLiteral("I7"));
    QCOMPARE(v.at(3).second, QStringLiteral("W7"));
    QCOMPARE(v.at(6).second, QStringLiteral("甲的所见"));
    QCOMPARE(v.at(7).second, QStringLiteral("甲的诊断"));
    // The server folder is joined to the stored folder as it is, so the path ends in
    // server\2024\03\05\W7 with its backslashes kept.
    QCOMPARE(v.at(8).second, st.pf.file(QStringLiteral("server")) + QStringLiteral("\\2024\\03\\05\\W7"));
    // Read from the database and not from the window, whose number field now says W2: the print
    // mark has to land on W7.
    QCOMPARE(st.scalar(QStringLiteral("SELECT ReportState FROM 检查信息 WHERE 档案号 = 'W7'")).toInt(), 1);
}

// Supplies the main function with the application object that the widgets need. The moc file is
// included after it because the test class with Q_OBJECT is declared in this source file and not
// in a header.
QTEST_MAIN(TestMainformReport)
#include "test_mainform_report.moc"
