// The template tree editor and the template picker on 模板: where added and dropped nodes are
// filed (the tree after reopening matches the one edited), refused moves and deletes, the
// messages, and the picker's levels and sending.
#include "dbfixture.h"
#include "reports/templates/templateeditorform.h"
#include "reports/templates/templatepicker.h"
#include "reports/templatetree.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Inserts straight into the table, past the store and the editor, so a test can also use it as a
// change made elsewhere. Returns the new modid from the RETURNING clause, or -1 when the insert
// fails. The values are bound in the order of the column list.
int addRow(QSqlDatabase db, int fid, const QString& title, int typeRoot, const QString& a = QString(),
           const QString& b = QString()) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO 模板 (fid, 名称, 检查类型, 内容A, 内容B) VALUES (?, ?, ?, ?, ?) RETURNING modid"));
    for (const QVariant& v : QVariantList{fid, title, typeRoot, a, b})
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        return -1;
    const int id = q.value(0).toInt();
    // The id is read before this call, because finish() gives up the result row. Closing the
    // statement keeps it from staying active on the connection while the test goes on to other
    // statements.
    q.finish();
    return id;
}

// Searches all depths for the exact title and returns the first hit, or null. It sees only nodes
// already read into the tree, so a parent has to be selected before its children can be found.
// Titles should be unique within a test's tree.
QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& title) {
    const QList<QTreeWidgetItem*> found = tree->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Selects every node once, so each level is read; then "title<parent" for each node, sorted.
QStringList shape(QTreeWidget* tree) {
    // Each round selects the nodes present at its start, and that reads the level below them. With
    // R2, C, A and A1 nested, round one brings in C, round two A, round three A1, and round four
    // looks below A1.
    for (int round = 0; round < 4; ++round) {
        // Titles, not items: selecting a node reads its children again.
        QStringList all;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            all << (*it)->text(0);
        for (const QString& title : all)
            tree->setCurrentItem(findItem(tree, title));
    }
    QStringList out;
    // A root has nothing after the mark, so the lines read "R1<" and "A1<A". Sorting drops the
    // order among siblings: two equal shapes prove equal parents, not equal order.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        out << (*it)->text(0) + QLatin1Char('<') + ((*it)->parent() ? (*it)->parent()->text(0) : QString());
    out.sort();
    return out;
}

// A modid without a row also gives 0, since the missing first value converts to 0. A result of 0
// therefore proves a top-level row only if the row is known to exist.
int fidOf(QSqlDatabase db, int modid) {
    return sdtest::QueryColumn(db, QStringLiteral("SELECT fid FROM 模板 WHERE modid = ?"), {modid}, QStringLiteral("fid"))
        .value(0)
        .toInt();
}

} // namespace

// Tests with an engine column run once for each database engine, each time on a database of their
// own. The cursor test has no data slot because it works on a bare tree widget.
class TestTemplateEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addChangeAndDelete_data() { sdtest::addEngineRows(); }
    void addChangeAndDelete();
    void saveOverAnotherRoomsChangeShowsIt_data() { sdtest::addEngineRows(); }
    void saveOverAnotherRoomsChangeShowsIt();
    void dropPlaces_data();
    void dropPlaces();
    void moveIntoOwnSubtreeRefused_data() { sdtest::addEngineRows(); }
    void moveIntoOwnSubtreeRefused();
    void dropPlaceFromTheCursor();
    void pickerLevelsAndSending_data() { sdtest::addEngineRows(); }
    void pickerLevelsAndSending();
};

// One long session with a single editor, so the steps build on each other: the child added under
// the ulcer is later renamed and then used for the refused deletion. Moving a step means checking
// which node is selected and which rows exist by then.
void TestTemplateEditor::addChangeAndDelete() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf, false);
    QSqlDatabase db = site.db();
    // Collects the messages the commands show and supplies the button answers, so no real dialog
    // waits for a user.
    sdtest::ScriptedPrompts prompts;
    const int gastro = addRow(db, 0, QStringLiteral("胃镜"), 1);
    addRow(db, 0, QStringLiteral("肠镜"), 1);
    const int ulcer = addRow(db, gastro, QStringLiteral("胃溃疡"), 0, QStringLiteral("所见"), QString());

    // The roots are read when the editor is built, which is why the rows are inserted before it.
    TPartForm editor(db);
    QTreeWidget* tv = editor.TV();
    // Every type's root side by side.
    QCOMPARE(tv->topLevelItemCount(), 2);
    // The boxes are found by object name. Renaming one in the form still compiles, but findChild
    // then returns null and the test dereferences it.
    auto* title = editor.findChild<QLineEdit*>(QStringLiteral("Edt_ModTitle"));
    auto* a = editor.findChild<QPlainTextEdit*>(QStringLiteral("Memo_ModA"));
    auto* b = editor.findChild<QPlainTextEdit*>(QStringLiteral("Memo_ModB"));

    // Selecting a root reads its children and shows its texts.
    tv->setCurrentItem(tv->topLevelItem(0));
    QCOMPARE(tv->topLevelItem(0)->childCount(), 1);
    tv->setCurrentItem(findItem(tv, QStringLiteral("胃溃疡")));
    QCOMPARE(title->text(), QStringLiteral("胃溃疡"));
    QCOMPARE(a->toPlainText(), QStringLiteral("所见"));
    QVERIFY(b->toPlainText().isEmpty());

    // "增加结点" beside a root: a top-level row, not a type's root, with its texts.
    tv->setCurrentItem(tv->topLevelItem(0));
    title->setText(QStringLiteral("常用"));
    a->setPlainText(QStringLiteral("A文"));
    b->setPlainText(QStringLiteral("B文"));
    editor.AddNodeClick();
    // Reads the row back as one string, fid:type:texts. The selected root has type 1 while the new
    // row must have 0, hence "0:0:A文B文".
    QCOMPARE(sdtest::QueryColumn(db, QStringLiteral("SELECT fid || ':' || 检查类型 || ':' || 内容A || 内容B AS r FROM 模板 "
                                                    "WHERE 名称 = ?"),
                                 {QStringLiteral("常用")}, QStringLiteral("r")),
             QStringList{QStringLiteral("0:0:A文B文")});
    QCOMPARE(tv->currentItem()->text(0), QStringLiteral("常用"));
    QCOMPARE(tv->topLevelItemCount(), 3);

    // "增加子结点" below the ulcer: filed under it, its title trimmed.
    tv->setCurrentItem(findItem(tv, QStringLiteral("胃溃疡")));
    title->setText(QStringLiteral("  胃角溃疡 "));
    editor.AddChildClick();
    // The lookup uses the trimmed title, so a title stored with its blanks would give an empty
    // list here.
    QCOMPARE(sdtest::QueryColumn(db, QStringLiteral("SELECT fid FROM 模板 WHERE 名称 = ?"), {QStringLiteral("胃角溃疡")},
                                 QStringLiteral("fid")),
             QStringList{QString::number(ulcer)});
    QVERIFY(editor.Changed());

    // Empty titles: each command's own message, nothing written.
    const int rowsBefore = TemplateTreeStore(db).Children(ulcer).size();
    title->clear();
    editor.AddNodeClick();
    // A title of blanks alone has to count as empty, just like the cleared one.
    title->setText(QStringLiteral("   "));
    editor.AddChildClick();
    QCOMPARE(prompts.shown.size(), 2);
    QCOMPARE(prompts.shown.at(0).text, QStringLiteral("模板标题为空!请输入标题后再点增加!"));
    QCOMPARE(prompts.shown.at(0).caption, QStringLiteral("模板编辑"));
    QCOMPARE(prompts.shown.at(1).text, QStringLiteral("请按确认重新输入结点名称!"));
    QCOMPARE(TemplateTreeStore(db).Children(ulcer).size(), rowsBefore);

    // "修改" stores the title as typed, quotes and all.
    tv->setCurrentItem(findItem(tv, QStringLiteral("胃角溃疡")));
    title->setText(QStringLiteral("胃角'溃疡\"A1\""));
    editor.ModifyClick();
    // The item is looked up by its new title, so this also needs the tree to show the rename. Its
    // data at UserRole + 1 serves as the modid for reading the row.
    QCOMPARE(TemplateTreeStore(db).Row(findItem(tv, QStringLiteral("胃角'溃疡\"A1\""))->data(0, Qt::UserRole + 1).toInt())->title,
             QStringLiteral("胃角'溃疡\"A1\""));

    // Deleting a node whose row has children is refused, also when the child was added elsewhere
    // after the tree was read.
    QTreeWidgetItem* leaf = findItem(tv, QStringLiteral("胃角'溃疡\"A1\""));
    tv->setCurrentItem(leaf);
    // The new row goes into the table only, so the tree still shows a leaf. The refusal can
    // therefore come only from asking the database at the time of deletion.
    addRow(db, TPartForm::ModIdOf(leaf), QStringLiteral("别处加的"), 0);
    prompts.shown.clear();
    editor.DeleteClick();
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown.at(0).text, QStringLiteral("当前结点下还有子结点，请先删除子结点？"));
    QVERIFY(TemplateTreeStore(db).Row(TPartForm::ModIdOf(leaf)));
    // A leaf asks first; "No" keeps it, "Yes" deletes it.
    tv->setCurrentItem(findItem(tv, QStringLiteral("常用")));
    // The id is kept apart from the item, which is gone once the deletion succeeds, while the row
    // still has to be looked up afterwards.
    const int common = TPartForm::ModIdOf(tv->currentItem());
    prompts.shown.clear();
    // Answers are used up in order: No for the first deletion, Yes for the second.
    prompts.buttonAnswers = {QMessageBox::No, QMessageBox::Yes};
    editor.DeleteClick();
    QVERIFY(TemplateTreeStore(db).Row(common));
    editor.DeleteClick();
    QVERIFY(!TemplateTreeStore(db).Row(common));
    QCOMPARE(prompts.shown.at(0).text, QStringLiteral("真的要删除吗？"));
    QVERIFY(!findItem(tv, QStringLiteral("常用")));

    // "修改" without a selection.
    tv->setCurrentItem(nullptr);
    prompts.shown.clear();
    editor.ModifyClick();
    QCOMPARE(prompts.shown.value(0).text, QStringLiteral("模板没有选中,请选中一个模板结点!!"));
}

// Another room saved the node after it was shown here: "修改" is refused with that room's text, the
// boxes keep what was typed, and only a second "修改", made knowing, writes over it.
void TestTemplateEditor::saveOverAnotherRoomsChangeShowsIt() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf, false);
    QSqlDatabase db = site.db();
    sdtest::ScriptedPrompts prompts;
    const int gastro = addRow(db, 0, QStringLiteral("胃镜"), 1);
    const int ulcer = addRow(db, gastro, QStringLiteral("胃溃疡"), 0, QStringLiteral("所见"), QString());
    TPartForm editor(db);
    QTreeWidget* tv = editor.TV();
    // The root is selected first so that its children are read; until then the ulcer cannot be
    // found in the tree.
    tv->setCurrentItem(tv->topLevelItem(0));
    tv->setCurrentItem(findItem(tv, QStringLiteral("胃溃疡")));
    auto* a = editor.findChild<QPlainTextEdit*>(QStringLiteral("Memo_ModA"));
    // Nothing has been written since the editor read this node, so this version equals the one the
    // editor holds. The update below succeeds with it and leaves the editor's copy out of date.
    const auto shown = TemplateTreeStore(db).Row(ulcer);
    QCOMPARE(TemplateTreeStore(db).UpdateNode(ulcer, shown->version, QStringLiteral("胃溃疡(二室)"),
                                              QStringLiteral("二室的所见"), QString()),
             TemplateUpdateResult::Updated);
    a->setPlainText(QStringLiteral("一室的所见"));
    editor.ModifyClick();
    QCOMPARE(prompts.shown.size(), 1);
    QVERIFY2(prompts.shown.at(0).text.contains(QStringLiteral("二室的所见")),
             qPrintable(prompts.shown.at(0).text));
    QCOMPARE(TemplateTreeStore(db).Row(ulcer)->contentA, QStringLiteral("二室的所见"));
    QCOMPARE(a->toPlainText(), QStringLiteral("一室的所见"));
    // The refusal also brings the tree up to date: the node now carries the other room's title,
    // while the text box above still holds what was typed here.
    QCOMPARE(tv->currentItem()->text(0), QStringLiteral("胃溃疡(二室)"));
    // The refusal has made the newer version known to the editor, so the same command now goes
    // through. The prompt count stays at 1, which shows that no second message came up.
    editor.ModifyClick();
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(TemplateTreeStore(db).Row(ulcer)->contentA, QStringLiteral("一室的所见"));
}

void TestTemplateEditor::dropPlaces_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("parent");    // the parent the dragged node ends under
    QTest::addColumn<QStringList>("order"); // the children of that parent as the tree shows them
    // A is dragged from R1 onto C, the only child of R2. As last child it lands inside C; as last
    // sibling it follows C under R2; before the target it precedes C under R2.
    for (const QString& e : sdtest::dbEngines()) {
        QTest::addRow("%s child", qPrintable(e))
            << e << int(TemplateDropPlace::AsLastChild) << "C" << QStringList{"A"};
        QTest::addRow("%s sibling", qPrintable(e))
            << e << int(TemplateDropPlace::AsLastSibling) << "R2" << QStringList{"C", "A"};
        QTest::addRow("%s before", qPrintable(e))
            << e << int(TemplateDropPlace::BeforeTarget) << "R2" << QStringList{"A", "C"};
    }
}

void TestTemplateEditor::dropPlaces() {
    QFETCH(QString, engine);
    QFETCH(int, place);
    QFETCH(QString, parent);
    QFETCH(QStringList, order);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf, false);
    QSqlDatabase db = site.db();
    // The starting tree is R1 with A and B, A with A1, and R2 with C. A1 is there to show whether
    // a move takes the subtree along.
    const int r1 = addRow(db, 0, QStringLiteral("R1"), 1);
    const int r2 = addRow(db, 0, QStringLiteral("R2"), 1);
    const int a = addRow(db, r1, QStringLiteral("A"), 0);
    addRow(db, a, QStringLiteral("A1"), 0);
    addRow(db, r1, QStringLiteral("B"), 0);
    addRow(db, r2, QStringLiteral("C"), 0);

    TPartForm editor(db);
    QTreeWidget* tv = editor.TV();
    // Called for its side effect: it reads every level, without which neither A nor C could be
    // found for the drop.
    shape(tv);
    QVERIFY(editor.DropNode(findItem(tv, QStringLiteral("A")), findItem(tv, QStringLiteral("C")),
                            TemplateDropPlace(place)));
    QTreeWidgetItem* under = findItem(tv, parent);
    QStringList shown;
    for (int i = 0; i < under->childCount(); ++i)
        shown << under->child(i)->text(0);
    // Order is checked here on the live tree only, because the comparison with the reopened tree
    // uses sorted lines.
    QCOMPARE(shown, order);
    // The subtree went along.
    QCOMPARE(findItem(tv, QStringLiteral("A1"))->parent()->text(0), QStringLiteral("A"));
    // The stored parent must agree with the parent shown, whichever place was chosen.
    QCOMPARE(fidOf(db, a), TPartForm::ModIdOf(under));

    // Reopened, the tree has the same shape as the one edited.
    const QStringList edited = shape(tv);
    TPartForm reopened(db);
    QCOMPARE(shape(reopened.TV()), edited);
}

void TestTemplateEditor::moveIntoOwnSubtreeRefused() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf, false);
    QSqlDatabase db = site.db();
    const int r1 = addRow(db, 0, QStringLiteral("R1"), 1);
    const int a = addRow(db, r1, QStringLiteral("A"), 0);
    const int a1 = addRow(db, a, QStringLiteral("A1"), 0);

    TPartForm editor(db);
    shape(editor.TV());
    QTreeWidgetItem* r1Item = findItem(editor.TV(), QStringLiteral("R1"));
    // The first argument is the top of the subtree and the second the node looked for. A node
    // counts as part of its own subtree, which also rules out dropping it on itself.
    QVERIFY(TemplateEditorTree::InSubtree(r1Item, findItem(editor.TV(), QStringLiteral("A1"))));
    QVERIFY(TemplateEditorTree::InSubtree(r1Item, r1Item));
    // Dropping before A1 would make R1 a child of A, which is still below R1, so this place has to
    // be refused just as the drop into A1 is.
    for (const int place : {int(TemplateDropPlace::AsLastChild), int(TemplateDropPlace::BeforeTarget)})
        QVERIFY(!editor.DropNode(r1Item, findItem(editor.TV(), QStringLiteral("A1")), TemplateDropPlace(place)));
    QCOMPARE(fidOf(db, r1), 0);
    // The table refuses it too, however the tree looks.
    QCOMPARE(MoveTemplateRow(db, r1, a1), TemplateMoveResult::IntoOwnSubtree);
    QCOMPARE(MoveTemplateRow(db, a, a), TemplateMoveResult::IntoOwnSubtree);
    QCOMPARE(MoveTemplateRow(db, a1, 0), TemplateMoveResult::Moved);
    QCOMPARE(fidOf(db, a1), 0);
    // Refused drops must not mark the editor as changed, and the direct table moves above do not
    // pass through it.
    QVERIFY(!editor.Changed());
}

void TestTemplateEditor::dropPlaceFromTheCursor() {
    TemplateEditorTree tree;
    tree.resize(300, 400);
    auto* root = new QTreeWidgetItem(&tree, {QStringLiteral("R")});
    auto* child = new QTreeWidgetItem(root, {QStringLiteral("C")});
    // A child of a collapsed node has no visible rectangle, and the points below are all worked
    // out from that rectangle. The tree must also be shown first, so that it is laid out.
    root->setExpanded(true);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const QRect r = tree.visualItemRect(child);
    QTreeWidgetItem* target = nullptr;
    // On the row, from the item's left edge to the far right of the viewport, the node goes inside
    // the target. The second point, 3 pixels from the right border, lies well past the title.
    QCOMPARE(tree.DropPlaceAt(QPoint(r.left() + 5, r.center().y()), &target), TemplateDropPlace::AsLastChild);
    QCOMPARE(target, child);
    QCOMPARE(tree.DropPlaceAt(QPoint(tree.viewport()->width() - 3, r.center().y()), &target),
             TemplateDropPlace::AsLastChild);
    // Three pixels left of the item is the indentation, and there the drop means before the
    // target.
    QCOMPARE(tree.DropPlaceAt(QPoint(r.left() - 3, r.center().y()), &target), TemplateDropPlace::BeforeTarget);
    QCOMPARE(target, child);
    // Sixty pixels below the last row there is no item under the cursor, so the last one, C,
    // becomes the target and the node is filed beside it.
    QCOMPARE(tree.DropPlaceAt(QPoint(r.left() + 5, r.bottom() + 60), &target), TemplateDropPlace::AsLastSibling);
    QCOMPARE(target, child);
    // The scroll bands: the top 20 pixels, and 5 pixels plus a scroll bar's height at the bottom.
    const int h = tree.viewport()->height();
    // The extent is asked from the tree's own style, so the test holds under any style. With a
    // scroll bar of 16 pixels the band is 21, and scrolling down starts at h - 21.
    const int band = 5 + tree.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &tree);
    // Both sides of each border are tried: 19 still scrolls up and 20 does not, h - band - 1 rests
    // and h - band scrolls down. The value h, one past the last pixel row, still counts as the
    // bottom band.
    QCOMPARE(tree.ScrollStepAt(QPoint(10, 0)), -1);
    QCOMPARE(tree.ScrollStepAt(QPoint(10, 19)), -1);
    QCOMPARE(tree.ScrollStepAt(QPoint(10, 20)), 0);
    QCOMPARE(tree.ScrollStepAt(QPoint(10, h - band - 1)), 0);
    QCOMPARE(tree.ScrollStepAt(QPoint(10, h - band)), 1);
    QCOMPARE(tree.ScrollStepAt(QPoint(10, h)), 1);
    QCOMPARE(tree.autoExpandDelay(), 86);
}

void TestTemplateEditor::pickerLevelsAndSending() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf, false);
    QSqlDatabase db = site.db();
    const int gastro = addRow(db, 0, QStringLiteral("胃镜"), 1);
    addRow(db, 0, QStringLiteral("肠镜"), 1);
    addRow(db, 0, QStringLiteral("胃镜"), 0); // titled like the type, but no root
    const int stomach = addRow(db, gastro, QStringLiteral("胃"), 0);
    addRow(db, stomach, QStringLiteral("胃炎"), 0, QStringLiteral("黏膜充血"), QString());

    // Without a root of its own a type sees every top-level row.
    TInPutModForm other(db, QStringLiteral("十二指肠镜"), {});
    QCOMPARE(other.windowTitle(), QStringLiteral("部位及常用模板-〖十二指肠镜〗"));
    // The three are 胃镜, 肠镜 and the second 胃镜, whose type is 0.
    QCOMPARE(other.TV()->topLevelItemCount(), 3);

    QStringList sent;
    // The callback receives findings and diagnosis separately; joining them with a slash shows in
    // one string which text went where.
    TInPutModForm picker(db, QStringLiteral("胃镜"), [&](const QString& f, const QString& d) {
        sent << f + QLatin1Char('/') + d;
        return true;
    });
    // One instead of three: the row that has the title but not the root type must not get in.
    QCOMPARE(picker.TV()->topLevelItemCount(), 1);
    picker.TV()->setCurrentItem(picker.TV()->topLevelItem(0));
    QTreeWidgetItem* gastritis = findItem(picker.TV(), QStringLiteral("胃炎"));
    QVERIFY(gastritis);
    picker.TV()->setCurrentItem(gastritis);
    QCOMPARE(picker.FindingsBox()->toPlainText(), QStringLiteral("黏膜充血"));
    QVERIFY(picker.DiagnosisBox()->toPlainText().isEmpty());
    // The box is edited after the template was picked, so the text sent must be the box's content
    // and not the stored one. The expected string ends in the slash because the diagnosis is
    // empty.
    picker.FindingsBox()->setPlainText(QStringLiteral("黏膜充血水肿"));
    picker.SendClick();
    QCOMPARE(sent, QStringList{QStringLiteral("黏膜充血水肿/")});

    // Each sending puts a line break before each text, also an empty one.
    PickedTemplateTexts memos{QStringLiteral("旧"), QString()};
    memos = AppendPickedTemplate(memos, {QStringLiteral("甲"), QString()});
    memos = AppendPickedTemplate(memos, {QStringLiteral("甲"), QString()});
    QCOMPARE(memos.findings, QStringLiteral("旧\r\n甲\r\n甲"));
    QCOMPARE(memos.diagnosis, QStringLiteral("\r\n\r\n"));
}

// The forms are widgets and need a QApplication; this macro creates it before the test object
// runs.
QTEST_MAIN(TestTemplateEditor)
#include "test_templateeditor.moc"
