/*
 * Creates and drops whole databases, over connections that live just as long as the job.
 * PostgreSQL work goes through withServer to the server's "postgres" database, because a database
 * can be neither created nor dropped from a session inside itself. CreateSiteDatabase first makes
 * an empty file or database, then opens it under a temporary connection name and lays down the
 * schema and the optional seed rows. Names are checked before they go into DDL, and the reason of
 * a failure comes back through the caller's error pointer, which may be null.
 */
#include "core/db/newdatabase.h"

#include "core/db/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include "core/db/query.h"
#include <QUuid>

namespace {

// Runs fn on a short-lived connection to the server's maintenance database.
template <typename Fn> bool withServer(const PgServer& s, QString* error, Fn fn) {
    // Qt keeps connections in a table by name, and adding a name twice replaces the first one; the
    // UUID keeps parallel or nested calls apart.
    const QString name = QStringLiteral("pgadmin-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        if (!db.open()) {
            if (error)
                *error = db.lastError().text();
        } else {
            // fn reports its own failure text; here just its result is passed on.
            ok = fn(db);
            db.close();
        }
    }
    // Must come after the block above: Qt wants no QSqlDatabase handle alive when a connection is
    // removed, and db ends with that block.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// Database names are made by the tool or the tests, but are still checked before they go into DDL.
bool plainName(const QString& n) {
    if (n.isEmpty() || n.size() > 63)
        return false;
    // With letters, digits and "_" alone, no quote can end the quoted identifier in the DDL.
    // Letters of any script pass, so 检查_2024 is accepted and a"b is not.
    for (QChar c : n)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
            return false;
    return true;
}

} // namespace

// valid is set at the very end, so an early return gives an invalid server. Parts left empty keep
// the struct's defaults: "db1::admin" splits into "db1", "" and "admin", which gives host db1,
// port 5432, user admin. An empty host or a port that is no number ends the parse.
PgServer PgServer::parse(const QString& text) {
    PgServer s;
    const QStringList p = text.split(QLatin1Char(':'));
    if (p.size() < 1 || p[0].trimmed().isEmpty())
        return s;
    s.host = p[0].trimmed();
    if (p.size() > 1 && !p[1].trimmed().isEmpty()) {
        bool ok = false;
        s.port = p[1].trimmed().toInt(&ok);
        if (!ok)
            return s;
    }
    if (p.size() > 2 && !p[2].trimmed().isEmpty())
        s.user = p[2].trimmed();
    if (p.size() > 3)
        s.dbname = p[3].trimmed();
    // A fifth part makes the whole text invalid, though the first four were read.
    s.valid = p.size() <= 4;
    return s;
}

bool PgServerReachable(const PgServer& server, QString* error) {
    return withServer(server, error, [](QSqlDatabase&) { return true; });
}

bool CreatePgDatabase(const PgServer& server, const QString& name, QString* error) {
    if (!plainName(name)) {
        if (error)
            *error = QStringLiteral("数据库名称无效: ") + name;
        return false;
    }
    return withServer(server, error, [&](QSqlDatabase& db) {
        DbQuery q(db);
        // Asked first so that an existing name gets its own message instead of the server's error
        // text.
        q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
        q.addBindValue(name);
        if (q.exec() && q.next()) {
            if (error)
                *error = QStringLiteral("数据库已存在: ") + name;
            return false;
        }
        // An identifier cannot be a bound value, so the name goes into the text and relies on
        // plainName. template0 is used because PostgreSQL accepts an encoding other than the
        // template's own just from there.
        if (!q.exec(QStringLiteral("CREATE DATABASE \"%1\" ENCODING 'UTF8' TEMPLATE template0").arg(name))) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
        // A client that died inside a transaction (a room without power) would keep its row locks
        // until the server noticed the lost connection; every session of the site's database is
        // ended after this long idle in a transaction, whatever program opened it.
        if (!q.exec(QStringLiteral("ALTER DATABASE \"%1\" SET idle_in_transaction_session_timeout = %2")
                        .arg(name)
                        .arg(dbWaitBounds().idleInTransactionMs))) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
        return true;
    });
}

bool DropPgDatabase(const PgServer& server, const QString& name, QString* error) {
    if (!plainName(name))
        return false;
    return withServer(server, error, [&](QSqlDatabase& db) {
        DbQuery q(db);
        // IF EXISTS makes dropping an absent database a success.
        if (!q.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name))) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
        return true;
    });
}

// Works in two stages: make the empty store, then open it through the link like any site database
// and fill it. An existing store ends the call in the first stage, before anything is written.
bool CreateSiteDatabase(const DataLink& link, const SiteSeed* seed, QString* error) {
    auto fail = [&](const QString& e) {
        if (error)
            *error = e;
        return false;
    };
    if (!link.usable())
        return fail(link.error.isEmpty() ? QStringLiteral("数据连接无效") : link.error);
    if (link.provider == DataLink::Provider::SQLite) {
        const QString file = link.sqliteFile();
        if (QFileInfo::exists(file))
            return fail(QStringLiteral("数据库文件已存在: ") + file);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        // An empty file is a valid, empty SQLite database. It has to exist before the connection
        // is used, since the re-open in query.cpp refuses a SQLite path without a file.
        if (!f.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("无法创建数据库文件: ") + file);
        f.close();
    } else {
        PgServer s;
        s.host = link.host();
        s.port = link.port();
        // A link without a user keeps PgServer's default, postgres.
        if (!link.user.isEmpty())
            s.user = link.user;
        if (!CreatePgDatabase(s, link.catalog, error))
            return false;
    }
    const QString name = QStringLiteral("newsite-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QString e;
        if (!OpenDataLink(link, name, &e))
            return fail(e);
        QSqlDatabase db = QSqlDatabase::database(name, false);
        // The seed needs the tables, so it runs after the schema has succeeded; a null seed leaves
        // a site with the bare schema.
        ok = CreateSchema(db, &e) && (!seed || SeedSite(db, *seed, &e));
        db.close();
        if (!ok)
            fail(e);
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}
