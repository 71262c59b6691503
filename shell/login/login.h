// The login and the user accounts without their dialogs: the account lookups, the password check
// and the splash gauge colours.
#pragma once

#include "core/rights.h"
#include "core/workstation.h"

#include <QColor>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

// One 科室 row as the login reads it.
struct AccountRow {
    bool found = false;
    QVariant id;
    QString department;
    QString doctor; // 医生
    bool doctorNull = true;
    QString shortName; // 用户简称
    bool shortNameNull = true;
    QString password; // 密码 as stored: a salted hash, or a plain value not yet rewritten
    QString ime;      // 输入法
    TDoctorRights rights;
};

struct LoginLists {
    QStringList names;      // 医生
    QStringList shortNames; // 用户简称
};
// The users of department that may log in, in the table's order.
LoginLists ListLoginUsers(const QString& department, const QSqlDatabase& db = MainDb());

// The first row of the short name or of the user name, in any department (a row of department
// first, when one is given).
AccountRow FindAccountByShortName(const QString& shortName, const QSqlDatabase& db = MainDb());
AccountRow FindAccountByName(const QString& name, const QString& department = QString(),
                             const QSqlDatabase& db = MainDb());

enum class LoginOutcome { WrongPassword, NoBrowseRight, LoggedIn };
struct LoginResult {
    LoginOutcome outcome = LoginOutcome::WrongPassword;
    QString operatorName;
    QString operatorShortName;
    TDoctorRights rights;
};

// Checks password against the one row that the name (or, without a name, the short name) selects,
// and takes the name, short name and rights from that same row. A row without a password accepts
// only an empty one. A plain stored password that matches is rewritten hashed.
LoginResult VerifyLogin(const QString& name, const QString& shortName, const QString& password,
                        const QString& department, const QSqlDatabase& db = MainDb());
// True when given matches the stored 密码 (empty matches empty).
bool PasswordMatches(const QString& stored, const QString& given, bool* wasPlain = nullptr);

// Stores the operator's input method on the rows of that user, when there are any.
void StoreOperatorIme(const QString& name, const QString& ime, const QSqlDatabase& db = MainDb());

// The accounts dialog's registration ("注册", kept off: accounts are added in the settings dialog).
// The password is stored hashed. Its change goes through ChangeOwnAccount (core/accountsetup.h).
void InsertUserAccount(const QString& department, const QString& name, const QString& shortName,
                       const QString& password, const QSqlDatabase& db = MainDb());

// A colour as the splash reads it from logo.ini: a colour name such as "clRed" where the colour has
// one, else "$00BBGGRR".
QString ColourText(const QColor& c);
// Writes [gauge] key (backcolor or forecolor) of logo.ini in the program folder; only when the
// file exists. Returns whether it was written.
bool WriteGaugeColour(const QString& key, const QColor& c);
