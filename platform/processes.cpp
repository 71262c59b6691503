/*
 * Lists the user's processes from /proc and ends chosen ones, or hands both jobs to a replacement
 * table when one is set. Listing resolves each process to its program file, looking through an
 * interpreter to the script it runs. Ending sends SIGTERM, polls until the processes are gone or
 * the time is up, and then sends SIGKILL to the rest. Processes can vanish at any moment, so a
 * failed read of /proc counts as absence, not as an error.
 */
#include "platform/processes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace sd {
namespace {

QByteArray readProc(pid_t pid, const char* what) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(what)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Running, stopped or sleeping; false for zombies and processes already gone.
bool alive(pid_t pid) {
    const QByteArray stat = readProc(pid, "stat");
    // The name in parentheses may itself contain spaces or ")", so the last ")" is the one to
    // find. In "42 (a) b) S 1" the state is the S two places after it.
    const int close = stat.lastIndexOf(')');
    if (stat.isEmpty() || close < 0 || close + 2 >= stat.size())
        return false;
    const char state = stat.at(close + 2);
    return state != 'Z' && state != 'X';
}

QString absoluteFor(pid_t pid, const QString& p) {
    if (p.isEmpty() || QDir::isAbsolutePath(p))
        return p;
    // A relative argument is relative to that process's working directory, not ours: "./run.sh" in
    // /home/u becomes /home/u/run.sh.
    const QString cwd = QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
    return cwd.isEmpty() ? p : QDir::cleanPath(cwd + QLatin1Char('/') + p);
}

// Real paths, as the kernel gives for executables.
QString canonical(const QString& p) {
    // Empty when the file no longer exists; the given path is then kept.
    const QString c = QFileInfo(p).canonicalFilePath();
    return c.isEmpty() ? p : c;
}

ProcessTable*& processTable() {
    static ProcessTable* t = nullptr;
    return t;
}

} // namespace

void setProcessTable(ProcessTable* table) {
    // The table is not owned: the caller keeps it alive until it is replaced or reset.
    processTable() = table;
}

QString ProcessEntry::fileName() const {
    return QFileInfo(path).fileName();
}

QList<ProcessEntry> ListUserProcesses() {
    if (processTable())
        return processTable()->list();
    QList<ProcessEntry> out;
    const uid_t me = getuid();
    const pid_t self = getpid();
    const QStringList dirs = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& d : dirs) {
        bool ok = false;
        const pid_t pid = d.toInt(&ok);
        // Entries that are not numbers, such as "self", are not processes.
        if (!ok || pid == self)
            continue;
        struct stat st {};
        if (::stat(QStringLiteral("/proc/%1").arg(pid).toLocal8Bit().constData(), &st) != 0 ||
            st.st_uid != me)
            continue;
        if (!alive(pid))
            continue;
        ProcessEntry e;
        e.pid = pid;
        e.path = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        e.path.remove(QStringLiteral(" (deleted)"));
        // A script runs as its interpreter; the kernel names the process after the script, which
        // the interpreter received as its first argument.
        const QString comm = QString::fromLocal8Bit(readProc(pid, "comm")).trimmed();
        const QList<QByteArray> argv = readProc(pid, "cmdline").split('\0');
        // The kernel cuts comm to 15 characters, so names are compared by their beginning.
        if (!comm.isEmpty() && !QFileInfo(e.path).fileName().startsWith(comm)) {
            // Two arguments are tried because a "#!" line may carry an option: "python3 -u
            // tool.py" has the script in second place.
            for (int i = 1; i < argv.size() && i <= 2; ++i) {
                const QString arg = QString::fromLocal8Bit(argv[i]);
                if (!arg.isEmpty() && QFileInfo(arg).fileName().startsWith(comm)) {
                    e.path = canonical(absoluteFor(pid, arg));
                    break;
                }
            }
        }
        if (e.path.isEmpty())
            continue; // not ours to read
        out << e;
    }
    return out;
}

int EndProcesses(const QList<pid_t>& pids, int graceMs) {
    if (processTable())
        return processTable()->end(pids);
    QList<pid_t> sent;
    // The check for a positive pid matters: kill treats 0 and negative numbers as process groups.
    for (pid_t pid : pids)
        if (pid > 0 && pid != getpid() && ::kill(pid, SIGTERM) == 0)
            sent << pid;
    QElapsedTimer t;
    t.start();
    QList<pid_t> left = sent;
    // Blocks the calling thread for up to graceMs. Zombies count as gone, so a parent that has not
    // collected its child does not use up the wait.
    while (!left.isEmpty() && t.elapsed() < graceMs) {
        QThread::msleep(10);
        left.removeIf([](pid_t pid) { return !alive(pid); });
    }
    for (pid_t pid : left)
        ::kill(pid, SIGKILL);
    return int(sent.size());
}

} // namespace sd
