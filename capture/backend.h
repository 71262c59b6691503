// The one set of video operations of the workstation, one implementation per capture card and the
// demo mode wrapped around the configured card. The main window owns the object and calls it from
// its handlers; everything runs on the user-interface thread.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QWidget;
namespace sd {
class GstGrabber;
}

// The capture values the main window reads from VQset.ini at its creation and passes in.
struct CaptureSettings {
    int CardType = 0;          // [VideoType] VideoType, 0 to 6
    bool DemoMode = true;      // [默认] demo
    int CaptureSettleMs = 500; // [sdk3000] CapDelay: the wait after every grab
};

class CaptureBackEnd {
public:
    virtual ~CaptureBackEnd() = default;

    virtual int CardType() const = 0;
    virtual bool DemoMode() const = 0;
    // The settle wait in force (the SDK3000 card reads its own at Prepare).
    virtual int CaptureSettleMs() const = 0;
    // The recording file extension of the card (".wmv", ".avi", ...; the WDM card names its files itself).
    virtual QString RecordingExtension() const = 0;

    // At the main window's creation, after its settings are read. Cards 1 and 3 open here.
    virtual void Prepare() = 0;
    // At the first showing; does nothing in demo mode. Cards 0, 2, 4, 5 and 6 open here.
    virtual void Open() = 0;
    // True once the card has opened (demo mode: always). A card that did not open gets no further calls.
    virtual bool IsOpen() const = 0;
    // The VT220/VT133 board flag: freeze needs it.
    virtual bool BoardOpen() const = 0;

    // The action "初始化视频": opens the VT220 board when it is not open and applies its settings;
    // nothing on the other cards.
    virtual void InitVtCardExecute() {}

    // After VTpanel has been sized and centred: tells the card (or the demo picture) the new size.
    virtual void FitLivePanel() = 0;

    // Writes the current frame to resource/temp.bmp, then waits CaptureSettleMs while events keep
    // being processed. False when no fresh still was written: the caller then saves nothing (the
    // file of an earlier still is never left in place to be filed again). Refused (false, the work
    // file untouched) while another grab runs, e.g. a foot switch during the settle wait; false
    // when the card has delivered no recent frame (a source that stopped, a lost signal).
    virtual bool GrabStill() = 0;
    // The same grab without the settle wait, for callers that pace themselves (background capture):
    // the same refusals, the same still work file.
    virtual bool GrabStillNow() = 0;
    // GrabStillNow for the still capture, which handles the frame itself: a card that keeps its
    // frames in memory (the WDM card) hands the frame over in frame, and the work file is written off
    // this thread once the still is done (HoldStillWorkFile); the other cards write the work file as
    // GrabStillNow does and leave frame null, and the caller reads the file.
    virtual bool GrabStillFrame(QImage& frame) {
        frame = QImage();
        return GrabStillNow();
    }

    // Records the live video into fileName (the recording form builds the name with the card's extension).
    virtual bool StartRecording(const QString& fileName) = 0;
    // Records into folder under a name of the back end's own choosing ("vg" and the time for the WDM
    // card); returns the file's path, empty when the recording did not start.
    virtual QString StartRecordingInFolder(const QString& folder) = 0;
    virtual bool StopRecording() = 0;
    virtual bool IsRecording() const = 0;
    // Why the last recording did not start, or why the running one cannot be written (empty: no error).
    virtual QString RecordingError() const { return QString(); }
    // Holding a running recording without ending its file; no card here can, so none claims to.
    virtual bool CanPauseRecording() const { return false; }
    virtual bool PauseRecording(bool paused) {
        (void)paused;
        return false;
    }

    // VTFullScreenExecute.
    virtual void FullScreen() = 0;
    // The card calls of actVideoFreezExecute (see RunFreezeAction).
    virtual void SetFrozen(bool frozen) = 0;
    // ActVideoSetExecute: the card's settings dialog (also in demo mode).
    virtual void ShowSettingsDialog(QWidget* parent) = 0;
    // Resets resource/temp.bmp to the placeholder picture for a new examination.
    virtual void CopyNOVideoSinglePIcture() = 0;

    // The live video of the WDM card, for other views of the same picture (second screen); nullptr for
    // the other cards and in demo mode.
    virtual sd::GstGrabber* LiveVideo() { return nullptr; }

    // When the main window closes (stops the preview, closes the DGC133 capture window and the
    // full-screen windows the back end opened).
    virtual void Close() = 0;
    // At the main window's destruction: stops and frees the card. Runs once; also in demo mode.
    virtual void Release() = 0;

    // Told when the live picture is lost (a text for the operator) and when it is back (empty text).
    void SetLiveStatusHandler(std::function<void(const QString&)> handler) {
        m_liveStatus = std::move(handler);
    }

protected:
    void reportLiveStatus(const QString& text) const {
        if (m_liveStatus)
            m_liveStatus(text);
    }

private:
    std::function<void(const QString&)> m_liveStatus;
};

// The back end for settings.CardType, wrapped in the demo mode when settings.DemoMode. VTpanel is the
// main window's live panel; every card draws into it.
std::unique_ptr<CaptureBackEnd> MakeCaptureBackEnd(const CaptureSettings& settings, QWidget* VTpanel);

// The back end the main window runs: made by its creation, released at its destruction.
struct CaptureState {
    std::unique_ptr<CaptureBackEnd> BackEnd;
};
CaptureState& captureState();

// The seven card types and their selection actions.
struct VideoCardInfo {
    int CardType;
    QString Caption;    // caption of its selection action
    QString ActionName; // objectName of the action
    QString Extension;  // recording file extension
};
const QList<VideoCardInfo>& VideoCards();

// The card choice of the seven selection actions (and the menu item MEU_VideoCard_VT330HDMI, which
// chooses 6): stores the card type for the next start and tells the operator to restart. The running
// back end stays as it is. False (the error shown) when the settings file cannot be written.
bool SelectVideoCard(int cardType, QWidget* parent = nullptr);
// A selection action's handler: SelectVideoCard, then the ticks follow the type the settings file
// holds, so that a failed write leaves the previous card ticked.
void ChooseVideoCard(const QList<QAction*>& actions, int cardType, QWidget* parent = nullptr);
// Ticks the action of cardType among the selection actions and unticks the others.
void TickVideoCardAction(const QList<QAction*>& actions, int cardType);

// actVideoFreezExecute on its action: frozen unfreezes, running freezes; the caption becomes "冻结" or
// "解冻" on every card; the card calls come from the back end. The frozen state is the action's
// "frozen" property: a plain (not checkable) action is pressed the same way by the mouse, a key and
// the accessibility bridge, so its caption cannot part from the picture.
void RunFreezeAction(CaptureBackEnd& backEnd, QAction* action);
bool IsFrozenAction(const QAction* action);

// The card settings dialogs are registered by their own units; a card without one shows nothing.
using CaptureSettingsDialog = std::function<void(CaptureBackEnd& backEnd, QWidget* parent)>;
void SetCaptureSettingsDialog(int cardType, CaptureSettingsDialog dialog);
CaptureSettingsDialog CaptureSettingsDialogFor(int cardType);

// Where the vendor libraries are loaded from: the executable's folder unless set (tests).
QString CardLibraryDir();
void SetCardLibraryDir(const QString& dir);
