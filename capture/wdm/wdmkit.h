// What the WDM settings dialog does with the live video: the lists of devices, sizes, inputs,
// standards and compressors, each choice applied at once, the quality properties, the preview and
// the save of WdmConfig.ini.
#pragma once

#include "capture/wdm/v4l2device.h"
#include "capture/wdm/v4l2pages.h"
#include "capture/wdm/wdmconfig.h"
#include "capture/wdm/wdmquality.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class WdmBackEnd;

class WdmGrabberKit {
public:
    explicit WdmGrabberKit(WdmBackEnd& card);

    const WdmSettings& Config() const;

    // V4L2 devices, then the test source when the settings name one.
    QStringList Devices() const;
    int CurrentDevice() const;
    QStringList Sizes() const;
    QStringList Inputs() const;
    bool HasTuner() const;
    bool SupportsStandards() const;
    QStringList Standards() const;
    // The encoders installed for recordings.
    QStringList Compressors() const;
    static const QStringList& Renderers();

    // Each stores the index and applies it to the live video (restarting it where the source must be
    // opened again); false when it could not be applied.
    bool SetDevice(int index);
    bool SetSize(int index);
    bool SetInput(int index);
    bool SetStandard(int index);
    void SetCompressor(int index);
    // The display mode is kept for the settings file; the picture is drawn the same way whatever it is.
    void SetRenderer(int index);

    WdmQuality Property(int index) const;
    bool SetProperty(int index, bool automatic, int value);

    // The chosen V4L2 device for its own pages; nullptr for the test source or a device that will not open.
    std::unique_ptr<V4l2Access> DeviceAccess() const;
    // The live video started again with the device's current settings (after a frame-rate change).
    bool RestartLive() { return restart(); }

    bool StartPreview();
    void StopPreview();
    bool PreviewRunning() const;
    bool Recording() const;

    // "保存": the chosen indexes, the fixed recording values (compression type 0, mode 1, size 0) and
    // the quality properties into WdmConfig.ini. Throws ConfigWriteError.
    void Save(int device, int size, int input, int standard, int renderer);

private:
    bool isTestSource() const;
    QString devicePath() const;
    bool restart();

    WdmBackEnd& m_card;
    QList<V4l2Device> m_devices;
    QString m_testPattern; // the settings' test source, offered even after a device was chosen
};
