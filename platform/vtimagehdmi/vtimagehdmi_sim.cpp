// Simulated VT330 HD board library: one board, index 0.
#include "platform/cardapi.h"
#include "platform/simcard/simboard.h"
#include "platform/vtimagehdmi/vtimagehdmi_api.h"

VTIMAGEHDMI_FUNCTIONS(SD_CARDAPI_DECLARE)

using simcard::LogCall;

namespace {
// The one simulated board; null before the first successful index check in HDMIVT_InitBoard and
// after an exit.
simcard::SimBoard* g = nullptr;
// Any index but 0 counts as not open, so callers need no index check of their own before using g.
bool open(int index) {
    return index == 0 && g && g->running();
}
} // namespace

int HDMIVT_GetVt330Num() {
    LogCall("HDMIVT_GetVt330Num");
    return simcard::BoardAbsent() ? 0 : 1;
}
int HDMIVT_InitBoard(void* window, int index) {
    LogCall("HDMIVT_InitBoard", simcard::Win(window) + QStringLiteral(", %1").arg(index));
    if (simcard::BoardAbsent() || index != 0)
        return 0;
    // A repeated init keeps the existing board and starts it again, which also covers an earlier
    // start that failed.
    if (!g)
        g = new simcard::SimBoard(QStringLiteral("VT330高清卡"), QSize(1280, 720), 25);
    if (!g->start())
        return 0;
    g->showIn(window);
    return 1;
}
// Another index is refused before g is touched, so it cannot close board 0. For index 0 the result
// is 1 even if nothing was open.
int HDMIVT_ExitBoard(int index) {
    LogCall("HDMIVT_ExitBoard", QString::number(index));
    if (index != 0)
        return 0;
    delete g;
    g = nullptr;
    return 1;
}
int HDMIVT_SaveFileToBMP(int index, const char* file) {
    LogCall("HDMIVT_SaveFileToBMP", QStringLiteral("%1, %2").arg(index).arg(simcard::Str(file)));
    return open(index) && file && g->saveBmp(QString::fromUtf8(file)) ? 1 : 0;
}
// mode is logged but has no effect on the recording.
int HDMIVT_StartMPGCap(int index, const char* file, int mode) {
    LogCall("HDMIVT_StartMPGCap", QStringLiteral("%1, %2, %3").arg(index).arg(simcard::Str(file)).arg(mode));
    return open(index) && file && g->startRecording(QString::fromUtf8(file)) ? 1 : 0;
}
int HDMIVT_StopMPGCap(int index) {
    LogCall("HDMIVT_StopMPGCap", QString::number(index));
    return open(index) && g->stopRecording() ? 1 : 0;
}
