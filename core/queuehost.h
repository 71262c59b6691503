// What the waiting-queue window asks of the main window: its two text links and the patient form
// for a new examination. The main window hands its implementation to the window.
#pragma once

#include <QString>

class TPatientForm;

class QueueHost {
public:
    virtual ~QueueHost() = default;

    // The calling-server connection is open.
    virtual bool CallingServerActive() const = 0;
    // Sends the text on the calling-server connection (dropped while it is not open) and then opens
    // it when it is not open. False with the reason when the bytes could not be written or the
    // connection could not be opened. delivered says whether the bytes went to an open connection.
    virtual bool SendToCallingServer(const QString& text, bool* delivered, QString* error) = 0;
    // The room door screen's text (the main window logs, drops or sends it).
    virtual void SendToRoomScreen(const QString& text) = 0;
    // "连接叫号系统".
    virtual void ConnectCallScreen() = 0;
    // "新病人": the right is checked and the empty form for a new examination is shown; nullptr
    // when it was refused.
    virtual TPatientForm* AddPatient() = 0;
};
