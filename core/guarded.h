// One place where a failure thrown below an operator's action is caught and told. Every handler the
// user interface reaches (a slot, a timer, a message handler) that calls a helper which can throw
// (a database lookup, a settings write, a registration step) runs that call through Guarded: the
// exception ends there, the day log gets a line, the operator gets a message in the program's words,
// and the handler decides what stays on screen. GuardedApplication is the last net for anything
// that still escapes: the program goes on instead of ending.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <stdexcept>
#include <utility>

class QWidget;

// The operator's text for a failure: what went wrong in the program's words, the reason after it.
// A lost database says so and asks to retry; a settings file that cannot be written names it.
QString FailureText(const std::exception& e, const QString& action = QString());

// Writes the failure to the day log and shows it (the standard error box over parent).
void TellFailure(const std::exception& e, const QString& action = QString(), QWidget* parent = nullptr);

// Runs f; an exception is told (TellFailure) and false returned. True when f ran through.
template <typename F> bool Guarded(QWidget* parent, const QString& action, F&& f) {
    try {
        std::forward<F>(f)();
        return true;
    } catch (const std::exception& e) {
        TellFailure(e, action, parent);
    } catch (...) {
        TellFailure(std::runtime_error("未知错误"), action, parent);
    }
    return false;
}

// A handler for connect(): the call runs through Guarded with the handler's arguments.
template <typename F> auto GuardedSlot(QWidget* parent, QString action, F f) {
    return [parent, action = std::move(action), f = std::move(f)](auto&&... args) {
        Guarded(parent, action, [&] { f(std::forward<decltype(args)>(args)...); });
    };
}

// The application whose event dispatch catches what a handler let escape: it is told like any
// other failure and the event counts as handled, so the program never ends on it.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
    // How many failures the net caught (tests).
    static int CaughtCount();
};
