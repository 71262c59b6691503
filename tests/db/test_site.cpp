// The schema and the site tool on both engines.
#include "dbfixture.h"
#include "core/datalink.h"
#include "core/db/newdatabase.h"
#include "core/db/password.h"
#include "core/db/schema.h"
#include "core/db/serverconfig.h"
#include "core/dm.h"
#include "core/pubconfig.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QtTest>

// Checks a site database from two sides: as the fixture builds it, and as the scopedesk-site tool
// leaves it on disk. The first tests compare the examination view with the program's column list
// and run the statements that a first start depends on. The others start the tool as a separate
// process, look at its exit code, settings file and folders, and in the full case open the result
// through its own link files and start the data module on it. The tests that just look at files do
// without engine rows and give the tool no server.
class TestSite : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void viewHasTheColumnsInOrder_data() { sdtest::addEngineRows(); }
    void viewHasTheColumnsInOrder();
    void seededSiteHasWhatAFirstStartReads_data() { sdtest::addEngineRows(); }
    void seededSiteHasWhatAFirstStartReads();
    void siteToolBuildsASite_data() { sdtest::addEngineRows(); }
    void siteToolBuildsASite();
    void siteToolRefusesAnExistingSite();
    void siteToolCopiesFerrylinkWithTheImageRoot();
};

void TestSite::viewHasTheColumnsInOrder() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf, false);
    QSqlQuery q(site.db());
    // The condition is false for all rows, so the query returns none but still describes its
    // columns.
    QVERIFY2(q.exec(QStringLiteral("SELECT * FROM 检查档案 WHERE 1 = 0")), qPrintable(q.lastError().text()));
    const QSqlRecord rec = q.record();
    QCOMPARE(rec.count(), 140);
    QCOMPARE(StudyViewColumnNames().size(), 140);
    // Case is ignored, because PostgreSQL folds unquoted names to lower case while the list keeps
    // the mixed spelling. The message counts from 1, so index 20 is reported as column 21.
    for (int i = 0; i < 140; ++i)
        QVERIFY2(rec.fieldName(i).compare(StudyViewColumnNames()[i], Qt::CaseInsensitive) == 0,
                 qPrintable(QStringLiteral("%1: %2").arg(i + 1).arg(rec.fieldName(i))));
    QCOMPARE(StudyViewColumnNames()[20], QStringLiteral("初/复诊"));
    QCOMPARE(StudyViewColumnNames()[139], QStringLiteral("文字标图16"));

    // The two fixed field lists: 115 and 110 columns.
    int archive = 0, pathology = 0;
    for (const ViewColumn& c : StudyViewColumns()) {
        // The two flags count as 0 or 1, so the sums are the numbers of columns in each list.
        archive += c.archive;
        pathology += c.pathology;
    }
    QCOMPARE(archive, 115);
    QCOMPARE(pathology, 110);
}

void TestSite::seededSiteHasWhatAFirstStartReads() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    QSqlQuery q(db);

    QVERIFY(q.exec(
        QStringLiteral("SELECT 检查类型, 档案号前缀, 报告单标题, 标注图片, 默认仪器, lastNo FROM 检查类型")));
    QVERIFY(q.next());
    // The first five columns are texts that must be filled in. The sixth, lastNo, is a number and
    // is checked by value.
    for (int i = 0; i < 5; ++i)
        QVERIFY(!q.value(i).toString().isEmpty());
    QCOMPARE(q.value(5).toInt(), 1);

    QVERIFY(
        q.exec(QStringLiteral("SELECT 检查类型, 仪器类别, 默认仪器 FROM 设备类型 WHERE 检查类型 = '胃镜'")));
    QVERIFY(q.next());

    QVERIFY(q.exec(QStringLiteral("SELECT 机器名称, enableJianChaItem FROM 系统设置")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("胃镜一室"));
    QVERIFY(q.value(1).toString().contains(QStringLiteral("胃镜")));

    QVERIFY(q.exec(QStringLiteral("SELECT 医生, 密码 FROM 科室 WHERE 浏览 = 1")));
    QVERIFY(q.next());
    // Set to true beforehand, so the later check shows that VerifyPassword itself cleared it: the
    // stored password matched as a hash and not as plain text.
    bool plain = true;
    QVERIFY(VerifyPassword(q.value(1).toString(), QStringLiteral("test-password"), &plain));
    QVERIFY(!plain);

    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM 模板 WHERE fid = 0 AND 检查类型 = 1")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 2);
    // Each type's root has branches, and the leaves below them carry findings and a diagnosis.
    QVERIFY(q.exec(QStringLiteral(
        "SELECT r.名称, count(*) FROM 模板 r JOIN 模板 b ON b.fid = r.modid JOIN 模板 l ON l.fid = b.modid "
        "WHERE r.检查类型 = 1 AND l.内容A <> '' AND l.内容B <> '' GROUP BY r.名称 ORDER BY r.名称")));
    // The query joins root, branch and leaf, and counts per root the leaves with both texts
    // filled. A root is kept from two such leaves on, and both roots of this type must pass.
    QStringList filled;
    while (q.next())
        if (q.value(1).toInt() >= 2)
            filled << q.value(0).toString();
    QCOMPARE(filled.size(), 2);

    QCOMPARE(ReadServerConfigValue(db, QStringLiteral("医院名称")), QStringLiteral("示例医院"));
    QCOMPARE(ReadServerConfigValue(db, QStringLiteral("本地路径")), pf.file(QStringLiteral("images")));
    // The day list's clause runs and names 打印次数.
    const QString clause = ReadServerConfigValue(db, QStringLiteral("当日列表-列头部份"));
    QVERIFY2(q.exec(clause + QStringLiteral(" FROM 检查档案 WHERE 1 = 0")), qPrintable(q.lastError().text()));
    QCOMPARE(q.record().fieldName(1), QStringLiteral("姓名"));
    // Looks the column up by name, because its position in the configurable list is not fixed.
    QVERIFY(FieldIndex(q.record(), QStringLiteral("打印次数")) >= 0);
    // So does the fee-confirmation window's.
    QVERIFY2(q.exec(ReadServerConfigValue(db, QStringLiteral("确费查询左侧sql列")) +
                    QStringLiteral(" from v_patient_ItemStatus where 1 = 0")),
             qPrintable(q.lastError().text()));

    // The other views answer the statements their readers run.
    for (const char* sql : {"select * from vDengJI", "select * from queue_duiLieingView",
                            "SELECT studyid,itemid,itemname,feetag,accnu,displayindex,smoney FROM "
                            "v_SQD_Items where hbsqdid='x'",
                            "SELECT sum(freemoney) as smoney FROM v_tb_inteerface_item where itemid='W001'",
                            "select * from v_patient_ItemStatus where FeeTag = 0"})
        QVERIFY2(q.exec(QString::fromUtf8(sql)), qPrintable(QString::fromUtf8(sql) + q.lastError().text()));

    QVERIFY(WriteServerConfigValue(db, QStringLiteral("科室代码"), QStringLiteral("0301")));
    QVERIFY(WriteServerConfigValue(db, QStringLiteral("新名称"), QStringLiteral("v")));
    QCOMPARE(ReadServerConfigValue(db, QStringLiteral("科室代码")), QStringLiteral("0301"));
    // The name is asked for with spaces around it, and the row written as 新名称 must still be found.
    QCOMPARE(ReadServerConfigValue(db, QStringLiteral(" 新名称 ")), QStringLiteral("v"));
    // A name without a row reads as an empty string.
    QCOMPARE(ReadServerConfigValue(db, QStringLiteral("没有")), QString());
}

// Takes the tool's output the way a station would: settings file, folders, link files, database
// and at last the data module. The steps build on each other, since the password printed by the
// tool is needed later to check the admin account.
void TestSite::siteToolBuildsASite() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    const QString folder = pf.file(QStringLiteral("site"));
    QStringList args{QStringLiteral("--demo"), QStringLiteral("--room"), QStringLiteral("肠镜二室")};
    // Twelve digits of a new UUID give a name of its own to each run, so a database left on the
    // server by another run does not get in the way.
    const QString dbname =
        QStringLiteral("sdsite_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    const PgServer server = PgServer::parse(qEnvironmentVariable("SCOPEDESK_TEST_PG"));
    // The server is given as host:port:user:database. Without --pg the tool uses the other engine,
    // and the folder is all it needs.
    if (engine == QLatin1String("postgres"))
        args << QStringLiteral("--pg")
             << QStringLiteral("%1:%2:%3:%4").arg(server.host).arg(server.port).arg(server.user, dbname);
    args << folder;
    QProcess tool;
    tool.start(sdtest::binDir() + QStringLiteral("/scopedesk-site"), args);
    QVERIFY(tool.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput());
    QVERIFY2(tool.exitCode() == 0, qPrintable(out + QString::fromLocal8Bit(tool.readAllStandardError())));
    QVERIFY(out.contains(QStringLiteral("密码: ")));
    // No --password was passed, so the tool reports one itself. It is the text between the label
    // and the end of that line.
    const QString password =
        out.section(QStringLiteral("密码: "), 1).section(QLatin1Char('\n'), 0, 0).trimmed();

    // Read from the new folder's own file. The defaults in the calls below differ from the
    // expected values, so a missing key cannot pass for a right one.
    const TpubConfig ini(folder + QStringLiteral("/VQset.ini"));
    QCOMPARE(ini.ReadString(QStringLiteral("host"), QStringLiteral("机器名称"), QString()),
             QStringLiteral("肠镜二室"));
    QCOMPARE(ini.ReadInteger(QStringLiteral("VideoType"), QStringLiteral("VideoType"), 0), 2);
    QCOMPARE(ini.ReadString(QStringLiteral("默认"), QStringLiteral("demo"), QStringLiteral("x")),
             QStringLiteral("0"));
    // The settings dialog's passwords: the unlock password only as a hash, one digit for new accounts.
    const QString unlock = ini.ReadString(QStringLiteral("SystemSetup"), QStringLiteral("UnlockPassword"), QString());
    // Two checks are needed: that the stored text is a hash, and that it is the hash of the
    // expected password.
    QVERIFY(IsPasswordHash(unlock) && VerifyPassword(unlock, QStringLiteral("quelp407")));
    const QString fee = ini.ReadString(QStringLiteral("FanLouFeiSys"), QStringLiteral("LouFeiManPwd"), QString());
    QVERIFY(IsPasswordHash(fee) && VerifyPassword(fee, QStringLiteral("739")));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9]$"))
                .match(ini.ReadString(QStringLiteral("SystemSetup"), QStringLiteral("InitialUserPassword"), QString()))
                .hasMatch());
    // The about box's picture is drawn for the site.
    QCOMPARE(QImage(folder + QStringLiteral("/resource/about.jpg")).size(), QSize(580, 450));
    // A demo site has no hospital system: a walk-in patient's name is typed.
    QVERIFY(ini.ReadBool(QStringLiteral("NewPatient"), QStringLiteral("Disable_inputWhenNew"), false));
    for (const char* d : {"ReportFormat", "mod", "grid", "resource", "printTemp", "images", "log", "sql"})
        QVERIFY2(QFileInfo(folder + QLatin1Char('/') + QLatin1String(d)).isDir(), d);

    // Makes the new site the program folder before its links are tested and the data module is
    // started on it.
    SetAppDir(folder);
    for (const char* f : {"Connect_Local.udl", "Connect_Remote.udl"}) {
        QString e;
        QVERIFY2(TestDataLinkFile(folder + QLatin1Char('/') + QLatin1String(f), 5, &e), qPrintable(e));
    }
    const DataLink link = ReadDataLinkFile(folder + QStringLiteral("/Connect_Local.udl"));
    QString e;
    {
        // The block keeps db and q local, so both are gone when removeDatabase is called for this
        // connection below.
        QVERIFY2(OpenDataLink(link, QStringLiteral("sitecheck"), &e), qPrintable(e));
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("sitecheck"), false);
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT 密码 FROM 科室 WHERE 用户简称 = 'admin'")));
        QVERIFY(q.next());
        QVERIFY(VerifyPassword(q.value(0).toString(), password));
        // The counter-check: with one character more the password must be refused, so a check that
        // accepts anything would fail here.
        QVERIFY(!VerifyPassword(q.value(0).toString(), password + QLatin1Char('x')));
        // The body diagrams are named by full path and shipped with the site.
        QVERIFY(q.exec(QStringLiteral("SELECT 标注图片 FROM 检查类型")));
        // The paths are tested as they stand in the table, without the site folder in front, so a
        // relative one would not be found unless it matched the working directory.
        while (q.next())
            QVERIFY2(QFileInfo(q.value(0).toString()).isFile(), qPrintable(q.value(0).toString()));
        QVERIFY(q.exec(QStringLiteral("SELECT 机器名称 FROM 系统设置")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("肠镜二室"));
        // The demo's bone-marrow type, and specimen templates enough to pick from.
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM 检查类型 WHERE 检查类型 = '骨髓检查'")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM 送检标本模板 WHERE 项目分类 = '胃镜'")));
        QVERIFY(q.next());
        QVERIFY(q.value(0).toInt() >= 3);
        // Ends the last result before the connection is closed.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sitecheck"));
    {
        // The data module starts on it without a message.
        sdtest::ScriptedPrompts prompts;
        // Created after prompts, so that a message shown during the start is recorded and can be
        // printed if the module does not come up. The block also ends the module before the
        // database is dropped.
        Tdm module;
        module.DataModuleCreate();
        QVERIFY2(module.Created(), qPrintable(prompts.texts().join(QLatin1Char('\n'))));
        QVERIFY(prompts.shown.isEmpty());
    }
    // The database on the server is not part of the site folder and has to be removed separately.
    // PostgreSQL refuses to drop a database that still has connections, which is why the ones
    // above are closed first.
    if (engine == QLatin1String("postgres"))
        QVERIFY2(DropPgDatabase(server, dbname, &e), qPrintable(e));
}

// A VQset.ini alone is enough to mark the folder as a site. The tool must leave with exit code 1
// before it writes a link file, so an existing site is not given a new connection.
void TestSite::siteToolRefusesAnExistingSite() {
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("VQset.ini"), "[host]\n");
    QProcess tool;
    tool.start(sdtest::binDir() + QStringLiteral("/scopedesk-site"),
               {QStringLiteral("--password"), QStringLiteral("x"), pf.path()});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 1);
    QVERIFY(!QFileInfo::exists(pf.file(QStringLiteral("Connect_Local.udl"))));
}

void TestSite::siteToolCopiesFerrylinkWithTheImageRoot() {
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("fl/Ferrylink"), "#!/bin/sh\n");
    // The key to change stands between two others and has spaces around its equals sign, so the
    // test shows both that it is recognised in this form and that its neighbours survive.
    pf.write(QStringLiteral("fl/conf/app.ini"),
             "server=http://x\nlocalRootDir = d:\\ovdata\\images\nuser=a\n");
    QProcess tool;
    tool.start(sdtest::binDir() + QStringLiteral("/scopedesk-site"),
               {QStringLiteral("--password"), QStringLiteral("x"), QStringLiteral("--ferrylink-from"),
                pf.file(QStringLiteral("fl")), QStringLiteral("--service-root"),
                pf.file(QStringLiteral("site-fileservice")), pf.file(QStringLiteral("site"))});
    QVERIFY(tool.waitForFinished(60000));
    // If the tool fails, its error output becomes the message of the test.
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
    QVERIFY(QFileInfo::exists(pf.file(QStringLiteral("site/Ferrylink/Ferrylink"))));
    // The tool was given this path as the service root, and the folder did not exist before.
    QVERIFY(QFileInfo(pf.file(QStringLiteral("site-fileservice"))).isDir());
    // The whole file is compared: the image root now points to the new site's images folder,
    // written without the spaces, and the other lines are unchanged and in the same order.
    QCOMPARE(pf.read(QStringLiteral("site/Ferrylink/conf/app.ini")),
             "server=http://x\nlocalRootDir=" + pf.file(QStringLiteral("site/images")).toUtf8() +
                 "\nuser=a\n");
    // A site made without --demo runs the live card, not the demo picture.
    const TpubConfig ini(pf.file(QStringLiteral("site/VQset.ini")));
    QCOMPARE(ini.ReadInteger(QStringLiteral("VideoType"), QStringLiteral("VideoType"), 0), 2);
    QCOMPARE(ini.ReadString(QStringLiteral("默认"), QStringLiteral("demo"), QStringLiteral("x")),
             QStringLiteral("0"));
    QVERIFY(!QFileInfo::exists(pf.file(QStringLiteral("site/WdmConfig.ini"))));
}

QTEST_GUILESS_MAIN(TestSite)
#include "test_site.moc"
