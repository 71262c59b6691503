// The main window's phrase pages, the follow-along tree over the record fields, the phrase
// dictionary and the dictionary key, and the phrase pad from the patient form and the archive.
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "mainstation.h"
#include "modaldialogs.h"
#include "patients/patientform.h"
#include "reports/casearchiveform.h"
#include "reports/templates/citiaocikuform.h"
#include "reports/templates/modeform.h"
#include "reports/templates/phrasetree.h"
#include "reports/templates/wordpopups.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Turns text into the GB18030 bytes the tests write to phrase files and compare with what is read
// back, so a save that changed the encoding, a line end or a tab would fail the comparison.
QByteArray gb(const QString& s) {
    return QStringEncoder("GB18030")(s);
}

struct Station : sdtest::MainStation {
    // The room name set here equals the LastEditRoom that openStudy files, so the examination
    // belongs to this very room.
    explicit Station(const QString& engine) : MainStation(engine) {
        mainSettings().ThisRoomName = QStringLiteral("胃镜一室");
    }
    template <class T> T* find(const char* name) { return form->findChild<T*>(QString::fromUtf8(name)); }
    // Opens a fresh examination W7 for work (the edit-allowed flag set).
    bool openStudy() {
        // 化验 is left out of the filed columns, so it is still null until a test makes the form
        // post it.
        sdtest::AddStudy(site.db(), QStringLiteral("病人W7"),
                         {{QStringLiteral("档案号"), QStringLiteral("W7")},
                          {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                          {QStringLiteral("LastEditRoom"), QStringLiteral("胃镜一室")},
                          {QStringLiteral("ImageDir"), QStringLiteral("\\2024\\03\\05\\W7")},
                          {QStringLiteral("检查日期"), QDateTime(QDate(2024, 3, 5), QTime(8, 30))}});
        form->dbgrid1dbclick_Accnu(QStringLiteral("W7"));
        // Returning the flag lets a caller's QVERIFY stop the test at once when the record opened
        // but may not be edited.
        return EditAllowed();
    }
    QComboBox* labTests() { return qobject_cast<QComboBox*>(form->fieldForColumn(QStringLiteral("化验"))); }
    // Sends the event straight to the widget and returns after its filters and handlers have run.
    // The real keyboard focus does not move, so leaving a field has to be played by entering
    // another one.
    void focusIn(QWidget* w) {
        QFocusEvent e(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(w, &e);
    }
};

// Searches all levels for an exact title. The first match wins when a title occurs twice, and a
// missing title gives null, so callers that pass the result on to a signal must name a node that
// exists.
QTreeWidgetItem* node(QTreeWidget* tree, const QString& title) {
    const QList<QTreeWidgetItem*> found = tree->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

} // namespace

class TestMainformPhrases : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followAlongAppendsToTheField();
    // Supplies the rows behind the "engine" column that the test fetches, so the test runs once
    // for each row.
    void followClickPostsOnlyWithTheEditFlag_data() { sdtest::addEngineRows(); }
    void followClickPostsOnlyWithTheEditFlag();
    void phrasePageButtonsAndPaste();
    void dictionarySavesAndThePageFollows();
    void dictionaryKeyOpensThePopup();
    void patientFormAndArchiveOpenThePad();
};

void TestMainformPhrases::followAlongAppendsToTheField() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    QVERIFY(st.openStudy());
    auto* tree = st.find<QTreeWidget>("TV_SD");

    // A type without a file for the field: created holding "模板".
    st.focusIn(st.labTests());
    // The expected bytes are the plain literal, not gb(): the file the form creates here is not
    // GB18030, while a file that was GB18030 before an edit stays so, as the SD_AddNode check
    // further down shows.
    QCOMPARE(st.pf.read(QStringLiteral("mod/胃镜-化验.txt")), QByteArray("模板\r\n"));
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("模板"));
    QCOMPARE(st.form->PG_Mode->currentIndex(), 2);

    st.pf.write(QStringLiteral("mod/胃镜-化验.txt"), gb(QStringLiteral("结果\r\n\ta\r\n\tb\r\n")));
    // The starting "x" tells appending from replacing: picking "a" must give "xa", not "a".
    st.labTests()->setEditText(QStringLiteral("x"));
    st.focusIn(st.find<QWidget>("RzDBEdit16")); // another field first, then back
    st.focusIn(st.labTests());
    // Entering the field selects the first root, so its title stands in the edit box and its two
    // children, a and b, fill the list.
    QCOMPARE(st.find<QLineEdit>("Edt_SuiDong")->text(), QStringLiteral("结果"));
    auto* list = st.find<QListWidget>("SD_ListBox");
    QCOMPARE(list->count(), 2);
    // The signal is emitted directly, so the test needs no item geometry and no visible tree page.
    emit tree->itemDoubleClicked(node(tree, QStringLiteral("a")), 0);
    QCOMPARE(st.labTests()->currentText(), QStringLiteral("xa"));
    // Text typed after entering the field stays.
    st.labTests()->setEditText(QStringLiteral("xay"));
    // Row 1 is "b", the second child. It goes after the text as it stands now, "xay", which gives
    // "xayb"; text remembered from the moment of entry would give "xab".
    emit list->itemClicked(list->item(1));
    QCOMPARE(st.labTests()->currentText(), QStringLiteral("xayb"));
    QCOMPARE(st.find<QLineEdit>("Edt_SuiDong")->text(), QStringLiteral("b"));
    // The post wrote the field.
    QCOMPARE(st.scalar(QStringLiteral("SELECT 化验 FROM 检查信息")).toString(), QStringLiteral("xayb"));
    // The version held in memory must move with the row's. If it stayed behind, the next post
    // would look like one overtaken by another room and be refused.
    QCOMPARE(ExamInHand().Held().Version,
             st.scalar(QStringLiteral("SELECT RowVersion FROM 检查信息")).toLongLong());

    // The follow-along buttons edit that field's tree only.
    tree->setCurrentItem(node(tree, QStringLiteral("a")));
    // With "a" current, the new title becomes its sibling, not its child: "c" lands after "b" with
    // the same single tab.
    st.find<QLineEdit>("Edt_SuiDong")->setText(QStringLiteral("c"));
    st.find<QPushButton>("SD_AddNode")->click();
    QCOMPARE(st.pf.read(QStringLiteral("mod/胃镜-化验.txt")),
             gb(QStringLiteral("结果\r\n\ta\r\n\tb\r\n\tc\r\n")));

    // 微积值 follows a click, not the focus.
    auto* his = st.find<QPlainTextEdit>("db_memo_His");
    // Focus alone must leave no file behind. The click that follows goes to the viewport, because
    // that is the widget in which a plain text edit receives its mouse events.
    st.focusIn(his);
    QVERIFY(!QFileInfo::exists(st.pf.file(QStringLiteral("mod/胃镜-微积值.txt"))));
    QTest::mouseClick(his->viewport(), Qt::LeftButton);
    QVERIFY(QFileInfo::exists(st.pf.file(QStringLiteral("mod/胃镜-微积值.txt"))));
}

void TestMainformPhrases::followClickPostsOnlyWithTheEditFlag() {
    QFETCH(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    QVERIFY(st.openStudy());
    // The root is reached by index and "a" by its title, so the test does not depend on how 结果 is
    // decoded from these bytes.
    st.pf.write(QStringLiteral("mod/胃镜-化验.txt"), QByteArray("结果\r\n\ta\r\n"));
    st.focusIn(st.labTests());
    auto* tree = st.find<QTreeWidget>("TV_SD");
    // Taken before any click, so the refusal can be checked on the row's version as well as on its
    // value.
    const qint64 version = st.scalar(QStringLiteral("SELECT RowVersion FROM 检查信息")).toLongLong();

    // The text is in the box but not in the table. With the flag cleared, both kinds of click must
    // leave it there: the column stays null, and the double-click adds no "a" to the box.
    st.labTests()->setEditText(QStringLiteral("未保存"));
    ClearEditAllowed();
    emit tree->itemClicked(tree->topLevelItem(0), 0);
    emit tree->itemDoubleClicked(node(tree, QStringLiteral("a")), 0);
    QVERIFY(st.scalar(QStringLiteral("SELECT 化验 FROM 检查信息")).isNull());
    QCOMPARE(st.scalar(QStringLiteral("SELECT RowVersion FROM 检查信息")).toLongLong(), version);
    QCOMPARE(st.labTests()->currentText(), QStringLiteral("未保存"));

    // The same click posts once the flag is back, which shows that the flag alone held the earlier
    // one up.
    SetEditAllowed();
    emit tree->itemClicked(tree->topLevelItem(0), 0);
    QCOMPARE(st.scalar(QStringLiteral("SELECT 化验 FROM 检查信息")).toString(), QStringLiteral("未保存"));

    // A post another room's save overtook is said in the status pane; nothing is written.
    QVERIFY(QSqlQuery(st.site.db()).exec(QStringLiteral("UPDATE 检查信息 SET RowVersion = RowVersion + 5")));
    // The row's version is now 5 ahead of the one the form holds, so this post must fail: 又改 stays
    // out of the table and 未保存 remains.
    st.labTests()->setEditText(QStringLiteral("又改"));
    emit tree->itemClicked(tree->topLevelItem(0), 0);
    QVERIFY(st.form->RzStatusPane2->text().startsWith(QStringLiteral("病例没有保存")));
    QCOMPARE(st.scalar(QStringLiteral("SELECT 化验 FROM 检查信息")).toString(), QStringLiteral("未保存"));
}

void TestMainformPhrases::phrasePageButtonsAndPaste() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    QVERIFY(st.openStudy());
    const QByteArray original = gb(QStringLiteral("胃\r\n\t充血\r\n\t水肿\r\n肠\r\n"));
    st.pf.write(QStringLiteral("mod/胃镜-检查所见.txt"), original);
    // Choosing the type makes the page read its tree, so the file has to be written before this
    // call. The two roots are 胃 and 肠.
    st.form->DoChangeJianCjaLeixing(QStringLiteral("胃镜"));
    auto* tree = st.find<QTreeWidget>("TV_CT");
    QCOMPARE(tree->topLevelItemCount(), 2);

    // A click lists the children; a rename by the button rewrites only its own line.
    emit tree->itemClicked(tree->topLevelItem(0), 0);
    QCOMPARE(st.find<QListWidget>("CT_ListBox")->count(), 2);
    tree->setCurrentItem(node(tree, QStringLiteral("水肿")));
    st.find<QLineEdit>("Edt_CTmod")->setText(QStringLiteral("糜烂"));
    st.find<QPushButton>("CT_EditNode")->click();
    QCOMPARE(st.pf.read(QStringLiteral("mod/胃镜-检查所见.txt")),
             gb(QStringLiteral("胃\r\n\t充血\r\n\t糜烂\r\n肠\r\n")));
    // An empty title adds nothing.
    st.find<QLineEdit>("Edt_CTmod")->clear();
    st.find<QPushButton>("CT_AddSub")->click();
    // Four lines remain: 胃, 充血, 糜烂 and 肠. An accepted empty title would make five.
    QCOMPARE(PhraseTreeLinesOf(tree).size(), 4);

    // A double-click pastes at the caret of the memo the marker names.
    st.find<QLabel>("TagLabel")->setProperty("Tag", 1);
    // Tag 1 stands for N_zd, and 0, used in the dictionary test, for N_sj. Both memos get text so
    // that a paste into the wrong one shows.
    st.form->N_sj->setPlainText(QStringLiteral("所见"));
    st.form->N_zd->setPlainText(QStringLiteral("胃，"));
    // setPlainText leaves the caret at the start; without this move 充血 would land before "胃，".
    st.form->N_zd->moveCursor(QTextCursor::End);
    emit tree->itemDoubleClicked(node(tree, QStringLiteral("充血")), 0);
    QCOMPARE(st.form->N_zd->toPlainText(), QStringLiteral("胃，充血"));
    QCOMPARE(st.form->N_sj->toPlainText(), QStringLiteral("所见"));
    QVERIFY(st.form->SaveInfo->isEnabled());
}

void TestMainformPhrases::dictionarySavesAndThePageFollows() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    QVERIFY(st.openStudy());
    st.pf.write(QStringLiteral("mod/胃镜-检查所见.txt"), QByteArray("a\r\n"));
    st.form->DoChangeJianCjaLeixing(QStringLiteral("胃镜"));
    st.find<QLabel>("TagLabel")->setProperty("Tag", 0);
    st.form->N_sj->clear();
    // The handler is set up before the action is triggered, because it has to work the dialog
    // while the trigger call is still waiting for it. A QVERIFY that fails in here leaves the
    // lambda, not the test.
    sdtest::WhenModalShown([&](QWidget* w) {
        auto* dlg = qobject_cast<TCiTiaoCiKuFrom*>(w);
        QVERIFY(dlg);
        dlg->TV->setCurrentItem(dlg->TV->topLevelItem(0));
        // The answer must be in place before the menu action runs, since adding a node asks for
        // its title.
        st.prompts.textAnswers = {QStringLiteral("b")};
        for (QAction* a : dlg->TV->actions())
            if (a->text() == QStringLiteral("增加结点"))
                a->trigger();
        dlg->InsertPiece(QStringLiteral("b"));
        dlg->findChild<QPushButton*>(QStringLiteral("BtnSend"))->click();
    });
    st.find<QAction>("Action_CiTaoMode")->trigger();
    QCOMPARE(st.form->N_sj->toPlainText(), QStringLiteral("b"));
    // The page shows the dictionary's edit, and its own next save keeps it.
    auto* tree = st.find<QTreeWidget>("TV_CT");
    // The new "b" stands beside "a", hence two roots. The page must have reloaded by now: saving
    // its old tree after adding "c" would drop "b" from the file.
    QCOMPARE(tree->topLevelItemCount(), 2);
    tree->setCurrentItem(tree->topLevelItem(0));
    st.find<QLineEdit>("Edt_CTmod")->setText(QStringLiteral("c"));
    st.find<QPushButton>("CT_AddSub")->click();
    QCOMPARE(st.pf.read(QStringLiteral("mod/胃镜-检查所见.txt")), QByteArray("a\r\n\tc\r\nb\r\n"));
}

void TestMainformPhrases::dictionaryKeyOpensThePopup() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    QVERIFY(st.openStudy());
    st.pf.write(QStringLiteral("mod/胃镜-智能词库.txt"),
                gb(QStringLiteral("胃窦炎\r\n慢性胃窦炎\r\n胃炎\r\n")));
    // Two endings of this text begin a word: 胃窦 begins 胃窦炎, and 慢性胃窦 begins 慢性胃窦炎. The longer one
    // must be searched, so one word is listed and 胃窦炎 is not.
    st.form->N_zd->setPlainText(QStringLiteral("考虑慢性胃窦"));
    st.form->N_zd->moveCursor(QTextCursor::End);
    QStringList listed;
    sdtest::WhenModalShown([&](QWidget* w) {
        auto* popup = qobject_cast<Tcikuform*>(w);
        QVERIFY(popup);
        for (int i = 0; i < popup->List->count(); ++i)
            listed << popup->List->item(i)->text();
        QTest::keyClick(popup->List, Qt::Key_Return);
    });
    // The Alt key alone, as the keyboard sends it.
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(st.form->N_zd, &alt);
    QCOMPARE(wordPopupValues().DictionarySearchText, QStringLiteral("慢性胃窦"));
    QCOMPARE(listed, QStringList{QStringLiteral("慢性胃窦炎")});
    // The chosen word replaces the searched ending instead of following it, so 慢性胃窦 is not doubled
    // and 考虑 stays.
    QCOMPARE(st.form->N_zd->toPlainText(), QStringLiteral("考虑慢性胃窦炎"));
}

void TestMainformPhrases::patientFormAndArchiveOpenThePad() {
    Station st(QStringLiteral("sqlite"));
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    // The patient form's memos name their tree after their whole hint.
    st.pf.write(QStringLiteral("mod/胃镜-病史--双击鼠标左键调出模板!.txt"), gb(QStringLiteral("高血压\r\n")));
    TPatientForm* pf = st.form->PatientForm();
    auto* history = pf->findChild<QPlainTextEdit*>(QStringLiteral("BingShiEdit"));
    history->setPlainText(QStringLiteral("有"));
    QString caption;
    sdtest::WhenModalShown([&](QWidget* w) {
        auto* pad = qobject_cast<TModeForm*>(w);
        QVERIFY(pad);
        caption = pad->windowTitle();
        // The double-click puts 高血压 into the pad, and sending adds it to the memo's "有", which
        // gives "有高血压".
        emit pad->TV->itemDoubleClicked(pad->TV->topLevelItem(0), 0);
        pad->findChild<QPushButton*>(QStringLiteral("BtnSend"))->click();
    });
    QTest::mouseDClick(history->viewport(), Qt::LeftButton);
    QCOMPARE(caption, QStringLiteral("胃镜-病史--双击鼠标左键调出模板!输入"));
    QCOMPARE(history->toPlainText(), QStringLiteral("有高血压"));

    // Each archive criterion has its own tree; the pad writes the box with no record open.
    Tbingliselectform* archive = bingliselectform();
    auto* pathology = archive->findChild<QLineEdit*>(QStringLiteral("sq_BL"));
    sdtest::WhenModalShown([&](QWidget* w) {
        auto* pad = qobject_cast<TModeForm*>(w);
        QVERIFY(pad);
        caption = pad->windowTitle();
        // The text goes directly into the pad, so this half needs no phrase in the tree; opening
        // the pad is enough to create the criterion's file.
        pad->mo->setPlainText(QStringLiteral("腺癌"));
        pad->findChild<QPushButton*>(QStringLiteral("BtnSend"))->click();
    });
    QTest::mouseDClick(pathology, Qt::LeftButton);
    QCOMPARE(caption, QStringLiteral("胃镜-病理输入"));
    QCOMPARE(pathology->text(), QStringLiteral("腺癌"));
    QVERIFY(QFileInfo::exists(st.pf.file(QStringLiteral("mod/胃镜-病理.txt"))));
    // The test owns the archive form and deletes it while the station is still alive.
    delete archive;
}

QTEST_MAIN(TestMainformPhrases)
#include "test_mainform_phrases.moc"
