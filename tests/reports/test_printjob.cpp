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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {

// The text full() puts into the error of a step that meets a full disk. The full-disk test looks
// for this same text in the reason the print step gives, which shows that the cause reaches the
// operator unchanged.
const QString kNoSpace = QStringLiteral("无法写入文件: 设备上没有空间");

// Stands in for what the print and upload steps act on, and keeps a log of it. A logged method
// writes its line to calls before it decides on success, so a failed step is in the log too. With
// report null the methods only log and answer from the fields; with report set, the staging
// methods also work on real files. HisItemIdText, FileExists, ReturnValues and BoundStands leave
// no line, so expected lists don't show them.
class FakePeers : public PrintJobPeers {
public:
    QStringList calls;
    QString hisItemId = QStringLiteral("H1");
    bool printerChosen = true;
    bool printOk = true;
    bool markOk = true;
    bool commitOk = true;
    // Counts down by one with each failed export. With 1 the first try fails and the second
    // succeeds; with 99 the retries run out long before the failures do.
    int exportFailures = 0; // runs that leave no page 1
    // Compared with the step name as a whole word. While it is set, the named step fails at each
    // call, unlike exportFailures, which runs out. Empty matches no step.
    QString failAt; // the write that meets a full disk: requisition, stage, xml, export, copy, save, seal
    // What the two returns answer: a state and a text. The text shows up in the operator's message
    // when the state is Failed.
    ReturnOutcome his{ReturnOutcome::Sent, {}}, tj{ReturnOutcome::Sent, {}};
    // Not owned: the test keeps the report alive for as long as the fake is used.
    const rpt::PreparedReport* report = nullptr; // when set, the staging writes real files
    ResultReturnValues values;                   // what ReturnValues gives
    QList<ResultReturnValues> returned;          // what the returns were given

    QString HisItemIdText() override { return hisItemId; }
    // Reached only when hisItemId is empty; a test that wants this step, or its failure, has to
    // clear that field first.
    bool EnsureDefaultRequisition(QString* error) override {
        calls << QStringLiteral("requisition");
        return !full(QStringLiteral("requisition"), error);
    }
    // The failure comes before the write, so a full disk leaves no report.xml in the staging. The
    // simulated kill comes after it, so the staged file is there when the program dies.
    bool ExportReportXml(const QString& a, const QString& f, QString* error) override {
        calls << QStringLiteral("xml %1 %2").arg(a, f);
        if (full(QStringLiteral("xml"), error))
            return false;
        // The content is a marker: the kill test reads it back to tell this print's file from the
        // "earlier xml" already in the folder.
        if (report)
            SaveWholeFile(f + QStringLiteral("/report.xml"), "new xml");
        crashAfter(QStringLiteral("xml"));
        return true;
    }
    void ReportRequisitionStatus(const QString& a, const QString& s) override {
        calls << QStringLiteral("status %1 %2").arg(a, s);
    }
    // Three outcomes in order: a lasting failure through failAt, a limited number of failures
    // through exportFailures, then success. A failure leaves m_page1 as it was, so page 1 of an
    // earlier print still seems to exist after a failed run.
    bool ExportPageImages(const QString& base, QString* error) override {
        calls << QStringLiteral("export %1").arg(base);
        if (full(QStringLiteral("export"), error))
            return false;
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
    // Without a report, a path ending in PrtFmt.1.jpg exists once m_page1 is set, in whatever
    // folder it lies. With a report the disk answers.
    bool FileExists(const QString& path) override {
        return report ? QFileInfo(path).isFile() : (path.endsWith(QLatin1String("PrtFmt.1.jpg")) && m_page1);
    }
    bool CopyReplacing(const QString& from, const QString& to, QString* error) override {
        // Only the file names are logged, so the expected lines are the same whatever folder a
        // test prints to.
        calls << QStringLiteral("copy %1 %2").arg(QFileInfo(from).fileName(), QFileInfo(to).fileName());
        if (full(QStringLiteral("copy"), error))
            return false;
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
        // The bool is logged as a digit: "printer 1" with the dialog, "printer 0" without.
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
        if (full(QStringLiteral("save"), error))
            return false;
        if (report && !rpt::SavePrepared(*report, file, error))
            return false;
        crashAfter(QStringLiteral("save"));
        return true;
    }
    // Logs the pause without waiting, so the tests check its place in the order and lose no time.
    void Pause(int ms) override { calls << QStringLiteral("pause %1").arg(ms); }
    void SetPrintEnabled(bool e) override { calls << QStringLiteral("print button %1").arg(e); }
    bool Send_LouFeiData(const QString& text) override {
        calls << QStringLiteral("fee %1").arg(text);
        return true;
    }
    ResultReturnValues ReturnValues() override { return values; }
    // The values are kept in returned whatever the outcome is, so returned counts attempts, not
    // successes.
    ReturnOutcome ReturnResultToHis(const ResultReturnValues& v) override {
        calls << QStringLiteral("his");
        returned << v;
        return his;
    }
    ReturnOutcome ReturnResultToHealthCheck(const ResultReturnValues& v) override {
        calls << QStringLiteral("health check");
        returned << v;
        return tj;
    }
    // A refused mark leaves the row untouched. A successful one changes the row before the
    // simulated kill, as a database keeps a committed change when its client dies.
    bool MarkReportPrinted(int id, const QString& token, QString* error) override {
        calls << QStringLiteral("printed %1").arg(id);
        if (!markOk) {
            *error = QStringLiteral("数据库连接中断");
            return false;
        }
        mark(token);
        crashAfter(QStringLiteral("printed"));
        return true;
    }
    void EndEditing() override { calls << QStringLiteral("end editing"); }
    void CloseWindow() override { calls << QStringLiteral("close"); }
    // Without a report this succeeds and touches no disk, which is why the made-up folder of
    // inputs() can be used.
    bool OpenStaging(const QString& folder, QString* error) override {
        calls << QStringLiteral("stage");
        if (full(QStringLiteral("stage"), error))
            return false;
        return !report || OpenPrintStaging(folder, error);
    }
    // The seal takes the row's count from before this print, and the caller gets it back through
    // the reference. Recovery compares that number with the row: with 3 in the seal, a row at 4
    // carrying the seal's token was marked by this print.
    bool SealStaging(const QString& folder, int id, PrintSeal& seal, QString* error) override {
        calls << QStringLiteral("seal %1").arg(id);
        if (full(QStringLiteral("seal"), error))
            return false;
        seal.printedCountBefore = row.printedCount;
        // Kept so that tests can compare the token in the row with the token in the seal, also
        // when the staging is long gone.
        sealed = seal;
        if (report && !SealPrintStaging(folder, seal, error))
            return false;
        crashAfter(QStringLiteral("seal"));
        return true;
    }
    // Logged as "sent". The print step calls it right after the paper, the upload step after a
    // return that went out. From then on recovery completes the work and no longer drops it.
    bool MarkSent(const QString& folder, QString* error) override {
        calls << QStringLiteral("sent");
        if (report && !MarkPrintStagingSent(folder, error))
            return false;
        crashAfter(QStringLiteral("sent"));
        return true;
    }
    // With commitOk false nothing is moved and the staging stays whole, which is the state the
    // next opening has to finish from.
    bool CommitStaging(const QString& folder, QString* error) override {
        calls << QStringLiteral("commit");
        if (!commitOk) {
            *error = QStringLiteral("权限不够");
            return false;
        }
        const bool ok = !report || CommitPrintStaging(folder, nullptr, error);
        crashAfter(QStringLiteral("commit"));
        return ok;
    }
    void FinishStaging(const QString& folder) override {
        calls << QStringLiteral("finish");
        if (report)
            FinishPrintStaging(folder);
    }
    void DropStaging(const QString& folder) override {
        calls << QStringLiteral("drop");
        if (report)
            DropPrintStaging(folder);
    }
    // The archive number is not logged. Tests search for the word "dunmore" to prove that this
    // program is not started for a print whose mark or moves are still open.
    void StartXmlExport(const QString&, const QString& file) override {
        calls << QStringLiteral("dunmore %1").arg(QFileInfo(file).fileName());
    }
    // Passes standsFor times and then refuses. The print step asks three times: at the start,
    // after the printer dialog and after the staging. So 0 refuses at once, 1 refuses after the
    // dialog and 2 refuses with the files staged.
    bool BoundStands(QString* refusal) override {
        if (standsFor > 0) {
            --standsFor;
            return true;
        }
        *refusal = QStringLiteral("本窗口是为病人甲打开的");
        return false;
    }
    // Puts the fake in the state after an earlier print, so a test can show that an old page 1 is
    // not taken for the result of a failed export.
    void setOldPage1() { m_page1 = true; }
    // The printed mark as the row takes it.
    void mark(const QString& token) {
        // Count and token change together, because recovery judges by the pair. The tests'
        // recovery callbacks use this method too, so a mark made late looks the same as one made
        // in time.
        ++row.printedCount;
        row.token = token;
    }

    // Far more than the three checks of a print, so the binding holds unless a test lowers it.
    int standsFor = 99; // checks of the binding that pass
    PrintRowState row;  // the row's PrintedCount and PrintToken
    PrintSeal sealed;   // the last seal written
    // Takes the names given to crashAfter: xml, export, save, seal, sent, printed, commit. Empty
    // means the run is not interrupted.
    QString crashAt;    // the program is killed right after this step

private:
    // A kill -9: nothing after the step runs, no clean-up either.
    struct Killed {};
    // Called after a step has done its work, so the step's effect remains and what follows it is
    // lost. The exception leaves through the print step up to the test, which has to catch it.
    void crashAfter(const QString& step) {
        if (crashAt == step)
            throw Killed{};
    }
    // True means the disk is full, so callers return false on it. It has to be asked before a step
    // writes anything, otherwise the failure would leave a file behind.
    bool full(const QString& step, QString* error) {
        if (failAt != step)
            return false;
        if (error)
            *error = kNoSpace;
        return true;
    }
    // Used only while report is null. Nothing sets it back to false, so one fake carries it over
    // to a second run.
    bool m_page1 = false;
};

// The plain case: a filled report, no fee link, no printer dialog. Tests change single fields, so
// what they see can be put down to that field. The tests with real files replace folder but keep
// subPath, which is why their upload lines still carry Sub.
PrintJobInputs inputs() {
    PrintJobInputs in;
    // Mode 0 goes through staging, mark and returns; mode 1, used by the picture sheet test, only
    // prints.
    in.mode = 0;
    in.filled = true;
    in.folder = QStringLiteral("/img/2024/03/05/080709000");
    in.subPath = QStringLiteral("\\2024\\03\\05\\080709000");
    in.archiveNumber = QStringLiteral("W24001");
    in.room = QStringLiteral("胃镜一室");
    // Comes back in the log lines "seal 17" and "printed 17".
    in.studyId = 17;
    // Gives #xm_张三#xb_男#nl_45#kdys_李医生. The step puts PRTADD# in front, hence the two # in a row
    // in the expected fee line.
    in.feePatientText = FeePatientText(QStringLiteral("张三"), QStringLiteral("男"), QStringLiteral("45"),
                                       QStringLiteral("李医生"));
    return in;
}

// These three must agree with inputs(), as the expected log lines are built from them: F with
// folder, Sub with subPath. Stage is the hidden subfolder in which a print is prepared before
// anything in F changes.
const QString F = QStringLiteral("/img/2024/03/05/080709000");
const QString Sub = QStringLiteral("\\2024\\03\\05\\080709000");
const QString Stage = F + QStringLiteral("/.printing");

} // namespace

// One page wholly covered by a green box. Any pixel of its image is green, so a test can recognise
// the new page by colour without comparing JPEG bytes.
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

// A slot whose name ends in _data supplies the rows for the slot named before that ending. Qt Test
// finds both by name, so they have to be renamed together.
class TestPrintJob : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test and each data row. reportValues() is shared state, and a
    // FeePrintAllowed left over from one test would open the fee gate of the next.
    void init() { reportValues() = ReportValues(); }
    void printStepRunsEveryStepInOrder();
    void thirdFailedExportStopsBeforeThePaper();
    void fullDiskStopsBeforeThePaper_data();
    void fullDiskStopsBeforeThePaper();
    void noChangeWithoutAPrint_data();
    void noChangeWithoutAPrint();
    void pictureSheetOnlyPrints();
    void afterThePaperWhatFailsIsLeftToTheNextOpening_data();
    void afterThePaperWhatFailsIsLeftToTheNextOpening();
    void failedReturnsAreToldAndPrintingGoesOn();
    void twoPageReportLeavesThreeImagesAndUploadsTwo();
    void uploadStepsSayWhatHappened_data();
    void uploadStepsSayWhatHappened();
    void uploadRefusedBeforeItsReturnLeaves();
    void uploadWhoseMarkFailsAfterItsReturnLeft_data();
    void uploadWhoseMarkFailsAfterItsReturnLeft();
    void killedAnywhereTheRowAndTheFolderAgree_data();
    void killedAnywhereTheRowAndTheFolderAgree();
    void recoveryFinishesOnlyItsOwnPrint_data();
    void recoveryFinishesOnlyItsOwnPrint();
    void feeTextKeepsItsFields();
    void feeGateOfThePreview();
};

// Compares the whole log, so an added, missing or moved step fails here. The order is the
// contract: what can fail comes before "print", the mark comes before the moves, and the uploads
// come after both.
void TestPrintJob::printStepRunsEveryStepInOrder() {
    FakePeers p;
    // An empty item number is what makes the step ask for a default requisition.
    p.hisItemId.clear();
    p.values.ArchiveNo = QStringLiteral("W24001");
    p.values.Findings = QStringLiteral("胃窦黏膜充血。");
    PrintJobInputs in = inputs();
    in.feeUse = true;
    in.feeAllowed = true;
    in.showDialog = true;
    QString e;
    QCOMPARE(RunPrintStep(p, in, &e), PrintOutcome::Printed);
    // Everything that can fail before the paper; the mark, the moves and the hand-ons after it.
    const QStringList expect{QStringLiteral("printer 1"),
                             QStringLiteral("requisition"),
                             QStringLiteral("stage"),
                             QStringLiteral("xml W24001 ") + Stage,
                             QStringLiteral("export ") + Stage + QStringLiteral("/PrtFmt.jpg"),
                             QStringLiteral("copy PrtFmt.1.jpg PrtFmt.jpg"),
                             QStringLiteral("save PrtFmt.fp3"),
                             QStringLiteral("seal 17"),
                             QStringLiteral("print"),
                             QStringLiteral("sent"),
                             QStringLiteral("pause 500"),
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
                             QStringLiteral("finish"),
                             QStringLiteral("end editing"),
                             QStringLiteral("close")};
    QCOMPARE(p.calls, expect);
    QVERIFY(!reportValues().FeePrintAllowed);
    // The row carries the token the seal names; the returns carry the examination's values.
    QCOMPARE(p.row.token, p.sealed.token);
    // The token begins with the room and a bar, which keeps tokens of different rooms apart in the
    // same row.
    QVERIFY(p.sealed.token.startsWith(QStringLiteral("胃镜一室|")));
    QCOMPARE(p.sealed.archiveNumber, QStringLiteral("W24001"));
    // One entry from each of the two returns, his and health check.
    QCOMPARE(p.returned.size(), 2);
    for (const ResultReturnValues& v : p.returned)
        QVERIFY(v.ArchiveNo == QStringLiteral("W24001") && v.Findings == QStringLiteral("胃窦黏膜充血。"));

    // With a requisition, and with the fee link off, those steps are left out; each print has a
    // token of its own.
    FakePeers q;
    // No error pointer is passed here, so the step has to work without one.
    QCOMPARE(RunPrintStep(q, inputs()), PrintOutcome::Printed);
    QVERIFY(!q.calls.contains(QStringLiteral("requisition")));
    // The printer is chosen without the dialog as well; only the flag differs.
    QCOMPARE(q.calls.first(), QStringLiteral("printer 0"));
    for (const QString& c : q.calls)
        QVERIFY2(!c.startsWith(QLatin1String("fee")) && !c.startsWith(QLatin1String("print button")),
                 qPrintable(c));
    // Were the tokens equal, recovery could take the mark of one print for that of another.
    QVERIFY(q.row.token != p.row.token);
}

// A failed return does not undo a print: the outcome stays Printed and the text of the failure is
// added to the message that the report was printed.
void TestPrintJob::failedReturnsAreToldAndPrintingGoesOn() {
    FakePeers p;
    p.his = {ReturnOutcome::Failed, QStringLiteral("Return_to_HisExam returned 4")};
    // A return that is switched off is no failure and adds nothing to the message.
    p.tj = {ReturnOutcome::Off, {}};
    QCOMPARE(RunPrintStep(p, inputs()), PrintOutcome::Printed);
    const qsizetype end = p.calls.indexOf(QStringLiteral("end editing"));
    // The tail is compared from "end editing" on, so this also proves that the message comes after
    // editing has ended and before the window closes.
    QCOMPARE(p.calls.mid(end),
             (QStringList{QStringLiteral("end editing"),
                          QStringLiteral("message 打印|") + kReportPrinted +
                              QStringLiteral("结果回传到His系统失败: Return_to_HisExam returned 4"),
                          QStringLiteral("close")}));

    // Two failures make one message, with the line of the hospital system first, not two boxes in
    // a row.
    FakePeers both;
    both.his = both.tj = {ReturnOutcome::Failed, QStringLiteral("无应答")};
    QCOMPARE(RunPrintStep(both, inputs()), PrintOutcome::Printed);
    QCOMPARE(both.calls.filter(QStringLiteral("message ")),
             QStringList{QStringLiteral("message 打印|") + kReportPrinted +
                         QStringLiteral("结果回传到His系统失败: 无应答\n结果回传到体检系统失败: 无应答")});
    QVERIFY(both.calls.contains(QStringLiteral("printed 17")));
}

void TestPrintJob::thirdFailedExportStopsBeforeThePaper() {
    // Page 1 of an earlier print is still on disk; every export fails.
    FakePeers p;
    p.setOldPage1();
    p.exportFailures = 99;
    QString why;
    QCOMPARE(RunPrintStep(p, inputs(), &why), PrintOutcome::Failed);
    // Three tries are the limit.
    QCOMPARE(p.calls.filter(QStringLiteral("export ")).size(), 3);
    const QStringList messages = p.calls.filter(QStringLiteral("message "));
    // Only the first two failures ask the operator to try again. The third ends the step, and its
    // reason comes back through the error text.
    QCOMPARE(messages.size(), 2);
    // The message names the file in the examination's folder, although the export wrote to the
    // staging below it.
    QCOMPARE(messages.first(), QStringLiteral("message 生成报告图像|  生成报告图像") + F +
                                   QStringLiteral("/PrtFmt.1.jpg失败，点确定，再次生成!"));
    QVERIFY2(why.startsWith(kReportNotPrinted) && why.contains(QStringLiteral("PrtFmt.1.jpg")) &&
                 why.contains(QStringLiteral("磁盘已满")),
             qPrintable(why));
    // Nothing is printed, copied, saved, returned, marked or ended, and what was staged is dropped.
    for (const QString& step :
         {QStringLiteral("print"), QStringLiteral("his"), QStringLiteral("health check"),
          QStringLiteral("commit"), QStringLiteral("end editing")})
        QVERIFY2(!p.calls.contains(step), qPrintable(step));
    // These log lines carry arguments, so they are searched by part. The closing space belongs to
    // the search: "printed " cannot match "printer 0".
    for (const QString& step : {QStringLiteral("copy "), QStringLiteral("upload "), QStringLiteral("save "),
                                QStringLiteral("printed ")})
        QVERIFY2(p.calls.filter(step).isEmpty(), qPrintable(step));
    // The staging was already open when the export failed, so dropping it has to be the last thing
    // done.
    QCOMPARE(p.calls.last(), QStringLiteral("drop"));

    FakePeers once;
    // One failure costs one message and a second export, after which the print goes on as usual.
    once.exportFailures = 1;
    QCOMPARE(RunPrintStep(once, inputs()), PrintOutcome::Printed);
    QCOMPARE(once.calls.filter(QStringLiteral("export ")).size(), 2);
    QCOMPARE(once.calls.filter(QStringLiteral("message ")).size(), 1);
    QVERIFY(once.calls.contains(QStringLiteral("copy PrtFmt.1.jpg PrtFmt.jpg")));
}

void TestPrintJob::fullDiskStopsBeforeThePaper_data() {
    QTest::addColumn<QString>("step");
    // The name serves both as the row's label and as the value for failAt, so it has to be spelled
    // as FakePeers passes it to full().
    for (const char* s : {"requisition", "stage", "xml", "export", "copy", "save", "seal"})
        QTest::newRow(s) << QString::fromLatin1(s);
}

void TestPrintJob::fullDiskStopsBeforeThePaper() {
    // A folder printed once before meets a full disk at one staged write: the operator is told,
    // no job reaches the printer, and the row and the folder stay as they were.
    QFETCH(QString, step);
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("PrtFmt.jpg"), "earlier page");
    pf.write(QStringLiteral("report.xml"), "earlier xml");
    // Hidden entries are included, because a staging left behind would be the hidden folder
    // .printing and would otherwise go unnoticed.
    const auto listing = [&] {
        return QDir(pf.path()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                         QDir::Name);
    };
    const QStringList before = listing();
    const rpt::PreparedReport r = onePageReport();
    FakePeers p;
    // With real files, a late failure such as "seal" leaves a full staging on disk, and the
    // listing below proves that it was cleared away.
    p.report = &r;
    p.failAt = step;
    p.row = {1, QStringLiteral("胃镜一室|earlier")};
    // Without this the requisition step would be skipped and its failure would not happen.
    if (step == QLatin1String("requisition"))
        p.hisItemId.clear();
    PrintJobInputs in = inputs();
    in.folder = pf.path();
    QString why;
    QCOMPARE(RunPrintStep(p, in, &why), PrintOutcome::Failed);
    QVERIFY2(why.startsWith(kReportNotPrinted) && why.contains(kNoSpace), qPrintable(why));
    // Looks for the whole entry "print"; "printer 0" is in the log and does not count.
    QVERIFY(!p.calls.contains(QStringLiteral("print")));
    QVERIFY(p.calls.filter(QStringLiteral("printed ")).isEmpty());
    QCOMPARE(p.row.printedCount, 1);
    QCOMPARE(p.row.token, QStringLiteral("胃镜一室|earlier"));
    // The requisition comes before the staging is opened, and a staging that failed to open has
    // nothing to drop. In these two rows the failing step itself is the last line of the log.
    const bool staged = step != QLatin1String("requisition") && step != QLatin1String("stage");
    QCOMPARE(p.calls.last(), staged ? QStringLiteral("drop") : step);
    QCOMPARE(listing(), before);
    QCOMPARE(pf.read(QStringLiteral("PrtFmt.jpg")), QByteArray("earlier page"));
    QCOMPARE(pf.read(QStringLiteral("report.xml")), QByteArray("earlier xml"));
}

// Each row gives the complete log expected, so the table shows how far the step got before it
// stopped.
void TestPrintJob::noChangeWithoutAPrint_data() {
    QTest::addColumn<int>("situation");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("calls");
    // The six steps from opening the staging to the seal. They are the same in both rows that get
    // that far, and both have to end with "drop".
    const QStringList staged{"stage",
                             "xml W24001 " + Stage,
                             "export " + Stage + "/PrtFmt.jpg",
                             "copy PrtFmt.1.jpg PrtFmt.jpg",
                             "save PrtFmt.fp3",
                             "seal 17"};
    QTest::newRow("dialog cancelled") << 0 << int(PrintOutcome::Cancelled) << QStringList{"printer 0"};
    // The printer refused after the seal was written, so the sealed staging is dropped too;
    // without paper there is nothing to finish later.
    QTest::newRow("print failed") << 1 << int(PrintOutcome::Failed)
                                  << QStringList{"printer 0"} + staged + QStringList{"print", "drop"};
    QTest::newRow("fee not confirmed") << 2 << int(PrintOutcome::Refused) << QStringList{};
    QTest::newRow("preview not filled") << 3 << int(PrintOutcome::Refused) << QStringList{};
    QTest::newRow("another examination in hand") << 4 << int(PrintOutcome::Refused) << QStringList{};
    // Another examination came into hand while the printer dialog stood open, or while the files
    // were staged (the retry message of the page images): nothing is printed.
    QTest::newRow("another in hand after the dialog")
        << 5 << int(PrintOutcome::Refused) << QStringList{"printer 0"};
    QTest::newRow("another in hand after the staging")
        << 6 << int(PrintOutcome::Refused) << QStringList{"printer 0"} + staged + QStringList{"drop"};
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
    // Situations 4, 5 and 6 let 0, 1 and 2 checks of the binding pass, so the refusal falls at the
    // start, after the dialog and after the staging.
    if (situation == 4)
        p.standsFor = 0;
    if (situation == 5)
        p.standsFor = 1;
    if (situation == 6)
        p.standsFor = 2;
    QString e;
    QCOMPARE(int(RunPrintStep(p, in, &e)), outcome);
    QCOMPARE(p.calls, calls);
    // Holds for each row: without paper the row is not marked.
    QCOMPARE(p.row.printedCount, 0);
    if (situation == 1)
        QVERIFY(e.contains(QStringLiteral("纸张用完")));
    if (situation == 2)
        QCOMPARE(e, kFeeNotConfirmed);
    // The refusal given by BoundStands reaches the caller word for word.
    if (situation >= 4)
        QCOMPARE(e, QStringLiteral("本窗口是为病人甲打开的"));
    if (situation == 3) {
        QCOMPARE(e, kReportNotFilled);
        // The saved report as printed may be printed again.
        in.fromSaved = true;
        // filled is still false here; fromSaved alone lets the print through.
        QCOMPARE(RunPrintStep(p, in, &e), PrintOutcome::Printed);
    }
}

// In mode 1 nothing is staged, marked, uploaded or returned, and an unfilled report is no reason
// to refuse. The exact list proves that these steps are absent.
void TestPrintJob::pictureSheetOnlyPrints() {
    FakePeers p;
    PrintJobInputs in = inputs();
    in.mode = 1;
    in.filled = false;
    QCOMPARE(RunPrintStep(p, in), PrintOutcome::Printed);
    QCOMPARE(p.calls, (QStringList{"printer 0", "print", "close"}));
    FakePeers u;
    const QString text = RunUploadStep(u, in, UploadTarget::His);
    // An upload of the picture sheet stops before any staging and tells the operator the same text
    // it returns.
    QCOMPARE(u.calls, QStringList{QStringLiteral("message |") + text});
}

void TestPrintJob::afterThePaperWhatFailsIsLeftToTheNextOpening_data() {
    QTest::addColumn<bool>("markFails");
    QTest::newRow("the mark fails") << true;
    QTest::newRow("the moves fail") << false;
}

void TestPrintJob::afterThePaperWhatFailsIsLeftToTheNextOpening() {
    // The paper is out: the print is not undone. The staging stays for the next opening, which
    // marks the row or moves the files and makes the uploads and the returns; the operator is told
    // that the report was printed and what is left.
    QFETCH(bool, markFails);
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("PrtFmt.jpg"), "earlier page");
    const rpt::PreparedReport r = onePageReport();
    FakePeers p;
    p.report = &r;
    // Exactly one of the two steps fails in each row: the mark with the moves intact, or the moves
    // after a good mark.
    p.markOk = !markFails;
    p.commitOk = markFails;
    p.values.ArchiveNo = QStringLiteral("W24001");
    PrintJobInputs in = inputs();
    in.folder = pf.path();
    in.feeUse = in.feeAllowed = true;
    QString why;
    // The outcome stays Printed although work is left, because the outcome speaks of the paper.
    QCOMPARE(RunPrintStep(p, in, &why), PrintOutcome::Printed);
    QVERIFY(p.calls.contains(QStringLiteral("print")));
    const QStringList told = p.calls.filter(QStringLiteral("message "));
    // What happened and what is left share one message.
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().startsWith(QStringLiteral("message 打印|") + kReportPrinted) &&
                 told.first().contains(markFails ? QStringLiteral("数据库连接中断")
                                                 : QStringLiteral("权限不够")) &&
                 told.first().contains(QStringLiteral("下次打开该病例时补做")),
             qPrintable(told.first()));
    // Nothing is handed on while the mark or the moves are open, since the row and the files would
    // not agree yet.
    for (const QString& step :
         {QStringLiteral("upload "), QStringLiteral("dunmore "), QStringLiteral("status ")})
        QVERIFY2(p.calls.filter(step).isEmpty(), qPrintable(step));
    for (const QString& step : {QStringLiteral("his"), QStringLiteral("health check"), QStringLiteral("drop"),
                                QStringLiteral("finish")})
        QVERIFY2(!p.calls.contains(step), qPrintable(step));
    // The fee-control program hears of the paper; editing ends and the window closes.
    QVERIFY(!p.calls.filter(QStringLiteral("fee PRTADD#")).isEmpty());
    QCOMPARE(p.calls.mid(p.calls.size() - 3),
             (QStringList{QStringLiteral("end editing"), told.first(), QStringLiteral("close")}));
    // In both rows the folder still holds the earlier page; the new one waits in the staging.
    QCOMPARE(pf.read(QStringLiteral("PrtFmt.jpg")), QByteArray("earlier page"));

    // The next opening: marked now (or found marked), the files in place, the seal kept the returns.
    PrintSeal seal;
    int marks = 0;
    // Recovery decides by the row. If the mark failed, the row still has the old count, so the
    // callback is called and the result is Settled. If the moves failed, the row already carries
    // the token, so only the files are moved and the result is Completed.
    const StagingRecovery done = RecoverInterruptedPrint(
        pf.path(), p.row,
        [&](const QString& token, QString*) {
            ++marks;
            p.mark(token);
            return true;
        },
        &seal, nullptr, nullptr);
    QCOMPARE(done, markFails ? StagingRecovery::Settled : StagingRecovery::Completed);
    QCOMPARE(marks, markFails ? 1 : 0);
    // The count is 1 in both rows: a print marked in time is not marked a second time by recovery.
    QCOMPARE(p.row.printedCount, 1);
    QCOMPARE(p.row.token, p.sealed.token);
    QCOMPARE(seal.returns.ArchiveNo, QStringLiteral("W24001"));
    // The seal says that paper was involved, so the caller knows the uploads and returns are still
    // to be made.
    QVERIFY(seal.paper);
    QCOMPARE(pf.read(QStringLiteral("PrtFmt.jpg")), pf.read(QStringLiteral("PrtFmt.1.jpg")));
    // Recovery leaves the seal in place until the files have been handed on; this call then clears
    // the staging.
    FinishPrintStaging(pf.path());
    QVERIFY(!QFileInfo::exists(pf.file(QStringLiteral(".printing"))));
}

// Two pages give PrtFmt.1.jpg and PrtFmt.2.jpg, and PrtFmt.jpg is a copy of page 1, which makes
// three images.
void TestPrintJob::twoPageReportLeavesThreeImagesAndUploadsTwo() {
    sdtest::ProgramFolder pf;
    rpt::PreparedReport r;
    // Different colours make it possible to tell from a pixel which page an image shows.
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
    for (const char* f : {"PrtFmt.jpg", "PrtFmt.1.jpg", "PrtFmt.2.jpg", "PrtFmt.fp3", "report.xml"})
        QVERIFY2(QFileInfo::exists(pf.file(QLatin1String(f))), f);
    // Also proves that the "older print" written above was replaced.
    QCOMPARE(pf.read(QStringLiteral("PrtFmt.jpg")), pf.read(QStringLiteral("PrtFmt.1.jpg")));
    QVERIFY(!QFileInfo::exists(pf.file(QStringLiteral(".printing"))));
    // Red has no blue in it, so a high blue value can only come from the second page. A threshold
    // is used because JPEG does not keep colours exactly.
    QCOMPARE(QImage(pf.file(QStringLiteral("PrtFmt.2.jpg"))).pixelColor(10, 10).blue() > 200, true);
    // Page 2 stays in the folder and is not uploaded, however many pages there are beyond the
    // first.
    QCOMPARE(p.calls.filter(QStringLiteral("upload ")),
             (QStringList{QStringLiteral("upload ") + Sub + QStringLiteral(" PrtFmt.jpg"),
                          QStringLiteral("upload ") + Sub + QStringLiteral(" PrtFmt.1.jpg")}));
}

// target 0 is the health check system, 1 the hospital system. The test gives all rows the same
// failure text, and only the failed row may show it.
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

// An upload stages and seals like a print but has no printer, no report xml, no copy and no saved
// report. The row is marked whatever the return answered; only the line "sent" depends on it.
void TestPrintJob::uploadStepsSayWhatHappened() {
    QFETCH(int, target);
    QFETCH(int, state);
    QFETCH(QString, message);
    FakePeers p;
    const ReturnOutcome o{ReturnOutcome::State(state), QStringLiteral("服务无应答")};
    p.his = p.tj = o;
    p.values.ArchiveNo = QStringLiteral("W24001");
    const QString text =
        RunUploadStep(p, inputs(), target == 0 ? UploadTarget::HealthCheck : UploadTarget::His);
    QCOMPARE(text, message);
    QCOMPARE(p.calls,
             (QStringList{
                  QStringLiteral("stage"), QStringLiteral("export ") + Stage + QStringLiteral("/PrtFmt.jpg"),
                  QStringLiteral("seal 17"), QStringLiteral("pause 500"), QStringLiteral("status W24001 1"),
                  target == 0 ? QStringLiteral("health check") : QStringLiteral("his")} +
              // A return that went out stands for the paper of a print.
              (state == int(ReturnOutcome::Sent) ? QStringList{QStringLiteral("sent")} : QStringList()) +
              QStringList{QStringLiteral("printed 17"), QStringLiteral("commit"), QStringLiteral("finish"),
                          QStringLiteral("message |") + message}));
    // No paper: the seal says so, and the mark carries the upload's own token.
    QVERIFY(!p.sealed.paper);
    QCOMPARE(p.row.token, p.sealed.token);
    // Just the chosen target gets the values; the other return is not called.
    QCOMPARE(p.returned.size(), 1);
    QCOMPARE(p.returned.first().ArchiveNo, QStringLiteral("W24001"));
}

void TestPrintJob::uploadRefusedBeforeItsReturnLeaves() {
    // The binding passes when the button is pressed and fails while the page images are staged
    // (another room took the examination, a save elsewhere, the server gone): nothing leaves.
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("PrtFmt.1.jpg"), "earlier page");
    const rpt::PreparedReport r = onePageReport();
    for (const UploadTarget target : {UploadTarget::HealthCheck, UploadTarget::His}) {
        FakePeers p;
        p.report = &r;
        // The first check passes and the second, made after the staging and the pause, refuses.
        // The return would be the next thing to leave.
        p.standsFor = 1;
        PrintJobInputs in = inputs();
        in.folder = pf.path();
        const QString text = RunUploadStep(p, in, target);
        QCOMPARE(text, QStringLiteral("本窗口是为病人甲打开的"));
        QCOMPARE(p.calls.mid(p.calls.size() - 3),
                 (QStringList{QStringLiteral("pause 500"), QStringLiteral("drop"),
                              QStringLiteral("message |") + text}));
        QVERIFY(p.returned.isEmpty());
        // The status report lies behind the same check as the return, so it must not have gone out
        // either.
        QVERIFY(p.calls.filter(QStringLiteral("status ")).isEmpty());
        QCOMPARE(p.row.printedCount, 0);
        QCOMPARE(pf.read(QStringLiteral("PrtFmt.1.jpg")), QByteArray("earlier page"));
        QVERIFY(!QFileInfo::exists(pf.file(QStringLiteral(".printing"))));
    }
}

void TestPrintJob::uploadWhoseMarkFailsAfterItsReturnLeft_data() {
    QTest::addColumn<int>("state");
    QTest::newRow("the return went out") << int(ReturnOutcome::Sent);
    QTest::newRow("the return failed") << int(ReturnOutcome::Failed);
}

void TestPrintJob::uploadWhoseMarkFailsAfterItsReturnLeft() {
    // The return to the hospital system went out; then the database refused the mark. The operator
    // hears that the result was sent and what is left, and the next opening makes the mark and puts
    // the page images in place without sending the return again. A return that did not go out
    // leaves nothing behind.
    QFETCH(int, state);
    // The two rows part on this: a return that went out cannot be taken back, one that failed can
    // simply be tried again.
    const bool sent = state == int(ReturnOutcome::Sent);
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("PrtFmt.1.jpg"), "earlier page");
    const rpt::PreparedReport r = onePageReport();
    FakePeers p;
    p.report = &r;
    p.markOk = false;
    p.his = {ReturnOutcome::State(state), QStringLiteral("无应答")};
    PrintJobInputs in = inputs();
    in.folder = pf.path();
    const QString text = RunUploadStep(p, in, UploadTarget::His);
    // The return was attempted in both rows, before the mark was refused.
    QCOMPARE(p.returned.size(), 1);
    QCOMPARE(p.row.printedCount, 0);
    QCOMPARE(pf.read(QStringLiteral("PrtFmt.1.jpg")), QByteArray("earlier page"));
    if (!sent) {
        // Nothing went out, so the operator hears only the database's reason, and the staging is
        // gone.
        QCOMPARE(text, QStringLiteral("数据库连接中断"));
        QVERIFY(!QFileInfo::exists(pf.file(QStringLiteral(".printing"))));
        return;
    }
    QVERIFY2(text.startsWith(QStringLiteral("已上传到His系统。尚未完成:\n")) &&
                 text.contains(QStringLiteral("数据库连接中断")) &&
                 text.contains(QStringLiteral("下次打开该病例时补做")),
             qPrintable(text));
    QVERIFY(!p.calls.contains(QStringLiteral("drop")));
    QStringList marks;
    PrintSeal seal;
    // The seal is marked as sent and the row still has its old count, so recovery makes the mark
    // itself and reports Settled.
    QCOMPARE(RecoverInterruptedPrint(
                 pf.path(), p.row,
                 [&](const QString& token, QString*) {
                     marks << token;
                     p.mark(token);
                     return true;
                 },
                 &seal, nullptr, nullptr),
             StagingRecovery::Settled);
    // One mark, with the token of the interrupted upload, not a newly made one.
    QCOMPARE(marks, QStringList{p.sealed.token});
    QVERIFY(!seal.paper); // nothing is handed on again
    QVERIFY(pf.read(QStringLiteral("PrtFmt.1.jpg")) != QByteArray("earlier page"));
}

// The turning point is the "sent" note. Before it recovery drops the staging; after it recovery
// completes the print, making the mark itself only if the row lacks it.
void TestPrintJob::killedAnywhereTheRowAndTheFolderAgree_data() {
    QTest::addColumn<QString>("crashAt");
    QTest::addColumn<int>("recovery");
    QTest::newRow("after the report xml") << QStringLiteral("xml") << int(StagingRecovery::Dropped);
    QTest::newRow("after the page images") << QStringLiteral("export") << int(StagingRecovery::Dropped);
    QTest::newRow("after the saved report") << QStringLiteral("save") << int(StagingRecovery::Dropped);
    QTest::newRow("after the seal") << QStringLiteral("seal") << int(StagingRecovery::Dropped);
    // The paper is out from here on.
    QTest::newRow("after the paper was sent") << QStringLiteral("sent") << int(StagingRecovery::Settled);
    QTest::newRow("after the printed mark") << QStringLiteral("printed") << int(StagingRecovery::Completed);
    // The files are already moved, but the seal stays until the hand-ons are done, so recovery
    // still finds it and reports Completed.
    QTest::newRow("after the moves") << QStringLiteral("commit") << int(StagingRecovery::Completed);
    // A finished print leaves no staging, so there is nothing to recover.
    QTest::newRow("not killed") << QString() << int(StagingRecovery::None);
}

void TestPrintJob::killedAnywhereTheRowAndTheFolderAgree() {
    // A folder printed once before; the program is killed right after one step of the next print.
    // Once the next opening has looked at the folder, the paper, the row and the files agree: the
    // earlier print's files and an unmarked row when no paper went out, the new print's files and
    // the row marked with its token when it did.
    QFETCH(QString, crashAt);
    QFETCH(int, recovery);
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("PrtFmt.jpg"), "earlier page");
    pf.write(QStringLiteral("PrtFmt.1.jpg"), "earlier page");
    pf.write(QStringLiteral("report.xml"), "earlier xml");
    const rpt::PreparedReport r = onePageReport();
    FakePeers p;
    p.report = &r;
    p.row = {1, QStringLiteral("胃镜一室|earlier")};
    p.crashAt = crashAt;
    PrintJobInputs in = inputs();
    in.folder = pf.path();
    bool killed = false;
    try {
        RunPrintStep(p, in);
    } catch (...) {
        // The exception type is private to FakePeers, so it is caught without being named; the
        // comparison that follows ties it to the row that asked for a kill.
        killed = true;
    }
    QCOMPARE(killed, !crashAt.isEmpty());
    // The log tells whether paper went out, independently of the row and the folder, and so serves
    // as the measure for both.
    const bool paper = p.calls.contains(QStringLiteral("print"));
    // The uploads and the export program only ever see files the row stands for.
    if (p.row.printedCount == 1)
        QVERIFY(p.calls.filter(QStringLiteral("upload ")).isEmpty() &&
                p.calls.filter(QStringLiteral("dunmore")).isEmpty());

    const StagingRecovery done = RecoverInterruptedPrint(
        pf.path(), p.row,
        [&](const QString& token, QString*) {
            p.mark(token);
            return true;
        },
        nullptr, nullptr, nullptr);
    QCOMPARE(int(done), recovery);
    // Takes the part of the caller, who clears the staging after handing the files on. For Dropped
    // and None there must be nothing left to clear.
    if (done == StagingRecovery::Completed || done == StagingRecovery::Settled)
        FinishPrintStaging(pf.path());
    QVERIFY(!QFileInfo::exists(pf.file(QStringLiteral(".printing"))));
    // The row began at 1. With paper it has to be 2, whether the print or the recovery made the
    // mark, and not 3.
    QCOMPARE(p.row.printedCount, paper ? 2 : 1);
    if (paper) {
        QCOMPARE(p.row.token, p.sealed.token);
        QVERIFY(QImage(pf.file(QStringLiteral("PrtFmt.jpg"))).pixelColor(10, 10).green() > 200);
        QCOMPARE(pf.read(QStringLiteral("PrtFmt.jpg")), pf.read(QStringLiteral("PrtFmt.1.jpg")));
        QCOMPARE(pf.read(QStringLiteral("report.xml")), QByteArray("new xml"));
        QVERIFY(QFileInfo::exists(pf.file(QStringLiteral("PrtFmt.fp3"))));
    } else {
        QCOMPARE(p.row.token, QStringLiteral("胃镜一室|earlier"));
        QCOMPARE(pf.read(QStringLiteral("PrtFmt.jpg")), QByteArray("earlier page"));
        QCOMPARE(pf.read(QStringLiteral("PrtFmt.1.jpg")), QByteArray("earlier page"));
        QCOMPARE(pf.read(QStringLiteral("report.xml")), QByteArray("earlier xml"));
        // The earlier print left no PrtFmt.fp3, so finding one would mean that a staged file had
        // slipped into the folder.
        QVERIFY(!QFileInfo::exists(pf.file(QStringLiteral("PrtFmt.fp3"))));
    }
}

// The rule behind the rows: an unchanged count with the sent note is settled, count 4 with token T
// is completed, and any other count or token at a sent seal belongs to a later print and is
// superseded.
void TestPrintJob::recoveryFinishesOnlyItsOwnPrint_data() {
    // This room's print T sealed at PrintedCount 3; what the row says at the next opening.
    QTest::addColumn<int>("seal");   // 0 none, 1 sealed (no paper yet), 2 sent
    QTest::addColumn<bool>("paper"); // a print (false: an upload step)
    QTest::addColumn<int>("countNow");
    QTest::addColumn<QString>("tokenNow"); // "T": this print's
    QTest::addColumn<bool>("halfMoved");   // killed in the middle of the moves
    QTest::addColumn<int>("outcome");
    // Without a seal there is no token to compare, so even a row that carries T does not save the
    // staging.
    QTest::newRow("no seal") << 0 << true << 4 << "T" << false << int(StagingRecovery::Dropped);
    QTest::newRow("sealed, no paper") << 1 << true << 3 << "" << false << int(StagingRecovery::Dropped);
    QTest::newRow("paper sent, not marked") << 2 << true << 3 << "" << false << int(StagingRecovery::Settled);
    QTest::newRow("marked by this print")
        << 2 << true << 4 << "T" << false << int(StagingRecovery::Completed);
    QTest::newRow("marked, half moved") << 2 << true << 4 << "T" << true << int(StagingRecovery::Completed);
    // The seal was not noted as sent, yet the row carries its token. An upload marks the row also
    // when its return did not go out, so the mark alone is enough to complete it.
    QTest::newRow("upload marked") << 1 << false << 4 << "T" << false << int(StagingRecovery::Completed);
    QTest::newRow("another room printed after the seal")
        << 2 << true << 4 << "胃镜二室|x" << false << int(StagingRecovery::Superseded);
    QTest::newRow("another room printed after this mark")
        << 2 << true << 5 << "胃镜二室|x" << false << int(StagingRecovery::Superseded);
    // The token matches, but the count is 5 and not 3 + 1, so another print came in between and
    // the staged files are no longer the latest.
    QTest::newRow("printed twice since, last by this token")
        << 2 << true << 5 << "T" << false << int(StagingRecovery::Superseded);
}

void TestPrintJob::recoveryFinishesOnlyItsOwnPrint() {
    QFETCH(int, seal);
    QFETCH(bool, paper);
    QFETCH(int, countNow);
    QFETCH(QString, tokenNow);
    QFETCH(bool, halfMoved);
    QFETCH(int, outcome);
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("PrtFmt.jpg"), "old");
    QVERIFY(OpenPrintStaging(pf.path(), nullptr));
    pf.write(QStringLiteral(".printing/PrtFmt.jpg"), "new");
    pf.write(QStringLiteral(".printing/PrtFmt.fp3"), "new");
    PrintSeal s;
    s.token = QStringLiteral("胃镜一室|T");
    s.printedCountBefore = 3;
    s.paper = paper;
    s.archiveNumber = QStringLiteral("W1");
    // Quotes and a line break would show a seal that loses or changes such characters when it is
    // written and read back.
    s.returns.Findings = QStringLiteral("所见 \"引号\"\n第二行");
    if (seal >= 1)
        QVERIFY(SealPrintStaging(pf.path(), s, nullptr));
    if (seal == 2)
        QVERIFY(MarkPrintStagingSent(pf.path(), nullptr));
    // Moves one of the two files by hand, as if the program had died between two moves.
    if (halfMoved)
        QVERIFY(QFile::rename(pf.file(QStringLiteral(".printing/PrtFmt.fp3")),
                              pf.file(QStringLiteral("PrtFmt.fp3"))));
    // The table writes "T" for short; here it becomes the full token with the room in front.
    const PrintRowState row{countNow, tokenNow == QLatin1String("T") ? s.token : tokenNow};
    QStringList marks, moved;
    PrintSeal read;
    const StagingRecovery done = RecoverInterruptedPrint(
        pf.path(), row,
        [&](const QString& token, QString*) {
            marks << token;
            return true;
        },
        &read, &moved, nullptr);
    QCOMPARE(int(done), outcome);
    const bool inPlace = done == StagingRecovery::Completed || done == StagingRecovery::Settled;
    // The callback runs only for Settled. In the other outcomes the row is already marked or must
    // not be marked.
    QCOMPARE(marks, done == StagingRecovery::Settled ? QStringList{s.token} : QStringList());
    QCOMPARE(pf.read(QStringLiteral("PrtFmt.jpg")), QByteArray(inPlace ? "new" : "old"));
    QCOMPARE(QFileInfo::exists(pf.file(QStringLiteral("PrtFmt.fp3"))), inPlace || halfMoved);
    // Two files were staged. If one had been moved before, recovery moves just the other one and
    // does not stumble over the missing file.
    QCOMPARE(moved.size(), inPlace ? (halfMoved ? 1 : 2) : 0);
    if (seal >= 1) {
        // The seal reads back as written.
        QCOMPARE(read.token, s.token);
        QCOMPARE(read.paper, paper);
        QCOMPARE(read.archiveNumber, QStringLiteral("W1"));
        QCOMPARE(read.returns.Findings, s.returns.Findings);
    }
    // The seal stays until the caller has handed the files on; then nothing is left.
    QCOMPARE(QFileInfo::exists(pf.file(QStringLiteral(".printing"))), inPlace);
    if (inPlace)
        FinishPrintStaging(pf.path());
    // A second look finds no staging and returns None. The empty callback shows that no mark is
    // attempted then.
    QCOMPARE(RecoverInterruptedPrint(pf.path(), row, nullptr, nullptr, nullptr, nullptr),
             StagingRecovery::None);

    // A mark that cannot be made keeps the staging for the next try.
    if (outcome == int(StagingRecovery::Settled)) {
        // Builds the same sealed and sent staging again. The count in row is still 3, so recovery
        // has to try the mark and meets the refusal.
        QVERIFY(OpenPrintStaging(pf.path(), nullptr));
        QVERIFY(SealPrintStaging(pf.path(), s, nullptr) && MarkPrintStagingSent(pf.path(), nullptr));
        QString e;
        QCOMPARE(RecoverInterruptedPrint(
                     pf.path(), row,
                     [](const QString&, QString* error) {
                         *error = QStringLiteral("数据库连接中断");
                         return false;
                     },
                     nullptr, nullptr, &e),
                 StagingRecovery::Failed);
        QCOMPARE(e, QStringLiteral("数据库连接中断"));
        // The seal can still be read, so the next opening has what it needs to try again.
        QVERIFY(ReadPrintSeal(pf.path(), nullptr, nullptr));
    }
}

// The # separates the fields, so one inside a value is replaced by the full-width ＃. Spaces around
// a value are cut off, and an empty value keeps its field: no age gives "#nl_".
void TestPrintJob::feeTextKeepsItsFields() {
    QCOMPARE(
        FeePatientText(QStringLiteral(" 张三 "), QStringLiteral("男"), QString(), QStringLiteral("王#医生")),
        QStringLiteral("#xm_张三#xb_男#nl_#kdys_王＃医生"));
    // A name that looks like a field of its own must not add one: there are four fields, so four
    // separators.
    QCOMPARE(FeePatientText(QStringLiteral("#xb_女"), {}, {}, {}).count(QLatin1Char('#')), 4);
}

// Follows the print button through the life of the preview: showing and asking again close it, a
// positive answer opens it, and hiding closes it once more.
void TestPrintJob::feeGateOfThePreview() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    ResetMainValues();
    // Set before the form is made and shown, as the form goes by this setting.
    mainSettings().FeeControlUsed = true;
    Trepform form;
    QAction* print = form.TBItem1;
    // The button starts out enabled, so the disabled state found after show() comes from the fee
    // check.
    QVERIFY(print->isEnabled());
    form.show(); // the fee check: disabled until the answer
    QVERIFY(form.TBItem17->isVisible());
    QVERIFY(!print->isEnabled());
    reportValues().FeePrintAllowed = false; // "YYZ#FALSE"
    // The flag is set by hand in place of an answer from the fee program; this call then brings
    // the button in line with the flag.
    form.ResetPrintButton();
    QVERIFY(!print->isEnabled());
    reportValues().FeePrintAllowed = true; // "YYZ#TRUE"
    form.ResetPrintButton();
    QVERIFY(print->isEnabled());
    form.TBItem17Click(); // "验证" asks again
    QVERIFY(!print->isEnabled());
    // Asking again also takes back the earlier permission, so an old answer cannot open the
    // button.
    QVERIFY(!reportValues().FeePrintAllowed);
    reportValues().FeePrintAllowed = true;
    form.ResetPrintButton();
    form.hide();
    QVERIFY(!print->isEnabled());
    // Hiding ends the permission, so a later showing has to get one of its own.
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
    // init() resets only reportValues(), so this test has to put the main settings back itself.
    ResetMainValues();
}

// Creates the application object that the preview form needs before any widget can exist. The moc
// file has to be included after it, because the Q_OBJECT class is declared in a source file and
// not in a header.
QTEST_MAIN(TestPrintJob)
#include "test_printjob.moc"
