/*
 * Checks the day list of an examination room against real databases: which examinations it shows,
 * which select clause it uses, which room may mark an examination, how cells are coloured and
 * which patient is being captured. Rows go straight into the two tables through addExam, the
 * functions under test run on the same connection, and marksOf reads the marks back as one short
 * text. Tests that touch the database build their own program folder and site, so they share no
 * rows and can run in any order. Most of these run once per engine.
 */
#include "core/capturepatient.h"
#include "core/datalink.h"
#include "core/db/record.h"
#include "core/db/routines.h"
#include "core/db/schema.h"
#include "core/db/seed.h"
#include "core/db/serverconfig.h"
#include "dbfixture.h"
#include "patients/daylist.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSqlQuery>
#include <QtTest>
#include <atomic>
#include <thread>

namespace {

// A fixed moment, so the day limits and the offsets from it do not depend on when the tests run.
// The functions that need a day are handed this one.
const QDateTime kNow(QDate(2024, 3, 5), QTime(10, 30));

// One examination to insert. The tests fill it by position in braces, so a field moved or inserted
// here silently shifts the values of every such list.
struct Exam {
    QString accnu;
    QString room;
    QString type;
    QDateTime edited;
    // An empty QVariant, written {} in the lists, is stored as NULL by addExam. That is not the
    // same start as 0, and the tests use both.
    QVariant cap, write;
    QVariant printed;
    QString imageDir;
};

// Inserts a patient, then an examination that refers to it by pid, and returns the new StudyId, or
// 0 when either insert fails. The patient's name is built from the number: "B" gives 病人B.
int addExam(QSqlDatabase db, const Exam& e) {
    QSqlQuery p(db);
    p.prepare(QStringLiteral("INSERT INTO 病人信息 (姓名, 性别) VALUES (?, '男') RETURNING pid"));
    p.addBindValue(QStringLiteral("病人") + e.accnu);
    if (!p.exec() || !p.next())
        return 0;
    const int pid = p.value(0).toInt();
    // Ends the first statement, which still has its RETURNING row open, before the second one runs
    // on the same connection.
    p.finish();
    QSqlQuery s(db);
    s.prepare(QStringLiteral(
        "INSERT INTO 检查信息 (pid, 档案号, LastEditRoom, 检查类型, LastEditDate, 检查日期, capReportstatus, "
        "WeriteReportStatus, PrintedCount, ImageDir) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING "
        "StudyId"));
    s.addBindValue(pid);
    s.addBindValue(e.accnu);
    // A null QString means that no room has the examination yet and is stored as NULL. An empty
    // text that is not null would be stored as a text.
    s.addBindValue(e.room.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(e.room));
    s.addBindValue(e.type);
    // The edit time and the examination date get the same value, so a row belongs to one day
    // whichever of the two columns is read.
    s.addBindValue(DbDateTime(e.edited));
    s.addBindValue(DbDateTime(e.edited));
    // The NULL is bound with its type, integer, because a bare QVariant would give the driver no
    // column type to go by.
    s.addBindValue(e.cap.isValid() ? e.cap : QVariant(QMetaType(QMetaType::Int)));
    s.addBindValue(e.write.isValid() ? e.write : QVariant(QMetaType(QMetaType::Int)));
    s.addBindValue(e.printed.isValid() ? e.printed : QVariant(QMetaType(QMetaType::Int)));
    s.addBindValue(e.imageDir);
    if (!s.exec() || !s.next())
        return 0;
    const int id = s.value(0).toInt();
    s.finish();
    return id;
}

// Gives capture mark, write mark, a blank and the room: "10 二室" is an examination that 二室 is
// capturing. NULL marks read as 0, so the text cannot tell the two apart. "none" means the row was
// not found or the query failed.
QString marksOf(QSqlDatabase db, const QString& accnu) {
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("SELECT coalesce(capReportstatus, 0), coalesce(WeriteReportStatus, 0), LastEditRoom "
                       "FROM 检查信息 WHERE 档案号 = ?"));
    q.addBindValue(accnu);
    if (!q.exec() || !q.next())
        return QStringLiteral("none");
    return QStringLiteral("%1%2 %3")
        .arg(q.value(0).toInt())
        .arg(q.value(1).toInt())
        .arg(q.value(2).toString());
}

} // namespace

// QtTest runs each private slot once for every row its _data slot adds. The rows from
// addEngineRows carry the engine name that the test fetches first.
class TestDayList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listShowsTodaysAndHeldExaminationsOfRoomAndTypeNewestFirst_data() { sdtest::addEngineRows(); }
    void listShowsTodaysAndHeldExaminationsOfRoomAndTypeNewestFirst();
    void configuredClauseIsUsedOrSetAside_data();
    void configuredClauseIsUsedOrSetAside();
    void clauseWithoutColumnsStillLists();
    void listKeysAreTheExaminationsOwn_data() { sdtest::addEngineRows(); }
    void listKeysAreTheExaminationsOwn();
    void markIsRefusedWhileAnotherRoomHoldsTheExamination_data();
    void markIsRefusedWhileAnotherRoomHoldsTheExamination();
    void twoRoomsTakingOneExaminationAtOnceGiveOneHolder_data() { sdtest::addEngineRows(); }
    void twoRoomsTakingOneExaminationAtOnceGiveOneHolder();
    void clearingMarksLeavesAnotherRoomsExaminationAlone_data() { sdtest::addEngineRows(); }
    void clearingMarksLeavesAnotherRoomsExaminationAlone();
    void cellColoursFollowPrintStateAndMarks_data();
    void cellColoursFollowPrintStateAndMarks();
    void capturePatientIsTheRoomsNewestCaptureMark_data() { sdtest::addEngineRows(); }
    void capturePatientIsTheRoomsNewestCaptureMark();
};

// Four of the ten rows belong in the list: A and B by their day, H and W because the room still
// holds them with a mark. The others each miss on the day, the room or the type.
void TestDayList::listShowsTodaysAndHeldExaminationsOfRoomAndTypeNewestFirst() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    const QString room = QStringLiteral("胃镜一室"), type = QStringLiteral("胃镜");
    const QDate today = kNow.date();
    const int a = addExam(db, {"A", room, type, QDateTime(today, QTime(8, 0)), 1, 0, 1, {}});
    // Y and N stand just outside the day and B on its first moment. 23:59:59 the day before is
    // out, 00:00 today is in and 00:00 tomorrow is out, so the start counts and the end does not.
    addExam(db, {"Y", room, type, QDateTime(today.addDays(-1), QTime(23, 59, 59)), 0, 0, {}, {}});
    const int b = addExam(db, {"B", room, type, QDateTime(today, QTime(0, 0)), 0, 1, {}, {}});
    addExam(db, {"O", QStringLiteral("胃镜二室"), type, QDateTime(today, QTime(9, 0)), 0, 0, {}, {}});
    addExam(db, {"T", room, QStringLiteral("肠镜"), QDateTime(today, QTime(9, 0)), 0, 0, {}, {}});
    addExam(db, {"N", room, type, QDateTime(today.addDays(1), QTime(0, 0)), 0, 0, {}, {}});
    // Begun before midnight and still held by the room (marked for capture, in hand): listed until
    // let go. Another room's and another type's are not.
    const int h = addExam(db, {"H", room, type, QDateTime(today.addDays(-1), QTime(23, 58)), 1, 0, {}, {}});
    const int w = addExam(db, {"W", room, type, QDateTime(today.addDays(-2), QTime(9, 0)), 0, 1, {}, {}});
    addExam(
        db,
        {"X", QStringLiteral("胃镜二室"), type, QDateTime(today.addDays(-1), QTime(23, 0)), 1, 1, {}, {}});
    addExam(db,
            {"TH", room, QStringLiteral("肠镜"), QDateTime(today.addDays(-1), QTime(23, 0)), 1, 1, {}, {}});
    // The order expected below is W, H, B, A, which is falling StudyId. By edit time it would be
    // the reverse, so this line makes sure that the ids really rise in the order of insertion.
    QVERIFY(a > 0 && b > a && w > h && h > b);

    RecordSet set(db.connectionName(), {});
    QString e;
    QVERIFY2(OpenRoomTodayList(set, db, room, type, today, &e), qPrintable(e));
    QCOMPARE(set.RecordCount(), 4);
    // The name has to be the second field, since the mark pictures are drawn in column 1 only, as
    // the cell colour table below shows.
    QCOMPARE(set.FieldNames().value(1), QStringLiteral("姓名"));
    QCOMPARE(set.AsString(QStringLiteral("档案号")), QStringLiteral("W"));
    QVERIFY(set.Next());
    QCOMPARE(set.AsString(QStringLiteral("档案号")), QStringLiteral("H"));
    QVERIFY(set.Next());
    QCOMPARE(set.AsString(QStringLiteral("档案号")), QStringLiteral("B"));
    QCOMPARE(set.AsInteger(QStringLiteral("WeriteReportStatus")), 1);
    QVERIFY(set.Next());
    QCOMPARE(set.AsString(QStringLiteral("档案号")), QStringLiteral("A"));
    QCOMPARE(set.AsInteger(QStringLiteral("capReportstatus")), 1);
    QCOMPARE(set.AsInteger(QStringLiteral("打印次数")), 1);
    QCOMPARE(TodayCountText(set.RecordCount()), QStringLiteral("今日已检 4 例"));

    // Let go, yesterday's examinations leave the list.
    QVERIFY(ClearStudyMarksOf(db, QStringLiteral("H"), room, &e));
    QVERIFY(ClearStudyMarksOf(db, QStringLiteral("W"), room, &e));
    // The same set is opened again and must show the new state: A and B remain, the two
    // examinations that belong to today, even though both still carry a mark.
    QVERIFY2(OpenRoomTodayList(set, db, room, type, today, &e), qPrintable(e));
    QCOMPARE(set.RecordCount(), 2);
    QCOMPARE(set.AsString(QStringLiteral("档案号")), QStringLiteral("B"));
}

// Each row gives a stored clause and the exact text expected back. The comparison minds case: a
// key written as studyid comes back as StudyId, while a key that had to be added is appended as
// studyid.
void TestDayList::configuredClauseIsUsedOrSetAside_data() {
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("used"); // the clause rebuilt from it; empty: set aside
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blank") << "   " << "";
    QTest::newRow("plain") << "select studyid, 姓名, 档案号" << "select StudyId, 姓名, 档案号";
    // The keys are added when the list lacks them.
    QTest::newRow("upper case") << "SELECT studyid, 姓名" << "select StudyId, 姓名, 档案号";
    // A quoted column name with a slash in it is accepted, and AS is written back in small
    // letters. Both keys are missing here, so both are appended, studyid first.
    QTest::newRow("renamed") << "select PrintedCount AS 打印次数, \"初/复诊\""
                             << "select PrintedCount as 打印次数, \"初/复诊\", studyid, 档案号";
    // No alias may take the name of a column of the view: it would be read as that column.
    QTest::newRow("an alias naming the key") << "select 内部编号 as studyid, 姓名, 档案号" << "";
    // Aliases are compared with the column names without regard to case, so StudyID is caught like
    // studyid.
    QTest::newRow("an alias naming the key in other case") << "select 姓名, 内部编号 AS StudyID" << "";
    QTest::newRow("an alias naming the number") << "select studyid, 姓名, 病历号 as 档案号" << "";
    QTest::newRow("an alias naming another column") << "select studyid, 档案号, 电话 as 姓名" << "";
    // From here on the texts would reach beyond a plain list of columns: a second statement, a
    // comment that cuts off what follows, another table, a function call. Such a clause is refused
    // whole, with nothing kept of its harmless part.
    QTest::newRow("a second statement") << "select studyid; delete from 检查信息" << "";
    QTest::newRow("comment") << "select studyid, 姓名 --" << "";
    QTest::newRow("block comment") << "select studyid /* x */" << "";
    QTest::newRow("its own from") << "select studyid from 病人信息 union select studyid" << "";
    QTest::newRow("not a select") << "update 检查信息 set 姓名 = 1" << "";
    // The word begins with "from" but is not that keyword. It is refused because no such column is
    // known.
    QTest::newRow("not a column") << "select fromage, 姓名" << "";
    QTest::newRow("a sub-select") << "select (select max(口令) from 用户), 姓名" << "";
    QTest::newRow("a function of another table") << "select 姓名, pg_read_file('/etc/passwd')" << "";
    QTest::newRow("an alias that is code") << "select 姓名 as x, (1)" << "";
}

void TestDayList::configuredClauseIsUsedOrSetAside() {
    QFETCH(QString, configured);
    QFETCH(QString, used);
    QString why;
    const QString clause = UsableTodayListClause(configured, &why);
    QCOMPARE(clause, used.isEmpty() ? DefaultTodayListClause() : used);
    // A reason is due just when a clause was given and refused. "   " falls back to the default
    // with no reason, while the update statement falls back with one.
    QCOMPARE(why.isEmpty(), !used.isEmpty() || configured.trimmed().isEmpty());
    // The clause a new site is seeded with passes its own check.
    why.clear();
    UsableTodayListClause(DefaultTodayListClause(), &why);
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

// The stored clause names neither the print count nor the marks. The list must still open, and the
// cell style must cope with values that are not there.
void TestDayList::clauseWithoutColumnsStillLists() {
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, QStringLiteral("sqlite"), pf);
    QSqlDatabase db = site.db();
    // Both marks are 1 and the print count is 2, so a column that was read after all would show:
    // the name cell would be 244, 85, 32 with both pictures set.
    addExam(db, {"A", QStringLiteral("一室"), QStringLiteral("胃镜"), kNow, 1, 1, 2, {}});
    QVERIFY(WriteServerConfigValue(db, QStringLiteral("当日列表-列头部份"),
                                   QStringLiteral("select 档案号, 姓名")));
    RecordSet set(db.connectionName(), {});
    QVERIFY(OpenRoomTodayList(set, db, QStringLiteral("一室"), QStringLiteral("胃镜"), kNow.date()));
    QCOMPARE(set.RecordCount(), 1);
    // The missing columns read as nothing: an unprinted row without pictures, the name not narrowed.
    const DayListCellStyle st = DayListCellStyleFor(1, true, set.Value(QStringLiteral("打印次数")),
                                                    set.Value(QStringLiteral("capReportstatus")),
                                                    set.Value(QStringLiteral("WeriteReportStatus")), false);
    QCOMPARE(st.background, QColor(244, 240, 151));
    // None, not Clear: a missing column differs from a mark that is NULL, for which the colour
    // table expects the Clear picture.
    QCOMPARE(st.capture, MarkPicture::None);
    QCOMPARE(st.write, MarkPicture::None);
}

// A stored clause that renames a column to a key is set aside: each row's studyid and 档案号 are
// its own examination's, so opening a row never opens another patient.
void TestDayList::listKeysAreTheExaminationsOwn() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    const int a = addExam(db, {"A", QStringLiteral("一室"), QStringLiteral("胃镜"), kNow, 0, 0, {}, {}});
    const int b = addExam(db, {"B", QStringLiteral("一室"), QStringLiteral("胃镜"), kNow.addSecs(60), 0, 0, {}, {}});
    {
        DbQuery q(db);
        q.prepare(QStringLiteral("UPDATE 检查信息 SET 内部编号 = ? WHERE StudyId = ?"));
        q.addBindValue(a); // 乙's 内部编号 is 甲's StudyId
        q.addBindValue(b);
        QVERIFY(q.exec());
    }
    // The first clause is set aside for the default one. The second is used, with both keys added
    // to it. In either case B must show its own id, although its 内部编号 holds the id of A.
    for (const char* clause : {"select 内部编号 as studyid, 姓名, 档案号", "select 姓名, 内部编号"}) {
        QVERIFY(WriteServerConfigValue(db, QStringLiteral("当日列表-列头部份"), QString::fromUtf8(clause)));
        RecordSet set(db.connectionName(), {});
        QVERIFY(OpenRoomTodayList(set, db, QStringLiteral("一室"), QStringLiteral("胃镜"), kNow.date()));
        QCOMPARE(set.RecordCount(), 2);
        // Rows are found by their number, so the check does not depend on the order of the list.
        QVERIFY(set.Locate(QStringLiteral("档案号"), QStringLiteral("B")));
        QCOMPARE(set.AsInteger(QStringLiteral("studyid")), b);
        QVERIFY(set.Locate(QStringLiteral("档案号"), QStringLiteral("A")));
        QCOMPARE(set.AsInteger(QStringLiteral("studyid")), a);
    }
}

// 一室 is the room that asks in every row. It is refused only where another room has a mark of 1. A
// room name without marks holds nothing, and marks without a room hold nothing either.
void TestDayList::markIsRefusedWhileAnotherRoomHoldsTheExamination_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QVariant>("cap");
    QTest::addColumn<QVariant>("write");
    QTest::addColumn<bool>("taken");
    for (const QString& engine : sdtest::dbEngines()) {
        // The lambda returns a pointer because a plain auto return would drop the reference and
        // try to copy QTestData, which cannot be copied. The engine goes into the row name to keep
        // the names distinct.
        auto row = [&](const char* name) {
            return &QTest::newRow(qPrintable(engine + QLatin1Char(' ') + name));
        };
        *row("same room with both marks") << engine << "一室" << QVariant(1) << QVariant(1) << true;
        *row("other room, marks clear") << engine << "二室" << QVariant(0) << QVariant(0) << true;
        *row("other room, marks null") << engine << "二室" << QVariant() << QVariant() << true;
        *row("other room capturing") << engine << "二室" << QVariant(1) << QVariant(0) << false;
        *row("other room writing") << engine << "二室" << QVariant() << QVariant(1) << false;
        *row("no room yet") << engine << QString() << QVariant(1) << QVariant(1) << true;
    }
}

// Tries the capture mark and then the write mark on the same row, since both must follow the same
// rule about the holder.
void TestDayList::markIsRefusedWhileAnotherRoomHoldsTheExamination() {
    QFETCH(QString, engine);
    QFETCH(QString, holder);
    QFETCH(QVariant, cap);
    QFETCH(QVariant, write);
    QFETCH(bool, taken);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    addExam(db,
            {"A", holder, QStringLiteral("胃镜"), kNow, cap, write, {}, QStringLiteral("\\2024\\03\\05\\A")});
    const QString before = marksOf(db, QStringLiteral("A"));
    // The second pass starts from what the first left. After a success the asking room is already
    // the holder, and after a refusal the row must be as it was.
    for (int procedure = 0; procedure < 2; ++procedure) {
        QString path, e;
        const bool ok = procedure == 0
                            ? sp_work_SetCapStatus(db, QStringLiteral("A"), QStringLiteral("一室"), &path, &e)
                            : sp_work_SetWriteStatus(db, QStringLiteral("A"), QStringLiteral("一室"), &e);
        QCOMPARE(ok, taken);
        if (taken) {
            QCOMPARE(marksOf(db, QStringLiteral("A")).section(QLatin1Char(' '), 1), QStringLiteral("一室"));
        } else {
            QCOMPARE(e, QStringLiteral("要打开的病人正在被二室编辑,无法打开!"));
            // A refusal must change neither the marks nor the room, and must not hand out the
            // image folder of an examination that the room may not open.
            QCOMPARE(marksOf(db, QStringLiteral("A")), before);
            QVERIFY(path.isEmpty());
        }
    }
    // On one examination the two marks add up. The row with null marks starts as "00 二室" and ends
    // as "11 一室": the write mark does not take back the capture mark.
    if (taken)
        QCOMPARE(marksOf(db, QStringLiteral("A")), QStringLiteral("11 一室"));
}

// Two threads play two rooms that reach for the same free examination at the same moment, eight
// times over. Even rounds take the capture mark, odd rounds the write mark.
void TestDayList::twoRoomsTakingOneExaminationAtOnceGiveOneHolder() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    const int rounds = 8;
    for (int i = 0; i < rounds; ++i)
        QVERIFY(
            addExam(db,
                    {QStringLiteral("R%1").arg(i), QString(), QStringLiteral("胃镜"), kNow, 0, 0, {}, {}}) >
            0);

    // Each room is a thread with its own connection; both start every round together.
    const DataLink link = site.link();
    // Counts arrivals over the whole run and is not reset: round 0 starts at 2, round 3 at 8.
    std::atomic<int> ready{0};
    std::atomic<int> wins[2] = {0, 0};
    // The threads only count, and the main thread checks after both have joined. A QCOMPARE inside
    // the lambda would merely return from the lambda and leave the test running.
    std::atomic<int> errors{0};
    // Each thread opens its own named connection, as Qt allows a database connection to be used
    // only in the thread that created it.
    auto room = [&](int which) {
        const QString name = QStringLiteral("room%1").arg(which);
        {
            QString e;
            if (!OpenDataLink(link, name, &e)) {
                ++errors;
                return;
            }
            QSqlDatabase c = QSqlDatabase::database(name);
            for (int i = 0; i < rounds; ++i) {
                ++ready;
                // Neither room goes on until both have arrived at this round, so the two calls
                // below really compete.
                while (ready.load() < 2 * (i + 1))
                    std::this_thread::yield();
                QString err;
                const QString accnu = QStringLiteral("R%1").arg(i);
                const QString me = which == 0 ? QStringLiteral("一室") : QStringLiteral("二室");
                const bool ok = (i % 2) ? sp_work_SetWriteStatus(c, accnu, me, &err)
                                        : sp_work_SetCapStatus(c, accnu, me, nullptr, &err);
                // Losing is an expected outcome and is known by the start of the message, because
                // the name of the other room follows it. Anything else, such as a database error,
                // counts as a failure.
                if (ok)
                    ++wins[which];
                else if (!err.startsWith(QStringLiteral("要打开的病人正在被")))
                    ++errors;
            }
            c.close();
        }
        // The handle c is gone with the block above. Removing a connection while a handle to it
        // still exists makes Qt warn that it is in use.
        QSqlDatabase::removeDatabase(name);
    };
    std::thread t0(room, 0), t1(room, 1);
    t0.join();
    t1.join();
    QCOMPARE(errors.load(), 0);
    // One winner per round makes eight. If both rooms won a round, or neither did, the sum would
    // be off.
    QCOMPARE(wins[0].load() + wins[1].load(), rounds);
    // A room keeps one capture examination and one write mark: its later rounds gave up the earlier
    // ones, and never a mark of the other room.
    QHash<QString, int> held;
    for (int i = 0; i < rounds; ++i) {
        const QString m = marksOf(db, QStringLiteral("R%1").arg(i));
        // The mark of the other kind must be 0 in every round, since an even round sets only the
        // capture mark and an odd one only the write mark.
        const QString mark = i % 2 ? QStringLiteral("01") : QStringLiteral("10");
        QVERIFY2(m.startsWith(mark) || m.startsWith(QStringLiteral("00")), qPrintable(m));
        QVERIFY2(m.endsWith(QStringLiteral(" 一室")) || m.endsWith(QStringLiteral(" 二室")), qPrintable(m));
        // The whole text is the key, so marks are counted per kind and room. If 一室 wins rounds 0
        // and 2, R0 reads "00 一室" and R2 "10 一室", and that key counts 1.
        if (!m.startsWith(QStringLiteral("00")))
            ++held[m];
    }
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
}

// Clearing follows the same rule as taking: the holder may, another room gets the same message and
// changes nothing.
void TestDayList::clearingMarksLeavesAnotherRoomsExaminationAlone() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    addExam(db, {"A", QStringLiteral("一室"), QStringLiteral("胃镜"), kNow, 1, 1, {}, {}});
    addExam(db, {"B", QStringLiteral("二室"), QStringLiteral("胃镜"), kNow, 1, 0, {}, {}});
    QString e;
    QVERIFY2(ClearStudyMarksOf(db, QStringLiteral("A"), QStringLiteral("一室"), &e), qPrintable(e));
    // Only the marks go. The room stays on the row as the last one that edited it.
    QCOMPARE(marksOf(db, QStringLiteral("A")), QStringLiteral("00 一室"));
    QVERIFY(!ClearStudyMarksOf(db, QStringLiteral("B"), QStringLiteral("一室"), &e));
    QCOMPARE(e, QStringLiteral("要打开的病人正在被二室编辑,无法打开!"));
    QCOMPARE(marksOf(db, QStringLiteral("B")), QStringLiteral("10 二室"));
}

// The name cell is coloured by the marks, other cells by print state and selection. Pictures need
// both the name field and column 1.
void TestDayList::cellColoursFollowPrintStateAndMarks_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("isName");
    QTest::addColumn<QVariant>("printed");
    QTest::addColumn<QVariant>("cap");
    QTest::addColumn<QVariant>("write");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("repaint");
    QTest::addColumn<QColor>("bg");
    QTest::addColumn<QColor>("fg");
    QTest::addColumn<int>("capPicture"); // MarkPicture
    QTest::addColumn<int>("writePicture");
    const QColor yellow(244, 240, 151), blue(228, 231, 252), green(58, 158, 94), navy(0, 0, 128),
        white(Qt::white);
    const int none = int(MarkPicture::None), clear = int(MarkPicture::Clear), set = int(MarkPicture::Set);
    // Without a repaint the test does not compare the colours, so the blue and navy given here are
    // only fillers.
    QTest::newRow("first column keeps the grid's drawing")
        << 0 << false << QVariant(1) << QVariant(0) << QVariant(0) << false << false << blue << navy << none
        << none;
    QTest::newRow("printed row") << 3 << false << QVariant(2) << QVariant() << QVariant() << false << true
                                 << blue << navy << none << none;
    QTest::newRow("unprinted row (0)") << 3 << false << QVariant(0) << QVariant() << QVariant() << false
                                       << true << yellow << navy << none << none;
    QTest::newRow("unprinted row (null)") << 4 << false << QVariant(QMetaType(QMetaType::Int)) << QVariant()
                                          << QVariant() << false << true << yellow << navy << none << none;
    QTest::newRow("selected row") << 3 << false << QVariant(1) << QVariant() << QVariant() << true << true
                                  << green << white << none << none;
    // The examination is printed, yet the name cell is yellow and not blue: the print state does
    // not reach this cell.
    QTest::newRow("name, no marks") << 1 << true << QVariant(1) << QVariant(0) << QVariant(0) << false << true
                                    << yellow << navy << clear << clear;
    QTest::newRow("name, capture only") << 1 << true << QVariant(0) << QVariant(1) << QVariant(0) << false
                                        << true << QColor(0, 0, 255) << white << set << clear;
    QTest::newRow("name, write only") << 1 << true << QVariant(0) << QVariant(0) << QVariant(1) << false
                                      << true << QColor(255, 0, 0) << white << clear << set;
    // Selected, but not green: the colour for both marks wins over the selection in the name cell.
    QTest::newRow("name, both, selected") << 1 << true << QVariant(0) << QVariant(1) << QVariant(1) << true
                                          << true << QColor(244, 85, 32) << white << set << set;
    QTest::newRow("name, null marks")
        << 1 << true << QVariant(0) << QVariant(QMetaType(QMetaType::Int))
        << QVariant(QMetaType(QMetaType::Int)) << false << true << yellow << navy << clear << clear;
    // Only 0, NULL and 1 have a picture. Values such as 2 and -1 leave the cell coloured as if
    // there were no mark.
    QTest::newRow("name, other mark values draw no picture")
        << 1 << true << QVariant(0) << QVariant(2) << QVariant(-1) << false << true << yellow << navy << none
        << none;
    // The colour follows the name field wherever it stands, while the pictures are tied to the
    // second column.
    QTest::newRow("name not second: no pictures")
        << 3 << true << QVariant(0) << QVariant(1) << QVariant(1) << false << true << QColor(244, 85, 32)
        << white << none << none;
}

void TestDayList::cellColoursFollowPrintStateAndMarks() {
    QFETCH(int, column);
    QFETCH(bool, isName);
    QFETCH(QVariant, printed);
    QFETCH(QVariant, cap);
    QFETCH(QVariant, write);
    QFETCH(bool, selected);
    QFETCH(bool, repaint);
    QFETCH(QColor, bg);
    QFETCH(QColor, fg);
    QFETCH(int, capPicture);
    QFETCH(int, writePicture);
    const DayListCellStyle st = DayListCellStyleFor(column, isName, printed, cap, write, selected);
    QCOMPARE(st.repaint, repaint);
    if (repaint) {
        QCOMPARE(st.background, bg);
        QCOMPARE(st.text, fg);
    }
    QCOMPARE(int(st.capture), capPicture);
    QCOMPARE(int(st.write), writePicture);
}

// Rows are inserted directly, so one room can have several capture marks at once, and the test
// clears them one after another to see which examination comes next.
void TestDayList::capturePatientIsTheRoomsNewestCaptureMark() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    const QString root = pf.file(QStringLiteral("images"));
    QDir().mkpath(root + QStringLiteral("/2024/03/05/B"));
    // Three of the five files count as pictures: N1.jpg, n2.JPG and N3.jpg. Case does not matter,
    // but the report picture and the bmp file are left out.
    for (const char* f : {"N1.jpg", "n2.JPG", "N3.jpg", "RPT1.jpg", "N4.bmp"})
        QFile(root + QStringLiteral("/2024/03/05/B/") + QString::fromUtf8(f)).open(QIODevice::WriteOnly);
    const QString room = QStringLiteral("一室");
    addExam(db, {"A",
                 room,
                 QStringLiteral("胃镜"),
                 kNow.addSecs(-600),
                 1,
                 0,
                 {},
                 QStringLiteral("\\2024\\03\\05\\A")});
    addExam(db, {"B", room, QStringLiteral("胃镜"), kNow, 1, 1, {}, QStringLiteral("\\2024\\03\\05\\B")});
    // C and D are newer than B but must not win: C has only the write mark and D belongs to
    // another room.
    addExam(db, {"C", room, QStringLiteral("胃镜"), kNow.addSecs(60), 0, 1, {}, {}});
    addExam(db, {"D", QStringLiteral("二室"), QStringLiteral("胃镜"), kNow.addSecs(120), 1, 0, {}, {}});
    addExam(db, {"E", room, QStringLiteral("胃镜"), kNow.addDays(-1), 1, 0, {}, {}});

    TcurrentCapPatientInfo info = LoadCapturePatient(db, room, root);
    QCOMPARE(info.archiveNo, QStringLiteral("B"));
    QCOMPARE(info.name, QStringLiteral("病人B"));
    QCOMPARE(info.imageFolder, QDir::toNativeSeparators(root + QStringLiteral("/2024/03/05/B")));
    QCOMPARE(info.pictureCount, 3);

    // "非采写" on it: the next capture examination of the room follows.
    QVERIFY(ClearStudyMarksOf(db, QStringLiteral("B"), room));
    QCOMPARE(LoadCapturePatient(db, room, root).archiveNo, QStringLiteral("A"));
    // Whatever the day: yesterday's examination with the room's capture mark is still its capture
    // examination (a workstation that ran through midnight).
    QVERIFY(ClearStudyMarksOf(db, QStringLiteral("A"), room));
    QCOMPARE(LoadCapturePatient(db, room, root).archiveNo, QStringLiteral("E"));
    QVERIFY(ClearStudyMarksOf(db, QStringLiteral("E"), room));
    // C still has its write mark, which does not make it a capture examination. With none left,
    // the result is empty and names the image root as its folder.
    info = LoadCapturePatient(db, room, root);
    QVERIFY(info.IsEmpty());
    QCOMPARE(info.imageFolder, QDir::toNativeSeparators(root));
    QCOMPARE(info.pictureCount, 0);

    // A capture examination whose folder text names no examination folder has no folder: not the
    // root, whose stills are nobody's, and not the program's working folder either.
    QFile rootStill(root + QStringLiteral("/N1.jpg"));
    // The picture in the root makes a mistake visible: if the root were taken as the folder of F,
    // the count would be 1 and not 0.
    QVERIFY(rootStill.open(QIODevice::WriteOnly));
    rootStill.close();
    addExam(db, {"F", room, QStringLiteral("胃镜"), kNow.addSecs(300), 1, 0, {}, QStringLiteral("\\")});
    info = LoadCapturePatient(db, room, root);
    QCOMPARE(info.archiveNo, QStringLiteral("F"));
    QCOMPARE(info.imageFolder, QString());
    QCOMPARE(info.pictureCount, 0);
}

// Supplies main() with the application object that Qt's database drivers need. The moc file is
// included after it because the test class is declared in a source file, not in a header.
QTEST_MAIN(TestDayList)
#include "test_daylist.moc"
