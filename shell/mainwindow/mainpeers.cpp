/*
 * Answers what the main window asks of the rest of the program at its first showing, quit and
 * close, by handing the request on to the login, database and capture code. The capture methods
 * share the one back end in captureState(): PrepareCapture makes it, OpenCapture and CloseCapture
 * work on it if it is there, and ReleaseCapture drops it. Callers get their object from
 * mainWindowPeers(), which prefers an installed one to the defaults here.
 */
#include "shell/mainwindow/mainpeers.h"

#include "capture/backend.h"
#include "capture/osprey.h"
#include "shell/login/accounts.h"
#include "core/db/routines.h"
#include "shell/mainwindow/mainform.h"
#include "core/mainvalues.h"
#include "core/routines.h"
#include "core/workstation.h"

#include "platform/seams.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <stdexcept>

bool MainWindowPeers::RunEnrolmentTest(Tmainform* form) {
    return ::RunEnrolmentTest(form, MainDb());
}

bool MainWindowPeers::RunLogin(Tmainform* form) {
    // Giving up stops the still count and runs the close handler before the program ends.
    return RunUserLogin(
        form,
        [form] {
            form->Timer_CapImageCont->stop();
            form->FormClose();
        },
        MainDb());
}

void MainWindowPeers::PrepareCapture(Tmainform* form) {
    const MainSettings& s = mainSettings();
    CaptureState& cs = captureState();
    // The old back end lets go before the new one is made; the assignment alone would drop it only
    // after MakeCaptureBackEnd had run.
    if (cs.BackEnd)
        cs.BackEnd->Release();
    cs.BackEnd = MakeCaptureBackEnd({s.CardType, s.DemoMode, s.CaptureSettleMs}, form->VTpanel);
    if (!cs.BackEnd)
        return;
    // A lost live picture is named in the status bar until it is back.
    cs.BackEnd->SetLiveStatusHandler([form = QPointer<Tmainform>(form)](const QString& text) {
        // The QPointer turns null when the window is destroyed, so a status text that comes later
        // is dropped.
        if (form && form->RzStatusPane2)
            form->RzStatusPane2->setText(text);
    });
    cs.BackEnd->Prepare();
}

void MainWindowPeers::OpenCapture(Tmainform*) {
    if (CaptureBackEnd* b = captureState().BackEnd.get()) {
        b->Open();
        if (b->IsOpen())
            b->FitLivePanel();
    }
}

void MainWindowPeers::CloseCapture(Tmainform*) {
    if (CaptureBackEnd* b = captureState().BackEnd.get(); b && b->IsOpen())
        b->Close();
}

void MainWindowPeers::ReleaseCapture(Tmainform*) {
    if (CaptureBackEnd* b = captureState().BackEnd.get())
        b->Release();
    captureState().BackEnd.reset();
}

// Turns a false result into an exception carrying the error text, so a caller cannot overlook the
// failure.
void MainWindowPeers::ClearRoomMarks(QSqlDatabase db, const QString& room) {
    QString error;
    if (!sp_cleareCapAndWriteStatus(db, room, &error))
        throw std::runtime_error(error.toStdString());
}

bool MainWindowPeers::SaveRecord(Tmainform* form) {
    return form && form->SaveInfoExecute();
}

void MainWindowPeers::SendToExternalCapture(const QString& text) {
    SendToOsprey(text);
}

void MainWindowPeers::KillHelperProcesses() {
    ::KillHelperProcesses();
}

namespace {
MainWindowPeers* g_installed = nullptr;
}

// An installed object is not owned, so it must stay alive until SetMainWindowPeers replaces it or
// restores the default.
MainWindowPeers& mainWindowPeers() {
    static MainWindowPeers defaults;
    return g_installed ? *g_installed : defaults;
}

void SetMainWindowPeers(MainWindowPeers* peers) {
    g_installed = peers;
}
