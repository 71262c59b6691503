// The modem-status inputs of a serial port, for the foot switches: a switch is a contact between
// the port's outputs (DTR and RTS, raised) and its DSR and CTS inputs. The serial port has no signal
// for line changes, so the serial source polls the lines; tests give the switches their own source.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QSerialPort;
class QTimer;

namespace sd {

class ModemLineSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Opens the port; false with the reason when it cannot be opened.
    virtual bool open(QString* error) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual QString portName() const = 0;

Q_SIGNALS:
    // Each change of a line, on the user-interface thread.
    void ctsChanged(bool on);
    void dsrChanged(bool on);
};

// A serial port at 9600 8N1 with DTR and RTS raised, its lines read every 10 ms. The driver's
// hardware flow control is left off: it would drive RTS itself, and Linux has no DSR flow control.
class SerialModemLines : public ModemLineSource {
    Q_OBJECT
public:
    explicit SerialModemLines(const QString& portName, QObject* parent = nullptr);
    ~SerialModemLines() override;
    bool open(QString* error) override;
    void close() override;
    bool isOpen() const override;
    QString portName() const override { return m_name; }

private:
    void poll();
    QString m_name;
    QSerialPort* m_port = nullptr;
    QTimer* m_poll = nullptr;
    bool m_cts = false;
    bool m_dsr = false;
};

// The Linux name of a configured port: "COM3" (settings carried over from the old stations) is
// ttyS2, "/dev/ttyUSB0" is ttyUSB0, any other name stays as it is (trimmed).
QString SerialPortDeviceName(const QString& configured);

// The serial ports of this machine (ttyS0, ttyUSB0, ...), appended to list.
void ListSerialPorts(QStringList& list);

} // namespace sd
