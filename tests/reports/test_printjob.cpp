// The print step, the upload steps and the fee gate of the report preview, with fakes for every
// piece they touch.
#include "core/mainvalues.h"
#include "core/wholefile.h"
#include "reports/engine/output.h"
#include "reports/engine/report.h"
#include "reports/preview.h"
#include "reports/printjob.h"
#include "reports/repfill.h"
#include "reports/repinit.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {

class FakePeers : public PrintJobPeers {
public:
    QStringList calls;
    QString hisItemId = QStringLiteral("H1");
    bool printerChosen = true;
    bool printOk = true;
    bool markOk = true;
    int exportFailures = 0; // runs that leave no page 1
    ReturnOutcome his{ReturnOutcome::Sent, {}}, tj{ReturnOutcome::Sent, {}};
    const rpt::PreparedReport* report = nullptr; // when set, the export writes real files

    QString HisItemIdText() override { return hisItemId; }
    void EnsureDefaultRequisition() override { calls << QStringLiteral("requisition"); }
    void ExportReportXml(const QString& a, const QString& f) override {
        calls << QStringLiteral("xml %1 %2").arg(a, f);
    }
    void ReportRequisitionStatus(const QString& a, const QString& s) override {
        calls << QStringLiteral("status %1 %2").arg(a, s);
    }
    bool ExportPageImages(const QString& base, QString* error) override {
        calls << QStringLiteral("export %1").arg(base);
        if (exportFailures > 0) {
            --exportFailures;
            if (error)
                *error = QStringLiteral("磁盘已满");
            return false;
        }
        if (report)
            return rpt::ExportPageImages(*report, base, 200, 90, nullptr, error);
        m_page1 = true;
        return true;
    }
    bool FileExists(const QString& path) override {
        return report ? QFileInfo(path).isFile() : (path.endsWith(QLatin1String("PrtFmt.1.jpg")) && m_page1);
    }
    bool CopyReplacing(const QString& from, const QString& to, QString* error) override {
        calls << QStringLiteral("copy %1 %2").arg(QFileInfo(from).fileName(), QFileInfo(to).fileName());
        if (report)
            return CopyWholeFile(from, to, error);
        return true;
    }
    void Message(const QString& text, const QString& caption) override {
        calls << QStringLiteral("message %1|%2").arg(caption, text);
    }
    void FerrylinkUpload(const QString& sub, const QString& file) override {
        calls << QStringLiteral("upload %1 %2").arg(sub, QFileInfo(file).fileName());
    }
    bool ChoosePrinter(bool showDialog) override {
        calls << QStringLiteral("printer %1").arg(showDialog);
        return printerChosen;
    }
    bool Print(QString* error) override {
        calls << QStringLiteral("print");
        if (!printOk)
            *error = QStringLiteral("纸张用完");
        return printOk;
    }
    bool SavePrepared(const QString& file, QString*) override {
        calls << QStringLiteral("save %1").arg(QFileInfo(file).fileName());
        return true;
    }
    void Pause(int ms) override { calls << QStringLiteral("pause %1").arg(ms); }
    void SetPrintEnabled(bool e) override { calls << QStringLiteral("print button %1").arg(e); }
    bool Send_LouFeiData(const QString& text) override {
        calls << QStringLiteral("fee %1").arg(text);
        return true;
    }
    ReturnOutcome ReturnResultToHis() override {
        calls << QStringLiteral("his");
        return his;
    }
    ReturnOutcome ReturnResultToHealthCheck() override {
        calls << QStringLiteral("health check");
        return tj;
    }
    bool MarkReportPrinted(int id, QString* error) override {
        calls << QStringLiteral("printed %1").arg(id);
        if (!markOk)
            *error = QStringLiteral("数据库连接中断");
        return markOk;
    }
    void EndEditing() override { calls << QStringLiteral("end editing"); }
    void CloseWindow() override { calls << QStringLiteral("close"); }
    void setOldPage1() { m_page1 = true; }

private:
    bool m_page1 = false;
};

PrintJobInputs inputs() {
    PrintJobInputs in;
    in.mode = 0;
    in.filled = true;
    in.folder = QStringLiteral("/img/2024/03/05/080709000");
    in.subPath = QStringLiteral("\\2024\\03\\05\\080709000");
    in.archiveNumber = QStringLiteral("W24001");
    in.studyId = 17;
    in.feePatientText = FeePatientText(QStringLiteral("张三"), QStringLiteral("男"), QStringLiteral("45"),
                                       QStringLiteral("李医生"));
    return in;
}

const QString F = QStringLiteral("/img/2024/03/05/080709000");
const QString Sub = QStringLiteral("\\2024\\03\\05\\080709000");

} // namespace

class TestPrintJob : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { reportValues() = ReportValues(); }
    void printStepRunsEveryStepInOrder();
    void thirdFailedExportStopsThePrintStep();
    void noChangeWithoutAPrint_data();
    void noChangeWithoutAPrint();
    void pictureSheetOnlyPrints();
    void failureAfterPrintingStopsBeforeTheMark();
    void failedReturnsAreToldAndPrintingGoesOn();
    void twoPageReportLeavesThreeImagesAndUploadsTwo();
    void uploadStepsSayWhatHappened_data();
    void uploadStepsSayWhatHappened();
    void feeTextKeepsItsFields();
    void feeGateOfThePreview();
};

void TestPrintJob::printStepRunsEveryStepInOrder() {
    FakePeers p;
    p.hisItemId.clear();
    PrintJobInputs in = inputs();
    in.feeUse = true;
    in.feeAllowed = true;
    in.showDialog = true;
    QString e;
    QCOMPARE(RunPrintStep(p, in, &e), PrintOutcome::Printed);
    const QStringList expect{QStringLiteral("printer 1"),
                             QStringLiteral("print"),
                             QStringLiteral("requisition"),
                             QStringLiteral("xml W24001 ") + F,
                             QStringLiteral("status W24001 1"),
                             QStringLiteral("export ") + F + QStringLiteral("/PrtFmt.jpg"),
                             QStringLiteral("copy PrtFmt.1.jpg PrtFmt.jpg"),
                             QStringLiteral("upload ") + Sub + QStringLiteral(" PrtFmt.jpg"),
                             QStringLiteral("upload ") + Sub + QStringLiteral(" PrtFmt.1.jpg"),
                             QStringLiteral("save PrtFmt.fp3"),
                             QStringLiteral("pause 500"),
                             QStringLiteral("print button 0"),
                             QStringLiteral("fee PRTADD##xm_张三#xb_男#nl_45#kdys_李医生"),
                             QStringLiteral("his"),
                             QStringLiteral("health check"),
                             QStringLiteral("printed 17"),
                             QStringLiteral("end editing"),
                             QStringLiteral("close")};
    QCOMPARE(p.calls, expect);
    QVERIFY(!reportValues().FeePrintAllowed);

    // With a requisition, and with the fee link off, those steps are left out.
    FakePeers q;
    QCOMPARE(RunPrintStep(q, inputs()), PrintOutcome::Printed);
    QVERIFY(!q.calls.contains(QStringLiteral("requisition")));
    QCOMPARE(q.calls.first(), QStringLiteral("printer 0"));
    for (const QString& c : q.calls)
        QVERIFY2(!c.startsWith(QLatin1String("fee")) && !c.startsWith(QLatin1String("print button")),
                 qPrintable(c));
}

void TestPrintJob::failedReturnsAreToldAndPrintingGoesOn() {
    FakePeers p;
    p.his = {ReturnOutcome::Failed, QStringLiteral("Return_to_HisExam returned 4")};
    p.tj = {ReturnOutcome::Off, {}};
    QCOMPARE(RunPrintStep(p, inputs()), PrintOutcome::Printed);
    const qsizetype end = p.calls.indexOf(QStringLiteral("end editing"));
    QCOMPARE(p.calls.mid(end), (QStringList{QStringLiteral("end editing"),
                                            QStringLiteral("message 结果回传|结果回传到His系统失败: "
                                                           "Return_to_HisExam returned 4"),
                                            QStringLiteral("close")}));

    FakePeers both;
    both.his = both.tj = {ReturnOutcome::Failed, QStringLiteral("无应答")};
    QCOMPARE(RunPrintStep(both, inputs()), PrintOutcome::Printed);
    QCOMPARE(both.calls.filter(QStringLiteral("message ")),
             QStringList{QStringLiteral("message 结果回传|结果回传到His系统失败: 无应答\n结果回传到体检系统失败: 无应答")});
    QVERIFY(both.calls.contains(QStringLiteral("printed 17")));
}

void TestPrintJob::thirdFailedExportStopsThePrintStep() {
    // Page 1 of an earlier print is still on disk; every export fails.
    FakePeers p;
    p.setOldPage1();
    p.exportFailures = 99;
    QString why;
    QCOMPARE(RunPrintStep(p, inputs(), &why), PrintOutcome::Failed);
    QCOMPARE(p.calls.filter(QStringLiteral("export ")).size(), 3);
    const QStringList messages = p.calls.filter(QStringLiteral("message "));
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.first(), QStringLiteral("message 生成报告图像|  生成报告图像") + F +
                                   QStringLiteral("/PrtFmt.1.jpg失败，点确定，再次生成!"));
    QVERIFY2(why.contains(QStringLiteral("PrtFmt.1.jpg")) && why.contains(QStringLiteral("磁盘已满")),
             qPrintable(why));
    // The old page is neither copied nor uploaded; nothing is saved, returned, marked or ended.
    for (const QString& step : {QStringLiteral("copy "), QStringLiteral("upload "), QStringLiteral("save "),
                                QStringLiteral("his"), QStringLiteral("health check"), QStringLiteral("printed "), QStringLiteral("end editing")})
        QVERIFY2(p.calls.filter(step).isEmpty(), qPrintable(step));

    FakePeers once;
    once.exportFailures = 1;
    RunPrintStep(once, inputs());
    QCOMPARE(once.calls.filter(QStringLiteral("export ")).size(), 2);
    QCOMPARE(once.calls.filter(QStringLiteral("message ")).size(), 1);
    QVERIFY(once.calls.contains(QStringLiteral("copy PrtFmt.1.jpg PrtFmt.jpg")));
}

void TestPrintJob::noChangeWithoutAPrint_data() {
    QTest::addColumn<int>("situation");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("dialog cancelled") << 0 << int(PrintOutcome::Cancelled) << QStringList{"printer 0"};
    QTest::newRow("print failed") << 1 << int(PrintOutcome::Failed) << QStringList{"printer 0", "print"};
    QTest::newRow("fee not confirmed") << 2 << int(PrintOutcome::Refused) << QStringList{};
    QTest::newRow("preview not filled") << 3 << int(PrintOutcome::Refused) << QStringList{};
}

void TestPrintJob::noChangeWithoutAPrint() {
    QFETCH(int, situation);
    QFETCH(int, outcome);
    QFETCH(QStringList, calls);
    FakePeers p;
    PrintJobInputs in = inputs();
    if (situation == 0)
        p.printerChosen = false;
    if (situation == 1)
        p.printOk = false;
    if (situation == 2)
        in.feeUse = true; // FeePrintAllowed still false: also the automatic print after showing
    if (situation == 3)
        in.filled = false;
    QString e;
    QCOMPARE(int(RunPrintStep(p, in, &e)), outcome);
    QCOMPARE(p.calls, calls);
    if (situation == 1)
        QVERIFY(e.contains(QStringLiteral("纸张用完")));
    if (situation == 2)
        QCOMPARE(e, kFeeNotConfirmed);
    if (situation == 3) {
        QCOMPARE(e, kReportNotFilled);
        // The saved report as printed may be printed again.
        in.fromSaved = true;
        QCOMPARE(RunPrintStep(p, in, &e), PrintOutcome::Printed);
    }
}

void TestPrintJob::pictureSheetOnlyPrints() {
    FakePeers p;
    PrintJobInputs in = inputs();
    in.mode = 1;
    in.filled = false;
    QCOMPARE(RunPrintStep(p, in), PrintOutcome::Printed);
    QCOMPARE(p.calls, (QStringList{"printer 0", "print", "close"}));
    FakePeers u;
    const QString text = RunUploadStep(u, in, UploadTarget::His);
    QCOMPARE(u.calls, QStringList{QStringLiteral("message |") + text});
}

void TestPrintJob::failureAfterPrintingStopsBeforeTheMark() {
    FakePeers p;
    p.markOk = false;
    QString e;
    QCOMPARE(RunPrintStep(p, inputs(), &e), PrintOutcome::Failed);
    QCOMPARE(p.calls.last(), QStringLiteral("printed 17"));
    QVERIFY(e.contains(QStringLiteral("数据库连接中断")));
}

void TestPrintJob::twoPageReportLeavesThreeImagesAndUploadsTwo() {
    sdtest::ProgramFolder pf;
    rpt::PreparedReport r;
    for (QColor c : {QColor(Qt::red), QColor(Qt::blue)}) {
        rpt::PreparedPage page;
        page.size = QSizeF(50, 40);
        rpt::PreparedItem box;
        box.kind = rpt::PreparedItem::Rect;
        box.rect = QRectF(0, 0, 50, 40);
        box.fill = c;
        page.items << box;
        r.pages << page;
    }
    FakePeers p;
    p.report = &r;
    PrintJobInputs in = inputs();
    in.folder = pf.path();
    pf.write(QStringLiteral("PrtFmt.jpg"), "older print");
    QCOMPARE(RunPrintStep(p, in), PrintOutcome::Printed);
    for (const char* f : {"PrtFmt.jpg", "PrtFmt.1.jpg", "PrtFmt.2.jpg"})
        QVERIFY2(QFileInfo::exists(pf.file(QLatin1String(f))), f);
    QCOMPARE(pf.read(QStringLiteral("PrtFmt.jpg")), pf.read(QStringLiteral("PrtFmt.1.jpg")));
    QCOMPARE(QImage(pf.file(QStringLiteral("PrtFmt.2.jpg"))).pixelColor(10, 10).blue() > 200, true);
    QCOMPARE(p.calls.filter(QStringLiteral("upload ")),
             (QStringList{QStringLiteral("upload ") + Sub + QStringLiteral(" PrtFmt.jpg"),
                          QStringLiteral("upload ") + Sub + QStringLiteral(" PrtFmt.1.jpg")}));
}

void TestPrintJob::uploadStepsSayWhatHappened_data() {
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("message");
    QTest::newRow("health check sent")
        << 0 << int(ReturnOutcome::Sent) << QStringLiteral("上传到体检系统成功!");
    QTest::newRow("his sent") << 1 << int(ReturnOutcome::Sent) << QStringLiteral("上传到His系统成功!");
    QTest::newRow("his off") << 1 << int(ReturnOutcome::Off)
                             << QStringLiteral("上传到His系统未启用,没有上传!");
    QTest::newRow("health check failed")
        << 0 << int(ReturnOutcome::Failed) << QStringLiteral("上传到体检系统失败: 服务无应答");
}

void TestPrintJob::uploadStepsSayWhatHappened() {
    QFETCH(int, target);
    QFETCH(int, state);
    QFETCH(QString, message);
    FakePeers p;
    const ReturnOutcome o{ReturnOutcome::State(state), QStringLiteral("服务无应答")};
    p.his = p.tj = o;
    const QString text =
        RunUploadStep(p, inputs(), target == 0 ? UploadTarget::HealthCheck : UploadTarget::His);
    QCOMPARE(text, message);
    QCOMPARE(p.calls, (QStringList{QStringLiteral("export ") + F + QStringLiteral("/PrtFmt.jpg"),
                                   QStringLiteral("pause 500"), QStringLiteral("status W24001 1"),
                                   target == 0 ? QStringLiteral("health check") : QStringLiteral("his"),
                                   QStringLiteral("printed 17"), QStringLiteral("message |") + message}));
}

void TestPrintJob::feeTextKeepsItsFields() {
    QCOMPARE(
        FeePatientText(QStringLiteral(" 张三 "), QStringLiteral("男"), QString(), QStringLiteral("王#医生")),
        QStringLiteral("#xm_张三#xb_男#nl_#kdys_王＃医生"));
    QCOMPARE(FeePatientText(QStringLiteral("#xb_女"), {}, {}, {}).count(QLatin1Char('#')), 4);
}

void TestPrintJob::feeGateOfThePreview() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    ResetMainValues();
    mainSettings().FeeControlUsed = true;
    Trepform form;
    QAction* print = form.TBItem1;
    QVERIFY(print->isEnabled());
    form.show(); // the fee check: disabled until the answer
    QVERIFY(form.TBItem17->isVisible());
    QVERIFY(!print->isEnabled());
    reportValues().FeePrintAllowed = false; // "YYZ#FALSE"
    form.ResetPrintButton();
    QVERIFY(!print->isEnabled());
    reportValues().FeePrintAllowed = true; // "YYZ#TRUE"
    form.ResetPrintButton();
    QVERIFY(print->isEnabled());
    form.TBItem17Click(); // "验证" asks again
    QVERIFY(!print->isEnabled());
    QVERIFY(!reportValues().FeePrintAllowed);
    reportValues().FeePrintAllowed = true;
    form.ResetPrintButton();
    form.hide();
    QVERIFY(!print->isEnabled());
    QVERIFY(!reportValues().FeePrintAllowed);
    // A print triggered anyway (the automatic print after showing) is refused by the step itself.
    form.TBItem1Click();
    QVERIFY(prompts.sawText(kFeeNotConfirmed));

    // With the link off nothing of this happens.
    mainSettings().FeeControlUsed = false;
    Trepform plain;
    plain.show();
    QVERIFY(!plain.TBItem17->isVisible());
    QVERIFY(plain.TBItem1->isEnabled());
    plain.hide();
    QVERIFY(plain.TBItem1->isEnabled());
    ResetMainValues();
}

QTEST_MAIN(TestPrintJob)
#include "test_printjob.moc"
