// The departments, doctors and user accounts of table 科室 as the settings dialog keeps them, and
// the two passwords of the settings: the unlock password of the dialog and the initial password of
// the accounts it makes or resets. Every statement runs on the connection given with bound values
// and throws LookupError (core/workstation.h) on a database error.
//
// Names are compared trimmed on both sides: the lists show trimmed names, and a row typed with a
// trailing blank on an older site is still the row the operator chose.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <optional>

// The seven rights of an account in the order of the user page's group and of the table's columns:
// 浏览 删除 增加 设置 打印 采集 录像.
using AccountRights = std::array<bool, 7>;
const QStringList& AccountRightColumns();

// What a write of an account did with its short name: the one stored, and the one asked for when
// that was taken by another account (a number was then appended, see FreeShortName).
struct AccountWrite {
    QVariant id;
    QString shortName;
    QString wanted;
    bool shortNameChanged() const { return shortName != wanted; }
};

// ---- department page ----

// Every department name, trimmed, once, in the table's order; empty and null names left out.
QStringList ListDepartmentNames(const QSqlDatabase& db);
// The doctors of one department, trimmed, once, in the table's order.
QStringList ListDepartmentDoctorNames(const QSqlDatabase& db, const QString& department);

// A doctor's new account: the pinyin of the name as short name (made free, see FreeShortName), the
// initial password hashed, no rights, class "user".
AccountWrite AddDoctor(const QSqlDatabase& db, const QString& department, const QString& doctor,
                       const QString& initialPassword);
// The first row of chosenDoctor in department gets the name doctor, its pinyin as short name, the
// initial password and no rights (its rights are set again on the user page); without such a row a
// new account is added as by AddDoctor.
AccountWrite ChangeDoctor(const QSqlDatabase& db, const QString& department, const QString& chosenDoctor,
                          const QString& doctor, const QString& initialPassword);
// Deletes the first row of the doctor in the department; false when there is none.
bool DeleteDoctor(const QSqlDatabase& db, const QString& department, const QString& doctor);
// Moves every row of department `from` to `to`. Names, short names, passwords and rights stay: the
// accounts are the same people under a new department name. Returns the rows moved.
int RenameDepartment(const QSqlDatabase& db, const QString& from, const QString& to);
// Deletes every row of the department; returns the rows deleted.
int DeleteDepartment(const QSqlDatabase& db, const QString& department);

// ---- user page (the workstation's own department) ----

// 医生 of the department's rows as stored, once per name; a row without a name gives one empty entry.
QStringList ListAccountNames(const QSqlDatabase& db, const QString& department);
// The rights of the first row of name in the department (the row "修改用户权限" writes); nothing
// when the department has no such row.
std::optional<AccountRights> ReadAccountRights(const QSqlDatabase& db, const QString& department,
                                               const QString& name);
// A new account with the short name given (made free), the initial password hashed and the rights.
AccountWrite AddAccount(const QSqlDatabase& db, const QString& department, const QString& name,
                        const QString& shortName, const AccountRights& rights,
                        const QString& initialPassword);
// Sets the rights of the first row of name in the department; false when there is none.
bool SetAccountRights(const QSqlDatabase& db, const QString& department, const QString& name,
                      const AccountRights& rights);
// Deletes every row of name in the department; returns the rows deleted.
int DeleteAccount(const QSqlDatabase& db, const QString& department, const QString& name);

// ---- the login dialog's own change ----

// The account of row id gets a new name, short name (made free) and password; its department and
// rights stay. Returns what was stored; id empty when the row is gone.
AccountWrite ChangeOwnAccount(const QSqlDatabase& db, const QVariant& id, const QString& name,
                              const QString& shortName, const QString& password);

// ---- short names ----

// wanted when no account other than exceptId uses it, else wanted with the lowest number from 2 on
// that none uses (lisheng, lisheng2, lisheng3 ...). The login finds an account by its short name,
// so two accounts must not share one.
QString FreeShortName(const QSqlDatabase& db, const QString& wanted, const QVariant& exceptId = QVariant());
// The page's note when a short name was changed; empty when it was not.
QString ShortNameNote(const AccountWrite& w);

// ---- the settings' passwords (VQset.ini [SystemSetup]) ----

struct SetupPasswordKeys {
    static QString section() { return QStringLiteral("SystemSetup"); }
    // SettingsUnlockPassword, kept as a salted hash.
    static QString unlock() { return QStringLiteral("UnlockPassword"); }
    // InitialUserPassword, a one-digit text: the page shows it to the operator who gives it out.
    static QString initial() { return QStringLiteral("InitialUserPassword"); }
};

// True when given is the settings' unlock password. Only a hashed value counts: a site without
// one, or with a value in clear, has no password that unlocks the pages.
bool UnlockPasswordMatches(const QString& given);
// Stores password as the new unlock password (hashed); throws ConfigWriteError.
void StoreUnlockPassword(const QString& password);
// The initial password of new and reset accounts. A site without one gets a random digit, stored,
// so that every account made afterwards gets the same one.
QString InitialUserPassword();
// A random one-digit text.
QString NewInitialUserPassword();
