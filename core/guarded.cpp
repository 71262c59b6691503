/*
 * Turns exceptions into operator messages and catches those that escape event handlers. notify()
 * passes them to TellFailure, which builds the text, logs it and shows it.
 */
#include "core/guarded.h"

#include "core/daylog.h"
#include "core/failuretext.h"
#include "core/pubconfig.h"
#include "core/workstation.h"
#include "platform/seams.h"

#include <atomic>

namespace {

std::atomic<int> g_caught{0};

} // namespace

QString FailureText(const std::exception& e, const QString& action) {
    const QString reason = QString::fromUtf8(e.what()).trimmed();
    // The order matters: a finished text is kept whole, and a full disk is named before the
    // exception's type is looked at, so a ConfigWriteError with "disk full" gets the disk advice.
    QString body;
    if (IsFailureText(reason))
        body = reason; // already the operator's text, with the reason after it
    else if (ClassifyDbFailure(reason) == DbFailureKind::DiskFull)
        body = QStringLiteral("磁盘已满，无法写入，请腾出磁盘空间后重试。\n原因：") + reason;
    else if (dynamic_cast<const ConfigWriteError*>(&e))
        body = QStringLiteral("设置文件无法写入，设置没有保存。\n原因：") + reason;
    else if (dynamic_cast<const LookupError*>(&e))
        body = QStringLiteral("数据库操作失败，请稍后重试。\n原因：") +
               (reason.isEmpty() ? QStringLiteral("数据库没有给出原因") : reason);
    else
        body = QStringLiteral("操作失败。\n原因：") +
               (reason.isEmpty() ? QStringLiteral("没有给出原因") : reason);
    return action.isEmpty() ? body : action + QStringLiteral("未能完成：") + body;
}

void TellFailure(const std::exception& e, const QString& action, QWidget* parent) {
    const QString text = FailureText(e, action);
    // Line breaks become blanks in a copy, so the log entry stays on one line while the box keeps
    // its layout.
    DayLogWrite(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    sd::ShowStandardError(text, parent);
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        // Exceptions must not travel on through Qt's event loop, so they end here and the program
        // keeps running.
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ++g_caught;
        TellFailure(e);
    } catch (...) {
        ++g_caught;
        TellFailure(std::runtime_error("未知错误"));
    }
    // The event is reported as handled, although its handler was cut short.
    return true;
}

int GuardedApplication::CaughtCount() {
    return g_caught.load();
}
