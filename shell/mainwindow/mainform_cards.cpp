// The main window's "视频设置": the settings dialog of the configured capture card.
#include "capture/backend.h"
#include "capture/cards/carddialogs.h"
#include "shell/mainwindow/mainform.h"

#include <QScopedValueRollback>

void Tmainform::ActVideoSetExecute() {
    // The dialog is modal; a second trigger while it is open (a queued shortcut) is refused.
    if (m_videoSetOpen)
        return;
    CaptureBackEnd* backEnd = captureState().BackEnd.get();
    if (!backEnd)
        return;
    RegisterCardSettingsDialogs();
    const QScopedValueRollback<bool> open(m_videoSetOpen, true);
    backEnd->ShowSettingsDialog(this);
}
