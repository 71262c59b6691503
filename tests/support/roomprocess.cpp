/*
 * Starts sd-room-open on the site of a test's program folder and exchanges lines with it over its
 * pipes. Sending and reading are separate steps, which lets TellAtOnce() reach both rooms before
 * it waits for either.
 */
#include "roomprocess.h"

#include <QProcessEnvironment>

namespace sdtest {

RoomProcess::RoomProcess(const ProgramFolder& pf, const QString& room)
    : m_room(room), m_process(std::make_unique<QProcess>()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SCOPEDESK_HOME"), pf.path());
    m_process->setProcessEnvironment(env);
    m_process->start(binDir() + QStringLiteral("/sd-room-open"),
                     {pf.file(QStringLiteral("Connect_Local.udl")), room});
    // A failed start shows only in Started().
    m_started = m_process->waitForStarted();
}

RoomProcess::~RoomProcess() {
    if (m_process->state() == QProcess::NotRunning)
        return;
    // The end of its input tells the program to quit; it is killed if that takes over ten seconds.
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(10000))
        m_process->kill();
    m_process->waitForFinished(1000);
}

void RoomProcess::Send(const QString& line) {
    // Out in the pipe before the call returns, so that two rooms told one after the other are told
    // within microseconds.
    m_process->write((line + QLatin1Char('\n')).toUtf8());
    m_process->waitForBytesWritten(5000);
}

QString RoomProcess::Answer() {
    QProcess& p = *m_process;
    // Loops because a read may bring only part of a line. The 30 seconds apply to one wait, and a
    // process that has ended also gives "timeout: ".
    while (!p.canReadLine())
        if (!p.waitForReadyRead(30000))
            return QStringLiteral("timeout: ") + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readLine()).trimmed();
}

void RoomProcess::Kill() {
    m_process->kill();
    m_process->waitForFinished(5000);
}

QPair<QString, QString> TellAtOnce(RoomProcess& a, const QString& lineA, RoomProcess& b, const QString& lineB,
                                   bool bFirst) {
    RoomProcess& first = bFirst ? b : a;
    RoomProcess& second = bFirst ? a : b;
    first.Send(bFirst ? lineB : lineA);
    second.Send(bFirst ? lineA : lineB);
    // An earlier answer from b waits in its pipe meanwhile.
    const QString answerA = a.Answer();
    return {answerA, b.Answer()};
}

} // namespace sdtest
