// The fee-control password of the settings page "其它设置" ([FanLouFeiSys] LouFeiManPwd): it unlocks
// the switch of the fee-control link and guards its own change. VQset.ini keeps a salted hash; a
// value in clear from an older site is accepted once and then replaced by its hash. A site whose
// VQset.ini has no password (the key missing or empty) has the built-in one, "739", which the
// program keeps only as a hash and checks the same way.
#pragma once

#include <QString>
#include <functional>

struct FeeControlPasswordKeys {
    static QString section() { return QStringLiteral("FanLouFeiSys"); }
    static QString key() { return QStringLiteral("LouFeiManPwd"); }
};

// True when a password is stored (hashed or in clear); false while the built-in one applies.
bool FeeControlPasswordSet();
// True when given is the stored password, or the built-in one while none is stored. A matching
// value in clear is replaced by its hash (a failed write leaves it in clear and still matches).
bool FeeControlPasswordMatches(const QString& given);
// Stores password hashed; throws ConfigWriteError.
void StoreFeeControlPassword(const QString& password);

// "修改密码(&X)": what came of a change.
enum class FeePasswordChange { WrongCurrent, Cancelled, Empty, Different, Changed };

// Asks one masked input box; false when the operator cancels it.
using AskPassword = std::function<bool(const QString& prompt, QString& answer)>;

// The change as the page runs it: current must be the password in force (the built-in one while
// none is stored), then the new
// password is asked twice ("请输入新密码!", "请再输入一遍新密码!"). A cancel of either box, an empty
// or a repeated-differently password writes nothing. Throws ConfigWriteError when the store fails.
FeePasswordChange ChangeFeeControlPassword(const QString& current, const AskPassword& ask);
// The message the page shows for it; empty for a cancel.
QString FeePasswordChangeText(FeePasswordChange outcome);
