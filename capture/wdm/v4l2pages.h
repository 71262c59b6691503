// What the three device pages of the WDM settings dialog read and set on a V4L2 device: every
// control the driver reports, the tuner, and the device's facts with its formats and frame rates.
// Behind V4l2Access, so the pages can be tried on a fake device.
#pragma once

#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <memory>

struct V4l2ExtControl {
    enum Kind { Integer, Boolean, Menu, Button, Other };
    quint32 id = 0;
    QString name;
    Kind kind = Other;
    qint64 minimum = 0, maximum = 0, step = 1, deflt = 0, value = 0;
    bool inactive = false, readOnly = false;
    QList<QPair<qint64, QString>> items; // a menu's entries: index and text
};

struct V4l2TunerState {
    QString name;
    bool lowUnits = false; // frequencies in 62.5 Hz units, else 62.5 kHz
    quint32 rangeLow = 0, rangeHigh = 0, frequency = 0;
    int signal = 0; // 0 .. 65535
    quint32 audioMode = 0;
};

struct V4l2Fraction {
    quint32 numerator = 0, denominator = 0;
    bool operator==(const V4l2Fraction&) const = default;
};

struct V4l2PixelFormat {
    QString fourcc;
    QString description;
    QList<V4l2Fraction> intervals; // frame intervals at the current size
};

struct V4l2DeviceFacts {
    QString driver, card, bus;
    quint32 capabilities = 0;
    QString input;
    quint32 inputStatus = 0;
    QSize size;
    QList<V4l2PixelFormat> formats;
    V4l2Fraction interval; // the current frame interval
};

class V4l2Access {
public:
    virtual ~V4l2Access() = default;
    virtual QList<V4l2ExtControl> Controls() = 0;
    // Sets one control; false with the driver's reason.
    virtual bool SetControl(quint32 id, qint64 value, QString* error) = 0;
    // The control's value as the driver holds it now.
    virtual qint64 ControlValue(quint32 id) = 0;
    // Selects the tuner's input and reads the tuner; false when the device has none.
    virtual bool Tuner(V4l2TunerState* out) = 0;
    virtual bool SetFrequency(quint32 units, QString* error) = 0;
    virtual bool SetAudioMode(quint32 mode, QString* error) = 0;
    virtual V4l2DeviceFacts Facts() = 0;
    virtual bool SetFrameInterval(const V4l2Fraction& interval, QString* error) = 0;
};

std::unique_ptr<V4l2Access> OpenV4l2Access(const QString& devicePath);

// The controls of the quality page, which the settings page leaves out.
bool IsQualityControl(quint32 id);
// Tuner units and megahertz.
double TunerMHz(quint32 units, bool lowUnits);
quint32 TunerUnits(double mhz, bool lowUnits);
// "25.000 帧/秒" for an interval of 1/25.
QString FrameRateText(const V4l2Fraction& interval);
// The texts of a capability mask and an input status, for the facts page.
QStringList CapabilityTexts(quint32 capabilities);
QString InputStatusText(quint32 status);
// "当前视频源没有“<button>”可调整的项目。"
QString NothingToAdjustText(const QString& button);
