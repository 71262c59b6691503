// What the main window's first showing, quit and close ask of other parts of the program: the
// enrolment and login dialogs, the capture back end, the room's marks, the record save, the external
// capture program and the companion programs. The default implementation calls the real pieces; tests
// derive from it and replace what they script.
#pragma once

#include <QSqlDatabase>
#include <QString>

class QWidget;
class Tmainform;

class MainWindowPeers {
public:
    virtual ~MainWindowPeers() = default;
    // True when this workstation has its row in 系统设置 (the row's computer name and address are updated).
    virtual bool RegisterHostAddress(QSqlDatabase db);
    // The enrolment dialog, modal; mode 0 from the first showing, 1 from the menu.
    virtual void RunEnrolment(Tmainform* form, int mode);
    // The login dialog, modal; false when the operator gave up.
    virtual bool RunLogin(Tmainform* form);
    // The capture back end of the card type: prepared at the creation, opened at the first showing
    // (unless in demo mode), its extra windows closed by the close handler, released at destruction.
    virtual void PrepareCapture(int cardType, bool demoMode, QWidget* livePanel);
    virtual void OpenCapture(int cardType, QWidget* livePanel);
    virtual void CloseCaptureWindows(int cardType);
    virtual void ReleaseCapture();
    // Clears the capture and write marks of every examination of the room.
    virtual void ClearRoomMarks(QSqlDatabase db, const QString& room);
    // The save of the record offered when quitting; false when it failed or was refused.
    virtual bool SaveRecord(Tmainform* form);
    virtual void SendToExternalCapture(const QString& text);
    // Ends the companion programs left running.
    virtual void KillHelperProcesses();
    // Tells the application to end (enrolment done, login given up).
    virtual void EndProgram();
};

// The one instance the main window uses unless another is given.
MainWindowPeers& defaultMainWindowPeers();
