// The main window's links: the image service (folder texts at the save and "上传到PACS", the
// requisition-status texts), the copy-data texts of the fee-control program and the external
// capture program, and the fee-confirmation state window.
#include "capture/imagestrip.h"
#include "core/daylog.h"
#include "core/db/serverconfig.h"
#include "core/examinhand.h"
#include "core/feeleaklink.h"
#include "core/imageservicelink.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/rights.h"
#include "fakes/feeprogram.h"
#include "fakes/textpeer.h"
#include "mainstation.h"
#include "patients/feeconfirmform.h"
#include "patients/patientform.h"
#include "platform/windowmessages.h"
#include "platform/windowmessageserver.h"
#include "platform/windowraise.h"
#include "reports/picbigviewform.h"
#include "reports/repfill.h"
#include "reports/repinit.h"

#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTcpServer>
#include <QtTest>

namespace {

// The day on which the whole test plays. The folder "\2024\03\05\W7" and the paths written out in
// the tests below repeat it as text, so a change here must be made there too.
const QDate kDay(2024, 3, 5);

// Port 0 lets the system pick a free port. The server is a local that closes on return, so nobody
// listens on the number handed back; the tests use it to play an image service that is down.
quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

// Reads the whole log afresh on each call, so a QTRY_VERIFY around it sees lines written
// meanwhile. A log that can't be opened gives an empty text, in which no expected line is found.
QString dayLog() {
    QFile log(DayLogFileName());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// A room with the image service played by a fake peer on 127.0.0.1.
struct Room : sdtest::MainStation {
    // The peer is a member and so is already constructed when this body runs, which is why its
    // port can be asked for here. The form may be null when the station did not come up; the tests
    // then stop at their site.ok() check.
    explicit Room(const QString& engine) : MainStation(engine) {
        if (form)
            form->mUdp->setPeer(QStringLiteral("127.0.0.1"), kestrel.port());
    }
    template <class T> T* find(const char* name) { return form->findChild<T*>(QString::fromUtf8(name)); }
    // The texts the service received, without their closing "~".
    QStringList texts() const {
        // "a~b~" splits into a, b and an empty rest, "a~b" into a and the unfinished b. Dropping
        // the last part therefore leaves the complete texts only, and an empty list when nothing
        // has arrived.
        QStringList t = kestrel.receivedText().split(QLatin1Char('~'));
        t.removeLast();
        return t;
    }
    // Counts complete texts, not bytes, and gives up after five seconds. More texts than n also
    // count as success, so a test that must rule out extra ones compares the whole list
    // afterwards.
    bool waitForTexts(int n) {
        QDeadlineTimer deadline(5000);
        while (texts().size() < n && !deadline.hasExpired())
            kestrel.waitForBytes(int(kestrel.received().size()) + 1, 100);
        return texts().size() >= n;
    }
    // Examination accnu of this room, reported on day, with its items (id, confirmed).
    int addExam(const QString& accnu, const QList<QPair<QString, bool>>& items, const QString& doc = "wang") {
        // The stored values are in mixed case on purpose: Ris_PatientId "rp-W7王" has to come out
        // as "RP-W7王" in the texts, with the Chinese character unchanged. The result is the new
        // study's id, or -1 when an item could not be inserted, hence the "> 0" checks of the
        // callers.
        const int id =
            sdtest::AddStudy(site.db(), QStringLiteral("病人") + accnu,
                             {{QStringLiteral("档案号"), accnu},
                              {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                              {QStringLiteral("LastEditRoom"), QStringLiteral("胃镜一室")},
                              {QStringLiteral("LastEditDate"), QDateTime(kDay, QTime(9, 0))},
                              {QStringLiteral("ImageDir"), QStringLiteral("\\2024\\03\\05\\") + accnu},
                              {QStringLiteral("检查日期"), QDateTime(kDay, QTime(8, 30))},
                              {QStringLiteral("Ris_PatientId"), QStringLiteral("rp-") + accnu + "王"},
                              {QStringLiteral("病人来源"), QStringLiteral("住院号")},
                              {QStringLiteral("DocGH"), doc}});
        QSqlQuery q(site.db());
        for (const auto& [item, confirmed] : items) {
            // The values are bound by position, so their list must keep the order of these
            // columns. feetag holds the words "true" and "false", and studyid holds "sq-" plus the
            // number, which the status text carries as SQDID; it is not the id that addExam
            // returns.
            q.prepare(QStringLiteral(
                "INSERT INTO Inteface_item (accnu, itemid, itemname, feetag, studyid, hbSQDid) "
                "VALUES (?, ?, ?, ?, ?, ?)"));
            for (const QVariant& v :
                 QVariantList{accnu, item, QStringLiteral("项目") + item,
                              confirmed ? QStringLiteral("true") : QStringLiteral("false"),
                              QStringLiteral("sq-") + accnu, QStringLiteral("HB-") + accnu})
                q.addBindValue(v);
            if (!q.exec())
                return -1;
        }
        return id;
    }
    // The view's database name; on SQLite (none there) the file's base name.
    QString dbName() {
        const QString v = scalar(QStringLiteral("SELECT iDBName FROM v_patient_ItemStatus")).toString();
        return v.isEmpty() ? QFileInfo(site.db().databaseName()).completeBaseName() : v;
    }
    QString statusText(const QString& accnu, const QString& item, const QString& status, const QString& doc) {
        // Only the database name is put into upper case here. Item and doctor go in as given, so a
        // caller writes them the way they should arrive: "A2" for the stored "a2", "WANG" for "
        // wang ". The one arg() call fills all places in a single pass, with %1 used for the
        // patient id, SQDID and UACCNU.
        return QStringLiteral("WB^FUNTAG:1^SQDTYPE:Z^PATIENTID:RP-%1王^SQDID:SQ-%1^ITEMID:%2^SQDSTATUS:%3^"
                              "DEPTCODE:KS01^DOCCODE:%4^UACCNU:%1^IDBNAME:%5")
            .arg(accnu, item, status, doc, UpperAscii(dbName()));
    }

    // Stands at 11:00, after the examination at 8:30 and its last edit at 9:00 of the same day.
    sdtest::FakeClock clock{QDateTime(kDay, QTime(11, 0))};
    sdtest::FakeTextPeer kestrel;
};

} // namespace

class TestMainformLinks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs the test once for each row added here, and QFETCH reads the row's engine. Tests
    // without such a _data slot name sqlite themselves.
    void statusTextsPerUnconfirmedItem_data() { sdtest::addEngineRows(); }
    void statusTextsPerUnconfirmedItem();
    void debugSendsCarryTheExaminationInHand_data() { sdtest::addEngineRows(); }
    void debugSendsCarryTheExaminationInHand();
    void folderTextsAtSaveAndUpload();
    void blankTextIsNotSent();
    void copyDataTexts();
    void viewerMessagesShowAndCloseTheViewer();
    void feeAnswerEnablesPrintInThePreview();
    void patientFormTellsTheFeeProgram();
    void confirmationWindow_data() { sdtest::addEngineRows(); }
    void confirmationWindow();
};

void TestMainformLinks::statusTextsPerUnconfirmedItem() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY2(r.site.ok(), qPrintable(r.site.error()));
    QVERIFY(WriteServerConfigValue(r.site.db(), QStringLiteral("科室代码"), QStringLiteral("ks01")));
    // The blanks around the doctor and the small "a2" are there to be cleaned up by the run over
    // the whole requisition; B3 is confirmed and must stay out of it.
    QVERIFY(r.addExam(QStringLiteral("W7"), {{"A1", false}, {"a2", false}, {"B3", true}},
                      QStringLiteral(" wang ")) > 0);
    QVERIFY(r.addExam(QStringLiteral("W8"), {{"C1", true}}) > 0);

    // One text per unconfirmed item, values trimmed, Latin letters and tags upper case.
    StatusSendOutcome o = r.form->ReportRequisitionStatus(QStringLiteral("W7"), QStringLiteral("1"));
    QCOMPARE(o.rows, 2);
    QVERIFY(o.complete());
    QVERIFY(r.waitForTexts(2));
    QStringList got = r.texts();
    // The order in which the items are sent is not part of the check, so both sides are compared
    // sorted.
    got.sort();
    QCOMPARE(got,
             QStringList({r.statusText("W7", "A1", "1", "WANG"), r.statusText("W7", "A2", "1", "WANG")}));
    const QString log = dayLog();
    QVERIFY(log.contains(QStringLiteral("查询费用未确认的记录SQL:")));
    QVERIFY(log.contains(QStringLiteral("Call_WebServicesReturnReportState_MudpSendMessage:") +
                         r.statusText("W7", "A1", "1", "WANG")));

    // All items confirmed: nothing is sent.
    r.kestrel.clear();
    // The peer is not cleared again before the next comparison of texts, so that comparison also
    // proves that nothing went out for W8.
    o = r.form->ReportRequisitionStatus(QStringLiteral("W8"), QStringLiteral("1"));
    QCOMPARE(o.rows, 0);

    // One item, values as they are; a cancellation takes the confirmed item only.
    o = r.form->ReportItemStatus(QStringLiteral("W7"), QStringLiteral("1"), QStringLiteral("a2"));
    QCOMPARE(o.sent, 1);
    // Status "1" looks for an unconfirmed item and B3 is confirmed, so no row is found. Status "0"
    // is the other way round: A1 gives no row, B3 gives one.
    o = r.form->ReportItemStatus(QStringLiteral("W7"), QStringLiteral("1"), QStringLiteral("B3"));
    QCOMPARE(o.rows, 0);
    o = r.form->ReportItemStatus(QStringLiteral("W7"), QStringLiteral("0"), QStringLiteral("A1"));
    QCOMPARE(o.rows, 0);
    o = r.form->ReportItemStatus(QStringLiteral("W7"), QStringLiteral("0"), QStringLiteral("B3"));
    QCOMPARE(o.sent, 1);
    QVERIFY(r.waitForTexts(2));
    // The send for a single item puts letters into upper case but keeps the blanks: " wang "
    // arrives as " WANG ", where the run above sent "WANG". Exactly two texts means that the two
    // calls without a row sent nothing.
    QCOMPARE(r.texts(),
             QStringList({r.statusText("W7", "A2", "1", " WANG "), r.statusText("W7", "B3", "0", " WANG ")}));

    // The service is gone: the run says so and the text is in the day log.
    r.form->mUdp->setPeer(QStringLiteral("127.0.0.1"), freePort());
    // Drops the open connection at once, so that the next send has to connect anew and meets the
    // port where nobody listens.
    r.form->mUdp->socket()->abort();
    o = r.form->ReportItemStatus(QStringLiteral("W7"), QStringLiteral("1"), QStringLiteral("A1"));
    // rows counts the items found and sent those that went out; 1 against 0 is what makes the
    // outcome incomplete.
    QCOMPARE(o.rows, 1);
    QCOMPARE(o.sent, 0);
    QVERIFY(!o.complete());
    QVERIFY(dayLog().contains(QStringLiteral("Kestrel未收到")));
}

void TestMainformLinks::debugSendsCarryTheExaminationInHand() {
    // W7 in hand; another examination's number and a patient id typed into the fields, not saved.
    // The debug sends to the image service carry W7's stored numbers.
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY2(r.site.ok(), qPrintable(r.site.error()));
    QVERIFY(WriteServerConfigValue(r.site.db(), QStringLiteral("科室代码"), QStringLiteral("ks01")));
    QVERIFY(r.addExam(QStringLiteral("W7"), {{"A1", false}}) > 0);
    QVERIFY(r.addExam(QStringLiteral("W8"), {{"C1", false}}) > 0);
    QSqlQuery q(r.site.db());
    // addExam stores this number with the items only; here the examination's own row gets it as
    // well.
    QVERIFY(q.exec(QStringLiteral("UPDATE 检查信息 SET hbSQDid = 'HB-W7' WHERE 档案号 = 'W7'")));
    r.form->dbgrid1dbclick_Accnu(QStringLiteral("W7"));
    // Opening W7 has ticked its item, which the sends below then name as ITEMID:A1.
    QCOMPARE(r.form->TickedExamItemIds(), QStringList{QStringLiteral("A1")});
    // These texts stay in the fields and are never saved. If a send took its values from the
    // fields, it would show W8 or, in upper case, RP-TYPED.
    r.find<QLineEdit>("RzDBEdit6")->setText(QStringLiteral("W8"));
    r.find<QLineEdit>("RzDBEdit17")->setText(QStringLiteral("rp-typed"));

    r.form->KestrelAccnum1Click();
    QVERIFY(r.waitForTexts(1));
    QCOMPARE(r.texts(), QStringList{r.statusText("W7", "A1", "1", "WANG")});

    // Both records are emptied so that the first text and the single prompt checked below belong
    // to the second command.
    r.kestrel.clear();
    r.prompts.shown.clear();
    r.form->N_SQDQueRenTestClick();
    QVERIFY(r.waitForTexts(1));
    const QString sent = r.texts().first();
    QVERIFY2(sent.contains(QStringLiteral("UACCNU:W7")) &&
                 sent.contains(QStringLiteral("PATIENTID:RP-W7王")) &&
                 sent.contains(QStringLiteral("ITEMID:A1")) && !sent.contains(QStringLiteral("TYPED")),
             qPrintable(sent));
    QCOMPARE(r.prompts.shown.size(), 1);
}

void TestMainformLinks::folderTextsAtSaveAndUpload() {
    Room r(QStringLiteral("sqlite"));
    QVERIFY2(r.site.ok(), qPrintable(r.site.error()));
    const QString local = stationValues().TSavePath.local, server = stationValues().TSavePath.server;

    // No examination open: the roots alone.
    r.form->PACS1Click();
    QVERIFY(r.waitForTexts(2));
    // With no examination open the folder part is empty: UP names the two bare roots, and FU ends
    // right after its "|".
    QCOMPARE(r.texts(), QStringList({QStringLiteral("UP^<none>") + local + "|" + server,
                                     QStringLiteral("FU^") + local + "|"}));
    QVERIFY(r.prompts.sawText(QStringLiteral("上传任务已开始执行")));

    // A save sends the examination's folder.
    QVERIFY(r.addExam(QStringLiteral("W7"), {}) > 0);
    r.form->dbgrid1dbclick_Accnu(QStringLiteral("W7"));
    // A precondition of the save below: opened for reading only, the examination would make the
    // test fail further down for a less obvious reason.
    QVERIFY(EditAllowed());
    // The folder is stored with backslashes and without a root. The texts below carry it with
    // forward slashes, behind each root in UP and once more on its own after the "|" in FU.
    const QString folder = ExamInHand().Folder();
    QCOMPARE(folder, QStringLiteral("\\2024\\03\\05\\W7"));
    r.kestrel.clear();
    r.form->N_sj->setPlainText(QStringLiteral("所见"));
    QVERIFY(r.form->SaveInfoExecute());
    QVERIFY(r.waitForTexts(2));
    // Folders of this machine's roots go in its own form, which the image service opens here.
    QCOMPARE(r.texts(),
             QStringList({QStringLiteral("UP^<none>") + local + "/2024/03/05/W7|" + server + "/2024/03/05/W7",
                          QStringLiteral("FU^") + local + "/2024/03/05/W7|/2024/03/05/W7"}));

    // The service is down: the operator is told the upload did not go.
    r.form->mUdp->setPeer(QStringLiteral("127.0.0.1"), freePort());
    r.form->mUdp->socket()->abort();
    r.prompts.shown.clear();
    // Goes through the menu action instead of calling PACS1Click, so the connection between the
    // two is tested as well.
    r.form->findChild<QAction*>(QStringLiteral("PACS1"))->trigger();
    QVERIFY(r.prompts.sawText(QStringLiteral("Kestrel未连接")));
    QVERIFY(!r.prompts.sawText(QStringLiteral("上传任务已开始执行")));
}

void TestMainformLinks::blankTextIsNotSent() {
    Room r(QStringLiteral("sqlite"));
    QVERIFY2(r.site.ok(), qPrintable(r.site.error()));
    QVERIFY(!r.form->SendToImageService(QStringLiteral("  ")));
    QVERIFY(r.prompts.sawText(kImageServiceEmptyText));
    QVERIFY(r.form->SendToImageService(QStringLiteral("FU^x|y")));
    QVERIFY(r.waitForTexts(1));
    // The peer was never cleared, so these exact bytes also prove that the blank text put nothing
    // on the wire, not even a lone "~". The closing "~" is added by the sending side.
    QCOMPARE(r.kestrel.received(), QByteArray("FU^x|y~"));
}

// 1529 empties the full-screen viewer and shows it; 1530 empties it and closes it.
void TestMainformLinks::viewerMessagesShowAndCloseTheViewer() {
    Room r(QStringLiteral("sqlite"));
    QVERIFY2(r.site.ok(), qPrintable(r.site.error()));
    QVERIFY(r.form->windowMessages()->listen(Tmainform::kMainWindowMessageTitle));
    TPicBigViesForm* viewer = picBigViewForm();
    // The viewer must start hidden, or the check after 1529 would pass without the message having
    // done anything.
    viewer->hide();
    QVERIFY(sd::SendCopyDataText(Tmainform::kMainWindowMessageTitle, QStringLiteral("1529")));
    QTRY_VERIFY(viewer->isVisible());
    QVERIFY(sd::SendCopyDataText(Tmainform::kMainWindowMessageTitle, QStringLiteral("1530")));
    QTRY_VERIFY(!viewer->isVisible());
}

void TestMainformLinks::copyDataTexts() {
    Room r(QStringLiteral("sqlite"));
    QVERIFY2(r.site.ok(), qPrintable(r.site.error()));
    QVERIFY(r.form->windowMessages()->listen(Tmainform::kMainWindowMessageTitle));
    // True means that the text was delivered, not that it was accepted: the wrong answers below
    // are delivered too and then ignored.
    const auto send = [](const QString& text) {
        return sd::SendCopyDataText(Tmainform::kMainWindowMessageTitle, text);
    };
    QSignalSpy answers(r.form.get(), &Tmainform::feeCheckResult);

    // Only the exact answers count; the flag follows the last one.
    for (const char* notAnswer : {"YYZ#TRUE ", "yyz#true", "YYZ#TRUEX"})
        QVERIFY(send(QString::fromUtf8(notAnswer)));
    QVERIFY(send(QStringLiteral("YYZ#TRUE")));
    // One signal after four texts: the trailing blank, the small letters and the extra X did not
    // count as answers.
    QTRY_COMPARE(answers.count(), 1);
    QVERIFY(reportValues().FeePrintAllowed);
    QVERIFY(send(QStringLiteral("YYZ#FALSE")));
    QTRY_COMPARE(answers.count(), 2);
    QVERIFY(!reportValues().FeePrintAllowed);

    // Patient data into the patient form; a name with a blank stays whole.
    TPatientForm* pf = r.form->PatientForm();
    QVERIFY(send(QStringLiteral("LouFi#xm_欧阳 修#xb_女#nl_45#kdys_李医生#sfls_20240101#jcbj_zy")));
    // Fields are parted by "#", and a key from its value by "_". Only the name is waited for; the
    // other fields are read at once, so they have to be filled while the same text is handled.
    // With jcbj_zy the sfls number goes into ZhuYuanNum and MenZhenNum stays empty.
    QTRY_COMPARE(pf->findChild<QLineEdit*>(QStringLiteral("nameedt"))->text(), QStringLiteral("欧阳 修"));
    QCOMPARE(pf->findChild<QComboBox*>(QStringLiteral("sexcombox"))->currentText(), QStringLiteral("女"));
    QCOMPARE(pf->findChild<QLineEdit*>(QStringLiteral("ageedt"))->text(), QStringLiteral("45"));
    QCOMPARE(pf->findChild<QComboBox*>(QStringLiteral("SongJianDocEdit"))->currentText(),
             QStringLiteral("李医生"));
    QCOMPARE(pf->findChild<QLineEdit*>(QStringLiteral("ZhuYuanNum"))->text(), QStringLiteral("20240101"));
    QCOMPARE(pf->findChild<QLineEdit*>(QStringLiteral("MenZhenNum"))->text(), QString());

    // Stills of the external capture program: only into the open examination's folder.
    const QString root = stationValues().TSavePath.local;
    // Both folders and their pictures really exist, so a refusal below comes from where the file
    // lies and not from its being missing.
    QVERIFY(QDir().mkpath(root + "/2024/03/05/W7"));
    QVERIFY(QDir().mkpath(root + "/2024/03/05/W8"));
    const QString inside = root + "/2024/03/05/W7/1.jpg", other = root + "/2024/03/05/W8/1.jpg";
    for (const QString& f : {inside, other})
        QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(f, "JPG"));
    const QString refused = QStringLiteral("拒收外部采集图像(不在当前检查的图像目录下):");
    QVERIFY(send(QStringLiteral("cped^") + inside)); // no examination open yet
    // This wait must come before W7 is opened. Handled later, the same path would lie inside the
    // open examination's folder and be accepted.
    QTRY_VERIFY(dayLog().contains(refused + inside));
    QVERIFY(r.addExam(QStringLiteral("W7"), {}) > 0);
    r.form->dbgrid1dbclick_Accnu(QStringLiteral("W7"));
    QCOMPARE(ExamInHand().Folder(), QStringLiteral("\\2024\\03\\05\\W7"));
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("2.jpg"));
    QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(outside, "JPG"));
    QVERIFY(send(QStringLiteral("cped^") + outside));
    QVERIFY(send(QStringLiteral("cped^") + other));
    // The path begins with W7's folder but leads to W8's picture, so comparing the beginnings of
    // the paths as written would not be enough to refuse it.
    QVERIFY(send(QStringLiteral("cped^") + root + "/2024/03/05/W7/../W8/1.jpg"));
    // This is the one text that is accepted. Its marker occurs a second time in front of the file
    // name, and the strip ends up with W7/1.jpg.
    QVERIFY(send(QStringLiteral("cped^") + root + "/2024/03/05/W7/cped^1.jpg"));
    QTRY_COMPARE(r.form->ImageStrip->StripTileCount, 1);
    QCOMPARE(r.form->ImageStrip->Files(), QStringList({inside}));
    QTRY_VERIFY(dayLog().contains(refused + outside));
    QTRY_VERIFY(dayLog().contains(refused + other));
    // The four refusals are W7's picture before the opening, the file elsewhere, W8's picture and
    // the path with "..".
    QTRY_COMPARE(dayLog().count(refused), 4);
}

void TestMainformLinks::feeAnswerEnablesPrintInThePreview() {
    Room r(QStringLiteral("sqlite"));
    QVERIFY2(r.site.ok(), qPrintable(r.site.error()));
    QVERIFY(r.form->windowMessages()->listen(Tmainform::kMainWindowMessageTitle));
    // The settings are shared by the whole program, so the test switches this off again at its end
    // for those that follow.
    mainSettings().FeeControlUsed = true;
    // The standing preview, as the start makes it (it stays for the rest of the program).
    if (!repform())
        CreateReportPreview();
    Trepform* preview = repform();

    // No fee program: the operator is told, print stays disabled.
    preview->show();
    QVERIFY(r.prompts.sawText(kFeeControlUnreachableText));
    QVERIFY(!preview->TBItem1->isEnabled());
    preview->hide();

    // Made only now, so that the first showing above finds no fee program.
    sdtest::FakeFeeProgram fee;
    QVERIFY(fee.listening());
    r.prompts.shown.clear();
    preview->show(); // the fee check goes to the program
    QTRY_COMPARE(fee.texts.size(), 1);
    QVERIFY(fee.texts.first().startsWith(QStringLiteral("YZP#xm_")));
    QVERIFY(!preview->TBItem1->isEnabled());
    // As in copyDataTexts, small letters are no answer; the exact text after it is what enables
    // print.
    QVERIFY(sdtest::FakeFeeProgram::SendToWorkstation(QStringLiteral("yyz#true")));
    QVERIFY(sdtest::FakeFeeProgram::SendToWorkstation(QStringLiteral("YYZ#TRUE")));
    QTRY_VERIFY(preview->TBItem1->isEnabled());
    QVERIFY(r.prompts.shown.isEmpty());
    preview->hide();
    // Hiding takes the permission back, so the next showing starts with print disabled and needs
    // an answer of its own.
    QVERIFY(!preview->TBItem1->isEnabled());
    mainSettings().FeeControlUsed = false;
}

void TestMainformLinks::patientFormTellsTheFeeProgram() {
    Room r(QStringLiteral("sqlite"));
    QVERIFY2(r.site.ok(), qPrintable(r.site.error()));
    QStringList raised;
    // Replaces the raising of foreign windows by a record of their titles. The function holds a
    // reference to the local list, so it has to be taken out again before the test returns.
    sd::setWindowRaiser([&raised](const QString& title) {
        raised << title;
        return true;
    });
    mainSettings().FeeControlUsed = true;
    TPatientForm* pf = r.form->PatientForm();

    // Not running: one message, and no further texts tried.
    pf->ShowForm(0);
    // Several texts are due at a showing, yet the operator gets one message: the first failure
    // ends the attempt.
    QCOMPARE(r.prompts.texts().count(kFeeControlUnreachableText), 1);
    QVERIFY(raised.isEmpty());
    pf->hide();

    sdtest::FakeFeeProgram fee;
    pf->ShowForm(0);
    QTRY_COMPARE(fee.texts.size(), 3);
    // The caption as the main window shows it (the form's type change sets it).
    QCOMPARE(fee.texts, QStringList({"MAX", "UPDATA", QStringLiteral("TITLE#") + r.form->windowTitle()}));
    QCOMPARE(raised, QStringList({kFeeControlWindowTitle}));
    pf->hide();
    mainSettings().FeeControlUsed = false;
    sd::setWindowRaiser(nullptr);
}

void TestMainformLinks::confirmationWindow() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY2(r.site.ok(), qPrintable(r.site.error()));
    QVERIFY(WriteServerConfigValue(r.site.db(), QStringLiteral("科室代码"), QStringLiteral("ks01")));
    QVERIFY(r.addExam(QStringLiteral("W7"), {{"A1", false}, {"B3", true}}) > 0);
    QVERIFY(r.addExam(QStringLiteral("W8"), {{"C1", true}}) > 0);
    Operator().OperatorShortName = QStringLiteral("wang");

    // Declared after the room, so it is destroyed before the main form it was given. The pointer
    // also allows the window to be replaced by a fresh one at the end.
    auto w = std::make_unique<TReportStateQueRenState>(r.form.get(), r.form.get());
    w->show();
    auto* rooms = w->findChild<QComboBox*>(QStringLiteral("Edt_Wrokroom"));
    QCOMPARE(rooms->currentText(), QStringLiteral("胃镜一室"));
    QVERIFY(rooms->findText(QStringLiteral("不限")) >= 0);
    QCOMPARE(w->findChild<QComboBox*>(QStringLiteral("Edt_feeStatus"))->currentText(),
             QStringLiteral("未完成"));
    QCOMPARE(w->findChild<QLineEdit*>(QStringLiteral("Edt_gh"))->text(), QStringLiteral("wang"));
    QVERIFY(!w->findChild<QLineEdit*>(QStringLiteral("Edt_gh"))->isEnabled());

    // "未完成" lists the examination with an unconfirmed item only.
    auto* upper = w->findChild<QTableView*>(QStringLiteral("RzDBGrid1"));
    auto* lower = w->findChild<QTableView*>(QStringLiteral("RzDBGrid2"));
    // Compares the whole title and gives -1 when none fits. A sorted column's title ends in an
    // arrow and is no longer found by its plain name, which is why the sort check below keeps the
    // column's number.
    const auto column = [](QTableView* v, const QString& title) {
        for (int c = 0; c < v->model()->columnCount(); ++c)
            if (v->model()->headerData(c, Qt::Horizontal).toString() == title)
                return c;
        return -1;
    };
    // Nothing listed yet: the commands have no data set.
    w->N_qfClick();
    QVERIFY(r.prompts.sawText(QStringLiteral("没有数据集")));
    w->RzBitBtn1Click();
    QCOMPARE(upper->model()->rowCount(), 1);
    QCOMPARE(upper->model()->index(0, column(upper, "超声号")).data().toString(), QStringLiteral("W7"));
    QVERIFY(QFile::exists(AppDir() + QStringLiteral("/sql/查询确费状态主表.sql")));
    // "不限" and no state: both.
    rooms->setEditText(QStringLiteral("不限"));
    w->findChild<QComboBox*>(QStringLiteral("Edt_feeStatus"))->setEditText(QString());
    w->RzBitBtn1Click();
    QCOMPARE(upper->model()->rowCount(), 2);
    // Compares two truths: the first row is red exactly when its state is "未完成". It holds
    // whichever of the two examinations is listed first.
    QCOMPARE(upper->model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>() == QColor(255, 89, 89),
             upper->model()->index(0, column(upper, "确费状态")).data().toString() ==
                 QStringLiteral("未完成"));

    // The items of the row clicked; "确费" on the unconfirmed one sends its text.
    const int w7 = upper->model()->index(0, column(upper, "超声号")).data().toString() == "W7" ? 0 : 1;
    upper->setCurrentIndex(upper->model()->index(w7, 0));
    // Calling the handler directly does not move the current row as a real click would, so the row
    // is set first. W7's row is looked up because the list's order is not assumed.
    w->RzDBGrid1CellClick(upper->model()->index(w7, 0));
    QCOMPARE(lower->model()->rowCount(), 2);
    QVERIFY(lower->isColumnHidden(column(lower, "accnu")));
    lower->setCurrentIndex(lower->model()->index(0, 0)); // A1
    w->N_qfClick();
    QVERIFY(r.waitForTexts(1));
    QCOMPARE(r.texts(), QStringList({r.statusText("W7", "A1", "1", "WANG")}));
    QVERIFY(
        w->findChild<QLabel*>(QStringLiteral("Lbl_SendState"))->text().contains(QStringLiteral("已发送 1")));
    // "取消" on the confirmed one sends the cancellation; on the unconfirmed one nothing.
    r.kestrel.clear();
    lower->setCurrentIndex(lower->model()->index(1, 0)); // B3
    w->N_qxClick();
    lower->setCurrentIndex(lower->model()->index(0, 0));
    w->N_qxClick();
    QVERIFY(r.waitForTexts(1));
    // One text for two commands: the cancellation of the unconfirmed A1 sent nothing.
    QCOMPARE(r.texts(), QStringList({r.statusText("W7", "B3", "0", "WANG")}));

    // A sort by a title, then the other list's same column turns it around.
    const int nameColumn = column(upper, "超声号");
    emit upper->horizontalHeader()->sectionClicked(nameColumn);
    QVERIFY(upper->model()->headerData(nameColumn, Qt::Horizontal).toString().endsWith(QStringLiteral("↑")));
    QCOMPARE(upper->model()->index(0, nameColumn).data().toString(), QStringLiteral("W7"));
    // A second click on the same title turns the order around: W7, W8 becomes W8, W7.
    emit upper->horizontalHeader()->sectionClicked(nameColumn);
    QCOMPARE(upper->model()->index(0, nameColumn).data().toString(), QStringLiteral("W8"));

    // The service is down: the window says the confirmation did not go.
    r.form->mUdp->setPeer(QStringLiteral("127.0.0.1"), freePort());
    r.form->mUdp->socket()->abort();
    upper->setCurrentIndex(upper->model()->index(1, 0)); // W7 after the sort
    w->N_mqfClick();
    QVERIFY(r.prompts.sawText(QStringLiteral("没有全部送到Kestrel")));

    // A select list with a statement behind it is refused, naming its setting.
    QVERIFY(WriteServerConfigValue(r.site.db(), QStringLiteral("确费查询左侧sql列"),
                                   QStringLiteral("select accnu; delete from 检查信息")));
    r.prompts.shown.clear();
    w->RzBitBtn1Click();
    QVERIFY(r.prompts.sawText(QStringLiteral("确费查询左侧sql列")));
    // Both examinations are still there, so the delete behind the semicolon did not run.
    QCOMPARE(r.scalar(QStringLiteral("SELECT count(*) FROM 检查信息")).toInt(), 2);

    // The splitter is where it was left after closing and reopening.
    auto* splitter = w->findChild<QSplitter*>(QStringLiteral("sspliter"));
    // The new sizes add up to the old total, so the splitter has nothing to share out and the left
    // part gets exactly 180.
    const int total = splitter->sizes().at(0) + splitter->sizes().at(1);
    splitter->setSizes({180, total - 180});
    // Closing writes the position to the ini file; the new window below has only that file to take
    // it from.
    w->close();
    QVERIFY(r.pf.read(QStringLiteral("VQset.ini")).contains("sspliter_postion=180"));
    w = std::make_unique<TReportStateQueRenState>(r.form.get(), r.form.get());
    w->show();
    QCOMPARE(w->findChild<QSplitter*>(QStringLiteral("sspliter"))->sizes().at(0), 180);
}

// Supplies a main() with an application object, which the windows need. The moc output is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestMainformLinks)
#include "test_mainform_links.moc"
