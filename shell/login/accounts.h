// The entry points of enrolment and login that the main window's first showing and menu call.
#pragma once

#include "shell/login/regtoserver.h"

#include <functional>

class QWidget;

struct AccountsHooks {
    // Ends the program after an enrolment or when the operator gives up the login. The default asks
    // the application to quit once its event loop runs; tests record the call instead.
    std::function<void()> endProgram;
};
AccountsHooks& Accounts();
void EndProgram();

// The enrolment test of the first showing: true when the workstation is enrolled (its computer name
// and address are then written into its row). Otherwise shows "此工作站点没有在服务器上注册!请注册站点
// 后再运行程序!", opens the enrolment dialog in mode 0, ends the program and returns false; the
// caller then stops its first showing. A database error is shown and also ends the program.
// The end is posted to the application, so the caller's next event loop (its exec) returns.
bool RunEnrolmentTest(QWidget* parent = nullptr, const QSqlDatabase& db = MainDb());

// The login of the first showing. True when an operator verified (Operator() then holds the name,
// short name, rights and input method). False when the operator gave up: onGiveUp has run (the
// main window stops its still-count timer, closes the foot-switch port and runs its close handler),
// the program end is requested, and the caller stops its first showing.
bool RunUserLogin(QWidget* parent = nullptr, const std::function<void()>& onGiveUp = {},
                  const QSqlDatabase& db = MainDb());

// The menu item "重新注册工作站到服务器": needs the right 设置, asks for confirmation, runs
// beforeOpen (stop the still-count timer, close the capture foot-switch port) and shows the
// enrolment dialog in mode 1. A successful enrolment ends the program.
void ReEnrolWorkstation(const EnrolmentPrefill& prefill, QWidget* parent = nullptr,
                        const std::function<void()>& beforeOpen = {}, const QSqlDatabase& db = MainDb());

// The one enrolment dialog, created when first needed and kept (made anew for another connection).
TRegToServer* RegToServerForm(const QSqlDatabase& db = MainDb());
