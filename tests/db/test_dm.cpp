// The data module: connections, schema upkeep, lookups and the current examination record.
#include "core/datalink.h"
#include "core/db/schema.h"
#include "core/db/serverconfig.h"
#include "core/dm.h"
#include "core/pubconfig.h"
#include "dbfixture.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

namespace {

// Turns a fresh database into one from an older release: 检查信息 without the given columns and a
// view that predates them.
bool makeOlderSchema(QSqlDatabase db, const QStringList& missing, QString* error) {
    // The view goes first and comes back last, because a server such as PostgreSQL refuses to drop
    // a column that a view still uses. The connection is passed by value, but QSqlDatabase is a
    // handle, so the statements reach the caller's database.
    QSqlQuery q(db);
    QStringList stmts{QStringLiteral("DROP VIEW 检查档案")};
    for (const QString& c : missing)
        stmts << QStringLiteral("ALTER TABLE 检查信息 DROP COLUMN %1").arg(c);
    // This view has just seven columns. The upkeep test can therefore tell a rebuilt view by its
    // column count.
    stmts << QStringLiteral(
        "CREATE VIEW 检查档案 AS SELECT 检查信息.StudyId AS studyid, 检查信息.档案号 AS 档案号, "
        "病人信息.姓名 AS 姓名, 检查信息.内部编号 AS 内部编号, 病人信息.性别 AS 性别, "
        "病人信息.年龄 AS 年龄, 检查信息.检查日期 AS 检查日期 FROM 病人信息 INNER JOIN 检查信息 "
        "ON 病人信息.pid = 检查信息.pid");
    // Stops at the first failing statement and reports it together with the database's message.
    // Statements already run stay in effect.
    for (const QString& s : stmts)
        if (!q.exec(s)) {
            *error = s + QStringLiteral(": ") + q.lastError().text();
            return false;
        }
    return true;
}

bool hasColumn(QSqlDatabase db, const QString& c) {
    // Compared without regard to case because PostgreSQL folds unquoted names: a column created as
    // ReportState is listed there as reportstate.
    for (const QString& h : TableColumns(db, QStringLiteral("检查信息")))
        if (h.compare(c, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Inserts a patient and an examination; returns the StudyId.
int addStudy(QSqlDatabase db, const QString& name, const QString& accnu,
             const QString& room = QStringLiteral("胃镜一室")) {
    QSqlQuery q(db);
    // RETURNING makes the insert yield a row with the new key, hence the next() after exec(). The
    // value -1 tells the caller that a step failed.
    q.prepare(QStringLiteral("INSERT INTO 病人信息 (姓名, 性别, 年龄) VALUES (?, '男', 40) RETURNING pid"));
    q.addBindValue(name);
    if (!q.exec() || !q.next())
        return -1;
    const int pid = q.value(0).toInt();
    // Ends the statement before the query object is used again. On SQLite an insert whose returned
    // row is still pending would keep its write transaction open.
    q.finish();
    q.prepare(QStringLiteral(
        "INSERT INTO 检查信息 (pid, 档案号, 检查类型, LastEditRoom, 检查日期) VALUES (?, ?, '胃镜', ?, ?) "
        "RETURNING StudyId"));
    q.addBindValue(pid);
    q.addBindValue(accnu);
    q.addBindValue(room);
    // The examination is dated now, which puts it on today's list in the pathology test.
    q.addBindValue(DbDateTime(sd::Now()));
    if (!q.exec() || !q.next())
        return -1;
    const int id = q.value(0).toInt();
    q.finish();
    return id;
}

// Worker mode: run the upkeep once on the site in SD_UPKEEP_SITE and print the columns added.
int upkeepWorker() {
    SetAppDir(qEnvironmentVariable("SD_UPKEEP_SITE"));
    Tdm module;
    // DataModuleCreate is not run here, so the choice of data-link file is made by hand: the
    // remote one.
    module.RunLocal = false;
    QString e;
    const DataLink link = ReadDataLinkFile(module.DataLinkFileName());
    // Opened under the name that the module's main connection bears, so that the upkeep called on
    // the module finds it.
    if (!OpenDataLink(link, QStringLiteral("mainConnection"), &e)) {
        std::fprintf(stderr, "%s\n", qPrintable(e));
        // Exit code 2 stands for a link that could not be opened and 1 for a failed upkeep. With 0
        // the columns are on standard output, separated by commas, or the line is blank if none
        // were added.
        return 2;
    }
    QStringList added;
    if (!module.UpgradeStudySchema(&added, &e)) {
        std::fprintf(stderr, "%s\n", qPrintable(e));
        return 1;
    }
    std::printf("%s\n", qPrintable(added.join(QLatin1Char(','))));
    return 0;
}

} // namespace

// Almost every test runs once for each database engine through the rows of addEngineRows. The
// exception is failedConnectionIsReportedOnce, which has its own table of broken links and needs
// no database.
class TestDm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void createsConnectionsAndSiteValues_data() { sdtest::addEngineRows(); }
    void createsConnectionsAndSiteValues();
    void upkeepAddsMissingColumnsOnce_data() { sdtest::addEngineRows(); }
    void upkeepAddsMissingColumnsOnce();
    void twoUpkeepsAtOnceBothSucceed_data() { sdtest::addEngineRows(); }
    void twoUpkeepsAtOnceBothSucceed();
    void upkeepGivesTheTemplateTreeItsKeyAndVersions_data() { sdtest::addEngineRows(); }
    void upkeepGivesTheTemplateTreeItsKeyAndVersions();
    void upkeepGoesOnWithoutItsDiagnosticCopy_data() { sdtest::addEngineRows(); }
    void upkeepGoesOnWithoutItsDiagnosticCopy();
    void failedConnectionIsReportedOnce_data();
    void failedConnectionIsReportedOnce();
    void lookups_data() { sdtest::addEngineRows(); }
    void lookups();
    void currentRecordWritesEachFieldToItsTable_data() { sdtest::addEngineRows(); }
    void currentRecordWritesEachFieldToItsTable();
    void currentRecordShowsColumnsAddedLater_data() { sdtest::addEngineRows(); }
    void currentRecordShowsColumnsAddedLater();
    void pathologyListKeepsItsFieldListAndFollowsSpecimens_data() { sdtest::addEngineRows(); }
    void pathologyListKeepsItsFieldListAndFollowsSpecimens();
    void recordListAppendsAndRollsBack_data() { sdtest::addEngineRows(); }
    void recordListAppendsAndRollsBack();
};

void TestDm::createsConnectionsAndSiteValues() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    SD_SITE_DATABASE(site, engine, pf);
    // Both values are written before the module starts, because DataModuleCreate reads them into
    // the members checked below.
    QVERIFY(WriteServerConfigValue(site.db(), QStringLiteral("检查项目关联检查类型"), QStringLiteral("是")));
    QVERIFY(WriteServerConfigValue(site.db(), QStringLiteral("科室代码"), QStringLiteral("0301")));
    QVERIFY(QSqlQuery(site.db()).exec(QStringLiteral("DROP INDEX ix_host_unique"))); // an older database
    Tdm module;
    module.DataModuleCreate();
    QVERIFY2(prompts.shown.isEmpty(), qPrintable(prompts.texts().join(QLatin1Char('\n'))));
    // The upkeep gave it the one-row-per-room index that enrolment relies on.
    QVERIFY(!QSqlQuery(site.db()).exec(
        QStringLiteral("INSERT INTO 系统设置 (机器名称, 科室名称) SELECT 机器名称, 科室名称 FROM 系统设置")));
    QVERIFY(module.Created());
    QVERIFY(module.mainConnection().isOpen());
    QVERIFY(module.ModConnect().isOpen());
    QCOMPARE(module.mainConnection().connectionName(), QStringLiteral("mainConnection"));
    QCOMPARE(module.ModConnect().connectionName(), QStringLiteral("ModConnect"));
    // True because of the value written above. No setting was written for AutoSelectFreeItems,
    // which therefore has to come out false.
    QVERIFY(module.BodyPartTypeFilter);
    QVERIFY(!module.AutoSelectFreeItems);
    QCOMPARE(module.ServerDeptCode, QStringLiteral("0301"));
    QCOMPARE(module.DatabaseName,
             engine == QLatin1String("sqlite") ? QStringLiteral("scopedesk") : site.link().catalog);
    // The start leaves a copy of the view's statement in the program folder. A later test blocks
    // that folder to show that the start does not depend on the copy.
    QVERIFY(pf.read(QStringLiteral("sql/alterViewjcda.sql")).contains("检查档案"));
    // Connect_Local.udl when [host] 本地运行 is set.
    pf.write(QStringLiteral("VQset.ini"), "[host]\n本地运行=1\n");
    // With the remote file gone, a start that still chose it would fail. The same module object is
    // started again here, so DataModuleCreate must cope with connections from an earlier call.
    QFile::remove(pf.file(QStringLiteral("Connect_Remote.udl")));
    module.DataModuleCreate();
    QVERIFY(module.RunLocal);
    QVERIFY(module.Created());
    // The file is found without regard to case, as the start-up test finds it.
    const QString renamed = pf.file(QStringLiteral("connect_local.UDL"));
    QVERIFY(QFile::rename(pf.file(QStringLiteral("Connect_Local.udl")), renamed));
    QCOMPARE(module.DataLinkFileName(), renamed);
    module.DataModuleCreate();
    QVERIFY2(module.Created(), qPrintable(prompts.texts().join(QLatin1Char('\n'))));
    // Rewritten over a file others could read, it is owner-only.
    QVERIFY(QFile::setPermissions(renamed, QFile::permissions(renamed) | QFile::ReadOther));
    QVERIFY(WriteDataLinkFile(renamed, site.link()));
    // Qt reports the current user's access as separate ReadUser and WriteUser bits beside the
    // owner's. They are masked out to leave the rights stored with the file.
    QCOMPARE(QFile::permissions(renamed) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
}

// An older database whose template tree has no versions and no key on the roots, and a type that
// got two roots from two rooms at once: the start keeps the first root with every template of both,
// gives the rows their versions and the key that refuses a second root from then on, and the marks
// their indexes.
void TestDm::upkeepGivesTheTemplateTreeItsKeyAndVersions() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    QSqlQuery q(db);
    // The unique index has to go before the duplicate roots are inserted, or the database would
    // refuse the second one.
    QVERIFY(q.exec(QStringLiteral("DROP INDEX ix_mod_root_unique")));
    QVERIFY(q.exec(QStringLiteral("DROP INDEX ix_study_capture")) &&
            q.exec(QStringLiteral("DROP INDEX ix_study_writemark")));
    QVERIFY2(q.exec(QStringLiteral("ALTER TABLE 模板 DROP COLUMN RowVersion")),
             qPrintable(q.lastError().text()));
    // Returns the new row's key, or -1 if the database refuses the row. The refusal is used as a
    // result further down, once the key is back.
    auto add = [&](int fid, const QString& title, int root) {
        q.prepare(QStringLiteral("INSERT INTO 模板 (fid, 名称, 检查类型) VALUES (?, ?, ?) RETURNING modid"));
        q.addBindValue(fid);
        q.addBindValue(title);
        q.addBindValue(root);
        const int id = q.exec() && q.next() ? q.value(0).toInt() : -1;
        q.finish();
        return id;
    };
    // Three equal roots, so the merge must deal with more than one surplus row. The ids have to
    // ascend, because the root with the lowest one is expected to survive.
    const int first = add(0, QStringLiteral("膀胱镜"), 1);
    const int second = add(0, QStringLiteral("膀胱镜"), 1);
    const int third = add(0, QStringLiteral("膀胱镜"), 1);
    QVERIFY(first > 0 && second > first && third > second);
    // One template under each root. After the start all three must hang under the first, which
    // shows that the merge moves children before it drops their roots.
    add(first, QStringLiteral("结肠息肉"), 0);
    add(second, QStringLiteral("溃疡性结肠炎"), 0);
    add(third, QStringLiteral("直肠癌"), 0);

    Tdm module;
    module.DataModuleCreate();
    QVERIFY2(module.Created(), qPrintable(prompts.texts().join(QLatin1Char('\n'))));
    QVERIFY2(prompts.shown.isEmpty(), qPrintable(prompts.texts().join(QLatin1Char('\n'))));
    QCOMPARE(sdtest::QueryColumn(
                 db, QStringLiteral("SELECT modid FROM 模板 WHERE 名称 = '膀胱镜' AND 检查类型 = 1"), {},
                 QStringLiteral("modid")),
             QStringList{QString::number(first)});
    // Ordering by modid gives the order of insertion, so the list also shows that the moved rows
    // kept their own keys.
    QCOMPARE(
        sdtest::QueryColumn(db, QStringLiteral("SELECT 名称 FROM 模板 WHERE fid = ? ORDER BY modid"), {first},
                            QStringLiteral("名称")),
        (QStringList{QStringLiteral("结肠息肉"), QStringLiteral("溃疡性结肠炎"), QStringLiteral("直肠癌")}));
    // coalesce turns a missing version into -1, so a column that was added but left null in the
    // old rows fails here instead of reading as 0.
    QCOMPARE(sdtest::QueryColumn(
                 db, QStringLiteral("SELECT coalesce(RowVersion, -1) AS v FROM 模板 WHERE modid = ?"),
                 {first}, QStringLiteral("v")),
             QStringList{QStringLiteral("0")});
    // The same insert that worked three times above is now refused by the restored key.
    QCOMPARE(add(0, QStringLiteral("膀胱镜"), 1), -1);
    // A plain top-level row of that title is no root and stays allowed.
    QVERIFY(add(0, QStringLiteral("膀胱镜"), 0) > 0);
    // The marks are found by room through their own indexes again (dropping them works: they exist).
    QVERIFY(q.exec(QStringLiteral("DROP INDEX ix_study_capture")) &&
            q.exec(QStringLiteral("DROP INDEX ix_study_writemark")));
    // A second start finds nothing to do.
    QStringList merged;
    QString e;
    // Called directly this time, since its list tells what was merged. An empty list means that
    // the first start left no duplicate root.
    QVERIFY2(EnsureTemplateTreeSchema(db, &merged, &e), qPrintable(e));
    QVERIFY(merged.isEmpty());
}

void TestDm::upkeepAddsMissingColumnsOnce() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    SD_SITE_DATABASE(site, engine, pf);
    const QStringList missing{QStringLiteral("文字标图9"), QStringLiteral("打印图像12"),
                              QStringLiteral("ReportState")};
    QString e;
    QVERIFY2(makeOlderSchema(site.db(), missing, &e), qPrintable(e));
    // Makes sure that the column is really gone; otherwise the checks after the start would pass
    // without any upkeep.
    QVERIFY(!hasColumn(site.db(), QStringLiteral("文字标图9")));

    Tdm module;
    module.DataModuleCreate();
    QVERIFY2(module.Created(), qPrintable(prompts.texts().join(QLatin1Char('\n'))));
    for (const QString& c : missing)
        QVERIFY2(hasColumn(site.db(), c), qPrintable(c));
    // The added columns carry the upkeep's types: 50-character text holds a caption, the bit defaults to 0.
    QSqlQuery q(site.db());
    // The caption ends in a blank on purpose: it must come back with it, neither trimmed nor
    // padded to the column's length. ReportState is not named in the insert, so the 0 read below
    // is the column's default.
    QVERIFY(q.exec(
        QStringLiteral("INSERT INTO 检查信息 (pid, 文字标图9) VALUES (0, '胃窦 ') RETURNING StudyId")));
    QVERIFY(q.next());
    const int id = q.value(0).toInt();
    q.finish();
    QVERIFY(q.exec(QStringLiteral("SELECT ReportState, 文字标图9 FROM 检查信息 WHERE StudyId = %1").arg(id)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    QCOMPARE(q.value(1).toString(), QStringLiteral("胃窦 "));
    q.finish();
    // The condition matches no row, but the result still describes its columns. The older view had
    // seven, so 140 shows that the upkeep rebuilt it.
    QVERIFY(q.exec(QStringLiteral("SELECT * FROM 检查档案 WHERE 1 = 0")));
    QCOMPARE(q.record().count(), 140);
    q.finish();

    // A second start adds nothing.
    const int before = TableColumns(site.db(), QStringLiteral("检查信息")).size();
    // Filled beforehand to show that the call clears the list even when it has nothing to add.
    QStringList added{QStringLiteral("x")};
    QVERIFY(module.UpgradeStudySchema(&added, &e));
    QVERIFY(added.isEmpty());
    QCOMPARE(TableColumns(site.db(), QStringLiteral("检查信息")).size(), before);
}

void TestDm::twoUpkeepsAtOnceBothSucceed() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QString e;
    const QStringList missing{QStringLiteral("文字标图9"), QStringLiteral("state"), QStringLiteral("治疗")};
    QVERIFY2(makeOlderSchema(site.db(), missing, &e), qPrintable(e));

    QList<QProcess*> rooms;
    // Separate processes stand for two workstations, each with connections of its own. Within one
    // process both would share the connection names.
    for (int i = 0; i < 2; ++i) {
        auto* p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable does two things: it makes main() take the worker path and it tells the
        // worker which program folder to use.
        env.insert(QStringLiteral("SD_UPKEEP_SITE"), pf.path());
        p->setProcessEnvironment(env);
        rooms << p;
    }
    // Started in a loop of their own, after both are set up, so that the two upkeeps overlap as
    // far as possible.
    for (QProcess* p : rooms)
        p->start(QCoreApplication::applicationFilePath(), {});
    QStringList added;
    for (QProcess* p : rooms) {
        QVERIFY(p->waitForFinished(60000));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        // A worker that added nothing prints a blank line. It is trimmed and skipped, as splitting
        // it would put an empty name into the list.
        const QString out = QString::fromLocal8Bit(p->readAllStandardOutput()).trimmed();
        if (!out.isEmpty())
            added << out.split(QLatin1Char(','));
        delete p;
    }
    // Which room adds which column depends on timing, so both lists are sorted before comparing.
    // One worker may print two names and the other the third, or one all three; a column reported
    // by both would make four entries and fail.
    added.sort();
    QStringList expected = missing;
    expected.sort();
    QCOMPARE(added, expected); // every column added once, by one of the two
}

void TestDm::upkeepGoesOnWithoutItsDiagnosticCopy() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    SD_SITE_DATABASE(site, engine, pf);
    // A plain file now holds the name of the folder, so the copy of the view's statement cannot be
    // written. The start must finish all the same and show no message.
    pf.write(QStringLiteral("sql"), "a file where the folder should be");
    Tdm module;
    module.DataModuleCreate();
    QVERIFY(prompts.shown.isEmpty());
    QVERIFY(module.Created());
}

void TestDm::failedConnectionIsReportedOnce_data() {
    QTest::addColumn<QByteArray>("link");
    // Empty bytes mean that the test writes no file at all.
    QTest::newRow("no data-link file") << QByteArray();
    // SQLite by default creates a database file that is missing. This row demands an error instead
    // of a start on a new, empty database.
    QTest::newRow("missing database file") << QByteArray("Provider=SQLite;Data Source=data/none.db\n");
    QTest::newRow("broken data-link file") << QByteArray("\x01\x02garbage");
    // Port 1 on the local machine normally has no listener, and the short timeout keeps the row
    // quick if the attempt is not refused at once.
    QTest::newRow("unreachable server")
        << QByteArray("Provider=PostgreSQL;Data Source=127.0.0.1:1;Initial Catalog=x;Connect Timeout=2\n");
}

void TestDm::failedConnectionIsReportedOnce() {
    QFETCH(QByteArray, link);
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    if (!link.isEmpty())
        pf.write(QStringLiteral("Connect_Remote.udl"), link);
    Tdm module;
    module.DataModuleCreate();
    // The module has two connections but the user gets one message, not one for each.
    QCOMPARE(prompts.shown.size(), 1);
    QVERIFY(!module.Created());
    QVERIFY(!module.mainConnection().isOpen());
    QVERIFY(!module.ModConnect().isOpen());
    QVERIFY(module.DatabaseName.isEmpty());
    // Lookups on a module without a connection give their empty answers instead of failing. The
    // machine list still gets its fixed last entry, 不限.
    QVERIFY(module.ReadOrganCode(QStringLiteral("胃镜检查")).isEmpty());
    QStringList machines;
    module.ListDepartmentMachines(machines, QStringLiteral("内窥镜室"));
    QCOMPARE(machines, QStringList{QStringLiteral("不限")});
}

void TestDm::lookups() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlQuery q(site.db());
    // Two rooms join the department that the site already has one room in. The third belongs to
    // another department and must not be listed.
    QVERIFY(
        q.exec(QStringLiteral("INSERT INTO 系统设置 (机器名称, 科室名称) VALUES ('胃镜二室', '内窥镜室'), "
                              "('肠镜一室', '内窥镜室'), ('超声一室', '超声科')")));
    Tdm module;
    module.DataModuleCreate();
    // The old entry must vanish: the call replaces the list and does not append to it.
    QStringList machines{QStringLiteral("old")};
    module.ListDepartmentMachines(machines, QStringLiteral("内窥镜室"));
    QCOMPARE(machines, (QStringList{QStringLiteral("胃镜一室"), QStringLiteral("胃镜二室"),
                                    QStringLiteral("肠镜一室"), QStringLiteral("不限")}));
    QCOMPARE(module.ReadOrganCode(QStringLiteral("无痛胃镜")), QStringLiteral("W002"));
    // An unknown item gives an empty code, not an error.
    QCOMPARE(module.ReadOrganCode(QStringLiteral("没有")), QString());
    QVERIFY(!module.ReadDatabaseName().isEmpty());
}

void TestDm::currentRecordWritesEachFieldToItsTable() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    // The second examination is a control: it must be unchanged after the first one is posted.
    const int a = addStudy(site.db(), QStringLiteral("张三"), QStringLiteral("W20240305001"));
    const int b = addStudy(site.db(), QStringLiteral("李四"), QStringLiteral("W20240305002"));
    QVERIFY(a > 0 && b > 0);
    Tdm module;
    module.DataModuleCreate();
    int edited = 0;
    connect(&module, &Tdm::RecordEdited, this, [&] { ++edited; });
    RecordSet& rec = module.PatiengQry;
    QVERIFY2(rec.Open(QStringLiteral("select * from 检查档案 where studyid = ?"), {a}),
             qPrintable(rec.LastError()));
    QCOMPARE(rec.RecordCount(), 1);
    QCOMPARE(rec.FieldNames(), StudyViewColumnNames());
    QCOMPARE(rec.AsString(QStringLiteral("姓名")), QStringLiteral("张三"));
    // The name is given in capitals although the view calls it studyid, so fields are found
    // without regard to case.
    QCOMPARE(rec.AsInteger(QStringLiteral("STUDYID")), a);
    QVERIFY(rec.AsDateTime(QStringLiteral("检查日期")).isValid());

    // The 250 milliseconds are there to show that the time survives storing and reading in full.
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 30, 15, 250));
    // 姓名 is kept in 病人信息 and the fields after it in 检查信息, so a single Post has to write two tables
    // through a view that joins them.
    QVERIFY(rec.SetValue(QStringLiteral("姓名"), QStringLiteral("张三丰")));
    QVERIFY(rec.SetValue(QStringLiteral("imagedir"), QStringLiteral("\\2024\\03\\05\\093015250")));
    QVERIFY(rec.SetValue(QStringLiteral("初/复诊"), QStringLiteral("复诊")));
    QVERIFY(rec.SetValue(QStringLiteral("lasteditdate"), when));
    QVERIFY(rec.SetValue(QStringLiteral("ReportState"), true));
    QVERIFY(!rec.SetValue(QStringLiteral("没有的字段"), 1));
    // Five values were accepted and one was refused, but the signal came once: it marks the change
    // from an untouched row to an edited one, not each value.
    QCOMPARE(edited, 1);
    QString e;
    QVERIFY2(rec.Post(&e), qPrintable(e));
    QVERIFY(!rec.Modified());

    QSqlQuery q(site.db());
    // Reads the tables themselves rather than the view, to see where each value was really stored.
    // The slash in "初/复诊" makes the quotes necessary.
    QVERIFY(
        q.exec(QStringLiteral(
                   "SELECT p.姓名, s.ImageDir, s.\"初/复诊\", s.LastEditDate, s.ReportState FROM 检查信息 s "
                   "JOIN 病人信息 p ON p.pid = s.pid WHERE s.StudyId = %1")
                   .arg(a)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("张三丰"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("\\2024\\03\\05\\093015250"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("复诊"));
    QCOMPARE(DateTimeFromDb(q.value(3)), when);
    QCOMPARE(q.value(4).toInt(), 1);
    // The other examination is untouched.
    QVERIFY(q.exec(QStringLiteral("SELECT 姓名, ImageDir FROM 检查档案 WHERE StudyId = %1").arg(b)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("李四"));
    QVERIFY(q.value(1).isNull());
    q.finish();

    // A failing write leaves nothing half-written: the patient column is rolled back with the study one.
    QVERIFY(rec.Open(QStringLiteral("select * from 检查档案 where studyid = ?"), {a}));
    // This change would be valid by itself. It is paired with one that fails, so finding 王五
    // afterwards would mean that half of the Post was kept.
    QVERIFY(rec.SetValue(QStringLiteral("姓名"), QStringLiteral("王五")));
    QVERIFY(rec.SetValue(QStringLiteral("内部编号"), QStringLiteral("not a number")));
    if (engine ==
        QLatin1String("sqlite")) // SQLite takes any text; a row gone from under the record fails instead
        QVERIFY(q.exec(QStringLiteral("DELETE FROM 检查信息 WHERE StudyId = %1").arg(a)));
    QVERIFY(!rec.Post(&e));
    QVERIFY(!e.isEmpty());
    QVERIFY(q.exec(QStringLiteral("SELECT 姓名 FROM 病人信息 WHERE 姓名 = '王五'")));
    QVERIFY(!q.next());
}

void TestDm::currentRecordShowsColumnsAddedLater() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    const int a = addStudy(site.db(), QStringLiteral("张三"), QStringLiteral("W1"));
    QSqlQuery q(site.db());
    // A later release adds a column to 检查信息 and to the view.
    QVERIFY(q.exec(QStringLiteral("ALTER TABLE 检查信息 ADD COLUMN 复查日期 varchar(20)")));
    QVERIFY(q.exec(QStringLiteral("DROP VIEW 检查档案")));
    // Slips the new column in just before the FROM clause. This relies on the exact text " FROM
    // 病人信息" in the statement; without it the view would stay at 140 columns and the count below
    // would fail.
    QVERIFY(q.exec(StudyViewSql().replace(QStringLiteral(" FROM 病人信息"),
                                          QStringLiteral(", 检查信息.复查日期 AS 复查日期 FROM 病人信息"))));
    RecordSet rec(site.db().connectionName(), StudyViewTargets());
    QVERIFY(rec.Open(QStringLiteral("select * from 检查档案 where StudyId = ?"), {a}));
    QCOMPARE(rec.FieldCount(), 141);
    // The test names no target for the new column. The record set has to work out from the
    // database that it belongs to 检查信息.
    QVERIFY(rec.SetValue(QStringLiteral("复查日期"), QStringLiteral("一月后")));
    QString e;
    QVERIFY2(rec.Post(&e), qPrintable(e));
    QVERIFY(q.exec(QStringLiteral("SELECT 复查日期 FROM 检查信息 WHERE StudyId = %1").arg(a)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("一月后"));
}

void TestDm::recordListAppendsAndRollsBack() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    // Unlike the examination view, this list writes to a single table, with id as its key.
    RecordSet specimens(site.db().connectionName(),
                        {{QStringLiteral("送检标本"), QStringLiteral("id"), QStringLiteral("id"), {}}});
    QVERIFY(
        specimens.Open(QStringLiteral("select * from 送检标本 where 档案号 = ?"), {QStringLiteral("W1")}));
    QVERIFY(specimens.IsEmpty());
    for (const char* part : {"胃窦", "胃体"}) {
        specimens.Append();
        specimens.SetValue(QStringLiteral("档案号"), QStringLiteral("W1"));
        specimens.SetValue(QStringLiteral("采取部位"), QString::fromUtf8(part));
        QString e;
        QVERIFY2(specimens.Post(&e), qPrintable(e));
        // The database assigns the key, so a positive id shows that Post read it back into the
        // row. Later changes to that row need it to find their target.
        QVERIFY(specimens.AsInteger(QStringLiteral("id")) > 0);
    }
    // Counted from 0: after two appended rows the current one is number 1.
    QCOMPARE(specimens.RecNo(), 1);
    specimens.Append();
    // The appended row was never posted, so Cancel drops it, and the Refresh below confirms that
    // nothing of it reached the database.
    specimens.Cancel();
    QCOMPARE(specimens.RecordCount(), 2);
    QVERIFY(specimens.Refresh());
    QCOMPARE(specimens.RecordCount(), 2);
    QVERIFY(specimens.Locate(QStringLiteral("采取部位"), QStringLiteral("胃体")));
    QVERIFY(specimens.SetValue(QStringLiteral("数量"), 3));
    QVERIFY(specimens.First()); // leaving a changed row posts it
    QSqlQuery q(site.db());
    QVERIFY(q.exec(QStringLiteral("SELECT 数量 FROM 送检标本 WHERE 采取部位 = '胃体'")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 3);
}

void TestDm::pathologyListKeepsItsFieldListAndFollowsSpecimens() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    // The first examination gets no specimens and the second gets two, so the detail list shows
    // which row it is following.
    addStudy(site.db(), QStringLiteral("张三"), QStringLiteral("W1"));
    addStudy(site.db(), QStringLiteral("李四"), QStringLiteral("W2"));
    QSqlQuery q(site.db());
    QVERIFY(q.exec(
        QStringLiteral("INSERT INTO 送检标本 (档案号, 采取部位) VALUES ('W2', '胃窦'), ('W2', '胃体')")));
    Tdm module;
    module.DataModuleCreate();
    QVERIFY(module.Created());
    // DataModuleCreate has already filled this list; both examinations were dated now by addStudy.
    QCOMPARE(module.Qry_TodayLst.RecordCount(), 2);
    int edits = 0;
    connect(&module, &Tdm::RecordEdited, this, [&] { ++edits; });
    // Sorting by StudyId puts W1 first, which the specimen counts below rely on.
    QVERIFY(module.SQD_BL_Qry.Open(QStringLiteral("select * from 检查档案 where 1=1 order by StudyId")));
    // The query asks for every column of the view, but the list shows a fixed selection: 110
    // fields, without 化验.
    QCOMPARE(module.SQD_BL_Qry.FieldCount(), 110);
    QVERIFY(!module.SQD_BL_Qry.HasField(QStringLiteral("化验")));
    QVERIFY(module.SQD_BL_Qry.HasField(QStringLiteral("是否送检")));
    QCOMPARE(module.Qry_BiaoBenRpt.RecordCount(), 0);
    // Moving to W2 is enough to reload the specimen list, from 0 rows to 2; the test does not open
    // it itself.
    QVERIFY(module.SQD_BL_Qry.Next());
    QCOMPARE(module.Qry_BiaoBenRpt.RecordCount(), 2);
    // The grid's check box is written back through the list to 检查信息.
    QVERIFY(module.SQD_BL_Qry.SetValue(QStringLiteral("是否送检"), 1));
    QVERIFY(module.SQD_BL_Qry.Post());
    // The module passes on edits made in this list too, not just those of the current record.
    QCOMPARE(edits, 1);
    QVERIFY(q.exec(QStringLiteral("SELECT 是否送检 FROM 检查信息 WHERE 档案号 = 'W2'")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QVERIFY(module.QueryBaList.Open(QStringLiteral("select * from 检查档案")));
    // This list has a selection of its own, so the same kind of query gives 115 fields here and
    // 110 above.
    QCOMPARE(module.QueryBaList.FieldCount(), 115);
}

// Written by hand instead of using a Qt Test macro because the program is also its own worker. The
// variable is checked before any test runs; otherwise each worker would run the whole suite and
// start further workers. The application object comes first because Qt needs it to load the
// database drivers.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("SD_UPKEEP_SITE"))
        return upkeepWorker();
    TestDm t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_dm.moc"
