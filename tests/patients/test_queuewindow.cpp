/*
 * Exercises the queue window by calling its handlers directly and then checking what reached the
 * database, the two loopback peers and the captured prompts. Each test builds a Room for one
 * database engine, which points both links at the peers, and adds its queue entries. It then
 * normally opens the window, picks a row and triggers an action, while the referral test drives
 * its own dialog instead. Entries have to be added before the window is opened, because the lists
 * are read at that moment. Sending and receiving run on the event loop, so the checks wait for
 * bytes before comparing them.
 */
#include "core/daylog.h"
// The queue window against a fake calling server and a fake door screen.
#include "core/callinglinks.h"
#include "core/db/routines.h"
#include "core/mainvalues.h"
#include "core/queuehost.h"
#include "core/registrationhost.h"
#include "core/workstation.h"
#include "dbfixture.h"
#include "fakes/textpeer.h"
#include "noregistrationhost.h"
#include "patients/patientform.h"
#include "patients/queueform.h"
#include "patients/queuelists.h"
#include "queuefixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

using sdtest::NoRegistrationHost;

// The main window's side: the two links, the door screen always in use, and the patient form.
class LinkHost : public QueueHost {
public:
    CallingServerLink call;
    RoomScreenLink door;
    // The form is built with a pointer to this object, so it must stay declared above the form:
    // members are destroyed in reverse order, and the form then goes first.
    NoRegistrationHost reg;
    std::unique_ptr<TPatientForm> form;
    // Set to true, AddPatient returns null, which is how a test plays a user who may not open the
    // patient form.
    bool refuseForm = false;
    bool CallingServerActive() const override { return call.isActive(); }
    bool SendToCallingServer(const QString& text, bool* delivered, QString* error) override {
        // The delivered flag describes the latest send, so it is read only after this call. The
        // two results differ: a text can be accepted while the connection is still opening, giving
        // ok without delivered. The delivered pointer is written unconditionally and must not be
        // null.
        const bool ok = call.send(text, error);
        *delivered = call.lastSendDelivered();
        return ok;
    }
    void SendToRoomScreen(const QString& text) override { door.send(text); }
    void ConnectCallScreen() override { call.open(); }
    TPatientForm* AddPatient() override {
        if (refuseForm)
            return nullptr;
        // One form is built on the first request and reused afterwards, so state left by an
        // earlier arrival is still in it at the next request. The tests on cancelling and on a
        // second arrival depend on that.
        if (!form) {
            form = std::make_unique<TPatientForm>(&reg);
            form->PermittedTypes = {QStringLiteral("胃镜")};
        }
        // Runs on each request, also when the form is already in use; showing it again is what
        // makes it let go of an unsaved take-over.
        form->ShowForm(0);
        return form.get();
    }
};

// Member order matters here. The window is declared last and so destroyed first, while the host it
// points to, the peers and the database site still exist.
struct Room {
    explicit Room(const QString& engine) : s(engine) {
        // The settings are global to the process, so they are reset before the mask is set; the
        // other way round the reset could undo the mask. With this mask, number A012 and name 甲
        // give "A012号甲;".
        ResetMainValues();
        mainSettings().RoomScreenMask = QStringLiteral("{num}号{name};");
        // The ports are asked from the peers, which are already constructed at this point, so no
        // fixed port has to be free on the machine.
        host.call.setPeer(QStringLiteral("127.0.0.1"), server.port());
        host.door.setPeer(QStringLiteral("127.0.0.1"), doorScreen.port());
    }
    // A successful open() only starts the connection. The loop gives it up to three seconds, and
    // qWait keeps the event loop running so that the connection can complete. The result is false
    // if opening fails or the time runs out.
    bool connectCallingServer() {
        if (!host.call.open())
            return false;
        QDeadlineTimer deadline(3000);
        while (!host.call.isActive() && !deadline.hasExpired())
            QTest::qWait(10);
        return host.call.isActive();
    }
    // FormShow is called directly and the window itself stays hidden; tests that check visibility
    // call show() themselves.
    void open() {
        window = std::make_unique<TQueueFrom>(&host, QStringLiteral("胃镜一室"));
        window->FormShow();
    }
    // Finds the row by the entry id in column 0. The view hides that column, but the model still
    // serves it. An id that is not listed gives -1.
    int rowOf(const char* grid, int zdlid) {
        auto* v = window->findChild<QTableView*>(QString::fromLatin1(grid));
        for (int r = 0; r < v->model()->rowCount(); ++r)
            if (v->model()->index(r, 0).data().toInt() == zdlid)
                return r;
        return -1;
    }
    // Looks only in the normal list, so an entry that the window puts in the emergency or
    // appointment list cannot be chosen this way.
    void choose(int zdlid) { window->SelectEntry(QueueListKind::Normal, rowOf("Grid_Normal", zdlid)); }
    QToolButton* button(const char* name) {
        return window->findChild<QToolButton*>(QString::fromLatin1(name));
    }

    sdtest::QueueSite s;
    sdtest::ScriptedPrompts prompts;
    sdtest::FakeTextPeer server, doorScreen;
    LinkHost host;
    std::unique_ptr<TQueueFrom> window;
};

// Expected texts are turned into wire bytes first, because the peers count and compare bytes; a
// Chinese character takes more than one, so a QString length would be too short to wait for.
QByteArray gbk(const QString& t) {
    return WireBytes(t);
}

} // namespace

// Qt Test pairs a test with the slot of the same name plus "_data" and runs the test once per row,
// so renaming one slot of a pair means renaming the other.
class TestQueueWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void chosenCallSendsExactTextsAndMarksTheEntry_data() { sdtest::addEngineRows(); }
    void chosenCallSendsExactTextsAndMarksTheEntry();
    void separatorsInNamesNeitherAddFieldsNorEmptyTheDoorScreen_data() { sdtest::addEngineRows(); }
    void separatorsInNamesNeitherAddFieldsNorEmptyTheDoorScreen();
    void nextCallTakesEmergencyThenAppointmentThenNormal_data();
    void nextCallTakesEmergencyThenAppointmentThenNormal();
    void repeatResendsAndLocksTheButtons_data() { sdtest::addEngineRows(); }
    void repeatResendsAndLocksTheButtons();
    void refusalsAndVoiceText_data() { sdtest::addEngineRows(); }
    void refusalsAndVoiceText();
    void stateActions_data();
    void stateActions();
    void referralToAQueueGoneMeanwhileIsRefused_data();
    void referralToAQueueGoneMeanwhileIsRefused();
    void priorityChange_data() { sdtest::addEngineRows(); }
    void priorityChange();
    void arrivalOpensTheFormThenAccepts_data() { sdtest::addEngineRows(); }
    void arrivalOpensTheFormThenAccepts();
    void secondArrivalWaitsForTheFirstTakeOver_data() { sdtest::addEngineRows(); }
    void secondArrivalWaitsForTheFirstTakeOver();
    void arrivalOnAnEntryChangedElsewhereIsRefused_data();
    void arrivalOnAnEntryChangedElsewhereIsRefused();
    void serverAwayEmptiesTheListsAndSaysSo_data() { sdtest::addEngineRows(); }
    void serverAwayEmptiesTheListsAndSaysSo();
};

// The window shown, or refreshed, while the server is away: the room that could not be read and the
// lists that could not be read are said (once while it lasts, however often the window is
// activated), and no row of an earlier read stays on screen; once the server is back a refresh
// lists the queue again.
void TestQueueWindow::serverAwayEmptiesTheListsAndSaysSo() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY2(r.s.ok(), qPrintable(r.s.error()));
    r.s.addEntry({"A012", "甲"});
    r.s.addEntry({"A013", "乙"});
    r.open();
    auto* count = r.window->findChild<QLabel*>(QStringLiteral("L_Normal"));
    QCOMPARE(count->text(), QStringLiteral("2"));
    // Counts all prompts since the Room was built that contain the text. A count that stays at 1
    // therefore proves that the message was not repeated.
    auto told = [&](const QString& part) {
        int n = 0;
        for (const QString& t : r.prompts.texts())
            n += t.contains(part);
        return n;
    };
    {
        // The outage lasts as long as this object: the closing brace of the block ends it, and the
        // FormShow after the block reads from a reachable database again.
        sdtest::DatabaseOutage outage({MainDb()});
        r.window->FormShow();
        QCOMPARE(told(QStringLiteral("无法读取本工作站（胃镜一室）的诊室")), 1);
        QCOMPARE(told(QStringLiteral("工作列表无法读取，列表已清空")), 1);
        QVERIFY(r.prompts.sawText(QStringLiteral("无法连接数据库")));
        QCOMPARE(count->text(), QStringLiteral("0"));
        QCOMPARE(r.window->findChild<QTableView*>(QStringLiteral("Grid_Normal"))->model()->rowCount(), 0);
        // Still inside the same outage, so the message count has to stay at 1 after this click
        // too.
        r.window->RzToolButton3Click();
        QCOMPARE(told(QStringLiteral("工作列表无法读取，列表已清空")), 1);
    }
    r.window->FormShow();
    QCOMPARE(count->text(), QStringLiteral("2"));
    // The recovery adds no further message: the count is still the 1 from the outage.
    QCOMPARE(told(QStringLiteral("工作列表无法读取，列表已清空")), 1);
}

void TestQueueWindow::chosenCallSendsExactTextsAndMarksTheEntry() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY2(r.s.ok(), qPrintable(r.s.error()));
    QVERIFY(r.server.listening() && r.doorScreen.listening());
    const int a = r.s.addEntry({"A012", "甲"});
    r.s.addEntry({"A013", "乙"});
    const int c = r.s.addEntry({"A014", "丙"});
    QVERIFY(r.connectCallingServer());
    r.open();
    QCOMPARE(r.window->findChild<QLabel*>(QStringLiteral("L_Normal"))->text(), QStringLiteral("3"));
    // The lists' key columns stay hidden after the refresh of the showing.
    QVERIFY(r.window->findChild<QTableView*>(QStringLiteral("Grid_Normal"))->isColumnHidden(0));
    // The text is right at opening only because the link was already active, which is why the
    // server is connected before the window is opened.
    QCOMPARE(r.button("Bt_LinkToJH")->text(), QStringLiteral("已经连接到叫号系统"));

    r.choose(a);
    r.window->RzToolButton1Click();
    const QByteArray call =
        gbk(QStringLiteral("ZDHJ^ZDID:%1^PDHM:A012^NAME:甲^ZSNM:胃镜一室^DLMC:胃镜一室").arg(a));
    QVERIFY(r.server.waitForBytes(call.size()));
    // The whole received content is compared, so any text sent besides the call would fail here as
    // well.
    QCOMPARE(r.server.received(), call);
    // entryState gives the status, hjstate and the last room, separated by spaces. A call leaves
    // the status at 排队中 and marks the entry only through hjstate 1 and this room's id.
    QCOMPARE(r.s.entryState(a), QStringLiteral("排队中 1 %1").arg(r.s.room));
    // The door screen was not connected yet: its first text still arrives, once connected.
    const QByteArray door = gbk(QStringLiteral("A012号甲;A013号乙;A014号丙;"));
    // The mask is filled once per waiting entry and the pieces are joined as they are; the
    // semicolons come from the mask.
    QVERIFY(r.doorScreen.waitForBytes(door.size()));
    QCOMPARE(r.doorScreen.received(), door);
    QVERIFY(r.window->findChild<QLabel*>(QStringLiteral("L_LastInfo"))
                ->text()
                .startsWith(QStringLiteral("排队号: A012 姓名: 甲 诊室: 胃镜一室")));

    // A patient further down comes first on the door screen, shown once.
    r.server.clear();
    // Both peers are emptied so that the bytes of the second call stand alone.
    r.doorScreen.clear();
    r.choose(c);
    r.window->RzToolButton1Click();
    // The list order is A012, A013, A014. Calling A014 moves it to the front and drops it from its
    // old place, which leaves A014, A012, A013.
    const QByteArray door2 = gbk(QStringLiteral("A014号丙;A012号甲;A013号乙;"));
    QVERIFY(r.doorScreen.waitForBytes(door2.size()));
    QCOMPARE(r.doorScreen.received(), door2);
}

void TestQueueWindow::separatorsInNamesNeitherAddFieldsNorEmptyTheDoorScreen() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY2(r.s.ok(), qPrintable(r.s.error()));
    // The log folder applies to the whole process. It is set before the calls so that their log
    // lines land in a file under the fixture's folder, where the test can read them back.
    SetDayLogDir(r.s.pf.file("log"));
    // Sent unchanged, this name would put a second PDHM field into the call, and the semicolon in
    // the next name would split one door screen item into two.
    const int a = r.s.addEntry({"A012", "甲^PDHM:X"});
    r.s.addEntry({"A013", "乙;丙"});
    QVERIFY(r.connectCallingServer());
    r.open();
    r.choose(a);
    r.window->RzToolButton1Click();
    // The name stays one field, in its full-width form; the door screen shows both patients.
    const QByteArray call =
        gbk(QStringLiteral("ZDHJ^ZDID:%1^PDHM:A012^NAME:甲＾PDHM:X^ZSNM:胃镜一室^DLMC:胃镜一室").arg(a));
    QVERIFY(r.server.waitForBytes(call.size()));
    QCOMPARE(r.server.received(), call);
    const QByteArray door = gbk(QStringLiteral("A012号甲＾PDHM:X;A013号乙；丙;"));
    QVERIFY(r.doorScreen.waitForBytes(door.size()));
    QCOMPARE(r.doorScreen.received(), door);
    // Only the file name is taken from DayLogFileName(), because the fixture reads paths relative
    // to its own folder.
    const QString log = QString::fromUtf8(r.s.pf.read("log/" + QFileInfo(DayLogFileName()).fileName()));
    // The log keeps the original name with the plain separator, while the wire carries the
    // full-width one.
    QVERIFY2(log.contains(QStringLiteral("叫号信息中的分隔符“^”“;”已换成全角字符: PatientName=甲^PDHM:X")),
             qPrintable(log));
    // The ^ in this line joins number and name; only the semicolon comes from the patient's name.
    QVERIFY2(log.contains(QStringLiteral("诊室小屏信息中的分隔符“^”“;”已换成全角字符: A013^乙;丙")),
             qPrintable(log));
    SetDayLogDir(QString());
}

void TestQueueWindow::nextCallTakesEmergencyThenAppointmentThenNormal_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QStringList>("waiting"); // number:kind, kind n normal, e emergency, y appointment
    QTest::addColumn<QString>("called");
    for (const QString& e : sdtest::dbEngines()) {
        QTest::newRow(qPrintable(e + " emergency first"))
            << e << QStringList{"A001:n", "Y001:y", "A009:e"} << "A009";
        QTest::newRow(qPrintable(e + " then appointment")) << e << QStringList{"A001:n", "Y001:y"} << "Y001";
        // A002 is added first, yet A001 is expected: within one kind the number decides, not the
        // order of insertion.
        QTest::newRow(qPrintable(e + " then normal")) << e << QStringList{"A002:n", "A001:n"} << "A001";
        // "busy" is an ordinary entry that another room has already called, so A002 is taken
        // although A001 has the lower number.
        QTest::newRow(qPrintable(e + " another room's call is passed over"))
            << e << QStringList{"A001:busy", "A002:n"} << "A002";
        QTest::newRow(qPrintable(e + " nobody")) << e << QStringList{} << "";
    }
}

void TestQueueWindow::nextCallTakesEmergencyThenAppointmentThenNormal() {
    QFETCH(QString, engine);
    QFETCH(QStringList, waiting);
    QFETCH(QString, called);
    Room r(engine);
    QVERIFY2(r.s.ok(), qPrintable(r.s.error()));
    for (const QString& w : waiting) {
        // "A009:e" splits into the number A009 and the kind e. Only e and y change a field of the
        // entry; n and busy are added with the defaults.
        const QString kind = w.section(QLatin1Char(':'), 1);
        sdtest::QueueEntryFields entry{w.section(QLatin1Char(':'), 0, 0), QStringLiteral("病人")};
        if (kind == QStringLiteral("e"))
            entry.priority = QStringLiteral("急诊");
        if (kind == QStringLiteral("y"))
            entry.isPred = 1;
        const int id = r.s.addEntry(entry);
        if (kind == QStringLiteral("busy")) {
            // Written straight to the table before the window opens, so the first read of the
            // lists already finds the other room's call.
            QSqlQuery q(r.s.site.db());
            QVERIFY(q.exec(
                QStringLiteral("UPDATE Queue_ZiDuiLie SET hjstate = 1, lastRoomId = %1 WHERE zdlid = %2")
                    .arg(r.s.otherRoom)
                    .arg(id)));
        }
    }
    QVERIFY(r.connectCallingServer());
    r.open();
    r.window->Btn_shenHuClick();
    if (called.isEmpty()) {
        // There is no event to wait for when nothing should be sent, so a fixed pause gives a
        // wrongly sent text time to arrive before the check.
        QTest::qWait(200);
        QCOMPARE(r.server.received(), QByteArray());
        QCOMPARE(r.window->SelectedEntryId, 0);
        return;
    }
    QVERIFY(r.server.waitForBytes(10));
    // Ten bytes only show that something has arrived, so the check polls until the field is
    // complete. The closing ^ makes the number match as a whole: A001 would not be found in A0012.
    QTRY_VERIFY2(r.server.receivedText().contains(QStringLiteral("^PDHM:") + called + QStringLiteral("^")),
                 qPrintable(r.server.receivedText()));
    // The window must also select the entry it called, since actions that follow work on the
    // selected entry.
    QCOMPARE(r.s.scalar(QStringLiteral("SELECT PaiDuiHao FROM Queue_ZiDuiLie WHERE zdlid = ?"),
                        {r.window->SelectedEntryId})
                 .toString(),
             called);
}

void TestQueueWindow::repeatResendsAndLocksTheButtons() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY2(r.s.ok(), qPrintable(r.s.error()));
    const int a = r.s.addEntry({"A012", "甲"});
    QVERIFY(r.connectCallingServer());
    r.open();
    r.choose(a);
    r.window->RzToolButton1Click();
    // The expected repeat is taken from the window's own record of the last call, as the second
    // text must equal the first byte for byte.
    const QByteArray call = gbk(r.window->LastCallText);
    QVERIFY(r.server.waitForBytes(call.size()));
    // The door text of the first call has to be in before the clear; arriving later, it would pass
    // for the text of the repeat.
    QVERIFY(r.doorScreen.waitForBytes(1));
    r.doorScreen.clear();

    // Clicked through the real button, which also proves that it is connected and enabled after a
    // normal call.
    r.button("Btn_ReHj")->click();
    QVERIFY(r.server.waitForBytes(2 * call.size()));
    QCOMPARE(r.server.received(), call + call);
    QVERIFY(r.doorScreen.waitForBytes(1));
    QVERIFY(!r.button("Btn_ReHj")->isEnabled());
    QVERIFY(!r.button("RzToolButton1")->isEnabled());
    auto* lock = r.window->findChild<QTimer*>(QStringLiteral("Timer_lock"));
    QVERIFY(lock->isActive());
    QCOMPARE(lock->interval(), 3000);
    // Within the three seconds a repeat is refused.
    r.window->Btn_ReHjClick();
    // The handler was called directly because a disabled button ignores clicks, so the refusal has
    // to come from the handler itself. The short wait gives an unwanted third text time to arrive.
    QTest::qWait(100);
    QCOMPARE(r.server.received().size(), 2 * call.size());
    // Called directly to avoid waiting out the three seconds. It has to enable both buttons and
    // stop the timer as well.
    r.window->UnlockCallButtons();
    QVERIFY(r.button("Btn_ReHj")->isEnabled() && r.button("RzToolButton1")->isEnabled());
    QVERIFY(!lock->isActive());
}

void TestQueueWindow::refusalsAndVoiceText() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY2(r.s.ok(), qPrintable(r.s.error()));
    const int a = r.s.addEntry({"A012", "甲"});
    r.open();
    // Nothing chosen: refused, nothing written or sent.
    r.window->RzToolButton1Click();
    QVERIFY(r.prompts.sawText(QStringLiteral("请重新选择病人记录")));
    QCOMPARE(r.s.entryState(a), QStringLiteral("排队中 0 null"));

    // Not connected: the voice text is not reported as sent; it opens the connection and follows.
    r.prompts.textAnswers = {QStringLiteral("请安静"), QStringLiteral("请安静")};
    // Each click takes one of the two prepared answers. The link is closed at the first click and
    // open at the second, so the same action ends in two different messages.
    r.window->N23Click();
    QVERIFY(!r.prompts.sawText(QStringLiteral("语音信息发送成功")));
    QVERIFY(r.prompts.sawText(QStringLiteral("正在联接叫号系统，语音信息将在联接后发出")));
    // Waiting runs the event loop, in which the connection opens and the held text goes out; the
    // link can be expected to be active only after this.
    QVERIFY(r.server.waitForBytes(gbk(QStringLiteral("HINT请安静")).size()));
    QVERIFY(r.host.call.isActive());
    r.window->N23Click();
    QVERIFY(r.prompts.sawText(QStringLiteral("语音信息发送成功")));
    QVERIFY(r.server.waitForBytes(gbk(QStringLiteral("HINT请安静HINT请安静")).size()));
    // Each text has its own HINT prefix and nothing stands between them, so an exact comparison
    // also shows that the held text was sent just once.
    QCOMPARE(r.server.received(), gbk(QStringLiteral("HINT请安静HINT请安静")));

    // A calling server with no host: the call stops after the database with the message.
    r.host.call.socket()->abort();
    // The open connection was aborted first, so the next send has to go by this setting instead of
    // the old socket.
    r.host.call.setPeer(QString(), 8190);
    r.prompts.shown.clear();
    r.choose(a);
    r.window->RzToolButton1Click();
    QVERIFY(r.prompts.sawText(QStringLiteral("发送数据出错，请检查通讯参数!")));
    // The failed call ends before the door screen is contacted, so its peer has not seen a single
    // connection.
    QCOMPARE(r.doorScreen.connections(), 0);
}

void TestQueueWindow::stateActions_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("hjstate");
    QTest::addColumn<bool>("thisRoom");
    for (const QString& e : sdtest::dbEngines()) {
        // The number after the engine is the index into QueueStateActions(), followed by the
        // expected status, the expected hjstate and whether the entry keeps this room's id.
        QTest::newRow(qPrintable(e + " 受理")) << e << 0 << "受理" << 2 << true;
        QTest::newRow(qPrintable(e + " 暂停")) << e << 1 << "暂停" << 0 << true;
        QTest::newRow(qPrintable(e + " 删除")) << e << 2 << "删除" << 2 << false;
        QTest::newRow(qPrintable(e + " 排队")) << e << 3 << "排队中" << 0 << false;
    }
}

void TestQueueWindow::stateActions() {
    QFETCH(QString, engine);
    QFETCH(int, action);
    QFETCH(QString, state);
    QFETCH(int, hjstate);
    QFETCH(bool, thisRoom);
    Room r(engine);
    QVERIFY2(r.s.ok(), qPrintable(r.s.error()));
    const int a = r.s.addEntry({"A012", "甲"});
    r.open();
    r.choose(a);
    // Guards the index: if the actions were reordered, the test would stop here. Menu text and
    // status are the same word except for 排队, which stores 排队中.
    QCOMPARE(QueueStateActions()[action].menuText,
             state == QStringLiteral("排队中") ? QStringLiteral("排队") : state);
    r.window->StateAction(QueueStateActions()[action]);
    // An entry starts with no room, shown as null, but an action without a room is expected to
    // store 0. For 删除 the whole text is "删除 2 0".
    QCOMPARE(r.s.entryState(a),
             QStringLiteral("%1 %2 %3").arg(state).arg(hjstate).arg(thisRoom ? r.s.room : 0));
}

void TestQueueWindow::referralToAQueueGoneMeanwhileIsRefused_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("change"); // what the queue system did to 肠镜 after the list was read
    // "none" is the control case: the same steps without a change must refer the entry, which
    // shows that the refusals come from the change.
    for (const QString& e : sdtest::dbEngines())
        for (const char* c : {"renamed", "removed", "none"})
            QTest::newRow(qPrintable(e + QLatin1Char(' ') + QLatin1String(c))) << e << QString::fromLatin1(c);
}

// "转诊" lists the queues when it opens; the queue system renames or removes the chosen one before
// " 转诊" is pressed: the referral is refused in the program's words, the entry stays in its own
// queue (never under a queue that is not there), and the list is read again.
void TestQueueWindow::referralToAQueueGoneMeanwhileIsRefused() {
    QFETCH(QString, engine);
    QFETCH(QString, change);
    Room r(engine);
    QVERIFY2(r.s.ok(), qPrintable(r.s.error()));
    const int a = r.s.addEntry({"A012", "甲"});
    // The dialog takes no entry as an argument; it finds the entry id and its present queue in
    // this shared value, which must therefore be set before the dialog is used.
    ReferralEntry() = {a, r.s.queue};
    TReferralForm dialog;
    // The list is filled before the change below, so the chosen item is out of date when the
    // referral is made.
    dialog.FillQueues();
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("Lst_dl"));
    QVERIFY(!list->findItems(QStringLiteral("肠镜"), Qt::MatchExactly).isEmpty());
    list->setCurrentItem(list->findItems(QStringLiteral("肠镜"), Qt::MatchExactly).first());
    QSqlQuery q(r.s.site.db());
    if (change == QLatin1String("renamed"))
        QVERIFY(q.exec(
            QStringLiteral("UPDATE queue_duiLie SET dlname = '肠镜二' WHERE dlid = %1").arg(r.s.colonQueue)));
    else if (change == QLatin1String("removed"))
        QVERIFY(q.exec(QStringLiteral("DELETE FROM queue_duiLie WHERE dlid = %1").arg(r.s.colonQueue)));
    dialog.ReferClick();
    const int dlid =
        r.s.scalar(QStringLiteral("SELECT dlid FROM Queue_ZiDuiLie WHERE zdlid = ?"), {a}).toInt();
    if (change == QLatin1String("none")) {
        QVERIFY2(r.prompts.shown.isEmpty(), qPrintable(r.prompts.texts().join('|')));
        QCOMPARE(dlid, r.s.colonQueue);
        return;
    }
    QVERIFY2(r.prompts.sawText(QStringLiteral("所选队列已不存在，请重新选择")),
             qPrintable(r.prompts.texts().join('|')));
    QCOMPARE(dlid, r.s.queue);
    // Matches the exact name, so a queue renamed to 肠镜二 counts as gone just like a deleted one.
    QVERIFY(list->findItems(QStringLiteral("肠镜"), Qt::MatchExactly).isEmpty());
    // A queue id that names no queue is refused by the write itself.
    QString error;
    // Bypasses the dialog to show that the database function checks the queue too, and that a
    // refused write leaves the entry's queue as it was.
    QVERIFY(!ReferEntry(r.s.site.db(), a, -1, &error));
    QCOMPARE(error, QueueGoneText());
    QCOMPARE(r.s.scalar(QStringLiteral("SELECT dlid FROM Queue_ZiDuiLie WHERE zdlid = ?"), {a}).toInt(),
             r.s.queue);
}

void TestQueueWindow::priorityChange() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY2(r.s.ok(), qPrintable(r.s.error()));
    const int a = r.s.addEntry({"A012", "甲"});
    r.open();
    r.choose(a);
    // An unknown name has to fail without touching the entry, which is why the priority is read
    // back as 普通 before the valid change.
    QVERIFY(!r.window->ChangeEntryPriority(QStringLiteral("优先-没有"), a));
    QVERIFY(r.prompts.sawText(QStringLiteral("优先级名不存在")));
    QCOMPARE(
        r.s.scalar(QStringLiteral("SELECT yxjName FROM queue_duiLieingView WHERE zdlid = ?"), {a}).toString(),
        QStringLiteral("普通"));
    QVERIFY(r.window->ChangeEntryPriority(QStringLiteral("憋尿"), a));
    QCOMPARE(
        r.s.scalar(QStringLiteral("SELECT yxjName FROM queue_duiLieingView WHERE zdlid = ?"), {a}).toString(),
        QStringLiteral("憋尿"));
}

void TestQueueWindow::arrivalOpensTheFormThenAccepts() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY2(r.s.ok(), qPrintable(r.s.error()));
    const int a = r.s.addEntry({"A012", "甲"});
    QSqlQuery q(r.s.site.db());
    QVERIFY(
        q.exec(QStringLiteral("UPDATE Queue_ZiDuiLie SET menzhenhao = 'MZ77', FullHisNo = '', sex = '女', "
                              "age = '41', itemcodes = 'I1' WHERE zdlid = %1")
                   .arg(a)));
    r.open();
    // Shown for real, because the test checks that the window stays open on a refusal and hides
    // after an arrival.
    r.window->show();
    r.choose(a);
    // No form (the right was refused): the entry stays in the queue.
    r.host.refuseForm = true;
    r.window->BtnOKClick();
    // The form has to be obtained before the entry is accepted; in the reverse order a refused
    // form would leave a patient accepted with nobody examining him.
    QCOMPARE(r.s.entryState(a), QStringLiteral("排队中 0 null"));
    QVERIFY(r.window->isVisible());

    r.host.refuseForm = false;
    r.window->BtnOKClick();
    QCOMPARE(r.s.entryState(a).section(QLatin1Char(' '), 0, 0), QStringLiteral("受理"));
    QVERIFY(!r.window->isVisible());
    TPatientForm* form = r.host.form.get();
    QVERIFY(form && form->isVisible());
    QCOMPARE(form->findChild<QLineEdit*>(QStringLiteral("nameedt"))->text(), QStringLiteral("甲"));
    QCOMPARE(form->findChild<QLineEdit*>(QStringLiteral("MenZhenNum"))->text(), QStringLiteral("MZ77"));
    // The one number MZ77 is expected in two fields, here and in MenZhenNum.
    QCOMPARE(form->findChild<QLineEdit*>(QStringLiteral("Edt_PatientID"))->text(), QStringLiteral("MZ77"));
    QCOMPARE(form->findChild<QLineEdit*>(QStringLiteral("ageedt"))->text(), QStringLiteral("41"));
    QCOMPARE(form->findChild<QLineEdit*>(QStringLiteral("Edt_ItemID"))->text(), QStringLiteral("I1"));
    // Cancelled: the patient was not registered, and the entry waits in the queue again.
    form->RzBitBtn2Click();
    QCOMPARE(r.s.entryState(a).section(QLatin1Char(' '), 0, 0), QStringLiteral("排队中"));
    // The form shown again for something else does not touch the entry any more.
    QVERIFY(sp_Queue_Change_PaiDuiStatus(r.s.site.db(), kAccepted, a));
    r.host.AddPatient();
    form->RzBitBtn2Click();
    QCOMPARE(r.s.entryState(a).section(QLatin1Char(' '), 0, 0), QStringLiteral("受理"));
}

// The form holds one take-over unsaved: a second "呼叫到达" is refused, naming the first patient,
// and "新病人" over it gives the first entry back; no patient stays accepted without examination.
void TestQueueWindow::secondArrivalWaitsForTheFirstTakeOver() {
    QFETCH(QString, engine);
    Room r(engine);
    QVERIFY2(r.s.ok(), qPrintable(r.s.error()));
    const int a = r.s.addEntry({"A012", "甲"});
    const int b = r.s.addEntry({"A013", "乙"});
    // An arrival hides the window and changes the queue, so the lists are read again and the
    // window shown before the next entry is looked up by its id.
    auto arrive = [&r](int entry) {
        r.window->FormShow();
        r.window->show();
        r.choose(entry);
        r.window->BtnOKClick();
    };
    // Keeps only the status, the first of the three parts, because hjstate and room do not matter
    // in this test.
    auto state = [&r](int entry) { return r.s.entryState(entry).section(QLatin1Char(' '), 0, 0); };
    r.open();
    arrive(a);
    TPatientForm* form = r.host.form.get();
    QVERIFY(form && form->isVisible());
    QCOMPARE(state(a), QStringLiteral("受理"));

    arrive(b);
    QVERIFY2(r.prompts.sawText(QStringLiteral("排队病人“甲”尚未保存")),
             qPrintable(r.prompts.texts().join('|')));
    // The refused arrival must leave both sides alone: 乙 still waits, and the form still holds 甲.
    QCOMPARE(state(b), QStringLiteral("排队中"));
    QCOMPARE(form->findChild<QLineEdit*>(QStringLiteral("nameedt"))->text(), QStringLiteral("甲"));

    // "新病人" over the take-over: the form starts empty and 甲 waits in the queue again.
    r.host.AddPatient();
    // AddPatient shows the form again, and that alone returns the unsaved patient to the queue; no
    // cancel is needed.
    QCOMPARE(state(a), QStringLiteral("排队中"));
    QVERIFY(form->TakeOver().isEmpty());
    // With nothing taken over, the next arrival is taken.
    arrive(b);
    QCOMPARE(state(b), QStringLiteral("受理"));
    QCOMPARE(form->findChild<QLineEdit*>(QStringLiteral("nameedt"))->text(), QStringLiteral("乙"));
    // TakeOver() gives the name of the patient held by the form, and is empty while it holds none.
    QCOMPARE(form->TakeOver(), QStringLiteral("乙"));
    form->RzBitBtn2Click();
    QCOMPARE(state(b), QStringLiteral("排队中"));
    QCOMPARE(state(a), QStringLiteral("排队中"));
}

void TestQueueWindow::arrivalOnAnEntryChangedElsewhereIsRefused_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("change");
    // The two Chinese words are status names passed on as they are; "calling" selects a different
    // route, a claim by the other room.
    for (const QString& e : sdtest::dbEngines())
        for (const char* c : {"删除", "暂停", "calling"})
            QTest::newRow(qPrintable(e + QLatin1Char(' ') + QString::fromUtf8(c)))
                << e << QString::fromUtf8(c);
}

void TestQueueWindow::arrivalOnAnEntryChangedElsewhereIsRefused() {
    QFETCH(QString, engine);
    QFETCH(QString, change);
    Room r(engine);
    QVERIFY2(r.s.ok(), qPrintable(r.s.error()));
    const int a = r.s.addEntry({"A012", "甲"});
    r.open();
    r.window->show();
    r.choose(a);
    // Confirms that the choice was made before the change, so the later click really works on
    // outdated data.
    QCOMPARE(r.window->SelectedEntryId, a);
    // Another room changes the entry after this room's list was loaded.
    QSqlDatabase theirs = r.s.site.openConnection(QStringLiteral("otherRoom"));
    QString error;
    if (change == QLatin1String("calling"))
        QVERIFY2(ClaimEntryForCall(theirs, a, r.s.otherRoom, &error), qPrintable(error));
    else
        QVERIFY(sp_Queue_Change_PaiDuiStatus(theirs, change, a, &error));
    // Both values are taken after the other room's change and before the click, so any difference
    // later can only come from the refused arrival.
    const QString before = r.s.entryState(a);
    const int studies = r.s.scalar(QStringLiteral("SELECT count(*) FROM 检查信息"), {}).toInt();

    r.window->BtnOKClick();
    QVERIFY(r.prompts.sawText(QStringLiteral("该病人已被受理或已不在排队中")));
    QCOMPARE(r.s.entryState(a), before);
    // The form may have been created or not; what counts is that the user does not see it.
    QVERIFY(!r.host.form || !r.host.form->isVisible());
    QCOMPARE(r.s.scalar(QStringLiteral("SELECT count(*) FROM 检查信息"), {}).toInt(), studies);
}

// Starts a QApplication, which the widgets need, and runs the slots. The moc file is included
// below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestQueueWindow)
#include "test_queuewindow.moc"
