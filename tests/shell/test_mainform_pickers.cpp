// The main window's record fields: Enter moving along the fields, the age field's keys, the field
// templates opened and retargeted by a double-click and written back, the body-part picker of
// "...", and the template editor's right.
#include "core/dm.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "dbfixture.h"
#include "mainformpeers.h"
#include "core/workstation.h"
#include "reports/templates/bodypartsform.h"
#include "reports/templates/fieldtemplatesform.h"
#include "shell/mainwindow/mainform.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

namespace {

// A main window on a fresh site, shown (its first showing passes the login) and active, with one
// examination of this room opened.
struct Station {
    // site is built from pf, so pf must stay declared before it. When the site fails, the
    // constructor stops with ok false and form null, and SD_STATION ends the test before anything
    // uses them.
    explicit Station(const QString& engine) : site(engine, pf) {
        sdtest::FreshRoom(pf);
        if (!site.ok())
            return;
        module = std::make_unique<Tdm>();
        // The global pointer is set before DataModuleCreate and before the main window is built,
        // so code that goes through dm finds the module from the start.
        dm = module.get();
        module->DataModuleCreate();
        // The window keeps company with peers by pointer, so peers is declared ahead of form and
        // outlives it.
        form = std::make_unique<Tmainform>(nullptr, &peers);
        stationValues().TSavePath = {pf.file(QStringLiteral("images")), pf.file(QStringLiteral("server"))};
        sdtest::AddStudy(site.db(), QStringLiteral("张三"),
                         {{QStringLiteral("档案号"), QStringLiteral("W7")},
                          {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                          {QStringLiteral("LastEditRoom"), QStringLiteral("胃镜一室")},
                          {QStringLiteral("主诉"), QStringLiteral("腹痛")},
                          {QStringLiteral("检查日期"), QDateTime(QDate(2024, 3, 5), QTime(8, 30))}});
        // The rights are global and some tests grant 设置. Clearing them here and again in the
        // destructor keeps one test's right from reaching the next.
        Operator().Rights = TDoctorRights{};
        form->show();
        QApplication::setActiveWindow(form.get());
        // Without an active window QApplication::focusWidget() is null, and the tests that send
        // keys to it could not run.
        ok = QTest::qWaitForWindowActive(form.get());
        examTypeValues().CurrentExamType = QStringLiteral("胃镜");
        form->dbgrid1dbclick_Accnu(QStringLiteral("W7"));
        ok = ok && EditAllowed();
        // Drops the prompts raised while starting up, so each test counts those of its own steps.
        prompts.shown.clear();
    }
    // The template window is reached through a global function and may not exist, hence the null
    // check. The form goes before the data module, and dm is cleared before the module it points
    // to is destroyed.
    ~Station() {
        if (TMod_form* w = FieldTemplateWindow())
            w->hide();
        Operator().Rights = TDoctorRights{};
        form.reset();
        dm = nullptr;
        module.reset();
    }
    template <class T> T* find(const char* name) { return form->findChild<T*>(QString::fromUtf8(name)); }
    // A failed query and an empty result both give an invalid QVariant, which reads as an empty
    // string in the comparisons.
    QVariant scalar(const QString& sql) {
        QSqlQuery q(site.db());
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }

    // Members are destroyed in reverse order, so the folder and the database outlast the window
    // and the module that work on them.
    sdtest::ProgramFolder pf;
    sdtest::SiteDatabase site;
    sdtest::ShownPeers peers;
    sdtest::ScriptedPrompts prompts;
    std::unique_ptr<Tdm> module;
    std::unique_ptr<Tmainform> form;
    bool ok = false;
};

// A macro, because QVERIFY returns from the function it stands in: here that has to be the test
// itself, and st has to live in the test's scope. The site is checked first so that its error text
// is reported.
#define SD_STATION(st, engine)                                                                                       \
    Station st(engine);                                                                                              \
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));                                                             \
    QVERIFY(st.ok)

// Finds the child that really receives the mouse: the viewport of a memo or the line edit of an
// editable combo box. Other widgets, including a combo box without a line edit, are clicked
// themselves.
void doubleClick(QWidget* w) {
    QWidget* target = w;
    if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        target = m->viewport();
    else if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit())
        target = c->lineEdit();
    QTest::mouseDClick(target, Qt::LeftButton);
}

} // namespace

class TestMainformPickers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void enterMovesAlongTheFields_data();
    void enterMovesAlongTheFields();
    void enterTowardsAHiddenFieldKeepsTheFocus();
    void enterKeepsTheNumberWhole();
    void ageFieldTakesDigitsOnly();
    void sexAndAgeUnitTakeTheirEntriesOnly();
    void fieldTemplatesRetargetAndWriteBack_data() { sdtest::addEngineRows(); }
    void fieldTemplatesRetargetAndWriteBack();
    void bodyPartPickerChecksTheRecordsParts_data() { sdtest::addEngineRows(); }
    void bodyPartPickerChecksTheRecordsParts();
    void templateEditorNeedsTheSettingsRight();
};

void TestMainformPickers::enterMovesAlongTheFields_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // The first four rows form one unbroken run, each target being the next row's start:
    // RzDBEdit7, DBComboBox3, RzDBSpinEdit1, DBComboBox2, RzDBEdit6. The rows after them test
    // single steps elsewhere.
    QTest::newRow("姓名 to 性别") << "RzDBEdit7" << "DBComboBox3";
    QTest::newRow("性别 to 年龄") << "DBComboBox3" << "RzDBSpinEdit1";
    QTest::newRow("年龄 to 年龄单位") << "RzDBSpinEdit1" << "DBComboBox2";
    QTest::newRow("年龄单位 to 档案号") << "DBComboBox2" << "RzDBEdit6";
    QTest::newRow("打印者 to 主诉") << "RzDBComboBox1" << "RzDBEdit8";
    QTest::newRow("主管医师 to 检查日期") << "dbcbx_ZGDoctor" << "RzDBDateTimePicker1";
    QTest::newRow("检查日期 to 地址") << "RzDBDateTimePicker1" << "RzDBEdit13";
    QTest::newRow("电话 to 检查部位") << "RzDBEdit2" << "RzDBEdit16";
    QTest::newRow("病理诊断 to HP") << "RzDBEdit1" << "RZDBCbx_HP";
}

void TestMainformPickers::enterMovesAlongTheFields() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    SD_STATION(st, QStringLiteral("sqlite"));
    QWidget* start = st.form->findChild<QWidget*>(from);
    QWidget* next = st.form->findChild<QWidget*>(to);
    QVERIFY(start && next);
    start->setFocus();
    // The key goes to whatever holds the focus, which in a compound field can be an inner child.
    // For the same reason a descendant of the expected field is accepted below.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus == next || next->isAncestorOf(focus),
             qPrintable(focus ? focus->objectName() + QLatin1Char('/') + focus->parentWidget()->objectName()
                              : QStringLiteral("none")));
}

void TestMainformPickers::enterTowardsAHiddenFieldKeepsTheFocus() {
    SD_STATION(st, QStringLiteral("sqlite"));
    auto* phone = st.find<QLineEdit>("RzDBEdit2");
    st.find<QWidget>("RzDBEdit16")->hide();
    st.prompts.shown.clear();
    phone->setFocus();
    QTest::keyClick(phone, Qt::Key_Return);
    // Enter neither jumps over the hidden field to a later one nor raises a prompt; the focus
    // simply stays on the phone.
    QCOMPARE(QApplication::focusWidget(), phone);
    QVERIFY(st.prompts.shown.isEmpty());
}

// The chain reaches the examination's number with its text kept whole: a key typed on the way goes
// after the number instead of replacing it.
void TestMainformPickers::enterKeepsTheNumberWhole() {
    SD_STATION(st, QStringLiteral("sqlite"));
    auto* unit = st.find<QComboBox>("DBComboBox2");
    auto* number = st.find<QLineEdit>("RzDBEdit6");
    QCOMPARE(number->text(), QStringLiteral("W7"));
    unit->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), number);
    // A line edit entered by Tab selects all its text, and the next key would then wipe the
    // number. With nothing selected, the d gives "W7d" instead of "d".
    QVERIFY(number->selectedText().isEmpty());
    QTest::keyClick(number, Qt::Key_D);
    QCOMPARE(number->text(), QStringLiteral("W7d"));
}

void TestMainformPickers::ageFieldTakesDigitsOnly() {
    SD_STATION(st, QStringLiteral("sqlite"));
    auto* age = st.find<QSpinBox>("RzDBSpinEdit1");
    QLineEdit* text = age->findChild<QLineEdit*>();
    age->setFocus();
    // With everything selected the first digit replaces the stored age. Of "4a5-" the letter and
    // the minus are refused, leaving 45, and Backspace then makes it 4.
    text->selectAll();
    QTest::keyClicks(text, QStringLiteral("4a5-"));
    QCOMPARE(age->text(), QStringLiteral("45"));
    QTest::keyClick(text, Qt::Key_Backspace);
    QCOMPARE(age->text(), QStringLiteral("4"));
    // A press selects the whole text, so typing replaces it.
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(2, text->height() / 2));
    // Waits for the selection instead of reading it at once, as it may be made after the click has
    // been handled.
    QTRY_COMPARE(text->selectedText(), QStringLiteral("4"));
    QCOMPARE(st.find<QComboBox>("DBComboBox2")->findText(QStringLiteral("周")), 4);
}

namespace {
// Text as an input method commits it (QTest::keyClicks cannot type Chinese).
void commit(QLineEdit* e, const QString& text) {
    // The commit string replaces the selection and passes the line edit's validation as typed text
    // does, so it tests the same refusal as a key.
    QInputMethodEvent ev;
    ev.setCommitString(text);
    QApplication::sendEvent(e, &ev);
}
QStringList entries(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}
} // namespace

// 性别 and 年龄单位 offer their entries and take no other text: what is typed must begin an entry,
// Enter adds nothing to the list, and a beginning left in the box becomes its entry.
void TestMainformPickers::sexAndAgeUnitTakeTheirEntriesOnly() {
    SD_STATION(st, QStringLiteral("sqlite"));
    auto* sex = st.find<QComboBox>("DBComboBox3");
    auto* unit = st.find<QComboBox>("DBComboBox2");
    const QStringList sexes{QStringLiteral("男"), QStringLiteral("女")};
    const QStringList units{QStringLiteral("岁"), QStringLiteral("月"), QStringLiteral("天"),
                            QStringLiteral("小时"), QStringLiteral("周")};
    QCOMPARE(entries(sex), sexes);
    QCOMPARE(entries(unit), units);

    sex->setFocus();
    // The stored text is the yardstick for a refusal: although all of it is selected, neither "a"
    // nor 未知 may replace it, since no entry begins with them.
    const QString storedSex = sex->currentText();
    sex->lineEdit()->selectAll();
    QTest::keyClicks(sex->lineEdit(), QStringLiteral("a"));
    commit(sex->lineEdit(), QStringLiteral("未知"));
    QCOMPARE(sex->currentText(), storedSex);
    QTest::keyClick(sex->lineEdit(), Qt::Key_Return);
    QCOMPARE(entries(sex), sexes);
    // Enter has moved the focus along to the next field, so the box needs it again before the
    // second entry.
    sex->setFocus();
    commit(sex->lineEdit(), QStringLiteral("女"));
    QCOMPARE(sex->currentText(), QStringLiteral("女"));
    QTest::keyClick(sex->lineEdit(), Qt::Key_Return);
    QCOMPARE(entries(sex), sexes);

    unit->setFocus();
    const QString stored = unit->currentText();
    unit->lineEdit()->selectAll();
    commit(unit->lineEdit(), QStringLiteral("年"));
    QCOMPARE(unit->currentText(), stored);
    unit->lineEdit()->selectAll();
    // 小 begins 小时 and no other unit, so it is accepted as a beginning, whereas 年 was turned away.
    commit(unit->lineEdit(), QStringLiteral("小"));
    // The entries it begins are offered; leaving the box without choosing takes the one.
    QAbstractItemView* offered = unit->lineEdit()->completer()->popup();
    // The popup may open a little later than the commit, so its visibility is waited for.
    QTRY_VERIFY(offered->isVisible());
    QCOMPARE(offered->model()->rowCount(), 1);
    // With the popup closed, nothing has been chosen from it and Tab reaches the box itself;
    // leaving must then turn 小 into 小时.
    offered->hide();
    QTest::keyClick(unit->lineEdit(), Qt::Key_Tab);
    QCOMPARE(unit->currentText(), QStringLiteral("小时"));
    QCOMPARE(entries(unit), units);
}

void TestMainformPickers::fieldTemplatesRetargetAndWriteBack() {
    QFETCH(QString, engine);
    SD_STATION(st, engine);
    const FieldTemplateStore store(st.site.db());
    // The one template belongs to 主诉, so 化验 has an empty list. After the switch to 主诉 the list is
    // still empty, which shows that retargeting alone does not reload it.
    store.InsertFieldTemplate({QStringLiteral("胃镜"), QStringLiteral("主诉")}, QStringLiteral("常用"),
                              QStringLiteral("反酸"), 1, QStringLiteral("伴反酸"));

    // 化验 first, then 主诉: the open window follows the second field, its lists stay.
    auto* lab = st.find<QComboBox>("dbcbx_HuaYan");
    lab->setEditText(QStringLiteral("血常规"));
    doubleClick(lab);
    TMod_form* w = FieldTemplateWindow();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->ModFormTargetName, QStringLiteral("dbcbx_HuaYan"));
    QCOMPARE(w->ModFormTargetClass, QStringLiteral("TRzDBComboBox"));
    QCOMPARE(w->ClassGrid()->rowCount(), 0);
    auto* complaint = st.find<QLineEdit>("RzDBEdit8");
    doubleClick(complaint);
    // The same window must be reused for the second field; its pad now holds that field's own
    // text, 腹痛.
    QCOMPARE(FieldTemplateWindow(), w);
    QCOMPARE(w->ModFormTargetName, QStringLiteral("RzDBEdit8"));
    QCOMPARE(w->ModFormTargetClass, QStringLiteral("TRzDBEdit"));
    QCOMPARE(w->ModFormExamType, QStringLiteral("胃镜"));
    QCOMPARE(w->ModFormField, QStringLiteral("主诉"));
    QCOMPARE(w->TextPad()->toPlainText(), QStringLiteral("腹痛"));
    QCOMPARE(w->windowTitle(), QStringLiteral("模板:胃镜-主诉输入"));
    QCOMPARE(w->ClassGrid()->rowCount(), 0);

    // "刷新" lists 主诉's templates and reads the first; "确定" appends it to the field.
    w->RefreshClick();
    QCOMPARE(w->ClassGrid()->rowCount(), 1);
    QCOMPARE(w->TextPad()->toPlainText(), QStringLiteral("伴反酸"));
    // Disabled by hand, so that finding it enabled afterwards proves the write-back did it.
    st.form->SaveInfo->setEnabled(false);
    QVERIFY(w->OkClick());
    QCOMPARE(complaint->text(), QStringLiteral("腹痛伴反酸"));
    QVERIFY(!w->isVisible());
    QVERIFY(st.form->SaveInfo->isEnabled());

    // Shown again it refreshes: replace mode writes the pad alone.
    doubleClick(complaint);
    // The pad shows the first template, not the field's 腹痛伴反酸, because showing the hidden window
    // again runs the refresh. With appending off, the field then becomes just 伴反酸.
    QCOMPARE(w->TextPad()->toPlainText(), QStringLiteral("伴反酸"));
    w->AppendBox()->setChecked(false);
    QVERIFY(w->OkClick());
    QCOMPARE(complaint->text(), QStringLiteral("伴反酸"));
    QVERIFY(st.form->SaveInfoExecute());
    QCOMPARE(st.scalar(QStringLiteral("SELECT 主诉 FROM 检查信息 WHERE 档案号 = 'W7'")).toString(),
             QStringLiteral("伴反酸"));

    // A record field while editing is not allowed: refused with a message, the window stays.
    st.form->EnableEditing(false);
    ClearEditAllowed();
    doubleClick(complaint);
    // Cleared after the double-click, so the single message counted below comes from the refused
    // OkClick.
    st.prompts.shown.clear();
    QVERIFY(!w->OkClick());
    QVERIFY(w->isVisible());
    QCOMPARE(complaint->text(), QStringLiteral("伴反酸"));
    QCOMPARE(st.prompts.shown.size(), 1);
}

void TestMainformPickers::bodyPartPickerChecksTheRecordsParts() {
    QFETCH(QString, engine);
    SD_STATION(st, engine);
    // The part has a blank in its name and an empty icode: the first tests how the record's text
    // is split, the second what happens to a part without a code.
    QSqlQuery(st.site.db()).exec(QStringLiteral("INSERT INTO 脏器列表 (脏器, 费用, 检查类型, icode, DisPlayIndex) "
                                                "VALUES ('胃 窦', 12.5, '胃镜', '', 9)"));
    qobject_cast<QLineEdit*>(st.form->fieldForColumn(QStringLiteral("检查部位")))
        ->setText(QStringLiteral("无痛胃镜|胃 窦"));

    // Checked while the picker is up: the record's parts, the name with a blank among them.
    QStringList checked;
    // The picker is modal, so the click on Btn_JCBW returns after it has closed. The zero timer
    // fires inside the picker's own event loop, and the captured locals are still alive then.
    QTimer::singleShot(0, [&] {
        TJCBWForm* p = st.form->BodyPartPicker();
        for (int i = 0; i < p->List()->count(); ++i)
            if (p->List()->item(i)->checkState() == Qt::Checked)
                checked << p->List()->item(i)->text();
        // The first item joins them; its code comes first, the blank name has none.
        p->List()->item(0)->setCheckState(Qt::Checked);
        // Three names stand against two codes, 胃镜检查|无痛胃镜|胃 窦 and W001|W002, because the part
        // without a code adds no empty place to the codes.
        checked << p->NamesBox()->text() << p->CodesBox()->text();
        // The filter is the site's: without 设置 it stays as it was.
        p->FilterBox()->click();
        checked << (p->FilterBox()->isChecked() ? QStringLiteral("on") : QStringLiteral("off"));
        p->EditBodyParts();
        checked << (p->Editor() ? QStringLiteral("editor") : QStringLiteral("no editor"));
        st.find<QWidget>("JCBWForm")->findChild<QPushButton*>(QStringLiteral("Btn_Ok"))->click();
    });
    st.find<QPushButton>("Btn_JCBW")->click();
    // The entries come in the order they were collected: the two parts checked on opening, the
    // names, the codes, the filter's state and the editor's absence.
    QCOMPARE(checked, (QStringList{QStringLiteral("无痛胃镜"), QStringLiteral("胃 窦"),
                                   QStringLiteral("胃镜检查|无痛胃镜|胃 窦"), QStringLiteral("W001|W002"),
                                   QStringLiteral("off"), QStringLiteral("no editor")}));
    // One refusal comes from the filter box and one from the editor; neither may change anything,
    // so the stored setting below is still 否.
    QCOMPARE(st.prompts.texts().count(QStringLiteral("你没有权限执行此操作")), 2);
    // Filed as requisition items: the parts with a code (the window's filing lists those).
    QCOMPARE(st.form->fieldForColumn(QStringLiteral("检查部位"))->property("text").toString(),
             QStringLiteral("胃镜检查|无痛胃镜"));
    // The filed codes pair off with the filed names. 胃 窦 was checked in the picker but has no
    // code, so it is missing from both.
    QCOMPARE(st.form->fieldForColumn(QStringLiteral("HisItemId"))->property("text").toString(),
             QStringLiteral("W001|W002"));
    QCOMPARE(st.scalar(QStringLiteral("SELECT cValues FROM ServerConfig WHERE cName = '检查项目关联检查类型'")).toString(),
             QStringLiteral("否"));

    // With 设置 the filter is stored, and the next showing lists the type's items only.
    Operator().Rights.set(Right::Settings, true);
    // The type is changed before the picker opens again, so the filtered list must hold the 肠镜
    // items and none of the 胃镜 ones.
    examTypeValues().CurrentExamType = QStringLiteral("肠镜");
    QStringList listed;
    QTimer::singleShot(0, [&] {
        TJCBWForm* p = st.form->BodyPartPicker();
        p->FilterBox()->click();
        // The picker is rejected, yet the setting must be stored: the filter is saved by its own
        // click, not by Btn_Ok.
        p->reject();
    });
    st.find<QPushButton>("Btn_JCBW")->click();
    QCOMPARE(st.scalar(QStringLiteral("SELECT cValues FROM ServerConfig WHERE cName = '检查项目关联检查类型'")).toString(),
             QStringLiteral("是"));
    QTimer::singleShot(0, [&] {
        TJCBWForm* p = st.form->BodyPartPicker();
        for (int i = 0; i < p->List()->count(); ++i)
            listed << p->List()->item(i)->text();
        listed << (p->FilterBox()->isChecked() ? QStringLiteral("on") : QStringLiteral("off"));
        // Clicked after the list and the state were read, this turns the filter off again, so both
        // the stored value and the flag in dm must follow it back.
        p->FilterBox()->click();
        p->reject();
    });
    st.find<QPushButton>("Btn_JCBW")->click();
    QCOMPARE(listed, (QStringList{QStringLiteral("结肠镜检查"), QStringLiteral("无痛肠镜"), QStringLiteral("on")}));
    QCOMPARE(st.scalar(QStringLiteral("SELECT cValues FROM ServerConfig WHERE cName = '检查项目关联检查类型'")).toString(),
             QStringLiteral("否"));
    QVERIFY(!dm->BodyPartTypeFilter);
}

void TestMainformPickers::templateEditorNeedsTheSettingsRight() {
    SD_STATION(st, QStringLiteral("sqlite"));
    QAction* edit = st.find<QAction>("ModEditTool");
    // The station starts without rights, so this call must come straight back with one message; no
    // timer is waiting to close an editor.
    edit->trigger();
    QCOMPARE(st.prompts.texts(), QStringList{QStringLiteral("你没有权限执行此操作")});
    Operator().Rights.set(Right::Settings, true);
    bool opened = false;
    // Queued before the trigger, since the editor is modal and has to be closed from inside its
    // own loop. If no dialog is up when it fires, opened stays false and the test fails.
    QTimer::singleShot(0, [&] {
        if (auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened = editor->windowTitle() == QStringLiteral("术语模板编辑");
            editor->close();
        }
    });
    edit->trigger();
    QVERIFY(opened);
}

QTEST_MAIN(TestMainformPickers)
#include "test_mainform_pickers.moc"
