// The main window's calling-server and door-screen connections and the waiting-queue window.
#include "core/callinglinks.h"
#include "core/daylog.h"
#include "core/failuretext.h"
#include "core/mainvalues.h"
#include "core/queuehost.h"
#include "core/windowmanners.h"
#include "patients/dengjiform.h"
#include "patients/patientform.h"
#include "patients/queueform.h"
#include "platform/seams.h"
#include "shell/mainwindow/mainform.h"

#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>

// The main window's side of the queue window.
class MainQueueHost : public QObject, public QueueHost {
public:
    // The form is passed to QObject as parent, so it deletes this host with itself and m_form
    // stays valid for the host's whole life.
    explicit MainQueueHost(Tmainform* form) : QObject(form), m_form(form) {}
    bool CallingServerActive() const override { return m_form->ClientSocket1->isActive(); }
    bool SendToCallingServer(const QString& text, bool* delivered, QString* error) override {
        // A link that is down (never opened, or dropped by the server) opens again by itself to
        // the peer of the settings, and the text follows once it is open.
        if (m_form->ClientSocket1->socket()->state() == QAbstractSocket::UnconnectedState) {
            // The peer is read from the settings at this moment, so a changed host or port applies
            // from the next reopening. A link that is connecting or connected keeps the peer it
            // has.
            const MainSettings& s = mainSettings();
            m_form->ClientSocket1->setPeer(s.CallingServerHost, s.CallingServerPort);
        }
        // The return value is what send() reports, while delivered tells separately whether the
        // text has gone out, since it may still wait for the link to open. A caller that does not
        // care passes null for delivered.
        const bool ok = m_form->ClientSocket1->send(text, error);
        if (delivered)
            *delivered = m_form->ClientSocket1->lastSendDelivered();
        return ok;
    }
    void SendToRoomScreen(const QString& text) override { m_form->SendToRoomScreen(text); }
    void ConnectCallScreen() override { m_form->ConnectCallScreen(); }
    TPatientForm* AddPatient() override {
        // AddPatientExecute returns nothing, so the outcome is read from the patient form: it must
        // be on screen with Tag 0, otherwise the queue window gets null and must cope with that.
        m_form->AddPatientExecute();
        TPatientForm* f = m_form->PatientForm();
        return f->isVisible() && f->Tag() == 0 ? f : nullptr;
    }

private:
    Tmainform* m_form;
};

void Tmainform::wireCalling() {
    ClientSocket1 = new CallingServerLink(this);
    ClientSocket1->setObjectName(QStringLiteral("ClientSocket1"));
    ClientSocket_room = new RoomScreenLink(this);
    ClientSocket_room->setObjectName(QStringLiteral("ClientSocket_room"));
    // Created here because QueueForm hands this host to the queue window, so wireCalling must run
    // before the first QueueForm call.
    m_queueHost = new MainQueueHost(this);
    TimerJiaoHao->setSingleShot(false);
    TimerJiaoHao->setInterval(5000);
    connect(TimerJiaoHao, &QTimer::timeout, this, &Tmainform::TimerJiaoHaoTimer);

    // Shared by the four link events below. Their lambdas hold it by value, because this local is
    // gone once wireCalling returns.
    auto status = [this](const QString& text) {
        Rsp_HjScreen->setText(text);
        // The timer repeats until stopped, so the first event of an attempt, even "connecting",
        // ends the 5-second retries and no tick disturbs an attempt under way.
        TimerJiaoHao->stop();
    };
    connect(ClientSocket1, &CallingServerLink::connecting, this,
            [status] { status(QStringLiteral("联接到叫号屏..")); });
    connect(ClientSocket1, &CallingServerLink::connected, this,
            [status] { status(QStringLiteral("已联接到叫号屏")); });
    connect(ClientSocket1, &CallingServerLink::disconnected, this,
            [status] { status(QStringLiteral("已断开叫号屏")); });
    connect(ClientSocket1, &CallingServerLink::failed, this, [this, status](const QString& text, int code) {
        status(QStringLiteral("连接叫叫屏出错"));
        // Non-modal, so a second error does not stack a nested dialog over the first.
        const MainSettings& s = mainSettings();
        const QString message = FailureText(
            QStringLiteral("无法连接叫号系统 (%1:%2)").arg(s.CallingServerHost).arg(s.CallingServerPort),
            QStringLiteral(
                "请检查叫号系统是否已启动，以及系统设置中叫号屏的 IP 和端口，然后在工作列表中重新连接"),
            QStringLiteral("%1 (错误代码 %2)").arg(text).arg(code));
        auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), message, QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("CallingServerError"));
        // The box lives on the heap and outlasts this handler; with this attribute Qt deletes it
        // when the operator closes it.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        TakeFocusWhenShown(box);
        box->show();
    });
    // The door screen's events go to the day log only; the status pane speaks of the calling server.
    connect(ClientSocket_room, &RoomScreenLink::connected, this,
            [] { DayLogWrite(QStringLiteral("诊室小屏,已联接到诊室门前小屏")); });
    connect(ClientSocket_room, &RoomScreenLink::disconnected, this,
            [] { DayLogWrite(QStringLiteral("诊室小屏,已断开诊室门前小屏")); });
    connect(ClientSocket_room, &RoomScreenLink::failed, this, [](const QString& text, int code) {
        DayLogWrite(QStringLiteral("诊室小屏,连接出错: %1 (%2)").arg(text).arg(code));
    });

    connect(findChild<QAction*>(QStringLiteral("TB_DengJiList")), &QAction::triggered, this,
            &Tmainform::TB_DengJiListClick);
}

void Tmainform::TimerJiaoHaoTimer() {
    ConnectCallScreen();
}

void Tmainform::ConnectCallScreen() {
    const MainSettings& s = mainSettings();
    // Set before open() on each attempt, so the link goes to the host and port now in the
    // settings.
    ClientSocket1->setPeer(s.CallingServerHost, s.CallingServerPort);
    QString error;
    // A false result means the attempt could not even start. A refusal that comes later arrives
    // through the link's failed signal and shows the box built in wireCalling.
    if (!ClientSocket1->open(&error)) {
        // A timer attempt that cannot start is reported once; the operator retries by the button.
        TimerJiaoHao->stop();
        sd::ShowError(FailureText(QStringLiteral("无法连接叫号系统"), QString(), error), QString(), this);
    }
}

// Sends are best effort: a closed switch, a blank text or a failed send ends in a day log line,
// and the caller gets no result and the operator no dialog.
void Tmainform::SendToRoomScreen(const QString& text) {
    const MainSettings& s = mainSettings();
    if (!s.UseRoomScreen) {
        DayLogWrite(QStringLiteral("诊室小屏,系统设置中已关闭小屏！放弃消息发送!"));
        return;
    }
    if (text.trimmed().isEmpty()) {
        DayLogWrite(QStringLiteral("诊室小屏,诊室小屏:发送内容为空，抛弃！"));
        return;
    }
    DayLogWrite(QStringLiteral("诊室小屏,发送消息到诊室门前小屏tcp:") + text);
    // The peer is changed only while the link is inactive, so new settings do not touch a
    // connection in use.
    if (!ClientSocket_room->isActive())
        ClientSocket_room->setPeer(s.RoomScreenHost, s.RoomScreenPort);
    QString error;
    if (!ClientSocket_room->send(text, &error))
        DayLogWrite(QStringLiteral("诊室小屏,发迸消到小屏tcp发送数据出错，请检查通讯参数!") +
                    QStringLiteral(" ") + error);
}

// The window is built at the first request and then kept. The room name and the place at the left
// edge are therefore taken once, and later calls return the window as it stands.
TQueueFrom* Tmainform::QueueForm() {
    if (!m_queueForm) {
        m_queueForm = new TQueueFrom(m_queueHost, mainSettings().ThisRoomName, this);
        // The tool bar's height is the offset handed to the window; 32 stands in when the form has
        // no tool bar.
        auto* bar = findChild<QToolBar*>();
        m_queueForm->PlaceAtLeftEdge(bar ? bar->height() : 32);
    }
    return m_queueForm;
}

void Tmainform::TB_DengJiListClick() {
    const int module = mainSettings().RegistrationModule;
    if (module == 0) {
        TQueueFrom* q = QueueForm();
        // show() on a window that is already visible does nothing in Qt, so FormShow is called
        // directly in that case.
        if (q->isVisible())
            q->FormShow();
        else
            q->show();
    } else if (module == 1) {
        // Setting 1 opens the registration list instead of the queue window; a value other than 0
        // or 1 leaves the button without effect.
        DengJiForm()->ShowList();
    }
}
