/*
 * Checks how waiting patients are listed, called, accepted, referred and shown on the screens. The
 * database tests build their own queue site for the engine in the current row, add entries to it
 * and mostly compare lists through numbers(), which turns a QueueQuery into a statement, loads the
 * rows and returns their PaiDuiHao in order. The calling test opens a second connection to play
 * another room: an entry is claimed for a call first and accepted afterwards. The remaining tests
 * use rows and texts in memory for the registration form, the sorting, the colours and the screen
 * texts.
 */
#include "core/callinglinks.h"
#include "core/db/routines.h"
#include "patients/queueentry.h"
#include "patients/queuelists.h"
#include "patients/queuetexts.h"
#include "queuefixture.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

// Handed to the queries as their current time, so the appointment filter does not depend on the
// real clock.
const QDateTime kNow(QDate(2024, 3, 5), QTime(11, 0));

// Packs three outcomes into one list so that a single QCOMPARE covers them: the numbers in listed
// order, "<unchanged>" when no statement could be built, or the error text when loading failed.
// The last two then show up directly in the failure output.
QStringList numbers(QSqlDatabase db, QueueListKind kind, const QueueQuery& q) {
    const std::optional<QueueStatement> st = QueueListStatement(kind, q);
    if (!st)
        return {QStringLiteral("<unchanged>")};
    QueueRows rows;
    QString error;
    if (!LoadQueueRows(db, *st, rows, &error))
        return {error};
    QStringList out;
    for (const QueueRow& r : rows)
        out << r.text(QStringLiteral("PaiDuiHao"));
    return out;
}

} // namespace

// Slots that use addEngineRows() need nothing but the engine name. The tables built by hand repeat
// their cases for every engine in dbEngines() where a database is involved.
class TestQueueLists : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsPartitionTheWaitingEntries_data();
    void listsPartitionTheWaitingEntries();
    void withoutEmergencyPriorityTheNormalListIsUnrestricted_data() { sdtest::addEngineRows(); }
    void withoutEmergencyPriorityTheNormalListIsUnrestricted();
    void appointmentFilterFollowsTheClock_data();
    void appointmentFilterFollowsTheClock();
    void roomLookupAndUnknownStation_data() { sdtest::addEngineRows(); }
    void roomLookupAndUnknownStation();
    void twoRoomsNeverTakeTheSameEntry_data() { sdtest::addEngineRows(); }
    void twoRoomsNeverTakeTheSameEntry();
    void roomStatusRemarkAndReferral_data() { sdtest::addEngineRows(); }
    void roomStatusRemarkAndReferral();
    void threeNumberRule_data();
    void threeNumberRule();
    void sortSharedStateFlipsAndMarksTheTitle();
    void callStateTextsAndColours_data();
    void callStateTextsAndColours();
    void callAndDoorScreenTexts();
};

// The three expected lists do not overlap. 不限 adds B001 from the other queue, and restricting to
// this room drops A005, which belongs to the common room; the emergency and appointment lists are
// the same in all three cases.
void TestQueueLists::listsPartitionTheWaitingEntries_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("notLimited");
    QTest::addColumn<bool>("onlyMine");
    QTest::addColumn<QStringList>("normal");
    QTest::addColumn<QStringList>("emergency");
    QTest::addColumn<QStringList>("appointment");
    for (const QString& e : sdtest::dbEngines()) {
        QTest::newRow(qPrintable(e + " own queue"))
            << e << false << false << QStringList{"A001", "A002", "A005"} << QStringList{"A003"}
            << QStringList{"A004"};
        QTest::newRow(qPrintable(e + " 不限"))
            << e << true << false << QStringList{"A001", "A002", "A005", "B001"} << QStringList{"A003"}
            << QStringList{"A004"};
        QTest::newRow(qPrintable(e + " only this room")) << e << false << true << QStringList{"A001", "A002"}
                                                         << QStringList{"A003"} << QStringList{"A004"};
    }
}

// Fills one site with entries that differ in room, queue, priority, appointment flag and state,
// and checks which list takes each of them.
void TestQueueLists::listsPartitionTheWaitingEntries() {
    QFETCH(QString, engine);
    QFETCH(bool, notLimited);
    QFETCH(bool, onlyMine);
    SD_QUEUE_SITE(s, engine);
    // A NULL priority and a NULL appointment flag are a normal entry, listed first (as priority 0).
    s.addEntry({"A002", "乙"});
    s.addEntry({"A001", "甲", 0, 0, QString(), QVariant()});
    // Room 0 and queue 0 stand for the site's own room and queue: such entries are still listed
    // when the query is limited to s.room.
    s.addEntry({"A003", "丙", 0, 0, "急诊"});
    s.addEntry({"A004", "丁", 0, 0, "急诊", 1}); // an appointment, whatever its priority
    s.addEntry({"A005", "戊", s.commonRoom});
    // An entry of another room appears in none of the three waiting lists, not even with 不限, which
    // lifts the queue condition but not the room condition.
    s.addEntry({"A006", "己", s.otherRoom});
    s.addEntry({"B001", "庚", 0, s.colonQueue});
    s.addEntry({"A007", "辛", 0, 0, "普通", 0, {}, "受理"});
    // Another room and another queue on purpose: together with A007 it makes up the two entries
    // expected in the accepted list.
    s.addEntry({"C001", "壬", s.otherRoom, s.colonQueue, "普通", 0, {}, "受理"});
    // A paused entry belongs to no list. It is neither waiting nor accepted.
    s.addEntry({"A008", "癸", 0, 0, "普通", 0, {}, "暂停"});

    QSqlDatabase db = s.site.db();
    QueueQuery q;
    q.notLimited = notLimited;
    q.queueId = s.queue;
    q.roomId = s.room;
    q.commonRoomId = RoomIdOfName(db, kCommonRoomName);
    q.onlyMyRoom = onlyMine;
    // An optional value: it is empty when the site has no priority of that name, a case the next
    // test covers.
    q.emergency = EmergencyPriorityValue(db);
    q.now = kNow;
    QFETCH(QStringList, normal);
    QFETCH(QStringList, emergency);
    QFETCH(QStringList, appointment);
    QCOMPARE(numbers(db, QueueListKind::Normal, q), normal);
    QCOMPARE(numbers(db, QueueListKind::Emergency, q), emergency);
    QCOMPARE(numbers(db, QueueListKind::Appointment, q), appointment);
    // The accepted list has no queue or room condition.
    QCOMPARE(numbers(db, QueueListKind::Called, q).size(), 2);
    // No queue found: every list stays as it was.
    q.queueId = -1;
    // The id -1 means that no queue was found, so QueueListStatement returns no statement and a
    // caller can keep its present rows. This holds for the 不限 case as well.
    QCOMPARE(numbers(db, QueueListKind::Normal, q), QStringList{"<unchanged>"});
}

// Renames the emergency priority so that its lookup finds nothing. The entries must then all stay
// visible in the normal list instead of vanishing from both.
void TestQueueLists::withoutEmergencyPriorityTheNormalListIsUnrestricted() {
    QFETCH(QString, engine);
    SD_QUEUE_SITE(s, engine);
    s.addEntry({"A001", "甲", 0, 0, "急诊"});
    s.addEntry({"A002", "乙", 0, 0, "普通"});
    QSqlDatabase db = s.site.db();
    QSqlQuery u(db);
    QVERIFY(u.exec(QStringLiteral("UPDATE Queue_YouXianJi SET yxjName = '加急' WHERE yxjName = '急诊'")));
    // Unlike PriorityValueOfName below, this lookup can tell a missing name from the value 0. With
    // 0 taken as the emergency value, the 普通 entries would be treated as emergencies.
    QVERIFY(!EmergencyPriorityValue(db));
    // "普通" has the value 0, which is what a missing priority used to read as.
    QCOMPARE(PriorityValueOfName(db, QStringLiteral("急诊")), QStringLiteral("0"));
    QueueQuery q;
    q.queueId = s.queue;
    q.roomId = s.room;
    q.emergency = EmergencyPriorityValue(db);
    // The order is by priority value, so 普通 with 0 comes before the renamed priority even though
    // A001 has the lower number.
    QCOMPARE(numbers(db, QueueListKind::Normal, q), (QStringList{"A002", "A001"}));
    QCOMPARE(numbers(db, QueueListKind::Emergency, q), QStringList());
}

// The filter values are 0 for no time limit, 1 for appointments from now on and 2 for those up to
// now.
void TestQueueLists::appointmentFilterFollowsTheClock_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("listed");
    for (const QString& e : sdtest::dbEngines()) {
        QTest::newRow(qPrintable(e + " all")) << e << 0 << QStringList{"Y001", "Y002"};
        QTest::newRow(qPrintable(e + " from now")) << e << 1 << QStringList{"Y002"};
        QTest::newRow(qPrintable(e + " until now")) << e << 2 << QStringList{"Y001"};
    }
}

void TestQueueLists::appointmentFilterFollowsTheClock() {
    QFETCH(QString, engine);
    QFETCH(int, filter);
    QFETCH(QStringList, listed);
    SD_QUEUE_SITE(s, engine);
    // With the time fixed at 11:00, Y001 is due at 10:00 and Y002 at 12:00, one on each side of
    // the limit.
    s.addEntry({"Y001", "甲", 0, 0, "普通", 1, kNow.addSecs(-3600)});
    s.addEntry({"Y002", "乙", 0, 0, "普通", 1, kNow.addSecs(3600)});
    QueueQuery q;
    q.queueId = s.queue;
    q.roomId = s.room;
    q.appointmentFilter = filter;
    q.now = kNow;
    QCOMPARE(numbers(s.site.db(), QueueListKind::Appointment, q), listed);
}

// Checks the lookups of rooms and queues by name, and then what a station that has no room gets to
// see.
void TestQueueLists::roomLookupAndUnknownStation() {
    QFETCH(QString, engine);
    SD_QUEUE_SITE(s, engine);
    QSqlDatabase db = s.site.db();
    // The blanks around the name are ignored, and the room's queue comes back along with its id.
    const TQeueRoom r = GetZhenShiInfo(db, QStringLiteral(" 胃镜一室 "));
    QCOMPARE(r.roomid, s.room);
    QCOMPARE(r.roomName, QStringLiteral("胃镜一室"));
    QCOMPARE(r.dlid, s.queue);
    // A name that is not found gives the id -1, the value used for the unknown station below.
    QCOMPARE(GetZhenShiInfo(db, QStringLiteral("没有的站点")).roomid, -1);
    QCOMPARE(QueueIdOfName(db, QString()), -1);
    QCOMPARE(QueueIdOfName(db, QStringLiteral("肠镜")), s.colonQueue);
    // 不限 is appended after the queue names; it is a choice for the operator and not a queue.
    QCOMPARE(FillQueueNames(db), (QStringList{"胃镜一室", "肠镜", "不限"}));

    // An unknown station (room -1) sees only the common room's entries.
    s.addEntry({"A001", "甲"});
    s.addEntry({"A002", "乙", s.commonRoom});
    QueueQuery q;
    q.notLimited = true;
    // The queue id must not be -1 here, since that would yield no statement at all. With
    // notLimited set, the room condition alone decides: A001 belongs to s.room and stays hidden,
    // A002 belongs to the common room and is listed.
    q.queueId = 0;
    q.roomId = -1;
    q.commonRoomId = s.commonRoom;
    QCOMPARE(numbers(db, QueueListKind::Normal, q), QStringList{"A002"});
    // Limiting to the station's own room also takes away the common room's entries, so nothing is
    // left.
    q.onlyMyRoom = true;
    QCOMPARE(numbers(db, QueueListKind::Normal, q), QStringList());
}

// Two connections stand for two rooms competing for one entry, first when calling and then when
// accepting.
void TestQueueLists::twoRoomsNeverTakeTheSameEntry() {
    QFETCH(QString, engine);
    SD_QUEUE_SITE(s, engine);
    const int a = s.addEntry({"A001", "甲"});
    QSqlDatabase mine = s.site.db();
    QSqlDatabase theirs = s.site.openConnection(QStringLiteral("otherRoom"));
    QString error;
    QVERIFY2(ClaimEntryForCall(mine, a, s.room, &error), qPrintable(error));
    // The claim has to be decided in the database, since the two connections share nothing else.
    // The loser gets false and an error text.
    QVERIFY(!ClaimEntryForCall(theirs, a, s.otherRoom, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(ClaimEntryForCall(mine, a, s.room)); // calling again from the same room
    // The entry is still waiting, its call state is 1, which HjStateText shows as 正在呼叫, and it
    // carries the calling room.
    QCOMPARE(s.entryState(a), QStringLiteral("排队中 1 %1").arg(s.room));

    // Accepting takes the entry once.
    QVERIFY(sp_Queue_Change_PaiDuiStatus(mine, kAccepted, a, &error, s.room));
    // The entry is already accepted, so the other room's attempt must fail, and its later claim
    // fails too.
    QVERIFY(!sp_Queue_Change_PaiDuiStatus(theirs, kAccepted, a, &error, s.otherRoom));
    QVERIFY(
        s.scalar(QStringLiteral("SELECT LastEditDate FROM Queue_ZiDuiLie WHERE zdlid = ?"), {a}).isValid());
    QVERIFY(!ClaimEntryForCall(theirs, a, s.otherRoom)); // no longer waiting

    // An entry another room is calling is that room's to accept.
    const int c = s.addEntry({"A003", "丙"});
    QVERIFY(ClaimEntryForCall(theirs, c, s.otherRoom));
    QVERIFY(!sp_Queue_Change_PaiDuiStatus(mine, kAccepted, c, &error, s.room));
    // The refusal covers both reasons in one text. Below, the room that is calling the entry can
    // still accept it, so the refused attempt left the entry usable.
    QCOMPARE(error, QStringLiteral("该病人已被受理或已不在排队中"));
    QVERIFY2(sp_Queue_Change_PaiDuiStatus(theirs, kAccepted, c, &error, s.otherRoom), qPrintable(error));
}

// Covers three writes: the status of a room, the remark of an entry and its referral to another
// queue.
void TestQueueLists::roomStatusRemarkAndReferral() {
    QFETCH(QString, engine);
    SD_QUEUE_SITE(s, engine);
    QSqlDatabase db = s.site.db();
    QString error;
    QVERIFY(SetRoomStatus(db, s.room, QStringLiteral("忙碌"), &error));
    QCOMPARE(RoomStatusOf(db, s.room), QStringLiteral("忙碌"));
    // The second room keeps 空闲, so the update reached the one room whose id was given.
    QCOMPARE(RoomStatusOf(db, s.otherRoom), QStringLiteral("空闲"));
    // The id -1 of an unknown station must be refused with an error text rather than pass as an
    // update of no rows.
    QVERIFY(!SetRoomStatus(db, -1, QStringLiteral("忙碌"), &error));
    QVERIFY(!error.isEmpty());

    const int a = s.addEntry({"A001", "甲"});
    // Quotes, a semicolon and a comment mark have to come back unchanged, so the text cannot be
    // pasted into the statement as it is.
    const QString remark = QStringLiteral("O'Neil \"急\"; --");
    QVERIFY(SetEntryRemark(db, a, remark));
    QCOMPARE(s.scalar(QStringLiteral("SELECT beizhu FROM Queue_ZiDuiLie WHERE zdlid = ?"), {a}).toString(),
             remark);

    // Referred to 肠镜: the queue of 肠镜室, the same number.
    QVERIFY(ReferEntry(db, a, s.colonQueue, &error));
    QCOMPARE(s.scalar(QStringLiteral("SELECT dlid FROM Queue_ZiDuiLie WHERE zdlid = ?"), {a}).toInt(),
             s.colonQueue);
    // ReferEntry is given the queue alone; the room follows from it and becomes the one that
    // serves 肠镜.
    QCOMPARE(s.scalar(QStringLiteral("SELECT roomid FROM Queue_ZiDuiLie WHERE zdlid = ?"), {a}).toInt(),
             s.otherRoom);
    QCOMPARE(s.scalar(QStringLiteral("SELECT PaiDuiHao FROM Queue_ZiDuiLie WHERE zdlid = ?"), {a}).toString(),
             QStringLiteral("A001"));
}

// With exactly one of the three numbers set, that field is replaced and the other two keep "old".
// With none set the outpatient number is emptied, and with two or three no field changes. The
// patient id is the HIS number if there is one, otherwise the single number, otherwise empty.
void TestQueueLists::threeNumberRule_data() {
    QTest::addColumn<QString>("outpatient");
    QTest::addColumn<QString>("inpatient");
    QTest::addColumn<QString>("healthCheck");
    QTest::addColumn<QString>("hisNo");
    // outpatient/inpatient/healthCheck/patientId; the fields start as "old", the patient id empty
    QTest::addColumn<QString>("expected");
    QTest::newRow("outpatient only") << "MZ1"
                                     << ""
                                     << ""
                                     << ""
                                     << "MZ1/old/old/MZ1";
    QTest::newRow("inpatient only, patient id from his") << ""
                                                         << "ZY1"
                                                         << ""
                                                         << "H9"
                                                         << "old/ZY1/old/H9";
    QTest::newRow("health check only") << ""
                                       << ""
                                       << "TJ1"
                                       << ""
                                       << "old/old/TJ1/TJ1";
    QTest::newRow("none empties the outpatient number") << ""
                                                        << ""
                                                        << ""
                                                        << ""
                                                        << "/old/old/";
    QTest::newRow("two set no field") << "MZ1"
                                      << "ZY1"
                                      << ""
                                      << ""
                                      << "old/old/old/";
    QTest::newRow("three set no field") << "MZ1"
                                        << "ZY1"
                                        << "TJ1"
                                        << "H9"
                                        << "old/old/old/H9";
}

// Fills a queue row with one combination and applies it to a form that already holds values, so
// fields left alone can be told from fields overwritten.
void TestQueueLists::threeNumberRule() {
    QFETCH(QString, outpatient);
    QFETCH(QString, inpatient);
    QFETCH(QString, healthCheck);
    QFETCH(QString, hisNo);
    QFETCH(QString, expected);
    QueueRow e;
    e.set(QStringLiteral("patientname"), QStringLiteral("张三"));
    e.set(QStringLiteral("menzhenhao"), outpatient);
    e.set(QStringLiteral("ZhuYuanHao"), inpatient);
    // The health check number travels under the key DanganHao.
    e.set(QStringLiteral("DanganHao"), healthCheck);
    e.set(QStringLiteral("FullHisNo"), hisNo);
    RegistrationForm f;
    f.outpatientNo = f.inpatientNo = f.healthCheckNo = QStringLiteral("old");
    ApplyQueueEntry(e, f);
    QCOMPARE(
        QStringList({f.outpatientNo, f.inpatientNo, f.healthCheckNo, f.patientId}).join(QLatin1Char('/')),
        expected);
    QCOMPARE(f.name, QStringLiteral("张三"));
    // The row has neither an age nor a visit type, so these are the values the form gets in that
    // case.
    QCOMPARE(f.age, QStringLiteral("0"));
    QCOMPARE(f.visit, QStringLiteral("初诊"));
}

// The click state is kept apart from the rows: click() changes column or direction, SortQueueRows
// applies them, and decorate() puts the arrow on the title.
void TestQueueLists::sortSharedStateFlipsAndMarksTheTitle() {
    QueueRows rows;
    for (const char* n : {"A002", "A003", "A001"}) {
        QueueRow r;
        r.set(QStringLiteral("PaiDuiHao"), QString::fromLatin1(n));
        r.set(QStringLiteral("age"), 30);
        rows.append(r);
    }
    auto order = [&rows] {
        QStringList o;
        for (const QueueRow& r : rows)
            o << r.text(QStringLiteral("PaiDuiHao"));
        return o.join(QLatin1Char(','));
    };
    QueueSortState s;
    s.click(QStringLiteral("PaiDuiHao"));
    SortQueueRows(rows, s);
    QCOMPARE(order(), QStringLiteral("A001,A002,A003"));
    QCOMPARE(s.decorate(QStringLiteral("排队号"), QStringLiteral("PaiDuiHao")), QStringLiteral("排队号↑"));
    s.click(QStringLiteral("PaiDuiHao"));
    SortQueueRows(rows, s);
    QCOMPARE(order(), QStringLiteral("A003,A002,A001"));
    // The title passed in already ends in an arrow, which is replaced and not added to; otherwise
    // repeated clicks would pile arrows up.
    QCOMPARE(s.decorate(QStringLiteral("排队号↑"), QStringLiteral("PaiDuiHao")), QStringLiteral("排队号↓"));
    s.click(QStringLiteral("age"));
    // Choosing another column starts ascending again instead of carrying over the descending
    // order. The blank after ASC is part of the value. The column sorted before then loses its
    // arrow.
    QCOMPARE(s.direction, QStringLiteral("ASC "));
    QCOMPARE(s.decorate(QStringLiteral("排队号↓"), QStringLiteral("PaiDuiHao")), QStringLiteral("排队号"));
}

// An unknown state is shown as its number and gets the same red as a running call, while a null
// value gives an empty text on plain white.
void TestQueueLists::callStateTextsAndColours_data() {
    QTest::addColumn<QVariant>("hjstate");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("foreground");
    QTest::newRow("waiting") << QVariant(0) << "等待叫叫" << QColor(228, 231, 252) << QColor(Qt::darkBlue);
    QTest::newRow("calling") << QVariant(1) << "正在呼叫" << QColor(255, 0, 0) << QColor(Qt::white);
    QTest::newRow("called") << QVariant(2) << "呼叫完成" << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("null") << QVariant() << "" << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("unknown value") << QVariant(7) << "7" << QColor(255, 0, 0) << QColor(Qt::white);
}

void TestQueueLists::callStateTextsAndColours() {
    QFETCH(QVariant, hjstate);
    QFETCH(QString, text);
    QCOMPARE(HjStateText(hjstate), text);
    QFETCH(QColor, background);
    QFETCH(QColor, foreground);
    // The colours are chosen from the displayed text and not from the state value, so changing a
    // text in HjStateText without its colour rule would change the row's look.
    const QueueRowColours c = QueueRowColoursFor(text);
    QCOMPARE(c.background, background);
    QCOMPARE(c.text, foreground);
}

// Checks the texts for the call program and the door screens, from the single call to the joined
// list on a room screen.
void TestQueueLists::callAndDoorScreenTexts() {
    // The call text, byte for byte as it goes out (GBK).
    const QString call = CallText(1234, QStringLiteral(" A012 "), QStringLiteral("甲 "),
                                  QStringLiteral("胃镜一室"), QStringLiteral("胃镜"));
    // The blanks around the number and the name are gone, so " A012 " goes out as A012 and "甲 " as
    // 甲.
    QCOMPARE(call, QStringLiteral("ZDHJ^ZDID:1234^PDHM:A012^NAME:甲^ZSNM:胃镜一室^DLMC:胃镜"));
    // ASCII characters stay single bytes and 甲 becomes the two bytes BC D7.
    QCOMPARE(WireBytes(QStringLiteral("NAME:甲")), QByteArray("NAME:\xBC\xD7"));
    // The voice text is HINT followed directly by the message, with no separator between them.
    QCOMPARE(WireBytes(VoiceText(QStringLiteral("请安静"))), QByteArray("HINT\xC7\xEB\xB0\xB2\xBE\xB2"));

    // Applied once per item: "A012^甲" is split at "^" into number and name and gives "A012号甲;".
    const QString mask = QStringLiteral("{num}号{name};");
    // The example: the called item first, then the waiting ones.
    QStringList list = ScreenList(QString(), QString(), QStringLiteral("A012^甲;A013^乙;A014^丙"),
                                  QStringLiteral("A012^甲"), true);
    QCOMPARE(RoomScreenText(list, mask, QString(), QString()), QStringLiteral("A012号甲;A013号乙;A014号丙;"));
    // A chosen call from further down moves to the front and is shown once; a name with a blank
    // stays one item; emergencies and appointments come before the normal list.
    list = ScreenList(QStringLiteral("E001^急 诊"), QStringLiteral("Y001^约"),
                      QStringLiteral("A012^甲;A014^丙"), QStringLiteral("A014^丙"), true);
    QCOMPARE(list, (QStringList{"A014^丙", "E001^急 诊", "Y001^约", "A012^甲"}));
    // With the last argument false the chosen call is left out: A014 does not appear although it
    // is passed.
    QCOMPARE(ScreenList(QString(), QString(), QStringLiteral("A012^甲"), QStringLiteral("A014^丙"), false),
             QStringList{"A012^甲"});
    // Five items at most; the tail with its hint.
    QStringList many;
    // Twelve items, padded to A001 up to A012, so that the limit of five cuts the list.
    for (int i = 1; i <= 12; ++i)
        many << QStringLiteral("A%1^P%1").arg(i, 3, 10, QLatin1Char('0'));
    // The tail is added once after the items, with {tipinfo} replaced by the hint.
    QCOMPARE(RoomScreenText(many, QStringLiteral("{num} "), QStringLiteral("[{tipinfo}]"),
                            QStringLiteral("请候诊")),
             QStringLiteral("A001 A002 A003 A004 A005 [请候诊]"));
    // First ten of a list.
    QVector<QPair<QString, QString>> rows;
    for (int i = 1; i <= 12; ++i)
        rows.append({QStringLiteral(" N%1 ").arg(i), QStringLiteral("名%1").arg(i)});
    // Twelve rows go in and ten come out. Splitting gives exactly ten parts, so there is no
    // separator after the last one, and the blanks around " N1 " are trimmed.
    QCOMPARE(FirstTenText(rows).split(QLatin1Char(';')).size(), 10);
    QVERIFY(FirstTenText(rows).startsWith(QStringLiteral("N1^名1;N2^名2")));
    // An item without "^" gives nothing; an empty list leaves the placeholders' stand-ins.
    bool ok = true;
    QCOMPARE(RoomScreenText({QStringLiteral("A001")}, mask, QString(), QString(), &ok), QString());
    // The flag separates an item that could not be split from a valid but short text.
    QVERIFY(!ok);
    QCOMPARE(RoomScreenText({QString()}, mask, QString(), QString()), QStringLiteral("0000号候诊空;"));
}

QTEST_MAIN(TestQueueLists)
#include "test_queuelists.moc"
