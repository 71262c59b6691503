/*
 * Carries out the dialog's choices on the card: a setter writes into the card's own WdmSettings,
 * then restarts the live video or selects on the device where the choice calls for it. Queries
 * first ask whether a test source is set and otherwise look up the device path from the same
 * settings, so they follow the latest choice. The device list is taken once, at construction, and
 * list positions refer to that snapshot. Nothing reaches WdmConfig.ini until Save.
 */
#include "capture/wdm/wdmkit.h"

#include "capture/wdm/wdmbackend.h"
#include "core/daylog.h"
#include "core/pubconfig.h"
#include "platform/gst/videosurface.h"

#include <gst/gst.h>

namespace {
QString sizeText(const QSize& s) {
    return QStringLiteral("%1 x %2").arg(s.width()).arg(s.height());
}
QString configFile() {
    return AppDir() + QStringLiteral("/WdmConfig.ini");
}
} // namespace

// A test source is adjusted through the grabber, a device through its path. The devices are listed
// anew on each call, and an empty path is passed on when none matches.
std::unique_ptr<WdmQualityControls> WdmBackEnd::QualityControls() {
    if (!m_config.TestSource.isEmpty())
        return MakeBalanceQuality(m_grabber);
    const QList<V4l2Device> devices = V4l2CaptureDevices();
    const int i = WdmDeviceIndex(m_config, devices);
    return MakeV4l2Quality(i >= 0 ? devices.at(i).path : QString());
}

// The pattern is copied because SetDevice clears TestSource when a device is chosen; the copy lets
// the operator switch back.
WdmGrabberKit::WdmGrabberKit(WdmBackEnd& card)
    : m_card(card), m_devices(V4l2CaptureDevices()), m_testPattern(card.config().TestSource) {}

const WdmSettings& WdmGrabberKit::Config() const {
    return m_card.config();
}

bool WdmGrabberKit::isTestSource() const {
    return !m_card.config().TestSource.isEmpty();
}

QString WdmGrabberKit::devicePath() const {
    const int i = isTestSource() ? -1 : WdmDeviceIndex(m_card.config(), m_devices);
    return i >= 0 ? m_devices.at(i).path : QString();
}

std::unique_ptr<V4l2Access> WdmGrabberKit::DeviceAccess() const {
    return isTestSource() ? nullptr : OpenV4l2Access(devicePath());
}

QStringList WdmGrabberKit::Devices() const {
    QStringList out;
    for (const V4l2Device& d : m_devices)
        out << QStringLiteral("%1 (%2)").arg(d.name, d.path);
    if (!m_testPattern.isEmpty())
        out << QStringLiteral("测试信号 (%1)").arg(m_testPattern);
    return out;
}

int WdmGrabberKit::CurrentDevice() const {
    // The test source sits just behind the devices: with two devices it has index 2, the same
    // place SetDevice expects it.
    if (isTestSource())
        return int(m_devices.size());
    return WdmDeviceIndex(m_card.config(), m_devices);
}

QStringList WdmGrabberKit::Sizes() const {
    QStringList out;
    const QList<QSize> sizes = isTestSource() ? WdmTestSourceSizes() : V4l2FrameSizes(devicePath());
    for (const QSize& s : sizes)
        out << sizeText(s);
    return out;
}

QStringList WdmGrabberKit::Inputs() const {
    if (isTestSource())
        return {QStringLiteral("测试信号")};
    return V4l2Inputs(devicePath());
}

bool WdmGrabberKit::HasTuner() const {
    return !isTestSource() && V4l2HasTuner(devicePath());
}

bool WdmGrabberKit::SupportsStandards() const {
    return !Standards().isEmpty();
}

QStringList WdmGrabberKit::Standards() const {
    return isTestSource() ? QStringList() : V4l2Standards(devicePath());
}

QStringList WdmGrabberKit::Compressors() const {
    QStringList out;
    for (const char* name : {"x264enc", "avenc_mpeg4", "avenc_wmv2", "jpegenc", "vp8enc"})
        if (GstElementFactory* f = gst_element_factory_find(name)) {
            out << QString::fromUtf8(gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_LONGNAME));
            // The find call returned a reference that must be released; the name has already been
            // copied into the QString.
            gst_object_unref(f);
        }
    return out;
}

const QStringList& WdmGrabberKit::Renderers() {
    static const QStringList names = {QStringLiteral("Auto select"),
                                      QStringLiteral("EVR"),
                                      QStringLiteral("VMR9"),
                                      QStringLiteral("VMR7"),
                                      QStringLiteral("Standard"),
                                      QStringLiteral("Overlay"),
                                      QStringLiteral("Recording Priority"),
                                      QStringLiteral("None (saves cpu)")};
    return names;
}

// True means nothing is left to do now, which includes video that is not running. False means the
// choice waits because of a recording, or the source did not come up again.
bool WdmGrabberKit::restart() {
    // A device that is not showing (preview off, demo mode) takes the choice at its next start.
    if (!m_card.grabber().isRunning())
        return true;
    if (m_card.IsRecording()) {
        DayLogWrite(QStringLiteral("录像中, 视频设置在录像结束后的下次启动时生效"));
        return false;
    }
    m_card.Open();
    // Open returns nothing, so success is read from the grabber.
    return m_card.grabber().isRunning();
}

bool WdmGrabberKit::SetDevice(int index) {
    WdmSettings& s = m_card.config();
    // With two devices, 0 and 1 are accepted, and 2 only when there is a test pattern. A refused
    // index changes no setting.
    if (index < 0 || index > m_devices.size() || (index == m_devices.size() && m_testPattern.isEmpty()))
        return false;
    if (index == m_devices.size()) {
        s.TestSource = m_testPattern;
    } else {
        // TestSource must be cleared, since a pattern takes precedence over a device. The path is
        // set along with the index because WdmDeviceIndex would otherwise still follow the old
        // path.
        s.TestSource.clear();
        s.DevIndex = index;
        s.DevPath = m_devices.at(index).path;
    }
    return restart();
}

bool WdmGrabberKit::SetSize(int index) {
    m_card.config().VideoSize = index;
    return restart();
}

bool WdmGrabberKit::SetInput(int index) {
    m_card.config().VideoInput = index;
    // Selected on the device without a restart; the -1 fills the place of the standard. A test
    // source has no inputs to switch, so storing the index is enough.
    return isTestSource() || V4l2Select(devicePath(), index, -1);
}

bool WdmGrabberKit::SetStandard(int index) {
    m_card.config().VideoStandard = index;
    return isTestSource() || V4l2Select(devicePath(), -1, index);
}

void WdmGrabberKit::SetCompressor(int index) {
    m_card.config().Videocompresser = index;
}

void WdmGrabberKit::SetRenderer(int index) {
    m_card.config().RenderIndex = index;
}

WdmQuality WdmGrabberKit::Property(int index) const {
    // A new controls object is made for each call, so the answer fits the source chosen last.
    return m_card.QualityControls()->get(index);
}

bool WdmGrabberKit::SetProperty(int index, bool automatic, int value) {
    return m_card.QualityControls()->set(index, automatic, value);
}

bool WdmGrabberKit::StartPreview() {
    if (m_card.grabber().isRunning())
        return true;
    m_card.Open();
    return m_card.grabber().isRunning();
}

void WdmGrabberKit::StopPreview() {
    // The recording is ended before the grabber that feeds it is stopped.
    if (m_card.IsRecording())
        m_card.StopRecording();
    m_card.grabber().stop();
}

bool WdmGrabberKit::PreviewRunning() const {
    return m_card.grabber().isRunning();
}

bool WdmGrabberKit::Recording() const {
    return m_card.IsRecording();
}

void WdmGrabberKit::Save(int device, int size, int input, int standard, int renderer) {
    WdmSettings& s = m_card.config();
    // The test source's index equals the list size and fails this check, as does -1, so the last
    // real device stays stored.
    if (device >= 0 && device < m_devices.size()) {
        s.DevIndex = device;
        s.DevPath = m_devices.at(device).path;
    }
    s.VideoSize = size;
    s.VideoInput = input;
    s.VideoStandard = standard;
    s.CompressType = 0;
    s.CompressMode = 1;
    s.RecordingSize = 0;
    s.RenderIndex = renderer;
    // If this throws, the quality values are not written, but the card already holds the new
    // settings.
    SaveWdmConfig(configFile(), s);
    // Quality values are written only while the video runs; otherwise that part of the file is
    // left alone.
    if (m_card.grabber().isRunning())
        SaveWdmQuality(configFile(), *m_card.QualityControls());
}
