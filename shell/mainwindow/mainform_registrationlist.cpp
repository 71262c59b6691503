// The main window's side of the outside registration system: the registration list and the
// hand-over by which that system calls a registration (patients/handover.h).
#include "core/daylog.h"
#include "patients/dengjiform.h"
#include "patients/handover.h"
#include "patients/patientform.h"
#include "patients/registration.h"
#include "platform/windowmessages.h"
#include "platform/windowmessageserver.h"
#include "shell/mainwindow/mainform.h"

void Tmainform::wireRegistrationList() {
    // Only the call message is this feature's; every other message goes on to its own handler.
    connect(m_windowMessages, &sd::WindowMessageServer::messageReceived, this,
            [this](quint32 number, const QByteArray& data) {
                if (IsRegistrationCallMessage(number, data))
                    GetJiaoHaoMsgFunc();
            });
}

void Tmainform::PublishMessageTargets() {
    // Before the first showing the window does not listen yet; the name is the one it will take.
    const QString server = m_windowMessages->isListening() ? m_windowMessages->serverName()
                                                           : sd::WindowServerName(kMainWindowMessageTitle);
    QString error;
    if (!PublishHandOverTargets(server, &error))
        DayLogWrite(QStringLiteral("登记系统交接信息写入失败: ") + error);
}

TDengJiForm* Tmainform::DengJiForm() {
    if (!m_dengJiForm)
        m_dengJiForm = new TDengJiForm(
            [this] {
                AddPatientExecute();
                TPatientForm* f = PatientForm();
                return f->isVisible() && f->Tag() == 0 ? f : nullptr;
            },
            this);
    return m_dengJiForm;
}

void Tmainform::GetJiaoHaoMsgFunc() {
    const QString id = ReadHandOverRegistrationId();
    TDengJiForm* list = DengJiForm();
    registrationValues().CalledRegistrationId = id;
    DayLogWrite(QStringLiteral("登记系统调用登记: ") + (id.isEmpty() ? QStringLiteral("(空)") : id));
    list->ShowList();
}
