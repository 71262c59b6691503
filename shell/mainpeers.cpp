#include "shell/mainpeers.h"

#include "shell/examtypes.h"
#include "shell/pubconfig.h"
#include "shell/routines.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

// Each of these hands over to the piece that owns the work. Where that piece has not joined the
// program yet, the body says what stands in for it.

bool MainWindowPeers::RegisterHostAddress(QSqlDatabase db) {
    // Stand-in until the workstation lookups join: enrolled when 系统设置 has the room's row.
    const QString room =
        GlobalConfig().ReadString(QStringLiteral("Host"), QStringLiteral("机器名称"), QStringLiteral("内镜一室"));
    return db.isOpen() && ReadStationRow(db, room).found;
}

void MainWindowPeers::RunEnrolment(Tmainform*, int) {
    // Call point of the enrolment dialog.
}

bool MainWindowPeers::RunLogin(Tmainform*) {
    // Call point of the login dialog; until it joins, the station starts without a login.
    return true;
}

void MainWindowPeers::PrepareCapture(int, bool, QWidget*) {
    // Call point of the capture back end's preparation.
}

void MainWindowPeers::OpenCapture(int, QWidget*) {
    // Call point of opening the capture card.
}

void MainWindowPeers::CloseCaptureWindows(int) {}

void MainWindowPeers::ReleaseCapture() {}

void MainWindowPeers::ClearRoomMarks(QSqlDatabase db, const QString& room) {
    // Stand-in for sp_cleareCapAndWriteStatus: no examination of the room keeps either mark.
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("UPDATE 检查信息 SET capReportstatus = 0, WeriteReportStatus = 0 WHERE LastEditRoom = ?"));
    q.addBindValue(room);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
}

bool MainWindowPeers::SaveRecord(Tmainform*) {
    // Call point of the record save; nothing is open for saving until the record joins.
    return true;
}

void MainWindowPeers::SendToExternalCapture(const QString&) {}

void MainWindowPeers::KillHelperProcesses() { ::KillHelperProcesses(); }

void MainWindowPeers::EndProgram() { QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection); }

MainWindowPeers& defaultMainWindowPeers() {
    static MainWindowPeers peers;
    return peers;
}
