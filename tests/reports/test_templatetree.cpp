// The template tree on 模板: root lookup, one level of children, adding, changing and deleting
// nodes, and the memo texts a template gives.
#include "dbfixture.h"
#include "reports/templatetree.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

// Writes the row with plain SQL, past the store, so a test can set up rows or try one the store
// would refuse. Returns the new modid, or -1 when the insert fails; aTypeHasOneRoot counts on that
// -1 for a duplicate root.
int addRow(QSqlDatabase db, int fid, const QString& title, int typeRoot) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO 模板 (fid, 名称, 检查类型) VALUES (?, ?, ?) RETURNING modid"));
    q.addBindValue(fid);
    q.addBindValue(title);
    q.addBindValue(typeRoot);
    if (!q.exec() || !q.next())
        return -1;
    const int id = q.value(0).toInt();
    q.finish();
    return id;
}

// Keeps the order of the nodes, so comparing its result checks the order as well as the titles.
QStringList titles(const QList<TemplateNodeRecord>& nodes) {
    QStringList t;
    for (const auto& n : nodes)
        t << n.title;
    return t;
}

} // namespace

// Qt Test pairs each slot with the slot of the same name plus _data and runs it once per row added
// there, so the two names must change together. The database tests each open their own folder and
// site database; the last two tests call plain functions and need none.
class TestTemplateTree : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rootsAndOneLevelOfChildren_data() { sdtest::addEngineRows(); }
    void rootsAndOneLevelOfChildren();
    void addChangeAndDelete_data() { sdtest::addEngineRows(); }
    void addChangeAndDelete();
    void changesToRowsAnotherRoomDeletedAreRefused_data() { sdtest::addEngineRows(); }
    void changesToRowsAnotherRoomDeletedAreRefused();
    void saveOverAnotherRoomsChangeIsRefusedAndShown_data() { sdtest::addEngineRows(); }
    void saveOverAnotherRoomsChangeIsRefusedAndShown();
    void aTypeHasOneRoot_data() { sdtest::addEngineRows(); }
    void aTypeHasOneRoot();
    void insertedTexts_data();
    void insertedTexts();
    void dictionaryRangeStaysInsideTheText_data();
    void dictionaryRangeStaysInsideTheText();
};

void TestTemplateTree::rootsAndOneLevelOfChildren() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    // The test needs 模板 to start without rows: the top-level list checked below must hold just the
    // three added here.
    SD_SITE_DATABASE(site, engine, pf, false);
    QSqlDatabase db = site.db();
    const int gastro = addRow(db, 0, QStringLiteral("胃镜"), 1);
    const int colon = addRow(db, 0, QStringLiteral("肠镜"), 1);
    // A plain top-level row titled like a type is not its root.
    addRow(db, 0, QStringLiteral("十二指肠镜"), 0);
    // The child lists below are compared in order and expect the rows in the order they are added
    // here.
    const int ulcer = addRow(db, gastro, QStringLiteral("胃溃疡"), 0);
    addRow(db, gastro, QStringLiteral("慢性胃炎"), 0);
    addRow(db, ulcer, QStringLiteral("胃角溃疡"), 0);

    TemplateTreeStore store(db);
    QCOMPARE(store.FindTemplateRoot(QStringLiteral("胃镜")), gastro);
    QCOMPARE(store.FindTemplateRoot(QStringLiteral("肠镜")), colon);
    // 0 means the lookup worked and found no root, here because the row has 检查类型 0; a failed query
    // gives -1 instead.
    QCOMPARE(store.FindTemplateRoot(QStringLiteral("十二指肠镜")), 0);
    bool ok = false;
    // Without a root the tree shows every top-level row, the other types' roots among them.
    QCOMPARE(titles(store.Children(0, &ok)),
             (QStringList{QStringLiteral("胃镜"), QStringLiteral("肠镜"), QStringLiteral("十二指肠镜")}));
    QVERIFY(ok);
    QCOMPARE(titles(store.Children(gastro)),
             (QStringList{QStringLiteral("胃溃疡"), QStringLiteral("慢性胃炎")}));
    QCOMPARE(titles(store.Children(ulcer)), QStringList{QStringLiteral("胃角溃疡")});
    QVERIFY(store.Children(colon).isEmpty());
    // The title is looked up under one parent only: the same title is found below gastro and not
    // below colon.
    QCOMPARE(store.ChildByTitle(gastro, QStringLiteral("慢性胃炎"))->fid, gastro);
    QVERIFY(!store.ChildByTitle(colon, QStringLiteral("慢性胃炎")));

    // Dropping the table makes the next reads fail, so this has to stay at the end of the test.
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("DROP TABLE 模板")));
    QString error;
    QCOMPARE(store.FindTemplateRoot(QStringLiteral("胃镜"), &error), -1);
    QVERIFY(!error.isEmpty());
    // ok is still true from the earlier read of the top level, so the false checked next must have
    // been set by this call.
    store.Children(gastro, &ok);
    QVERIFY(!ok);
}

void TestTemplateTree::addChangeAndDelete() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf, false);
    QSqlDatabase db = site.db();
    const int root = addRow(db, 0, QStringLiteral("胃镜"), 1);
    TemplateTreeStore store(db);
    QString error;
    const int node = store.AddNode(root, QStringLiteral("胃溃疡"), QStringLiteral("胃角见一溃疡。"),
                                   QStringLiteral("胃角溃疡(A1期)"), &error);
    QVERIFY2(node > 0, qPrintable(error));
    // This copy of the row is kept as the state before the change: its version is passed to
    // UpdateNode and later compared with the new one.
    const auto row = store.Row(node);
    QVERIFY(row);
    QCOMPARE(row->fid, root);
    QCOMPARE(row->contentA, QStringLiteral("胃角见一溃疡。"));
    QCOMPARE(row->contentB, QStringLiteral("胃角溃疡(A1期)"));
    QVERIFY(!row->typeRoot);

    // An empty title is stored as typed; the version read goes up with each change.
    qint64 version = -1;
    // The save goes through because the version passed is still the stored one; the new version
    // comes back through the last argument and must match what Row then reads.
    QCOMPARE(store.UpdateNode(node, row->version, QString(), QStringLiteral("新所见"),
                              QStringLiteral("新诊断"), &version),
             TemplateUpdateResult::Updated);
    QCOMPARE(store.Row(node)->title, QString());
    QCOMPARE(store.Row(node)->contentA, QStringLiteral("新所见"));
    QCOMPARE(store.Row(node)->version, version);
    QVERIFY(version > row->version);

    const int child = store.AddNode(node, QStringLiteral("活动期"), QString(), QString());
    QVERIFY(child > 0);
    // A node can go only after its children: the parent is refused while 活动期 exists, and both rows
    // stay. Then the child is deleted, then the parent, and deleting the parent once more gives
    // Failed, as no row is left.
    QCOMPARE(store.DeleteLeaf(node), TemplateDeleteResult::HasChildren);
    QVERIFY(store.Row(node) && store.Row(child));
    QCOMPARE(store.DeleteLeaf(child), TemplateDeleteResult::Deleted);
    QCOMPARE(store.DeleteLeaf(node), TemplateDeleteResult::Deleted);
    QVERIFY(!store.Row(node));
    QCOMPARE(store.DeleteLeaf(node), TemplateDeleteResult::Failed);

    // A failed insert leaves every row as it was.
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("DROP TABLE 模板")));
    // AddNode reports failure as 0, unlike FindTemplateRoot with its -1, so callers test for an id
    // above 0.
    QCOMPARE(store.AddNode(root, QStringLiteral("x"), QString(), QString(), &error), 0);
    QVERIFY(!error.isEmpty());
}

// The table is shared by every room: a row deleted by another room after this tree was loaded is
// neither "changed" nor given new children.
void TestTemplateTree::changesToRowsAnotherRoomDeletedAreRefused() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf, false);
    QSqlDatabase db = site.db();
    const int root = addRow(db, 0, QStringLiteral("胃镜"), 1);
    const int gone = addRow(db, root, QStringLiteral("胃溃疡"), 0);
    TemplateTreeStore store(db);
    QCOMPARE(store.DeleteLeaf(gone), TemplateDeleteResult::Deleted); // the other room
    QString error;
    // A missing row must come out as Gone, not as Changed, since there is no stored text left to
    // show.
    QCOMPARE(store.UpdateNode(gone, 0, QStringLiteral("胃溃疡"), QStringLiteral("所见"),
                              QStringLiteral("诊断"), nullptr, nullptr, &error),
             TemplateUpdateResult::Gone);
    QCOMPARE(error, QStringLiteral("模板已被删除。"));
    // Cleared so that the text checked next can only come from AddNode.
    error.clear();
    QCOMPARE(store.AddNode(gone, QStringLiteral("活动期"), QString(), QString(), &error), 0);
    QCOMPARE(error, TemplateParentGoneText());
    QVERIFY(store.Children(gone).isEmpty());
    // Counted in the table itself, because the Children call above passes no ok flag and would not
    // show a failed read.
    QSqlQuery orphans(db);
    QVERIFY(orphans.exec(QStringLiteral("SELECT count(*) FROM 模板 WHERE fid = %1").arg(gone)) && orphans.next());
    QCOMPARE(orphans.value(0).toInt(), 0);
    // The query object lives until the test ends, so its result is closed here, before the store
    // writes on the same connection.
    orphans.finish();
    // The living parent and the top level still take new rows.
    QVERIFY(store.AddNode(root, QStringLiteral("慢性胃炎"), QString(), QString()) > 0);
    // Parent 0 stands for the top level and has no row of its own, so the check for a deleted
    // parent must let it pass.
    QVERIFY(store.AddNode(0, QStringLiteral("十二指肠镜"), QString(), QString()) > 0);
    QCOMPARE(titles(store.Children(root)), QStringList{QStringLiteral("慢性胃炎")});
}

// Two rooms read one node at one version; the second save is refused with the first room's text,
// and only once it has been shown does a save write over it.
void TestTemplateTree::saveOverAnotherRoomsChangeIsRefusedAndShown() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf, false);
    QSqlDatabase db = site.db();
    const int root = addRow(db, 0, QStringLiteral("胃镜"), 1);
    TemplateTreeStore store(db);
    const int node =
        store.AddNode(root, QStringLiteral("胃溃疡"), QStringLiteral("原所见"), QStringLiteral("原诊断"));
    // Both saves below pass this version. The first one moves the stored version on to first,
    // which makes the second one out of date.
    const qint64 read = store.Row(node)->version;
    qint64 first = -1;
    QCOMPARE(store.UpdateNode(node, read, QStringLiteral("胃溃疡A"), QStringLiteral("一室所见"),
                              QStringLiteral("一室诊断"), &first),
             TemplateUpdateResult::Updated);
    TemplateNodeRecord now;
    QString error;
    // The refused save fills now with the stored row, so its version equals first and its texts
    // are those of the first save.
    QCOMPARE(store.UpdateNode(node, read, QStringLiteral("胃溃疡B"), QStringLiteral("二室所见"),
                              QStringLiteral("二室诊断"), nullptr, &now, &error),
             TemplateUpdateResult::Changed);
    QCOMPARE(now.version, first);
    QCOMPARE(now.contentA, QStringLiteral("一室所见"));
    for (const QString& shown :
         {QStringLiteral("胃溃疡A"), QStringLiteral("一室所见"), QStringLiteral("一室诊断")})
        QVERIFY2(error.contains(shown), qPrintable(error));
    // The refused save must have written nothing, so the diagnosis is still the first room's.
    QCOMPARE(store.Row(node)->contentB, QStringLiteral("一室诊断"));
    // The same texts are accepted once now.version is passed, because that is the version stored
    // at this moment.
    QCOMPARE(store.UpdateNode(node, now.version, QStringLiteral("胃溃疡B"), QStringLiteral("二室所见"),
                              QStringLiteral("二室诊断")),
             TemplateUpdateResult::Updated);
    QCOMPARE(store.Row(node)->contentA, QStringLiteral("二室所见"));
}

// The key on the roots: a second root of a type is never made, also not past the store, and a
// renamed type never takes a name that has a root.
void TestTemplateTree::aTypeHasOneRoot() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf, false);
    QSqlDatabase db = site.db();
    TemplateTreeStore store(db);
    QString error;
    // The spaces around the name must be dropped before it is stored, or the next call would add
    // 胃镜 as a second root instead of finding this one.
    QCOMPARE(store.AddTemplateRoot(QStringLiteral(" 胃镜 "), &error), TemplateRootResult::Added);
    QCOMPARE(store.AddTemplateRoot(QStringLiteral("胃镜"), &error), TemplateRootResult::Exists);
    // This insert goes past the store, so the -1 shows that the database itself refuses the second
    // root.
    QCOMPARE(addRow(db, 0, QStringLiteral("胃镜"), 1), -1);
    QCOMPARE(store.AddTemplateRoot(QStringLiteral("肠镜"), &error), TemplateRootResult::Added);
    // Starts as true so that the false checked below must come from the call. A name already taken
    // is not an error: the rename returns true and only moved tells that nothing was renamed.
    bool moved = true;
    QVERIFY2(store.RenameTemplateRoot(QStringLiteral("肠镜"), QStringLiteral("胃镜"), &moved, &error),
             qPrintable(error));
    QVERIFY(!moved);
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM 模板 WHERE 检查类型 = 1")) && q.next());
    // One root for 胃镜 and one for 肠镜: the refused adds and the rename neither added nor removed
    // any.
    QCOMPARE(q.value(0).toInt(), 2);
}

// The texts already in the report are fixed in the test body as "abc" and "xyz", and the
// template's contentB as "B". Appending "def" therefore gives "abcdef" and "xyzB".
void TestTemplateTree::insertedTexts_data() {
    QTest::addColumn<bool>("append");
    QTest::addColumn<QString>("contentA");
    QTest::addColumn<QString>("findings");
    QTest::addColumn<QString>("diagnosis");
    QTest::newRow("replace") << false << QStringLiteral("def") << QStringLiteral("def")
                             << QStringLiteral("B");
    // Replacing with an empty template text clears the findings, while appending an empty one, in
    // the last row, leaves "abc" as it was.
    QTest::newRow("replace with empty findings") << false << QString() << QString() << QStringLiteral("B");
    QTest::newRow("append, no separator")
        << true << QStringLiteral("def") << QStringLiteral("abcdef") << QStringLiteral("xyzB");
    QTest::newRow("append empty keeps the text")
        << true << QString() << QStringLiteral("abc") << QStringLiteral("xyzB");
}

void TestTemplateTree::insertedTexts() {
    QFETCH(bool, append);
    QFETCH(QString, contentA);
    TemplateNodeRecord node;
    node.contentA = contentA;
    node.contentB = QStringLiteral("B");
    const TemplateTexts out =
        InsertTemplateTexts(append, {QStringLiteral("abc"), QStringLiteral("xyz")}, node);
    QTEST(out.findings, "findings");
    QTEST(out.diagnosis, "diagnosis");
}

// The range covers up to four characters and ends at the caret. Caret 10 gives start 6 and length
// 4; caret 2 has only two characters before it, so start stays at 0 and length is 2.
void TestTemplateTree::dictionaryRangeStaysInsideTheText_data() {
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::newRow("start of text") << 0 << 0 << 0;
    QTest::newRow("two characters in") << 2 << 0 << 2;
    QTest::newRow("exactly four") << 4 << 0 << 4;
    QTest::newRow("further in") << 10 << 6 << 4;
}

void TestTemplateTree::dictionaryRangeStaysInsideTheText() {
    QFETCH(int, caret);
    const TextRange r = DictionaryLookupRange(caret);
    QTEST(r.start, "start");
    QTEST(r.length, "length");
}

// Runs the tests under a QCoreApplication, without a display. The moc include after it is needed
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTemplateTree)
#include "test_templatetree.moc"
