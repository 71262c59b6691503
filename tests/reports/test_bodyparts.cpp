// Body parts on 脏器列表: the picker's list with and without the type filter, checking names from
// a 检查部位 text, the codes handed on, and the editor's rows by their key with exact fees.
#include "core/dm.h"
#include "dbfixture.h"
#include "reports/templates/bodyparts.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

// Runs the body part functions against a site database on each engine, and the text-only ones
// against fixed tables. Rows are seeded through addPart, which goes through AddBodyPart, so the
// adding path is exercised along the way; it hands back the new row's id, or 0 after logging the
// error, and the tests check that as a truth value. The editor test keeps the ids, because changes
// and deletions go by id and not by name. Matching names, joining codes and reading fees and
// orders need no database.
int addPart(QSqlDatabase db, const QString& name, const QString& type, const QString& code, int order,
            const QString& fee = QStringLiteral("10")) {
    QString error;
    // The editor's boxes go in as texts in the order name, fee, code, order; the type is passed
    // apart from them.
    const int id = AddBodyPart(db, {name, fee, code, QString::number(order)}, type, &error);
    if (id == 0)
        qWarning() << error;
    return id;
}

} // namespace

class TestBodyParts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listAndCodes_data() { sdtest::addEngineRows(); }
    void listAndCodes();
    void namesChecked_data();
    void namesChecked();
    void joinedTexts_data();
    void joinedTexts();
    void editorRows_data() { sdtest::addEngineRows(); }
    void editorRows();
    void feeAndOrderBoxes_data();
    void feeAndOrderBoxes();
};

void TestBodyParts::listAndCodes() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf, false);
    QSqlDatabase db = site.db();
    QVERIFY(addPart(db, QStringLiteral("胃窦"), QStringLiteral("胃镜"), QStringLiteral("W1"), 2));
    // Added second but with order 1, so the picker's list has to put it ahead of 胃窦.
    QVERIFY(addPart(db, QStringLiteral("食管"), QStringLiteral("胃镜"), QStringLiteral("W2"), 1));
    // The same name under two types, and once more in other letters' case.
    QVERIFY(addPart(db, QStringLiteral("活检 Biopsy"), QStringLiteral("肠镜"), QStringLiteral("C9"), 3));
    QVERIFY(addPart(db, QStringLiteral("活检 Biopsy"), QStringLiteral("胃镜"), QStringLiteral("W9"), 4));
    QVERIFY(addPart(db, QStringLiteral("活检 BIOPSY"), QStringLiteral("胃镜"), QString(), 5));
    // Written with plain SQL because AddBodyPart refuses an empty name. Its index 0 would put it
    // at the head of the list if the list did not leave it out.
    QSqlQuery(db).exec(QStringLiteral("INSERT INTO 脏器列表 (脏器, 检查类型, DisPlayIndex) VALUES ('', '胃镜', 0)"));

    bool ok = false;
    // Six rows give three names: the nameless one is dropped, and the rows with order 4 and 5
    // repeat the name at order 3, one of them only in other letter case.
    QCOMPARE(LoadBodyParts(db, false, QString(), &ok),
             (QStringList{QStringLiteral("食管"), QStringLiteral("胃窦"), QStringLiteral("活检 Biopsy")}));
    QVERIFY(ok);
    QCOMPARE(LoadBodyParts(db, true, QStringLiteral("肠镜")), QStringList{QStringLiteral("活检 Biopsy")});
    // The filter on and a type without items: an empty list.
    QVERIFY(LoadBodyParts(db, true, QStringLiteral("十二指肠镜"), &ok).isEmpty());
    // An empty list is still a successful read; ok tells it apart from a failed one.
    QVERIFY(ok);

    // The code of the current type's row, else of the first row of the name.
    QCOMPARE(ReadOrganCodeOn(db, QStringLiteral("活检 Biopsy"), QStringLiteral("胃镜")), QStringLiteral("W9"));
    QCOMPARE(ReadOrganCodeOn(db, QStringLiteral("活检 Biopsy"), QStringLiteral("肠镜")), QStringLiteral("C9"));
    // No row has this type, so the 肠镜 row answers: it was added first and has order 3 against 4.
    QCOMPARE(ReadOrganCodeOn(db, QStringLiteral("活检 Biopsy"), QStringLiteral("十二指肠镜")), QStringLiteral("C9"));
    QCOMPARE(ReadOrganCodeOn(db, QStringLiteral("没有"), QStringLiteral("胃镜")), QString());
}

void TestBodyParts::namesChecked_data() {
    QTest::addColumn<QString>("names");
    QTest::addColumn<QList<int>>("checked");
    // Items: 0 a, 1 b c, 2 d, 3 b, 4 c
    QTest::newRow("a name with a blank") << "a|b c|d" << QList<int>{0, 1, 2};
    // Items 3 and 4 are the halves "b" and "c". They would be checked as well if names were split
    // at blanks and not only at the bar.
    QTest::newRow("halves are no names") << "b c" << QList<int>{1};
    // " A " is trimmed and matches "a" in spite of its case, " b " matches item 3, and the blank
    // piece behind the last bar matches nothing.
    QTest::newRow("blanks around pieces") << " A | b | " << QList<int>{0, 3};
    QTest::newRow("empty") << "" << QList<int>{};
}

void TestBodyParts::namesChecked() {
    QFETCH(QString, names);
    QFETCH(QList<int>, checked);
    const QStringList items = {QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d"), QStringLiteral("b"),
                               QStringLiteral("c")};
    QCOMPARE(CheckPartsByName(items, names), checked);
}

void TestBodyParts::joinedTexts_data() {
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("joined");
    QTest::newRow("all given") << QStringList{"W1", "W2", "W3"} << "W1|W2|W3";
    // An empty code goes together with its bar. The codes therefore no longer line up with the
    // names by position: 甲|乙|丙 stands beside W2|W3.
    QTest::newRow("first empty") << QStringList{"", "W2", "W3"} << "W2|W3";
    QTest::newRow("middle empty") << QStringList{"W1", "", "W3"} << "W1|W3";
    QTest::newRow("none given") << QStringList{"", "", ""} << "";
}

void TestBodyParts::joinedTexts() {
    QFETCH(QStringList, codes);
    QFETCH(QString, joined);
    const PickedBodyParts p = JoinPickedBodyParts({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}, codes);
    QCOMPARE(p.names, QStringLiteral("甲|乙|丙"));
    QCOMPARE(p.codes, joined);
}

void TestBodyParts::editorRows() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf, false);
    QSqlDatabase db = site.db();
    const int a = addPart(db, QStringLiteral("胃窦"), QStringLiteral("胃镜"), QStringLiteral("W1"), 2,
                          QStringLiteral("123.45"));
    const int b = addPart(db, QStringLiteral("胃窦"), QStringLiteral("肠镜"), QStringLiteral("C1"), 1,
                          QStringLiteral("0.1"));
    QVERIFY(a && b);

    bool ok = false;
    QList<BodyPartRecord> rows = LoadBodyPartRows(db, false, QString(), &ok);
    QVERIFY(ok);
    QCOMPARE(rows.size(), 2);
    // Row 0 is the part added first, although the other one has the lower order. The picker's list
    // sorts by order; the editor's rows do not.
    QCOMPARE(rows.at(0).fee, QStringLiteral("123.45"));
    // The fee was entered as 0.1 and is read back with two places.
    QCOMPARE(rows.at(1).fee, QStringLiteral("0.10"));
    QCOMPARE(LoadBodyPartRows(db, true, QStringLiteral("肠镜")).size(), 1);

    // Two rows alike but for their type: "修改" changes the chosen one only (and files it under
    // the current type).
    QString error;
    QVERIFY2(UpdateBodyPart(db, b, {QStringLiteral("胃窦活检"), QStringLiteral("88"), QStringLiteral("C2"), QStringLiteral("5")},
                            QStringLiteral("胃镜"), &error),
             qPrintable(error));
    rows = LoadBodyPartRows(db, false, QString());
    QCOMPARE(rows.at(0).name, QStringLiteral("胃窦"));
    QCOMPARE(rows.at(0).fee, QStringLiteral("123.45"));
    QCOMPARE(rows.at(1).name, QStringLiteral("胃窦活检"));
    QCOMPARE(rows.at(1).fee, QStringLiteral("88.00"));
    QCOMPARE(rows.at(1).examType, QStringLiteral("胃镜"));
    QCOMPARE(rows.at(1).order, 5);

    // A fee or order that is no number writes nothing.
    QVERIFY(!UpdateBodyPart(db, a, {QStringLiteral("x"), QStringLiteral("12,5"), QString(), QString()},
                            QStringLiteral("胃镜"), &error));
    QVERIFY(!AddBodyPart(db, {QStringLiteral("x"), QStringLiteral("5"), QString(), QStringLiteral("1.5")},
                         QStringLiteral("胃镜"), &error));
    // Here the missing name alone is the reason: the fee is valid, and an empty order box counts
    // as 0.
    QVERIFY(!AddBodyPart(db, {QString(), QStringLiteral("5"), QString(), QString()}, QStringLiteral("胃镜"), &error));
    QCOMPARE(LoadBodyPartRows(db, false, QString()).size(), 2);
    QCOMPARE(LoadBodyPartRows(db, false, QString()).at(0).name, QStringLiteral("胃窦"));

    QVERIFY(DeleteBodyPart(db, a));
    rows = LoadBodyPartRows(db, false, QString());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).id, b);
    // The row was deleted above. An update that meets no row has to report failure, not a silent
    // success.
    QVERIFY(!UpdateBodyPart(db, a, {QStringLiteral("y"), QStringLiteral("1"), QString(), QString()},
                            QStringLiteral("胃镜"), &error));
}

void TestBodyParts::feeAndOrderBoxes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fee"); // empty: refused
    QTest::newRow("whole") << "200" << "200.00";
    QTest::newRow("one place") << "12.5" << "12.50";
    QTest::newRow("two places") << " 0.35 " << "0.35";
    // A third place is refused, not rounded to 1.00 or 1.01.
    QTest::newRow("three places") << "1.005" << "";
    QTest::newRow("comma") << "12,5" << "";
    QTest::newRow("negative") << "-1" << "";
    // A general number conversion would read this as 1000; the fee box takes plain digits only.
    QTest::newRow("letters") << "1e3" << "";
}

void TestBodyParts::feeAndOrderBoxes() {
    QFETCH(QString, text);
    QFETCH(QString, fee);
    const std::optional<QString> f = ParseBodyPartFee(text);
    // A refused fee has no value and becomes the empty text that the table expects.
    QCOMPARE(f.value_or(QString()), fee);
    // The fallback -1 keeps a refusal apart from the 0 that an empty box gives.
    QCOMPARE(ParseBodyPartOrder(QString()).value_or(-1), 0);
    QVERIFY(!ParseBodyPartOrder(QStringLiteral("2.5")));
}

QTEST_GUILESS_MAIN(TestBodyParts)
#include "test_bodyparts.moc"
