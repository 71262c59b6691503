// The case archive without its window: the search statement against a small archive, the lock
// test, deleting a case with its folder, the pathology diagnosis and the workbook export.
#include "core/db/routines.h"
#include "core/db/schema.h"
#include "dbfixture.h"
#include "reports/casearchive.h"
#include "reports/listreport.h"
#include "testsupport.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <zip.h>

namespace {

// Exercises the case archive functions: searching, the lock test, deleting, saving a diagnosis and
// exporting. The database tests each build an Archive, check that its site is ready, add cases
// dated on or next to this one fixed day, and call the function under test on its connection. A
// search runs from criteria through MakeCaseArchiveStatement to a statement with its values held
// apart, which is then run directly, loaded into CaseArchiveRows or written to a workbook.
// Outcomes are read back from the database, the image folder and the parts inside the written xlsx
// file.
const QDate kDay(2026, 3, 10);

// One test's program folder and site database, with helpers to add cases and to query them. A test
// has to check site.ok() before it adds anything.
struct Archive {
    explicit Archive(const QString& engine) : site(engine, pf) {}
    // A case with its patient's age and sex.
    int add(const QString& accnu, const QString& name, const QVariant& age, const QString& sex,
            const QDateTime& when, const QList<QPair<QString, QVariant>>& more = {}) {
        // Columns a case gets unless the caller overrides them. The type 胃镜 and the site 胃镜一室 are
        // what the search and lock tests count on.
        QList<QPair<QString, QVariant>> cols{{QStringLiteral("档案号"), accnu},
                                             {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                                             {QStringLiteral("站点标识"), QStringLiteral("胃镜一室")},
                                             {QStringLiteral("检查日期"), when}};
        for (const auto& m : more) {
            // An override replaces the default of the same name; otherwise the column would stand
            // twice in the list. A2, for example, swaps the site for 胃镜二室.
            cols.removeIf([&](const auto& c) { return c.first == m.first; });
            cols << m;
        }
        const int id = sdtest::AddStudy(site.db(), name, cols);
        QSqlQuery q(site.db());
        // Age and sex belong to the patient's row, which is reached through the new examination's
        // pid. The name would not do, as several cases share 病人.
        q.prepare(
            QStringLiteral("UPDATE 病人信息 SET 年龄 = ?, 性别 = ? WHERE pid = (SELECT pid FROM 检查信息 "
                           "WHERE StudyId = ?)"));
        q.addBindValue(age);
        q.addBindValue(sex);
        q.addBindValue(id);
        // A failure only warns and the id is still returned, so a wrong age shows up later as a
        // failed comparison.
        if (!q.exec())
            qWarning() << q.lastError().text();
        return id;
    }
    // Builds the statement, runs it with its values and returns the archive numbers in the order
    // of the result. The default order is ascending by number, which lets the expected lists be
    // written as A1, A2, A3.
    QStringList found(const CaseArchiveCriteria& c, CaseArchiveKey key = CaseArchiveKey::ArchiveNo,
                      bool asc = true) {
        const CaseArchiveStatement st = MakeCaseArchiveStatement(c, key, asc);
        return sdtest::QueryColumn(site.db(), st.sql, st.values, QStringLiteral("档案号"));
    }
    // Takes a statement with one placeholder. A failed query gives -1, so it cannot pass for a
    // count of 0.
    int count(const QString& sql, const QVariant& v) {
        QSqlQuery q(site.db());
        q.prepare(sql);
        q.addBindValue(v);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    }
    // Must stay declared before site: members are built in this order, and site is constructed
    // from this folder. It is also destroyed after site.
    sdtest::ProgramFolder pf;
    sdtest::SiteDatabase site;
};

// The criteria the search rows start from. 全部 and 不限 put no test on site and type, and equal days
// mean that one whole day. The age bounds 0 to 100 do test something: a case without an age fails
// them.
CaseArchiveCriteria initial() {
    CaseArchiveCriteria c;
    c.site = QStringLiteral("全部");
    c.examType = QStringLiteral("不限");
    c.ageMin = QStringLiteral("0");
    c.ageMax = QStringLiteral("100");
    c.from = kDay;
    c.to = kDay;
    return c;
}

// An xlsx file is a zip archive of XML parts; this returns one part unpacked. A file that does not
// open as a zip, or a part that is missing, gives an empty array.
QByteArray zipEntry(const QString& file, const char* name) {
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray out;
    zip_stat_t st;
    // The entry's unpacked size comes from here and sets the buffer before the read.
    if (zip_stat(z, name, 0, &st) == 0)
        if (zip_file_t* f = zip_fopen(z, name, 0)) {
            out.resize(qsizetype(st.size));
            zip_fread(f, out.data(), st.size);
            zip_fclose(f);
        }
    zip_close(z);
    return out;
}

} // namespace

// Lets the criteria travel as a column of the test's data table and be fetched from it.
Q_DECLARE_METATYPE(CaseArchiveCriteria)

class TestCaseArchive : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void criteriaSelectTheCases_data();
    void criteriaSelectTheCases();
    void statementKeepsValuesOutOfTheText();
    void presetsSetTheDays();
    void lockedOnlyByAnotherRoomsMark_data() { sdtest::addEngineRows(); }
    void lockedOnlyByAnotherRoomsMark();
    void deleteRemovesRowAndFolder_data() { sdtest::addEngineRows(); }
    void deleteRemovesRowAndFolder();
    void failedDeleteLeavesEverything();
    void deleteOfAFolderTextThatIsNoExaminationDeletesNoFile_data();
    void deleteOfAFolderTextThatIsNoExaminationDeletesNoFile();
    void pathologyDiagnosisIsSaved_data() { sdtest::addEngineRows(); }
    void pathologyDiagnosisIsSaved();
    void workbookHoldsTitlesAndValues();
    void workbookStopsAtTheSheetLimit();
    void listHoldsTheListedColumnsUpToTheLimit_data() { sdtest::addEngineRows(); }
    void listHoldsTheListedColumnsUpToTheLimit();
    void searchBeyondTheListIsExportedRowByRow_data() { sdtest::addEngineRows(); }
    void searchBeyondTheListIsExportedRowByRow();
};

void TestCaseArchive::criteriaSelectTheCases_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<CaseArchiveCriteria>("criteria");
    QTest::addColumn<QStringList>("found");
    // The whole table is laid out once per engine, and the engine's name leads the row name so
    // that a failure tells which one it was.
    for (const QString& engine : sdtest::dbEngines()) {
        auto row = [&](const char* name, const CaseArchiveCriteria& c, const QStringList& found) {
            QTest::newRow(qPrintable(engine + QLatin1Char(' ') + QString::fromUtf8(name)))
                << engine << c << found;
        };
        // c carries its changes from row to row until it is set to initial() again, so moving a
        // row can change what it tests.
        CaseArchiveCriteria c = initial();
        // A1..A3 today with ages 30, 70 and none; A4 yesterday.
        row("initial: today with an age", c, {"A1", "A2"});
        // One empty bound drops the age test altogether, not only its upper half: A3, which has no
        // age, is now found.
        c.ageMax.clear();
        row("one age empty: the day only", c, {"A1", "A2", "A3"});
        c = initial();
        c.ageMin = QStringLiteral("40");
        row("age bounds", c, {"A2"});
        // With both bounds at 30 the case aged exactly 30 is found, so each bound includes its own
        // value.
        c.ageMin = QStringLiteral("30");
        c.ageMax = QStringLiteral("30");
        row("age bounds included", c, {"A1"});
        c = initial();
        // Yesterday's A4 joins in, and A3 too because the age test is off. A5, at midnight of the
        // day after, stays out.
        c.from = kDay.addDays(-1);
        c.ageMin.clear();
        row("range over two whole days", c, {"A1", "A2", "A3", "A4"});
        c = initial();
        c.name = QStringLiteral("O'Brien");
        row("a quote in the name matched literally", c, {"A2"});
        c.name = QStringLiteral("'");
        row("a bare quote", c, {"A2"});
        c = initial();
        // The blanks around A are dropped, and A alone finds numbers such as A1. The name 张 would
        // fit A1 and A4, but A4 is from the day before.
        c.archiveNo = QStringLiteral("  A ");
        c.name = QStringLiteral("张");
        row("archive number and name joined", c, {"A1"});
        c = initial();
        c.site = QStringLiteral("胃镜二室");
        row("site equals", c, {"A2"});
        c.site = QString();
        row("empty site no test", c, {"A1", "A2"});
        c = initial();
        // The seeded cases are of the type 胃镜, so an equality test on another type finds none.
        c.examType = QStringLiteral("肠镜");
        row("examination type equals", c, {});
        c.examType = QString();
        c.sex = QStringLiteral("女");
        row("sex equals", c, {"A2"});
        c = initial();
        c.diagnosis = QStringLiteral("炎");
        row("diagnosis contains", c, {"A1"});
        // The sign reaches LIKE unescaped and matches any diagnosis. A3 is missing because the age
        // bounds still apply.
        c.diagnosis = QStringLiteral("%");
        row("a percent sign is a wildcard", c, {"A1", "A2"});
    }
}

void TestCaseArchive::criteriaSelectTheCases() {
    QFETCH(QString, engine);
    QFETCH(CaseArchiveCriteria, criteria);
    QFETCH(QStringList, found);
    Archive a(engine);
    QVERIFY2(a.site.ok(), qPrintable(a.site.error()));
    // The times sit on the edges of the day: A1 at its first moment, A2 in its last half second,
    // A5 at the next midnight. An upper bound of 23:59:59 would lose A2, and one that included
    // midnight would let A5 in.
    a.add("A1", QStringLiteral("张三"), 30, QStringLiteral("男"), QDateTime(kDay, QTime(0, 0)),
          {{QStringLiteral("镜下诊断"), QStringLiteral("慢性胃炎")}});
    a.add("A2", QStringLiteral("O'Brien"), 70, QStringLiteral("女"), QDateTime(kDay, QTime(23, 59, 59, 500)),
          {{QStringLiteral("站点标识"), QStringLiteral("胃镜二室")},
           {QStringLiteral("镜下诊断"), QStringLiteral("正常")}});
    a.add("A3", QStringLiteral("李四"), QVariant(), QStringLiteral("男"), QDateTime(kDay, QTime(12, 0)));
    a.add("A4", QStringLiteral("张五"), 30, QStringLiteral("男"), QDateTime(kDay.addDays(-1), QTime(9, 0)));
    a.add("A5", QStringLiteral("王六"), 30, QStringLiteral("男"), QDateTime(kDay.addDays(1), QTime(0, 0)));
    QCOMPARE(a.found(criteria), found);
}

void TestCaseArchive::statementKeepsValuesOutOfTheText() {
    CaseArchiveCriteria c = initial();
    c.name = QStringLiteral("x' OR '1'='1");
    c.pathology = QStringLiteral("癌");
    const CaseArchiveStatement st = MakeCaseArchiveStatement(c, CaseArchiveKey::StudyId, false);
    // The name holds quotes, so a text without a single quote shows that neither it nor another
    // value was written in as a literal.
    QVERIFY(!st.sql.contains(QLatin1Char('\'')));
    QVERIFY(!st.sql.contains(QStringLiteral("癌")));
    // The name's test comes before the age tests, and the values must follow the same order
    // because the placeholders are filled by position.
    QVERIFY(st.sql.startsWith(QStringLiteral("SELECT * FROM 检查档案 WHERE 姓名 LIKE ? AND 年龄 >= ?")));
    QVERIFY(st.sql.endsWith(QStringLiteral(" ORDER BY studyid DESC")));
    // The wildcards are put around the value, not into the statement, and the quotes inside stay
    // as typed.
    QCOMPARE(st.values.value(0).toString(), QStringLiteral("%x' OR '1'='1%"));
    QCOMPARE(st.values.size(), 6); // name, two ages, pathology, two days
    QVERIFY(MakeCaseArchiveStatement(c, CaseArchiveKey::ArchiveNo, true)
                .sql.endsWith(QStringLiteral("档案号 ASC")));
}

void TestCaseArchive::presetsSetTheDays() {
    QDate from, to;
    QVERIFY(CaseArchivePresetRange(QStringLiteral("当天"), kDay, &from, &to));
    QCOMPARE(from, kDay);
    // Half a year is counted as 180 days, not as six calendar months: from 2026-03-10 it reaches
    // back to 2025-09-11.
    QVERIFY(CaseArchivePresetRange(QStringLiteral("半年"), kDay, &from, &to));
    QCOMPARE(from, kDay.addDays(-180));
    QCOMPARE(to, kDay);
    // A label that is not a preset gives false.
    QVERIFY(!CaseArchivePresetRange(QStringLiteral("两天"), kDay, &from, &to));
}

void TestCaseArchive::lockedOnlyByAnotherRoomsMark() {
    QFETCH(QString, engine);
    Archive a(engine);
    QVERIFY2(a.site.ok(), qPrintable(a.site.error()));
    // Adds a case with a room mark and the two flags, for capturing and for writing, that make the
    // mark count.
    auto add = [&](const char* accnu, const char* room, int cap, int write) {
        return a.add(accnu, QStringLiteral("病人"), 40, QStringLiteral("男"), QDateTime(kDay, QTime(8, 0)),
                     {{QStringLiteral("LastEditRoom"), QString::fromUtf8(room)},
                      {QStringLiteral("capReportstatus"), cap},
                      {QStringLiteral("WeriteReportStatus"), write}});
    };
    // The four cases split the rule: L1 has only the writing flag and L2 only the capturing flag,
    // both in the other room; L3 has both flags in this room; L4 names the other room with no
    // flag.
    const int other = add("L1", "胃镜二室", 0, 1);
    const int otherCap = add("L2", "胃镜二室", 1, 0);
    const int here = add("L3", "胃镜一室", 1, 1);
    const int unmarked = add("L4", "胃镜二室", 0, 0);
    QString reason;
    QVERIFY(IsLockedByOtherRoom(a.site.db(), QStringLiteral("胃镜一室"), other, &reason));
    QCOMPARE(reason, QStringLiteral("要打开的病人正在被胃镜二室编辑,无法打开!"));
    QVERIFY(IsLockedByOtherRoom(a.site.db(), QStringLiteral("胃镜一室"), otherCap, &reason));
    // The same case L1 is open to the room that holds the mark; the lock depends on who asks.
    QVERIFY(!IsLockedByOtherRoom(a.site.db(), QStringLiteral("胃镜二室"), other, &reason));
    QVERIFY(!IsLockedByOtherRoom(a.site.db(), QStringLiteral("胃镜一室"), here, &reason));
    QVERIFY(!IsLockedByOtherRoom(a.site.db(), QStringLiteral("胃镜一室"), unmarked, &reason));
    QVERIFY(!IsLockedByOtherRoom(a.site.db(), QStringLiteral("胃镜一室"), 99999, &reason)); // no row
}

void TestCaseArchive::deleteRemovesRowAndFolder() {
    QFETCH(QString, engine);
    Archive a(engine);
    QVERIFY2(a.site.ok(), qPrintable(a.site.error()));
    // Folder texts are stored with backslashes and a leading one, while the files below are
    // written under images/ with forward slashes. Deleting has to map the one to the other.
    const QString dir = QStringLiteral("\\2026\\03\\10\\D1");
    const int gone = a.add("D1", QStringLiteral("病人"), 40, QStringLiteral("男"),
                           QDateTime(kDay, QTime(8, 0)), {{QStringLiteral("ImageDir"), dir}});
    const int kept =
        a.add("D2", QStringLiteral("病人"), 40, QStringLiteral("男"), QDateTime(kDay, QTime(8, 0)),
              {{QStringLiteral("ImageDir"), QStringLiteral("\\2026\\03\\10\\D2")}});
    a.pf.write(QStringLiteral("images/2026/03/10/D1/N1.jpg"), "x");
    // A file one level down, so that deleting must also reach the subfolder, both here and on the
    // file service.
    a.pf.write(QStringLiteral("images/2026/03/10/D1/RPT/r1.jpg"), "x");
    a.pf.write(QStringLiteral("images/2026/03/10/D2/N1.jpg"), "x");
    QStringList remote;
    CaseFolderDeletion del;
    del.localRoot = a.pf.file(QStringLiteral("images"));
    // Notes each remote deletion as folder|name and reports success, so the calls can be compared
    // afterwards.
    del.remoteDelete = [&](const QString& sub, const QString& name) {
        remote << sub + QLatin1Char('|') + name;
        return true;
    };
    QString error;
    QVERIFY2(DeleteArchivedCase(a.site.db(), gone, dir, del, nullptr, &error), qPrintable(error));
    QCOMPARE(a.count(QStringLiteral("SELECT count(*) FROM 检查信息 WHERE StudyId = ?"), gone), 0);
    QCOMPARE(a.count(QStringLiteral("SELECT count(*) FROM 检查信息 WHERE StudyId = ?"), kept), 1);
    // The patient stays.
    QCOMPARE(a.count(QStringLiteral("SELECT count(*) FROM 病人信息 WHERE 姓名 = ?"), QStringLiteral("病人")),
             2);
    // The count of 2 above covers the patients of both cases, the deleted one included.
    QVERIFY(!QFileInfo::exists(a.pf.file(QStringLiteral("images/2026/03/10/D1"))));
    QVERIFY(QFileInfo::exists(a.pf.file(QStringLiteral("images/2026/03/10/D2/N1.jpg"))));
    // Sorting makes the check independent of the order in which files were deleted. A backslash
    // sorts before a bar, which puts the RPT entry first.
    remote.sort();
    QCOMPARE(remote, (QStringList{dir + QStringLiteral("\\RPT|r1.jpg"), dir + QStringLiteral("|N1.jpg")}));

    // With the folder kept, only the row goes.
    del.deleteFolder = false;
    // Cleared so that the check at the end sees only calls from this second deletion.
    remote.clear();
    QVERIFY(
        DeleteArchivedCase(a.site.db(), kept, QStringLiteral("\\2026\\03\\10\\D2"), del, nullptr, &error));
    QCOMPARE(a.count(QStringLiteral("SELECT count(*) FROM 检查信息 WHERE StudyId = ?"), kept), 0);
    QVERIFY(QFileInfo::exists(a.pf.file(QStringLiteral("images/2026/03/10/D2/N1.jpg"))));
    QVERIFY(remote.isEmpty());
}

void TestCaseArchive::deleteOfAFolderTextThatIsNoExaminationDeletesNoFile_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("imageDir");
    // Folder texts that do not name one examination: the root itself, relative dots, a year, a day
    // that holds many cases, a path that climbs back out of its day, and a name with a line end
    // behind it.
    const QStringList texts = {QStringLiteral("\\"),
                               QStringLiteral("."),
                               QStringLiteral("\\.\\"),
                               QStringLiteral(".."),
                               QStringLiteral("\\2026"),
                               QStringLiteral("\\2026\\03\\10"),
                               QStringLiteral("\\2026\\03\\10\\.."),
                               QStringLiteral("\\2026\\03\\10\\x\r\n")};
    // Carriage return and line feed become the letters r and n in the row's name only; the value
    // under test keeps them.
    for (const QString& engine : sdtest::dbEngines())
        for (const QString& t : texts)
            QTest::newRow(qPrintable(engine + QLatin1Char(' ') +
                                     QString(t)
                                         .replace(QLatin1Char('\r'), QLatin1Char('r'))
                                         .replace(QLatin1Char('\n'), QLatin1Char('n'))))
                << engine << t;
}

void TestCaseArchive::deleteOfAFolderTextThatIsNoExaminationDeletesNoFile() {
    QFETCH(QString, engine);
    QFETCH(QString, imageDir);
    Archive a(engine);
    QVERIFY2(a.site.ok(), qPrintable(a.site.error()));
    const int broken = a.add("B1", QStringLiteral("病人"), 40, QStringLiteral("男"),
                             QDateTime(kDay, QTime(8, 0)), {{QStringLiteral("ImageDir"), imageDir}});
    // A neighbour on the same day. Its folder lies below \2026\03\10, so deleting by that text
    // would take its files along.
    const int other =
        a.add("B2", QStringLiteral("别人"), 40, QStringLiteral("男"), QDateTime(kDay, QTime(8, 0)),
              {{QStringLiteral("ImageDir"), QStringLiteral("\\2026\\03\\10\\B2")}});
    a.pf.write(QStringLiteral("images/2026/03/10/B2/N1.jpg"), "x");
    a.pf.write(QStringLiteral("images/2026/03/10/B2/RPT1.jpg"), "x");
    // Lies directly in the image root, where a folder text of a single backslash would point.
    a.pf.write(QStringLiteral("images/N0.jpg"), "x");
    QStringList remote;
    CaseFolderDeletion del;
    del.localRoot = a.pf.file(QStringLiteral("images"));
    del.remoteDelete = [&](const QString& sub, const QString& name) {
        remote << sub + QLatin1Char('|') + name;
        return true;
    };
    QString error, refusal;
    // The call succeeds because the case itself can go. That its folder was left alone is told
    // through refusal, apart from error.
    QVERIFY2(DeleteArchivedCase(a.site.db(), broken, imageDir, del, nullptr, &error, &refusal),
             qPrintable(error));
    // The case goes; no file of any examination goes, here or on the file service; the operator is told.
    QCOMPARE(a.count(QStringLiteral("SELECT count(*) FROM 检查信息 WHERE StudyId = ?"), broken), 0);
    QCOMPARE(a.count(QStringLiteral("SELECT count(*) FROM 检查信息 WHERE StudyId = ?"), other), 1);
    QVERIFY(remote.isEmpty());
    for (const char* f : {"images/2026/03/10/B2/N1.jpg", "images/2026/03/10/B2/RPT1.jpg", "images/N0.jpg"})
        QVERIFY2(QFileInfo::exists(a.pf.file(QString::fromLatin1(f))), f);
    QVERIFY(refusal.contains(QStringLiteral("不是")));
}

void TestCaseArchive::failedDeleteLeavesEverything() {
    // Runs on SQLite alone, as the trigger below is written in SQLite's own syntax.
    Archive a(QStringLiteral("sqlite"));
    QVERIFY2(a.site.ok(), qPrintable(a.site.error()));
    const QString dir = QStringLiteral("\\2026\\03\\10\\F1");
    const int id = a.add("F1", QStringLiteral("病人"), 40, QStringLiteral("男"), QDateTime(kDay, QTime(8, 0)),
                         {{QStringLiteral("ImageDir"), dir}});
    a.pf.write(QStringLiteral("images/2026/03/10/F1/N1.jpg"), "x");
    // A trigger makes the database refuse the delete.
    QSqlQuery q(a.site.db());
    QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON 检查信息 BEGIN "
                                  "SELECT RAISE(ABORT, 'refused'); END")));
    bool remoteCalled = false;
    CaseFolderDeletion del;
    del.localRoot = a.pf.file(QStringLiteral("images"));
    // The assignment also yields the return value: the call is noted and success reported in one
    // expression.
    del.remoteDelete = [&](const QString&, const QString&) { return remoteCalled = true; };
    QString error;
    QVERIFY(!DeleteArchivedCase(a.site.db(), id, dir, del, nullptr, &error));
    // The database's own message is handed on to the caller.
    QVERIFY(error.contains(QStringLiteral("refused")));
    QCOMPARE(a.count(QStringLiteral("SELECT count(*) FROM 检查信息 WHERE StudyId = ?"), id), 1);
    // The files must outlast a refused row deletion, or a case still on the list would have lost
    // its pictures.
    QVERIFY(QFileInfo::exists(a.pf.file(QStringLiteral("images/2026/03/10/F1/N1.jpg"))));
    QVERIFY(!remoteCalled);
}

void TestCaseArchive::pathologyDiagnosisIsSaved() {
    QFETCH(QString, engine);
    Archive a(engine);
    QVERIFY2(a.site.ok(), qPrintable(a.site.error()));
    const int id =
        a.add("P1", QStringLiteral("病人"), 40, QStringLiteral("男"), QDateTime(kDay, QTime(8, 0)));
    QString error;
    const QString room = QStringLiteral("胃镜一室");
    const QString text = QStringLiteral("慢性萎缩性胃炎 'B级'");
    // Starts at a value no successful save is expected to give, so the 1 below must have been set
    // by the call.
    qint64 version = -1;
    // The claim names the case, the room and version 0 as last read. The save raises the version
    // to 1, which is why a second claim with 0 is refused below.
    QVERIFY2(SavePathologyDiagnosis(a.site.db(), RowClaim(id, room, 0), text, &error, &version),
             qPrintable(error));
    QCOMPARE(version, 1);
    // Reads back through 检查档案, which the searches select from, and not from 检查信息 directly.
    auto stored = [&] {
        QSqlQuery q(a.site.db());
        q.prepare(QStringLiteral("SELECT 病理诊断 FROM 检查档案 WHERE studyid = ?"));
        q.addBindValue(id);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    };
    QCOMPARE(stored(), text);
    // The archive still at the version it read before: refused, the newer text stays.
    QVERIFY(!SavePathologyDiagnosis(a.site.db(), RowClaim(id, room, 0), QStringLiteral("旧"), &error));
    QCOMPARE(error, StaleSaveText(QString()));
    // Another room holds the case.
    QVERIFY(QSqlQuery(a.site.db())
                .exec(QStringLiteral("UPDATE 检查信息 SET LastEditRoom = '胃镜二室', "
                                     "capReportstatus = 1")));
    QVERIFY(!SavePathologyDiagnosis(a.site.db(), RowClaim(id, room), QStringLiteral("旧"), &error));
    // The text names the room that holds the case, so it was the mark that refused this save and
    // not an outdated version.
    QCOMPARE(error, MarkHeldText(QStringLiteral("胃镜二室")));
    QCOMPARE(stored(), text);
    QVERIFY(SavePathologyDiagnosis(a.site.db(), RowClaim(-1, room), text, &error)); // no case: nothing to do
}

void TestCaseArchive::workbookHoldsTitlesAndValues() {
    sdtest::ProgramFolder pf;
    // The ending is added when it is missing and left as typed when it is there in another letter
    // case.
    QCOMPARE(WorkbookFileName(pf.file("list")), pf.file("list.xlsx"));
    QCOMPARE(WorkbookFileName(pf.file("list.XLSX")), pf.file("list.XLSX"));
    const QString file = pf.file(QStringLiteral("病例.xlsx"));
    // A file of that name already exists. Its content is no zip, so the check for a sheet would
    // fail if it were not replaced.
    pf.write(QStringLiteral("病例.xlsx"), "old");
    QString error;
    QVERIFY2(ExportRowsToWorkbook(file, {QStringLiteral("档案号"), QStringLiteral("姓名")},
                                  {{QStringLiteral("A1"), QStringLiteral("O'Brien & <张>")},
                                   {QStringLiteral("A2"), QString()}},
                                  &error),
             qPrintable(error));
    const QByteArray sheet = zipEntry(file, "xl/worksheets/sheet1.xml");
    // A text may stand in the shared strings or in the sheet itself, so both parts are searched.
    const QByteArray strings = zipEntry(file, "xl/sharedStrings.xml") + sheet;
    QVERIFY2(!sheet.isEmpty(), "not a workbook");
    // &, < and > must appear in their XML escapes, or the part would not be well-formed; the quote
    // may stay.
    for (const char* text : {"档案号", "姓名", "A1", "O'Brien &amp; &lt;张&gt;", "A2"})
        QVERIFY2(strings.contains(text), text);
    // The titles take row 1, so the first record is in row 2 and the second in row 3.
    QVERIFY(sheet.contains("r=\"A1\""));
    QVERIFY(sheet.contains("r=\"B2\""));
    QVERIFY(sheet.contains("r=\"A3\""));
    QVERIFY(!sheet.contains("r=\"B3\"")); // an empty value stays an empty cell
    // No partial file is left beside the finished workbook.
    QVERIFY(!QFileInfo::exists(file + QStringLiteral(".part")));

    // A folder that cannot be written: the message, no file.
    QVERIFY(!ExportRowsToWorkbook(pf.file(QStringLiteral("missing/x.xlsx")), {QStringLiteral("a")},
                                  QList<QStringList>(), &error));
    QVERIFY(!error.isEmpty());
}

void TestCaseArchive::workbookStopsAtTheSheetLimit() {
    sdtest::ProgramFolder pf;
    QList<QStringList> rows;
    // More rows than a sheet takes here. The limit of 65536 counts the title row, so 65535 of
    // these values fit.
    for (int i = 0; i < 70000; ++i)
        rows << QStringList{QString::number(i)};
    QString error;
    const QString file = pf.file(QStringLiteral("big.xlsx"));
    // Reaching the limit is no failure: the export returns true and the surplus rows are left out.
    QVERIFY2(ExportRowsToWorkbook(file, {QStringLiteral("n")}, rows, &error), qPrintable(error));
    const QByteArray sheet = zipEntry(file, "xl/worksheets/sheet1.xml");
    QVERIFY(sheet.contains("<row r=\"65536\""));
    QVERIFY(!sheet.contains("<row r=\"65537\""));
}

void TestCaseArchive::listHoldsTheListedColumnsUpToTheLimit() {
    QFETCH(QString, engine);
    Archive a(engine);
    QVERIFY2(a.site.ok(), qPrintable(a.site.error()));
    // Chosen so that sorting as text would show: as text 10 and 100 come before 30 and 9. The
    // empty one tests the place of a case without an age.
    const QList<QVariant> ages = {9, 100, QVariant(), 10, 30};
    // Each case is a minute later than the one before, so L5 is the newest. ReportState alternates
    // from 0, which makes it 0 for L3 and 1 for L4.
    for (int i = 0; i < ages.size(); ++i)
        a.add(QStringLiteral("L%1").arg(i + 1), QStringLiteral("病人%1").arg(i + 1), ages[i],
              QStringLiteral("男"), QDateTime(kDay, QTime(8, i, 5)),
              {{QStringLiteral("内镜所见"), QString(4000, QLatin1Char('x'))},
               {QStringLiteral("ReportState"), i % 2}});
    CaseArchiveCriteria c = initial();
    c.ageMin.clear(); // the case without an age is found too
    const CaseArchiveStatement st = MakeCaseArchiveStatement(c, CaseArchiveKey::ArchiveNo, true);

    // Only the listed columns: the report texts and the picture columns are read for the chosen row.
    const QStringList& listed = CaseArchiveListColumns();
    for (const char* out : {"内镜所见", "镜下诊断", "病理诊断", "照片", "打印图像1", "标图1X", "文字标图8"})
        QVERIFY2(!listed.contains(QString::fromUtf8(out)), out);
    for (const char* in : {"档案号", "姓名", "StudyId", "ImageDir", "检查日期", "站点标识", "活检部位"})
        QVERIFY2(listed.contains(QString::fromUtf8(in)), in);

    CaseArchiveRows rows;
    QString error;
    // Five cases match but only three may be listed, so Count and Found have to differ.
    QVERIFY2(rows.Load(a.site.db(), st, 3, &error), qPrintable(error));
    QCOMPARE(rows.Count(), 3);
    QCOMPARE(rows.Found(), 5); // counted once the limit was reached
    QCOMPARE(CaseArchiveCountText(rows.Found(), rows.Count()),
             QStringLiteral("共查询到 5 例符合条件的病例，列出其中最近的 3 例，请缩小查询条件"));
    // When the list is complete the text leaves out the part about the cut.
    QCOMPARE(CaseArchiveCountText(3, 3), QStringLiteral("共查询到 3 例符合条件的病例"));
    QCOMPARE(ListReportListedText(rows.Found(), rows.Count()),
             QStringLiteral("共查询到 5 例，列出其中最近的 3 例"));
    QVERIFY(ListReportListedText(3, 3).isEmpty());
    // The 4000 characters of findings are not held: a case takes well under a kilobyte.
    QVERIFY2(rows.Bytes() < 3 * 1024, qPrintable(QString::number(rows.Bytes())));
    // A cut list keeps the newest cases of the period (L3 to L5, examined last), in the search's
    // order (by number, ascending).
    const int acc = rows.FieldIndex(QStringLiteral("档案号"));
    QCOMPARE(rows.Text(0, acc) + rows.Text(1, acc) + rows.Text(2, acc), QStringLiteral("L3L4L5"));
    // Date-times, Booleans and nulls alike on both engines.
    QCOMPARE(rows.Text(1, rows.FieldIndex(QStringLiteral("检查日期"))),
             QStringLiteral("2026-03-10 08:03:05"));
    // Row 1 is L4, whose state was stored as 1. The column was written as ReportState, so the
    // field is found whatever its letter case.
    QCOMPARE(rows.Text(1, rows.FieldIndex(QStringLiteral("reportstate"))), QStringLiteral("1"));
    QCOMPARE(rows.Text(0, rows.FieldIndex(QStringLiteral("reportstate"))), QStringLiteral("0"));
    // L3 has no age; a null reads as an empty text and not as 0.
    QCOMPARE(rows.Text(0, rows.FieldIndex(QStringLiteral("年龄"))), QString());

    // The list report reads the listed cases whole, in the search's order either way.
    const QList<int> listedIds = rows.StudyIds();
    QCOMPARE(listedIds.size(), 3);
    for (const bool ascending : {true, false}) {
        const CaseArchiveStatement way = MakeCaseArchiveStatement(c, CaseArchiveKey::ArchiveNo, ascending);
        QSqlQuery q(a.site.db());
        // Run without binding anything: the statement has to be complete in itself, with the
        // listed ids taking the place of the search's values.
        QVERIFY2(q.exec(CaseArchiveListedRowsSql(way, listedIds)), qPrintable(q.lastError().text()));
        QStringList numbers;
        while (q.next()) {
            numbers << q.value(QStringLiteral("档案号")).toString();
            // The long findings, which the list does not hold, come back at full length here.
            QCOMPARE(q.value(QStringLiteral("内镜所见")).toString().size(), 4000);
        }
        // Five cases match the search, yet only L3 to L5 are expected in either direction: the ids
        // decide which cases, and the statement only their order.
        const QStringList expected =
            ascending ? QStringList{"L3", "L4", "L5"} : QStringList{"L5", "L4", "L3"};
        QCOMPARE(numbers, expected);
    }

    // All five: ages sort by value (9 before 10 before 100), the empty one first; the other way round.
    QVERIFY(rows.Load(a.site.db(), st, 10, &error));
    QCOMPARE(rows.Found(), 5);
    const int age = rows.FieldIndex(QStringLiteral("年龄"));
    auto column = [&](int field) {
        QStringList out;
        for (int r = 0; r < rows.Count(); ++r)
            out << rows.Text(r, field);
        return out;
    };
    rows.Sort(age, true);
    QCOMPARE(column(age), (QStringList{"", "9", "10", "30", "100"}));
    rows.Sort(age, false);
    QCOMPARE(column(age), (QStringList{"100", "30", "10", "9", ""}));
    // After the descending sort row 0 is the case aged 100. Only the named cell changes; the age
    // beside it stays.
    rows.SetText(0, acc, QStringLiteral("新号"));
    QCOMPARE(rows.Text(0, acc), QStringLiteral("新号"));
    QCOMPARE(rows.Text(0, age), QStringLiteral("100"));

    // A statement that fails leaves nothing listed and says why.
    CaseArchiveStatement broken = st;
    // One placeholder and one value keep the binding in step, so the unknown column is what fails.
    broken.where = QStringLiteral(" WHERE 没有的列 = ?");
    broken.values = {1};
    error.clear();
    QVERIFY(!rows.Load(a.site.db(), broken, 10, &error));
    QVERIFY(!error.isEmpty());
    // The five rows of the load before are gone too; a failed load does not leave an old list
    // standing.
    QCOMPARE(rows.Count(), 0);
}

void TestCaseArchive::searchBeyondTheListIsExportedRowByRow() {
    QFETCH(QString, engine);
    Archive a(engine);
    QVERIFY2(a.site.ok(), qPrintable(a.site.error()));
    for (int i = 1; i <= 4; ++i)
        a.add(QStringLiteral("E%1").arg(i), QStringLiteral("病人%1").arg(i), 40, QStringLiteral("女"),
              QDateTime(kDay, QTime(9, i)));
    // Descending by archive number, so E4 has to come first in the workbook.
    const CaseArchiveStatement st = MakeCaseArchiveStatement(initial(), CaseArchiveKey::ArchiveNo, false);
    const QString file = a.pf.file(QStringLiteral("all.xlsx"));
    QList<int> steps;
    QString error;
    // The fields to read and the titles to write are two lists matched by position: 档案号 appears
    // under 检查号 and 检查日期 under 日期.
    QVERIFY2(ExportSearchToWorkbook(a.site.db(), st, {QStringLiteral("档案号"), QStringLiteral("检查日期")},
                                    file, {QStringLiteral("检查号"), QStringLiteral("日期")}, &error,
                                    [&](int n) { steps << n; }),
             qPrintable(error));
    // The callback receives the running count after each row, which a progress display can use.
    QCOMPARE(steps, (QList<int>{1, 2, 3, 4}));
    const QByteArray sheet = zipEntry(file, "xl/worksheets/sheet1.xml");
    const QByteArray texts = zipEntry(file, "xl/sharedStrings.xml") + sheet;
    for (const char* t : {"检查号", "E4", "E1", "2026-03-10 09:04:00"})
        QVERIFY2(texts.contains(t), t);
    QVERIFY(texts.indexOf("E4") < texts.indexOf("E1")); // in the search's order
    // One title row and four cases fill rows 1 to 5, so row 6 must not exist.
    QVERIFY(sheet.contains("r=\"B5\"") && !sheet.contains("r=\"A6\""));

    // A failing read keeps an existing file and says why.
    CaseArchiveStatement broken = st;
    broken.where = QStringLiteral(" WHERE 没有的列 = 1");
    QVERIFY(!ExportSearchToWorkbook(a.site.db(), broken, {QStringLiteral("档案号")}, file,
                                    {QStringLiteral("n")}, &error));
    QVERIFY(!error.isEmpty());
    // The target is the workbook written above; its last row is still readable after the failed
    // export.
    QVERIFY(zipEntry(file, "xl/worksheets/sheet1.xml").contains("r=\"B5\""));
}

QTEST_MAIN(TestCaseArchive)
#include "test_casearchive.moc"
