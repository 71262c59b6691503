/*
 * Checks and changes one password kept in the global configuration, falling back to a built-in
 * hash while the stored value is empty. Checking is not purely a read: a match against a value in
 * clear rewrites it as a hash. The change runs through the same check first, so it can cause that
 * rewrite even when the operator then cancels.
 */
#include "core/feecontrolpassword.h"

#include "core/db/password.h"
#include "core/pubconfig.h"

namespace {

// The hash of the built-in password "739".
const char kBuiltInPasswordHash[] =
    "pbkdf2-sha256$100000$yIihA/7vu0dw2raRbIWiIQ==$eo+CvUGCz0BnVpORZ6uQldk86zmC6YqKLHq4w3F55Kg=";

// Read anew on each call, so a changed password counts from the next check.
QString stored() {
    return GlobalConfig().ReadString(FeeControlPasswordKeys::section(), FeeControlPasswordKeys::key(), QString());
}

} // namespace

bool FeeControlPasswordSet() {
    return !stored().isEmpty();
}

bool FeeControlPasswordMatches(const QString& given) {
    const QString s = stored();
    if (s.isEmpty())
        return VerifyPassword(QString::fromLatin1(kBuiltInPasswordHash), given);
    bool wasPlain = false;
    if (!VerifyPassword(s, given, &wasPlain))
        return false;
    if (wasPlain) {
        // The password has already matched, so a failed write must not turn the answer into a
        // refusal.
        try {
            StoreFeeControlPassword(given);
        } catch (const ConfigWriteError&) {
            // Stays in clear until a later check can write the file.
        }
    }
    return true;
}

void StoreFeeControlPassword(const QString& password) {
    GlobalConfig().WriteString(FeeControlPasswordKeys::section(), FeeControlPasswordKeys::key(),
                               HashPassword(password));
}

FeePasswordChange ChangeFeeControlPassword(const QString& current, const AskPassword& ask) {
    if (!FeeControlPasswordMatches(current))
        return FeePasswordChange::WrongCurrent;
    QString first, second;
    if (!ask(QStringLiteral("请输入新密码!"), first))
        return FeePasswordChange::Cancelled;
    // Refused before the second prompt; an empty password is never stored from here.
    if (first.isEmpty())
        return FeePasswordChange::Empty;
    if (!ask(QStringLiteral("请再输入一遍新密码!"), second))
        return FeePasswordChange::Cancelled;
    if (first != second)
        return FeePasswordChange::Different;
    // A ConfigWriteError passes to the caller, so Changed is returned only after the write went
    // through.
    StoreFeeControlPassword(first);
    return FeePasswordChange::Changed;
}

QString FeePasswordChangeText(FeePasswordChange outcome) {
    switch (outcome) {
    case FeePasswordChange::WrongCurrent:
        return QStringLiteral("请正确输入密码!");
    // Falls out to the empty text, which tells the page to show nothing.
    case FeePasswordChange::Cancelled:
        break;
    case FeePasswordChange::Empty:
        return QStringLiteral("新密码不能为空,请重新修改!");
    case FeePasswordChange::Different:
        return QStringLiteral("两次输入的密码不同,请重新修改!");
    case FeePasswordChange::Changed:
        return QStringLiteral("密码修改成功");
    }
    return QString();
}
