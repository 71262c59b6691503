/*
 * Checks the foot switches without serial hardware: FootSwitches gets its ports from a factory
 * that makes FakeLines, whose CTS and DSR changes the test sends by hand. A Rig joins the two and
 * supplies hooks that count stills and note recordings and tones. A line change goes in through
 * capture() or record(); a still then comes from Timer1, so the test has to call settle() before
 * it counts, while the record switch acts at once. The rules for the settings and the lines are
 * also checked directly, through the free functions.
 */
#include "shell/mainwindow/footswitch.h"

#include "core/pubconfig.h"
#include "testsupport.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <QtTest>

namespace {

// A port whose lines the test sets; it can refuse to open.
class FakeLines : public sd::ModemLineSource {
public:
    explicit FakeLines(QString name, bool failOpen) : m_name(std::move(name)), m_fail(failOpen) {}
    // On failure the reason goes to *error, which must not be null, and the port stays closed.
    // FootSwitches::Open puts the port's name before this text in its list of failures.
    bool open(QString* error) override {
        if (m_fail) {
            *error = QStringLiteral("Permission denied");
            return false;
        }
        m_open = true;
        return true;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    QString portName() const override { return m_name; }
    // The signals go out whether or not the port is open, so a test decides by itself when a line
    // moves.
    void cts(bool on) { Q_EMIT ctsChanged(on); }
    void dsr(bool on) { Q_EMIT dsrChanged(on); }

private:
    QString m_name;
    bool m_fail;
    bool m_open = false;
};

struct Rig {
    // switches is the last member, so everything the hooks and lambdas reach through this is
    // already built when makeHooks() runs, and is still there while switches is destroyed. Moving
    // it up would break both.
    Rig() : switches(makeHooks()) {
        switches.setPortLister([this] { return listed; });
        // failing is looked up when the port is made, not when it is opened, so a test has to fill
        // it before Open().
        switches.setPortFactory([this](const QString& device) {
            made << device;
            return std::make_unique<FakeLines>(device, failing.contains(device));
        });
    }
    FootSwitches::Hooks makeHooks() {
        FootSwitches::Hooks h;
        // The hooks read the rig's members at the time of the call, so a test can change opened or
        // beep after the rig is built.
        h.OpenedExamCount = [this] { return opened; };
        h.Capture = [this] { ++stills; };
        h.ToggleRecord = [this] {
            // The state flips after the note is made: the first call notes "start", the second
            // "stop".
            records << (recording ? "stop" : "start");
            recording = !recording;
        };
        h.CapBeep = [this] { return beep; };
        // Frequency and length go into one flat list, so one tone adds two entries.
        h.Tone = [this](int hz, int ms) { tones << hz << ms; };
        return h;
    }
    // The cast holds because the rig's factory makes nothing but FakeLines.
    FakeLines* capture() { return static_cast<FakeLines*>(switches.ComPort1()); }
    FakeLines* record() { return static_cast<FakeLines*>(switches.ComPort2()); }
    // A press and release of a switch wired between DTR and DSR only.
    static void pressAndRelease(FakeLines* p) {
        // DSR rises with the press and falls with the release. The fall is what acts; CTS is left
        // as it was.
        p->dsr(true);
        p->dsr(false);
    }
    // Past Timer1's 100 ms, and until it has fired: on a loaded machine the wait alone can end first.
    void settle() {
        // The fixed wait also gives a still that must not come the time to show up. The loop after
        // it ends at 5 seconds, so a timer that goes on running cannot hang the test.
        QTest::qWait(160);
        QDeadlineTimer deadline(5000);
        while (switches.Timer1()->isActive() && !deadline.hasExpired())
            QTest::qWait(10);
    }

    // With default settings the capture switch takes ttyS0 and the record switch ttyS1, as
    // recordSwitchStartsThenStops checks.
    QStringList listed{"ttyS0", "ttyS1"};
    QStringList failing;
    QStringList made;
    int opened = 1;
    int stills = 0;
    bool beep = false;
    bool recording = false;
    QStringList records;
    QList<int> tones;
    FootSwitches switches;
};

} // namespace

class TestFootSwitch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void settingsDecideWhichSwitchesOpen_data();
    void settingsDecideWhichSwitchesOpen();
    void lineRule_data();
    void lineRule();
    void releasesWithinTimer1GiveOneStill();
    void recordSwitchStartsThenStops();
    void portThatFailsIsReportedAndTheOtherOpens();
    void lampFollowsCtsAndTogglesThePort();
};

void TestFootSwitch::settingsDecideWhichSwitchesOpen_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("migrated COM1") << "COM1"
                                   << "open" << true;
    QTest::newRow("linux name") << "ttyS1"
                                << "open" << true;
    QTest::newRow("device path") << "/dev/ttyS0"
                                 << "open" << true;
    // COM5 stands for ttyS4 by the rule of one less, and that is not among the two ports offered.
    QTest::newRow("not listed") << "COM5"
                                << "open" << false;
    QTest::newRow("flag case counts") << "COM1"
                                      << "Open" << false;
    QTest::newRow("flag closed") << "COM1"
                                 << "close" << false;
    QTest::newRow("empty port") << ""
                                << "open" << false;
}

void TestFootSwitch::settingsDecideWhichSwitchesOpen() {
    QFETCH(QString, port);
    QFETCH(QString, opening);
    QFETCH(bool, enabled);
    FootSwitchSettings s;
    // Both switches get the same port and flag, so one row of the table checks both functions.
    s.Port = s.RecordPort = port;
    s.Opening = s.OpeningRecord = opening;
    const QStringList ports{"ttyS0", "ttyS1"};
    QCOMPARE(FootSwitchEnabled(s, ports), enabled);
    QCOMPARE(RecordSwitchEnabled(s, ports), enabled);
    // The number goes down by one: COM1 is ttyS0 and COM12 is ttyS11. The two digits show that the
    // whole number is read.
    QCOMPARE(sd::SerialPortDeviceName(QStringLiteral("COM12")), QStringLiteral("ttyS11"));
}

void TestFootSwitch::lineRule_data() {
    QTest::addColumn<bool>("cts");
    QTest::addColumn<bool>("dsr");
    QTest::addColumn<int>("opened");
    QTest::addColumn<int>("stills");
    QTest::newRow("release, CTS low") << false << false << 1 << 1;
    QTest::newRow("press, CTS low") << false << true << 1 << 0;
    QTest::newRow("release, CTS held high") << true << false << 1 << 0;
    QTest::newRow("press, CTS high") << true << true << 1 << 0;
    QTest::newRow("release before any examination") << false << false << 0 << 0;
}

void TestFootSwitch::lineRule() {
    QFETCH(bool, cts);
    QFETCH(bool, dsr);
    QFETCH(int, opened);
    QFETCH(int, stills);
    // The same row is checked twice, first on the bare rule and then through a port, the timer and
    // the hook.
    QCOMPARE(SwitchActs(cts, dsr, opened), stills == 1);

    Rig rig;
    rig.opened = opened;
    QVERIFY(rig.switches.Open(FootSwitchSettings()).isEmpty());
    // CTS goes first, because the DSR change is judged by the state CTS has at that moment.
    rig.capture()->cts(cts);
    rig.capture()->dsr(dsr);
    // The still waits 100 ms on Timer1, not in the line handler.
    QCOMPARE(rig.stills, 0);
    rig.settle();
    QCOMPARE(rig.stills, stills);
}

void TestFootSwitch::releasesWithinTimer1GiveOneStill() {
    Rig rig;
    rig.beep = true;
    QVERIFY(rig.switches.Open(FootSwitchSettings()).isEmpty());
    Rig::pressAndRelease(rig.capture());
    // Lets waiting events run without letting 100 ms pass, so Timer1 is still running when the
    // second release arrives.
    QCoreApplication::processEvents(); // the second release comes well within Timer1
    Rig::pressAndRelease(rig.capture());
    QVERIFY(rig.switches.Timer1()->isActive());
    rig.settle();
    QCOMPARE(rig.stills, 1);
    // One tone for two releases: it belongs to the still, not to the release.
    QCOMPARE(rig.tones, (QList<int>{2100, 300}));
    // A release after the wait is a new still.
    Rig::pressAndRelease(rig.capture());
    rig.settle();
    QCOMPARE(rig.stills, 2);
}

void TestFootSwitch::recordSwitchStartsThenStops() {
    Rig rig;
    QVERIFY(rig.switches.Open(FootSwitchSettings()).isEmpty());
    QCOMPARE(rig.made, (QStringList{"ttyS0", "ttyS1"}));
    Rig::pressAndRelease(rig.record());
    // No wait is needed between the two: the record switch does not go through Timer1, so quick
    // releases are not merged into one.
    Rig::pressAndRelease(rig.record());
    QCOMPARE(rig.records, (QStringList{"start", "stop"}));
    rig.settle();
    QCOMPARE(rig.stills, 0); // the record switch never takes a still
}

void TestFootSwitch::portThatFailsIsReportedAndTheOtherOpens() {
    Rig rig;
    rig.failing = QStringList{"ttyS0"};
    const QStringList failures = rig.switches.Open(FootSwitchSettings());
    // The list holds just the port that failed; the record port is opened after that failure all
    // the same.
    QCOMPARE(failures, QStringList{"ttyS0: Permission denied"});
    QVERIFY(!rig.capture()->isOpen());
    QVERIFY(rig.record()->isOpen());
    Rig::pressAndRelease(rig.record());
    QCOMPARE(rig.records, QStringList{"start"});
}

void TestFootSwitch::lampFollowsCtsAndTogglesThePort() {
    Rig rig;
    FootSwitchSettings s;
    s.Opening = QStringLiteral("close");
    // A switch turned off in the settings is no failure, so the list stays empty. Its port object
    // exists nevertheless and can be opened later by ToggleCapturePort.
    QVERIFY(rig.switches.Open(s).isEmpty());
    QVERIFY(!rig.capture()->isOpen());
    QSignalSpy lamp(&rig.switches, &FootSwitches::lampChanged);
    QString error;
    QVERIFY(rig.switches.ToggleCapturePort(&error));
    rig.capture()->cts(true);
    QCOMPARE(lamp.count(), 1);
    QVERIFY(rig.switches.CaptureCts());
    // The false here comes with a closed port and the true above with an open one: the result
    // gives the state after the toggle.
    QVERIFY(!rig.switches.ToggleCapturePort(&error));
    QVERIFY(!rig.capture()->isOpen());
}

QTEST_MAIN(TestFootSwitch)
#include "test_footswitch.moc"
