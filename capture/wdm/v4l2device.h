// V4L2 capture devices: the device list, their frame sizes, and input and standard selection.
#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

struct V4l2Device {
    QString path; // /dev/videoN
    QString name; // the driver's card name
};

// Capture devices in the order of their numbers.
QList<V4l2Device> V4l2CaptureDevices();
// Discrete frame sizes the device offers, in the driver's order, without repeats.
QList<QSize> V4l2FrameSizes(const QString& path);
QStringList V4l2Inputs(const QString& path);
QStringList V4l2Standards(const QString& path);
// Selects input and analogue standard by index (negative: leave as is); false when the device refuses.
bool V4l2Select(const QString& path, int input, int standard);

// True when one of the device's inputs is a tuner.
bool V4l2HasTuner(const QString& path);

// One device control as the driver reports it.
struct V4l2Control {
    bool available = false; // present and not disabled
    int minimum = 0, maximum = 0, step = 1, deflt = 0, value = 0;
};
V4l2Control V4l2GetControl(const QString& path, quint32 id);
bool V4l2SetControl(const QString& path, quint32 id, int value);
