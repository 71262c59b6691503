#include "shell/mainpeers.h"

#include "capture/backend.h"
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

void MainWindowPeers::PrepareCapture(int cardType, bool demoMode, QWidget* livePanel) {
    CaptureState& cs = captureState();
    if (cs.BackEnd)
        cs.BackEnd->Release();
    const CaptureSettings settings{cardType, demoMode, mainSettings().CaptureSettleMs};
    cs.BackEnd = MakeCaptureBackEnd(settings, livePanel);
    cs.BackEnd->Prepare();
}

void MainWindowPeers::OpenCapture(int, QWidget*) {
    if (CaptureBackEnd* b = captureState().BackEnd.get()) {
        b->Open();
        b->FitLivePanel();
    }
}

void MainWindowPeers::CloseCaptureWindows(int) {
    if (CaptureBackEnd* b = captureState().BackEnd.get())
        b->Close();
}

void MainWindowPeers::ReleaseCapture() {
    if (CaptureBackEnd* b = captureState().BackEnd.get())
        b->Release();
    captureState().BackEnd.reset();
}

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
