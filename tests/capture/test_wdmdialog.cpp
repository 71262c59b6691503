/*
 * Works the controls of the WDM settings dialog while a back end runs on a GStreamer test pattern.
 * A Rig writes WdmConfig.ini, opens the back end on it and offers both to the test, which builds
 * the dialog on that back end and finds the controls by object name. Results are read in three
 * places: the running grabber for changes that act at once, the ini file after a save, and the
 * recorded prompts for messages. The choice of a device from its stored path and index is checked
 * as a plain function, without a dialog.
 */
#include "capture/backend.h"
#include "capture/wdm/wdmbackend.h"
#include "capture/wdm/wdmdialog.h"
#include "core/pubconfig.h"
#include "platform/gst/videosurface.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

// The WDM settings dialog on the test source: the lists, the quality page, the save.
class TestWdmDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void saveWritesTheFixedRecordingValues();
    void storedSizeBeyondTheListSelectsNothing();
    void qualityPageFollowsTheSource();
    void brightnessChangesThePictureAndIsKept();
    void storedDevicePathWinsOverTheIndex();
    void deviceButtonsOnTheTestSourceSaySo();
};

namespace {

struct Rig {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    // Declared before be, so the back end that was given this panel is destroyed first.
    QWidget panel;
    std::unique_ptr<CaptureBackEnd> be;

    explicit Rig(const QByteArray& ini) {
        // Empty text writes no ini file at all, which is not the same as writing an empty one.
        if (!ini.isEmpty())
            pf.write(QStringLiteral("WdmConfig.ini"), ini);
        panel.resize(400, 300);
        panel.show();
        open();
    }
    // Also called by a test to open again on the same folder. The new back end is made before the
    // assignment destroys the old one, so the caller releases the old one first.
    void open() {
        be = MakeCaptureBackEnd(CaptureSettings{2, false, 0}, &panel);
        be->Prepare();
        be->Open();
    }
    // Throws std::bad_cast if the back end is of another type, instead of going on with a wrong
    // reference.
    WdmBackEnd& wdm() { return dynamic_cast<WdmBackEnd&>(*be); }
    // Built anew on each call; take it after the save whose values are to be read.
    TpubConfig ini() const { return TpubConfig(pf.file(QStringLiteral("WdmConfig.ini"))); }
};

// Returns null when the control is missing. The callers use the result unchecked, so the warning
// is what names the control before the test crashes.
template <class W> W* find(QWidget& dialog, const QString& name) {
    auto* w = dialog.findChild<W*>(name);
    if (!w)
        qWarning("no control %s", qPrintable(name));
    return w;
}

// Mean grey from 0 to 255 over every seventh pixel of every seventh row, leaving out the top
// quarter. For 640 x 480 the rows start at 120, which gives 52 rows of 92 samples, 4784 in all. An
// empty image gives 0 and no division by zero.
double meanGrey(const QImage& img) {
    qint64 sum = 0;
    int n = 0;
    for (int y = img.height() / 4; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 7, ++n)
            sum += qGray(img.pixel(x, y));
    return n ? double(sum) / n : 0;
}

const QByteArray kBall = "[VideoSource]\nTestSource=ball\n[VideoFormat]\nVideoSize=0\nFrameRate=25\n";

} // namespace

void TestWdmDialog::saveWritesTheFixedRecordingValues() {
    // The stored 5, 3 and 2 differ from the 0, 1 and 0 expected after the save, so values merely
    // carried over would fail.
    Rig r(kBall + "[VideoRecord]\nCompressType=5\nCompressMode=3\nRecordingSize=2\n");
    QVERIFY(r.be->IsOpen());
    TVideoSetForm_WDM dialog(r.wdm());
    auto* devices = find<QComboBox>(dialog, QStringLiteral("CBX_SysDEV"));
    QCOMPARE(devices->currentText(), QStringLiteral("测试信号 (ball)"));
    QCOMPARE(find<QComboBox>(dialog, QStringLiteral("CBX_VideoSize"))->currentText(),
             QStringLiteral("640 x 480"));
    QVERIFY(!find<QComboBox>(dialog, QStringLiteral("CBX_VideoStandard"))->isEnabled());
    QVERIFY(!find<QPushButton>(dialog, QStringLiteral("BTN_TVTuner"))->isEnabled());
    auto* renderer = find<QComboBox>(dialog, QStringLiteral("CBX_DisplayMode"));
    QCOMPARE(renderer->count(), 8);
    renderer->setCurrentIndex(3);
    find<QPushButton>(dialog, QStringLiteral("BTN_Save"))->click();
    QVERIFY(r.prompts.sawText(QStringLiteral("保存成功")));
    const TpubConfig ini = r.ini();
    // The default of -9 matches none of the expected values, so a missing key fails too.
    QCOMPARE(ini.ReadInteger(QStringLiteral("VideoRecord"), QStringLiteral("CompressType"), -9), 0);
    QCOMPARE(ini.ReadInteger(QStringLiteral("VideoRecord"), QStringLiteral("CompressMode"), -9), 1);
    QCOMPARE(ini.ReadInteger(QStringLiteral("VideoRecord"), QStringLiteral("RecordingSize"), -9), 0);
    QCOMPARE(ini.ReadInteger(QStringLiteral("VideoRecord"), QStringLiteral("Wdm_RenderIndex"), -9), 3);
    QCOMPARE(ini.ReadInteger(QStringLiteral("VideoFormat"), QStringLiteral("VideoSize"), -9), 0);
    // The pattern must survive the save; otherwise the next open would look for a device.
    QCOMPARE(ini.ReadString(QStringLiteral("VideoSource"), QStringLiteral("TestSource"), QString()),
             QStringLiteral("ball"));
    // Only the presence of these keys is checked. The names are matched letter by letter, so they
    // have to stay spelt as the save writes them.
    const std::pair<const char*, const char*> keys[] = {
        {"VideoSource", "DevIndex"},        {"VideoSource", "VideoInput"},
        {"VideoFormat", "VideoStandard"},   {"VideoRecord", "Videocompresser"},
        {"AudioRecord", "Auciocompresser"}, {"AudioRecord", "Redording"}};
    for (const auto& [section, key] : keys)
        QVERIFY2(ini.HasKey(QLatin1String(section), QLatin1String(key)), key);
}

void TestWdmDialog::storedSizeBeyondTheListSelectsNothing() {
    Rig r("[VideoSource]\nTestSource=ball\n[VideoFormat]\nVideoSize=99\n");
    QVERIFY(r.be->IsOpen());
    TVideoSetForm_WDM dialog(r.wdm());
    auto* sizes = find<QComboBox>(dialog, QStringLiteral("CBX_VideoSize"));
    QVERIFY(sizes->count() > 0);
    // 99 is past the end of the list: no entry is selected, rather than the nearest one, while the
    // back end has opened all the same.
    QCOMPARE(sizes->currentIndex(), -1);
    // Choosing one applies it at once: the source runs at that size.
    sizes->setCurrentIndex(1);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // sends it by hand. Entry 1 is 720 x 576.
    Q_EMIT sizes->activated(1);
    QVERIFY(r.wdm().grabber().isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(r.wdm().grabber().frameSize(), QSize(720, 576), 5000);
}

void TestWdmDialog::qualityPageFollowsTheSource() {
    Rig r(kBall);
    TVideoSetForm_WDM dialog(r.wdm());
    auto* bright = find<QSlider>(dialog, QStringLiteral("TB_Brightness"));
    auto* gamma = find<QSlider>(dialog, QStringLiteral("TB_Gamma"));
    QVERIFY(bright->isEnabled());
    // The slider shows the source's value times 100, so a brightness from -1 to 1 spans -100 to
    // 100, and a contrast of 1 stands at 100.
    QCOMPARE(bright->minimum(), -100);
    QCOMPARE(bright->maximum(), 100);
    QCOMPARE(find<QSlider>(dialog, QStringLiteral("TB_Contrast"))->value(), 100);
    QVERIFY(!find<QCheckBox>(dialog, QStringLiteral("CHK_BrightnessAuto"))->isEnabled());
    // What the test source lacks is shown disabled at 0 to 1.
    for (const char* key :
         {"Sharpness", "Gamma", "ColorEnable", "WhiteBalance", "BacklightCompensation", "Gain"}) {
        // Control names are built from the key: "Gamma" leads to TB_Gamma and BTN_GammaDefault.
        auto* bar = find<QSlider>(dialog, QStringLiteral("TB_") + QLatin1String(key));
        QVERIFY2(!bar->isEnabled(), key);
        QCOMPARE(bar->maximum(), 1);
        QVERIFY(
            !find<QPushButton>(dialog, QStringLiteral("BTN_%1Default").arg(QLatin1String(key)))->isEnabled());
    }
    QCOMPARE(gamma->value(), 1);
    // Without a running source nothing is available.
    find<QPushButton>(dialog, QStringLiteral("BTN_PreviewOff"))->click();
    // The dialog stays open while the source stops and starts again, and the same slider has to
    // follow both changes.
    QVERIFY(!r.wdm().grabber().isRunning());
    QVERIFY(!bright->isEnabled());
    find<QPushButton>(dialog, QStringLiteral("BTN_PreviewOn"))->click();
    QVERIFY(r.wdm().grabber().isRunning());
    QVERIFY(bright->isEnabled());
}

void TestWdmDialog::brightnessChangesThePictureAndIsKept() {
    Rig r(kBall);
    sd::GstGrabber& g = r.wdm().grabber();
    QVERIFY(g.waitForFrame(3000, 0));
    const double before = meanGrey(g.latestFrame().image);
    {
        // The dialog holds on to the back end it was built on, so this block ends its life before
        // that back end is released and replaced.
        TVideoSetForm_WDM dialog(r.wdm());
        find<QSlider>(dialog, QStringLiteral("TB_Brightness"))->setValue(60);
        // Two waits, because the first frame to arrive may have been made before the slider moved.
        QVERIFY(g.waitForFrame(3000));
        QVERIFY(g.waitForFrame(3000));
        const double after = meanGrey(g.latestFrame().image);
        QVERIFY2(after > before + 40, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        find<QPushButton>(dialog, QStringLiteral("BTN_Save"))->click();
    }
    QCOMPARE(r.ini().ReadInteger(QStringLiteral("VideoQuality"), QStringLiteral("Brightness"), 0), 60);
    // Released and opened again from the ini, so the value checked below can only come from the
    // file. It is rounded because 0.6 has no exact binary form.
    r.be->Release();
    r.open();
    QVERIFY(r.be->IsOpen());
    QCOMPARE(qRound(r.wdm().grabber().balance("brightness") * 100), 60);
}

void TestWdmDialog::storedDevicePathWinsOverTheIndex() {
    const QList<V4l2Device> devices = {{QStringLiteral("/dev/video0"), QStringLiteral("A")},
                                       {QStringLiteral("/dev/video2"), QStringLiteral("B")}};
    WdmSettings s;
    // Without a stored path the index decides, and the default settings give the first device.
    QCOMPARE(WdmDeviceIndex(s, devices), 0);
    s.DevIndex = 1;
    QCOMPARE(WdmDeviceIndex(s, devices), 1);
    s.DevIndex = 0;
    s.DevPath = QStringLiteral("/dev/video2");
    // The path leads to the second device although the index says 0, so a device is still found
    // when its place in the list changes.
    QCOMPARE(WdmDeviceIndex(s, devices), 1);
    s.DevPath = QStringLiteral("/dev/video9"); // gone: the index serves
    QCOMPARE(WdmDeviceIndex(s, devices), 0);
    s.DevIndex = 5;
    // The path is still the missing one and index 5 is beyond the two devices: the answer is -1,
    // not the last device.
    QCOMPARE(WdmDeviceIndex(s, devices), -1);
}

void TestWdmDialog::deviceButtonsOnTheTestSourceSaySo() {
    Rig r(kBall);
    QVERIFY(r.be->IsOpen());
    TVideoSetForm_WDM dialog(r.wdm());
    for (const char* b : {"BTN_Setting", "BTN_DevProperty"})
        find<QPushButton>(dialog, QString::fromLatin1(b))->click();
    // The whole list is compared: one message for each click, in the order of the clicks, and none
    // from opening the source or the dialog.
    QCOMPARE(r.prompts.texts(), QStringList({QStringLiteral("当前视频源没有“设置”可调整的项目。"),
                                             QStringLiteral("当前视频源没有“设备视频属性”可调整的项目。")}));
    QVERIFY(!find<QPushButton>(dialog, QStringLiteral("BTN_TVTuner"))->isEnabled());
}

QTEST_MAIN(TestWdmDialog)
#include "test_wdmdialog.moc"
