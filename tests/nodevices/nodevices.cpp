#include "nodevices.h"

#include "patients/handover.h"
#include "platform/tones.h"
#include "platform/windowmessages.h"
#include "shell/mainwindow/footswitch.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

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
    // The window-message sockets of a test program live in a folder of its own, so that no test
    // reaches (or takes over) the sockets of a workstation or companion program running here.
    static QTemporaryDir messages(QDir::tempPath() + QStringLiteral("/scopedesk-test-messages-XXXXXX"));
    sd::SetWindowMessageFolder(messages.path());
    // The same for the hand-over store in the user's configuration folder.
    static QTemporaryDir handOver(QDir::tempPath() + QStringLiteral("/scopedesk-test-handover-XXXXXX"));
    SetHandOverFolder(handOver.path());
}

} // namespace

namespace sdtest {

void UseNoDevices() {
    FootSwitches::setDefaultPlatform([](const QString& d) { return std::make_unique<InertLines>(d); },
                                     [] { return QStringList(); });
}

} // namespace sdtest

Q_COREAPP_STARTUP_FUNCTION(installAtStart)
