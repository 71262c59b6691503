// The recorder of the DGC133 card: an encoder that writes a video source into a file with the
// encoding profile's size, frame rate and bit rate. "Default_Video_Device" is the card itself: the
// card's own frames, delivered through the feed its back end gives. Any other name is a V4L2 capture
// device of this machine.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace sd {
class GstGrabber;
}

class TKwWme {
public:
    // The card's frames: start hands every frame to sink (on any thread) until stop; false with
    // *error when the card cannot deliver.
    struct CardFeed {
        std::function<bool(std::function<void(const QImage&)> sink, QString* error)> start;
        std::function<void()> stop;
    };

    TKwWme();
    ~TKwWme();
    static QString CardDevice() { return QStringLiteral("Default_Video_Device"); }
    QString GetDevice() const { return m_device; }
    void SetDevice(const QString& name) { m_device = name; }
    void SetCardFeed(CardFeed feed) { m_feed = std::move(feed); }
    // The names the device list offers: the card first, then this machine's capture devices.
    QStringList DeviceNames() const;
    // False when the recording did not start (an empty device name starts none); LastError says why.
    bool StartEncoding(const QString& profileFile, const QString& fileName);
    // Ends the recording and closes its file.
    void StopEncoding();
    bool IsEncoding() const;
    // Why the last StartEncoding failed, in the program's words.
    QString LastError() const { return m_error; }
    // The running recording's write error (a full disk), empty while it goes well.
    QString RecordingError() const;

private:
    struct Relay;
    bool fail(const QString& why);
    void tearDown();

    QString m_device = CardDevice();
    CardFeed m_feed;
    bool m_feeding = false;
    std::shared_ptr<Relay> m_relay;
    std::unique_ptr<sd::GstGrabber> m_encoder;
    QString m_error;
};
