// The ten video quality properties of the WDM card, by their index: 0 brightness, 1 contrast, 2 hue,
// 3 saturation, 4 sharpness, 5 gamma, 6 colour enable, 7 white balance, 8 backlight, 9 gain. A V4L2
// device answers with its controls, a test source with its colour balance.
#pragma once

#include <QString>
#include <memory>

namespace sd {
class GstGrabber;
}

struct WdmQuality {
    bool available = false;
    bool canAuto = false;   // the device can choose the value itself
    bool automatic = false; // and does
    int minimum = 0, maximum = 1, step = 1, value = 0;
};

constexpr int kWdmQualityCount = 10;
// The property's key in WdmConfig.ini [VideoQuality] ("Brightness", ...).
QString WdmQualityKey(int index);

class WdmQualityControls {
public:
    virtual ~WdmQualityControls() = default;
    virtual WdmQuality get(int index) = 0;
    // Sets the automatic flag and, when automatic is off, the value; false when the source refuses.
    virtual bool set(int index, bool automatic, int value) = 0;
};

std::unique_ptr<WdmQualityControls> MakeV4l2Quality(const QString& devicePath);
std::unique_ptr<WdmQualityControls> MakeBalanceQuality(sd::GstGrabber& grabber);

// The available properties into fileName's [VideoQuality]; throws ConfigWriteError.
void SaveWdmQuality(const QString& fileName, WdmQualityControls& controls);
// The stored properties applied to the source (those it offers).
void ApplyWdmQuality(const QString& fileName, WdmQualityControls& controls);
