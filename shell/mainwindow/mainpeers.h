// What the main window's first showing, quit and close ask of other parts of the program: the
// enrolment test and the login, the capture back end, the room's marks, the record save, the
// external capture program and the companion programs. The default implementation calls the real
// pieces; tests (and the start-up benchmark) derive from it and replace what they script.
#pragma once

#include <QSqlDatabase>
#include <QString>

class Tmainform;

class MainWindowPeers {
public:
    virtual ~MainWindowPeers() = default;
    // True when this workstation has its row in 系统设置. Otherwise the operator has been told, the
    // enrolment dialog has run and the program end is requested.
    virtual bool RunEnrolmentTest(Tmainform* form);
    // The login; false when the operator gave up (the program end is then requested).
    virtual bool RunLogin(Tmainform* form);
    // The capture back end of the configured card: made and prepared at the creation, opened at the
    // first showing (not in demo mode), closed by the close handler, released at the destruction.
    virtual void PrepareCapture(Tmainform* form);
    virtual void OpenCapture(Tmainform* form);
    virtual void CloseCapture(Tmainform* form);
    virtual void ReleaseCapture(Tmainform* form);
    // Clears the capture and write marks of every examination of the room; throws on a database error.
    virtual void ClearRoomMarks(QSqlDatabase db, const QString& room);
    // The save of the record offered when quitting; false when it failed or was refused.
    virtual bool SaveRecord(Tmainform* form);
    virtual void SendToExternalCapture(const QString& text);
    // Ends the companion programs left running.
    virtual void KillHelperProcesses();
    // The case archive window "病案管理", shown modal (mainform_casearchive.cpp).
    virtual void ShowCaseArchive(Tmainform* form);
};

// The peers main windows use unless one is given: the installed ones, else the default.
MainWindowPeers& mainWindowPeers();
// Installs peers (not owned); nullptr restores the default.
void SetMainWindowPeers(MainWindowPeers* peers);
