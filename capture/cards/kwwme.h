// The recorder of the DGC133 card: an encoder that records a capture device into a file. Here the
// device is a V4L2 capture device; "Default_Video_Device" means the first one found.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace sd {
class GstGrabber;
}

class TKwWme {
public:
    TKwWme();
    ~TKwWme();
    QString GetDevice() const { return m_device; }
    void SetDevice(const QString& name) { m_device = name; }
    // The names the device list offers.
    QStringList DeviceNames() const;
    // Does nothing when the device name is empty; false when the recording did not start.
    bool StartEncoding(const QString& profileFile, const QString& fileName);
    void StopEncoding();
    bool IsEncoding() const;

private:
    QString m_device = QStringLiteral("Default_Video_Device");
    std::unique_ptr<sd::GstGrabber> m_encoder;
};
