// The process list from /proc, limited to the current user's processes.
#pragma once

#include <QList>
#include <QString>
#include <sys/types.h>

namespace sd {

struct ProcessEntry {
    pid_t pid = 0;
    // The program file: the executable, or for a script started through its "#!" line the script.
    QString path;
    QString fileName() const;
};

// The running processes of the current user, this process and finished ones (zombies) left out.
QList<ProcessEntry> ListUserProcesses();

// Asks the processes to end (SIGTERM), waits up to graceMs for them to go, then ends the rest
// (SIGKILL). Returns the number that were signalled.
int EndProcesses(const QList<pid_t>& pids, int graceMs = 1000);

// Tests replace the process list and the ending of processes, so that no real process is touched;
// nullptr restores /proc and the signals.
struct ProcessTable {
    virtual ~ProcessTable() = default;
    virtual QList<ProcessEntry> list() = 0;
    virtual int end(const QList<pid_t>& pids) = 0;
};
void setProcessTable(ProcessTable* table);

} // namespace sd
