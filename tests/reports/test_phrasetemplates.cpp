// Phrase tree files and the windows over them: the phrase pad, the phrase dictionary and the word
// pop-ups, each on a temporary program folder.
#include "core/mainvalues.h"
#include "core/rights.h"
#include "core/texttarget.h"
#include "modaldialogs.h"
#include "reports/templates/citiaocikuform.h"
#include "reports/templates/modeform.h"
#include "reports/templates/phrasetree.h"
#include "reports/templates/wordpopups.h"
#include "testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Encodes through Qt's GB18030 converter so that file contents are compared as bytes. Comparing
// decoded strings would not notice a file rewritten in another encoding.
QByteArray gb(const QString& s) {
    return QStringEncoder("GB18030")(s);
}

// Goes through the same line list and writer as the files do, so one string shows a whole tree,
// nesting as TABs and CR LF after each node.
QString treeText(const QTreeWidget* tree) {
    return PhraseTreeText(PhraseTreeLinesOf(tree));
}

// Matches the exact caption among the actions attached to the tree and gives null when none fits.
// Callers trigger the result at once, so a caption changed in the product must be changed here
// too.
QAction* menuItem(QTreeWidget* tree, const QString& text) {
    for (QAction* a : tree->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

class TestPhraseTemplates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. The examination type is
    // program-wide and takes part in the file names the dictionary opens, so the tests below write
    // their files as mod/胃镜-….txt.
    void init() {
        examTypeValues().CurrentExamType = QStringLiteral("胃镜");
        ClearEditAllowed();
    }
    void parseAndWrite_data();
    void parseAndWrite();
    void filesRoundTripInTheirEncoding_data();
    void filesRoundTripInTheirEncoding();
    void missingFileIsCreatedAndNamesStayInMod();
    void partlyLoadedTreeIsNotSaved();
    void secondEditorKeepsTheFirstOnesChange();
    void padAppendsAndWritesBackHoweverItCloses();
    void padMenuCancelChangesNothing();
    void dictionaryInsertsAtThePosition();
    void dictionarySendsIntoTheMemo();
    void dictionaryFilter_data();
    void dictionaryFilter();
    void wordListEntries();
    void dictionaryPopupPastesOverTheSelection();
};

// badLine is the 1-based number of the line where parsing stopped, or 0 when the whole text was
// read. For a stopped parse, lines holds just what came before that line.
void TestPhraseTemplates::parseAndWrite_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<PhraseTreeLine>>("lines");
    QTest::addColumn<int>("badLine");
    using L = QList<PhraseTreeLine>;
    QTest::newRow("tab child") << QStringLiteral("胃\r\n\t胃炎\r\n肠\r\n")
                               << L{{0, "胃"}, {1, "胃炎"}, {0, "肠"}} << 0;
    QTest::newRow("two tabs stop") << QStringLiteral("胃\r\n\t\t胃炎\r\n肠\r\n") << L{{0, "胃"}} << 2;
    QTest::newRow("one space child") << QStringLiteral("胃\r\n 胃炎\r\n") << L{{0, "胃"}, {1, "胃炎"}} << 0;
    // One space counts as one level, just like a TAB, so two spaces fail for the same reason as
    // two TABs.
    QTest::newRow("two spaces stop") << QStringLiteral("胃\r\n  胃炎\r\n") << L{{0, "胃"}} << 2;
    QTest::newRow("empty line is an empty root")
        << QStringLiteral("胃\r\n\t胃炎\r\n\r\n肠\r\n") << L{{0, "胃"}, {1, "胃炎"}, {0, ""}, {0, "肠"}} << 0;
    // Only the way down is limited to one step; the way up may skip levels, here from c at level 2
    // straight to d at level 0. The last line counts even without a line end.
    QTest::newRow("up two levels, LF only")
        << QStringLiteral("a\n\tb\n\t\tc\nd") << L{{0, "a"}, {1, "b"}, {2, "c"}, {0, "d"}} << 0;
    // The first line has no node to hang under, so its indent is dropped. The second keeps its own
    // indent of one and becomes a child of a, although both lines are indented alike.
    QTest::newRow("indented first line is top-level")
        << QStringLiteral("\ta\r\n\tb\r\n") << L{{0, "a"}, {1, "b"}} << 0;
}

void TestPhraseTemplates::parseAndWrite() {
    QFETCH(QString, text);
    QFETCH(QList<PhraseTreeLine>, lines);
    QFETCH(int, badLine);
    const PhraseTreeParse p = ParsePhraseTree(text);
    QCOMPARE(p.lines, lines);
    QCOMPARE(p.complete, badLine == 0);
    QCOMPARE(p.badLine, badLine);
    // What is written reads back the same; TAB-indented CR LF text comes back byte for byte.
    QCOMPARE(ParsePhraseTree(PhraseTreeText(p.lines)).lines, lines);
    // Left out are the texts the writer normalises: space indents, an indented first line ("\ta"
    // comes back as "a") and LF line ends. A stopped parse is left out too, since its remaining
    // lines are gone.
    if (p.complete && !text.contains(QLatin1Char(' ')) && !text.startsWith(QLatin1Char('\t')) &&
        text.endsWith(QStringLiteral("\r\n")))
        QCOMPARE(PhraseTreeText(p.lines), text);
}

void TestPhraseTemplates::filesRoundTripInTheirEncoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("胃窦\r\n\t充血水肿\r\n胃体\r\n");
    QTest::newRow("gb18030") << gb(text);
    QTest::newRow("utf-8") << text.toUtf8();
}

// Save follows Load without an edit, so it must succeed and leave the bytes alone. That the
// encoding also survives a real edit is checked in dictionarySendsIntoTheMemo.
void TestPhraseTemplates::filesRoundTripInTheirEncoding() {
    QFETCH(QByteArray, bytes);
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("mod/胃镜-病史.txt"), bytes);
    QTreeWidget tree;
    PhraseTreeBinding b(&tree);
    QVERIFY(b.Load(PhraseTreeFileName(pf.path(), QStringLiteral("胃镜"), QStringLiteral("病史"))));
    QCOMPARE(tree.topLevelItemCount(), 2);
    // The TAB is structure and not part of the phrase, so the node's text comes without it.
    QCOMPARE(tree.topLevelItem(0)->child(0)->text(0), QStringLiteral("充血水肿"));
    QVERIFY(b.Save());
    QCOMPARE(pf.read(QStringLiteral("mod/胃镜-病史.txt")), bytes);
}

void TestPhraseTemplates::missingFileIsCreatedAndNamesStayInMod() {
    sdtest::ProgramFolder pf;
    const QString file = PhraseTreeFileName(pf.path(), QStringLiteral("胃镜"), QStringLiteral("主诉"));
    PhraseTreeFile f(file);
    // Nothing was written at this path, yet Load succeeds: it creates the file with the single
    // root 模板, in UTF-8, and holds that same line itself.
    QVERIFY(f.Load());
    QCOMPARE(f.Lines(), (QList<PhraseTreeLine>{{0, QStringLiteral("模板")}}));
    QCOMPARE(pf.read(QStringLiteral("mod/胃镜-主诉.txt")), QStringLiteral("模板\r\n").toUtf8());
    // A name that cannot be a file name in mod/ takes its safe form; a blank one names no file.
    const char* const names[][3] = {
        {"胃镜", "主诉--双击鼠标左键调出模板!", "mod/胃镜-主诉--双击鼠标左键调出模板!.txt"},
        {"胃镜", "../x", "mod/胃镜-..／x.txt"},
        {"../胃镜", "x", "mod/..／胃镜-x.txt"},
        {"胃镜", "a\\b", "mod/胃镜-a＼b.txt"},
        {"胃镜", "a\tb\n", "mod/胃镜-a_b_.txt"},
        {"", "x", ""},
        {"胃镜", " ", ""},
    };
    // Slashes and backslashes become their full-width forms and control characters an underscore,
    // so "../x" stays one plain file name inside mod/ and cannot climb out of it. An empty third
    // column means that an empty path is expected.
    for (const auto& n : names) {
        const QString expected = *n[2] ? pf.file(QString::fromUtf8(n[2])) : QString();
        QCOMPARE(PhraseTreeFileName(pf.path(), QString::fromUtf8(n[0]), QString::fromUtf8(n[1])), expected);
    }
}

void TestPhraseTemplates::partlyLoadedTreeIsNotSaved() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    const QByteArray bytes = gb(QStringLiteral("胃\r\n\t\t太深\r\n肠\r\n"));
    pf.write(QStringLiteral("mod/胃镜-主诉.txt"), bytes);
    QTreeWidget tree;
    PhraseTreeBinding b(&tree);
    // Load reports failure but keeps what it read before the bad line, so the tree shows 胃 alone
    // and can still be edited.
    QVERIFY(!b.Load(pf.file(QStringLiteral("mod/胃镜-主诉.txt"))));
    QVERIFY(prompts.sawText(QStringLiteral("第 2 行")));
    QCOMPARE(tree.topLevelItemCount(), 1);
    tree.setCurrentItem(tree.topLevelItem(0));
    QVERIFY(b.AddSibling(QStringLiteral("新")));
    // The edit itself worked in the tree; it is the write that is refused. Saving 胃 and 新 would
    // have wiped the lines that were never loaded, 太深 and 肠.
    QVERIFY(!b.Save());
    QVERIFY(prompts.sawText(QStringLiteral("文件保持原样")));
    QCOMPARE(pf.read(QStringLiteral("mod/胃镜-主诉.txt")), bytes);
}

// The main window's tree, the dictionary and the pad show one file: a save of one must not drop what
// another saved after it had read the file.
void TestPhraseTemplates::secondEditorKeepsTheFirstOnesChange() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    const QString file = pf.file(QStringLiteral("mod/胃镜-检查所见.txt"));
    pf.write(QStringLiteral("mod/胃镜-检查所见.txt"), gb(QStringLiteral("胃\r\n")));
    QTreeWidget mainTree, dictionaryTree, padTree;
    PhraseTreeBinding main(&mainTree), dictionary(&dictionaryTree), pad(&padTree);
    // All three read the file before anyone edits, so each starts from the same contents and every
    // later save by another makes its reading stale.
    QVERIFY(main.Load(file) && dictionary.Load(file) && pad.Load(file));

    dictionaryTree.setCurrentItem(dictionaryTree.topLevelItem(0));
    QVERIFY(dictionary.AddChild(QStringLiteral("胃窦")));
    QVERIFY(dictionary.Save());
    // A pad closed without an edit writes nothing over it.
    QVERIFY(pad.Save());
    // The pad's tree still holds the lone 胃, so a real write from it would have removed 胃窦. Its
    // Save returns true because there was nothing to save.
    QCOMPARE(pf.read(QStringLiteral("mod/胃镜-检查所见.txt")), gb(QStringLiteral("胃\r\n\t胃窦\r\n")));

    // The main window's tree read the file before: its edit is refused, said naming the file, and
    // the tree shows the file as it is now.
    mainTree.setCurrentItem(mainTree.topLevelItem(0));
    QVERIFY(main.AddSibling(QStringLiteral("肠")));
    QVERIFY(!main.Save(true));
    QVERIFY(prompts.sawText(QDir::toNativeSeparators(file)));
    QVERIFY(prompts.sawText(QStringLiteral("没有保存")));
    QCOMPARE(pf.read(QStringLiteral("mod/胃镜-检查所见.txt")), gb(QStringLiteral("胃\r\n\t胃窦\r\n")));
    // The refused 肠 is gone from the tree as well, which is why the edit has to be made a second
    // time.
    QCOMPARE(treeText(&mainTree), QStringLiteral("胃\r\n\t胃窦\r\n"));
    // Done again from there it is saved, and both changes are in the file.
    mainTree.setCurrentItem(mainTree.topLevelItem(0));
    QVERIFY(main.AddSibling(QStringLiteral("肠")));
    QVERIFY(main.Save(true));
    QCOMPARE(pf.read(QStringLiteral("mod/胃镜-检查所见.txt")), gb(QStringLiteral("胃\r\n\t胃窦\r\n肠\r\n")));
    // The dictionary, still open on its old reading, is refused in turn.
    dictionaryTree.setCurrentItem(dictionaryTree.topLevelItem(0));
    // Having saved successfully before does not exempt the dictionary: main has written 肠 since
    // then, so the file no longer matches what the dictionary last knew.
    QVERIFY(dictionary.RenameSelected(QStringLiteral("胃部")));
    QVERIFY(!dictionary.Save());
    QCOMPARE(pf.read(QStringLiteral("mod/胃镜-检查所见.txt")), gb(QStringLiteral("胃\r\n\t胃窦\r\n肠\r\n")));
}

void TestPhraseTemplates::padAppendsAndWritesBackHoweverItCloses() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    pf.write(QStringLiteral("mod/胃镜-病史.txt"), gb(QStringLiteral("高血压\r\n\t十年\r\n")));
    QWidget form;
    auto* memo = new QPlainTextEdit(&form);
    memo->setObjectName(QStringLiteral("BingShiEdit"));
    memo->setPlainText(QStringLiteral("既往"));
    // Registration under the form lets the pad request below find the memo by its object name, so
    // the name set above and the one in the request must agree.
    RegisterTextTarget(&form, memo, TextTargetKind::Memo);
    // OpenPhrasePad opens whatever is installed here. The opener is program-wide, so it is taken
    // out again at the end of the test.
    SetPhrasePadOpener([](const PhrasePadRequest& r) { OpenModeForm(r); });

    // "取消" writes the pad's text back as "发送模板(&Q)" does.
    for (const char* button : {"BtnCancel", "BtnSend"}) {
        memo->setPlainText(QStringLiteral("既往"));
        // Must be set up before the pad opens, because this callback presses the button that
        // closes it.
        sdtest::WhenModalShown([&, button](QWidget* w) {
            auto* pad = qobject_cast<TModeForm*>(w);
            QVERIFY(pad);
            QCOMPARE(pad->windowTitle(), QStringLiteral("胃镜-病史输入"));
            QCOMPARE(pad->PadText(), QStringLiteral("既往"));
            QTreeWidgetItem* years = pad->TV->topLevelItem(0)->child(0);
            pad->TV->setCurrentItem(years);
            // The signal stands in for a real double click. The phrase is appended to the text
            // taken over from the memo, 既往 + 十年, and also put on the clipboard.
            emit pad->TV->itemDoubleClicked(years, 0);
            QCOMPARE(pad->PadText(), QStringLiteral("既往十年"));
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("十年"));
            // A tree edit is saved however the pad closes.
            prompts.textAnswers = {QString::fromUtf8(button)};
            // The new node goes under the selected 十年, which is at level 1, hence the two TABs
            // looked for in the file. Its text is the button's name, so each round leaves its own
            // mark.
            menuItem(pad->TV, QStringLiteral("增加子结点"))->trigger();
            pad->findChild<QPushButton*>(QString::fromUtf8(button))->click();
        });
        QVERIFY(OpenPhrasePad({&form, QStringLiteral("BingShiEdit"), QStringLiteral("病史"), {}}));
        QCOMPARE(memo->toPlainText(), QStringLiteral("既往十年"));
        // The second round works on the file the first one saved, which already holds the
        // BtnCancel node, so the check looks for the new line and not for the whole file.
        QVERIFY(pf.read(QStringLiteral("mod/胃镜-病史.txt"))
                    .contains(gb(QStringLiteral("\t\t") + QString::fromUtf8(button))));
    }
    QCOMPARE(modeFormValues().ModeFormTargetClass, QStringLiteral("TRzMemo"));
    SetPhrasePadOpener({});
}

void TestPhraseTemplates::padMenuCancelChangesNothing() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts; // answers every input box with cancel
    pf.write(QStringLiteral("mod/胃镜-主诉.txt"), QByteArray("a\r\n\tb\r\n"));
    // The pad takes its file from this program-wide value, so it must be set before Prepare loads
    // the tree.
    modeFormValues().ModeFormTreeFile = pf.file(QStringLiteral("mod/胃镜-主诉.txt"));
    TModeForm pad;
    pad.Prepare();
    pad.TV->setCurrentItem(pad.TV->topLevelItem(0));
    for (const char* item : {"增加结点", "增加子结点", "修改结点"})
        menuItem(pad.TV, QString::fromUtf8(item))->trigger();
    // One input box per menu item, each cancelled. The count shows that the items really asked and
    // did not just do nothing.
    QCOMPARE(prompts.shown.size(), 3);
    QCOMPARE(treeText(pad.TV), QStringLiteral("a\r\n\tb\r\n"));
    // Renaming and deleting without a selected node say so and change nothing.
    pad.TV->setCurrentItem(nullptr);
    menuItem(pad.TV, QStringLiteral("删除结点"))->trigger();
    QVERIFY(prompts.sawText(kNoPhraseNodeText));
    QCOMPARE(pad.TV->topLevelItemCount(), 1);
    // Closing the pad saves tree edits, as padAppendsAndWritesBackHoweverItCloses shows, so
    // unchanged bytes after it prove that no cancelled item left an edit behind.
    pad.reject();
    QCOMPARE(pf.read(QStringLiteral("mod/胃镜-主诉.txt")), QByteArray("a\r\n\tb\r\n"));
}

void TestPhraseTemplates::dictionaryInsertsAtThePosition() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    pf.write(QStringLiteral("mod/胃镜-检查所见.txt"), gb(QStringLiteral("胃\r\n\t充血 \r\n\t水肿\r\n")));
    QPlainTextEdit memo;
    TCiTiaoCiKuFrom dlg(&memo);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("胃镜模板"));
    QTreeWidgetItem* stomach = dlg.TV->topLevelItem(0);
    // Clicking a node lists its children, here the two phrases under 胃, in file order.
    emit dlg.TV->itemClicked(stomach, 0);
    QCOMPARE(dlg.List->count(), 2);

    // A click mid-pad sets where the phrases go; two go one after the other, trimmed.
    dlg.Pad->setPlainText(QStringLiteral("AB"));
    dlg.resize(640, 480);
    // The window has to be on screen before the text position can be turned into a point and
    // clicked.
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTextCursor c = dlg.Pad->textCursor();
    // textCursor() returns a copy, so this moves nothing in the pad; it only serves to find the
    // pixel between A and B. The click itself sets the position.
    c.setPosition(1);
    const QPoint mid = dlg.Pad->cursorRect(c).center();
    QTest::mouseClick(dlg.Pad->viewport(), Qt::LeftButton, {}, mid);
    QCOMPARE(dlg.InsertionPosition(), 1);
    for (int i : {0, 1}) {
        dlg.TV->setCurrentItem(stomach->child(i));
        emit dlg.TV->itemDoubleClicked(stomach->child(i), 0);
    }
    // The position moves on by the length of each piece: from 1 to 3 after 充血, whose trailing
    // space in the file is dropped, then to 5 after 水肿. Without that step the second phrase would
    // land before the first.
    QCOMPARE(dlg.Pad->toPlainText(), QStringLiteral("A充血水肿B"));
    dlg.findChild<QPushButton*>(QStringLiteral("Btn_5"))->click();
    dlg.findChild<QPushButton*>(QStringLiteral("Btn_0"))->click();
    dlg.findChild<QPushButton*>(QStringLiteral("Btn_Colon"))->click();
    QCOMPARE(dlg.Pad->toPlainText(), QStringLiteral("A充血水肿50:B"));
    // Enter breaks the line at the position without moving it: the next piece goes before the break.
    dlg.findChild<QPushButton*>(QStringLiteral("Btn_Enter"))->click();
    QCOMPARE(dlg.Pad->toPlainText(), QStringLiteral("A充血水肿50:\nB"));
    // Row 1 is 水肿, the second child. It goes in at position 8, after "50:" and before the new line
    // break, and moves the position to 10.
    dlg.List->setCurrentRow(1);
    emit dlg.List->itemDoubleClicked(dlg.List->item(1));
    QCOMPARE(dlg.Pad->toPlainText(), QStringLiteral("A充血水肿50:水肿\nB"));
    // Deletes the one character before the position, 肿, and not the line break or the B after it.
    dlg.findChild<QPushButton*>(QStringLiteral("Btn_Back"))->click();
    QCOMPARE(dlg.Pad->toPlainText(), QStringLiteral("A充血水肿50:水\nB"));
    dlg.reject();
}

void TestPhraseTemplates::dictionarySendsIntoTheMemo() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    pf.write(QStringLiteral("mod/胃镜-检查所见.txt"), gb(QStringLiteral("胃\r\n")));
    QPlainTextEdit memo;
    memo.setPlainText(QStringLiteral("前XX后"));
    QTextCursor c = memo.textCursor();
    // Selects XX, the characters from 1 to 3, which the sent text must replace while 前 and 后 stay.
    c.setPosition(1);
    c.setPosition(3, QTextCursor::KeepAnchor);
    memo.setTextCursor(c);
    {
        TCiTiaoCiKuFrom dlg(&memo);
        dlg.Pad->setPlainText(QStringLiteral("慢性胃炎"));
        dlg.TV->setCurrentItem(dlg.TV->topLevelItem(0));
        // The answer has to be waiting before the menu item is triggered, since that opens the
        // input box.
        prompts.textAnswers = {QStringLiteral("新结点")};
        menuItem(dlg.TV, QStringLiteral("增加结点"))->trigger();
        dlg.findChild<QPushButton*>(QStringLiteral("BtnSend"))->click();
        QVERIFY(dlg.TreeSaved());
    }
    QCOMPARE(memo.toPlainText(), QStringLiteral("前慢性胃炎后"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("慢性胃炎"));
    // The file stays in the code page it was read in.
    QCOMPARE(pf.read(QStringLiteral("mod/胃镜-检查所见.txt")), gb(QStringLiteral("胃\r\n新结点\r\n")));

    // Cancel sends nothing but keeps the menu's edits.
    {
        TCiTiaoCiKuFrom dlg(&memo);
        dlg.Pad->setPlainText(QStringLiteral("不发送"));
        // This second dialog reads the file the first one saved, so index 1 is 新结点.
        dlg.TV->setCurrentItem(dlg.TV->topLevelItem(1));
        menuItem(dlg.TV, QStringLiteral("删除结点"))->trigger();
        dlg.findChild<QPushButton*>(QStringLiteral("BtnCancel"))->click();
    }
    QCOMPARE(memo.toPlainText(), QStringLiteral("前慢性胃炎后"));
    QCOMPARE(pf.read(QStringLiteral("mod/胃镜-检查所见.txt")), gb(QStringLiteral("胃\r\n")));
}

void TestPhraseTemplates::dictionaryFilter_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("substring in file order")
        << QStringLiteral("胃窦") << QStringList{QStringLiteral("胃窦炎"), QStringLiteral("慢性胃窦炎")};
    // Repeats are recognised without regard to case: the second 胃窦炎 goes, and so does HP阳性 after
    // Hp阳性. The first spelling is the one kept.
    QTest::newRow("empty lists all, repeats once")
        << QString()
        << QStringList{QStringLiteral("胃窦炎"), QStringLiteral("慢性胃窦炎"), QStringLiteral("胃炎"),
                       QStringLiteral("Hp阳性")};
    // Unlike the removal of repeats, the search does heed case, so "hp" finds neither Hp阳性 nor
    // HP阳性.
    QTest::newRow("case-sensitive match") << QStringLiteral("hp") << QStringList{};
}

void TestPhraseTemplates::dictionaryFilter() {
    QFETCH(QString, search);
    QFETCH(QStringList, expected);
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("mod/胃镜-智能词库.txt"),
             gb(QStringLiteral("胃窦炎\r\n慢性胃窦炎\r\n胃炎\r\n胃窦炎\r\nHp阳性\r\nHP阳性\r\n")));
    const QStringList lines = ReadDictionaryLines(DictionaryFileName(pf.path(), QStringLiteral("胃镜")));
    QCOMPARE(DictionaryMatches(lines, search), expected);
}

void TestPhraseTemplates::wordListEntries() {
    const QStringList entries = {QStringLiteral("#甲|乙;"), QStringLiteral("#乙|丙;"),
                                 QStringLiteral("#丁;")};
    // An empty search gives the words of all entries in order of first appearance. 乙 stands in two
    // entries but is listed once.
    QCOMPARE(WordListWords(entries, QString()), (QStringList{QStringLiteral("甲"), QStringLiteral("乙"),
                                                             QStringLiteral("丙"), QStringLiteral("丁")}));
    // A search returns every word of the entry that holds it and not just the match: 丙 is in #乙|丙;
    // and brings 乙 along.
    QCOMPARE(WordListWords(entries, QStringLiteral("丙")),
             (QStringList{QStringLiteral("乙"), QStringLiteral("丙")}));
    // The pop-up fills from the program-wide entries.
    wordPopupValues().WordListEntries = {QStringLiteral("#甲|乙;")};
    wordPopupValues().WordListSearchText = QStringLiteral("甲");
    TSelectForm select;
    select.RefreshWordList();
    // 甲 matches the one entry #甲|乙;, so both of its words are listed.
    QCOMPARE(select.List->count(), 2);
    QVERIFY(select.windowOpacity() < 1.0);
}

void TestPhraseTemplates::dictionaryPopupPastesOverTheSelection() {
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("mod/胃镜-智能词库.txt"), QStringLiteral("胃窦炎\n慢性胃窦炎\n").toUtf8());
    QPlainTextEdit findings, diagnosis;
    diagnosis.setPlainText(QStringLiteral("考虑胃窦"));
    QTextCursor c = diagnosis.textCursor();
    c.setPosition(2);
    // Selects 胃窦, the same word that is searched for, as the part to be replaced by the chosen
    // phrase.
    c.setPosition(4, QTextCursor::KeepAnchor);
    diagnosis.setTextCursor(c);
    wordPopupValues().DictionarySearchText = QStringLiteral("胃窦");
    Tcikuform popup;
    popup.SetMemos({&findings, &diagnosis});
    // The tag decides which of the two memos receives the phrase, here diagnosis. The check that
    // findings stays empty guards that choice.
    popup.Tag = Tcikuform::kTagDiagnosis;
    popup.RefreshDictionary();
    QCOMPARE(popup.List->count(), 2);
    popup.List->setCurrentRow(1);
    QTest::keyClick(popup.List, Qt::Key_Return);
    // Row 1, 慢性胃窦炎, takes the place of the selected 胃窦. Inserting without replacing would have
    // left 胃窦 standing beside it.
    QCOMPARE(diagnosis.toPlainText(), QStringLiteral("考虑慢性胃窦炎"));
    QVERIFY(findings.toPlainText().isEmpty());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("慢性胃窦炎"));
}

// Provides the application object that the widgets and the clipboard used above need.
QTEST_MAIN(TestPhraseTemplates)
#include "test_phrasetemplates.moc"
