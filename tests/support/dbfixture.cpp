/*
 * Builds a throwaway site database for each engine under test and provides the helpers tests use
 * to fill it, read it and take it away. The engine list feeds the data rows, and each row's engine
 * name goes to SiteDatabase, which creates the schema, writes the link files and opens a named Qt
 * connection. Failures during that set-up are kept as error text, so callers check ok() before
 * using db(). The destructor closes the connections it knows of, then drops a PostgreSQL database.
 */
#include "dbfixture.h"

#include "core/db/newdatabase.h"
#include "core/db/routines.h"
#include "core/db/schema.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace sdtest {

namespace {

PgServer testServer() {
    return PgServer::parse(qEnvironmentVariable("SCOPEDESK_TEST_PG"));
}

bool pgRequired() {
    return qEnvironmentVariable("SCOPEDESK_TEST_PG_REQUIRED") == QLatin1String("1");
}

// The probe runs once per process and its answer is kept, so a server that comes up later is not
// noticed and the warning appears only once.
bool pgReachable() {
    static const bool reachable = [] {
        QString error;
        const bool ok = PgServerReachable(testServer(), &error);
        if (!ok)
            qWarning("PostgreSQL at SCOPEDESK_TEST_PG unreachable: %s", qPrintable(error));
        return ok;
    }();
    return reachable;
}

} // namespace

// When the server is required, the short circuit skips the probe: "postgres" is listed even if the
// server is down, and the failure then surfaces in SiteDatabase.
QStringList dbEngines() {
    QStringList e{QStringLiteral("sqlite")};
    if (!qEnvironmentVariableIsEmpty("SCOPEDESK_TEST_PG") && (pgRequired() || pgReachable()))
        e << QStringLiteral("postgres");
    return e;
}

void addEngineRows() {
    QTest::addColumn<QString>("engine");
    for (const QString& e : dbEngines())
        QTest::newRow(qPrintable(e)) << e;
}

// An early return leaves m_error set and m_connection empty, a state the destructor copes with.
SiteDatabase::SiteDatabase(const QString& engine, const ProgramFolder& pf, bool seed, const QString& server)
    : m_engine(engine), m_server(server) {
    if (engine == QLatin1String("sqlite")) {
        m_link.provider = DataLink::Provider::SQLite;
        m_link.dataSource = QStringLiteral("data/scopedesk.db");
    } else if (engine == QLatin1String("postgres")) {
        const PgServer s = m_server.isEmpty() ? testServer() : PgServer::parse(m_server);
        if (!s.valid) {
            m_error = QStringLiteral("SCOPEDESK_TEST_PG is not set or malformed");
            return;
        }
        m_link.provider = DataLink::Provider::PostgreSQL;
        m_link.dataSource = QStringLiteral("%1:%2").arg(s.host).arg(s.port);
        m_link.user = s.user;
        // Process id plus a random 64-bit number in base 36 keeps test processes sharing one
        // server from colliding on a name.
        m_link.catalog = QStringLiteral("sdtest_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate64(), 0, 36);
    } else {
        m_error = QStringLiteral("unknown engine ") + engine;
        return;
    }
    SiteSeed s;
    s.adminPassword = QStringLiteral("test-password");
    s.localImageRoot = pf.file(QStringLiteral("images"));
    s.serverImageRoot = pf.file(QStringLiteral("server"));
    s.resourceDir = pf.file(QStringLiteral("resource"));
    if (!CreateSiteDatabase(m_link, seed ? &s : nullptr, &m_error)) {
        if (m_engine == QLatin1String("postgres"))
            m_link.catalog.clear(); // nothing of ours to drop
        return;
    }
    for (const char* f : {"Connect_Local.udl", "Connect_Remote.udl"})
        WriteDataLinkFile(pf.file(QLatin1String(f)), m_link);
    // Qt connection names are global to the process and adding a name again replaces the earlier
    // connection, hence a fresh UUID per object.
    m_connection = QStringLiteral("SiteDatabase-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!OpenDataLink(m_link, m_connection, &m_error))
        m_connection.clear();
}

SiteDatabase::~SiteDatabase() {
    // Connections go first because PostgreSQL by default refuses to drop a database that still has
    // sessions.
    for (const QString& c : m_extra + QStringList{m_connection}) {
        if (c.isEmpty() || !QSqlDatabase::contains(c))
            continue;
        // The temporary handle ends with this statement, so it does not count as a use when
        // removeDatabase runs; a copy still held by a test would.
        QSqlDatabase::database(c, false).close();
        QSqlDatabase::removeDatabase(c);
    }
    if (m_link.provider == DataLink::Provider::PostgreSQL && !m_link.catalog.isEmpty()) {
        QString e;
        if (!DropPgDatabase(m_server.isEmpty() ? testServer() : PgServer::parse(m_server), m_link.catalog,
                            &e))
            qWarning("could not drop %s: %s", qPrintable(m_link.catalog), qPrintable(e));
    }
}

QSqlDatabase SiteDatabase::db() const {
    return QSqlDatabase::database(m_connection, false);
}

QSqlDatabase SiteDatabase::openConnection(const QString& name) const {
    QString e;
    if (!OpenDataLink(m_link, name, &e))
        qWarning("could not open %s: %s", qPrintable(name), qPrintable(e));
    // Recorded even when opening failed; the destructor skips names Qt does not know.
    m_extra << name;
    return QSqlDatabase::database(name, false);
}

// The two inserts share no transaction here, so a failing second one returns -1 with the patient
// row already written.
int AddStudy(QSqlDatabase db, const QString& name, const QList<QPair<QString, QVariant>>& study) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO 病人信息 (姓名) VALUES (?) RETURNING pid"));
    q.addBindValue(name);
    if (!q.exec() || !q.next())
        return -1;
    const int pid = q.value(0).toInt();
    q.finish();
    QStringList columns{QStringLiteral("pid")};
    QStringList marks{QStringLiteral("?")};
    QVariantList values{pid};
    for (const auto& [column, value] : study) {
        columns << column;
        marks << QStringLiteral("?");
        values << (value.metaType().id() == QMetaType::QDateTime ? DbDateTime(value.toDateTime()) : value);
    }
    // Column names enter the SQL text as given and only values are bound. One pair for 档案号 yields
    // "(pid, 档案号) VALUES (?, ?)".
    q.prepare(QStringLiteral("INSERT INTO 检查信息 (%1) VALUES (%2) RETURNING StudyId")
                  .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        return -1;
    const int id = q.value(0).toInt();
    q.finish();
    return id;
}

QStringList QueryColumn(QSqlDatabase db, const QString& sql, const QVariantList& values,
                        const QString& column) {
    DbQuery q(db);
    QString error;
    if (!ExecBound(q, sql, values, &error))
        return {QStringLiteral("error: ") + error};
    QStringList out;
    while (q.next())
        out << q.value(column).toString();
    return out;
}

// Only the first matching row is read, and a NULL mark counts as 0.
QString StudyMarks(QSqlDatabase db, const QString& accnu) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "SELECT capReportstatus, WeriteReportStatus, LastEditRoom FROM 检查信息 WHERE 档案号 = ?"));
    q.addBindValue(accnu);
    return q.exec() && q.next() ? QStringLiteral("%1%2 %3")
                                      .arg(q.value(0).toInt())
                                      .arg(q.value(1).toInt())
                                      .arg(q.value(2).toString())
                                : QString();
}

DatabaseOutage::DatabaseOutage(const QList<QSqlDatabase>& connections) {
    for (QSqlDatabase db : connections) {
        if (!db.isValid())
            continue;
        // QSqlDatabase copies share one connection, so the changes below also reach the handles
        // the test holds; name and port must be saved before them.
        m_taken.append({db, db.databaseName(), db.port()});
        db.close();
        if (db.driverName() == QLatin1String("QSQLITE"))
            db.setDatabaseName(db.databaseName() + QStringLiteral(".gone"));
        else
            db.setPort(1);
    }
}

// Closes first because a changed name or port only applies at the next open. Clearing the list
// makes the destructor's second call do nothing.
void DatabaseOutage::End() {
    for (Taken& t : m_taken) {
        t.db.close();
        t.db.setDatabaseName(t.name);
        t.db.setPort(t.port);
    }
    m_taken.clear();
}

} // namespace sdtest
