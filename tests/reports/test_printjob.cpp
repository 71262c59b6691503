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
        if (report)
            SaveWholeFile(f + QStringLiteral("/report.xml"), "new xml");
        crashAfter(QStringLiteral("xml"));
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
        if (report) {
            const bool ok = rpt::ExportPageImages(*report, base, 200, 90, nullptr, error);
            crashAfter(QStringLiteral("export"));
            return ok;
        }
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
    bool SavePrepared(const QString& file, QString* error) override {
        calls << QStringLiteral("save %1").arg(QFileInfo(file).fileName());
        if (report && !rpt::SavePrepared(*report, file, error))
            return false;
        crashAfter(QStringLiteral("save"));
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
        else
            ++printedCount;
        crashAfter(QStringLiteral("printed"));
        return markOk;
    }
    void EndEditing() override { calls << QStringLiteral("end editing"); }
    void CloseWindow() override { calls << QStringLiteral("close"); }
    bool OpenStaging(const QString& folder, QString* error) override {
        calls << QStringLiteral("stage");
        return !report || OpenPrintStaging(folder, error);
    }
    bool SealStaging(const QString& folder, int id, QString* error) override {
        calls << QStringLiteral("seal %1").arg(id);
        if (report && !SealPrintStaging(folder, printedCount, error))
            return false;
        crashAfter(QStringLiteral("seal"));
        return true;
    }
    bool CommitStaging(const QString& folder, QString* error) override {
        calls << QStringLiteral("commit");
        return !report || CommitPrintStaging(folder, nullptr, error);
    }
    void DropStaging(const QString& folder) override {
        calls << QStringLiteral("drop");
        if (report)
            DropPrintStaging(folder);
    }
    void StartXmlExport(const QString& file) override {
        calls << QStringLiteral("dunmore %1").arg(QFileInfo(file).fileName());
    }
    bool BoundStands(QString* refusal) override {
        if (standsFor > 0) {
            --standsFor;
            return true;
        }
        *refusal = QStringLiteral("本窗口是为病人甲打开的");
        return false;
    }
    void setOldPage1() { m_page1 = true; }

    int standsFor = 99; // checks of the binding that pass
    int printedCount = 0; // the row's PrintedCount
    QString crashAt;      // the program is killed right after this step

private:
    // A kill -9: nothing after the step runs, no clean-up either.
    struct Killed {};
    void crashAfter(const QString& step) {
        if (crashAt == step)
            throw Killed{};
    }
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
const QString Stage = F + QStringLiteral("/.printing");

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
    void killedAnywhereTheRowAndTheFolderAgree_data();
    void killedAnywhereTheRowAndTheFolderAgree();
    void recoveryOfAStaging_data();
    void recoveryOfAStaging();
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
                             QStringLiteral("pause 500"),
                             QStringLiteral("requisition"),
                             QStringLiteral("stage"),
                             QStringLiteral("xml W24001 ") + Stage,
                             QStringLiteral("export ") + Stage + QStringLiteral("/PrtFmt.jpg"),
                             QStringLiteral("copy PrtFmt.1.jpg PrtFmt.jpg"),
                             QStringLiteral("save PrtFmt.fp3"),
                             QStringLiteral("seal 17"),
                             QStringLiteral("printed 17"),
                             QStringLiteral("commit"),
                             QStringLiteral("dunmore report.xml"),
                             QStringLiteral("status W24001 1"),
                             QStringLiteral("upload ") + Sub + QStringLiteral(" PrtFmt.jpg"),
                             QStringLiteral("upload ") + Sub + QStringLiteral(" PrtFmt.1.jpg"),
                             QStringLiteral("print button 0"),
                             QStringLiteral("fee PRTADD##xm_张三#xb_男#nl_45#kdys_李医生"),
                             QStringLiteral("his"),
                             QStringLiteral("health check"),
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
    // The old page is neither copied nor uploaded; nothing is saved, returned, marked or ended, and
    // what was staged is dropped.
    for (const QString& step : {QStringLiteral("copy "), QStringLiteral("upload "), QStringLiteral("save "),
                                QStringLiteral("his"), QStringLiteral("health check"), QStringLiteral("printed "),
                                QStringLiteral("commit"), QStringLiteral("end editing")})
        QVERIFY2(p.calls.filter(step).isEmpty(), qPrintable(step));
    QCOMPARE(p.calls.last(), QStringLiteral("drop"));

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
    QTest::newRow("another examination in hand") << 4 << int(PrintOutcome::Refused) << QStringList{};
    // Another examination came into hand while the printer dialog stood open: the paper is printed,
    // nothing is written.
    QTest::newRow("another in hand after the dialog")
        << 5 << int(PrintOutcome::Refused) << QStringList{"printer 0", "print", "pause 500"};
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
    if (situation == 4)
        p.standsFor = 0;
    if (situation == 5)
        p.standsFor = 1;
    QString e;
    QCOMPARE(int(RunPrintStep(p, in, &e)), outcome);
    QCOMPARE(p.calls, calls);
    if (situation == 1)
        QVERIFY(e.contains(QStringLiteral("纸张用完")));
    if (situation == 2)
        QCOMPARE(e, kFeeNotConfirmed);
    if (situation >= 4)
        QCOMPARE(e, QStringLiteral("本窗口是为病人甲打开的"));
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
    // The staged files are dropped: the folder stays as the unmarked row says, nothing is handed on.
    QCOMPARE(p.calls.mid(p.calls.indexOf(QStringLiteral("printed 17"))),
             (QStringList{QStringLiteral("printed 17"), QStringLiteral("drop")}));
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
    QVERIFY(!QFileInfo::exists(pf.file(QStringLiteral(".printing"))));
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
    QCOMPARE(p.calls, (QStringList{QStringLiteral("stage"), QStringLiteral("export ") + Stage + QStringLiteral("/PrtFmt.jpg"),
                                   QStringLiteral("seal 17"), QStringLiteral("pause 500"), QStringLiteral("status W24001 1"),
                                   target == 0 ? QStringLiteral("health check") : QStringLiteral("his"),
                                   QStringLiteral("printed 17"), QStringLiteral("commit"), QStringLiteral("message |") + message}));
}

namespace {

rpt::PreparedReport onePageReport() {
    rpt::PreparedReport r;
    rpt::PreparedPage page;
    page.size = QSizeF(50, 40);
    rpt::PreparedItem box;
    box.kind = rpt::PreparedItem::Rect;
    box.rect = QRectF(0, 0, 50, 40);
    box.fill = Qt::green;
    page.items << box;
    r.pages << page;
    return r;
}

} // namespace

void TestPrintJob::killedAnywhereTheRowAndTheFolderAgree_data() {
    QTest::addColumn<QString>("crashAt");
    QTest::addColumn<bool>("marked");
    QTest::newRow("after the report xml") << QStringLiteral("xml") << false;
    QTest::newRow("after the page images") << QStringLiteral("export") << false;
    QTest::newRow("after the saved report") << QStringLiteral("save") << false;
    QTest::newRow("after the seal") << QStringLiteral("seal") << false;
    QTest::newRow("after the printed mark") << QStringLiteral("printed") << true;
    QTest::newRow("not killed") << QString() << true;
}

void TestPrintJob::killedAnywhereTheRowAndTheFolderAgree() {
    // A folder printed once before; the program is killed right after one step of the next print.
    // Once the next opening has looked at the folder, its files are the earlier print's exactly when
    // the row is not marked again, and the new print's when it is.
    QFETCH(QString, crashAt);
    QFETCH(bool, marked);
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("PrtFmt.jpg"), "earlier page");
    pf.write(QStringLiteral("PrtFmt.1.jpg"), "earlier page");
    pf.write(QStringLiteral("report.xml"), "earlier xml");
    const rpt::PreparedReport r = onePageReport();
    FakePeers p;
    p.report = &r;
    p.printedCount = 1;
    p.crashAt = crashAt;
    PrintJobInputs in = inputs();
    in.folder = pf.path();
    bool killed = false;
    try {
        RunPrintStep(p, in);
    } catch (...) {
        killed = true;
    }
    QCOMPARE(killed, !crashAt.isEmpty());
    QCOMPARE(p.printedCount, marked ? 2 : 1);
    // The uploads and the export program only ever see files the row stands for.
    if (!marked)
        QVERIFY(p.calls.filter(QStringLiteral("upload ")).isEmpty() && p.calls.filter(QStringLiteral("dunmore")).isEmpty());

    const StagingRecovery done = RecoverInterruptedPrint(pf.path(), p.printedCount, nullptr, nullptr);
    QCOMPARE(done, crashAt.isEmpty() ? StagingRecovery::None
                                     : (marked ? StagingRecovery::Completed : StagingRecovery::Dropped));
    QVERIFY(!QFileInfo::exists(pf.file(QStringLiteral(".printing"))));
    if (marked) {
        QVERIFY(QImage(pf.file(QStringLiteral("PrtFmt.jpg"))).pixelColor(10, 10).green() > 200);
        QCOMPARE(pf.read(QStringLiteral("PrtFmt.jpg")), pf.read(QStringLiteral("PrtFmt.1.jpg")));
        QCOMPARE(pf.read(QStringLiteral("report.xml")), QByteArray("new xml"));
        QVERIFY(QFileInfo::exists(pf.file(QStringLiteral("PrtFmt.fp3"))));
    } else {
        QCOMPARE(pf.read(QStringLiteral("PrtFmt.jpg")), QByteArray("earlier page"));
        QCOMPARE(pf.read(QStringLiteral("PrtFmt.1.jpg")), QByteArray("earlier page"));
        QCOMPARE(pf.read(QStringLiteral("report.xml")), QByteArray("earlier xml"));
        QVERIFY(!QFileInfo::exists(pf.file(QStringLiteral("PrtFmt.fp3"))));
    }
}

void TestPrintJob::recoveryOfAStaging_data() {
    QTest::addColumn<bool>("sealed");
    QTest::addColumn<int>("countNow");
    QTest::addColumn<bool>("halfMoved"); // killed in the middle of the moves
    QTest::addColumn<int>("outcome");
    QTest::newRow("unsealed") << false << 4 << false << int(StagingRecovery::Dropped);
    QTest::newRow("sealed, not marked") << true << 3 << false << int(StagingRecovery::Dropped);
    QTest::newRow("sealed and marked") << true << 4 << false << int(StagingRecovery::Completed);
    QTest::newRow("marked, half moved") << true << 4 << true << int(StagingRecovery::Completed);
}

void TestPrintJob::recoveryOfAStaging() {
    QFETCH(bool, sealed);
    QFETCH(int, countNow);
    QFETCH(bool, halfMoved);
    QFETCH(int, outcome);
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("PrtFmt.jpg"), "old");
    QVERIFY(OpenPrintStaging(pf.path(), nullptr));
    pf.write(QStringLiteral(".printing/PrtFmt.jpg"), "new");
    pf.write(QStringLiteral(".printing/PrtFmt.fp3"), "new");
    if (sealed)
        QVERIFY(SealPrintStaging(pf.path(), 3, nullptr));
    if (halfMoved)
        QVERIFY(QFile::rename(pf.file(QStringLiteral(".printing/PrtFmt.fp3")), pf.file(QStringLiteral("PrtFmt.fp3"))));
    QStringList moved;
    QCOMPARE(int(RecoverInterruptedPrint(pf.path(), countNow, &moved, nullptr)), outcome);
    QVERIFY(!QFileInfo::exists(pf.file(QStringLiteral(".printing"))));
    const bool completed = outcome == int(StagingRecovery::Completed);
    QCOMPARE(pf.read(QStringLiteral("PrtFmt.jpg")), QByteArray(completed ? "new" : "old"));
    QCOMPARE(QFileInfo::exists(pf.file(QStringLiteral("PrtFmt.fp3"))), completed);
    QCOMPARE(moved.size(), completed ? (halfMoved ? 1 : 2) : 0);
    // A second look finds nothing left.
    QCOMPARE(RecoverInterruptedPrint(pf.path(), countNow, nullptr, nullptr), StagingRecovery::None);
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
