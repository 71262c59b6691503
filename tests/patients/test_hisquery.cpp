// The patient form's hospital query against the simulated bridge: the query text per number class,
// the answer file into the fields, one query at a time, the insurance card.
#include "core/datalink.h"
#include "core/daylog.h"
#include "core/mainvalues.h"
#include "dbfixture.h"
#include "noregistrationhost.h"
#include "patients/hisanswer.h"
#include "patients/hisbridge.h"
#include "patients/patientform.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QtTest>

namespace {

// Answers during the call. The card number already carries the letter Z, so it matches a patient
// only when it is sent unchanged.
const QByteArray kConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<HisBridge><Simulator fixture="sim/patients.xml" card="Z123"/></HisBridge>
)";
// Answers from a thread of its own, a little later.
const QByteArray kSlowConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<HisBridge><Simulator fixture="sim/patients.xml" delayMs="150"/></HisBridge>
)";
// Without a card attribute the simulator has no number to give, which is how a failed card read is
// played.
const QByteArray kNoCardConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<HisBridge><Simulator fixture="sim/patients.xml"/></HisBridge>
)";

// The birth dates are chosen against the clock of 2024-03-05: 1980-03-05 gives 44 years to the
// day, 2023-12-05 gives 3 months, 2024-02-20 gives 14 days. Number 123 exists with and without its
// letter, so a wrong prefix brings the wrong patient.
const QByteArray kPatients = R"(<?xml version="1.0" encoding="UTF-8"?>
<Patients>
  <Patient query="M0012"><his name="门诊甲" sex="女" birthDay="1980-03-05" MZH="0012"/></Patient>
  <Patient query="Z123">
    <his name="张三" sex="男" birthDay="1970-05-01" KDKS="消化内科" KDYS="刘医生" LCZD="上腹痛" BingQu="三病区"
         BedNo="12" phone="139" Address="长安街1号" YBKH="YB1" itemid="  I-7 " zyh="123" His_pid="H9"
         PacsPatientID="P9"/>
    <sqd HBsqdid="HB-1"/>
  </Patient>
  <Patient query="T7"><his name="体检乙" sex="男" birthDay="2023-12-05" tjh="7"/></Patient>
  <Patient query="C8"><his name="就诊丙" sex="女" birthDay="2024-02-20"/></Patient>
  <Patient query="123"><sqd HBsqdid="HB-2"/></Patient>
</Patients>
)";

// The eighteen answer fields of the form.
const char* const kAnswerControls[] = {
    "nameedt",    "sexcombox",  "ageedt",        "SongJIanKeShiEdit", "SongJianDocEdit", "LinChuangZhenDuan",
    "BingQuNum",  "BedNum",     "telnumedt",     "AddressEdt",        "laobaoIDedt",     "Edt_ItemID",
    "MenZhenNum", "ZhuYuanNum", "Edt_TiJianNum", "Edt_HisPid",        "Edt_PatientID",   "Edt_hbSQDid"};

// A new-case patient form with the simulated bridge, [His] UseHisPort on, the clock on 2024-03-05.
struct QueryForm {
    explicit QueryForm(const QByteArray& config = kConfig) : site(QStringLiteral("sqlite"), pf) {
        // These values are global to the program, so each form starts by wiping what an earlier
        // test or row left in them.
        ResetMainValues();
        registrationValues() = RegistrationValues();
        pf.write(QStringLiteral("config.xml"), config);
        pf.write(QStringLiteral("sim/patients.xml"), kPatients);
        SetDayLogDir(pf.file(QStringLiteral("log")));
        QString e;
        // The outcome is kept for the test to verify: a failed QVERIFY in here would only leave
        // the constructor, and the test would run on. The link is not tried when the site database
        // failed.
        opened = site.ok() && OpenDataLink(site.link(), QStringLiteral("mainConnection"), &e);
        examTypeValues().CurrentExamType = QStringLiteral("胃镜");
        mainSettings().UseHisPort = true;
        // Built last, once the database, settings and configuration it works with are in place.
        // Tests that change a setting later do so on a form already shown.
        form = std::make_unique<TPatientForm>(&host, nullptr, &bridge);
        form->PermittedTypes = {QStringLiteral("胃镜")};
        form->ShowForm(0);
    }
    ~QueryForm() {
        // The form goes first, while its database connection is still open.
        form.reset();
        SetDayLogDir(QString());
        // The false keeps the lookup from opening the connection anew. The handle is a temporary
        // that is gone at the end of the statement, as removeDatabase expects no handle to be in
        // use.
        QSqlDatabase::database(QStringLiteral("mainConnection"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("mainConnection"));
    }
    QWidget* w(const char* name) const { return form->findChild<QWidget*>(QString::fromLatin1(name)); }
    QString text(const char* name) const {
        QWidget* x = w(name);
        if (auto* e = qobject_cast<QLineEdit*>(x))
            return e->text();
        if (auto* c = qobject_cast<QComboBox*>(x))
            return c->currentText();
        if (auto* m = qobject_cast<QPlainTextEdit*>(x))
            return m->toPlainText();
        return QStringLiteral("<none>");
    }
    void setText(const char* name, const QString& t) {
        QWidget* x = w(name);
        if (auto* e = qobject_cast<QLineEdit*>(x))
            e->setText(t);
        else if (auto* c = qobject_cast<QComboBox*>(x)) {
            // A fixed list only accepts a text it contains; any other leaves the choice as it was.
            // An editable box takes the text as typed.
            if (c->isEditable())
                c->setEditText(t);
            else
                c->setCurrentText(t);
        } else if (auto* m = qobject_cast<QPlainTextEdit*>(x))
            m->setPlainText(t);
    }
    // Chooses the class, types the number and presses Enter in the number field.
    void query(const QString& numberClass, const QString& number) {
        qobject_cast<QComboBox*>(w("LblCbx_numclass"))->setCurrentText(numberClass);
        setText("Edt_hisID", number);
        QTest::keyClick(w("Edt_hisID"), Qt::Key_Return);
    }
    // True only when both are enabled. A false does not mean that both are locked, so the tests
    // for locked buttons ask each one singly.
    bool buttonsEnabled() const { return w("RzBitBtn4")->isEnabled() && w("RzBitBtn5")->isEnabled(); }
    QString dayLog() const {
        QString all;
        for (const QString& f : QDir(pf.file(QStringLiteral("log"))).entryList(QDir::Files))
            all += QString::fromUtf8(pf.read(QStringLiteral("log/") + f));
        return all;
    }

    // Members are built in this order and destroyed in reverse: the clock stands before anything
    // can ask the time, pf exists before site uses it, and bridge and host outlive the form that
    // points to them.
    sdtest::FakeClock clock{QDateTime(QDate(2024, 3, 5), QTime(9, 0))};
    sdtest::ProgramFolder pf;
    sdtest::SiteDatabase site;
    sdtest::ScriptedPrompts prompts;
    bool opened = false;
    HisBridge bridge{sdtest::binDir() + QStringLiteral("/hisbridge-sim")};
    sdtest::NoRegistrationHost host;
    std::unique_ptr<TPatientForm> form;
};

} // namespace

class TestHisQuery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachNumberClassQueriesAndFillsTheForm_data();
    void eachNumberClassQueriesAndFillsTheForm();
    void oneQueryAtATimeAndLateAnswersStayOut();
    void insuranceCardAndSwitchedOffQueries();
};

// Rows give only the fields the answer fills. The name is locked by an ordinary query; it stays
// open for 绿色通道 or when hand entry is on.
void TestHisQuery::eachNumberClassQueriesAndFillsTheForm_data() {
    QTest::addColumn<QString>("numberClass");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("handEntry"); // [NewPatient] Disable_inputWhenNew
    QTest::addColumn<bool>("nameEnabled");
    QTest::addColumn<QStringList>("expected"); // "control=text"; every other answer field is emptied
    QTest::newRow("门诊号") << "门诊号"
                            << "0012" << false << false
                            << QStringList{"nameedt=门诊甲", "sexcombox=女", "ageedt=44", "MenZhenNum=0012"};
    QTest::newRow("住院号 between blanks") << "住院号"
                                           << " 123 " << false << false
                                           << QStringList{"nameedt=张三",
                                                          "sexcombox=男",
                                                          "ageedt=53",
                                                          "SongJIanKeShiEdit=消化内科",
                                                          "SongJianDocEdit=刘医生",
                                                          "LinChuangZhenDuan=上腹痛",
                                                          "BingQuNum=三病区",
                                                          "BedNum=12",
                                                          "telnumedt=139",
                                                          "AddressEdt=长安街1号",
                                                          "laobaoIDedt=YB1",
                                                          "Edt_ItemID=I-7",
                                                          "ZhuYuanNum=123",
                                                          "Edt_HisPid=H9",
                                                          "Edt_PatientID=P9",
                                                          "Edt_hbSQDid=HB-1"};
    QTest::newRow("体检号, months") << "体检号"
                                    << "7" << false << false
                                    << QStringList{"nameedt=体检乙", "sexcombox=男", "ageedt=3",
                                                   "Edt_TiJianNum=7"};
    QTest::newRow("就诊卡, days") << "就诊卡"
                                  << "8" << false << false
                                  << QStringList{"nameedt=就诊丙", "sexcombox=女", "ageedt=14"};
    // The answer holds [sqd] only: the [his] fields are emptied, the age without birthDay is 0.
    QTest::newRow("绿色通道 sends the number alone and opens the name")
        << "绿色通道"
        << "123" << false << true << QStringList{"ageedt=0", "Edt_hbSQDid=HB-2"};
    QTest::newRow("hand entry keeps the name open")
        << "门诊号"
        << "0012" << true << true
        << QStringList{"nameedt=门诊甲", "sexcombox=女", "ageedt=44", "MenZhenNum=0012"};
}

void TestHisQuery::eachNumberClassQueriesAndFillsTheForm() {
    QFETCH(QString, numberClass);
    QFETCH(QString, number);
    QFETCH(bool, handEntry);
    QFETCH(bool, nameEnabled);
    QFETCH(QStringList, expected);
    QueryForm f;
    QVERIFY(f.opened);
    // Set after the form was shown, so the form has to look at it when the query is made.
    mainSettings().DisableInputWhenNew = handEntry;
    // Every answer field holds something the answer must replace.
    for (const char* c : kAnswerControls)
        f.setText(c, QStringLiteral("旧"));
    f.setText("ZhuSuEdit", QStringLiteral("主诉不动"));
    // A fresh station has no answer file yet; the query goes out all the same.
    QVERIFY(!QFile::exists(HisPatientIniPath()));

    // The name's state is checked before the wait for the answer, because sending the query
    // already decides it.
    f.query(numberClass, number);
    QCOMPARE(f.w("nameedt")->isEnabled(), nameEnabled);
    QTRY_VERIFY(!f.form->HisQueryPending());
    // Each entry is split at its first "=", so "ageedt=44" becomes ageedt and 44. Fields without
    // an entry yield an empty text from the hash, which is how the loop below demands that the old
    // text is gone.
    QHash<QString, QString> want;
    for (const QString& e : expected)
        want.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
    for (const char* c : kAnswerControls)
        QCOMPARE(f.text(c), want.value(QString::fromLatin1(c)));
    // The complaint is not among the answer fields, so the operator's text has to survive the
    // query.
    QCOMPARE(f.text("ZhuSuEdit"), QStringLiteral("主诉不动"));
    QCOMPARE(f.text("ageunitcombox"), numberClass == QStringLiteral("体检号")   ? QStringLiteral("月")
                                      : numberClass == QStringLiteral("就诊卡") ? QStringLiteral("天")
                                                                                : QStringLiteral("岁"));
    QVERIFY(f.buttonsEnabled());
    QVERIFY(f.prompts.shown.isEmpty());
}

void TestHisQuery::oneQueryAtATimeAndLateAnswersStayOut() {
    {
        QueryForm f;
        QVERIFY(f.opened);
        // A number the hospital does not know: no answer comes, the query stays pending.
        f.query(QStringLiteral("门诊号"), QStringLiteral("404"));
        // Unknown to the fixture as "M404". Nothing reports this to the form, so only the waiting
        // time can end the query.
        QVERIFY(f.form->HisQueryPending());
        QVERIFY(!f.w("RzBitBtn4")->isEnabled());
        QVERIFY(!f.w("RzBitBtn5")->isEnabled());
        // A second query meanwhile is refused: the bridge (which answers this one at once) is not asked.
        f.query(QStringLiteral("住院号"), QStringLiteral("123"));
        QCOMPARE(f.text("nameedt"), QString());
        // The first query emptied the file. Had the second reached the bridge, the patient would
        // have been written during the call, so the empty file shows that it was held back.
        QCOMPARE(f.pf.read(QStringLiteral("HisPatient.ini")), QByteArray());
        // After the wait the operator is told that nothing came, and the query may go again.
        f.clock.advanceMs(TPatientForm::kHisAnswerWaitMs);
        QTRY_VERIFY(f.buttonsEnabled());
        QVERIFY(!f.form->HisQueryPending());
        // The message names 404, the number that was sent, although the field shows 123 since the
        // refused attempt.
        QVERIFY2(f.prompts.sawText(QStringLiteral("没有返回号码“404”的病人资料")),
                 qPrintable(f.prompts.texts().join('|')));
        // Class and number are still those of the refused query, so Enter alone now sends "Z123".
        QTest::keyClick(f.w("Edt_hisID"), Qt::Key_Return);
        QTRY_COMPARE(f.text("nameedt"), QStringLiteral("张三"));
    }
    {
        QueryForm f(kSlowConfig);
        QVERIFY(f.opened);
        f.query(QStringLiteral("住院号"), QStringLiteral("123"));
        QVERIFY(f.form->HisQueryPending());
        // The answer comes after the wait has run out: it may belong to another patient by now.
        f.clock.advanceMs(TPatientForm::kHisAnswerWaitMs + 1);
        QTRY_VERIFY(f.dayLog().contains(QStringLiteral("未载入")));
        // The bridge writes the file all the same; it is the form that declines to load it and
        // notes so in the log.
        QVERIFY(f.pf.read(QStringLiteral("HisPatient.ini")).contains("张三"));
        QCOMPARE(f.text("nameedt"), QString());
        QTRY_VERIFY(f.buttonsEnabled());

        // A double click on the title strip loads the file by hand, also one in GB18030.
        auto* top = f.form->findChild<QLabel*>(QStringLiteral("TopPanel"));
        QTest::mouseDClick(top, Qt::LeftButton);
        QCOMPARE(f.text("nameedt"), QStringLiteral("张三"));
        // GB18030 is not one of the converter's built-in encodings, so it is asked for by name and
        // depends on the Qt build supporting it.
        QStringEncoder gb("GB18030");
        f.pf.write(QStringLiteral("HisPatient.ini"), gb(u"[his]\r\nname=李四\r\nsex=女\r\nKDKS=普外科\r\n"));
        QTest::mouseDClick(top, Qt::LeftButton);
        QCOMPARE(f.text("nameedt"), QStringLiteral("李四"));
        QCOMPARE(f.text("SongJIanKeShiEdit"), QStringLiteral("普外科"));
        // This file has no [sqd] section, so the HB-1 from the load before must disappear and not
        // stay with the new patient.
        QCOMPARE(f.text("Edt_hbSQDid"), QString());

        // A new showing forgets a query still on its way.
        f.query(QStringLiteral("住院号"), QStringLiteral("123"));
        f.form->ShowForm(0);
        QVERIFY(!f.form->HisQueryPending());
        // The query emptied the file, so finding 张三 again proves that the late answer has arrived.
        // The second 未载入 in the log shows that the form saw it and left it out.
        QTRY_VERIFY(f.pf.read(QStringLiteral("HisPatient.ini")).contains("张三"));
        QTRY_VERIFY(f.dayLog().count(QStringLiteral("未载入")) == 2);
        QCOMPARE(f.text("nameedt"), QString());
    }
}

void TestHisQuery::insuranceCardAndSwitchedOffQueries() {
    {
        QueryForm f;
        QVERIFY(f.opened);
        // 绿色通道 sends the number unchanged. With 住院号 the card's Z123 would get a second letter and
        // go out as ZZ123, which no patient has.
        qobject_cast<QComboBox*>(f.w("LblCbx_numclass"))->setCurrentText(QStringLiteral("绿色通道"));
        // The button reads the card into the number field and sends the query itself, without
        // Enter.
        QTest::mouseClick(f.w("RzBitBtn5"), Qt::LeftButton);
        QCOMPARE(f.text("Edt_hisID"), QStringLiteral("Z123"));
        QTRY_COMPARE(f.text("nameedt"), QStringLiteral("张三"));

        // Switched off, nothing goes to the bridge and the answer file is left alone.
        QFile::remove(HisPatientIniPath());
        mainSettings().UseHisPort = false;
        f.query(QStringLiteral("住院号"), QStringLiteral("123"));
        QVERIFY(!f.form->HisQueryPending());
        QVERIFY(!QFile::exists(HisPatientIniPath()));
    }
    {
        // A bridge that reads no card: the number stays empty and no query is sent.
        QueryForm f(kNoCardConfig);
        QVERIFY(f.opened);
        // The old number must not survive a failed read, or the next Enter would ask for the
        // previous patient.
        f.setText("Edt_hisID", QStringLiteral("old"));
        QTest::mouseClick(f.w("RzBitBtn5"), Qt::LeftButton);
        QCOMPARE(f.text("Edt_hisID"), QString());
        QVERIFY(!f.form->HisQueryPending());
        QVERIFY(!QFile::exists(HisPatientIniPath()));
    }
}

// The form consists of widgets, so the tests need a full QApplication.
QTEST_MAIN(TestHisQuery)
#include "test_hisquery.moc"
