/*
 * Runs statements and transactions on Qt connections and brings a dropped connection back between
 * them. DbReady is the gate before a statement or a transaction: it probes the connection cheaply
 * and re-opens it when it is dead and no transaction runs. A table shared by connection name holds
 * the transaction flag and a session number that grows with a re-open; DbQuery compares that
 * number with the one it was prepared on and prepares again when they differ. For this it keeps
 * the SQL text and the bound values itself.
 */
#include "core/db/query.h"

#include "core/failuretext.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlDriver>

#include <libpq-fe.h>
#include <poll.h>

namespace {

// Kept by connection name and not in a handle, because QSqlDatabase handles are copied freely and
// all copies mean the same connection.
struct ConnectionState {
    bool inTransaction = false;
    quint64 session = 1; // grows with every re-open
};

// Guards g_states. It is held just for the lookup or change, not while a statement runs.
QMutex g_lock;
QHash<QString, ConnectionState> g_states;

// Returns a copy. A connection not seen before reads as session 1 with no transaction.
ConnectionState stateOf(const QSqlDatabase& db) {
    QMutexLocker l(&g_lock);
    return g_states.value(db.connectionName());
}

void setInTransaction(const QSqlDatabase& db, bool on) {
    QMutexLocker l(&g_lock);
    g_states[db.connectionName()].inTransaction = on;
}

// A new session has no transaction and knows none of the statements prepared before; the higher
// number is how DbQuery::run notices the latter.
void noteReopened(const QSqlDatabase& db) {
    QMutexLocker l(&g_lock);
    ConnectionState& s = g_states[db.connectionName()];
    s.inTransaction = false;
    ++s.session;
}

// Null for another driver or an unknown handle type; the callers take null on a PostgreSQL
// connection as a dead one.
PGconn* pgHandle(const QSqlDatabase& db) {
    if (db.driverName() != QLatin1String("QPSQL") || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    // The driver hands out its PGconn* (registered under the struct's own name, pg_conn*).
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    // The variant holds the pointer itself, so constData() is the address of a PGconn*, and one
    // dereference gives the connection.
    return *static_cast<PGconn* const*>(h.constData());
}

// Unsure means that the connection looks open but has unread input, which may be a farewell or a
// harmless notice; a real statement has to decide.
enum class Probe { Alive, Dead, Unsure };

// What can be told of an open connection without a round trip to the server. A PostgreSQL server
// that ends a session (a restart, pg_terminate_backend) sends a last message and closes the socket,
// so an idle connection with something to read is asked properly.
Probe probe(const QSqlDatabase& db) {
    if (!db.isOpen())
        return Probe::Dead;
    if (db.driverName() != QLatin1String("QPSQL"))
        return Probe::Alive;
    PGconn* pg = pgHandle(db);
    if (!pg || PQstatus(pg) != CONNECTION_OK)
        return Probe::Dead;
    switch (PQtransactionStatus(pg)) {
    case PQTRANS_IDLE:
        break;
    case PQTRANS_UNKNOWN:
        return Probe::Dead;
    default:
        // A statement's rows are being read, or a transaction runs: nothing to re-open now.
        return Probe::Alive;
    }
    // Timeout 0 looks at the socket without waiting, cheap enough to do before a statement.
    pollfd p{PQsocket(pg), POLLIN, 0};
    if (p.fd < 0)
        return Probe::Dead;
    const int n = poll(&p, 1, 0);
    if (n == 0)
        return Probe::Alive;
    // Takes the waiting bytes into libpq, which is when a socket closed by the server shows up in
    // the status.
    if (!PQconsumeInput(pg) || PQstatus(pg) != CONNECTION_OK)
        return Probe::Dead;
    return Probe::Unsure;
}

// Uses a plain QSqlQuery on purpose: a DbQuery would go through DbReady, which can lead back here
// by way of EnsureDbConnection.
bool answers(QSqlDatabase& db) {
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    const bool ok = q.exec(QStringLiteral("SELECT 1")) && q.next();
    q.finish();
    return ok;
}

// The connection has gone away (after a failed statement).
bool lost(const QSqlDatabase& db) {
    // Tells a failed statement (bad SQL, a constraint) from a failed connection. SQLite has no
    // server to lose, so an open file counts as present.
    if (!db.isOpen())
        return true;
    if (db.driverName() != QLatin1String("QPSQL"))
        return false;
    PGconn* pg = pgHandle(db);
    return !pg || PQstatus(pg) != CONNECTION_OK;
}

bool reopen(QSqlDatabase& db, QString* error) {
    // Only a connection that was made once is made again: a SQLite file that is not there is a
    // failed connection, never a new empty database.
    const bool sqlite = db.driverName() == QLatin1String("QSQLITE");
    if (db.databaseName().isEmpty() || (sqlite && !QFileInfo(db.databaseName()).isFile())) {
        if (error)
            *error = DbDownText(QStringLiteral("没有数据库连接"));
        return false;
    }
    db.close();
    const bool opened = db.open();
    // Noted before the outcome is known: closing has ended the old session, so its prepared
    // statements are void even when the open failed.
    noteReopened(db);
    if (opened && answers(db))
        return true;
    if (error) {
        const QString why = db.lastError().text().trimmed();
        *error = DbDownText(why.isEmpty() ? QStringLiteral("数据库服务没有回答") : why);
    }
    return false;
}

// The leading letters in upper case: " begin immediate" gives "BEGIN". Empty when the text starts
// with anything else, such as a bracket or a comment.
QString statementWord(const QString& sql) {
    const QString t = sql.trimmed();
    qsizetype end = 0;
    while (end < t.size() && t[end].isLetter())
        ++end;
    return t.left(end).toUpper();
}

// A statement that only reads: running it a second time changes nothing.
bool readsOnly(const QString& sql) {
    // WITH is not on the list because PostgreSQL allows an INSERT, UPDATE or DELETE inside one.
    const QString w = statementWord(sql);
    if (w != QLatin1String("SELECT") && w != QLatin1String("PRAGMA"))
        return false;
    const QString u = sql.toUpper();
    // SELECT ... INTO makes a table and FOR UPDATE takes locks. The words are looked for in the
    // whole text, so a literal containing them costs just the second try.
    return !u.contains(QLatin1String("FOR UPDATE")) && !u.contains(QLatin1String(" INTO "));
}

QString shortStatement(const QString& sql) {
    QString s = sql.simplified();
    // 117 characters and three dots keep the limit of 120.
    if (s.size() > 120)
        s = s.left(117) + QStringLiteral("...");
    return s;
}

// A failure always says what failed.
QSqlError withText(const QSqlError& e, const QString& sql) {
    // A driver text is kept as it is. Otherwise NoError becomes StatementError, so that callers
    // who test the type still see a failure.
    if (!e.text().trimmed().isEmpty())
        return e;
    return QSqlError(QStringLiteral("数据库语句失败，数据库没有说明原因：") + shortStatement(sql), QString(),
                     e.type() == QSqlError::NoError ? QSqlError::StatementError : e.type(),
                     e.nativeErrorCode());
}

} // namespace

// Takes the name after the first FROM, INTO or UPDATE, without its opening quote or bracket.
// UPDATE "检查信息" SET ... captures 检查信息 and gives 保存检查信息失败. With a subquery ahead of the main FROM,
// the subquery's table is the one named.
QString StatementAct(const QString& sql) {
    static const QRegularExpression table(
        QStringLiteral("\\b(?:FROM|INTO|UPDATE)\\s+[\"`\\[]?([^\\s\"`\\]\\(,;]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString word = statementWord(sql);
    const QRegularExpressionMatch m = table.match(sql);
    const QString name = m.hasMatch() ? m.captured(1) : QString();
    if (name.isEmpty())
        return QStringLiteral("数据库操作未能完成");
    if (word == QLatin1String("SELECT") || word == QLatin1String("WITH"))
        return QStringLiteral("读取%1失败").arg(name);
    if (word == QLatin1String("DELETE"))
        return QStringLiteral("删除%1失败").arg(name);
    if (word == QLatin1String("INSERT") || word == QLatin1String("UPDATE") ||
        word == QLatin1String("REPLACE"))
        return QStringLiteral("保存%1失败").arg(name);
    return QStringLiteral("数据库操作未能完成");
}

QString DbDownText(const QString& reason) {
    return QStringLiteral("无法连接数据库，请检查网络或数据库服务后重试：") + reason;
}

// Costs a round trip even on a healthy connection, unlike DbReady. Taking db by value is enough,
// since a copy of the handle re-opens the shared connection.
bool EnsureDbConnection(QSqlDatabase db, QString* error) {
    if (!db.isValid()) {
        if (error)
            *error = DbDownText(QStringLiteral("没有数据库连接"));
        return false;
    }
    if (answers(db))
        return true;
    if (stateOf(db).inTransaction) {
        // The transaction is lost with its connection; it fails as a whole, nothing is re-opened
        // under it.
        if (error)
            *error = DbDownText(QStringLiteral("事务进行中数据库连接中断"));
        return false;
    }
    return reopen(db, error);
}

// The quick check before a statement: a quiet PostgreSQL socket or an open SQLite file passes
// without a round trip, and just the Unsure case sends a query.
bool DbReady(QSqlDatabase db, QString* error) {
    if (!db.isValid()) {
        if (error)
            *error = DbDownText(QStringLiteral("没有数据库连接"));
        return false;
    }
    if (stateOf(db).inTransaction)
        return true; // a lost connection fails the statement, and the transaction with it
    switch (probe(db)) {
    case Probe::Alive:
        return true;
    case Probe::Unsure:
        return EnsureDbConnection(db, error);
    case Probe::Dead:
        break;
    }
    return reopen(db, error);
}

bool DbInTransaction(const QSqlDatabase& db) {
    return stateOf(db).inTransaction;
}

quint64 DbReconnectCount(const QSqlDatabase& db) {
    // Sessions start at 1, so two re-opens make session 3 and the count 2. A failed attempt counts
    // as well, because reopen notes it before it asks for an answer.
    return stateOf(db).session - 1;
}

bool DbBegin(QSqlDatabase db, QString* error, bool writeLock) {
    // Transactions do not nest here; a second begin is refused before it reaches the driver.
    if (DbInTransaction(db)) {
        if (error)
            *error = QStringLiteral("无法开始事务：上一个事务还没有结束");
        return false;
    }
    if (!DbReady(db, error))
        return false;
    // Qt's transaction() has no way to ask for the write lock, so the statement is sent directly.
    // PostgreSQL takes the ordinary path whatever writeLock says.
    if (writeLock && db.driverName() == QLatin1String("QSQLITE")) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            if (error)
                *error = DbFailureText(QStringLiteral("无法开始事务"),
                                       withText(q.lastError(), QStringLiteral("BEGIN")));
            return false;
        }
    } else if (!db.transaction()) {
        if (error)
            *error = DbFailureText(QStringLiteral("无法开始事务"),
                                   withText(db.lastError(), QStringLiteral("BEGIN")));
        return false;
    }
    // Set after the begin has worked; a flag left by a failed begin would keep DbReady from
    // re-opening the connection.
    setInTransaction(db, true);
    return true;
}

bool DbCommit(QSqlDatabase db, QString* error) {
    // Cleared first: the transaction is over whether the commit works or not, and the next
    // statement may re-open the connection.
    setInTransaction(db, false);
    if (db.commit())
        return true;
    if (error) {
        // The text is built before the rollback below, which can replace the driver's last error.
        const QSqlError why = withText(db.lastError(), QStringLiteral("COMMIT"));
        *error = lost(db) ? DbDownText(why.text()) : DbFailureText(QStringLiteral("无法提交事务"), why);
    }
    db.rollback();
    return false;
}

void DbRollback(QSqlDatabase db) {
    setInTransaction(db, false);
    db.rollback();
}

DbQuery::DbQuery(const QSqlDatabase& db) : QSqlQuery(db), m_db(db) {}

// An error kept here takes precedence over the driver's in lastError(), which would know nothing
// of a connection that could not be re-opened.
bool DbQuery::failWith(const QString& text) {
    m_failed = true;
    m_error = QSqlError(text, QString(), QSqlError::ConnectionError);
    return false;
}

bool DbQuery::prepare(const QString& sql) {
    m_sql = sql;
    // 0 matches no session, since they start at 1; until the prepare below succeeds, run() will
    // prepare the statement itself.
    m_preparedOn = 0;
    m_positional.clear();
    m_named.clear();
    m_error = QSqlError();
    m_failed = false;
    QString why;
    if (!DbReady(m_db, &why))
        return failWith(why); // prepared when it runs, once the connection is back
    if (!QSqlQuery::prepare(sql)) {
        m_failed = true;
        return false;
    }
    // Read after DbReady, which may just have re-opened the connection and raised the number.
    m_preparedOn = stateOf(m_db).session;
    return true;
}

// Stored here instead of being handed to the driver, so that the values survive a new prepare.
// They are emptied by prepare() and not by exec(); to run a prepared statement again with other
// values, set them by position.
void DbQuery::addBindValue(const QVariant& value) {
    m_positional.append(value);
}

void DbQuery::bindValue(int position, const QVariant& value) {
    if (position < 0)
        return;
    // Positions skipped over are filled with null: binding position 2 first makes a list of three,
    // and places 0 and 1 are null until set.
    if (position >= m_positional.size())
        m_positional.resize(position + 1);
    m_positional[position] = value;
}

void DbQuery::bindValue(const QString& placeholder, const QVariant& value) {
    m_named.insert(placeholder, value);
}

void DbQuery::applyBindings() {
    for (qsizetype i = 0; i < m_positional.size(); ++i)
        QSqlQuery::bindValue(int(i), m_positional[i]);
    for (auto it = m_named.cbegin(); it != m_named.cend(); ++it)
        QSqlQuery::bindValue(it.key(), it.value());
}

// Shared by both exec forms. False means failure: either m_error has our own text, or it is clear
// and the driver's error stands.
bool DbQuery::run(bool prepared) {
    m_error = QSqlError();
    const bool inTransaction = DbInTransaction(m_db);
    QString why;
    if (!DbReady(m_db, &why))
        return failWith(why);
    // Two rounds at most. A SELECT prepared on session 1 loses its server: reopen makes session 2,
    // the numbers differ, and the second round prepares, binds and runs it again. If that one also
    // loses the connection, attempt is 1 and the loop ends.
    for (int attempt = 0;; ++attempt) {
        bool ok;
        if (prepared) {
            if (m_preparedOn != stateOf(m_db).session) {
                // Prepared on a session that has ended (or not at all while the server was away).
                if (!QSqlQuery::prepare(m_sql))
                    return false;
                m_preparedOn = stateOf(m_db).session;
            }
            // Repeated in each round, since a newly prepared statement has no values.
            applyBindings();
            ok = QSqlQuery::exec();
        } else {
            ok = QSqlQuery::exec(m_sql);
        }
        if (ok) {
            // Keeps the flag right for transaction statements sent as plain SQL; without it
            // DbReady could re-open a connection in the middle of such a transaction.
            const QString w = statementWord(m_sql);
            if (w == QLatin1String("BEGIN"))
                setInTransaction(m_db, true);
            else if (w == QLatin1String("COMMIT") || w == QLatin1String("ROLLBACK") ||
                     w == QLatin1String("END"))
                setInTransaction(m_db, false);
            return true;
        }
        // The connection is still up, so the statement itself was at fault and running it again
        // would not help.
        if (!lost(m_db))
            return false;
        const QString reason = withText(QSqlQuery::lastError(), m_sql).text();
        if (inTransaction || attempt > 0 || !readsOnly(m_sql))
            return failWith(DbDownText(reason));
        if (!reopen(m_db, &why))
            return failWith(why);
    }
}

bool DbQuery::exec() {
    m_failed = !run(true);
    return !m_failed;
}

bool DbQuery::exec(const QString& sql) {
    m_sql = sql;
    // The underlying query now holds this text and no prepared statement, so a later exec()
    // without values has to prepare first.
    m_preparedOn = 0;
    m_failed = !run(false);
    return !m_failed;
}

QSqlError DbQuery::lastError() const {
    // Our own connection failure comes first, then the driver's error. Without a failure the
    // driver's error is returned unchanged, so no act is named for a statement that worked.
    if (m_error.type() != QSqlError::NoError)
        return m_error;
    const QSqlError e = QSqlQuery::lastError();
    if (!m_failed)
        return e;
    // The operator reads what failed and what to do; the driver's own text follows it.
    const QSqlError named = withText(e, m_sql);
    // The whole text goes in as the database text with an empty driver text, so text() returns it
    // as one piece; type and native code stay available to callers.
    return QSqlError(QString(), DbFailureText(StatementAct(m_sql), named), named.type(),
                     named.nativeErrorCode());
}

QString DbQuery::errorText() const {
    return lastError().text();
}
