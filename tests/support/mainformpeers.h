#pragma once
// Peers and settings for a main window tested on its own.

#include "core/mainvalues.h"
#include "core/rights.h"
#include "patients/studyopen.h"
#include "shell/mainwindow/mainpeers.h"
#include "testsupport.h"

#include <QString>

namespace sdtest {

// The settings file of room "胃镜一室" with the demo back end off, the day log in log/ and the image
// service on a port nothing listens on (a demo's image service is never reached from a test).
inline constexpr char kRoomIni[] = "[HOST]\n机器名称=胃镜一室\n[默认]\ndemo=0\n[log]\npath=log\n[udp]\nport=9\n";

// A room as a fresh start finds it: the program-wide values reset, no examination open, no edit
// right, and the room's settings file.
inline void FreshRoom(const ProgramFolder& pf) {
    ResetMainValues();
    OpenStudy() = {};
    ClearEditAllowed();
    pf.write(QStringLiteral("VQset.ini"), kRoomIni);
}

// No capture back end is made or opened and nothing is sent to the outside capture program.
class QuietPeers : public MainWindowPeers {
public:
    void PrepareCapture(Tmainform*) override {}
    void OpenCapture(Tmainform*) override {}
    void CloseCapture(Tmainform*) override {}
    void ReleaseCapture(Tmainform*) override {}
    void SendToExternalCapture(const QString&) override {}
};

// Also through the first showing: the workstation test and the login pass, and no helper
// program is ended.
class ShownPeers : public QuietPeers {
public:
    bool RunEnrolmentTest(Tmainform*) override { return true; }
    bool RunLogin(Tmainform*) override { return true; }
    void KillHelperProcesses() override {}
};

} // namespace sdtest
