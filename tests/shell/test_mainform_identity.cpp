// An examination keeps its number and its patient: a save that changes the 检查号 asks first and
// moves every row keyed by the number with it, a number that cannot be taken is refused in the
// program's words, a correction writes the examination's own patient row, and the windows and
// actions that write for an examination stay with the one they were opened for.
#include "capture/imagepanelrvn.h"
#include "core/db/record.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "core/workstation.h"
#include "mainstation.h"
#include "patients/examnumber.h"
#include "patients/fuzhenform.h"
#include "patients/patientform.h"
#include "patients/registration.h"
#include "reports/recordsave.h"
#include "reports/templates/fieldtemplatesform.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

namespace {

struct Station : sdtest::MainStation {
    explicit Station(const QString& engine) : MainStation(engine) {
        if (!site.ok())
            return;
        Operator().Rights.set(Right::Add, true);
        stationValues().PermittedExamTypes = {QStringLiteral("胃镜")};
        jia = addStudy(QStringLiteral("甲"), QStringLiteral("W1"));
        yi = addStudy(QStringLiteral("乙"), QStringLiteral("W2"));
    }
    ~Station() override {
        if (TMod_form* w = FieldTemplateWindow())
            w->hide();
    }
    int addStudy(const QString& name, const QString& accnu) {
        return sdtest::AddStudy(site.db(), name,
                                {{QStringLiteral("档案号"), accnu},
                                 {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                                 {QStringLiteral("LastEditRoom"), QStringLiteral("胃镜一室")},
                                 {QStringLiteral("站点标识"), QStringLiteral("胃镜一室")},
                                 {QStringLiteral("ImageDir"), QStringLiteral("\\2026\\12\\18\\") + accnu}});
    }
    bool exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(site.db());
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        const bool ok = q.exec();
        if (!ok)
            qWarning() << sql << q.lastError().text();
        return ok;
    }
    // One row in every table keyed by the number.
    bool addKeyedRows(const QString& accnu, const QString& part) {
        return exec(QStringLiteral("INSERT INTO 送检标本 (标本编号, 标本名称, 采取部位, 数量, 单位, 档案号) "
                                   "VALUES ('1', '活检', ?, 1, '块', ?)"),
                    {part, accnu}) &&
               exec(QStringLiteral("INSERT INTO 病理申请单当日流水 (档案号, 流水号, 流水日期) VALUES (?, ?, "
                                   "'2026-12-18')"),
                    {accnu, QStringLiteral("BL-") + accnu}) &&
               exec(QStringLiteral(
                        "INSERT INTO Inteface_item (accnu, studyid, itemid, hbSQDid, itemname, feetag) "
                        "VALUES (?, ?, 'I1', 'HB', '胃镜检查', 'true')"),
                    {accnu, QStringLiteral("SQ-") + accnu}) &&
               exec(QStringLiteral("INSERT INTO 病理申请单 (sAccnu, Name) VALUES (?, ?)"), {accnu, part}) &&
               exec(QStringLiteral("INSERT INTO 检查日志 (Accnu, pName) VALUES (?, ?)"), {accnu, part});
    }
    // The rows of each keyed table under the number, "table:count" joined.
    QString keyedRows(const QString& accnu) {
        QStringList out;
        for (const AccessionKeyedTable& t : AccessionKeyedTables())
            out << QStringLiteral("%1:%2")
                       .arg(QString::fromUtf8(t.table))
                       .arg(scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?")
                                       .arg(QString::fromUtf8(t.table), QString::fromUtf8(t.column)),
                                   {accnu})
                                .toInt());
        return out.join(QLatin1Char(' '));
    }
    QString accnuOf(int studyId) {
        return scalar(QStringLiteral("SELECT 档案号 FROM 检查信息 WHERE StudyId = ?"), {studyId}).toString();
    }
    QLineEdit* numberField() {
        return qobject_cast<QLineEdit*>(form->fieldForColumn(QStringLiteral("档案号")));
    }
    TPatientForm* patientForm() { return form->findChild<TPatientForm*>(); }
    template <class T> T* find(QObject* in, const char* name) {
        return in->findChild<T*>(QString::fromUtf8(name));
    }

    int jia = -1;
    int yi = -1;
};

QString allRows(const QString& n) {
    return QStringLiteral("送检标本:%1 病理申请单当日流水:%1 Inteface_item:%1 病理申请单:%1 检查日志:%1")
        .arg(n);
}

const QString kDropQuestion = QStringLiteral("是否放弃这些修改并继续");

bool sawDriverText(const sdtest::ScriptedPrompts& p) {
    return p.sawText(QStringLiteral("UNIQUE")) || p.sawText(QStringLiteral("duplicate key")) ||
           p.sawText(QStringLiteral("constraint"));
}

} // namespace

class TestMainformIdentity : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void renumberingIsAskedAndMovesTheRows_data();
    void renumberingIsAskedAndMovesTheRows();
    void numberThatCannotBeTakenIsRefused_data();
    void numberThatCannotBeTakenIsRefused();
    void onlyAConfirmedSaveRenumbers_data() { sdtest::addEngineRows(); }
    void onlyAConfirmedSaveRenumbers();
    void storedTextLongerThanItsColumnIsNeverCutUnseen();
    void correctionWritesTheExaminationsOwnPatient_data() { sdtest::addEngineRows(); }
    void correctionWritesTheExaminationsOwnPatient();
    void fieldTemplatesStayWithTheirExamination_data() { sdtest::addEngineRows(); }
    void fieldTemplatesStayWithTheirExamination();
    void importIsRefusedWhileAnOpeningRuns_data() { sdtest::addEngineRows(); }
    void importIsRefusedWhileAnOpeningRuns();
    void requisitionPageFollowsTheSave_data() { sdtest::addEngineRows(); }
    void requisitionPageFollowsTheSave();
};

void TestMainformIdentity::renumberingIsAskedAndMovesTheRows_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("answer"); // "yes", "no", or "no, then open 甲": the save-first step
    for (const QString& e : sdtest::dbEngines())
        for (const char* a : {"yes", "no", "no, then open 甲"})
            QTest::newRow(qPrintable(e + QLatin1Char(' ') + QLatin1String(a))) << e << QString::fromLatin1(a);
}

// 乙 (W2) in hand with a specimen, a serial, an item, a requisition and a log row; W9 typed over the
// number and saved.
void TestMainformIdentity::renumberingIsAskedAndMovesTheRows() {
    QFETCH(QString, engine);
    QFETCH(QString, answer);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    QVERIFY(st.addKeyedRows(QStringLiteral("W1"), QStringLiteral("胃体")));
    QVERIFY(st.addKeyedRows(QStringLiteral("W2"), QStringLiteral("胃窦")));
    QVERIFY(st.form->OpenStudyForWork(st.yi));
    QSignalSpy renumbered(&ExamInHandChanges(), &ExamInHandNotifier::renumbered);
    st.numberField()->setText(QStringLiteral("W9"));
    st.form->N_sj->setPlainText(QStringLiteral("乙的所见"));
    QVERIFY(st.form->SaveInfo->isEnabled());

    if (answer == QLatin1String("yes")) {
        st.prompts.buttonAnswers = {QMessageBox::Yes};
        QVERIFY2(st.form->SaveInfoExecute(), qPrintable(st.prompts.texts().join('|')));
        QVERIFY(st.prompts.sawText(QStringLiteral("病人“乙”")));
        QVERIFY(st.prompts.sawText(QStringLiteral("原检查号：W2\n新检查号：W9")));
        QCOMPARE(st.accnuOf(st.yi), QStringLiteral("W9"));
        // The log row moved, and the save logged one more under the new number.
        QCOMPARE(
            st.keyedRows(QStringLiteral("W9")),
            allRows(QStringLiteral("1")).replace(QStringLiteral("检查日志:1"), QStringLiteral("检查日志:2")));
        QCOMPARE(st.keyedRows(QStringLiteral("W2")), allRows(QStringLiteral("0")));
        // The specimen that went is 乙's, and 甲's rows stay where they were.
        QCOMPARE(st.scalar(QStringLiteral("SELECT 采取部位 FROM 送检标本 WHERE 档案号 = 'W9'")).toString(),
                 QStringLiteral("胃窦"));
        QCOMPARE(st.keyedRows(QStringLiteral("W1")), allRows(QStringLiteral("1")));
        QCOMPARE(
            st.scalar(QStringLiteral("SELECT 内镜所见 FROM 检查信息 WHERE StudyId = ?"), {st.yi}).toString(),
            QStringLiteral("乙的所见"));
        // The holder and the windows bound to it follow.
        QCOMPARE(ExamInHand().Held().Accession, QStringLiteral("W9"));
        QCOMPARE(renumbered.size(), 1);
        QCOMPARE(renumbered.first().value(2).toString(), QStringLiteral("W9"));
        QCOMPARE(st.numberField()->text(), QStringLiteral("W9"));
        // The next save asks nothing: the number is the stored one.
        st.prompts.shown.clear();
        st.form->N_sj->setPlainText(QStringLiteral("乙的所见二"));
        QVERIFY(st.form->SaveInfoExecute());
        QVERIFY(st.prompts.shown.isEmpty());
        // A number cleared is no new one: the save keeps W9 and the field shows it again.
        st.numberField()->clear();
        st.form->SaveInfo->setEnabled(true);
        QVERIFY(st.form->SaveInfoExecute());
        QVERIFY(st.prompts.shown.isEmpty());
        QCOMPARE(st.accnuOf(st.yi), QStringLiteral("W9"));
        QCOMPARE(st.numberField()->text(), QStringLiteral("W9"));
        return;
    }

    st.prompts.buttonAnswers = {QMessageBox::No, QMessageBox::Yes};
    if (answer == QLatin1String("no")) {
        QVERIFY(!st.form->SaveInfoExecute());
    } else {
        // Opening 甲 saves first: the number is asked about, declined, and the save-first step
        // offers to drop what was typed; "是" drops it and 甲 opens.
        QApplication::clipboard()->clear();
        QVERIFY(st.form->OpenStudyForWork(st.jia));
        QVERIFY(st.prompts.sawText(kDropQuestion));
        QVERIFY(st.prompts.sawText(QStringLiteral("检查号没有修改")));
        QVERIFY(ExamInHand().Holds(st.jia));
        QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("乙的所见")));
    }
    QVERIFY(st.prompts.sawText(QStringLiteral("原检查号：W2\n新检查号：W9")));
    // Declined: nothing written, the field shows the stored number again.
    QCOMPARE(st.accnuOf(st.yi), QStringLiteral("W2"));
    QCOMPARE(st.keyedRows(QStringLiteral("W2")), allRows(QStringLiteral("1")));
    QVERIFY(st.scalar(QStringLiteral("SELECT 内镜所见 FROM 检查信息 WHERE StudyId = ?"), {st.yi}).isNull());
    QVERIFY(renumbered.isEmpty());
    if (answer == QLatin1String("no")) {
        QCOMPARE(st.numberField()->text(), QStringLiteral("W2"));
        QCOMPARE(st.form->N_sj->toPlainText(), QStringLiteral("乙的所见"));
        QVERIFY(st.form->SaveInfo->isEnabled());
        // Saved again, the rest of what was typed is stored under the old number.
        st.prompts.shown.clear();
        QVERIFY(st.form->SaveInfoExecute());
        QVERIFY(st.prompts.shown.isEmpty());
        QCOMPARE(
            st.scalar(QStringLiteral("SELECT 内镜所见 FROM 检查信息 WHERE StudyId = ?"), {st.yi}).toString(),
            QStringLiteral("乙的所见"));
    }
}

void TestMainformIdentity::numberThatCannotBeTakenIsRefused_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("refusal"); // part of the message
    struct Case {
        const char* name;
        const char* number;
        const char* refusal;
    };
    const Case cases[] = {
        {"another examination's", "W1", "已是病人“甲”的检查（胃镜一室"},
        {"taken while asked", "W5", "已是病人“丙”的检查"},
        {"rows of a deleted examination", "W8", "已删除检查留下的记录（送检标本 1 条"},
        {"percent", "W%1", "无效"},
        {"parent step", "../W9", "无效"},
        {"blank inside", "W 9", "无效"},
        {"peer separator", "W^9", "无效"},
    };
    for (const QString& e : sdtest::dbEngines())
        for (const Case& c : cases)
            QTest::newRow(qPrintable(e + QLatin1Char(' ') + QString::fromUtf8(c.name)))
                << e << QString::fromUtf8(c.number) << QString::fromUtf8(c.refusal);
}

// Refused in the program's words, naming why; nothing is written, and the room goes on to the next
// examination after offering to drop what was typed.
void TestMainformIdentity::numberThatCannotBeTakenIsRefused() {
    QFETCH(QString, engine);
    QFETCH(QString, number);
    QFETCH(QString, refusal);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    QVERIFY(st.addKeyedRows(QStringLiteral("W2"), QStringLiteral("胃窦")));
    QVERIFY(st.exec(
        QStringLiteral("INSERT INTO 送检标本 (标本编号, 采取部位, 档案号) VALUES ('1', '食管', 'W8')")));
    QVERIFY(st.form->OpenStudyForWork(st.yi));
    st.numberField()->setText(number);
    st.form->N_sj->setPlainText(QStringLiteral("乙的所见"));
    if (number == QLatin1String("W5")) {
        // Another room registers W5 while the question is open: the save's own statement finds it.
        st.prompts.onPrompt = [&](const sdtest::Prompt& p) {
            if (p.text.contains(QStringLiteral("新检查号：W5")))
                st.addStudy(QStringLiteral("丙"), QStringLiteral("W5"));
        };
        st.prompts.buttonAnswers = {QMessageBox::Yes};
    }
    QVERIFY(!st.form->SaveInfoExecute());
    st.prompts.onPrompt = nullptr;
    QVERIFY2(st.prompts.sawText(refusal), qPrintable(st.prompts.texts().join('|')));
    QVERIFY(st.prompts.sawText(QStringLiteral("检查号仍为“W2”，本次没有保存")));
    QVERIFY2(!sawDriverText(st.prompts), qPrintable(st.prompts.texts().join('|')));
    QCOMPARE(st.numberField()->text(), QStringLiteral("W2"));
    QCOMPARE(st.accnuOf(st.yi), QStringLiteral("W2"));
    QCOMPARE(st.keyedRows(QStringLiteral("W2")), allRows(QStringLiteral("1")));
    QVERIFY(st.scalar(QStringLiteral("SELECT 内镜所见 FROM 检查信息 WHERE StudyId = ?"), {st.yi}).isNull());
    QCOMPARE(ExamInHand().Held().Accession, QStringLiteral("W2"));

    // The number typed again, then 甲 opened: the save-first step refuses it the same way and offers
    // to drop the change; "是" and 甲 is in hand.
    st.numberField()->setText(number);
    st.prompts.shown.clear();
    st.prompts.buttonAnswers = {QMessageBox::Yes, QMessageBox::Yes};
    QVERIFY(st.form->OpenStudyForWork(st.jia));
    QVERIFY2(st.prompts.sawText(kDropQuestion), qPrintable(st.prompts.texts().join('|')));
    QVERIFY(ExamInHand().Holds(st.jia));
    QCOMPARE(st.accnuOf(st.yi), QStringLiteral("W2"));
    QVERIFY(st.scalar(QStringLiteral("SELECT 内镜所见 FROM 检查信息 WHERE StudyId = ?"), {st.yi}).isNull());
}

// A post of the fields (the follow-along templates) never renumbers, and a save whose changed
// number was not confirmed writes nothing.
void TestMainformIdentity::onlyAConfirmedSaveRenumbers() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    QVERIFY(st.form->OpenStudyForWork(st.yi));
    RecordSaveRequest req;
    req.editAllowed = true;
    req.fieldsOnly = true;
    req.fields = {{QStringLiteral("档案号"), QStringLiteral("W9")},
                  {QStringLiteral("内镜所见"), QStringLiteral("随动")}};
    req.room = mainSettings().ThisRoomName;
    req.folder = ExamInHand().Folder();
    req.now = QDateTime::currentDateTime();
    req.studyId = st.yi;
    req.version = ExamInHand().Held().Version;
    ReportPictureTransfer none;
    RecordSaveResult r = SaveStudyRecord(dm->PatiengQry, req, none);
    QVERIFY2(r.ok, qPrintable(r.reason));
    QCOMPARE(st.accnuOf(st.yi), QStringLiteral("W2"));
    QCOMPARE(st.scalar(QStringLiteral("SELECT 内镜所见 FROM 检查信息 WHERE StudyId = ?"), {st.yi}).toString(),
             QStringLiteral("随动"));

    req.fieldsOnly = false;
    req.version = r.version;
    req.fields[1].second = QStringLiteral("保存");
    r = SaveStudyRecord(dm->PatiengQry, req, none);
    QVERIFY(!r.ok);
    QVERIFY2(r.reason.contains(QStringLiteral("尚未确认")), qPrintable(r.reason));
    QCOMPARE(st.accnuOf(st.yi), QStringLiteral("W2"));
    QCOMPARE(st.scalar(QStringLiteral("SELECT 内镜所见 FROM 检查信息 WHERE StudyId = ?"), {st.yi}).toString(),
             QStringLiteral("随动"));
}

// A correction ("修改") of 乙's examination: "复诊" opens no picker and the save writes 乙's own row,
// never the row of another patient of the same name, and the examination stays 乙's.
// SQLite keeps a text longer than its column (written by another program, or by a registration of
// an earlier build); PostgreSQL refuses one, so the case is SQLite's. The main window shows it
// whole, a save of other fields leaves it as it is, and a changed text that is still too long is
// refused naming the field.
void TestMainformIdentity::storedTextLongerThanItsColumnIsNeverCutUnseen() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    const QString stored(69, QChar(u'长'));
    QVERIFY(st.exec(QStringLiteral("UPDATE 病人信息 SET 姓名 = ? WHERE pid = (SELECT pid FROM 检查信息 WHERE "
                                   "StudyId = ?)"),
                    {stored, st.jia}));
    QVERIFY(st.form->OpenStudyForWork(st.jia));
    auto* name = qobject_cast<QLineEdit*>(st.form->fieldForColumn(QStringLiteral("姓名")));
    QVERIFY(name);
    QCOMPARE(name->text(), stored);
    st.form->N_sj->setPlainText(QStringLiteral("胃窦黏膜光滑。"));
    QVERIFY2(st.form->SaveInfoExecute(), qPrintable(st.prompts.texts().join('|')));
    const QString sql =
        QStringLiteral("SELECT 姓名 FROM 病人信息 WHERE pid = (SELECT pid FROM 检查信息 WHERE "
                       "StudyId = ?)");
    QCOMPARE(st.scalar(sql, {st.jia}).toString(), stored);
    QCOMPARE(
        st.scalar(QStringLiteral("SELECT 内镜所见 FROM 检查信息 WHERE StudyId = ?"), {st.jia}).toString(),
        QStringLiteral("胃窦黏膜光滑。"));

    name->setText(QString(60, QChar(u'短')));
    QVERIFY(!st.form->SaveInfoExecute());
    QVERIFY2(st.prompts.sawText(QStringLiteral("姓名 (最多50个字)")),
             qPrintable(st.prompts.texts().join('|')));
    QCOMPARE(st.scalar(sql, {st.jia}).toString(), stored);
    // Another examination's shorter name puts the limit back: typing stops at 50.
    name->setText(stored);
    QVERIFY2(st.form->OpenStudyForWork(st.yi), qPrintable(st.prompts.texts().join('|')));
    QCOMPARE(name->text(), QStringLiteral("乙"));
    QCOMPARE(name->maxLength(), 50);
}

void TestMainformIdentity::correctionWritesTheExaminationsOwnPatient() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    // 甲 and 乙 are two patients of one name.
    QVERIFY(st.exec(
        QStringLiteral("UPDATE 病人信息 SET 姓名 = '张三', 性别 = '男', 电话 = '111', 身份证 = '甲证'")));
    const int jiaPid =
        st.scalar(QStringLiteral("SELECT pid FROM 检查信息 WHERE StudyId = ?"), {st.jia}).toInt();
    const int yiPid =
        st.scalar(QStringLiteral("SELECT pid FROM 检查信息 WHERE StudyId = ?"), {st.yi}).toInt();
    QVERIFY(st.exec(QStringLiteral("UPDATE 病人信息 SET 身份证 = '乙证' WHERE pid = ?"), {yiPid}));
    QVERIFY(st.form->OpenStudyForWork(st.yi));
    st.form->FixPatientExecute();
    TPatientForm* pf = st.patientForm();
    QVERIFY(pf && pf->isVisible());
    QCOMPARE(pf->windowTitle(), QStringLiteral("修改病人资料"));

    auto* visit = st.find<QComboBox>(pf, "ChuFuZenCombox");
    visit->setCurrentIndex(1);
    Q_EMIT visit->activated(1);
    // Were a picker shown, the operator's choice would be its first row: 甲.
    if (auto* picker = pf->findChild<TfuzhenForm*>(); picker && picker->isVisible())
        picker->RzBitBtn1Click();
    QVERIFY2(st.prompts.sawText(QStringLiteral("不能改选另一位复诊病人")),
             qPrintable(st.prompts.texts().join('|')));
    st.find<QLineEdit>(pf, "telnumedt")->setText(QStringLiteral("139"));
    st.find<QLineEdit>(pf, "IDnumEDt")->setText(QStringLiteral("乙证"));
    st.find<QPushButton>(pf, "RzBitBtn1")->click();
    QVERIFY2(!pf->isVisible(), qPrintable(st.prompts.texts().join('|')));

    QCOMPARE(st.scalar(QStringLiteral("SELECT pid FROM 检查信息 WHERE StudyId = ?"), {st.yi}).toInt(), yiPid);
    QCOMPARE(st.scalar(QStringLiteral("SELECT 电话 || '/' || 身份证 FROM 病人信息 WHERE pid = ?"), {jiaPid})
                 .toString(),
             QStringLiteral("111/甲证"));
    QCOMPARE(st.scalar(QStringLiteral("SELECT 电话 || '/' || 身份证 FROM 病人信息 WHERE pid = ?"), {yiPid})
                 .toString(),
             QStringLiteral("139/乙证"));
    QCOMPARE(
        st.scalar(QStringLiteral("SELECT \"初/复诊\" FROM 检查信息 WHERE StudyId = ?"), {st.yi}).toString(),
        QStringLiteral("复诊"));

    // Even with a returning patient handed to the form (as a pick would), the correction writes 乙.
    st.form->FixPatientExecute();
    pf->SetPickedPatient(jiaPid);
    registrationValues().RegPatientId = jiaPid;
    st.find<QLineEdit>(pf, "telnumedt")->setText(QStringLiteral("138"));
    st.find<QPushButton>(pf, "RzBitBtn1")->click();
    QVERIFY(!pf->isVisible());
    QCOMPARE(st.scalar(QStringLiteral("SELECT 电话 FROM 病人信息 WHERE pid = ?"), {jiaPid}).toString(),
             QStringLiteral("111"));
    QCOMPARE(st.scalar(QStringLiteral("SELECT 电话 FROM 病人信息 WHERE pid = ?"), {yiPid}).toString(),
             QStringLiteral("138"));
    QCOMPARE(st.scalar(QStringLiteral("SELECT pid FROM 检查信息 WHERE StudyId = ?"), {st.yi}).toInt(), yiPid);
}

// The field template window opened for 甲's 主诉 closes when 乙 comes into hand; its "确定" then is
// refused, naming both patients, and 乙's 主诉 stays as it was, also after a save.
void TestMainformIdentity::fieldTemplatesStayWithTheirExamination() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    QVERIFY(st.exec(QStringLiteral("UPDATE 检查信息 SET 主诉 = '乙的主诉' WHERE StudyId = ?"), {st.yi}));
    QVERIFY(st.form->OpenStudyForWork(st.jia));
    QWidget* complaint = st.form->fieldForColumn(QStringLiteral("主诉"));
    st.form->OpenFieldTemplatesFor(complaint);
    TMod_form* w = FieldTemplateWindow();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->BoundExamination().StudyId, st.jia);
    w->TextPad()->setPlainText(QStringLiteral("甲的模板"));

    QVERIFY(st.form->OpenStudyForWork(st.yi));
    QVERIFY(!w->isVisible());
    st.prompts.shown.clear();
    QVERIFY(!w->OkClick());
    QVERIFY2(st.prompts.sawText(QStringLiteral("本窗口是为病人甲（W1）打开的，当前打开的已是病人乙（W2）")),
             qPrintable(st.prompts.texts().join('|')));
    QCOMPARE(qobject_cast<QLineEdit*>(complaint)->text(), QStringLiteral("乙的主诉"));
    st.form->N_sj->setPlainText(QStringLiteral("乙的所见"));
    QVERIFY(st.form->SaveInfoExecute());
    QCOMPARE(st.scalar(QStringLiteral("SELECT 主诉 FROM 检查信息 WHERE StudyId = ?"), {st.yi}).toString(),
             QStringLiteral("乙的主诉"));

    // Opened again for 乙, it writes into 乙's field.
    st.form->OpenFieldTemplatesFor(complaint);
    QCOMPARE(w->BoundExamination().StudyId, st.yi);
    w->AppendBox()->setChecked(true);
    w->TextPad()->setPlainText(QStringLiteral("，伴反酸"));
    QVERIFY(w->OkClick());
    QCOMPARE(qobject_cast<QLineEdit*>(complaint)->text(), QStringLiteral("乙的主诉，伴反酸"));
}

// "导入外部图片" while an opening runs (also one that began while its question was open) places
// nothing; once the examination is in hand the picture goes into a tile.
void TestMainformIdentity::importIsRefusedWhileAnOpeningRuns() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    QVERIFY(st.form->OpenStudyForWork(st.yi));
    QImage pic(16, 16, QImage::Format_RGB32);
    pic.fill(Qt::blue);
    const QString file = st.pf.file(QStringLiteral("outside.jpg"));
    QVERIFY(pic.save(file, "JPG"));
    auto filled = [&] {
        int n = 0;
        for (int t = 1; t <= 16; ++t)
            n += st.form->PrintTile(t)->HasPicture();
        return n;
    };
    QCOMPARE(filled(), 0);

    ExamInHand().BeginOpening();
    QCOMPARE(st.form->ImportPictureFiles({file}, false), 0);
    ExamInHand().EndOpening();
    QVERIFY(st.prompts.sawText(kOpeningBusyText));
    QCOMPARE(filled(), 0);

    st.prompts.shown.clear();
    st.prompts.onPrompt = [](const sdtest::Prompt& p) {
        if (p.caption == QStringLiteral("导入图像-图像裁剪"))
            ExamInHand().BeginOpening();
    };
    st.prompts.buttonAnswers = {QMessageBox::No};
    st.prompts.textAnswers = {file};
    st.form->ImportImagesExecute();
    st.prompts.onPrompt = nullptr;
    ExamInHand().EndOpening();
    QVERIFY(st.prompts.sawText(kOpeningBusyText));
    QCOMPARE(filled(), 0);

    QCOMPARE(st.form->ImportPictureFiles({file}, false), 1);
    QCOMPARE(filled(), 1);
}

// "申请单" opens the HIS number as saved: typed and saved, then changed and saved.
void TestMainformIdentity::requisitionPageFollowsTheSave() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    sdtest::RecordingLauncher launcher;
    mainSettings().RequisitionAddress = QStringLiteral("http://his/S.aspx?sqdid=%sqd_id%");
    QVERIFY(st.form->OpenStudyForWork(st.yi));
    auto* his = qobject_cast<QLineEdit*>(st.form->fieldForColumn(QStringLiteral("His_pid")));
    QVERIFY(his);
    st.form->TB_viewSQDClick();
    QVERIFY(st.prompts.sawText(QStringLiteral("没有申请单信息")));
    for (const QString& number : {QStringLiteral("H77"), QStringLiteral("H78")}) {
        his->setText(number);
        st.form->SaveInfo->setEnabled(true);
        QVERIFY(st.form->SaveInfoExecute());
        st.form->TB_viewSQDClick();
        QVERIFY2(!launcher.opened.isEmpty(), qPrintable(st.prompts.texts().join('|')));
        QCOMPARE(launcher.opened.last(), QStringLiteral("http://his/S.aspx?sqdid=") + number);
    }
}

QTEST_MAIN(TestMainformIdentity)
#include "test_mainform_identity.moc"
