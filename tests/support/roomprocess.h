// One room of a site as a process of its own (the race tool sd-room-open): told one command a
// line, it answers each with one line. Tests start two and tell both at the same moment.
#pragma once

#include "testsupport.h"

#include <QPair>
#include <QProcess>
#include <QString>
#include <memory>

namespace sdtest {

class RoomProcess {
public:
    // The room on the site of pf (its Connect_Local.udl).
    RoomProcess(const ProgramFolder& pf, const QString& room);
    // Its input closed, it ends by itself.
    ~RoomProcess();
    bool Started() const { return m_started; }
    const QString& Room() const { return m_room; }
    void Send(const QString& line);
    // The next answer; "timeout: " and what it wrote to its error output when none comes.
    QString Answer();
    QString Ask(const QString& line) {
        Send(line);
        return Answer();
    }
    // Ended at once, as a crash or a power cut ends a workstation: nothing of its quit runs.
    void Kill();

private:
    QString m_room;
    std::unique_ptr<QProcess> m_process;
    bool m_started = false;
};

// Both rooms told at the same moment (b first when bFirst): both lines are out before either answer
// is read. The answers, a's first.
QPair<QString, QString> TellAtOnce(RoomProcess& a, const QString& lineA, RoomProcess& b, const QString& lineB,
                                   bool bFirst = false);

} // namespace sdtest
