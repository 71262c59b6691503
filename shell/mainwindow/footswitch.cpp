/*
 * Turns line changes on two serial ports into still captures and recording toggles. The
 * constructor takes the port factory and lister from process-wide defaults, and Open uses them to
 * make and connect the ports. A port's signals reach lineChanged, which stores the level in that
 * port's Switch and puts each DSR change to SwitchActs. An accepted change starts Timer1 for the
 * capture switch, while the record switch calls its hook at once. Open closes what an earlier Open
 * left before it begins.
 */
#include "shell/mainwindow/footswitch.h"

#include "core/pubconfig.h"

#include <QTimer>

// Each field's initial value is passed as the fallback, so the defaults stand in one place, the
// struct.
FootSwitchSettings ReadFootSwitchSettings(const TpubConfig& cfg) {
    FootSwitchSettings s;
    const QString sec = QStringLiteral("FootSwich");
    s.Port = cfg.ReadString(sec, QStringLiteral("port"), s.Port);
    s.Opening = cfg.ReadString(sec, QStringLiteral("opening"), s.Opening);
    s.RecordPort = cfg.ReadString(sec, QStringLiteral("RecordPort"), s.RecordPort);
    s.OpeningRecord = cfg.ReadString(sec, QStringLiteral("openingRecord"), s.OpeningRecord);
    return s;
}

bool IsOpenText(const QString& text) {
    return text == QLatin1String("open");
}

namespace {
// A setting that yields no device name counts as not listed, which leaves its switch off.
bool listed(const QString& configured, const QStringList& ports) {
    const QString device = sd::SerialPortDeviceName(configured);
    return !device.isEmpty() && ports.contains(device);
}
} // namespace

bool FootSwitchEnabled(const FootSwitchSettings& s, const QStringList& ports) {
    return listed(s.Port, ports) && IsOpenText(s.Opening);
}

bool RecordSwitchEnabled(const FootSwitchSettings& s, const QStringList& ports) {
    return listed(s.RecordPort, ports) && IsOpenText(s.OpeningRecord);
}

// With an examination opened and the stored CTS off, a DSR change to off acts and the change back
// to on does not.
bool SwitchActs(bool storedCts, bool newDsr, int openedExamCount) {
    return !newDsr && !storedCts && openedExamCount > 0;
}

namespace {
FootSwitches::PortFactory& defaultFactory() {
    static FootSwitches::PortFactory f;
    return f;
}
std::function<QStringList()>& defaultLister() {
    static std::function<QStringList()> l;
    return l;
}
} // namespace

void FootSwitches::setDefaultPlatform(PortFactory f, std::function<QStringList()> l) {
    defaultFactory() = std::move(f);
    defaultLister() = std::move(l);
}

// Reads the default lister at each call; a lister set on one object has no effect here.
QStringList FootSwitches::ListPorts() {
    if (defaultLister())
        return defaultLister()();
    QStringList ports;
    sd::ListSerialPorts(ports);
    return ports;
}

FootSwitches::FootSwitches(Hooks hooks, QObject* parent) : QObject(parent), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("FootSwitches"));
    m_factory = defaultFactory();
    if (!m_factory)
        m_factory = [](const QString& device) { return std::make_unique<sd::SerialModemLines>(device); };
    m_lister = defaultLister();
    if (!m_lister)
        m_lister = [] {
            QStringList ports;
            sd::ListSerialPorts(ports);
            return ports;
        };
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(100);
    m_timer1->setSingleShot(true);
    connect(m_timer1, &QTimer::timeout, this, &FootSwitches::timer1Fired);
}

FootSwitches::~FootSwitches() {
    Close();
}

// The lambdas hold sw by reference, so sw must be a member that lives as long as this object.
// Assigning a new Switch destroys the former port, and its connections go with it.
void FootSwitches::makePort(Switch& sw, const QString& configured, bool capture) {
    sw = Switch();
    sw.port = m_factory(sd::SerialPortDeviceName(configured));
    if (!sw.port)
        return;
    connect(sw.port.get(), &sd::ModemLineSource::ctsChanged, this,
            [this, &sw, capture](bool on) { lineChanged(sw, true, on, capture); });
    connect(sw.port.get(), &sd::ModemLineSource::dsrChanged, this,
            [this, &sw, capture](bool on) { lineChanged(sw, false, on, capture); });
}

bool FootSwitches::connectPort(Switch& sw, QString* error) {
    if (!sw.port) {
        if (error)
            *error = QStringLiteral("没有串口");
        return false;
    }
    // Levels from an earlier connection would be stale, so both start low.
    sw.cts = sw.dsr = false;
    QString why;
    if (!sw.port->open(&why)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(sw.port->portName(), why);
        return false;
    }
    return true;
}

QStringList FootSwitches::Open(const FootSwitchSettings& s) {
    Close();
    const QStringList ports = m_lister();
    QStringList failures;
    // ComPort1 is made even when its switch is off, so that the lamp can connect it later.
    makePort(m_capture, s.Port, true);
    QString error;
    if (FootSwitchEnabled(s, ports) && !connectPort(m_capture, &error))
        failures << error;
    // ComPort2 stays null while the record switch is off.
    if (RecordSwitchEnabled(s, ports)) {
        makePort(m_record, s.RecordPort, false);
        if (!connectPort(m_record, &error))
            failures << error;
    }
    return failures;
}

// Stopping the timer drops a still that is waiting. The capture port is closed but kept, so
// ToggleCapturePort can open it again.
void FootSwitches::Close() {
    m_timer1->stop();
    for (Switch* sw : {&m_capture, &m_record})
        if (sw->port)
            sw->port->close();
    m_record = Switch();
}

// False means closed, failed or no port at all; error is filled only when opening fails.
bool FootSwitches::ToggleCapturePort(QString* error) {
    if (!m_capture.port)
        return false;
    if (m_capture.port->isOpen()) {
        m_capture.port->close();
        m_timer1->stop();
        return false;
    }
    return connectPort(m_capture, error);
}

void FootSwitches::lineChanged(Switch& sw, bool isCts, bool on, bool capture) {
    if (isCts) {
        sw.cts = on;
        if (capture)
            Q_EMIT lampChanged(on);
        return;
    }
    sw.dsr = on;
    // Without the hook the count is 0, so neither switch acts.
    const int opened = m_hooks.OpenedExamCount ? m_hooks.OpenedExamCount() : 0;
    if (!SwitchActs(sw.cts, on, opened))
        return;
    if (capture) {
        // A running timer is not restarted: releases at 0, 40 and 80 ms give one still at 100 ms,
        // not at 180.
        if (!m_timer1->isActive())
            m_timer1->start();
    } else if (m_hooks.ToggleRecord) {
        m_hooks.ToggleRecord();
    }
}

void FootSwitches::timer1Fired() {
    if (m_hooks.CapBeep && m_hooks.CapBeep() && m_hooks.Tone)
        m_hooks.Tone(2100, 300);
    if (m_hooks.Capture)
        m_hooks.Capture();
}
