/*
 * Reads and writes the rows of table 科室, where one row is both a doctor of a department and a
 * login account, and keeps two setup passwords in the global configuration. Writes that choose a
 * short name hash the password first, then run inside underAccountLock, where FreeShortName reads
 * the names in use and the insert or update follows before the lock is released. The other
 * statements run directly on the connection. The department page's functions match doctors by
 * trimmed name, while the user page's match the name exactly as stored.
 */
#include "core/accountsetup.h"

#include "core/db/password.h"
#include "core/db/schema.h"
#include "core/pubconfig.h"
#include "core/routines.h"
#include "core/workstation.h"

#include <QRandomGenerator>
#include <QSqlError>
#include "core/db/query.h"

namespace {

// The accounts' writes that choose a short name run one after the other across rooms, so two
// rooms adding 李生 and 黎升 at once still get lisheng and lisheng2.
constexpr int kAccountLock = 4242121;

// Runs write inside a transaction that holds the accounts' lock: SQLite takes its write lock at
// BEGIN IMMEDIATE, PostgreSQL a transaction-scoped advisory lock.
template <typename Write> auto underAccountLock(const QSqlDatabase& db, Write write) {
    // A copied QSqlDatabase refers to the same connection, so the transaction opened here also
    // covers the statements write runs on db.
    QSqlDatabase conn = db;
    const bool sqlite = EngineOf(conn) == DbEngine::SQLite;
    auto fail = [&](const QString& text) { throw LookupError(text.toStdString()); };
    // A failed begin throws before the try block, so no rollback is attempted for a transaction
    // that was not opened.
    if (QString e; !DbBegin(conn, &e, true))
        fail(e);
    auto rollback = [&] { DbRollback(conn); };
    try {
        // The lock belongs to the transaction and PostgreSQL frees it at commit or rollback, so no
        // unlock is needed. It must be taken before write reads the short names, or two rooms
        // could both find the same one free.
        if (!sqlite)
            RunLookup(conn, QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {kAccountLock}).finish();
        auto result = write();
        // A failed commit throws inside the try block and so is rolled back like an error from
        // write. The result reaches the caller only after the commit succeeded.
        if (QString e; !DbCommit(conn, &e))
            fail(e);
        return result;
    } catch (...) {
        rollback();
        throw;
    }
}

// The row with the lowest id wins when several match; an invalid QVariant means there is none.
// where goes into the SQL text itself, so pass only the fixed conditions below and put names in
// values.
QVariant firstId(const QSqlDatabase& db, const QString& where, const QVariantList& values) {
    DbQuery q =
        RunLookup(db, QStringLiteral("SELECT id FROM 科室 WHERE %1 ORDER BY id LIMIT 1").arg(where), values);
    const QVariant id = q.next() ? q.value(0) : QVariant();
    q.finish();
    return id;
}

// hash is the stored form of the password, made before the accounts' lock is taken (it takes a
// noticeable moment by design).
QVariant insertAccount(const QSqlDatabase& db, const QString& department, const QString& name,
                       const QString& shortName, const AccountRights& rights, const QString& hash) {
    // The order of values must follow the column list: four texts, the seven rights as 1 or 0,
    // then the class, twelve in all for the twelve placeholders.
    QVariantList values{department, name, shortName, hash};
    for (bool r : rights)
        values << (r ? 1 : 0);
    values << QStringLiteral("user");
    DbQuery q = RunLookup(
        db,
        QStringLiteral("INSERT INTO 科室 (科室, 医生, 用户简称, 密码, 浏览, 删除, 增加, 设置, 打印, "
                       "采集, 录像, 类别) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
        values);
    const QVariant id = q.next() ? q.value(0) : QVariant();
    q.finish();
    return id;
}

// Reads the first column. Duplicates are looked for after trimming, so "内科" and "内科 " give one
// entry, at the place of the first.
QStringList trimmedOnce(DbQuery q) {
    QStringList out;
    while (q.next()) {
        if (q.isNull(0))
            continue;
        const QString v = q.value(0).toString().trimmed();
        if (!v.isEmpty() && !out.contains(v))
            out << v;
    }
    return out;
}

// The conditions of the pages' statements.
QString inDept() {
    // Only the column is trimmed by the SQL; the caller has to bind an already trimmed department.
    return QStringLiteral("trim(科室) = ?");
}
QString inDeptDoctor() {
    return QStringLiteral("trim(科室) = ? AND trim(医生) = ?");
}
QString inDeptNamed() {
    // The name is compared untrimmed because ListAccountNames hands out names as stored, and the
    // chosen one must find its own row again.
    return QStringLiteral("trim(科室) = ? AND 医生 = ?");
}

} // namespace

// Position i here is right i of AccountRights. Reading and setting rights build their SQL from
// this list, while insertAccount spells out the same order itself, so a change has to be made in
// both.
const QStringList& AccountRightColumns() {
    static const QStringList columns = {
        QStringLiteral("浏览"), QStringLiteral("删除"), QStringLiteral("增加"), QStringLiteral("设置"),
        QStringLiteral("打印"), QStringLiteral("采集"), QStringLiteral("录像")};
    return columns;
}

QStringList ListDepartmentNames(const QSqlDatabase& db) {
    return trimmedOnce(RunLookup(db, QStringLiteral("SELECT 科室 FROM 科室 ORDER BY id")));
}

QStringList ListDepartmentDoctorNames(const QSqlDatabase& db, const QString& department) {
    return trimmedOnce(RunLookup(db,
                                 QStringLiteral("SELECT 医生 FROM 科室 WHERE %1 ORDER BY id").arg(inDept()),
                                 {department.trimmed()}));
}

// The answer holds only while no other account is written, so call this inside underAccountLock
// and store the name in the same transaction.
QString FreeShortName(const QSqlDatabase& db, const QString& wanted, const QVariant& exceptId) {
    if (wanted.isEmpty())
        return wanted;
    // One read of every short name of the same stem, then the lowest free number.
    QString pattern = wanted;
    // The escape sign itself is doubled first; done later, it would also double the signs added
    // for % and _. For example, "li_1" becomes "li!_1%", which matches a literal underscore and
    // any ending.
    pattern.replace(QLatin1Char('!'), QStringLiteral("!!"))
        .replace(QLatin1Char('%'), QStringLiteral("!%"))
        .replace(QLatin1Char('_'), QStringLiteral("!_"));
    QVariantList values{pattern + QLatin1Char('%')};
    QString sql = QStringLiteral("SELECT 用户简称 FROM 科室 WHERE 用户简称 LIKE ? ESCAPE '!'");
    // Leaves out the account's own row, so that saving it again with the same short name does not
    // turn lisheng into lisheng2.
    if (exceptId.isValid()) {
        sql += QStringLiteral(" AND id <> ?");
        values << exceptId;
    }
    DbQuery q = RunLookup(db, sql, values);
    QStringList taken;
    while (q.next())
        taken << q.value(0).toString();
    q.finish();
    // LIKE ignores the case of ASCII letters on SQLite: compare here exactly, as the login does.
    if (!taken.contains(wanted))
        return wanted;
    // Gaps are filled: with lisheng and lisheng3 taken, the result is lisheng2. The loop ends
    // because the list of taken names is finite.
    for (int n = 2;; ++n) {
        const QString candidate = wanted + QString::number(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

QString ShortNameNote(const AccountWrite& w) {
    if (!w.shortNameChanged())
        return {};
    // The two-argument form of arg fills both places in one pass, so a "%2" typed inside a short
    // name is not replaced.
    return QStringLiteral("用户简称“%1”已被其他用户使用，本用户的简称为“%2”。").arg(w.wanted, w.shortName);
}

AccountWrite AddDoctor(const QSqlDatabase& db, const QString& department, const QString& doctor,
                       const QString& initialPassword) {
    return AddAccount(db, department.trimmed(), doctor.trimmed(), PinyinConvert(doctor.trimmed()),
                      AccountRights{}, initialPassword);
}

AccountWrite ChangeDoctor(const QSqlDatabase& db, const QString& department, const QString& chosenDoctor,
                          const QString& doctor, const QString& initialPassword) {
    const QString dept = department.trimmed();
    const QString name = doctor.trimmed();
    const QString wanted = PinyinConvert(name);
    const QString hash = HashPassword(initialPassword);
    return underAccountLock(db, [&] {
        AccountWrite w;
        w.wanted = wanted;
        // Looked up under the lock, so the row found is the one whose short name is left out of
        // the search below. An invalid id excludes nothing, which suits the insert of a new
        // account.
        w.id = firstId(db, inDeptDoctor(), {dept, chosenDoctor.trimmed()});
        w.shortName = FreeShortName(db, wanted, w.id);
        if (!w.id.isValid()) {
            w.id = insertAccount(db, dept, name, w.shortName, AccountRights{}, hash);
            return w;
        }
        RunLookup(
            db,
            QStringLiteral("UPDATE 科室 SET 科室 = ?, 医生 = ?, 密码 = ?, 用户简称 = ?, 浏览 = 0, 删除 = 0, "
                           "增加 = 0, 设置 = 0, 打印 = 0, 采集 = 0, 录像 = 0, 类别 = ? WHERE id = ?"),
            {dept, name, hash, w.shortName, QStringLiteral("user"), w.id});
        return w;
    });
}

// Deletes by id because the condition can match several rows of the same name; only the first is
// to go. DeleteAccount, in contrast, removes all matches.
bool DeleteDoctor(const QSqlDatabase& db, const QString& department, const QString& doctor) {
    const QVariant id = firstId(db, inDeptDoctor(), {department.trimmed(), doctor.trimmed()});
    if (!id.isValid())
        return false;
    RunLookup(db, QStringLiteral("DELETE FROM 科室 WHERE id = ?"), {id});
    return true;
}

// The new name is bound first because SET comes before WHERE. If the department "to" already
// exists, the two are merged, and their rows can no longer be told apart by department.
int RenameDepartment(const QSqlDatabase& db, const QString& from, const QString& to) {
    return RunLookup(db, QStringLiteral("UPDATE 科室 SET 科室 = ? WHERE %1").arg(inDept()),
                     {to.trimmed(), from.trimmed()})
        .numRowsAffected();
}

int DeleteDepartment(const QSqlDatabase& db, const QString& department) {
    return RunLookup(db, QStringLiteral("DELETE FROM 科室 WHERE %1").arg(inDept()), {department.trimmed()})
        .numRowsAffected();
}

QStringList ListAccountNames(const QSqlDatabase& db, const QString& department) {
    DbQuery q = RunLookup(db, QStringLiteral("SELECT 医生 FROM 科室 WHERE %1 ORDER BY id").arg(inDept()),
                            {department.trimmed()});
    QStringList out;
    while (q.next()) {
        // A null name and an empty one compare equal as QString, so together they give a single
        // empty entry.
        const QString v = q.isNull(0) ? QString() : q.value(0).toString();
        if (!out.contains(v))
            out << v;
    }
    return out;
}

std::optional<AccountRights> ReadAccountRights(const QSqlDatabase& db, const QString& department,
                                               const QString& name) {
    // The same condition and order as firstId in SetAccountRights, so the rights shown come from
    // the row that a later change writes.
    DbQuery q = RunLookup(db,
                            QStringLiteral("SELECT %1 FROM 科室 WHERE %2 ORDER BY id LIMIT 1")
                                .arg(AccountRightColumns().join(QStringLiteral(", ")), inDeptNamed()),
                            {department.trimmed(), name});
    if (!q.next())
        return std::nullopt;
    AccountRights r{};
    for (int i = 0; i < int(r.size()); ++i)
        r[i] = !q.isNull(i) && q.value(i).toInt() != 0;
    return r;
}

AccountWrite AddAccount(const QSqlDatabase& db, const QString& department, const QString& name,
                        const QString& shortName, const AccountRights& rights,
                        const QString& initialPassword) {
    const QString hash = HashPassword(initialPassword);
    return underAccountLock(db, [&] {
        AccountWrite w;
        w.wanted = shortName;
        w.shortName = FreeShortName(db, shortName);
        w.id = insertAccount(db, department, name, w.shortName, rights, hash);
        return w;
    });
}

bool SetAccountRights(const QSqlDatabase& db, const QString& department, const QString& name,
                      const AccountRights& rights) {
    const QVariant id = firstId(db, inDeptNamed(), {department.trimmed(), name});
    if (!id.isValid())
        return false;
    // The assignments and their values are built in one loop to stay in step; id is added last,
    // for the placeholder in WHERE.
    QStringList sets;
    QVariantList values;
    for (int i = 0; i < int(rights.size()); ++i) {
        sets << AccountRightColumns()[i] + QStringLiteral(" = ?");
        values << (rights[i] ? 1 : 0);
    }
    values << id;
    RunLookup(db, QStringLiteral("UPDATE 科室 SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", "))),
              values);
    return true;
}

int DeleteAccount(const QSqlDatabase& db, const QString& department, const QString& name) {
    return RunLookup(db, QStringLiteral("DELETE FROM 科室 WHERE %1").arg(inDeptNamed()),
                     {department.trimmed(), name})
        .numRowsAffected();
}

AccountWrite ChangeOwnAccount(const QSqlDatabase& db, const QVariant& id, const QString& name,
                              const QString& shortName, const QString& password) {
    const QString hash = HashPassword(password);
    return underAccountLock(db, [&] {
        AccountWrite w;
        w.wanted = shortName;
        w.shortName = FreeShortName(db, shortName, id);
        // The id is filled in only when a row was updated. If the account was deleted meanwhile,
        // the transaction still commits without a change, so callers must check id before using
        // the short name.
        if (RunLookup(db, QStringLiteral("UPDATE 科室 SET 医生 = ?, 用户简称 = ?, 密码 = ? WHERE id = ?"),
                      {name, w.shortName, hash, id})
                .numRowsAffected() > 0)
            w.id = id;
        return w;
    });
}

bool UnlockPasswordMatches(const QString& given) {
    const QString stored =
        GlobalConfig().ReadString(SetupPasswordKeys::section(), SetupPasswordKeys::unlock(), QString());
    // The format is checked first, so an empty or clear-text entry is refused before
    // VerifyPassword is called.
    return IsPasswordHash(stored) && VerifyPassword(stored, given);
}

void StoreUnlockPassword(const QString& password) {
    GlobalConfig().WriteString(SetupPasswordKeys::section(), SetupPasswordKeys::unlock(),
                               HashPassword(password));
}

// The upper bound is exclusive, so the text is "0" to "9". Nothing is stored here;
// InitialUserPassword does that.
QString NewInitialUserPassword() {
    return QString::number(QRandomGenerator::system()->bounded(10));
}

// An entry of only blanks counts as missing. The first such call writes the new digit back, so
// reading this password can also change the configuration file.
QString InitialUserPassword() {
    const TpubConfig cfg = GlobalConfig();
    QString p =
        cfg.ReadString(SetupPasswordKeys::section(), SetupPasswordKeys::initial(), QString()).trimmed();
    if (p.isEmpty()) {
        p = NewInitialUserPassword();
        cfg.WriteString(SetupPasswordKeys::section(), SetupPasswordKeys::initial(), p);
    }
    return p;
}
