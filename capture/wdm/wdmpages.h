// The device pages behind the WDM settings dialog's buttons "设置", "TV Tuner" and "设备视频属性",
// each a small dialog on the device's V4L2 access.
#pragma once

#include "capture/wdm/v4l2pages.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QDoubleSpinBox;

// "设置": every control outside the quality page, set as soon as it is changed.
class TWdmControlsPage : public QDialog {
    Q_OBJECT
public:
    TWdmControlsPage(V4l2Access& device, const QList<V4l2ExtControl>& controls, QWidget* parent = nullptr);

private:
    void apply(quint32 id, qint64 value);
    void showValue(quint32 id, qint64 value);
    V4l2Access& m_device;
};

// "TV Tuner": name, range, frequency in MHz, signal and audio mode.
class TWdmTunerPage : public QDialog {
    Q_OBJECT
public:
    TWdmTunerPage(V4l2Access& device, const V4l2TunerState& tuner, QWidget* parent = nullptr);

private:
    V4l2Access& m_device;
    V4l2TunerState m_tuner;
    QDoubleSpinBox* m_frequency = nullptr;
    QComboBox* m_audio = nullptr;
};

// "设备视频属性": driver, card, capabilities, the input's status, formats and frame rates; a chosen
// rate is set and the live video restarted by restart.
class TWdmDevicePage : public QDialog {
    Q_OBJECT
public:
    TWdmDevicePage(V4l2Access& device, const V4l2DeviceFacts& facts, std::function<void()> restart,
                   QWidget* parent = nullptr);

private:
    V4l2Access& m_device;
    V4l2DeviceFacts m_facts;
    std::function<void()> m_restart;
    QComboBox* m_rates = nullptr;
    QList<V4l2Fraction> m_intervals;
};

// What a button does: opens its page on device, or says there is nothing to adjust (no device, as
// with the test source, or a device without such items). button is the button's caption.
void ShowWdmDevicePage(const QString& button, V4l2Access* device, const std::function<void()>& restart,
                       QWidget* parent);
