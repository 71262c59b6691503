// The main window's record search: the search with the site's configured columns, sorting by a
// title, and opening a hit for work, refused when another room holds it.
#include "core/capturepatient.h"
#include "core/examinhand.h"
#include "core/db/schema.h"
#include "core/dm.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "dbfixture.h"
#include "mainformpeers.h"
#include "mainstation.h"
#include "patients/studyopen.h"
#include "shell/mainwindow/mainform.h"
#include "shell/mainwindow/mainpeers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>
#include <memory>

namespace {

// Adds a room name, two permitted types and list helpers to the shared main station. Studies are
// inserted straight into the database, while the list is read back through the grid's model, so
// the tests compare what the user sees and not what a query returns.
struct Station : sdtest::MainStation {
    explicit Station(const QString& engine) : MainStation(engine) {
        mainSettings().ThisRoomName = QStringLiteral("胃镜一室");
        stationValues().PermittedExamTypes = {QStringLiteral("胃镜"), QStringLiteral("肠镜")};
    }
    // The number is used three times: as the end of the patient's name, as 档案号 and as the last
    // part of the folder. add("W2", "胃镜二室", 1, 0, 9) gives 病人W2 with the write mark set, not
    // printed, examined today at 09:00, in \2026\01\01\W2. The date in the folder is fixed and
    // does not follow the examination date.
    void add(const QString& accnu, const QString& room, int write, int printed, int hour) {
        sdtest::AddStudy(site.db(), QStringLiteral("病人") + accnu,
                         {{QStringLiteral("档案号"), accnu},
                          {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                          {QStringLiteral("LastEditRoom"), room},
                          {QStringLiteral("WeriteReportStatus"), write},
                          {QStringLiteral("ReportState"), printed},
                          {QStringLiteral("ImageDir"), QStringLiteral("\\2026\\01\\01\\") + accnu},
                          {QStringLiteral("检查日期"), QDateTime(QDate::currentDate(), QTime(hour, 0))}});
    }
    QString marks(const QString& accnu) { return sdtest::StudyMarks(site.db(), accnu); }
    QTableView* grid() { return form->findChild<QTableView*>(QStringLiteral("DBG_PRS")); }
    // Compares the start of the title because a sorted column carries an arrow: "检查号" still finds
    // "检查号↑". The first match from the left wins, and -1 means no such column.
    int column(const QString& title) {
        for (int c = 0; c < grid()->model()->columnCount(); ++c)
            if (grid()->model()->headerData(c, Qt::Horizontal).toString().startsWith(title))
                return c;
        return -1;
    }
    QString cell(int row, const QString& title) {
        return grid()->model()->index(row, column(title)).data().toString();
    }
    // Keeps the order of the rows on screen. So a position in this list is also a row number for
    // cell() and doubleClick(), and comparing the whole list checks a sort.
    QStringList accessions() {
        QStringList out;
        for (int r = 0; r < grid()->model()->rowCount(); ++r)
            out << cell(r, QStringLiteral("检查号"));
        return out;
    }
    // The handler takes no row, so the current index is set before it is called. The row is looked
    // up each time because a sort moves the studies; the number must be in the list, as indexOf
    // gives -1 otherwise.
    void doubleClick(const QString& accnu) {
        const int row = accessions().indexOf(accnu);
        grid()->setCurrentIndex(grid()->model()->index(row, 0));
        form->DBG_PRSDblClick();
    }

};

} // namespace

// Two of the tests run once per database engine through their _data functions. The capture count
// test has none and names its engine itself.
class TestMainformRecordSearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs this with the test by the _data ending of its name. Renaming one without the
    // other would leave QFETCH in the test without its engine column.
    void searchSortAndOpen_data() { sdtest::addEngineRows(); }
    void searchSortAndOpen();
    void captureCountFollowsTheFolderBroughtIn();
    void aFailedSearchIsSaid_data() { sdtest::addEngineRows(); }
    void aFailedSearchIsSaid();
};

// One station is carried through the whole test: the search fills the list, the title clicks
// reorder it, and the double clicks open from it. A step moved or removed changes what the later
// ones start from.
void TestMainformRecordSearch::searchSortAndOpen() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    st.add(QStringLiteral("W1"), QStringLiteral("胃镜一室"), 0, 1, 8);
    st.add(QStringLiteral("W2"), QStringLiteral("胃镜二室"), 1, 0, 9);
    // W3 names another room too, but its write mark is 0. Together with W2 it shows that the mark,
    // not the room name alone, decides the refusal.
    st.add(QStringLiteral("W3"), QStringLiteral("胃镜三室"), 0, 0, 10);

    st.form->LoadRecordSearchSettings();
    auto* type = st.form->findChild<QComboBox*>(QStringLiteral("cbx_prs_ExamType"));
    QCOMPARE(type->count(), 3); // the station's types and "不限"
    // The preselected type is the one the three studies carry, so the search below finds 3 without
    // any choice being made.
    QCOMPARE(type->currentText(), QStringLiteral("胃镜"));
    st.form->findChild<QPushButton*>(QStringLiteral("bt_prs_Select"))->click();
    QCOMPARE(st.form->findChild<QLabel*>(QStringLiteral("pas_statepanel"))->text(),
             QStringLiteral("共检索到了3条记录"));
    // The site's configured columns with their titles; the print state in words.
    QCOMPARE(st.grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("检查号"));
    // No title has been clicked yet, so the test does not assume where W1 stands.
    const int w1 = st.accessions().indexOf(QStringLiteral("W1"));
    QCOMPARE(st.cell(w1, QStringLiteral("打印")), QStringLiteral("已打印"));
    // Any row other than W1's will do, since W2 and W3 are both unprinted: row 1 if W1 is in row
    // 0, otherwise row 0.
    QCOMPARE(st.cell(w1 == 0 ? 1 : 0, QStringLiteral("打印")), QStringLiteral("未打印"));
    QVERIFY(st.pf.read(QStringLiteral("VQset.ini")).contains("[检查记录查询]"));

    // One title: ascending, descending, ascending; the arrow follows.
    const int accCol = st.column(QStringLiteral("检查号"));
    st.form->DBG_PRSTitleClick(accCol);
    QCOMPARE(st.accessions(), (QStringList{"W1", "W2", "W3"}));
    QCOMPARE(st.grid()->model()->headerData(accCol, Qt::Horizontal).toString(), QStringLiteral("检查号↑"));
    st.form->DBG_PRSTitleClick(accCol);
    QCOMPARE(st.accessions(), (QStringList{"W3", "W2", "W1"}));
    QCOMPARE(st.grid()->model()->headerData(accCol, Qt::Horizontal).toString(), QStringLiteral("检查号↓"));
    // Sorting by the name takes the arrow off the number column. Going back to that column then
    // starts ascending again, although its last order was descending.
    st.form->DBG_PRSTitleClick(st.column(QStringLiteral("姓名")));
    QCOMPARE(st.grid()->model()->headerData(accCol, Qt::Horizontal).toString(), QStringLiteral("检查号"));
    st.form->DBG_PRSTitleClick(accCol);
    QCOMPARE(st.accessions(), (QStringList{"W1", "W2", "W3"}));

    // Another room writes W2: refused with its name, nothing changes.
    st.doubleClick(QStringLiteral("W2"));
    QVERIFY(st.prompts.sawText(QStringLiteral("此病人无法打开，原因:要打开的病人正在被胃镜二室编辑,无法打开!")));
    // W2 was added with write = 1 and reads "01", so the second digit is the write mark. The
    // refused opening has neither set the first digit nor replaced the room.
    QCOMPARE(st.marks(QStringLiteral("W2")), QStringLiteral("01 胃镜二室"));
    QVERIFY(!EditAllowed());

    // W3 opens for work here: both marks taken by this room, the record in the fields.
    st.prompts.shown.clear();
    st.doubleClick(QStringLiteral("W3"));
    QVERIFY2(st.prompts.shown.isEmpty(), qPrintable(st.prompts.texts().join(QLatin1Char('|'))));
    QCOMPARE(st.marks(QStringLiteral("W3")), QStringLiteral("11 胃镜一室"));
    QVERIFY(EditAllowed());
    QCOMPARE(qobject_cast<QLineEdit*>(st.form->fieldForColumn(QStringLiteral("档案号")))->text(),
             QStringLiteral("W3"));
    // The opened study must be the same in the form, in the capture patient and in the examination
    // in hand, and the folder is handed on as stored, with its backslashes.
    QCOMPARE(st.form->ChosenAccession, QStringLiteral("W3"));
    QCOMPARE(CurrentCapPatient().archiveNo, QStringLiteral("W3"));
    QVERIFY(!st.form->SaveInfo->isEnabled());
    QCOMPARE(ExamInHand().Folder(), QStringLiteral("\\2026\\01\\01\\W3"));
}

// "写+采" on an examination whose folder is only on the server: the capture mark counts the empty
// local folder, then the opening copies the folder in, and the count follows the strip.
void TestMainformRecordSearch::captureCountFollowsTheFolderBroughtIn() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    // Station::add is not used because this study needs a LastEditDate of now, and it leaves out
    // the examination date and both status values.
    sdtest::AddStudy(st.site.db(), QStringLiteral("病人W4"),
                     {{QStringLiteral("档案号"), QStringLiteral("W4")},
                      {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                      {QStringLiteral("LastEditRoom"), QStringLiteral("胃镜一室")},
                      {QStringLiteral("LastEditDate"), QDateTime::currentDateTime()},
                      {QStringLiteral("ImageDir"), QStringLiteral("\\2026\\01\\01\\W4")}});
    // The two pictures are written below server and nothing below images, so a local file or a
    // count of 2 can come only from the copying.
    for (const char* name : {"server/2026/01/01/W4/W1[n1].jpg", "server/2026/01/01/W4/W2[n2].jpg"})
        st.pf.write(QString::fromUtf8(name), QByteArray("\xff\xd8\xff\xd9"));
    st.form->TodayLstExecute();
    // The click chooses the study and the capture button then works on the chosen one, so the
    // order matters. Row 0 is W4, the one study in the database.
    st.form->DBGrid1CellClick(st.form->findChild<QTableView*>(QStringLiteral("DBGrid1"))->model()->index(0, 0));
    QCOMPARE(st.form->ChosenAccession, QStringLiteral("W4"));
    st.form->btscap_WCClick();
    QCOMPARE(CurrentCapPatient().archiveNo, QStringLiteral("W4"));
    QVERIFY(QFile::exists(st.pf.file(QStringLiteral("images/2026/01/01/W4/W1[n1].jpg"))));
    QCOMPARE(st.form->findChild<QLabel*>(QStringLiteral("lbl_CapImgcont"))->text(), QStringLiteral("2"));
}

// The condition lists offer the view's columns only; a search the database refuses says so, and
// the list is emptied.
void TestMainformRecordSearch::aFailedSearchIsSaid() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    st.add(QStringLiteral("W1"), QStringLiteral("胃镜一室"), 0, 1, 8);
    st.form->LoadRecordSearchSettings();
    auto* keys = st.form->findChild<QComboBox*>(QStringLiteral("Cbx_Prs_KeyName"));
    QCOMPARE(keys->findText(QStringLiteral("birthday")), -1);
    QVERIFY(keys->findText(QStringLiteral("姓名")) >= 0);
    auto* search = st.form->findChild<QPushButton*>(QStringLiteral("bt_prs_Select"));
    search->click();
    QCOMPARE(st.grid()->model()->rowCount(), 1);
    QVERIFY(st.prompts.shown.isEmpty());

    // A ticked condition on a column not offered (a name of the list the view lacks) refuses the
    // search by its name; nothing is listed under a filter that is not applied.
    st.form->findChild<QCheckBox*>(QStringLiteral("Check_Prs_KeyName"))->setChecked(true);
    // Sets the text of the editable box without choosing an entry, which is how a name missing
    // from the list can get into the condition.
    keys->setEditText(QStringLiteral("birthday"));
    st.form->findChild<QComboBox*>(QStringLiteral("cbx_prs_KeyValue"))
        ->setEditText(QStringLiteral("1990-01-01"));
    search->click();
    QCOMPARE(st.prompts.shown.size(), 1);
    QVERIFY2(st.prompts.texts().value(0).startsWith(QStringLiteral("关键字1的列“birthday”不是能查询的列")),
             qPrintable(st.prompts.texts().value(0)));
    QCOMPARE(st.grid()->model()->rowCount(), 0);
    QVERIFY(st.form->findChild<QLabel*>(QStringLiteral("pas_statepanel"))->text().isEmpty());
    // The name "birthday" stays in the box. With the tick removed it must no longer count, and the
    // same search finds W1 again.
    st.form->findChild<QCheckBox*>(QStringLiteral("Check_Prs_KeyName"))->setChecked(false);
    st.prompts.shown.clear();
    search->click();
    QCOMPARE(st.grid()->model()->rowCount(), 1);
    QVERIFY(st.prompts.shown.isEmpty());

    QSqlQuery q(st.site.db());
    // Now the statement itself fails in the database, not the check of the conditions. This step
    // stands last because no search can succeed after it.
    QVERIFY(q.exec(QStringLiteral("DROP VIEW 检查档案")));
    search->click();
    QCOMPARE(st.prompts.shown.size(), 1);
    QVERIFY2(st.prompts.texts().value(0).startsWith(QStringLiteral("检查记录查询失败: ")),
             qPrintable(st.prompts.texts().value(0)));
    // The text must be longer than its fixed beginning, so a reason has to follow it.
    QVERIFY(st.prompts.texts().value(0).size() > QStringLiteral("检查记录查询失败: ").size());
    QCOMPARE(st.grid()->model()->rowCount(), 0);
    QVERIFY(st.form->findChild<QLabel*>(QStringLiteral("pas_statepanel"))->text().isEmpty());
}

QTEST_MAIN(TestMainformRecordSearch)
#include "test_mainform_recordsearch.moc"
