// The WDM card's device pages on a fake V4L2 device: each kind of control shown and set, a set the
// driver refuses, the tuner in both frequency units, the frame rate, and a source without pages.
#include "capture/wdm/v4l2pages.h"
#include "capture/wdm/wdmpages.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include <linux/videodev2.h>

namespace {

// Stands in for the card: the getters answer from the public fields a test fills in, and the
// setters append what they were given to lists the test compares afterwards. The lists keep
// repeats, so an exact comparison also catches a page that sets something twice.
class FakeDevice : public V4l2Access {
public:
    QList<V4l2ExtControl> controls;
    QMap<quint32, qint64> values;
    QList<quint32> refused;
    QList<QPair<quint32, qint64>> sets;
    bool hasTuner = true;
    V4l2TunerState tuner;
    QList<quint32> frequencies, audioModes;
    V4l2DeviceFacts facts;
    QList<V4l2Fraction> intervals;

    QList<V4l2ExtControl> Controls() override { return controls; }
    // The attempt is recorded before the refusal check, so a refused set still appears in sets
    // while values keeps the old number. A refusal writes through error, so whoever sets an id
    // listed in refused must pass a valid pointer.
    bool SetControl(quint32 id, qint64 value, QString* error) override {
        sets << qMakePair(id, value);
        if (refused.contains(id)) {
            *error = QStringLiteral("驱动拒绝设置: Invalid argument");
            return false;
        }
        values[id] = value;
        return true;
    }
    // Reads values, not the value field of the entries in controls. An id never seeded or
    // successfully set reads as 0.
    qint64 ControlValue(quint32 id) override { return values.value(id); }
    // With no tuner, out is left untouched, so only the return value tells the caller whether it
    // was filled.
    bool Tuner(V4l2TunerState* out) override {
        if (hasTuner)
            *out = tuner;
        return hasTuner;
    }
    // Records the raw tuner units and leaves tuner.frequency as it was, so a later Tuner() call
    // still reports the starting frequency.
    bool SetFrequency(quint32 units, QString*) override {
        frequencies << units;
        return true;
    }
    bool SetAudioMode(quint32 mode, QString*) override {
        audioModes << mode;
        return true;
    }
    V4l2DeviceFacts Facts() override { return facts; }
    bool SetFrameInterval(const V4l2Fraction& i, QString*) override {
        intervals << i;
        return true;
    }
};

// The range is 0 to 100 except for a Boolean, which gets 0 to 1. Only a Menu gets items, three of
// them with values 0 to 2. The value is not checked against the range.
V4l2ExtControl control(quint32 id, const char* name, V4l2ExtControl::Kind kind, qint64 value,
                       bool inactive = false) {
    V4l2ExtControl c;
    c.id = id;
    c.name = QString::fromUtf8(name);
    c.kind = kind;
    c.minimum = 0;
    c.maximum = kind == V4l2ExtControl::Boolean ? 1 : 100;
    c.value = value;
    c.inactive = inactive;
    if (kind == V4l2ExtControl::Menu)
        c.items = {{0, QStringLiteral("50 Hz")}, {1, QStringLiteral("60 Hz")}, {2, QStringLiteral("自动")}};
    return c;
}

// The object name a control's widget is looked up by: the id in decimal after "Ctl_", so id 5
// gives "Ctl_5". The label beside a slider adds "_Value" to it.
QString name(quint32 id) {
    return QStringLiteral("Ctl_%1").arg(id);
}

} // namespace

class TestWdmPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachControlKindIsShownAndSet_data();
    void eachControlKindIsShownAndSet();
    void refusedSetShowsTheDriversValue();
    void settingsPageLeavesOutTheQualityControls();
    void tunerInBothUnits_data();
    void tunerInBothUnits();
    void chosenFrameRateIsSetAndRestartsTheVideo();
    void sourceWithoutPagesSaysSo_data();
    void sourceWithoutPagesSaysSo();
};

void TestWdmPages::eachControlKindIsShownAndSet_data() {
    // The kind travels as an int and is cast back in the test, so the enum needs no metatype
    // declaration for the data table.
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("set");
    QTest::newRow("integer as a slider") << int(V4l2ExtControl::Integer) << qint64(70);
    QTest::newRow("Boolean as a check box") << int(V4l2ExtControl::Boolean) << qint64(1);
    QTest::newRow("menu as a list") << int(V4l2ExtControl::Menu) << qint64(2);
    QTest::newRow("button") << int(V4l2ExtControl::Button) << qint64(1);
}

void TestWdmPages::eachControlKindIsShownAndSet() {
    QFETCH(int, kind);
    QFETCH(qint64, set);
    sdtest::ScriptedPrompts prompts;
    FakeDevice dev;
    // One id serves all four rows, since the kind comes from the fake entry and not from the id.
    // The inactive twin takes the next id so that its widget has a name of its own.
    const quint32 id = V4L2_CID_POWER_LINE_FREQUENCY;
    dev.controls = {control(id, "电源频率", V4l2ExtControl::Kind(kind), 0),
                    control(id + 1, "停用的", V4l2ExtControl::Kind(kind), 0, true)};
    TWdmControlsPage page(dev, dev.controls);
    QWidget* w = page.findChild<QWidget*>(name(id));
    QVERIFY(w);
    QVERIFY(w->isEnabled());
    // An inactive control must still get a widget, only a disabled one; findChild would return
    // null if the page left it out.
    QVERIFY(!page.findChild<QWidget*>(name(id + 1))->isEnabled());
    if (auto* s = qobject_cast<QSlider*>(w)) {
        QCOMPARE(s->maximum(), 100);
        // QSlider signals only a real change. The control starts at 0, so moving to 70 gives one
        // set.
        s->setValue(int(set));
    } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
        b->click();
    } else if (auto* m = qobject_cast<QComboBox*>(w)) {
        QCOMPARE(m->count(), 3);
        QCOMPARE(m->itemText(2), QStringLiteral("自动"));
        m->setCurrentIndex(2);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so the test emits it by hand. A page that also acted on the index change would record
        // two sets and fail the comparison below.
        Q_EMIT m->activated(2);
    } else {
        auto* p = qobject_cast<QPushButton*>(w);
        QVERIFY(p);
        QCOMPARE(p->text(), QStringLiteral("电源频率"));
        p->click();
    }
    // Exactly one set, for the active id: building the page must write nothing, and neither may
    // the inactive control.
    QCOMPARE(dev.sets, (QList<QPair<quint32, qint64>>{{id, set}}));
    QVERIFY(prompts.shown.isEmpty());
}

void TestWdmPages::refusedSetShowsTheDriversValue() {
    sdtest::ScriptedPrompts prompts;
    FakeDevice dev;
    const quint32 id = V4L2_CID_EXPOSURE_ABSOLUTE;
    dev.controls = {control(id, "曝光", V4l2ExtControl::Integer, 30)};
    // Seeds what the driver reports on reading back. Without it ControlValue would answer 0, and
    // the slider could not be expected to return to 30.
    dev.values[id] = 30;
    dev.refused = {id};
    TWdmControlsPage page(dev, dev.controls);
    auto* s = page.findChild<QSlider*>(name(id));
    s->setValue(80);
    QVERIFY(prompts.sawText(QStringLiteral("驱动拒绝设置: Invalid argument")));
    // The slider was moved to 80 and the driver kept 30, so both the slider and its label must go
    // back to 30.
    QCOMPARE(s->value(), 30);
    QCOMPARE(page.findChild<QLabel*>(name(id) + QStringLiteral("_Value"))->text(), QStringLiteral("30"));
}

void TestWdmPages::settingsPageLeavesOutTheQualityControls() {
    sdtest::ScriptedPrompts prompts;
    FakeDevice dev;
    // Only the quality page's controls: nothing for "设置".
    dev.controls = {control(V4L2_CID_BRIGHTNESS, "亮度", V4l2ExtControl::Integer, 1),
                    control(V4L2_CID_AUTOGAIN, "自动增益", V4l2ExtControl::Boolean, 0)};
    ShowWdmDevicePage(QStringLiteral("设置"), &dev, {}, nullptr);
    QVERIFY(prompts.sawText(QStringLiteral("当前视频源没有“设置”可调整的项目。")));
}

void TestWdmPages::tunerInBothUnits_data() {
    QTest::addColumn<bool>("low");
    QTest::addColumn<quint32>("frequency"); // 175.25 MHz in the tuner's units
    QTest::addColumn<quint32>("chosen");    // 183.25 MHz
    // 175.25 MHz / 62.5 kHz = 2804 and 183.25 MHz / 62.5 kHz = 2932; in 62.5 Hz steps each number
    // is a thousand times larger.
    QTest::newRow("62.5 kHz") << false << quint32(2804) << quint32(2932);
    QTest::newRow("62.5 Hz") << true << quint32(2804000) << quint32(2932000);
}

void TestWdmPages::tunerInBothUnits() {
    QFETCH(bool, low);
    QFETCH(quint32, frequency);
    QFETCH(quint32, chosen);
    sdtest::ScriptedPrompts prompts;
    FakeDevice dev;
    dev.tuner.name = QStringLiteral("Television");
    dev.tuner.lowUnits = low;
    // The range is in the same units as the frequency: 44 MHz is 704 in 62.5 kHz steps and 704000
    // in 62.5 Hz steps. The label must read the same in both rows.
    dev.tuner.rangeLow = TunerUnits(44.0, low);
    dev.tuner.rangeHigh = TunerUnits(958.0, low);
    dev.tuner.frequency = frequency;
    dev.tuner.signal = 65535;
    dev.tuner.audioMode = 1;
    TWdmTunerPage page(dev, dev.tuner);
    QCOMPARE(page.findChild<QLabel*>(QStringLiteral("LBL_TunerName"))->text(), QStringLiteral("Television"));
    QCOMPARE(page.findChild<QLabel*>(QStringLiteral("LBL_TunerRange"))->text(),
             QStringLiteral("44.000 - 958.000 MHz"));
    auto* f = page.findChild<QDoubleSpinBox*>(QStringLiteral("Edt_Frequency"));
    QCOMPARE(f->value(), 175.25);
    f->setValue(183.25);
    page.findChild<QPushButton*>(QStringLiteral("BTN_SetFrequency"))->click();
    // One entry only: typing the new value sends nothing, the button does.
    QCOMPARE(dev.frequencies, QList<quint32>{chosen});
    auto* audio = page.findChild<QComboBox*>(QStringLiteral("CBX_AudioMode"));
    QCOMPARE(audio->currentText(), QStringLiteral("立体声"));
    // The signal is emitted without moving the current index, so the mode sent has to follow the
    // signal's argument, not the stereo entry still selected.
    Q_EMIT audio->activated(0);
    QCOMPARE(dev.audioModes, QList<quint32>{0});
}

void TestWdmPages::chosenFrameRateIsSetAndRestartsTheVideo() {
    sdtest::ScriptedPrompts prompts;
    FakeDevice dev;
    dev.facts.driver = QStringLiteral("uvcvideo");
    dev.facts.card = QStringLiteral("内镜摄像机");
    dev.facts.capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    dev.facts.input = QStringLiteral("Camera 1");
    dev.facts.inputStatus = V4L2_IN_ST_NO_SIGNAL;
    dev.facts.size = QSize(1920, 1080);
    dev.facts.formats = {{QStringLiteral("YUYV"), QStringLiteral("YUYV 4:2:2"), {{1, 30}, {1, 15}}},
                         {QStringLiteral("MJPG"), QStringLiteral("Motion-JPEG"), {{1, 60}, {1, 30}}}};
    dev.facts.interval = {1, 30};
    // Declared before the page because the callback holds a reference to it.
    int restarts = 0;
    TWdmDevicePage page(dev, dev.facts, [&] { ++restarts; });
    QCOMPARE(page.findChild<QLabel*>(QStringLiteral("LBL_Caps"))->text(),
             QStringLiteral("视频捕获, 流式 I/O"));
    QCOMPARE(page.findChild<QLabel*>(QStringLiteral("LBL_Input"))->text(),
             QStringLiteral("Camera 1 (无信号)"));
    QVERIFY(page.findChild<QLabel*>(QStringLiteral("LBL_Formats"))->text().contains(QStringLiteral("MJPG")));
    auto* rates = page.findChild<QComboBox*>(QStringLiteral("CBX_FrameRate"));
    // The formats list four intervals, but 1/30 appears in both, which leaves 30, 15 and 60 to
    // choose from.
    QCOMPARE(rates->count(), 3);
    QCOMPARE(rates->currentText(), QStringLiteral("30.000 帧/秒"));
    Q_EMIT rates->activated(rates->findText(QStringLiteral("60.000 帧/秒")));
    // The interval goes to the device as seconds per frame, so 60 frames per second is 1/60.
    QCOMPARE(dev.intervals, (QList<V4l2Fraction>{{1, 60}}));
    QCOMPARE(restarts, 1);
}

void TestWdmPages::sourceWithoutPagesSaysSo_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("settings") << "设置";
    QTest::newRow("tuner") << "TV Tuner";
    QTest::newRow("properties") << "设备视频属性";
}

void TestWdmPages::sourceWithoutPagesSaysSo() {
    QFETCH(QString, button);
    sdtest::ScriptedPrompts prompts;
    // The test source has no device to ask.
    ShowWdmDevicePage(button, nullptr, {}, nullptr);
    QVERIFY(prompts.sawText(QStringLiteral("当前视频源没有“%1”可调整的项目。").arg(button)));
    // A device without a tuner says the same for its tuner page.
    if (button == QStringLiteral("TV Tuner")) {
        FakeDevice dev;
        dev.hasTuner = false;
        // The next call must show the same text as the one before; without clearing, the earlier
        // prompt would satisfy the check.
        prompts.shown.clear();
        ShowWdmDevicePage(button, &dev, {}, nullptr);
        QVERIFY(prompts.sawText(QStringLiteral("当前视频源没有“TV Tuner”可调整的项目。")));
    }
}

// The pages are widgets, so this needs the QApplication that QTEST_MAIN creates.
QTEST_MAIN(TestWdmPages)
#include "test_wdmpages.moc"
