// A connection the server dropped is opened again before a statement fails, whichever part of the
// program runs it: the registration, the template tree, the queue call, the pathology submission and
// the settings dialog's writes, after the connection was closed, its session terminated on the
// server (pg_terminate_backend) or the server restarted (a private cluster of this test).
#include "core/db/query.h"
#include "core/db/routines.h"
#include "core/db/schema.h"
#include "core/examtypesetup.h"
#include "core/failuretext.h"
#include "core/workstation.h"
#include "dbfixture.h"
#include "patients/queuelists.h"
#include "patients/registration.h"
#include "reports/templatetree.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QtTest>
#include <functional>

namespace {

// A PostgreSQL cluster of this test, which it may stop and start (tools/pg-cluster).
class PrivateCluster {
public:
    // Without an executable script the constructor returns early with m_dir empty and m_up false;
    // the destructor takes the empty m_dir as the sign that there is nothing to stop or remove.
    PrivateCluster() {
        const QString source = qEnvironmentVariable("SCOPEDESK_SOURCE");
        m_script = source + QStringLiteral("/tools/pg-cluster");
        if (source.isEmpty() || !QFileInfo(m_script).isExecutable())
            return;
        m_port = freePort();
        // Not below a folder of ours: the server runs as its own user and must reach its folder.
        m_dir = QStringLiteral("/tmp/sd-reconnect-pg-%1-%2")
                    .arg(QCoreApplication::applicationPid())
                    .arg(QRandomGenerator::global()->generate(), 0, 36);
        // A port of 0 means none was found, and the start is then not tried.
        m_up = m_port > 0 && run(QStringLiteral("start"));
    }
    // Stops the server before its folder is removed. This also runs after a failed start, because
    // m_dir is set before the start is tried, so a partly made folder goes too.
    ~PrivateCluster() {
        if (m_dir.isEmpty())
            return;
        run(QStringLiteral("stop"));
        QDir(m_dir).removeRecursively();
    }
    bool up() const { return m_up; }
    QString server() const { return QStringLiteral("127.0.0.1:%1:postgres").arg(m_port); }
    // Stopping and starting use the same folder and port, so the text from server() stays valid
    // over a restart and a connection set up before it can be opened again unchanged.
    bool stop() { return run(QStringLiteral("stop")); }
    bool start() { return run(QStringLiteral("start")); }

private:
    // Tries up to 200 random ports from 56001 to 64000 and returns the first one a socket could
    // listen on. The probe is destroyed on return, which releases the port for the server. Returns
    // 0 when none was free.
    static int freePort() {
        for (int i = 0; i < 200; ++i) {
            const int port = 56001 + int(QRandomGenerator::global()->bounded(8000));
            QTcpServer probe;
            if (probe.listen(QHostAddress::LocalHost, quint16(port)))
                return port;
        }
        return 0;
    }
    // Runs the script with command, folder and port and waits up to two minutes. The exit status
    // and code are looked at only after the process has finished; a timeout, a crash or a code
    // other than 0 counts as failure and prints the script's error output.
    bool run(const QString& cmd) {
        QProcess p;
        p.start(m_script, {cmd, m_dir, QString::number(m_port)});
        const bool ok =
            p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok)
            qWarning("pg-cluster %s: %s", qPrintable(cmd), p.readAllStandardError().constData());
        return ok;
    }
    QString m_script, m_dir;
    int m_port = 0;
    bool m_up = false;
};

// Made in initTestCase and deleted in cleanupTestCase. It stays null when PostgreSQL is not among
// the engines, and it may exist without running, so users check both the pointer and up().
PrivateCluster* g_cluster = nullptr;

// Gives the first column of the first row, with the values bound in order. A failed statement and
// an empty result both give an invalid QVariant, which toInt() turns into 0; callers that need an
// id therefore check for a value above 0.
QVariant scalar(QSqlDatabase db, const QString& sql, const QVariantList& values = {}) {
    DbQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    const QVariant v = q.exec() && q.next() ? q.value(0) : QVariant();
    q.finish();
    return v;
}

// Ends the connection's session from outside: a second connection terminates its backend, and the
// backend is waited for until the server lists it no more.
bool terminateSession(const sdtest::SiteDatabase& site, QSqlDatabase db) {
    // Must be asked over the connection that is to be ended, since the server answers with the
    // process of the asking session. A failed read becomes 0 and is refused below. The number also
    // keeps the name of the second connection apart from earlier ones.
    const int pid = scalar(db, QStringLiteral("SELECT pg_backend_pid()")).toInt();
    QSqlDatabase other = site.openConnection(QStringLiteral("terminator-%1").arg(pid));
    if (pid <= 0 || !scalar(other, QStringLiteral("SELECT pg_terminate_backend(?)"), {pid}).toBool())
        return false;
    // pg_terminate_backend returns once the signal is sent, not when the session has ended.
    // Without this wait the next statement could still reach the old session. After 20 seconds the
    // loss counts as failed.
    return QTest::qWaitFor(
        [&] {
            return scalar(other, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?"), {pid})
                       .toInt() == 0;
        },
        20000);
}

// The connection lost as a row names it: closed here, its session ended on the server, or the
// server (the private cluster) restarted.
bool loseConnection(const QString& loss, const sdtest::SiteDatabase& site, QSqlDatabase db) {
    // Copies of a QSqlDatabase share one connection, so closing this by-value copy closes the
    // caller's connection as well.
    if (loss == QLatin1String("closed")) {
        db.close();
        return true;
    }
    if (loss == QLatin1String("terminated"))
        return terminateSession(site, db);
    // Any other name means a restart. This needs a running g_cluster, which losses() makes sure of
    // before it adds such a row.
    return g_cluster->stop() && g_cluster->start();
}

RegistrationForm someone(const QString& name) {
    RegistrationForm f;
    f.name = name;
    f.examType = QStringLiteral("胃镜");
    f.visit = QStringLiteral("初诊");
    return f;
}

// The clock is fixed so that a run does not depend on the time of day; second tells several
// attempts of one test apart and must lie between 0 and 59. The image root is placed in the test's
// own program folder.
RegistrationContext contextAt(const sdtest::ProgramFolder& pf, int second) {
    RegistrationContext ctx;
    ctx.room = QStringLiteral("胃镜一室");
    ctx.localRoot = pf.file(QStringLiteral("images"));
    ctx.now = QDateTime(QDate(2026, 12, 17), QTime(9, 0, second));
    return ctx;
}

// One statement of the program and the check that it took effect; the text is empty on success.
struct Fixture {
    // Held by reference, so the program folder must outlive the fixture.
    const sdtest::ProgramFolder& pf;
    QSqlDatabase db;
    int queueEntry = 0;
    int room = 0;
};
using Statement = std::function<QString(Fixture&)>;

// Compares the row count before and after, so a registration that was written twice is reported
// ("2 rows written") just like one that was not written. Exceptions from the save become the
// returned text.
QString registration(Fixture& f) {
    const int before = scalar(f.db, QStringLiteral("SELECT count(*) FROM 检查信息")).toInt();
    try {
        const RegistrationResult r =
            SaveRegistration(f.db, someone(QStringLiteral("张三")), contextAt(f.pf, 1));
        if (r.studyId <= 0)
            return QStringLiteral("no StudyId");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    const int after = scalar(f.db, QStringLiteral("SELECT count(*) FROM 检查信息")).toInt();
    return after == before + 1 ? QString() : QStringLiteral("%1 rows written").arg(after - before);
}

// Needs two reads in a row: the root first, then its children. A failed read is told from an empty
// list by ok, and each is reported in its own words; an empty tree is a failure here too.
QString templateTree(Fixture& f) {
    TemplateTreeStore store(f.db);
    QString error;
    const int root = store.FindTemplateRoot(QStringLiteral("胃镜"), &error);
    if (root <= 0)
        return QStringLiteral("root: ") + error;
    bool ok = false;
    const QList<TemplateNodeRecord> rows = store.Children(root, &ok, &error);
    if (!ok)
        return error;
    return rows.isEmpty() ? QStringLiteral("the tree came back empty") : QString();
}

// Relies on the entry having been inserted with hjstate 0: reading 1 back shows that the claim
// reached the table and did not merely return true.
QString queueCall(Fixture& f) {
    QString error;
    if (!ClaimEntryForCall(f.db, f.queueEntry, f.room, &error))
        return error;
    return scalar(f.db, QStringLiteral("SELECT hjstate FROM Queue_ZiDuiLie WHERE zdlid = ?"), {f.queueEntry})
                       .toInt() == 1
               ? QString()
               : QStringLiteral("not marked as called");
}

// Reads back by the same sAccnu that was submitted and accepts exactly one row, so a submission
// stored twice fails as well as one that was lost.
QString pathologySubmission(Fixture& f) {
    PathologyRequisition r;
    r.sAccnu = QStringLiteral("W0001");
    r.Name = QStringLiteral("张三");
    r.SongJianDate = QDateTime(QDate(2026, 12, 17), QTime(9, 30));
    QString error;
    if (!sp_Submit_BLSQD(f.db, r, &error))
        return error;
    return scalar(f.db, QStringLiteral("SELECT count(*) FROM 病理申请单 WHERE sAccnu = 'W0001'")).toInt() == 1
               ? QString()
               : QStringLiteral("no requisition row");
}

// Reads the id and the whole set of fields, changes the title alone and writes the set back, so
// the other fields keep their values. The optional is tested before it is used, and the new title
// is confirmed by a separate read.
QString settingsWrite(Fixture& f) {
    try {
        const int jid = FindExamTypeId(f.db, QStringLiteral("胃镜"));
        std::optional<ExamTypeFields> fields = ReadExamTypeFields(f.db, QStringLiteral("胃镜"));
        if (jid <= 0 || !fields)
            return QStringLiteral("no type row");
        fields->reportTitle = QStringLiteral("新标题");
        UpdateExamType(f.db, jid, *fields);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return scalar(f.db, QStringLiteral("SELECT 报告单标题 FROM 检查类型 WHERE 检查类型 = '胃镜'"))
                       .toString() == QStringLiteral("新标题")
               ? QString()
               : QStringLiteral("title not written");
}

// "private" rows run on PostgreSQL, on the test's own cluster.
QString engineOf(const QString& row) {
    return row == QLatin1String("private") ? QStringLiteral("postgres") : row;
}
// An empty text for the other engines. The pointer is used unchecked, because "private" rows exist
// only when losses() found the cluster running.
QString serverOf(const QString& row) {
    return row == QLatin1String("private") ? g_cluster->server() : QString();
}

// The engines and the ways a connection is lost there.
QList<QPair<QString, QString>> losses() {
    // SQLite has no server session to end, so closing is its one kind of loss. The list has 1 pair
    // without PostgreSQL, 3 with it and 4 when the private cluster runs as well.
    QList<QPair<QString, QString>> out{{QStringLiteral("sqlite"), QStringLiteral("closed")}};
    if (sdtest::dbEngines().contains(QStringLiteral("postgres"))) {
        out << qMakePair(QStringLiteral("postgres"), QStringLiteral("closed"))
            << qMakePair(QStringLiteral("postgres"), QStringLiteral("terminated"));
        if (g_cluster && g_cluster->up())
            out << qMakePair(QStringLiteral("private"), QStringLiteral("restarted"));
    }
    return out;
}

} // namespace

// The data-driven tests lose a connection in the ways losses() lists and then use it again. The
// others cover what must not be repaired silently, a broken transaction and a server that is down,
// and the wording of the messages the operator gets.
class TestReconnect : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void everyStatementReconnects_data();
    void everyStatementReconnects();
    void aPreparedStatementIsPreparedAgain_data();
    void aPreparedStatementIsPreparedAgain();
    void aTransactionThatLostItsConnectionFailsWhole();
    void registrationWhileTheServerIsDownThenBack();
    void failuresAlwaysNameTheCause();
    void failuresSayWhatFailedAndWhatToDo_data();
    void failuresSayWhatFailedAndWhatToDo();
    void driverTextsAreRecognised_data();
    void driverTextsAreRecognised();
};

// Qt Test runs this before the data functions, which matters because losses() asks g_cluster
// there. A cluster that did not start is kept as an object, so the restart rows drop out and
// cleanupTestCase still tidies up its folder.
void TestReconnect::initTestCase() {
    if (sdtest::dbEngines().contains(QStringLiteral("postgres"))) {
        g_cluster = new PrivateCluster;
        if (!g_cluster->up())
            qWarning("no private PostgreSQL cluster: the restart rows are left out");
    }
}

void TestReconnect::cleanupTestCase() {
    delete g_cluster;
    g_cluster = nullptr;
}

void TestReconnect::everyStatementReconnects_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("loss");
    QTest::addColumn<QString>("statement");
    // Every loss is combined with each of the five statements, so SQLite alone gives 5 rows and
    // all four losses give 20. The names must match the keys of the map in the test itself.
    for (const auto& [engine, loss] : losses())
        for (const char* s :
             {"registration", "template tree", "queue call", "pathology submission", "settings write"})
            QTest::addRow("%s %s: %s", qPrintable(engine), qPrintable(loss), s)
                << engine << loss << QString::fromLatin1(s);
}

void TestReconnect::everyStatementReconnects() {
    QFETCH(QString, engine);
    QFETCH(QString, loss);
    QFETCH(QString, statement);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engineOf(engine), pf, true, serverOf(engine));
    QSqlDatabase db = site.db();
    Fixture f{pf, db};
    f.room = scalar(db, QStringLiteral("SELECT roomid FROM queue_room WHERE roomName = '胃镜一室'")).toInt();
    const int queue =
        scalar(db, QStringLiteral("SELECT dlid FROM queue_duiLie WHERE dlname = '胃镜一室'")).toInt();
    // scalar() gives 0 for a missing room or queue, so absent base data stops the test here and
    // not later as a puzzling queue failure.
    QVERIFY(f.room > 0 && queue > 0);
    {
        // The block destroys the query before the connection is lost, so no statement of the old
        // session is still held when it goes.
        DbQuery q(db);
        // hjstate starts at 0, so the 1 that queueCall looks for can only come from the claim.
        q.prepare(QStringLiteral(
            "INSERT INTO Queue_ZiDuiLie (PaiDuiHao, patientname, roomid, dlid, PDStatite, hjstate) "
            "VALUES ('A001', '张三', ?, ?, '排队中', 0)"));
        q.addBindValue(f.room);
        q.addBindValue(queue);
        QVERIFY2(q.exec(), qPrintable(q.errorText()));
        f.queueEntry = scalar(db, QStringLiteral("SELECT max(zdlid) FROM Queue_ZiDuiLie")).toInt();
    }

    // Read just before the loss, so that reconnects made during the setup do not count.
    const quint64 reconnects = DbReconnectCount(db);
    QVERIFY(loseConnection(loss, site, db));

    const QMap<QString, Statement> statements{{QStringLiteral("registration"), registration},
                                              {QStringLiteral("template tree"), templateTree},
                                              {QStringLiteral("queue call"), queueCall},
                                              {QStringLiteral("pathology submission"), pathologySubmission},
                                              {QStringLiteral("settings write"), settingsWrite}};
    // A name that is not in the map gives an empty function, and calling that throws
    // std::bad_function_call.
    const QString failure = statements.value(statement)(f);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Exactly one more than before: the functions run several queries each, and only the first may
    // find the connection gone. With a count of 0 before, 1 passes, while 0 (never reopened) and 2
    // (reopened again) fail.
    QCOMPARE(DbReconnectCount(db), reconnects + 1);
}

void TestReconnect::aPreparedStatementIsPreparedAgain_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("loss");
    for (const auto& [engine, loss] : losses())
        QTest::addRow("%s %s", qPrintable(engine), qPrintable(loss)) << engine << loss;
}

// A statement prepared before the connection went away runs on the new session with its values.
void TestReconnect::aPreparedStatementIsPreparedAgain() {
    QFETCH(QString, engine);
    QFETCH(QString, loss);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engineOf(engine), pf, true, serverOf(engine));
    QSqlDatabase db = site.db();
    DbQuery q(db);
    QVERIFY(q.prepare(QStringLiteral("SELECT 检查类型 FROM 检查类型 WHERE 检查类型 = ? AND jid > ?")));
    // One value is appended and the other set by position, so both ways of binding have to survive
    // the loss of the connection.
    q.addBindValue(QStringLiteral("胃镜"));
    q.bindValue(1, 0);
    // Lost between binding and running: the statement was prepared on a session that no longer
    // exists when exec() is called.
    QVERIFY(loseConnection(loss, site, db));
    QVERIFY2(q.exec(), qPrintable(q.errorText()));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("胃镜"));
    // And again, now on the new session.
    QVERIFY2(q.exec(), qPrintable(q.errorText()));
    // Nothing was bound again, so a row here shows that both values are kept for later runs too.
    QVERIFY(q.next());
}

// Inside a transaction nothing is re-opened: the rest of it would run without the first part.
void TestReconnect::aTransactionThatLostItsConnectionFailsWhole() {
    if (!sdtest::dbEngines().contains(QStringLiteral("postgres")))
        QSKIP("needs PostgreSQL");
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, QStringLiteral("postgres"), pf);
    QSqlDatabase db = site.db();
    QString error;
    QVERIFY2(DbBegin(db, &error), qPrintable(error));
    DbQuery q(db);
    // Succeeds, but only inside the open transaction; the server discards it when the session
    // ends.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO 科室 (科室) VALUES ('甲科')")));
    QVERIFY(terminateSession(site, db));
    // On a fresh session this insert would be valid and would be stored without 甲科, so success
    // here is the error the test looks for.
    QVERIFY(!q.exec(QStringLiteral("INSERT INTO 科室 (科室) VALUES ('乙科')")));
    QVERIFY2(q.errorText().contains(QStringLiteral("无法连接数据库")), qPrintable(q.errorText()));
    // A commit reporting success would tell the caller that 甲科 was stored, although it went with
    // the session.
    QVERIFY(!DbCommit(db, &error));
    QVERIFY(!error.trimmed().isEmpty());
    // The next statement outside the transaction has the connection back, and nothing was kept.
    QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM 科室 WHERE 科室 IN ('甲科', '乙科')")).toInt(),
             0);
    // The failed commit has to end the transaction on the program's side as well; while it counts
    // as open, a lost connection is not opened again.
    QVERIFY(!DbInTransaction(db));
}

// A registration while the server is down fails with a message naming the connection and writes
// nothing; once the server is back the next "确定" writes it, once.
void TestReconnect::registrationWhileTheServerIsDownThenBack() {
    if (!g_cluster || !g_cluster->up())
        QSKIP("needs a private PostgreSQL cluster");
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, QStringLiteral("postgres"), pf, true, g_cluster->server());
    QSqlDatabase db = site.db();
    // Stopped only after the site database was set up, since the setup itself needs the server.
    QVERIFY(g_cluster->stop());
    // Two presses, at seconds 0 and 1: the second must fail with the same message, so the first
    // may not leave the connection in a state that changes the outcome.
    for (int press = 0; press < 2; ++press) {
        try {
            SaveRegistration(db, someone(QStringLiteral("李四")), contextAt(pf, press));
            QFAIL("registered with the server down");
        } catch (const std::exception& e) {
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(text.contains(QStringLiteral("无法连接数据库")), qPrintable(text));
        }
    }
    QVERIFY(g_cluster->start());
    // Nothing in the test reopens the connection after the start; the save has to do it.
    const RegistrationResult r = SaveRegistration(db, someone(QStringLiteral("李四")), contextAt(pf, 5));
    QVERIFY(r.studyId > 0);
    // One patient and one examination after three presses: the two failed ones left no rows and
    // were not carried out later.
    QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM 病人信息 WHERE 姓名 = '李四'")).toInt(), 1);
    QCOMPARE(scalar(db, QStringLiteral("SELECT count(*) FROM 检查信息")).toInt(), 1);
}

void TestReconnect::failuresAlwaysNameTheCause() {
    for (const QString& engine : sdtest::dbEngines()) {
        sdtest::ProgramFolder pf;
        SD_SITE_DATABASE(site, engine, pf);
        DbQuery q(site.db());
        QVERIFY(!q.exec(QStringLiteral("SELECT 没有的列 FROM 检查类型")));
        QVERIFY2(!q.errorText().trimmed().isEmpty(), qPrintable(engine));
        // A success leaves no error behind.
        QVERIFY(q.exec(QStringLiteral("SELECT 1")));
        // Asked of the same query object that failed just before, so an error carried over from
        // the first statement would show.
        QCOMPARE(q.lastError().type(), QSqlError::NoError);
    }
    // A connection whose database is gone says so.
    QSqlDatabase none = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("nowhere"));
    // SQLite creates a missing file but not a missing folder, so this path makes opening fail.
    none.setDatabaseName(QStringLiteral("/nonexistent/scopedesk.db"));
    {
        DbQuery q(none);
        QVERIFY(!q.exec(QStringLiteral("SELECT 1")));
        QVERIFY2(q.errorText().contains(QStringLiteral("无法连接数据库")), qPrintable(q.errorText()));
    }
    // removeDatabase needs every handle gone: the block has ended the query, and this assignment
    // lets go of the last copy of the connection.
    none = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("nowhere"));
}

// Real failures of both engines: the operator reads what failed and what to do, and the driver's text
// comes after, on a line of its own.
void TestReconnect::failuresSayWhatFailedAndWhatToDo_data() {
    QTest::addColumn<QString>("engine");
    for (const QString& engine : sdtest::dbEngines())
        QTest::newRow(qPrintable(engine)) << engine;
}

void TestReconnect::failuresSayWhatFailedAndWhatToDo() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlDatabase db = site.db();
    const bool pg = engine == QLatin1String("postgres");
    DbQuery make(db);
    // A temporary table belongs to its session and vanishes with it, so the cases below have to
    // run on this same connection.
    QVERIFY2(make.exec(QStringLiteral("CREATE TEMP TABLE 号码表 (n VARCHAR(8) NOT NULL UNIQUE)")),
             qPrintable(make.errorText()));
    // This row serves two cases: the second 'A1' collides with it, and the UPDATE to NULL needs a
    // row to fail on, since an UPDATE that touches no row succeeds.
    QVERIFY(make.exec(QStringLiteral("INSERT INTO 号码表 (n) VALUES ('A1')")));

    // The first line of the message must begin with act and contain advice; driver is a fragment
    // expected in the second line.
    struct Case {
        QString sql, act, advice, driver;
    };
    // The expected act follows the statement's verb and table: INSERT and UPDATE read as 保存,
    // SELECT as 读取 and DELETE as 删除, each followed by the table name and 失败.
    QList<Case> cases = {
        {QStringLiteral("INSERT INTO 号码表 (n) VALUES ('A1')"), QStringLiteral("保存号码表失败"),
         QStringLiteral("数据库中已有相同的记录"),
         pg ? QStringLiteral("duplicate key") : QStringLiteral("UNIQUE")},
        {QStringLiteral("UPDATE 号码表 SET n = NULL"), QStringLiteral("保存号码表失败"),
         QStringLiteral("数据不完整"), pg ? QStringLiteral("not-null") : QStringLiteral("NOT NULL")},
        {QStringLiteral("SELECT 没有的列 FROM 检查类型"), QStringLiteral("读取检查类型失败"),
         QStringLiteral("请重试；如仍失败，请联系管理员"), QStringLiteral("没有的列")},
        {QStringLiteral("DELETE FROM 没有的表"), QStringLiteral("删除没有的表失败"), QStringLiteral("请重试"),
         QStringLiteral("没有的表")},
    };
    // Ten characters for a VARCHAR(8). SQLite does not enforce the declared length and would store
    // the value, so the case exists for PostgreSQL alone.
    if (pg)
        cases << Case{QStringLiteral("INSERT INTO 号码表 (n) VALUES ('ABCDEFGHIJ')"),
                      QStringLiteral("保存号码表失败"), QStringLiteral("超出了数据库允许的长度"),
                      QStringLiteral("too long")};
    for (const Case& c : cases) {
        DbQuery q(db);
        QVERIFY2(!q.exec(c.sql), qPrintable(c.sql));
        const QString text = q.errorText();
        const QStringList lines = text.split(QLatin1Char('\n'));
        // Exactly two lines, so a driver text with line breaks of its own has to be folded into
        // one.
        QVERIFY2(lines.size() == 2, qPrintable(text));
        QVERIFY2(lines[0].startsWith(c.act + QStringLiteral("：")) && lines[0].contains(c.advice),
                 qPrintable(text));
        QVERIFY2(lines[1].startsWith(QStringLiteral("数据库信息：")) && lines[1].contains(c.driver),
                 qPrintable(text));
        // The one text is also the error's.
        QCOMPARE(q.lastError().text(), text);
        QVERIFY(q.lastError().type() != QSqlError::NoError);
    }

    if (!pg) {
        // A full disk: the database may grow no further.
        QTemporaryDir dir;
        QSqlDatabase full = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("full"));
        full.setDatabaseName(dir.filePath(QStringLiteral("full.db")));
        QVERIFY(full.open());
        {
            DbQuery q(full);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE 图像 (b BLOB)")));
            QVERIFY(q.exec(QStringLiteral("PRAGMA max_page_count = 3")));
            // At SQLite's default page size of 4096 bytes, three pages hold 12288 bytes in all, so
            // a blob of 100000 bytes cannot fit and the insert fails as on a full disk.
            QVERIFY(!q.exec(QStringLiteral("INSERT INTO 图像 (b) VALUES (zeroblob(100000))")));
            const QString text = q.errorText();
            QVERIFY2(text.startsWith(QStringLiteral("保存图像失败：数据库所在的磁盘已满")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("\n数据库信息：database or disk is full")),
                     qPrintable(text));
        }
        // Closed and released in this order after the query's block has ended, because
        // removeDatabase must find no handle in use.
        full.close();
        full = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("full"));
    }
}

// The driver texts are fixed, so kinds that are hard to provoke, such as a deadlock or a damaged
// file, are covered without a database. Some mix English with Chinese, so the kind has to be found
// from a part of the text.
void TestReconnect::driverTextsAreRecognised_data() {
    QTest::addColumn<QString>("driver");
    QTest::addColumn<int>("kind");
    QTest::newRow("SQLite unique") << "UNIQUE constraint failed: 检查信息.档案号 无法获取行"
                                   << int(DbFailureKind::Duplicate);
    QTest::newRow("PostgreSQL unique")
        << "ERROR:  duplicate key value violates unique constraint \"ix_accnu\" "
           "(23505) QPSQL: Unable to create query"
        << int(DbFailureKind::Duplicate);
    QTest::newRow("PostgreSQL unique, Chinese")
        << "错误:  重复键违反唯一约束\"ix_accnu\"" << int(DbFailureKind::Duplicate);
    QTest::newRow("SQLite full disk")
        << "database or disk is full 无法获取行" << int(DbFailureKind::DiskFull);
    QTest::newRow("PostgreSQL full disk")
        << "could not extend file \"base/16384/2619\": No space left on device"
        << int(DbFailureKind::DiskFull);
    QTest::newRow("refused") << "连接被拒绝" << int(DbFailureKind::Connection);
    QTest::newRow("server gone") << "server closed the connection unexpectedly"
                                 << int(DbFailureKind::Connection);
    QTest::newRow("locked") << "database is locked Unable to fetch row" << int(DbFailureKind::Busy);
    QTest::newRow("deadlock") << "ERROR:  deadlock detected" << int(DbFailureKind::Busy);
    QTest::newRow("read-only") << "attempt to write a readonly database" << int(DbFailureKind::ReadOnly);
    // Shares the words "database" and "disk" with the full-disk text, so neither word alone may
    // decide the kind.
    QTest::newRow("damaged") << "database disk image is malformed" << int(DbFailureKind::Corrupt);
    // Ends in "constraint failed" like the SQLite unique text but is a different kind, so the
    // words before it have to decide.
    QTest::newRow("foreign key") << "FOREIGN KEY constraint failed" << int(DbFailureKind::Missing);
    QTest::newRow("other") << "no such column: 没有的列" << int(DbFailureKind::Other);
}

void TestReconnect::driverTextsAreRecognised() {
    QFETCH(QString, driver);
    QFETCH(int, kind);
    QCOMPARE(int(ClassifyDbFailure(driver)), kind);
    // The driver's text is expected in simplified form, with runs of white space reduced to one
    // blank: "ERROR:  deadlock detected" comes back with a single blank after the colon.
    const QString text = DbFailureText(QStringLiteral("病人资料未能保存"), driver);
    QVERIFY2(text.startsWith(QStringLiteral("病人资料未能保存：")) &&
                 text.endsWith(QStringLiteral("\n数据库信息：") + driver.simplified()),
             qPrintable(text));
    // A text that is already the program's is not wrapped twice; an act before it is kept.
    QVERIFY(IsFailureText(text));
    // With an empty act a finished text comes back unchanged.
    QCOMPARE(DbFailureText(QString(), text), text);
    // The new act goes in front of the finished text, giving "登记失败：病人资料未能保存：" and so on, with no
    // second 数据库信息 line.
    QCOMPARE(DbFailureText(QStringLiteral("登记失败"), text), QStringLiteral("登记失败：") + text);
    // The text for an unreachable database has to be recognised as finished too, and so only gets
    // the act put before it.
    const QString down = DbDownText(QStringLiteral("连接被拒绝"));
    QCOMPARE(DbFailureText(QStringLiteral("登记失败"), down), QStringLiteral("登记失败：") + down);
    // The general form joins act and advice with "：" and puts the detail on the next line, without
    // the 数据库信息 label that database failures carry.
    QCOMPARE(FailureText(QStringLiteral("无法连接叫号系统"), QStringLiteral("请检查"),
                         QStringLiteral("连接被拒绝")),
             QStringLiteral("无法连接叫号系统：请检查\n连接被拒绝"));
}

QTEST_MAIN(TestReconnect)
#include "test_reconnect.moc"
