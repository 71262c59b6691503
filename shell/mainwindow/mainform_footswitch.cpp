// The main window's foot switches, their lamp and the system-wide capture key. The switch rule and
// the ports live in FootSwitches; the key grab in sd::GlobalHotKey; this file wires them to the
// still and record actions.
#include "shell/mainwindow/mainform.h"

#include "core/daylog.h"
#include "core/pubconfig.h"
#include "patients/studyopen.h"
#include "platform/globalhotkey.h"
#include "platform/seams.h"
#include "shell/mainwindow/footswitch.h"

#include "platform/tones.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>

namespace {

// ComLed1: lit while ComPort1's CTS line is on; a double click connects or disconnects the port.
class LampLabel : public QLabel {
public:
    explicit LampLabel(std::function<void()> doubleClicked) : m_doubleClicked(std::move(doubleClicked)) {
        setObjectName(QStringLiteral("ComLed1"));
        setToolTip(QStringLiteral("脚踏开关"));
        setFixedWidth(22);
        setAlignment(Qt::AlignCenter);
        setLit(false);
    }
    void setLit(bool on) {
        setProperty("lit", on);
        setText(QStringLiteral("<span style=\"color:%1;font-size:14px\">\u25CF</span>")
                    .arg(on ? QStringLiteral("#00c000") : QStringLiteral("#404040")));
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        e->accept();
        m_doubleClicked();
    }

private:
    std::function<void()> m_doubleClicked;
};

} // namespace

void Tmainform::SetUpFootSwitches() {
    FootSwitches::Hooks hooks;
    hooks.OpenedExamCount = [] { return OpenStudy().OpenedExamCount; };
    hooks.Capture = [this] { ActCapImageExecute(); };
    // The recorder says whether it records; a start still passes the action, whose enabled flag
    // carries the editing state.
    hooks.ToggleRecord = [this] {
        if (RecordingRuns())
            ActRecord_StopExecute();
        else
            ActRecord_Start->trigger();
    };
    hooks.CapBeep = [] {
        return GlobalConfig().ReadBool(QStringLiteral("Alarm"), QStringLiteral("CapBeep"), false);
    };
    hooks.Tone = [](int hz, int ms) {
        DayLogWrite(QStringLiteral("提示音 %1 Hz %2 ms").arg(hz).arg(ms));
        sd::Beep(hz, ms);
    };
    m_footSwitches = new FootSwitches(std::move(hooks), this);
    auto* lamp = new LampLabel([this] { ComLed1DblClick(); });
    ComLed1 = lamp;
    statusBar()->addPermanentWidget(lamp);
    connect(m_footSwitches, &FootSwitches::lampChanged, lamp, [lamp](bool on) { lamp->setLit(on); });
}

void Tmainform::OpenFootSwitchPorts() {
    // A port that cannot be opened must not stop the rest of the first showing: it is logged and
    // told in one line, and the switch stays off.
    QStringList failures;
    try {
        failures = m_footSwitches->Open(ReadFootSwitchSettings(GlobalConfig()));
    } catch (const std::exception& e) {
        failures << QString::fromUtf8(e.what());
    }
    if (failures.isEmpty())
        return;
    for (const QString& f : failures)
        DayLogWrite(QStringLiteral("脚踏开关串口无法打开: ") + f);
    sd::ShowWarning(QStringLiteral("脚踏开关串口无法打开: ") + failures.join(QStringLiteral("; ")),
                    QStringLiteral("脚踏开关"), this);
}

void Tmainform::CloseFootSwitchPorts() {
    if (m_footSwitches)
        m_footSwitches->Close();
}

void Tmainform::ComLed1DblClick() {
    QString error;
    const bool on = m_footSwitches->ToggleCapturePort(&error);
    if (!error.isEmpty())
        DayLogWrite(QStringLiteral("脚踏开关串口无法打开: ") + error);
    sd::ShowInfo(on ? QStringLiteral("  脚踏开关已打开，现在您可以使用脚踏开关来捕捉图像了!")
                    : QStringLiteral("  脚踏开关已关闭，现在您无法使用脚踏开关来捕捉图像了!"),
                 QStringLiteral("脚踏开关"), this);
}

bool Tmainform::registerGlobalCaptureKey(int vk, QString* error) {
    if (!m_globalHotKey) {
        m_globalHotKey = new sd::GlobalHotKey(this);
        m_globalHotKey->setObjectName(QStringLiteral("GlobalCaptureKey"));
        connect(m_globalHotKey, &sd::GlobalHotKey::activated, ActCapImage, &QAction::trigger);
    }
    QString why;
    // At start the operator is not told (another program may hold the key); the log keeps the
    // reason. The settings page says it when the key is set there.
    if (m_globalHotKey->Register(vk, &why))
        return true;
    DayLogWrite(QStringLiteral("全局采集热键 %1 无法注册: %2").arg(vk).arg(why));
    if (error)
        *error = why;
    return false;
}

void Tmainform::unregisterGlobalCaptureKey() {
    if (m_globalHotKey)
        m_globalHotKey->Unregister();
}
