// The one way statements reach the database. Every statement of the program runs through DbQuery
// and every transaction through DbBegin / DbCommit / DbRollback (the build refuses a QSqlQuery or a
// hand-made transaction elsewhere), so the reconnect cannot be forgotten by a caller:
//
// - before a statement is prepared or run, and before a transaction begins, a connection the server
//   dropped (a restart, a terminated session) is opened again with its own settings; inside a
//   transaction nothing is re-opened: the statement fails and the transaction with it;
// - a statement prepared before a reconnect is prepared again on the new session, with its values;
// - a reading statement that fails because the connection went away while it ran is run once more
//   on a new connection; a writing one is never repeated (it may have been carried out);
// - an error always has a text naming what failed, never an empty one: the statement's act and what
//   to do in the program's words, the driver's text after them (DbFailureText).
#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVector>

class DbQuery : public QSqlQuery {
public:
    explicit DbQuery(const QSqlDatabase& db);
    DbQuery(DbQuery&&) = default;
    DbQuery& operator=(DbQuery&&) = default;

    bool prepare(const QString& sql);
    // Runs the prepared statement with the values bound since.
    bool exec();
    // Runs sql as it stands (no values).
    bool exec(const QString& sql);

    void addBindValue(const QVariant& value);
    void bindValue(int position, const QVariant& value);
    void bindValue(const QString& placeholder, const QVariant& value);

    // The last failure; its text() is never empty when a statement failed, and says what failed and
    // what to do before the driver's own text.
    QSqlError lastError() const;
    // lastError().text(), never empty after a failure.
    QString errorText() const;

private:
    bool run(bool prepared);
    bool failWith(const QString& text);
    void applyBindings();

    QSqlDatabase m_db;
    QString m_sql;
    quint64 m_preparedOn = 0; // the session the statement was prepared on; 0: not prepared
    QVector<QVariant> m_positional;
    QHash<QString, QVariant> m_named;
    QSqlError m_error; // a failure of our own (the connection), before the driver's
    bool m_failed = false;
};

// The connection is usable for the next statement: a dropped connection is opened again when no
// transaction runs on it. False with a text naming the reason (DbDownText) otherwise.
bool DbReady(QSqlDatabase db, QString* error = nullptr);

// Transactions on a connection. DbBegin re-opens a dropped connection first; a transaction that
// lost its connection fails at its next statement and at DbCommit. Errors name what failed.
// With writeLock a SQLite transaction takes the database's write lock at once (BEGIN IMMEDIATE), so
// rooms writing at once queue at the start instead of failing at their first write.
bool DbBegin(QSqlDatabase db, QString* error = nullptr, bool writeLock = false);
bool DbCommit(QSqlDatabase db, QString* error = nullptr);
void DbRollback(QSqlDatabase db);
// True between DbBegin and DbCommit / DbRollback on that connection.
bool DbInTransaction(const QSqlDatabase& db);

// The connection answers a trivial statement; when it does not (the server restarted, the network
// dropped) it is closed and opened again with its own settings, and asked once more; never inside
// a transaction. False with the reason when it is still down. Handles to the connection stay valid.
bool EnsureDbConnection(QSqlDatabase db, QString* error = nullptr);
// The text the operator sees while the database cannot be reached.
QString DbDownText(const QString& reason);
// What a failed statement was doing, in the program's words ("保存检查信息失败"): its verb and its
// first table; a failed DbQuery's lastError() says it before what to do and the driver's text.
QString StatementAct(const QString& sql);

// How often the connection was opened again (tests and diagnostics).
quint64 DbReconnectCount(const QSqlDatabase& db);
