// The main window's "视频设置": the settings dialog of the configured capture card.
#include "capture/backend.h"
#include "capture/cards/carddialogs.h"
#include "shell/mainform.h"

#include <QAction>
#include <QScopedValueRollback>

QAction* Tmainform::buildVideoSetAction() {
    ActVideoSet = new QAction(QStringLiteral("视频设置"), this);
    ActVideoSet->setObjectName(QStringLiteral("ActVideoSet"));
    connect(ActVideoSet, &QAction::triggered, this, &Tmainform::ActVideoSetExecute);
    return ActVideoSet;
}

void Tmainform::ActVideoSetExecute() {
    // The dialog is modal; a second trigger (tool bar, menu) while it is open is refused.
    if (m_videoSetOpen)
        return;
    CaptureBackEnd* backEnd = captureState().BackEnd.get();
    if (!backEnd)
        return;
    RegisterCardSettingsDialogs();
    const QScopedValueRollback<bool> open(m_videoSetOpen, true);
    backEnd->ShowSettingsDialog(this);
}
