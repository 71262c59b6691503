/*
 * Prepares a temporary tool folder, runs the program in it as a child process and reads back its
 * exit, output and logs. configure() writes the settings, start() sets up the child, and run()
 * adds a time limit to start() and collects the result. The text that log() joins is what
 * ParseFerrylinkLog() splits into entries, which FerrylinkMessages() filters by level.
 */
#include "ferrylinkrun.h"

#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <csignal>
#include <sys/resource.h>

namespace sdtest {

QString FerrylinkProgram() {
    return binDir() + "/Ferrylink/Ferrylink";
}

// Seed 5 gives 5, 36, 67 and so on. As 31 is odd, all 256 byte values come up before the pattern
// repeats.
QByteArray Pattern(int size, int seed) {
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed) & 0xff);
    return b;
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

FerrylinkFolder::FerrylinkFolder() {
    QDir(m_dir.path()).mkpath("tmp");
}

// Makes missing parent folders and replaces an existing file. A file that cannot be opened ends
// the whole test program through qFatal.
void FerrylinkFolder::write(const QString& rel, const QByteArray& content) const {
    const QString p = file(rel);
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(p));
    f.write(content);
}

void FerrylinkFolder::configure(const QString& apiAddress, int timeoutSeconds,
                                const QStringList& more) const {
    QString text = QStringLiteral("[app]\napiAddress = %1\nlocalRootDir = %2\ntimeoutSeconds = %3\n")
                       .arg(apiAddress, localRoot())
                       .arg(timeoutSeconds);
    for (const QString& line : more)
        text += line + QLatin1Char('\n');
    write("conf/app.ini", text.toUtf8());
}

void FerrylinkFolder::start(QProcess& p, const QStringList& args) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these, a proxy set in the test's own environment is not passed on to the child.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
        env.remove(QString::fromLatin1(name));
    env.insert("TMPDIR", tempDir());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(path());
    // The child starts with the default reaction to SIGXFSZ (the end of the process), whatever the
    // test itself does with it.
    const qint64 limit = m_fileSizeLimit;
    // Runs in the child between fork and exec, so neither the signal reaction nor the limit of the
    // test process changes.
    p.setChildProcessModifier([limit] {
        std::signal(SIGXFSZ, SIG_DFL);
        if (limit >= 0) {
            struct rlimit r {};
            getrlimit(RLIMIT_FSIZE, &r);
            // Only the soft limit is set; the hard one goes back as it was read.
            r.rlim_cur = rlim_t(limit);
            setrlimit(RLIMIT_FSIZE, &r);
        }
    });
    p.start(FerrylinkProgram(), args);
}

FerrylinkResult FerrylinkFolder::run(const QStringList& args, int timeoutMs) const {
    QProcess p;
    QElapsedTimer t;
    t.start();
    start(p, args);
    FerrylinkResult r;
    r.finished = p.waitForFinished(timeoutMs);
    r.elapsedMs = t.elapsed();
    // The wait after the kill lets the process end before its output is read and p is destroyed.
    // finished stays false, and elapsedMs was taken before the kill.
    if (!r.finished)
        p.kill(), p.waitForFinished();
    // A child ended by a signal, such as SIGXFSZ or the kill above, has no exit code of its own
    // and gives -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QStringList FerrylinkFolder::logFiles() const {
    return QDir(file("runtime/logs")).entryList(QDir::Files, QDir::Name);
}

QString FerrylinkFolder::log() const {
    QString all;
    for (const QString& name : logFiles()) {
        QFile f(file("runtime/logs/" + name));
        f.open(QIODevice::ReadOnly);
        all += QString::fromUtf8(f.readAll());
    }
    return all;
}

// A line "[INFO][a.cpp:12]2000/01/02 08:00:00 [done]" gives level INFO, source a.cpp:12, the stamp
// and the message "done". The source part may be absent and is then empty.
QList<FerrylinkLogEntry> ParseFerrylinkLog(const QString& text) {
    static const QRegularExpression head(
        QStringLiteral("^\\[(DEBUG|INFO|WARN|ERROR|FATAL)\\](?:\\[([^\\]]+)\\])?"
                       "(\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d) \\[(.*)$"));
    QList<FerrylinkLogEntry> entries;
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final newline leaves one empty piece after the split, which would otherwise be added to
    // the last message. Empty text gives no entries.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = head.match(line);
        if (m.hasMatch())
            entries.append({m.captured(1), m.captured(2), m.captured(3), m.captured(4)});
        else if (!entries.isEmpty())
            entries.last().message += QLatin1Char('\n') + line;
        else
            entries.append({QString(), QString(), QString(), line}); // a line without its prefix
    }
    // The closing bracket stands on a message's last line, so it is cut only after the
    // continuation lines are joined.
    for (FerrylinkLogEntry& e : entries)
        if (e.message.endsWith(QLatin1Char(']')))
            e.message.chop(1);
    return entries;
}

QStringList FerrylinkMessages(const QString& text, const QString& level) {
    QStringList out;
    for (const FerrylinkLogEntry& e : ParseFerrylinkLog(text))
        if (e.level == level)
            out << e.message;
    return out;
}

} // namespace sdtest
