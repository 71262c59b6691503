#include "shell/mainpeers.h"

#include "shell/accounts.h"
#include "shell/examtypes.h"
#include "shell/mainform.h"
#include "shell/mainvalues.h"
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
    return ::RegisterHostAddress(db);
}

void MainWindowPeers::RunEnrolment(Tmainform*, int mode) {
    // The menu's re-enrolment (mode 1) shows what the first showing read.
    EnrolmentPrefill prefill;
    if (mode == 1)
        prefill = {stationValues().HospitalName, stationValues().WorkstationDepartment,
                   examTypeValues().CurrentExamType};
    TRegToServer* dlg = RegToServerForm(MainDb());
    dlg->setMode(mode, prefill);
    dlg->exec();
}

bool MainWindowPeers::RunLogin(Tmainform* form) {
    return RunUserLogin(form);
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
