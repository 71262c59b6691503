/*
 * Puts two sources of picture settings, a V4L2 device and a GStreamer colour balance, behind one
 * interface addressed by property index, and keeps their values in an ini file. The key table and
 * the V4L2 table are read with that same index, so an entry's position decides what it stands for.
 * The two sources hold no values of their own: get asks the device or the grabber each time.
 * Saving walks the indices and writes what get reports; applying reads the keys back and hands
 * them to set.
 */
#include "capture/wdm/wdmquality.h"

#include "capture/wdm/v4l2device.h"
#include "core/pubconfig.h"
#include "platform/gst/gstgrabber.h"

#include <linux/videodev2.h>

#include <cmath>

namespace {
const QString kSection = QStringLiteral("VideoQuality");

// The order must match kV4l2. The texts are also the keys in files already saved, so a changed
// spelling would leave those values unread.
const char* const kKeys[kWdmQualityCount] = {"Brightness",  "Contrast",     "Hue",
                                             "Saturation",  "Sharpness",    "Gamma",
                                             "ColorEnable", "WhiteBalance", "BacklightCompensation",
                                             "Gain"};

struct V4l2Map {
    quint32 id;
    quint32 autoId; // 0: none
    bool inverted;  // colour enable is the colour killer turned round
};
const V4l2Map kV4l2[kWdmQualityCount] = {
    {V4L2_CID_BRIGHTNESS, V4L2_CID_AUTOBRIGHTNESS, false},
    {V4L2_CID_CONTRAST, 0, false},
    {V4L2_CID_HUE, V4L2_CID_HUE_AUTO, false},
    {V4L2_CID_SATURATION, 0, false},
    {V4L2_CID_SHARPNESS, 0, false},
    {V4L2_CID_GAMMA, 0, false},
    {V4L2_CID_COLOR_KILLER, 0, true},
    {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE, false},
    {V4L2_CID_BACKLIGHT_COMPENSATION, 0, false},
    {V4L2_CID_GAIN, V4L2_CID_AUTOGAIN, false},
};

class V4l2Quality : public WdmQualityControls {
public:
    explicit V4l2Quality(QString path) : m_path(std::move(path)) {}
    WdmQuality get(int index) override {
        WdmQuality q;
        if (index < 0 || index >= kWdmQualityCount)
            return q;
        const V4l2Map& m = kV4l2[index];
        const V4l2Control c = V4l2GetControl(m_path, m.id);
        if (!c.available)
            return q;
        q.available = true;
        q.minimum = c.minimum;
        q.maximum = c.maximum;
        q.step = c.step;
        // A colour killer of 1 means no colour, so it is reported as colour enable 0, and a killer
        // of 0 as 1. The range is then fixed at 0 to 1 to fit the turned value.
        q.value = m.inverted ? (c.value ? 0 : 1) : c.value;
        if (m.inverted) {
            q.minimum = 0;
            q.maximum = 1;
        }
        // A device may lack the automatic control the table names; canAuto then stays false and
        // only the value can be set.
        if (m.autoId) {
            const V4l2Control a = V4l2GetControl(m_path, m.autoId);
            q.canAuto = a.available;
            q.automatic = a.available && a.value != 0;
        }
        return q;
    }
    // The automatic control is switched first, since a driver may refuse or override a manual
    // value while it is still on. With automatic on, the value is not written. The value write
    // stands before "&& ok" so that it is tried even when the switch failed; either failure gives
    // false.
    bool set(int index, bool automatic, int value) override {
        if (index < 0 || index >= kWdmQualityCount)
            return false;
        const V4l2Map& m = kV4l2[index];
        bool ok = true;
        if (m.autoId && V4l2GetControl(m_path, m.autoId).available)
            ok = V4l2SetControl(m_path, m.autoId, automatic ? 1 : 0);
        if (!automatic)
            ok = V4l2SetControl(m_path, m.id, m.inverted ? (value ? 0 : 1) : value) && ok;
        return ok;
    }

private:
    QString m_path;
};

// The test source's colour balance on whole-number scales: brightness and hue -100 to 100,
// contrast and saturation 0 to 200 (100 is unchanged).
class BalanceQuality : public WdmQualityControls {
public:
    explicit BalanceQuality(sd::GstGrabber& g) : m_grabber(g) {}
    WdmQuality get(int index) override {
        WdmQuality q;
        const char* p = property(index);
        if (!p || !m_grabber.hasBalance())
            return q;
        q.available = true;
        q.minimum = (index == 0 || index == 2) ? -100 : 0;
        q.maximum = (index == 0 || index == 2) ? 100 : 200;
        // Rounded, not cut: 0.29 * 100 comes out just under 29 in floating point and would
        // otherwise show as 28.
        q.value = int(std::lround(m_grabber.balance(p) * 100));
        return q;
    }
    // The automatic flag is ignored, as get never reports canAuto here. The value is clamped to
    // the range from get and scaled back: a contrast of 250 becomes 200 and is set as 2.0.
    bool set(int index, bool, int value) override {
        const char* p = property(index);
        if (!p || !m_grabber.hasBalance())
            return false;
        const WdmQuality q = get(index);
        m_grabber.setBalance(p, qBound(q.minimum, value, q.maximum) / 100.0);
        return true;
    }

private:
    // Null for index 4 and above, which makes get answer "not available", so saving and applying
    // pass over those properties.
    static const char* property(int index) {
        static const char* const names[4] = {"brightness", "contrast", "hue", "saturation"};
        return index >= 0 && index < 4 ? names[index] : nullptr;
    }
    sd::GstGrabber& m_grabber;
};
} // namespace

QString WdmQualityKey(int index) {
    return index >= 0 && index < kWdmQualityCount ? QLatin1String(kKeys[index]) : QString();
}

std::unique_ptr<WdmQualityControls> MakeV4l2Quality(const QString& devicePath) {
    return std::make_unique<V4l2Quality>(devicePath);
}

std::unique_ptr<WdmQualityControls> MakeBalanceQuality(sd::GstGrabber& grabber) {
    return std::make_unique<BalanceQuality>(grabber);
}

void SaveWdmQuality(const QString& fileName, WdmQualityControls& controls) {
    const TpubConfig ini(fileName);
    for (int i = 0; i < kWdmQualityCount; ++i) {
        const WdmQuality q = controls.get(i);
        if (!q.available)
            continue;
        ini.WriteInteger(kSection, WdmQualityKey(i), q.value);
        if (q.canAuto)
            ini.WriteBool(kSection, WdmQualityKey(i) + QStringLiteral("Auto"), q.automatic);
    }
}

void ApplyWdmQuality(const QString& fileName, WdmQualityControls& controls) {
    const TpubConfig ini(fileName);
    for (int i = 0; i < kWdmQualityCount; ++i) {
        // A property without a key keeps the source's present value instead of being given a
        // default.
        if (!ini.HasKey(kSection, WdmQualityKey(i)))
            continue;
        const WdmQuality q = controls.get(i);
        if (!q.available)
            continue;
        // canAuto is checked first because the file may come from another device: with a stored
        // flag of true and no automatic control, set would skip the value and change nothing.
        const bool automatic =
            q.canAuto && ini.ReadBool(kSection, WdmQualityKey(i) + QStringLiteral("Auto"), false);
        controls.set(i, automatic, ini.ReadInteger(kSection, WdmQualityKey(i), q.value));
    }
}
