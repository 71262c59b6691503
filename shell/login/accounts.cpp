/*
 * Decides whether the main window may go on starting, by the enrolment test and the login, and
 * lets the menu enrol the workstation again. A false result tells the caller to stop. Both
 * enrolment paths share the dialog kept by RegToServerForm, and EndProgram goes through the one
 * set of hooks in Accounts.
 */
#include "shell/login/accounts.h"

#include "platform/seams.h"
#include "core/rights.h"
#include "shell/login/userlogin.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

AccountsHooks& Accounts() {
    static AccountsHooks hooks;
    return hooks;
}

void EndProgram() {
    if (Accounts().endProgram) {
        Accounts().endProgram();
        return;
    }
    // Posted, so that it also ends a program whose main event loop has not started yet.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

TRegToServer* RegToServerForm(const QSqlDatabase& db) {
    static QPointer<TRegToServer> form;
    // The QPointer turns null when the dialog is deleted, so the next test builds a new one. A
    // pointer from an earlier call is dead after a call with a different connection name.
    if (form && form->database().connectionName() != db.connectionName())
        delete form.data();
    if (!form)
        form = new TRegToServer(db);
    return form;
}

bool RunEnrolmentTest(QWidget* parent, const QSqlDatabase& db) {
    try {
        if (RegisterHostAddress(db))
            return true;
    } catch (const std::exception& e) {
        // Without its row the workstation cannot work; nor can it enrol on a failing database.
        sd::ShowStandardError(QString::fromStdString(e.what()), parent);
        EndProgram();
        return false;
    }
    sd::ShowError(QStringLiteral("此工作站点没有在服务器上注册!请注册站点后再运行程序!"),
                  QStringLiteral("退出"), parent);
    TRegToServer* form = RegToServerForm(db);
    form->setMode(0);
    if (form->exec() != QDialog::Accepted) // an enrolment ends the program itself
        EndProgram();
    return false;
}

void ReEnrolWorkstation(const EnrolmentPrefill& prefill, QWidget* parent,
                        const std::function<void()>& beforeOpen, const QSqlDatabase& db) {
    if (!CheckRight(Right::Settings, parent))
        return;
    const QString stars = QStringLiteral("★★★★★★★★★★★★★★★★★★★★★");
    const QString text =
        stars + QStringLiteral("\n启动注册窗口后，注册完成后将会直接关闭程序！\n") + stars +
        QStringLiteral("\n如果你有未保存的内容，按“否”，保存后再运行！\n如果你确定要注册请点\"是\"!");
    if (!sd::AskYesNo(text, QStringLiteral("注册"), parent, QMessageBox::Warning))
        return;
    // Runs only after the right and the confirmation have passed, so a refusal leaves the caller's
    // timer and port untouched.
    if (beforeOpen)
        beforeOpen();
    TRegToServer* form = RegToServerForm(db);
    form->setMode(1, prefill);
    form->exec();
}

bool RunUserLogin(QWidget* parent, const std::function<void()>& onGiveUp, const QSqlDatabase& db) {
    TUserLoginForm form(db, parent);
    form.onGiveUp = onGiveUp;
    const int result = form.exec();
    // An accepted dialog still counts as no login when the form has recorded a give-up.
    return result == QDialog::Accepted && !form.gaveUp();
}
