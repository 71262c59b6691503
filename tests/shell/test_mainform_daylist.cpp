#include "core/capturepatient.h"
#include "core/db/routines.h"
#include "core/db/schema.h"
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "dbfixture.h"
#include "mainformpeers.h"
#include "shell/mainwindow/mainform.h"
#include "shell/mainwindow/mainpeers.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

namespace {

// A main window on a site database, with the data module made the way start-up makes it.
struct Room {
    explicit Room(const QString& engine) : site(engine, pf) {
        ResetMainValues();
        pf.write(QStringLiteral("VQset.ini"), sdtest::kRoomIni);
        CreateDataModule();
        examTypeValues().CurrentExamType = QStringLiteral("胃镜");
        stationValues().TSavePath.local = pf.file(QStringLiteral("images"));
        form = std::make_unique<Tmainform>(nullptr, &peers);
    }
    ~Room() {
        form.reset();
        delete dm;
        dm = nullptr;
    }
    void addExam(const QString& accnu, const QString& name, const QString& room, int cap, int write) {
        QSqlQuery q(site.db());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO 病人信息 (姓名) VALUES ('%1') RETURNING pid").arg(name)) &&
                q.next());
        const int pid = q.value(0).toInt();
        q.finish();
        q.prepare(QStringLiteral("INSERT INTO 检查信息 (pid, 档案号, LastEditRoom, 检查类型, LastEditDate, "
                                 "capReportstatus, WeriteReportStatus) VALUES (?, ?, ?, '胃镜', ?, ?, ?)"));
        for (const QVariant& v : QVariantList{pid, accnu, room, DbDateTime(clock.current), cap, write})
            q.addBindValue(v);
        QVERIFY(q.exec());
    }
    QString marks(const QString& accnu) { return sdtest::StudyMarks(site.db(), accnu); }
    // 甲 (W1) and 乙 (W2) of this room, unmarked, in the day list.
    void listTwoOfThisRoom() {
        addExam(QStringLiteral("W1"), QStringLiteral("甲"), QStringLiteral("胃镜一室"), 0, 0);
        addExam(QStringLiteral("W2"), QStringLiteral("乙"), QStringLiteral("胃镜一室"), 0, 0);
        form->TodayLstExecute();
    }
    void click(const char* button) { form->findChild<QPushButton*>(QString::fromUtf8(button))->click(); }
    void chooseRow(int row) {
        auto* grid = form->findChild<QTableView*>(QStringLiteral("DBGrid1"));
        form->DBGrid1CellClick(grid->model()->index(row, 0));
    }
    QString label(const char* name) { return form->findChild<QLabel*>(QString::fromUtf8(name))->text(); }

    sdtest::FakeClock clock{QDateTime(QDate::currentDate(), QTime(9, 0))};
    sdtest::ProgramFolder pf;
    sdtest::SiteDatabase site;
    sdtest::ScriptedPrompts prompts;
    sdtest::ShownPeers peers;
    std::unique_ptr<Tmainform> form;
};

} // namespace

class TestMainformDayList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void markButtonsActOnTheChosenRowOnly_data() { sdtest::addEngineRows(); }
    void markButtonsActOnTheChosenRowOnly();
    void firstShowingListsTheRoomsExamsOfItsType_data() { sdtest::addEngineRows(); }
    void firstShowingListsTheRoomsExamsOfItsType();
    void writeOpensTheRowClicked_data() { sdtest::addEngineRows(); }
    void writeOpensTheRowClicked();
    void internalNumberGoesDownFromTheStoredValue_data() { sdtest::addEngineRows(); }
    void internalNumberGoesDownFromTheStoredValue();
    void everyColumnHasATitle_data() { sdtest::addEngineRows(); }
    void everyColumnHasATitle();
    void clearingTheExaminationInHandLetsItGo_data() { sdtest::addEngineRows(); }
    void clearingTheExaminationInHandLetsItGo();
    void clearingStopsWhereTheSaveFails_data() { sdtest::addEngineRows(); }
    void clearingStopsWhereTheSaveFails();
    void startingAgainHoldsNothing_data() { sdtest::addEngineRows(); }
    void startingAgainHoldsNothing();
};

// "非采写" on the examination in hand: typed changes are saved first, both marks go, and this room
// holds it no longer: editing off, the window empty, windows bound to it told, another room free to
// open it. On another row it clears that row alone and the examination in hand stays.
void TestMainformDayList::clearingTheExaminationInHandLetsItGo() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY(dm && dm->Created());
    r.listTwoOfThisRoom();
    r.chooseRow(1);
    r.click("btscap_WC");
    QVERIFY(ExamInHand().Held().Accession == QStringLiteral("W1"));
    QCOMPARE(r.marks(QStringLiteral("W1")), QStringLiteral("11 胃镜一室"));
    r.form->N_sj->setPlainText(QStringLiteral("胃窦黏膜充血"));
    QVERIFY(r.form->SaveInfo->isEnabled());

    // Another row first: W2 is cleared, W1 stays in hand with what was typed.
    QObject window;
    int told = 0;
    WhenExamInHandLeaves(&window, ExamInHand().StudyId(), [&] { ++told; });
    r.chooseRow(0);
    r.click("RzBitBtn9");
    QVERIFY(ExamInHand().Held().Accession == QStringLiteral("W1"));
    QCOMPARE(r.form->N_sj->toPlainText(), QStringLiteral("胃窦黏膜充血"));
    QCOMPARE(told, 0);

    r.prompts.shown.clear();
    r.chooseRow(1);
    r.click("RzBitBtn9");
    QCOMPARE(r.prompts.texts(), QStringList{QStringLiteral("设置成功")});
    QCOMPARE(r.marks(QStringLiteral("W1")), QStringLiteral("00 胃镜一室"));
    QCOMPARE(sdtest::QueryColumn(r.site.db(),
                                 QStringLiteral("SELECT 内镜所见 FROM 检查信息 WHERE 档案号 = 'W1'"), {},
                                 QStringLiteral("内镜所见")),
             QStringList{QStringLiteral("胃窦黏膜充血")});
    QVERIFY(ExamInHand().Held().IsEmpty());
    QCOMPARE(told, 1);
    QVERIFY(!EditAllowed());
    QVERIFY(!r.form->SaveInfo->isEnabled());
    QVERIFY(r.form->N_sj->toPlainText().isEmpty());
    QCOMPARE(r.label("lbl_CapName"), QString());
    // Nothing typed now lands anywhere: the save is refused, W1 unchanged.
    r.form->N_sj->setPlainText(QStringLiteral("不该写入"));
    QVERIFY(!r.form->SaveInfoExecute());
    QCOMPARE(sdtest::QueryColumn(r.site.db(),
                                 QStringLiteral("SELECT 内镜所见 FROM 检查信息 WHERE 档案号 = 'W1'"), {},
                                 QStringLiteral("内镜所见")),
             QStringList{QStringLiteral("胃窦黏膜充血")});
    QString error;
    const int w1 = StudyIdOfAccession(r.site.db(), QStringLiteral("W1"));
    QVERIFY2(TakeStudyMarks(r.site.db(), w1, QStringLiteral("胃镜二室"), false, true, nullptr, &error),
             qPrintable(error));
}

// A save that fails keeps the examination in hand with its marks and what was typed; one another room
// took meanwhile is let go here with a message naming that room, whose marks stay.
void TestMainformDayList::clearingStopsWhereTheSaveFails() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY(dm && dm->Created());
    r.listTwoOfThisRoom();
    r.chooseRow(1);
    r.click("btscap_Write");
    QVERIFY(ExamInHand().Held().Accession == QStringLiteral("W1"));
    r.form->N_sj->setPlainText(QStringLiteral("未保存的所见"));
    QVERIFY(QSqlQuery(r.site.db()).exec(QStringLiteral("DROP TABLE 检查日志")));
    r.prompts.shown.clear();
    r.click("RzBitBtn9");
    QVERIFY(!r.prompts.sawText(QStringLiteral("设置成功")));
    QVERIFY(ExamInHand().Held().Accession == QStringLiteral("W1"));
    QCOMPARE(r.marks(QStringLiteral("W1")), QStringLiteral("01 胃镜一室"));
    QCOMPARE(r.form->N_sj->toPlainText(), QStringLiteral("未保存的所见"));
    QVERIFY(EditAllowed());

    // Another room took W1 meanwhile: the text typed can no longer be saved there; dropped, W1 goes.
    QVERIFY(QSqlQuery(r.site.db())
                .exec(QStringLiteral(
                    "UPDATE 检查信息 SET LastEditRoom = '胃镜二室', WeriteReportStatus = 1 WHERE "
                    "档案号 = 'W1'")));
    r.prompts.shown.clear();
    r.prompts.buttonAnswers = {QMessageBox::Yes};
    r.click("RzBitBtn9");
    QVERIFY(r.prompts.sawText(QStringLiteral("是否放弃这些修改并继续")));
    QVERIFY2(r.prompts.sawText(QStringLiteral("已被胃镜二室取得")), qPrintable(r.prompts.texts().join('|')));
    QVERIFY(ExamInHand().Held().IsEmpty());
    QCOMPARE(r.marks(QStringLiteral("W1")), QStringLiteral("01 胃镜二室"));
}

// A room that ended without quitting starts with none of its marks; the other rooms' stay.
void TestMainformDayList::startingAgainHoldsNothing() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY(dm && dm->Created());
    r.addExam(QStringLiteral("W1"), QStringLiteral("甲"), QStringLiteral("胃镜一室"), 1, 1);
    r.addExam(QStringLiteral("W2"), QStringLiteral("乙"), QStringLiteral("胃镜一室"), 0, 1);
    r.addExam(QStringLiteral("W3"), QStringLiteral("丙"), QStringLiteral("胃镜二室"), 1, 1);
    sessionValues().StartExamType.clear();
    r.form->FormShow();
    QCOMPARE(r.marks(QStringLiteral("W1")) + QLatin1Char('|') + r.marks(QStringLiteral("W2")) +
                 QLatin1Char('|') + r.marks(QStringLiteral("W3")),
             QStringLiteral("00 胃镜一室|00 胃镜一室|11 胃镜二室"));
}

// The fixed display titles two columns, the site's GridShow rows the ones that would show their
// database names; a column neither titles keeps its name.
void TestMainformDayList::everyColumnHasATitle() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY(dm && dm->Created());
    QVERIFY(QSqlQuery(r.site.db())
                .exec(QStringLiteral("INSERT INTO GridShow (ClassTitle, Show, FieldName, Alias, DisplayOrder, "
                                     "DisplayWidth) VALUES ('当日列表', 1, '档案号', '不用的标题', 9, 0)")));
    r.listTwoOfThisRoom();
    auto* grid = r.form->findChild<QTableView*>(QStringLiteral("DBGrid1"));
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(titles, (QStringList{"流水号", "姓名", "检查号", "内部编号", "性别", "年龄", "检查日期", "已报告",
                                  "打印次数", "采集状态", "写报告状态"}));
}

// "写" opens the examination of the row clicked and marked, also after the list was read again
// (which moves the list's cursor), and refuses one whose row is gone.
void TestMainformDayList::writeOpensTheRowClicked() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY(dm && dm->Created());
    r.listTwoOfThisRoom();
    r.chooseRow(1);
    QCOMPARE(r.form->ChosenAccession, QStringLiteral("W1"));
    r.click("RzBitBtn8"); // the list is read again: its cursor is on the first row (W2)
    r.click("btscap_Write");
    QCOMPARE(ExamInHand().Held().Accession, QStringLiteral("W1"));
    QCOMPARE(dm->PatiengQry.AsString(QStringLiteral("姓名")), QStringLiteral("甲"));
    QCOMPARE(r.marks(QStringLiteral("W1")), QStringLiteral("01 胃镜一室"));
    QCOMPARE(r.marks(QStringLiteral("W2")), QStringLiteral("00 胃镜一室"));
    QVERIFY(!ExamInHand().Opening());

    // The row chosen is deleted elsewhere before "写+采": refused, W1 stays in hand.
    r.chooseRow(0);
    QCOMPARE(r.form->ChosenAccession, QStringLiteral("W2"));
    QVERIFY(QSqlQuery(r.site.db()).exec(QStringLiteral("DELETE FROM 检查信息 WHERE 档案号 = 'W2'")));
    r.click("btscap_WC");
    QVERIFY(r.prompts.sawText(QStringLiteral("没有找到要打开的病例。")));
    QCOMPARE(ExamInHand().Held().Accession, QStringLiteral("W1"));
    QCOMPARE(dm->PatiengQry.AsString(QStringLiteral("姓名")), QStringLiteral("甲"));
}

// The type comes from the station's row during the first showing; the list must be read for it,
// not for the empty type the program starts with.
void TestMainformDayList::firstShowingListsTheRoomsExamsOfItsType() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY(dm && dm->Created());
    QVERIFY(QSqlQuery(r.site.db()).exec(QStringLiteral("UPDATE 系统设置 SET 默认检查类型 = '胃镜'")));
    r.addExam(QStringLiteral("W1"), QStringLiteral("甲"), QStringLiteral("胃镜一室"), 0, 0);
    r.addExam(QStringLiteral("W2"), QStringLiteral("乙"), QStringLiteral("胃镜二室"), 0, 0);
    examTypeValues().CurrentExamType.clear();
    sessionValues().StartExamType.clear(); // the constructor took it from this test's arguments
    r.form->FormShow();
    QCOMPARE(examTypeValues().CurrentExamType, QStringLiteral("胃镜"));
    QCOMPARE(r.label("LAB_TodayPatientConter"), QStringLiteral("今日已检 1 例"));
}

void TestMainformDayList::markButtonsActOnTheChosenRowOnly() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY(dm && dm->Created());
    r.listTwoOfThisRoom();
    QCOMPARE(r.label("LAB_TodayPatientConter"), QStringLiteral("今日已检 2 例"));

    // No row chosen yet: the buttons mark nothing and each says why.
    for (const char* b : {"btscap_CAp", "btscap_Write", "btscap_WC", "RzBitBtn9"})
        r.click(b);
    QCOMPARE(r.prompts.texts(), QStringList(4, QStringLiteral("请先在当日列表中选择一个病人")));
    r.prompts.shown.clear();
    QCOMPARE(r.marks(QStringLiteral("W1")) + r.marks(QStringLiteral("W2")),
             QStringLiteral("00 胃镜一室00 胃镜一室"));

    // The newest is listed first; "采" on it makes it the capture examination.
    r.chooseRow(0);
    QCOMPARE(r.form->ChosenAccession, QStringLiteral("W2"));
    r.click("btscap_CAp");
    QCOMPARE(r.marks(QStringLiteral("W2")), QStringLiteral("10 胃镜一室"));
    QCOMPARE(r.label("lbl_CapName"), QStringLiteral("乙"));
    QCOMPARE(CurrentCapPatient().archiveNo, QStringLiteral("W2"));

    // Another room took W1 since the list was read: "写+采" on the stale row is refused.
    QSqlQuery(r.site.db())
        .exec(QStringLiteral(
            "UPDATE 检查信息 SET LastEditRoom = '胃镜二室', WeriteReportStatus = 1 WHERE 档案号 = 'W1'"));
    r.chooseRow(1);
    r.click("btscap_WC");
    QVERIFY(r.prompts.sawText(QStringLiteral("要打开的病人正在被胃镜二室编辑,无法打开!")));
    QCOMPARE(r.marks(QStringLiteral("W1")), QStringLiteral("01 胃镜二室"));
    QCOMPARE(r.label("LAB_TodayPatientConter"), QStringLiteral("今日已检 1 例"));

    // "非采写" on the capture examination: the capture label empties.
    r.prompts.shown.clear();
    r.chooseRow(0);
    r.click("RzBitBtn9");
    QCOMPARE(r.prompts.texts(), QStringList{QStringLiteral("设置成功")});
    QCOMPARE(r.marks(QStringLiteral("W2")), QStringLiteral("00 胃镜一室"));
    QCOMPARE(r.label("lbl_CapName"), QString());
    QCOMPARE(r.label("lbl_CapImgcont"), QStringLiteral("0"));
}

void TestMainformDayList::internalNumberGoesDownFromTheStoredValue() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY(dm && dm->Created());
    r.addExam(QStringLiteral("W1"), QStringLiteral("甲"), QStringLiteral("胃镜一室"), 0, 0);
    r.form->TodayLstExecute();
    auto* grid = r.form->findChild<QTableView*>(QStringLiteral("DBGrid1"));
    auto stored = [&] {
        QSqlQuery q(r.site.db());
        return q.exec(QStringLiteral("SELECT 内部编号 FROM 检查信息")) && q.next() ? q.value(0) : QVariant();
    };
    auto listed = [&] {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("内部编号"))
                return grid->model()->index(0, c).data().toString();
        return QString();
    };
    auto* entry = r.form->findChild<QAction*>(QStringLiteral("N11"));
    QVERIFY(entry);
    QCOMPARE(entry->text(), QStringLiteral("内部编号减1"));

    // Without a selected row: nothing.
    QCOMPARE(stored().toInt(), 0);
    grid->clearSelection();
    entry->trigger();
    QCOMPARE(stored().toInt(), 0);

    // The chosen row stays selected across the reload that follows each use.
    r.chooseRow(0);
    grid->selectRow(0);
    entry->trigger();
    entry->trigger();
    QCOMPARE(stored().toInt(), -2);
    QCOMPARE(listed(), QStringLiteral("-2"));

    // Another room changed the number after this list was read: the stored value goes down, not the
    // listed one.
    QVERIFY(QSqlQuery(r.site.db()).exec(QStringLiteral("UPDATE 检查信息 SET 内部编号 = 5")));
    entry->trigger();
    QCOMPARE(stored().toInt(), 4);
    QCOMPARE(listed(), QStringLiteral("4"));
}

QTEST_MAIN(TestMainformDayList)
#include "test_mainform_daylist.moc"
