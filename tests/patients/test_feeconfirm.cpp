// The fee-confirmation window's statements: the configured select list is taken only as a select
// list, and the search fields filter the listed examinations (on both engines).
#include "core/db/record.h"
#include "core/db/schema.h"
#include "core/db/serverconfig.h"
#include "dbfixture.h"
#include "patients/feeconfirm.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

const QDate kDay(2024, 3, 5);

// Examination accnu in room with its items (id, confirmed) on day.
bool addExam(QSqlDatabase db, const QString& accnu, const QString& name, const QString& room, const QDate& day,
             const QList<QPair<QString, bool>>& items) {
    if (sdtest::AddStudy(db, name,
                         {{QStringLiteral("档案号"), accnu},
                          {QStringLiteral("LastEditRoom"), room},
                          {QStringLiteral("LastEditDate"), QDateTime(day, QTime(10, 30))},
                          {QStringLiteral("DocGH"), QStringLiteral("wang")},
                          {QStringLiteral("病人来源"), QStringLiteral("门诊号")}}) < 0)
        return false;
    QSqlQuery q(db);
    for (const auto& [id, confirmed] : items) {
        q.prepare(QStringLiteral("INSERT INTO Inteface_item (accnu, itemid, itemname, feetag, studyid, hbSQDid) "
                                 "VALUES (?, ?, ?, ?, ?, ?)"));
        for (const QVariant& v : QVariantList{accnu, id, QStringLiteral("项目") + id,
                                              confirmed ? QStringLiteral("true") : QStringLiteral("false"),
                                              QStringLiteral("SQ-") + accnu, QStringLiteral("HB-") + accnu})
            q.addBindValue(v);
        if (!q.exec())
            return false;
    }
    return true;
}

QStringList listed(QSqlDatabase db, const FeeConfirmSearch& s) {
    const QString list = UsableFeeConfirmSelectList(ReadServerConfigValue(db, kFeeConfirmListKey));
    const FeeConfirmStatement st = MakeFeeConfirmStatement(list, s);
    QStringList out = sdtest::QueryColumn(db, st.sql, st.values, QStringLiteral("accnu"));
    out.sort();
    return out;
}

} // namespace

class TestFeeConfirm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void selectListIsOnlyASelectList_data();
    void selectListIsOnlyASelectList();
    void viewColumnsAreTheViewsOwn_data() { sdtest::addEngineRows(); }
    void viewColumnsAreTheViewsOwn();
    void searchFilters_data() { sdtest::addEngineRows(); }
    void searchFilters();
};

void TestFeeConfirm::selectListIsOnlyASelectList_data() {
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("used"); // empty: refused
    QTest::newRow("plain") << QStringLiteral("select 超声号, 姓名 as 名字,accnu")
                           << QStringLiteral("select 超声号, 姓名 as 名字, accnu");
    // The key the window reads is added when the list lacks it.
    QTest::newRow("distinct") << QStringLiteral("SELECT DISTINCT a, b") << QStringLiteral("select distinct a, b, accnu");
    // An alias may not take a column's name: the window would read that column from it.
    QTest::newRow("an alias naming the key") << QStringLiteral("select 超声号 as accnu, 姓名") << QString();
    QTest::newRow("an alias naming the key in other case") << QStringLiteral("select 超声号 AS AccNu") << QString();
    QTest::newRow("an alias naming another column") << QStringLiteral("select accnu, 姓名 as 超声号") << QString();
    QTest::newRow("separator") << QStringLiteral("select a; delete from 检查信息") << QString();
    QTest::newRow("comment") << QStringLiteral("select a -- x") << QString();
    QTest::newRow("block comment") << QStringLiteral("select a /* x */") << QString();
    QTest::newRow("from") << QStringLiteral("select a from 检查信息") << QString();
    QTest::newRow("join") << QStringLiteral("select a, b join c") << QString();
    QTest::newRow("union") << QStringLiteral("select a union select b") << QString();
    QTest::newRow("expression") << QStringLiteral("select count(*)") << QString();
    QTest::newRow("keyword as alias") << QStringLiteral("select a as from") << QString();
    QTest::newRow("not a select") << QStringLiteral("delete a") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestFeeConfirm::selectListIsOnlyASelectList() {
    QFETCH(QString, configured);
    QFETCH(QString, used);
    QString why;
    QCOMPARE(UsableFeeConfirmSelectList(configured, &why), used);
    QCOMPARE(why.isEmpty(), !used.isEmpty());
}

// The names no alias may take are exactly the view's columns.
void TestFeeConfirm::viewColumnsAreTheViewsOwn() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QStringList actual = TableColumns(site.db(), QStringLiteral("v_patient_ItemStatus"));
    QStringList listed = FeeConfirmViewColumns();
    for (QStringList* l : {&actual, &listed}) {
        for (QString& n : *l)
            n = n.toLower();
        l->sort();
    }
    QCOMPARE(listed, actual);
}

void TestFeeConfirm::searchFilters() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    QVERIFY(addExam(db, "W1", "张三", "胃镜一室", kDay, {{"A1", true}, {"A2", false}}));
    QVERIFY(addExam(db, "W2", "李四", "胃镜二室", kDay, {{"A1", true}}));
    QVERIFY(addExam(db, "W3", "王五", "胃镜一室", kDay.addDays(-1), {{"A3", false}}));

    // The seeded list runs on the engine and gives one row per examination.
    FeeConfirmSearch s{kDay, kDay, {}, {}, kFeeConfirmAnyRoom, {}, {}};
    QCOMPARE(listed(db, s), QStringList({"W1", "W2"}));
    s.state = QStringLiteral("未完成");
    QCOMPARE(listed(db, s), QStringList({"W1"}));
    s.state = QStringLiteral("完成");
    QCOMPARE(listed(db, s), QStringList({"W2"}));
    s.state.clear();
    s.room = QStringLiteral("胃镜二室");
    QCOMPARE(listed(db, s), QStringList({"W2"}));
    s.room = kFeeConfirmAnyRoom;
    s.start = kDay.addDays(-2); // "三天"
    QCOMPARE(listed(db, s), QStringList({"W1", "W2", "W3"}));
    s.name = QStringLiteral("王五");
    QCOMPARE(listed(db, s), QStringList({"W3"}));
    s.name.clear();
    s.accnu = QStringLiteral("W2");
    s.staff = QStringLiteral("wang");
    QCOMPARE(listed(db, s), QStringList({"W2"}));
    // Values are bound: a quote in a field is a value like any other.
    s.accnu = QStringLiteral("W2' or '1'='1");
    QCOMPARE(listed(db, s), QStringList());

    // The lower list: every item of the examination with its state.
    const FeeConfirmStatement items = MakeFeeConfirmItemsStatement(QStringLiteral("W1"));
    QCOMPARE(sdtest::QueryColumn(db, items.sql, items.values, QStringLiteral("确费状态")), QStringList({"是", "否"}));
    QCOMPARE(sdtest::QueryColumn(db, items.sql, items.values, QStringLiteral("项目编号")), QStringList({"A1", "A2"}));
}

QTEST_MAIN(TestFeeConfirm)
#include "test_feeconfirm.moc"
