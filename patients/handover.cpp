/*
 * Keeps a small ini file through which values are handed over: the server name and two message
 * numbers are written to it, a registration id is read from it. The file lies in the folder given
 * to SetHandOverFolder, else in the user's general configuration folder. A separate check
 * recognises the message that announces a call.
 */
#include "patients/handover.h"

#include "core/pubconfig.h"
#include "platform/windowmessages.h"

#include <QDir>
#include <QStandardPaths>

namespace {

QString g_folder;

QString storeFolder() {
    if (!g_folder.isEmpty())
        return g_folder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

} // namespace

QString HandOverStorePath() {
    return storeFolder() + QLatin1Char('/') + HandOverNames::Store + QStringLiteral(".ini");
}

// An empty folder goes back to the standard location.
void SetHandOverFolder(const QString& folder) {
    g_folder = folder;
}

bool PublishHandOverTargets(const QString& serverName, QString* error) {
    const QString folder = storeFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("无法建立文件夹 %1").arg(folder);
        return false;
    }
    const TpubConfig store(HandOverStorePath());
    const QString& s = HandOverNames::Section;
    try {
        // Values already right are not written again. A missing number reads as 0 and is then
        // written if the constant differs. A failed write ends the run, but values written before
        // it stay.
        if (store.ReadString(s, HandOverNames::ServerKey, QString()) != serverName)
            store.WriteString(s, HandOverNames::ServerKey, serverName);
        if (store.ReadInteger(s, HandOverNames::HisMessageKey, 0) != HandOverNames::HisPatientReadyMessage)
            store.WriteInteger(s, HandOverNames::HisMessageKey, HandOverNames::HisPatientReadyMessage);
        if (store.ReadInteger(s, HandOverNames::CallMessageKey, 0) != HandOverNames::CallReadyMessage)
            store.WriteInteger(s, HandOverNames::CallMessageKey, HandOverNames::CallReadyMessage);
    } catch (const ConfigWriteError& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

QString ReadHandOverRegistrationId() {
    return TpubConfig(HandOverStorePath())
        .ReadString(HandOverNames::Section, HandOverNames::RegistrationKey, QString())
        .trimmed();
}

// The number can be the message itself or arrive as decimal text in copied data.
bool IsRegistrationCallMessage(quint32 number, const QByteArray& data) {
    if (number == quint32(HandOverNames::CallReadyMessage))
        return true;
    return sd::CopyDataTextOf(data).trimmed() == QString::number(HandOverNames::CallReadyMessage);
}
