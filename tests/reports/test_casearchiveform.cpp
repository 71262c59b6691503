// The case archive window: opened from the main window's menu, it lists this room's cases of
// today; a case another room writes is refused, a free one opens for work in the main window.
// Deleting, the pathology diagnosis, sorting by a title and the export act on the listed rows.
#include "core/capturepatient.h"
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "dbfixture.h"
#include "mainformpeers.h"
#include "mainstation.h"
#include "reports/engine/prepared.h"
#include "reports/reportviewform.h"
#include "reports/casearchiveform.h"
#include "patients/pathologylistform.h"
#include "shell/mainwindow/mainform.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTreeWidget>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

struct Station : sdtest::MainStation {
    explicit Station(const QString& engine) : MainStation(engine) {
        mainSettings().ThisRoomName = QStringLiteral("胃镜一室");
    }
    ~Station() override {
        delete bingliselectform();
        Operator().Rights = TDoctorRights{};
    }
    int add(const QString& accnu, const QString& room, int write) {
        const int id =
            sdtest::AddStudy(site.db(), QStringLiteral("病人") + accnu,
                             {{QStringLiteral("档案号"), accnu},
                              {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                              {QStringLiteral("站点标识"), QStringLiteral("胃镜一室")},
                              {QStringLiteral("LastEditRoom"), room},
                              {QStringLiteral("WeriteReportStatus"), write},
                              {QStringLiteral("ImageDir"), QStringLiteral("\\2026\\01\\01\\") + accnu},
                              {QStringLiteral("检查日期"), QDateTime(QDate::currentDate(), QTime(8, 0))}});
        QSqlQuery q(site.db());
        q.prepare(QStringLiteral(
            "UPDATE 病人信息 SET 年龄 = 40 WHERE pid = (SELECT pid FROM 检查信息 WHERE StudyId = ?)"));
        q.addBindValue(id);
        if (!q.exec())
            qWarning() << q.lastError().text();
        return id;
    }
    Tbingliselectform* window() { return bingliselectform(); }
    template <class T> T* control(const char* name) {
        return window()->findChild<T*>(QString::fromLatin1(name));
    }
    QTableView* grid() { return control<QTableView>("RzDBGrid1"); }
    int column(const QString& field) {
        for (int c = 0; c < grid()->model()->columnCount(); ++c)
            if (grid()->model()->headerData(c, Qt::Horizontal).toString().startsWith(field))
                return c;
        return -1;
    }
    QStringList accessions() {
        QStringList out;
        for (int r = 0; r < grid()->model()->rowCount(); ++r)
            out << grid()->model()->index(r, column(QStringLiteral("档案号"))).data().toString();
        return out;
    }
    void choose(const QString& accnu) {
        const int row = accessions().indexOf(accnu);
        grid()->setCurrentIndex(grid()->model()->index(row, 0));
    }
    void click(const char* name) { control<QAbstractButton>(name)->click(); }
    int rows(const QString& accnu) {
        return scalar(QStringLiteral("SELECT count(*) FROM 检查信息 WHERE 档案号 = ?"), {accnu}).toInt();
    }
};

} // namespace

class TestCaseArchiveWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensACaseFromTheMenu_data() { sdtest::addEngineRows(); }
    void opensACaseFromTheMenu();
    void deleteFollowsRightQuestionAndTick_data() { sdtest::addEngineRows(); }
    void deleteFollowsRightQuestionAndTick();
    void pathologySortAndExport();
    void richTextCopyWritesTheRowsExamination_data() { sdtest::addEngineRows(); }
    void richTextCopyWritesTheRowsExamination();
    void listReportPrintsTheListedRowsAndTheirDays();
};

void TestCaseArchiveWindow::opensACaseFromTheMenu() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    st.add(QStringLiteral("W1"), QStringLiteral("胃镜二室"), 1);
    st.add(QStringLiteral("W2"), QStringLiteral("胃镜三室"), 0);

    bool ran = false;
    QString listed, refusal;
    bool stayedOpen = false;
    // The window is modal: it is driven while its own loop runs.
    QTimer::singleShot(0, this, [&] {
        ran = true;
        Tbingliselectform* w = st.window();
        listed = st.control<QLabel>("L_DispInfo")->text();
        // The first row, current without a click, is the case another room writes.
        st.click("RzToolButton1");
        refusal = st.prompts.texts().join(QLatin1Char('|'));
        stayedOpen = w->isVisible();
        st.prompts.shown.clear();
        st.choose(QStringLiteral("W2"));
        st.click("RzToolButton1");
        if (w->isVisible())
            w->reject();
    });
    st.form->findChild<QAction*>(QStringLiteral("YiJianList"))->trigger();
    QVERIFY(ran);
    QCOMPARE(st.window()->windowTitle(), QStringLiteral("病案管理"));
    QCOMPARE(listed, QStringLiteral("共查询到 2 例符合条件的病例"));
    QCOMPARE(refusal, QStringLiteral("此病人无法打开，原因:要打开的病人正在被胃镜二室编辑,无法打开!"));
    QVERIFY(stayedOpen);
    QVERIFY(!st.window()->isVisible());
    QCOMPARE(sdtest::StudyMarks(st.site.db(), QStringLiteral("W1")), QStringLiteral("01 胃镜二室"));
    // W2 is open for work here.
    QCOMPARE(sdtest::StudyMarks(st.site.db(), QStringLiteral("W2")), QStringLiteral("11 胃镜一室"));
    QVERIFY(EditAllowed());
    QCOMPARE(qobject_cast<QLineEdit*>(st.form->fieldForColumn(QStringLiteral("档案号")))->text(),
             QStringLiteral("W2"));
    QCOMPARE(st.form->ChosenAccession, QStringLiteral("W2"));
    QCOMPARE(CurrentCapPatient().archiveNo, QStringLiteral("W2"));
    QVERIFY(!st.form->SaveInfo->isEnabled());
}

void TestCaseArchiveWindow::deleteFollowsRightQuestionAndTick() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    st.add(QStringLiteral("D1"), QStringLiteral("胃镜一室"), 0);
    st.add(QStringLiteral("D2"), QStringLiteral("胃镜一室"), 0);
    st.pf.write(QStringLiteral("images/2026/01/01/D1/N1.jpg"), "x");
    st.pf.write(QStringLiteral("images/2026/01/01/D2/N1.jpg"), "x");
    st.window()->show();
    QCOMPARE(st.accessions(), (QStringList{"D1", "D2"}));

    // Without the right nothing is asked.
    st.choose(QStringLiteral("D1"));
    st.click("RzToolButton2");
    QCOMPARE(st.prompts.texts(), QStringList{kNoRightMessage});
    Operator().Rights.set(Right::Delete, true);

    // No keeps the case; Yes deletes it with its folder.
    st.prompts.shown.clear();
    st.prompts.buttonAnswers = {QMessageBox::No, QMessageBox::Yes};
    st.click("RzToolButton2");
    QCOMPARE(st.rows(QStringLiteral("D1")), 1);
    st.click("RzToolButton2");
    QCOMPARE(st.prompts.shown.value(0).caption, QStringLiteral("删除病例"));
    // The question names the case it deletes.
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(st.prompts.shown.value(0).text,
             QStringLiteral("真的要删除此病例吗?\n\n档案号: D1\n姓名: 病人D1\n检查日期: %1 08:00").arg(day));
    QCOMPARE(st.rows(QStringLiteral("D1")), 0);
    QVERIFY(!QFileInfo::exists(st.pf.file(QStringLiteral("images/2026/01/01/D1"))));
    QCOMPARE(st.accessions(), QStringList{"D2"});
    QCOMPARE(st.control<QLabel>("L_DispInfo")->text(), QStringLiteral("共查询到 1 例符合条件的病例"));

    // Without the warning and with the folder kept.
    st.control<QCheckBox>("Check_DeleteAlert")->setChecked(false);
    st.control<QCheckBox>("Check_Delete")->setChecked(false);
    st.prompts.shown.clear();
    st.choose(QStringLiteral("D2"));
    st.click("RzToolButton2");
    QVERIFY(st.prompts.shown.isEmpty());
    QCOMPARE(st.rows(QStringLiteral("D2")), 0);
    QVERIFY(QFileInfo::exists(st.pf.file(QStringLiteral("images/2026/01/01/D2/N1.jpg"))));
    QVERIFY(st.accessions().isEmpty());
}

void TestCaseArchiveWindow::pathologySortAndExport() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    st.add(QStringLiteral("P1"), QStringLiteral("胃镜一室"), 0);
    st.add(QStringLiteral("P2"), QStringLiteral("胃镜一室"), 0);
    st.window()->show();

    // Two clicks on one title: descending, with its arrow.
    const int acc = st.column(QStringLiteral("档案号"));
    st.window()->RzDBGrid1TitleClick(acc);
    st.window()->RzDBGrid1TitleClick(acc);
    QCOMPARE(st.accessions(), (QStringList{"P2", "P1"}));
    QCOMPARE(st.grid()->model()->headerData(acc, Qt::Horizontal).toString(), QStringLiteral("档案号↓"));
    // A column the site titles shows the title, with its arrow when sorted.
    QCOMPARE(st.column(QStringLiteral("pid")), -1);
    const int patient = st.column(QStringLiteral("病人编号"));
    QVERIFY(patient >= 0 && st.column(QStringLiteral("流水号")) >= 0);
    st.window()->RzDBGrid1TitleClick(patient);
    QCOMPARE(st.grid()->model()->headerData(patient, Qt::Horizontal).toString(), QStringLiteral("病人编号↑"));

    // The pathology memo is locked until its label is double-clicked.
    auto* memo = st.control<QPlainTextEdit>("Memo_BL");
    auto* save = st.control<QPushButton>("bl_Save");
    QVERIFY(!memo->isEnabled() && !save->isEnabled());
    st.choose(QStringLiteral("P1"));
    QTest::mouseDClick(st.control<QLabel>("Label_BL"), Qt::LeftButton);
    QVERIFY(memo->isEnabled() && save->isEnabled());
    QVERIFY(st.prompts.sawText(QStringLiteral("已取得编辑病理诊断的权限!")));
    memo->setPlainText(QStringLiteral("慢性胃炎'轻度'"));
    save->click();
    QVERIFY(st.prompts.sawText(QStringLiteral("保存成功!")));
    QSqlQuery q(st.site.db());
    QVERIFY(q.exec(QStringLiteral("SELECT 病理诊断 FROM 检查档案 WHERE 档案号 = 'P1'")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("慢性胃炎'轻度'"));
    st.choose(QStringLiteral("P2"));
    QVERIFY(memo->toPlainText().isEmpty());
    st.choose(QStringLiteral("P1"));
    QCOMPARE(memo->toPlainText(), QStringLiteral("慢性胃炎'轻度'"));

    // The search is copied to sql.txt in the program folder, with its values.
    const QByteArray copy = st.pf.read(QStringLiteral("sql.txt"));
    QVERIFY2(copy.startsWith("SELECT * FROM 检查档案 WHERE ") && copy.contains("胃镜一室"), copy.constData());

    // The export shows its bar while it writes the listed rows, and then says so; a cancelled
    // dialog is silent.
    st.prompts.shown.clear();
    st.prompts.textAnswers = {st.pf.file(QStringLiteral("list")), QString()};
    int barMaximum = -1;
    bool barShown = false;
    QTimer::singleShot(0, this, [&] {
        if (auto* bar = st.window()->findChild<QProgressBar*>(QStringLiteral("ExportProgressBar"))) {
            barShown = bar->window()->isVisible() && bar->window()->size() == QSize(260, 30);
            barMaximum = bar->maximum();
        }
    });
    st.click("BtExporttoExcel");
    QVERIFY(barShown);
    QCOMPARE(barMaximum, 2);
    QVERIFY(!st.window()->findChild<QProgressBar*>(QStringLiteral("ExportProgressBar")));
    QVERIFY(QFileInfo(st.pf.file(QStringLiteral("list.xlsx"))).size() > 0);
    QCOMPARE(st.prompts.texts().value(1), QStringLiteral("导出完成"));
    st.click("BtExporttoExcel");
    QCOMPARE(st.prompts.texts().size(), 3); // the second dialog, and no notice after it

    // Clearing empties the criteria and restores the defaults, without a search.
    st.control<QLineEdit>("sq_name")->setText(QStringLiteral("张"));
    st.control<QLineEdit>("sq_agemax")->clear();
    st.click("RzToolButton7");
    QVERIFY(st.control<QLineEdit>("sq_name")->text().isEmpty());
    QCOMPARE(st.control<QLineEdit>("sq_agemin")->text(), QStringLiteral("0"));
    QCOMPARE(st.control<QLineEdit>("sq_agemax")->text(), QStringLiteral("100"));
    QCOMPARE(st.window()->Criteria().site, QStringLiteral("全部"));
    QCOMPARE(st.window()->Criteria().examType, QStringLiteral("胃镜"));
    QCOMPARE(st.control<QDateEdit>("sq_jcdatemin")->text(),
             QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(st.accessions().size(), 2);

    // "病理申请单" opens the pathology list above the archive.
    st.prompts.shown.clear();
    Operator().Rights.set(Right::Browse, true);
    st.click("RzToolButton10");
    TSQD_BLForm* requisitions = SQD_BLForm(nullptr);
    QVERIFY(requisitions->isVisible() && requisitions->isModal());
    QCOMPARE(requisitions->windowTitle(), QStringLiteral("病理申请单"));
    QVERIFY(st.prompts.shown.isEmpty());
    // It closes with its own button, and with Escape wherever the focus is.
    requisitions->findChild<QPushButton*>(QStringLiteral("BtnClose"))->click();
    QVERIFY(!requisitions->isVisible());
    st.click("RzToolButton10");
    QVERIFY(requisitions->isVisible());
    requisitions->activateWindow();
    requisitions->DBGrid1->setFocus();
    QTest::keyClick(requisitions->DBGrid1, Qt::Key_Escape);
    QVERIFY(!requisitions->isVisible());
    delete requisitions;
}

void TestCaseArchiveWindow::richTextCopyWritesTheRowsExamination() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    const int p1 = st.add(QStringLiteral("P1"), QStringLiteral("胃镜一室"), 0);
    st.add(QStringLiteral("P2"), QStringLiteral("胃镜二室"), 1);
    QSqlQuery q(st.site.db());
    QVERIFY(q.exec(QStringLiteral("UPDATE 检查信息 SET 内镜所见 = '<b>胃窦</b>黏膜充血', 镜下诊断 = '慢性胃炎'")));
    auto texts = [&](const QString& accnu) {
        return st.scalar(QStringLiteral("SELECT 内镜所见 FROM 检查信息 WHERE 档案号 = ?"), {accnu}).toString() +
               QLatin1Char('|') +
               st.scalar(QStringLiteral("SELECT 镜下诊断 FROM 检查信息 WHERE 档案号 = ?"), {accnu}).toString();
    };
    st.window()->show();
    auto* group = st.window()->findChild<QGroupBox*>(QStringLiteral("修改Richedit"));
    auto* findings = st.control<QPlainTextEdit>("DBMemo_SJ");
    auto* diagnosis = st.control<QPlainTextEdit>("DBMemo_ZD");
    QVERIFY(!group->isVisible());
    st.choose(QStringLiteral("P1"));
    QTest::mouseDClick(st.control<QLabel>("Label_SJ"), Qt::LeftButton);
    QVERIFY(group->isVisible());
    QCOMPARE(st.control<QTextEdit>("RichEdit_SJ")->toPlainText(), QStringLiteral("胃窦黏膜充血"));

    // Without 增加 nothing is written and the memos stay read-only.
    Operator().Rights.set(Right::Add, false);
    st.click("Bt_RichCopy");
    QVERIFY(st.prompts.sawText(QStringLiteral("你没有权限执行此操作")));
    QCOMPARE(texts(QStringLiteral("P1")), QStringLiteral("<b>胃窦</b>黏膜充血|慢性胃炎"));
    QVERIFY(findings->isReadOnly());

    // A case another room holds is refused with the holder's name.
    Operator().Rights.set(Right::Add, true);
    st.choose(QStringLiteral("P2"));
    st.prompts.shown.clear();
    st.click("Bt_RichCopy");
    QVERIFY(st.prompts.sawText(QStringLiteral("要打开的病人正在被胃镜二室编辑,无法打开!")));
    QCOMPARE(texts(QStringLiteral("P2")), QStringLiteral("<b>胃窦</b>黏膜充血|慢性胃炎"));
    QVERIFY(findings->isReadOnly());

    // The plain texts go to the memos and to P1's examination; the memos stay editable, and an edit
    // is written when the row changes.
    st.choose(QStringLiteral("P1"));
    st.click("Bt_RichCopy");
    QCOMPARE(st.scalar(QStringLiteral("SELECT 内镜所见 FROM 检查信息 WHERE StudyId = ?"), {p1}).toString(),
             QStringLiteral("胃窦黏膜充血"));
    QVERIFY(!findings->isReadOnly() && !diagnosis->isReadOnly());
    diagnosis->setPlainText(QStringLiteral("慢性浅表性胃炎"));
    st.choose(QStringLiteral("P2"));
    QCOMPARE(texts(QStringLiteral("P1")), QStringLiteral("胃窦黏膜充血|慢性浅表性胃炎"));
    QCOMPARE(texts(QStringLiteral("P2")), QStringLiteral("<b>胃窦</b>黏膜充血|慢性胃炎"));
    QVERIFY(findings->isReadOnly());
    QCOMPARE(findings->toPlainText(), QStringLiteral("<b>胃窦</b>黏膜充血"));

    // Taken by another room while being edited: the write is refused, row and typed text stay.
    st.choose(QStringLiteral("P1"));
    QCOMPARE(diagnosis->toPlainText(), QStringLiteral("慢性浅表性胃炎"));
    st.click("Bt_RichCopy");
    diagnosis->setPlainText(QStringLiteral("待定"));
    QVERIFY(q.exec(QStringLiteral("UPDATE 检查信息 SET LastEditRoom = '胃镜三室', WeriteReportStatus = 1 WHERE "
                                  "档案号 = 'P1'")));
    st.prompts.shown.clear();
    st.choose(QStringLiteral("P2"));
    QVERIFY(st.prompts.sawText(QStringLiteral("要打开的病人正在被胃镜三室编辑,无法打开!")));
    QCOMPARE(diagnosis->toPlainText(), QStringLiteral("待定"));
    QCOMPARE(st.window()->LastClickedStudyId(), p1);
    QCOMPARE(texts(QStringLiteral("P1")), QStringLiteral("胃窦黏膜充血|慢性浅表性胃炎"));

    // Free again: closing the window writes the edit.
    QVERIFY(q.exec(QStringLiteral("UPDATE 检查信息 SET LastEditRoom = '胃镜一室' WHERE 档案号 = 'P1'")));
    st.window()->hide();
    QCOMPARE(texts(QStringLiteral("P1")), QStringLiteral("胃窦黏膜充血|待定"));

    // Saved by another room after the archive read the row (its version moved on, no mark left):
    // the archive's edit is refused, and the stored text is shown beside the typed one.
    st.window()->show();
    st.choose(QStringLiteral("P1"));
    QCOMPARE(diagnosis->toPlainText(), QStringLiteral("待定"));
    st.click("Bt_RichCopy");
    auto otherRoomSaves = [&](const char* text) {
        QSqlQuery u(st.site.db());
        u.prepare(QStringLiteral("UPDATE 检查信息 SET RowVersion = RowVersion + 1, 镜下诊断 = ? WHERE 档案号 = 'P1'"));
        u.addBindValue(QString::fromUtf8(text));
        QVERIFY(u.exec());
    };
    otherRoomSaves("别室诊断");
    diagnosis->setPlainText(QStringLiteral("本室又改"));
    const QString question =
        StaleTextsQuestion(QStringLiteral("胃窦黏膜充血"), QStringLiteral("别室诊断"), QStringLiteral("胃窦黏膜充血"),
                           QStringLiteral("本室又改"));
    QVERIFY(question.contains(QStringLiteral("别室诊断")) && question.contains(QStringLiteral("本室又改")));
    // Cancel: nothing written, the row and the typed text stay; leaving again asks again.
    for (int round = 0; round < 2; ++round) {
        st.prompts.shown.clear();
        st.prompts.buttonAnswers = {QMessageBox::Cancel};
        st.choose(QStringLiteral("P2"));
        QCOMPARE(st.prompts.texts(), QStringList{question});
        QCOMPARE(st.prompts.shown.value(0).caption, QStringLiteral("病例已被修改"));
        QCOMPARE(diagnosis->toPlainText(), QStringLiteral("本室又改"));
        QCOMPARE(st.window()->LastClickedStudyId(), p1);
        QCOMPARE(texts(QStringLiteral("P1")), QStringLiteral("胃窦黏膜充血|别室诊断"));
    }
    // No: the stored text is taken, nothing written.
    st.prompts.shown.clear();
    st.prompts.buttonAnswers = {QMessageBox::No};
    st.choose(QStringLiteral("P2"));
    QCOMPARE(texts(QStringLiteral("P1")), QStringLiteral("胃窦黏膜充血|别室诊断"));
    QVERIFY(findings->isReadOnly());
    st.choose(QStringLiteral("P1"));
    QCOMPARE(diagnosis->toPlainText(), QStringLiteral("别室诊断"));

    // Yes, with both in view: the typed text goes over the one shown, and only over that one.
    st.click("Bt_RichCopy");
    diagnosis->setPlainText(QStringLiteral("本室定稿"));
    otherRoomSaves("别室二改");
    st.prompts.shown.clear();
    st.prompts.buttonAnswers = {QMessageBox::Yes};
    st.choose(QStringLiteral("P2"));
    QCOMPARE(st.prompts.texts().size(), 1);
    QVERIFY(st.prompts.texts().value(0).contains(QStringLiteral("别室二改")));
    QCOMPARE(texts(QStringLiteral("P1")), QStringLiteral("胃窦黏膜充血|本室定稿"));
    QVERIFY(findings->isReadOnly());
}

void TestCaseArchiveWindow::listReportPrintsTheListedRowsAndTheirDays() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    QFile shipped(sdtest::sourceDir() + QStringLiteral("/site/data/ReportFormat/统计-常规列表.fr3"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    st.pf.write(QStringLiteral("ReportFormat/统计-常规列表.fr3"), shipped.readAll());
    st.add(QStringLiteral("L1"), QStringLiteral("胃镜一室"), 0);
    st.add(QStringLiteral("L2"), QStringLiteral("胃镜一室"), 0);
    st.window()->show();
    // Dates changed after the search: the list still names the days of the rows it lists.
    st.control<QDateEdit>("sq_jcdatemin")->setDate(QDate(2020, 1, 1));
    st.window()->findChild<QAction*>(QStringLiteral("PrintListReport"))->trigger();
    TReportViewForm* f = ReportViewForm(st.window());
    QVERIFY(f->isVisible());
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(f->StartDay(), today);
    QCOMPARE(f->EndDay(), today);
    QStringList texts;
    for (const rpt::PreparedPage& p : f->frxpt.prepared().pages)
        for (const rpt::PreparedItem& it : p.items)
            texts << it.text;
    QVERIFY(texts.contains(QStringLiteral("病人L1")));
    QVERIFY(texts.contains(QStringLiteral("病人L2")));
    QVERIFY(st.prompts.shown.isEmpty());
    f->close();
}

QTEST_MAIN(TestCaseArchiveWindow)
#include "test_casearchiveform.moc"
