// What the main window saves before it opens another examination or begins a new case: nothing when
// no examination is in hand (a capture-only registration opens none), and changes this room can no
// longer write (another room took the examination) are offered for dropping instead of being saved
// again and again.
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "core/workstation.h"
#include "mainstation.h"
#include "patients/patientform.h"
#include "shell/mainwindow/mainform.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QtTest>

namespace {

int addStudy(QSqlDatabase db, const QString& accnu) {
    return sdtest::AddStudy(db, QStringLiteral("病人") + accnu,
                            {{QStringLiteral("档案号"), accnu},
                             {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                             {QStringLiteral("LastEditRoom"), QStringLiteral("胃镜一室")},
                             {QStringLiteral("ImageDir"), QStringLiteral("\\2024\\03\\05\\") + accnu}});
}

struct Station : sdtest::MainStation {
    explicit Station(const QString& engine) : MainStation(engine) {
        Operator().Rights.set(Right::Add, true);
        stationValues().PermittedExamTypes = {QStringLiteral("胃镜")};
    }
    TPatientForm* patientForm() { return form->findChild<TPatientForm*>(); }
    int saveFailures() const {
        int n = 0;
        for (const QString& t : prompts.texts())
            n += t.contains(QStringLiteral("保存病人资料失败"));
        return n;
    }
};

const QString kDropQuestion = QStringLiteral("是否放弃这些修改并继续");

} // namespace

class TestMainformSaveFirst : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captureOnlyRegistrationLeavesTheWayOpen_data() { sdtest::addEngineRows(); }
    void captureOnlyRegistrationLeavesTheWayOpen();
    void changesThisRoomCannotWriteAreOfferedForDropping_data();
    void changesThisRoomCannotWriteAreOfferedForDropping();
};

// "仅采集" opens no examination: the next "新病人" shows the form and a day-list opening opens,
// with no save of an examination that is not there.
void TestMainformSaveFirst::captureOnlyRegistrationLeavesTheWayOpen() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    const int w7 = addStudy(st.site.db(), QStringLiteral("W7"));

    st.form->AddPatientExecute();
    TPatientForm* pf = st.patientForm();
    QVERIFY(pf && pf->isVisible());
    pf->findChild<QRadioButton*>(QStringLiteral("RRB_C"))->click();
    pf->findChild<QLineEdit*>(QStringLiteral("nameedt"))->setText(QStringLiteral("只采图"));
    pf->findChild<QComboBox*>(QStringLiteral("SheBeiXH_edt"))->setEditText(QStringLiteral("电子胃镜一号"));
    pf->findChild<QPushButton*>(QStringLiteral("RzBitBtn1"))->click();
    QVERIFY2(!pf->isVisible(), qPrintable(st.prompts.texts().join('|')));
    QCOMPARE(st.scalar(QStringLiteral("SELECT count(*) FROM 检查信息 WHERE capReportstatus = 1")).toInt(), 1);
    QVERIFY(ExamInHand().Held().IsEmpty());
    // Nothing in hand, nothing to save: the action stays off.
    QVERIFY(!st.form->SaveInfo->isEnabled());

    for (int round = 0; round < 2; ++round) {
        st.form->AddPatientExecute();
        QVERIFY(pf->isVisible());
        QCOMPARE(pf->windowTitle(), QStringLiteral("增加病人资料"));
        pf->RzBitBtn2Click();
    }
    QVERIFY(st.form->OpenStudyForWork(w7));
    QVERIFY(ExamInHand().Holds(w7));
    QCOMPARE(st.saveFailures(), 0);
    QVERIFY2(!st.prompts.sawText(QStringLiteral("没有打开的病例")), qPrintable(st.prompts.texts().join('|')));
}

void TestMainformSaveFirst::changesThisRoomCannotWriteAreOfferedForDropping_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("wayIn");   // the day list's opening, or "新病人"
    QTest::addColumn<QString>("failure"); // "taken": another room took W7; "broken": the save fails
    for (const QString& e : sdtest::dbEngines())
        for (const char* way : {"open", "new"})
            for (const char* failure : {"taken", "broken"})
                QTest::newRow(qPrintable(e + QLatin1Char(' ') + QLatin1String(way) + QLatin1Char(' ') +
                                         QLatin1String(failure)))
                    << e << QString::fromLatin1(way) << QString::fromLatin1(failure);
}

void TestMainformSaveFirst::changesThisRoomCannotWriteAreOfferedForDropping() {
    QFETCH(QString, engine);
    QFETCH(QString, wayIn);
    QFETCH(QString, failure);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    const int w7 = addStudy(st.site.db(), QStringLiteral("W7"));
    const int w8 = addStudy(st.site.db(), QStringLiteral("W8"));
    QVERIFY(st.form->OpenStudyForWork(w7));
    st.form->N_sj->setPlainText(QStringLiteral("本室写的所见"));
    QVERIFY(st.form->SaveInfo->isEnabled());
    QSqlQuery q(st.site.db());
    if (failure == QLatin1String("taken"))
        QVERIFY(q.exec(QStringLiteral("UPDATE 检查信息 SET LastEditRoom = '胃镜二室', WeriteReportStatus = 1, "
                                      "RowVersion = coalesce(RowVersion, 0) + 1 WHERE 档案号 = 'W7'")));
    else
        QVERIFY(q.exec(QStringLiteral("DROP TABLE 检查日志")));
    QVERIFY(!st.form->SaveInfoExecute());
    QCOMPARE(st.saveFailures(), 1);

    auto goOn = [&] {
        if (wayIn == QLatin1String("open"))
            return st.form->OpenStudyForWork(w8);
        st.form->AddPatientExecute();
        return st.patientForm() && st.patientForm()->isVisible();
    };
    // "否", and a save that failed for another reason: the window stays on W7 with the text.
    st.prompts.buttonAnswers = {QMessageBox::No};
    QVERIFY(!goOn());
    QVERIFY(ExamInHand().Holds(w7));
    QCOMPARE(st.form->N_sj->toPlainText(), QStringLiteral("本室写的所见"));
    QVERIFY(st.form->SaveInfo->isEnabled());
    if (failure == QLatin1String("broken")) {
        // That save may pass once the fault is mended: it is tried again, nothing is dropped.
        QCOMPARE(st.saveFailures(), 2);
        QVERIFY(!st.prompts.sawText(kDropQuestion));
        return;
    }
    // The refused save was not run again; the question names the patient and the room.
    QCOMPARE(st.saveFailures(), 1);
    QVERIFY(st.prompts.sawText(kDropQuestion));
    QVERIFY(st.prompts.sawText(QStringLiteral("病人“病人W7”")));
    QVERIFY(st.prompts.sawText(QStringLiteral("胃镜二室")));

    // "是": the typed text goes to the clipboard, the changes are dropped and the way goes on.
    QApplication::clipboard()->clear();
    st.prompts.buttonAnswers = {QMessageBox::Yes};
    QVERIFY(goOn());
    QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("内镜所见：本室写的所见")));
    if (wayIn == QLatin1String("open"))
        QVERIFY(ExamInHand().Holds(w8));
    QCOMPARE(st.saveFailures(), 1);
    // W7 stays as the other room left it.
    QVERIFY(st.scalar(QStringLiteral("SELECT 内镜所见 FROM 检查信息 WHERE StudyId = ?"), {w7}).isNull());
    QCOMPARE(sdtest::StudyMarks(st.site.db(), QStringLiteral("W7")), QStringLiteral("01 胃镜二室"));
    // Once dropped, the next way in asks nothing.
    st.prompts.shown.clear();
    if (wayIn == QLatin1String("new"))
        st.patientForm()->RzBitBtn2Click();
    QVERIFY(goOn());
    QVERIFY(!st.prompts.sawText(kDropQuestion));
}

QTEST_MAIN(TestMainformSaveFirst)
#include "test_mainform_savefirst.moc"
