// Creating a fresh site database (the site tool and the tests).
#pragma once

#include "core/datalink.h"
#include "core/db/seed.h"

#include <QString>

// A PostgreSQL server given as "host:port:user[:dbname]"; the password comes from PGPASSWORD or
// libpq's password file, never from the command line.
struct PgServer {
    QString host = QStringLiteral("127.0.0.1");
    int port = 5432;
    QString user = QStringLiteral("postgres");
    QString dbname; // empty when the text named none
    bool valid = false;
    static PgServer parse(const QString& text);
};

// Whether the server's maintenance database accepts a connection; error says why not.
bool PgServerReachable(const PgServer& server, QString* error);
// Creates the database name on the server; fails when it exists already.
bool CreatePgDatabase(const PgServer& server, const QString& name, QString* error);
// Drops it, ending the sessions still connected to it.
bool DropPgDatabase(const PgServer& server, const QString& name, QString* error);

// Creates the database link names (a new SQLite file, or a new PostgreSQL database), its schema and,
// when seed is given, the seed rows. Nothing is overwritten: an existing file or database is an error.
bool CreateSiteDatabase(const DataLink& link, const SiteSeed* seed, QString* error);
