// The hand-over between the outside registration system and the main window: a small INI store in
// the user's configuration folder where the workstation publishes how it is reached, and where the
// outside system leaves the id of the registration it calls before it sends the call message.
//
// The store is "$XDG_CONFIG_HOME/ZodidAzuvEze.ini" (~/.config when the variable is unset), section
// [ZodidAzuvEze]:
//   RevFromHandle  the main window's local socket (its full path), written by the workstation
//   RevHisPortMsg  1125, written by the workstation
//   RevJiaoHaoMsg  1126, written by the workstation
//   jhid           the called registration's id (vDengJi.id), written by the outside system
// The outside system writes jhid, connects to RevFromHandle and sends one window-message frame
// (platform/windowmessages.h) with the number 1126 and the copy-data text "1126"; the workstation
// then opens the registration list on that registration. Only a program of the same user is heard.
#pragma once

#include <QByteArray>
#include <QString>

struct HandOverNames {
    static inline const QString Store = QStringLiteral("ZodidAzuvEze");
    static inline const QString Section = QStringLiteral("ZodidAzuvEze");
    static inline const QString ServerKey = QStringLiteral("RevFromHandle");
    static inline const QString HisMessageKey = QStringLiteral("RevHisPortMsg");
    static inline const QString CallMessageKey = QStringLiteral("RevJiaoHaoMsg");
    static inline const QString RegistrationKey = QStringLiteral("jhid");
    static constexpr int HisPatientReadyMessage = 1125; // WM_HIS_PATIENT_READY
    static constexpr int CallReadyMessage = 1126;       // WM_QUEUE_CALL_READY
};

// The store's file. The folder is the user's configuration folder unless SetHandOverFolder named
// another (tests keep theirs apart from the user's).
QString HandOverStorePath();
void SetHandOverFolder(const QString& folder);

// Writes the socket name and the two message numbers; values already there are not written again,
// so publishing at every activation never races with the outside system writing jhid. False with
// the reason when the store cannot be written.
bool PublishHandOverTargets(const QString& serverName, QString* error = nullptr);

// The called registration's id, trimmed; empty when the store or the value is missing.
QString ReadHandOverRegistrationId();

// True for the call message: the number 1126, or a copy-data text "1126" (a sender that fills only
// one of the two is heard as well). Every other message is someone else's.
bool IsRegistrationCallMessage(quint32 number, const QByteArray& data);
