/*
 * Watches the CTS and DSR inputs of a serial port and turns their levels into change signals.
 * Opening the port raises the outputs and starts a timer; each tick compares the pins with the
 * stored levels and emits only the differences. Two helpers at the end translate configured port
 * names and list the ports present.
 */
#include "platform/modemlines.h"

#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTimer>

namespace sd {

SerialModemLines::SerialModemLines(const QString& portName, QObject* parent)
    : ModemLineSource(parent), m_name(portName) {}

SerialModemLines::~SerialModemLines() {
    close();
}

bool SerialModemLines::open(QString* error) {
    // Closing first makes a second open a clean restart instead of leaking the earlier port and
    // timer.
    close();
    m_port = new QSerialPort(m_name, this);
    m_port->setBaudRate(QSerialPort::Baud9600);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite)) {
        if (error)
            *error = m_port->errorString();
        delete m_port;
        m_port = nullptr;
        return false;
    }
    m_port->setDataTerminalReady(true);
    m_port->setRequestToSend(true);
    // Both levels start as off, so the poll at the end reports a contact that is already closed as
    // a change, before open returns.
    m_cts = m_dsr = false;
    m_poll = new QTimer(this);
    m_poll->setInterval(10);
    connect(m_poll, &QTimer::timeout, this, &SerialModemLines::poll);
    m_poll->start();
    poll();
    return true;
}

void SerialModemLines::close() {
    // Closing emits no change signal, even when a line was on.
    delete m_poll;
    m_poll = nullptr;
    if (m_port)
        m_port->close();
    delete m_port;
    m_port = nullptr;
}

bool SerialModemLines::isOpen() const {
    return m_port && m_port->isOpen();
}

void SerialModemLines::poll() {
    if (!isOpen())
        return;
    const QSerialPort::PinoutSignals pins = m_port->pinoutSignals();
    const bool cts = pins.testFlag(QSerialPort::ClearToSendSignal);
    const bool dsr = pins.testFlag(QSerialPort::DataSetReadySignal);
    // CTS first: the switch's rule reads the stored CTS when DSR changes.
    if (cts != m_cts) {
        m_cts = cts;
        Q_EMIT ctsChanged(cts);
    }
    if (dsr != m_dsr) {
        m_dsr = dsr;
        Q_EMIT dsrChanged(dsr);
    }
}

QString SerialPortDeviceName(const QString& configured) {
    QString name = configured.trimmed();
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = com.match(name);
    // "COM3" gives 3 - 1 = 2, so ttyS2. "COM0" and numbers too large for an int (toInt yields 0)
    // keep their name.
    if (m.hasMatch() && m.captured(1).toInt() > 0)
        return QStringLiteral("ttyS%1").arg(m.captured(1).toInt() - 1);
    if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    return name;
}

void ListSerialPorts(QStringList& list) {
    for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts())
        if (!p.portName().isEmpty())
            list << p.portName();
}

} // namespace sd
