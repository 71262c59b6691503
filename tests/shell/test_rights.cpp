/*
 * Tests operator rights, the locking of editing controls, the input method name, allowed
 * examination types, the enrolment form check and the gauge colour setting. The rights tests work
 * on the shared state behind Operator(), which is put back to its defaults before each test
 * function. The editing tests build real widgets and judge them by their enabled and read-only
 * state and, in one test, by the colour they paint. Prompts are captured by a scripted object, so
 * message texts can be compared, and the colour setting is written in a test program folder.
 */
#include "core/rights.h"
#include "shell/login/enrolment.h"
#include "shell/login/login.h"
#include "testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlField>
#include <QSqlRecord>
#include <QTextEdit>
#include <QtTest>

class TestRights : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void rightsComeFromTheirColumns();
    void missingRightRefusesWithTheMessage();
    void editingStateFollowsTheValue();
    void takeEditRightSetsTheFlagAndEnables();
    void imeNameReachesEveryEditor();
    void allowedTypesAreWholeItems_data();
    void allowedTypesAreWholeItems();
    void enrolmentChecksFieldsInOrder();
    void gaugeColourText_data();
    void gaugeColourText();
    void gaugeColourWrittenOnlyWhenLogoIniExists();
};

// Qt Test calls this before every test function and every data row, so a right or input method
// name set by one test cannot reach the next.
void TestRights::init() {
    Operator() = OperatorState{};
}

// Seven columns feed eight slots, and slot order is not column order: the three columns holding 1
// turn on slots 0, 6 and 7. A 0, a null and a column absent from the record all read as no right,
// so an empty record equals a default TDoctorRights.
void TestRights::rightsComeFromTheirColumns() {
    QSqlRecord r;
    const QStringList cols = {"浏览", "删除", "增加", "设置", "打印", "采集", "录像"};
    for (const QString& c : cols)
        r.append(QSqlField(c, QMetaType(QMetaType::Int)));
    r.setValue("浏览", 1);
    r.setValue("设置", 1);
    r.setValue("打印", 0);
    r.setValue("录像", 1);
    // 删除, 增加, 采集 stay null
    const TDoctorRights rights = RightsFromRecord(r);
    QCOMPARE(rights.bytes, (std::array<bool, 8>{true, false, false, false, false, false, true, true}));
    QCOMPARE(RightsFromRecord(QSqlRecord{}), TDoctorRights{});
}

// A granted right passes silently; each refusal shows the message once, so two refusals leave two
// identical texts.
void TestRights::missingRightRefusesWithTheMessage() {
    sdtest::ScriptedPrompts prompts;
    Operator().Rights.set(Right::Print, true);
    QVERIFY(CheckRight(Right::Print));
    QVERIFY(prompts.shown.isEmpty());
    QVERIFY(!CheckRight(Right::Add));
    QVERIFY(!CheckRight(Right::Settings));
    QCOMPARE(prompts.texts(), (QStringList{"你没有权限执行此操作", "你没有权限执行此操作"}));
}

void TestRights::editingStateFollowsTheValue() {
    QWidget window;
    auto* action = new QAction("采集图像", &window);
    auto* field = new QLineEdit(&window);
    auto* button = new QPushButton(&window);
    auto* memo = new QTextEdit(&window);
    auto* box = new QComboBox(&window);
    // Without this lineEdit() returns null, and the read-only checks below would dereference it.
    box->setEditable(true);
    auto* gone = new QLineEdit(&window);
    QList<EditingControl> list{{action, EditingMode::Enable}, {field, EditingMode::Enable},
                               {button, EditingMode::Enable}, {memo, EditingMode::ReadOnly},
                               {box, EditingMode::ReadOnly},  {gone, EditingMode::Enable}};
    // The list still holds an entry for this destroyed field, so both SetControlsEnabled calls
    // must pass over it.
    delete gone;

    // The ground a field is drawn on, inside its frame.
    auto ground = [](QWidget* w) { return w->grab().toImage().pixelColor(w->width() / 2, w->height() - 6); };
    window.resize(300, 400);
    // Sampled while the field is still enabled, as the reference for the colours compared below.
    const QColor editable = ground(field);

    SetControlsEnabled(list, false);
    QVERIFY(!action->isEnabled());
    QVERIFY(!field->isEnabled());
    QVERIFY(!button->isEnabled());
    // ReadOnly mode keeps the control enabled and only stops typing, unlike Enable mode, which
    // disables the whole widget.
    QVERIFY(memo->isEnabled());
    QVERIFY(memo->isReadOnly());
    QVERIFY(box->isEnabled());
    QVERIFY(box->lineEdit()->isReadOnly());
    // A field that takes no text looks so: read-only ones on the ground of the disabled one.
    const QColor disabled = ground(field);
    QVERIFY(disabled != editable);
    QCOMPARE(ground(memo->viewport()), disabled);
    QCOMPARE(ground(box->lineEdit()), disabled);

    SetControlsEnabled(list, true);
    QVERIFY(action->isEnabled() && field->isEnabled() && button->isEnabled());
    QVERIFY(!memo->isReadOnly());
    QVERIFY(!box->lineEdit()->isReadOnly());
    QCOMPARE(ground(memo->viewport()), editable);
    QCOMPARE(ground(box->lineEdit()), editable);
}

void TestRights::takeEditRightSetsTheFlagAndEnables() {
    sdtest::ScriptedPrompts prompts;
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* memo = new QTextEdit(&window);
    RegisterEditingControl(field);
    RegisterEditingControl(memo, EditingMode::ReadOnly);
    ClearEditAllowed();
    // New widgets start enabled, so they are locked first; otherwise the checks after
    // TakeEditRight would prove nothing.
    ApplyEditingControls(false);
    QVERIFY(!EditAllowed());
    QVERIFY(!field->isEnabled() && memo->isReadOnly());

    TakeEditRight();
    QVERIFY(EditAllowed());
    QVERIFY(field->isEnabled() && !memo->isReadOnly());
    QCOMPARE(prompts.texts(), QStringList{"已取得修改权限"});

    delete field; // a destroyed control drops out of the list
    // The list is shared by the whole program, so a count of 1 also shows that nothing else is
    // still registered.
    QCOMPARE(EditingControls().size(), 1);

    // Cleared again so that the flag seen below can only come from the second call, whose callback
    // must run exactly once, with true.
    ClearEditAllowed();
    QList<bool> enabled;
    TakeEditRight(nullptr, [&](bool v) { enabled << v; });
    QVERIFY(EditAllowed());
    QCOMPARE(enabled, QList<bool>{true});
}

// The two editors in the second window show that every window passed is searched, not just the
// first.
void TestRights::imeNameReachesEveryEditor() {
    QWidget main, patient;
    auto* a = new QLineEdit(&main);
    auto* b = new QTextEdit(&patient);
    auto* c = new QComboBox(&patient);
    Operator().OperatorImeName = "拼音";
    ApplyImeToEditors({&main, &patient});
    for (QWidget* w : std::initializer_list<QWidget*>{a, b, c})
        QCOMPARE(w->property("imeName").toString(), QString("拼音"));
}

void TestRights::allowedTypesAreWholeItems_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first item") << ""
                                << "胃镜"
                                << "胃镜";
    QTest::newRow("appended") << "肠镜"
                              << "胃镜"
                              << "肠镜,胃镜";
    QTest::newRow("already there") << "肠镜,胃镜"
                                   << "胃镜"
                                   << "肠镜,胃镜";
    // A plain substring search would find 胃镜 inside 胃镜检查 and leave it out; items are compared
    // whole.
    QTest::newRow("beside a longer name") << "胃镜检查"
                                          << "胃镜"
                                          << "胃镜检查,胃镜";
    // Spaces are ignored when items are compared, yet the text comes back unchanged, spaces
    // included.
    QTest::newRow("spaces around items") << "胃镜 , 肠镜"
                                         << "肠镜"
                                         << "胃镜 , 肠镜";
}

void TestRights::allowedTypesAreWholeItems() {
    QFETCH(QString, text);
    QFETCH(QString, type);
    QFETCH(QString, expected);
    const QString once = AddAllowedType(text, type);
    QCOMPARE(once, expected);
    QCOMPARE(AddAllowedType(once, type), expected); // twice gives one entry
}

// The check reports the first empty field. Each pass records the message and then fills that
// field, so the next pass must name the following one; with all eight filled the result is empty.
void TestRights::enrolmentChecksFieldsInOrder() {
    EnrolmentFields f;
    QStringList messages;
    const QList<QString EnrolmentFields::*> order = {
        &EnrolmentFields::roomName,        &EnrolmentFields::department,      &EnrolmentFields::hospitalName,
        &EnrolmentFields::appTitle,        &EnrolmentFields::computerName,    &EnrolmentFields::ip,
        &EnrolmentFields::defaultExamType, &EnrolmentFields::allowedExamTypes};
    for (auto member : order) {
        messages << EnrolmentFieldError(f);
        f.*member = "x";
    }
    QCOMPARE(messages, (QStringList{"诊室名称为空", "科室名称为空", "医院名称为空", "程序标题为空",
                                    "计算机名为空", "IP为空", "默认的检查为空", "允许的检查为空"}));
    QCOMPARE(EnrolmentFieldError(f), QString());
}

void TestRights::gaugeColourText_data() {
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("text");
    QTest::newRow("named") << QColor(255, 0, 0) << "clRed";
    QTest::newRow("named extra") << QColor(0xA6, 0xCA, 0xF0) << "clSkyBlue";
    // Bytes run blue, green, red: red 12, green 34, blue 56 becomes 00 56 34 12.
    QTest::newRow("unnamed is 00BBGGRR") << QColor(0x12, 0x34, 0x56) << "$00563412";
}

void TestRights::gaugeColourText() {
    QFETCH(QColor, colour);
    QFETCH(QString, text);
    QCOMPARE(ColourText(colour), text);
}

// With no logo.ini the write returns false and must not create the file; once it exists, the
// colour is stored in the same text form that ColourText gives.
void TestRights::gaugeColourWrittenOnlyWhenLogoIniExists() {
    sdtest::ProgramFolder pf;
    QVERIFY(!WriteGaugeColour("backcolor", Qt::red));
    QVERIFY(!QFileInfo::exists(pf.file("logo.ini")));
    pf.write("logo.ini", "[gauge]\ntop=1\n");
    QVERIFY(WriteGaugeColour("forecolor", QColor(0x12, 0x34, 0x56)));
    QVERIFY(pf.read("logo.ini").contains("forecolor=$00563412"));
}

// Supplies a main with a QApplication, which the widgets built in these tests need.
QTEST_MAIN(TestRights)
#include "test_rights.moc"
