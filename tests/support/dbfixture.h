// Test databases: every database test runs on SQLite and, when SCOPEDESK_TEST_PG names a server
// ("host:port:user"), on PostgreSQL too.
#pragma once

#include "core/datalink.h"
#include "testsupport.h"

#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariant>

namespace sdtest {

// "sqlite", plus "postgres" when SCOPEDESK_TEST_PG is set (and reachable, unless
// SCOPEDESK_TEST_PG_REQUIRED=1: then an unreachable server fails the tests that use it).
QStringList dbEngines();
// Adds the column "engine" and one row per engine to a data function.
void addEngineRows();

// A fresh database with the full schema (and, when seed, the seed rows of a new site), with
// Connect_Local.udl and Connect_Remote.udl for it in the program folder. On PostgreSQL each object
// has a database of its own, dropped at destruction.
class SiteDatabase {
public:
    // server ("host:port:user") names the PostgreSQL server instead of SCOPEDESK_TEST_PG (a private
    // cluster of the test).
    SiteDatabase(const QString& engine, const ProgramFolder& pf, bool seed = true,
                 const QString& server = QString());
    ~SiteDatabase();
    SiteDatabase(const SiteDatabase&) = delete;
    SiteDatabase& operator=(const SiteDatabase&) = delete;

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QSqlDatabase db() const;
    DataLink link() const { return m_link; }
    QString engine() const { return m_engine; }
    // A further connection of its own on the same database (closed with the object).
    QSqlDatabase openConnection(const QString& name) const;

private:
    QString m_engine;
    QString m_server;
    DataLink m_link;
    QString m_connection;
    QString m_error;
    mutable QStringList m_extra;
};

// The database taken away from connections as a stopped server does, until End() or destruction:
// each connection is closed and every re-open fails (SQLite: a file that is not there; PostgreSQL: a
// port nothing listens on); once it ends the next statement connects again by itself.
class DatabaseOutage {
public:
    explicit DatabaseOutage(const QList<QSqlDatabase>& connections);
    ~DatabaseOutage() { End(); }
    DatabaseOutage(const DatabaseOutage&) = delete;
    DatabaseOutage& operator=(const DatabaseOutage&) = delete;
    void End();

private:
    struct Taken {
        QSqlDatabase db;
        QString name;
        int port;
    };
    QList<Taken> m_taken;
};

// A patient named name and one examination of it with the given 检查信息 columns (pid is filled
// in); date-times are bound through DbDateTime. Returns the StudyId, -1 on failure.
int AddStudy(QSqlDatabase db, const QString& name, const QList<QPair<QString, QVariant>>& study);

// The values of one column of a statement's rows, in their order; a failing statement gives one
// entry "error: <text>".
QStringList QueryColumn(QSqlDatabase db, const QString& sql, const QVariantList& values,
                        const QString& column);

// The capture and write marks and the last room of the examination, as "<cap><write> <room>" ("10
// 胃镜一室"); empty when there is no such examination.
QString StudyMarks(QSqlDatabase db, const QString& accnu);

} // namespace sdtest

// Creates var and stops the test function when the database cannot be made.
#define SD_SITE_DATABASE(var, engine, pf, ...)                                                               \
    sdtest::SiteDatabase var(engine, pf, ##__VA_ARGS__);                                                     \
    QVERIFY2(var.ok(), qPrintable(var.error()))
