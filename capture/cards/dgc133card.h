// What the DGC133 settings dialog needs of the running DGC133 back end.
#pragma once

#include <QString>
#include <QStringList>

class Dgc133Card {
public:
    virtual ~Dgc133Card() = default;
    // The recorder's capture device and the names its list offers.
    virtual QString EncoderDevice() const = 0;
    virtual void SetEncoderDevice(const QString& name) = 0;
    virtual QStringList EncoderDevices() const = 0;
    virtual QString Profile() const = 0;
    virtual void SetProfile(const QString& file) = 0;
    // [cap] dgc133cap_useNeiFunc in force for the next still.
    virtual void SetUseBuiltIn(bool on) = 0;
    // "重置视频卡": the capture window's input is closed and opened again.
    virtual bool ReopenCaptureInput() = 0;
};
