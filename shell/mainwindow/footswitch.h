// The two serial foot switches: the capture switch (ComPort1) and the record switch (ComPort2).
// Each switch acts once when its contact is released: a DSR drop while the stored CTS is low, and
// only after an examination has been created or opened since the start. The capture switch waits
// 100 ms on Timer1, so releases within that time give one still.
#pragma once

#include "platform/modemlines.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTimer;
class TpubConfig;

// [FootSwich] and [Alarm] CapBeep.
struct FootSwitchSettings {
    QString Port = QStringLiteral("COM1");
    QString Opening = QStringLiteral("open");
    QString RecordPort = QStringLiteral("COM2");
    QString OpeningRecord = QStringLiteral("open");
};
FootSwitchSettings ReadFootSwitchSettings(const TpubConfig& cfg);

// Exactly "open" (case counts).
bool IsOpenText(const QString& text);
// The port is among ports (compared as Linux names) and its opening flag is "open".
bool FootSwitchEnabled(const FootSwitchSettings& s, const QStringList& ports);
bool RecordSwitchEnabled(const FootSwitchSettings& s, const QStringList& ports);
// The switch rule on one line change: a DSR change to newDsr with the stored CTS acts only when both
// are off and an examination has been opened.
bool SwitchActs(bool storedCts, bool newDsr, int openedExamCount);

class FootSwitches : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<int()> OpenedExamCount;
        std::function<void()> Capture;      // ActCapImageExecute
        std::function<void()> ToggleRecord; // stop when a recording runs, else start
        std::function<bool()> CapBeep;      // [Alarm] CapBeep, read at each still
        std::function<void(int hz, int ms)> Tone;
    };
    using PortFactory = std::function<std::unique_ptr<sd::ModemLineSource>(const QString& device)>;

    explicit FootSwitches(Hooks hooks, QObject* parent = nullptr);
    ~FootSwitches() override;

    // The ports are made here (tests give their own) and listed by lister.
    void setPortFactory(PortFactory f) { m_factory = std::move(f); }
    void setPortLister(std::function<QStringList()> l) { m_lister = std::move(l); }
    // What every new FootSwitches starts with; empty functions restore the serial ports (tests).
    static void setDefaultPlatform(PortFactory f, std::function<QStringList()> l);
    // The serial ports of this machine as every new FootSwitches lists them.
    static QStringList ListPorts();

    // At the first showing: connects the enabled switches. A port that cannot be opened is left
    // closed; the reasons come back, one text a port.
    QStringList Open(const FootSwitchSettings& s);
    // When the window closes.
    void Close();
    // ComLed1's double click: inverts ComPort1's connection. True when it is now connected; error
    // holds the reason when it could not be opened.
    bool ToggleCapturePort(QString* error);

    sd::ModemLineSource* ComPort1() const { return m_capture.port.get(); }
    sd::ModemLineSource* ComPort2() const { return m_record.port.get(); }
    QTimer* Timer1() const { return m_timer1; }
    bool CaptureCts() const { return m_capture.cts; }

Q_SIGNALS:
    // ComPort1's CTS line, for the lamp.
    void lampChanged(bool on);

private:
    struct Switch {
        std::unique_ptr<sd::ModemLineSource> port;
        bool cts = false;
        bool dsr = false;
    };
    void makePort(Switch& sw, const QString& configured, bool capture);
    bool connectPort(Switch& sw, QString* error);
    void lineChanged(Switch& sw, bool isCts, bool on, bool capture);
    void timer1Fired();

    Hooks m_hooks;
    PortFactory m_factory;
    std::function<QStringList()> m_lister;
    Switch m_capture;
    Switch m_record;
    QTimer* m_timer1 = nullptr;
};
