// The stored routines on both engines, and the pathology serial drawn by eight rooms at once.
#include "dbfixture.h"
#include "core/db/routines.h"
#include "core/db/schema.h"
#include "core/pubconfig.h"

#include <QProcess>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Calls the stored routines on a fresh site database and reads back with plain SQL what they
// changed, mostly through scalar, on rows that addStudy puts in. The tests cover the capture and
// report marks, the unique indexes, requisitions, the queue, the logs and the pathology serials.
// The program also has a second role: with SD_SERIAL_SITE set, main runs serialWorker instead of
// the tests, and eightRoomsDrawDistinctSerials starts eight such copies of it against one
// database. Tests that depend on the date install a fake clock and take it out again before they
// return.
QVariant scalar(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return QVariant();
    }
    return q.value(0);
}

// The examination's folder is "\2024\03\05\<number>" unless folder names one; none without a number.
int addStudy(QSqlDatabase db, const QString& accnu, const QString& room, int cap = 0, int write = 0,
             const QString& folder = QString()) {
    QSqlQuery q(db);
    // RETURNING hands back the new StudyId from the insert itself, so no second query has to look
    // for the row.
    q.prepare(QStringLiteral(
        "INSERT INTO 检查信息 (pid, 档案号, LastEditRoom, capReportstatus, WeriteReportStatus, "
        "ImageDir) VALUES (0, ?, ?, ?, ?, ?) RETURNING StudyId"));
    q.addBindValue(accnu);
    q.addBindValue(room);
    q.addBindValue(cap);
    q.addBindValue(write);
    // With accnu "A" and no folder this gives \2024\03\05\A. With both empty it binds an empty
    // string that is not null, so the column holds blank text and not NULL.
    q.addBindValue(!folder.isEmpty()  ? folder
                   : accnu.isEmpty() ? QString(QLatin1String(""))
                                     : QStringLiteral("\\2024\\03\\05\\") + accnu);
    // A refused insert comes back as -1 and does not stop the test, because the uniqueness tests
    // expect exactly that for a number or folder already in use.
    if (!q.exec() || !q.next())
        return -1;
    const int id = q.value(0).toInt();
    q.finish();
    return id;
}

// Worker mode: draw SD_SERIAL_COUNT serials on the site in SD_SERIAL_SITE, one per examination
// SD_SERIAL_PREFIX + n, and print them one a line.
int serialWorker() {
    // Has to come first: the path of the link file below is built from AppDir().
    SetAppDir(qEnvironmentVariable("SD_SERIAL_SITE"));
    QString e;
    const DataLink link = ReadDataLinkFile(AppDir() + QStringLiteral("/Connect_Remote.udl"));
    if (!OpenDataLink(link, QStringLiteral("mainConnection"), &e)) {
        // Errors go to stderr and standard output carries serials alone, since the parent test
        // counts its lines. Exit code 2 means no connection, 1 a draw that failed.
        std::fprintf(stderr, "%s\n", qPrintable(e));
        return 2;
    }
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("mainConnection"));
    const int n = qEnvironmentVariableIntValue("SD_SERIAL_COUNT");
    const QString prefix = qEnvironmentVariable("SD_SERIAL_PREFIX");
    for (int i = 0; i < n; ++i) {
        // An empty string is the sign of a failed draw, with the reason in e.
        const QString s = Fn_GetBLSQDLiuShuiNo(db, prefix + QString::number(i), &e);
        if (s.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(e));
            return 1;
        }
        std::printf("%s\n", qPrintable(s));
    }
    return 0;
}

} // namespace

class TestRoutines : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The engine rows are given per test and not globally, because eightRoomsDrawDistinctSerials
    // picks its engine itself and would otherwise run once for each row.
    void marks_data() { sdtest::addEngineRows(); }
    void marks();
    void reportStateAndSource_data() { sdtest::addEngineRows(); }
    void reportStateAndSource();
    void selfRequisition_data() { sdtest::addEngineRows(); }
    void selfRequisition();
    void queueStateAndPriority_data() { sdtest::addEngineRows(); }
    void queueStateAndPriority();
    void logsAndPathologySubmission_data() { sdtest::addEngineRows(); }
    void logsAndPathologySubmission();
    void pathologySerials_data() { sdtest::addEngineRows(); }
    void pathologySerials();
    void eightRoomsDrawDistinctSerials();
    void oneCaptureExaminationPerRoom_data() { sdtest::addEngineRows(); }
    void oneCaptureExaminationPerRoom();
    void uniqueNumbersReportDuplicates_data() { sdtest::addEngineRows(); }
    void uniqueNumbersReportDuplicates();
    void sharedFoldersAreReported_data() { sdtest::addEngineRows(); }
    void sharedFoldersAreReported();
};

// Taking the capture mark gives up the room's earlier capture examination in the same step, so a
// later save of the older one (which stamps LastEditDate) never draws the stills back to it.
void TestRoutines::oneCaptureExaminationPerRoom() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    // OLD starts with both marks in 一室, so the test can show that just the capture mark is given
    // up: it goes from 1 and 1 to "01", and the report mark stays. StudyMarks gives the capture
    // digit, the report digit and the room.
    addStudy(db, QStringLiteral("OLD"), QStringLiteral("一室"), 1, 1);
    addStudy(db, QStringLiteral("NEW"), QString());
    addStudy(db, QStringLiteral("THEIRS"), QStringLiteral("二室"), 1, 0);
    QString e;
    // The image folder is not needed here, so a null pointer is passed for it.
    QVERIFY2(sp_work_SetCapStatus(db, QStringLiteral("NEW"), QStringLiteral("一室"), nullptr, &e), qPrintable(e));
    QCOMPARE(sdtest::StudyMarks(db, QStringLiteral("OLD")), QStringLiteral("01 一室"));
    QCOMPARE(sdtest::StudyMarks(db, QStringLiteral("NEW")), QStringLiteral("10 一室"));
    QCOMPARE(sdtest::StudyMarks(db, QStringLiteral("THEIRS")), QStringLiteral("10 二室"));
    // A refused take gives up nothing.
    QVERIFY(!sp_work_SetCapStatus(db, QStringLiteral("THEIRS"), QStringLiteral("一室"), nullptr, &e));
    // THEIRS is being captured in 二室, so the take by 一室 was refused. Had the routine cleared the
    // room's own mark before finding that out, NEW would read "00" here.
    QCOMPARE(sdtest::StudyMarks(db, QStringLiteral("NEW")), QStringLiteral("10 一室"));
}

void TestRoutines::uniqueNumbersReportDuplicates() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    addStudy(db, QStringLiteral("D1"), QString());
    // A new database refuses a second examination with a number in use; blank numbers may repeat.
    QCOMPARE(addStudy(db, QStringLiteral("D1"), QString()), -1);
    // A blank number also gets a blank folder from addStudy, so this pair of rows shows that
    // blanks may repeat under both unique indexes.
    addStudy(db, QString(), QString());
    QVERIFY(addStudy(db, QString(), QString()) > 0);
    // An older database holding duplicates: they are reported, and the index is not made.
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("DROP INDEX ix_study_accnu_unique")));
    // The folder is named explicitly, because the default one for D1 is taken by the first row.
    // The index on folders is still there and would refuse the insert for the wrong reason.
    QVERIFY(addStudy(db, QStringLiteral("D1"), QString(), 0, 0, QStringLiteral("\\2024\\03\\05\\D1b")) > 0);
    QStringList dup;
    QString e;
    // The check fails without touching the rows: the number in use twice is listed once in dup and
    // named in the error text.
    QVERIFY(!EnsureUniqueAccession(db, &dup, &e));
    QCOMPARE(dup, QStringList{QStringLiteral("D1")});
    QVERIFY(e.contains(QStringLiteral("D1")));
    // Removes the newer of the two rows, the one with the highest StudyId, so that D1 is left once
    // and the index can be made.
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("DELETE FROM 检查信息 WHERE StudyId = (SELECT max(StudyId) FROM "
                                              "检查信息 WHERE 档案号 = 'D1')")));
    QVERIFY2(EnsureUniqueAccession(db, &dup, &e), qPrintable(e));
    // The refusal is the proof that the index is back; the return value above would not show it.
    QCOMPARE(addStudy(db, QStringLiteral("D1"), QString()), -1);
}

void TestRoutines::sharedFoldersAreReported() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    // F1 and F2 share this folder but have different numbers, so a refusal can come from the
    // folder index alone.
    const QString folder = QStringLiteral("\\2024\\03\\05\\080709123");
    QVERIFY(addStudy(db, QStringLiteral("F1"), QString(), 0, 0, folder) > 0);
    // A new database refuses a second examination in a folder in use; examinations without one may repeat.
    QCOMPARE(addStudy(db, QStringLiteral("F2"), QString(), 0, 0, folder), -1);
    // Neither a number nor a folder is given, so both rows hold a blank folder and must be
    // accepted.
    QVERIFY(addStudy(db, QString(), QString()) > 0);
    QVERIFY(addStudy(db, QString(), QString()) > 0);
    // An older database whose examinations share a folder: the folder is named, the index not made.
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("DROP INDEX ix_study_imagedir_unique")));
    QVERIFY(addStudy(db, QStringLiteral("F2"), QString(), 0, 0, folder) > 0);
    QStringList shared;
    QString e;
    QVERIFY(!EnsureUniqueImageDir(db, &shared, &e));
    QCOMPARE(shared, QStringList{folder});
    QVERIFY(e.contains(folder));
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("DELETE FROM 检查信息 WHERE 档案号 = 'F2'")));
    QVERIFY2(EnsureUniqueImageDir(db, &shared, &e), qPrintable(e));
    // The list still held the folder from the failed call, so a successful one has to empty it.
    QVERIFY(shared.isEmpty());
    QCOMPARE(addStudy(db, QStringLiteral("F2"), QString(), 0, 0, folder), -1);
}

// Follows two examinations in two rooms: A is taken over by 一室 and then released, while B in 二室
// carries both marks throughout and shows that a room's release does not reach beyond that room.
void TestRoutines::marks() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    sdtest::FakeClock clock;
    // Fixes the time, so that LastEditDate can be compared exactly with clock.current. The clock
    // is a local object, which is why the pointer is set back to null at the end.
    sd::setClock(&clock);
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    const int a = addStudy(db, QStringLiteral("A"), QStringLiteral("其它"));
    addStudy(db, QStringLiteral("B"), QStringLiteral("二室"), 1, 1);
    QString path, e;
    QVERIFY2(sp_work_SetCapStatus(db, QStringLiteral("A"), QStringLiteral("一室"), &path, &e), qPrintable(e));
    // The routine hands back the folder stored with the examination, here the default one that
    // addStudy made from the number A.
    QCOMPARE(path, QStringLiteral("\\2024\\03\\05\\A"));
    QVERIFY(sp_work_SetWriteStatus(db, QStringLiteral("A"), QStringLiteral("一室"), &e));
    QSqlQuery q(db);
    // One read covers both calls: the capture mark and the report mark must stand side by side,
    // and the room must have changed from 其它 to 一室.
    QVERIFY(q.exec(
        QStringLiteral("SELECT capReportstatus, WeriteReportStatus, LastEditRoom, LastEditDate FROM 检查信息 "
                       "WHERE StudyId = %1")
            .arg(a)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(q.value(1).toInt(), 1);
    QCOMPARE(q.value(2).toString(), QStringLiteral("一室"));
    QCOMPARE(DateTimeFromDb(q.value(3)), clock.current);
    // Ends the open result before the next routine writes on the same connection.
    q.finish();
    // An unknown number changes nothing and is no error.
    QVERIFY(sp_work_SetCapStatus(db, QStringLiteral("none"), QStringLiteral("一室"), &path, &e));
    QVERIFY(path.isEmpty());

    QVERIFY(sp_cleareCapAndWriteStatus(db, QStringLiteral("一室"), &e));
    // Adding the marks tests both at once: 0 means both are cleared. For B, which has to keep its
    // two, the sum is 1 + 1 = 2.
    QCOMPARE(scalar(db, QStringLiteral(
                            "SELECT capReportstatus + WeriteReportStatus FROM 检查信息 WHERE 档案号 = 'A'"))
                 .toInt(),
             0);
    // The other room keeps its marks.
    QCOMPARE(scalar(db, QStringLiteral(
                            "SELECT capReportstatus + WeriteReportStatus FROM 检查信息 WHERE 档案号 = 'B'"))
                 .toInt(),
             2);
    sd::setClock(nullptr);
}

void TestRoutines::reportStateAndSource() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    const int a = addStudy(db, QStringLiteral("A"), QStringLiteral("一室"));
    QString e;
    // The same call is made twice on purpose. The state is set to the value given and stays 1,
    // while PrintedCount counts the calls and reaches 2.
    QVERIFY(sp_ChangeReportState(db, a, 1, 0, 0, &e));
    QVERIFY(sp_ChangeReportState(db, a, 1, 0, 0, &e));
    QCOMPARE(scalar(db, QStringLiteral("SELECT ReportState FROM 检查信息 WHERE StudyId = %1").arg(a)).toInt(),
             1);
    QCOMPARE(
        scalar(db, QStringLiteral("SELECT PrintedCount FROM 检查信息 WHERE StudyId = %1").arg(a)).toInt(), 2);
    QVERIFY(sp_changePateintSource(db, a, QStringLiteral("住院号"), &e));
    QCOMPARE(scalar(db, QStringLiteral("SELECT 病人来源 FROM 检查信息 WHERE StudyId = %1").arg(a)).toString(),
             QStringLiteral("住院号"));
}

void TestRoutines::selfRequisition() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("INSERT INTO 病人信息 (姓名, 性别) VALUES ('张三', '男')")));
    // The highest pid is the patient just inserted, since nothing else adds patients in between.
    const int pid = scalar(db, QStringLiteral("SELECT max(pid) FROM 病人信息")).toInt();
    QVERIFY(q.exec(
        QStringLiteral("INSERT INTO 检查信息 (pid, 档案号, 病人来源) VALUES (%1, 'W1', '住院号')").arg(pid)));
    QString e;
    // Three calls for two items on the requisition HN1: W002, 999999 and W002 again. The view must
    // then show two rows, because the repeat takes over the existing one.
    QVERIFY2(sp_CreateSelfSqd(db, QStringLiteral("W002"), QStringLiteral("BS1"), QStringLiteral("W1"),
                              QStringLiteral("HN1"), &e),
             qPrintable(e));
    QVERIFY(sp_CreateSelfSqd(db, QStringLiteral("999999"), QStringLiteral("BS1"), QStringLiteral("W1"),
                             QStringLiteral("HN1"), &e));
    // Again for the same item: one row, taken over by the number given.
    QVERIFY(sp_CreateSelfSqd(db, QStringLiteral("W002"), QStringLiteral("BS1"), QStringLiteral("W1"),
                             QStringLiteral("HN1"), &e));
    QVERIFY(q.exec(QStringLiteral("SELECT studyid, itemid, itemname, feetag, accnu, smoney FROM v_SQD_Items "
                                  "WHERE hbsqdid = 'HN1' ORDER BY displayindex")));
    QVERIFY(q.next());
    // By displayindex 999999 comes before W002, though W002 was asked for first.
    QCOMPARE(q.value(1).toString(), QStringLiteral("999999"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("BS1"));
    // The name here and the price 460 below are not among the arguments of the call, so they come
    // from the item data of the seeded site.
    QCOMPARE(q.value(2).toString(), QStringLiteral("无痛胃镜"));
    // This view gives the fee mark as the text "false", while v_patient_ItemStatus below gives the
    // same state as the number 0.
    QCOMPARE(q.value(3).toString(), QStringLiteral("false"));
    QCOMPARE(q.value(4).toString(), QStringLiteral("W1"));
    QCOMPARE(q.value(5).toDouble(), 460.0);
    QVERIFY(!q.next());
    // The status view sees the items with the source name the status texts map.
    QVERIFY(q.exec(QStringLiteral(
        "SELECT patientsource, FeeTag, feetagall, name FROM v_patient_ItemStatus WHERE accnu = 'W1'")));
    QVERIFY(q.next());
    // The examination was stored with 住院号; the view shortens it to 住院.
    QCOMPARE(q.value(0).toString(), QStringLiteral("住院"));
    QCOMPARE(q.value(1).toInt(), 0);
    QCOMPARE(q.value(2).toString(), QStringLiteral("未完成"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("张三"));
}

void TestRoutines::queueStateAndPriority() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("INSERT INTO Queue_ZiDuiLie (PaiDuiHao, patientname, PDStatite, yxid) "
                                  "VALUES ('A01', '张三', '排队中', 1)")));
    // The routines address a queue entry by zdlid, so the id of the row just inserted is read back
    // first.
    const int z = scalar(db, QStringLiteral("SELECT max(zdlid) FROM Queue_ZiDuiLie")).toInt();
    QString e;
    QVERIFY(sp_Queue_Change_PaiDuiStatus(db, QStringLiteral("受理"), z, &e));
    QCOMPARE(scalar(db, QStringLiteral("SELECT PDStatite FROM queue_duiLieingView WHERE zdlid = %1").arg(z))
                 .toString(),
             QStringLiteral("受理"));
    // A name without a "-" is looked up as it stands.
    QVERIFY2(sp_queue_ChangYouXianJI(db, QStringLiteral("急诊"), z, &e), qPrintable(e));
    QCOMPARE(scalar(db, QStringLiteral("SELECT yxjName FROM queue_duiLieingView WHERE zdlid = %1").arg(z))
                 .toString(),
             QStringLiteral("急诊"));
    // The menu's full name: the part after the first "-" names the priority.
    QVERIFY2(sp_queue_ChangYouXianJI(db, QStringLiteral("优先-憋尿"), z, &e), qPrintable(e));
    QCOMPARE(scalar(db, QStringLiteral("SELECT yxjName FROM queue_duiLieingView WHERE zdlid = %1").arg(z))
                 .toString(),
             QStringLiteral("憋尿"));
    // An unknown priority is refused with a message, and the entry keeps the last valid one, 憋尿,
    // as the check below shows.
    QVERIFY(!sp_queue_ChangYouXianJI(db, QStringLiteral("没有"), z, &e));
    QCOMPARE(e, QStringLiteral("优先级名不存在"));
    QCOMPARE(scalar(db, QStringLiteral("SELECT yxjName FROM queue_duiLieingView WHERE zdlid = %1").arg(z))
                 .toString(),
             QStringLiteral("憋尿"));
}

void TestRoutines::logsAndPathologySubmission() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    ExamLogEntry log;
    log.Accnu = QStringLiteral("W1");
    log.pName = QStringLiteral("张三");
    log.pAge = 40;
    log.pExamDate = QDateTime(QDate(2024, 3, 5), QTime(8, 0));
    // The quote marks would end the literal early in a statement put together as text. Reading the
    // same text back shows that the value arrives whole.
    log.pExamSuoJian = QStringLiteral("所见'引号");
    log.StudyID = QStringLiteral("BS2024");
    QString e;
    QVERIFY2(sp_ExamLog(db, log, &e), qPrintable(e));
    QCOMPARE(scalar(db, QStringLiteral("SELECT pExamSuoJian FROM 检查日志 WHERE Accnu = 'W1'")).toString(),
             QStringLiteral("所见'引号"));
    PathologyRequisition r;
    r.sAccnu = QStringLiteral("W1");
    r.Name = QStringLiteral("张三");
    // Reuses the date of the log entry, so both records describe the same examination on the same
    // day.
    r.SongJianDate = log.pExamDate;
    r.BiaoBenName = QStringLiteral("胃窦 1 块");
    QVERIFY2(sp_Submit_BLSQD(db, r, &e), qPrintable(e));
    QCOMPARE(scalar(db, QStringLiteral("SELECT BiaoBenName FROM 病理申请单 WHERE sAccnu = 'W1'")).toString(),
             QStringLiteral("胃窦 1 块"));
}

// Draws under a fake clock, because the count belongs to a day and the test has to move to the
// next one. The serial is text, since a typed one or a blank may take the place of a drawn one.
void TestRoutines::pathologySerials() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    sdtest::FakeClock clock;
    sd::setClock(&clock);
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    QString e;
    QCOMPARE(Fn_GetBLSQDLiuShuiNo(db, QStringLiteral("W1"), &e), QStringLiteral("1"));
    QCOMPARE(Fn_GetBLSQDLiuShuiNo(db, QStringLiteral("W2"), &e), QStringLiteral("2"));
    // The drawn serial is saved for the examination.
    QCOMPARE(
        scalar(db, QStringLiteral("SELECT 流水号 FROM 病理申请单当日流水 WHERE 档案号 = 'W2'")).toString(),
        QStringLiteral("2"));
    // A typed serial replaces it; a blank one is stored as blank.
    QVERIFY(sp_SaveBingLiSQDLiuShuiNO(db, QStringLiteral("17"), QStringLiteral("W2"), &e));
    QVERIFY(sp_SaveBingLiSQDLiuShuiNO(db, QStringLiteral(" "), QStringLiteral("W3"), &e));
    QCOMPARE(
        scalar(db, QStringLiteral("SELECT 流水号 FROM 病理申请单当日流水 WHERE 档案号 = 'W2'")).toString(),
        QStringLiteral("17"));
    // Three rows: W1 as drawn, W2 as replaced and W3 with the blank serial. A fourth would mean
    // that the typed serial for W2 had been added beside the drawn one.
    QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM 病理申请单当日流水")).toInt(), 3);
    // The next day counts from 1 again.
    clock.current = clock.current.addDays(1);
    QCOMPARE(Fn_GetBLSQDLiuShuiNo(db, QStringLiteral("W4"), &e), QStringLiteral("1"));
    sd::setClock(nullptr);
}

// Uses real processes and not threads, so that every room has its own connection, as separate
// stations do. The site is made once here, and the workers find it through the environment.
void TestRoutines::eightRoomsDrawDistinctSerials() {
    if (!sdtest::dbEngines().contains(QStringLiteral("postgres")))
        QSKIP("needs PostgreSQL (SCOPEDESK_TEST_PG)");
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, QStringLiteral("postgres"), pf);
    const int perRoom = 25;
    QList<QProcess*> rooms;
    // Worker mode is switched on by the environment alone. The prefix keeps the examinations
    // apart: room 0 draws for R0-0 to R0-24, room 7 for R7-0 to R7-24, which makes 8 * 25 = 200 in
    // all.
    for (int i = 0; i < 8; ++i) {
        auto* p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SD_SERIAL_SITE"), pf.path());
        env.insert(QStringLiteral("SD_SERIAL_COUNT"), QString::number(perRoom));
        env.insert(QStringLiteral("SD_SERIAL_PREFIX"), QStringLiteral("R%1-").arg(i));
        p->setProcessEnvironment(env);
        rooms << p;
    }
    // Started in a loop of its own, after all eight are prepared, so that their runs overlap as
    // far as possible.
    for (QProcess* p : rooms)
        p->start(QCoreApplication::applicationFilePath(), {});
    QStringList serials;
    for (QProcess* p : rooms) {
        QVERIFY(p->waitForFinished(120000));
        // On failure the message is what the worker wrote to stderr, such as the database's error
        // text.
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        // SkipEmptyParts drops the empty piece after the last line break, which would otherwise
        // count as a serial.
        serials << QString::fromLocal8Bit(p->readAllStandardOutput())
                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        delete p;
    }
    QCOMPARE(serials.size(), 8 * perRoom);
    // The list must hold 200 entries and the set made from it also 200. A serial drawn twice would
    // shrink the set but not the list.
    QCOMPARE(QSet<QString>(serials.begin(), serials.end()).size(), 8 * perRoom);
    // Counts again in the table, so the saved serials are shown to be distinct too, and not just
    // the printed ones.
    QCOMPARE(
        scalar(site.db(), QStringLiteral("SELECT count(DISTINCT 流水号) FROM 病理申请单当日流水")).toInt(),
        8 * perRoom);
}

// Written out in place of a QtTest main macro, because the choice between worker and tests has to
// be made before qExec. A child that ran the tests would start children of its own. The
// application object comes first in both modes.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("SD_SERIAL_SITE"))
        return serialWorker();
    TestRoutines t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_routines.moc"
