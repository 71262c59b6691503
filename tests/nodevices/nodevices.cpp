#include "nodevices.h"

#include "platform/tones.h"
#include "shell/footswitch.h"

#include <QCoreApplication>

namespace {

// A port that opens and never changes a line.
class InertLines : public sd::ModemLineSource {
public:
    explicit InertLines(const QString& name) : m_name(name) {}
    bool open(QString*) override { return m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    QString portName() const override { return m_name; }

private:
    QString m_name;
    bool m_open = false;
};

class SilentTones : public sd::ToneSink {
public:
    void play(const QList<sd::Tone>&) override {}
    bool playSound(const QString&, int) override { return false; }
};

void installAtStart() {
    static SilentTones silent;
    sd::setTones(&silent);
    sdtest::UseNoDevices();
}

} // namespace

namespace sdtest {

void UseNoDevices() {
    FootSwitches::setDefaultPlatform([](const QString& d) { return std::make_unique<InertLines>(d); },
                                     [] { return QStringList(); });
}

} // namespace sdtest

Q_COREAPP_STARTUP_FUNCTION(installAtStart)
