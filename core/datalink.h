// Data-link files (Connect_Local.udl, Connect_Remote.udl): an init string naming the database.
//   Provider=SQLite;Data Source=data/scopedesk.db
//   Provider=PostgreSQL;Data Source=host:port;Initial Catalog=name;User ID=user;Password=...;Connect Timeout=5
// UTF-8, or UTF-16 with the "[oledb]" header line. The connection text is never logged.
#pragma once

#include <QSqlDatabase>
#include <QString>

struct DataLink {
    enum class Provider { None, SQLite, PostgreSQL };
    Provider provider = Provider::None;
    QString dataSource; // SQLite: file path (relative to AppDir); PostgreSQL: host[:port]
    QString catalog;
    QString user;
    QString password;
    int timeoutSec = 5;
    QString error; // why the file cannot be used; empty when it can

    bool usable() const { return error.isEmpty() && provider != Provider::None; }
    // The SQLite file as an absolute path.
    QString sqliteFile() const;
    QString host() const;
    int port() const;
};

// Parses the init string text itself.
DataLink ParseInitString(const QString& initString);
// Reads and parses a data-link file; a missing or unreadable file gives error set.
DataLink ReadDataLinkFile(const QString& path);
// Writes a data-link file (UTF-8, with the [oledb] header line), readable by its owner only.
bool WriteDataLinkFile(const QString& path, const DataLink& link, QString* error = nullptr);
// The program folder's data-link file: Connect_Local.udl when running locally, else
// Connect_Remote.udl, found without regard to case (the start-up test and the data module alike).
QString ProgramDataLinkFile(bool runLocal);
QString InitString(const DataLink& link);

// How long a statement waits before it fails with the program's "busy" text instead of holding the
// window: for a lock another room holds (PostgreSQL's lock_timeout, SQLite's busy timeout), for its
// own run on the server (statement_timeout), and how soon a server that stopped answering is given
// up (TCP keepalives and the user timeout of libpq). A session left idle inside a transaction (a
// room that lost power mid-save) is ended by the server after idleInTransactionMs, so its row locks
// go with it.
struct DbWaitBounds {
    int lockMs = 5000;
    int statementMs = 30000;
    int idleInTransactionMs = 60000;
    int keepaliveIdleSec = 10;
    int keepaliveIntervalSec = 5;
    int keepaliveCount = 3;
    int tcpUserTimeoutMs = 30000;
};
// The bounds of the connections opened from now on (tests shorten them).
DbWaitBounds& dbWaitBounds();
// The libpq connection options of the bounds: keepalives and the session's timeouts, as Qt's
// PostgreSQL driver takes them (";"-separated).
QString PgBoundOptions(const DbWaitBounds& b);

// Adds (or replaces) the Qt connection named connectionName for link and opens it.
// A missing SQLite file is a failed open; it is never created here. Every wait of the connection is
// bounded by dbWaitBounds(), also after a reconnect (the options belong to the connection).
// Returns false with *error set.
bool OpenDataLink(const DataLink& link, const QString& connectionName, QString* error);
// Opens and closes a test connection on the data-link file within timeoutSec.
bool TestDataLinkFile(const QString& path, int timeoutSec = 5, QString* error = nullptr);
