#include "testsupport.h"

#include "core/pubconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace sdtest {

ProgramFolder::ProgramFolder() { SetAppDir(m_dir.path()); }
ProgramFolder::~ProgramFolder() { SetAppDir(QString()); }

void ProgramFolder::write(const QString& rel, const QByteArray& content) const {
    WriteFixture(file(rel), content);
}

// QVERIFY2 records the failure and returns from this function only, so the calling test carries on
// after it. The flush is part of the condition because buffered bytes may fail only when they
// reach the disk.
void WriteFixture(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    const bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
                    f.flush();
    QVERIFY2(ok, qPrintable(path + QStringLiteral(": ") + f.errorString()));
}

QByteArray ProgramFolder::read(const QString& rel) const {
    QFile f(file(rel));
    // A file that cannot be opened reads as empty, so a content check alone does not tell a
    // missing file from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList ScriptedPrompts::texts() const {
    QStringList out;
    for (const Prompt& p : shown)
        out << p.text;
    return out;
}

bool ScriptedPrompts::sawText(const QString& part) const {
    for (const Prompt& p : shown)
        if (p.text.contains(part))
            return true;
    return false;
}

// The answer is chosen after the callback has run, so onPrompt can still add to buttonAnswers for
// this very box. A scripted answer is returned even if the box does not offer that button.
QMessageBox::StandardButton ScriptedPrompts::message(QWidget*, QMessageBox::Icon icon, const QString& caption,
                                                     const QString& text, QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton) {
    // The callback gets this local copy, not a reference into the list, which a nested prompt
    // could reallocate.
    Prompt p{QStringLiteral("message"), int(icon), caption, text};
    shown << p;
    if (onPrompt)
        onPrompt(p);
    if (!buttonAnswers.isEmpty())
        return buttonAnswers.takeFirst();
    if (defaultButton != QMessageBox::NoButton)
        return defaultButton;
    return (buttons & QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::No;
}

bool ScriptedPrompts::input(QWidget*, const QString& caption, const QString& prompt, QString& value, bool) {
    Prompt p{QStringLiteral("input"), 0, caption, prompt};
    shown << p;
    if (onPrompt)
        onPrompt(p);
    // With no answer left the box counts as cancelled and value stays as the caller set it.
    if (textAnswers.isEmpty())
        return false;
    value = textAnswers.takeFirst();
    return true;
}

// An empty list gives a null string, the result of a cancelled file dialog.
static QString takeOr(QStringList& l) { return l.isEmpty() ? QString() : l.takeFirst(); }

QString ScriptedPrompts::openFile(QWidget*, const QString& caption, const QString&, const QString&) {
    shown << Prompt{QStringLiteral("open"), 0, caption, QString()};
    return takeOr(textAnswers);
}
QString ScriptedPrompts::saveFile(QWidget*, const QString& caption, const QString&, const QString&) {
    shown << Prompt{QStringLiteral("save"), 0, caption, QString()};
    return takeOr(textAnswers);
}
QString ScriptedPrompts::folder(QWidget*, const QString& caption, const QString&) {
    shown << Prompt{QStringLiteral("folder"), 0, caption, QString()};
    return takeOr(textAnswers);
}

FakeClock::FakeClock(QDateTime start) : current(std::move(start)) { sd::setClock(this); }
FakeClock::~FakeClock() { sd::setClock(nullptr); }

InstantWaits::InstantWaits() {
    // The hook captures this object, so the destructor has to remove it. Events are processed in
    // place of sleeping, so queued work still gets its turn during a wait.
    sd::setWaitHook([this](int ms) {
        waits << ms;
        QCoreApplication::processEvents();
    });
}
InstantWaits::~InstantWaits() { sd::setWaitHook(nullptr); }

QString binDir() {
    QString b = qEnvironmentVariable("SCOPEDESK_BIN");
    return b.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../bin") : b;
}
QString sourceDir() { return qEnvironmentVariable("SCOPEDESK_SOURCE"); }

qint64 residentBytes() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

} // namespace sdtest
