/*
 * Reads and writes the operator accounts in the table 科室 and checks a login against them.
 * VerifyLogin finds one row by name or short name, tests the password with PasswordMatches and
 * then fills the result from that row. A password still stored as plain text is replaced by its
 * hash at the first successful check.
 */
#include "shell/login/login.h"

#include "core/db/password.h"

#include <QFileInfo>
#include <QSqlError>
#include "core/db/query.h"
#include <QSqlRecord>

namespace {

AccountRow rowOf(const DbQuery& q) {
    AccountRow a;
    const QSqlRecord r = q.record();
    a.found = true;
    a.id = r.value(QStringLiteral("id"));
    a.department = r.value(QStringLiteral("科室")).toString();
    // toString turns a null into an empty text, so the flag keeps the difference between a missing
    // name and an empty one.
    a.doctorNull = r.isNull(QStringLiteral("医生"));
    a.doctor = r.value(QStringLiteral("医生")).toString();
    a.shortNameNull = r.isNull(QStringLiteral("用户简称"));
    a.shortName = r.value(QStringLiteral("用户简称")).toString();
    a.password = r.value(QStringLiteral("密码")).toString();
    a.ime = r.value(QStringLiteral("输入法")).toString();
    a.rights = RightsFromRecord(r);
    return a;
}

// Without a row the caller gets a default AccountRow, which VerifyLogin tells apart by found.
AccountRow firstRow(DbQuery q) {
    return q.next() ? rowOf(q) : AccountRow{};
}

} // namespace

LoginLists ListLoginUsers(const QString& department, const QSqlDatabase& db) {
    DbQuery q =
        RunLookup(db, QStringLiteral("select * from 科室 where 科室=? and 浏览=1 order by id"), {department});
    LoginLists lists;
    // Both lists grow once per row, so the same index means the same account; a null adds an empty
    // text and keeps them in step.
    while (q.next()) {
        lists.names << q.value(QStringLiteral("医生")).toString();
        lists.shortNames << q.value(QStringLiteral("用户简称")).toString();
    }
    return lists;
}

AccountRow FindAccountByShortName(const QString& shortName, const QSqlDatabase& db) {
    return firstRow(RunLookup(db, QStringLiteral("select * from 科室 where 用户简称=? order by id limit 1"),
                              {shortName}));
}

AccountRow FindAccountByName(const QString& name, const QString& department, const QSqlDatabase& db) {
    // The department only ranks the matches. With the name in departments A and B, a login from B
    // takes B's row, and one from C takes the row with the lowest id.
    return firstRow(RunLookup(db,
                              QStringLiteral("select * from 科室 where 医生=? "
                                             "order by case when 科室=? then 0 else 1 end, id limit 1"),
                              {name, department}));
}

bool PasswordMatches(const QString& stored, const QString& given, bool* wasPlain) {
    if (wasPlain)
        *wasPlain = false;
    if (stored.isEmpty())
        return given.isEmpty();
    bool plain = false;
    const bool ok = VerifyPassword(stored, given, &plain);
    // Reported only together with a match, because VerifyLogin rewrites the stored password on it
    // with the text that was typed.
    if (wasPlain)
        *wasPlain = ok && plain;
    return ok;
}

LoginResult VerifyLogin(const QString& name, const QString& shortName, const QString& password,
                        const QString& department, const QSqlDatabase& db) {
    const QString n = name.trimmed();
    // The short name counts only when the trimmed name is empty, and that search ignores the
    // department.
    const AccountRow row =
        n.isEmpty() ? FindAccountByShortName(shortName.trimmed(), db) : FindAccountByName(n, department, db);
    LoginResult result;
    // A name without an account is a failed verification, whatever password was typed.
    if (!row.found)
        return result;
    bool wasPlain = false;
    if (!PasswordMatches(row.password, password, &wasPlain))
        return result;
    result.operatorName = row.found ? row.doctor.trimmed() : n;
    result.operatorShortName = row.found ? row.shortName.trimmed() : shortName.trimmed();
    result.rights = row.rights;
    // Comes before the test of the browse right, so an account refused for lacking it still gets
    // its hash.
    if (wasPlain) {
        // Rewritten only while it still holds the plain value just checked.
        RunLookup(db, QStringLiteral("update 科室 set 密码=? where id=? and 密码=?"),
                  {HashPassword(password), row.id, row.password});
    }
    // Names and rights are filled in for NoBrowseRight too; only the outcome tells whether the
    // operator is logged in.
    result.outcome = result.rights.has(Right::Browse) ? LoginOutcome::LoggedIn : LoginOutcome::NoBrowseRight;
    return result;
}

// Matches by name alone, so rows with the same name in several departments all receive the input
// method.
void StoreOperatorIme(const QString& name, const QString& ime, const QSqlDatabase& db) {
    // Only existing rows change: an update without a matching row writes nothing.
    RunLookup(db, QStringLiteral("update 科室 set 输入法=? where 医生=?"), {ime, name});
}

void InsertUserAccount(const QString& department, const QString& name, const QString& shortName,
                       const QString& password, const QSqlDatabase& db) {
    // A new account starts with 浏览 as its only flag set, which is also what makes ListLoginUsers
    // show it.
    RunLookup(
        db,
        QStringLiteral(
            "insert into 科室 (科室, 医生, 用户简称, 密码, 浏览, 删除, 增加, 设置, 打印, 采集, 录像, 类别) "
            "values (?, ?, ?, ?, 1, 0, 0, 0, 0, 0, 0, ?)"),
        {department, name, shortName, HashPassword(password), QStringLiteral("user")});
}
