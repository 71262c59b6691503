/*
 * Turns the card number from the settings into one back end object, with the demo wrapper around
 * it when asked, and serves the window's actions for choosing a card and freezing the picture. A
 * card choice travels from the action into the settings file and back to the ticks; it never
 * reaches the back end already made. The current back end, the card table, the dialog registry and
 * the library folder are process-wide and unlocked, so callers stay on one thread.
 */
#include "capture/backend.h"

#include "capture/cardbackend.h"
#include "platform/seams.h"
#include "core/daylog.h"
#include "core/pubconfig.h"

#include <QAction>
#include <QCoreApplication>
#include <QHash>

namespace {
// A card type outside 0 to 6: nothing opens, and every still fails.
class NoCardBackEnd : public CardBackEnd {
public:
    using CardBackEnd::CardBackEnd;
    void Prepare() override {}
    // The only method here that says anything: type 9, for example, reports "未知的视频采集卡类型 9".
    void Open() override { reportOpenFailure(QStringLiteral("未知的视频采集卡类型 %1").arg(CardType())); }
    void FitLivePanel() override {}
    bool StartRecording(const QString&) override { return false; }
    bool StopRecording() override { return false; }
    void FullScreen() override {}
    void SetFrozen(bool) override {}

protected:
    bool grabFrame(const QString&) override { return false; }
    void releaseCard() override {}
};
} // namespace

std::unique_ptr<CaptureBackEnd> MakeCaptureBackEnd(const CaptureSettings& settings, QWidget* VTpanel) {
    std::unique_ptr<CardBackEnd> card;
    switch (settings.CardType) {
    case 0:
        card = MakeVt220BackEnd(settings, VTpanel);
        break;
    case 1:
        card = MakeSdk3000BackEnd(settings, VTpanel);
        break;
    case 2:
        card = MakeWdmBackEnd(settings, VTpanel);
        break;
    case 3:
        card = MakeOkBackEnd(settings, VTpanel);
        break;
    case 4:
        card = MakeVt133BackEnd(settings, VTpanel);
        break;
    case 5:
        card = MakeDgc133BackEnd(settings, VTpanel);
        break;
    case 6:
        card = MakeVt330BackEnd(settings, VTpanel);
        break;
    default:
        card = std::make_unique<NoCardBackEnd>(settings, VTpanel);
        break;
    }
    // The real card is built in demo mode too, because the wrapper takes ownership of it.
    if (settings.DemoMode)
        return MakeDemoBackEnd(std::move(card));
    // The return moves the pointer into one of the base type; card is empty afterwards.
    return card;
}

CaptureState& captureState() {
    // Built on the first call with an empty BackEnd, which stays null until a caller fills it.
    static CaptureState state;
    return state;
}

const QList<VideoCardInfo>& VideoCards() {
    // Lookups compare the CardType field, not the position in the list. ActionName must match the
    // action's objectName exactly, including case.
    static const QList<VideoCardInfo> cards = {
        {0, QStringLiteral("VT220"), QStringLiteral("TB_VideoCard_VT220"), QStringLiteral(".wmv")},
        {1, QStringLiteral("SDK3000"), QStringLiteral("TB_VideoCard_SDK3000"), QStringLiteral(".avi")},
        {2, QStringLiteral("WDM"), QStringLiteral("TB_VideoCard_WDM"), QStringLiteral(".mkv")},
        {3, QStringLiteral("ok系列采集卡"), QStringLiteral("TB_VideoCard_ok"), QStringLiteral(".avi")},
        {4, QStringLiteral("VT133"), QStringLiteral("TB_VideoCard_VT133"), QStringLiteral(".wmv")},
        {5, QStringLiteral("DGC133"), QStringLiteral("TB_VideoCard_DGC133"), QStringLiteral(".wmv")},
        {6, QStringLiteral("VT330高清卡"), QStringLiteral("TB_VideoCard_VT330Hdmi"), QStringLiteral(".mp4")},
    };
    return cards;
}

bool SelectVideoCard(int cardType, QWidget* parent) {
    try {
        GlobalConfig().WriteInteger(QStringLiteral("VideoType"), QStringLiteral("VideoType"), cardType);
    } catch (const ConfigWriteError& e) {
        sd::ShowError(QString::fromUtf8(e.what()), QStringLiteral("视频采集卡选择"), parent);
        return false;
    }
    sd::prompts().message(parent, QMessageBox::Warning, QStringLiteral("视频采集卡选择"),
                          QStringLiteral("    设置成功!请关闭软件,重新启动软件!"), QMessageBox::Ok,
                          QMessageBox::Ok);
    return true;
}

void ChooseVideoCard(const QList<QAction*>& actions, int cardType, QWidget* parent) {
    const bool stored = SelectVideoCard(cardType, parent);
    // After a failed write the stored type is read back. Without a stored value the -1 matches no
    // row, so the named actions all lose their tick.
    TickVideoCardAction(actions, stored ? cardType
                                        : GlobalConfig().ReadInteger(QStringLiteral("VideoType"),
                                                                     QStringLiteral("VideoType"), -1));
}

void TickVideoCardAction(const QList<QAction*>& actions, int cardType) {
    QString name;
    for (const VideoCardInfo& c : VideoCards())
        if (c.CardType == cardType)
            name = c.ActionName;
    for (QAction* a : actions) {
        if (!a)
            continue;
        // Comes before setChecked, since only a checkable action can show a tick.
        a->setCheckable(true);
        // Type 6 has two actions, the one in the table and a menu item under another name; both
        // are ticked together.
        const bool mine = a->objectName() == name ||
                          (cardType == 6 && a->objectName() == QLatin1String("MEU_VideoCard_VT330HDMI"));
        a->setChecked(mine);
    }
}

// A null action, or one whose property was never set, counts as running, so the first press
// freezes.
bool IsFrozenAction(const QAction* action) {
    return action && action->property("frozen").toBool();
}

void RunFreezeAction(CaptureBackEnd& backEnd, QAction* action) {
    if (!action)
        return;
    const bool freeze = !IsFrozenAction(action);
    // SetFrozen returns nothing, so property and caption follow the request whatever the card does
    // with it.
    backEnd.SetFrozen(freeze);
    action->setProperty("frozen", freeze);
    action->setText(freeze ? QStringLiteral("解冻") : QStringLiteral("冻结"));
}

namespace {
// Created on first use, so a unit can register its dialog even during static initialisation.
QHash<int, CaptureSettingsDialog>& dialogs() {
    static QHash<int, CaptureSettingsDialog> d;
    return d;
}
QString g_libraryDir;
} // namespace

void SetCaptureSettingsDialog(int cardType, CaptureSettingsDialog dialog) {
    // A second registration for the same card replaces the first.
    dialogs()[cardType] = std::move(dialog);
}
CaptureSettingsDialog CaptureSettingsDialogFor(int cardType) {
    // An unregistered card gives an empty function; calling that throws, so test it first.
    return dialogs().value(cardType);
}

QString CardLibraryDir() {
    // Looked up on each call, so setting an empty folder restores the default. The default needs
    // the application object to exist.
    return g_libraryDir.isEmpty() ? QCoreApplication::applicationDirPath() : g_libraryDir;
}
void SetCardLibraryDir(const QString& dir) {
    g_libraryDir = dir;
}
