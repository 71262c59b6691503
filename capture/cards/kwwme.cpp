#include "capture/cards/kwwme.h"

#include "capture/wdm/v4l2device.h"
#include "platform/gst/gstgrabber.h"
#include "core/daylog.h"

TKwWme::TKwWme() = default;
TKwWme::~TKwWme() {
    StopEncoding();
}

QStringList TKwWme::DeviceNames() const {
    QStringList names;
    for (const V4l2Device& d : V4l2CaptureDevices())
        names << d.path;
    return names;
}

bool TKwWme::StartEncoding(const QString& profileFile, const QString& fileName) {
    if (m_device.isEmpty())
        return false;
    Q_UNUSED(profileFile); // the container and codec follow the file's extension
    QString device = m_device;
    if (device == QLatin1String("Default_Video_Device")) {
        const QList<V4l2Device> all = V4l2CaptureDevices();
        device = all.isEmpty() ? QString() : all.first().path;
    }
    m_encoder = std::make_unique<sd::GstGrabber>();
    sd::GrabberSource src;
    src.device = device;
    QString error;
    if (!m_encoder->start(src, &error) || !m_encoder->startRecording(fileName, &error)) {
        DayLogWrite(QStringLiteral("录像启动失败(%1): %2").arg(m_device, error));
        m_encoder.reset();
        return false;
    }
    return true;
}

void TKwWme::StopEncoding() {
    if (!m_encoder)
        return;
    m_encoder->stopRecording();
    m_encoder.reset();
}

bool TKwWme::IsEncoding() const {
    return m_encoder && m_encoder->isRecording();
}
