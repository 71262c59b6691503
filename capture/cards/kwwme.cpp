/*
 * Records either the card's own frames or a V4L2 device into a file through one GStreamer encoder.
 * A start reads the profile, opens the source and begins the recording; when a step breaks off,
 * fail() undoes what was set up so far. For the card, the first frame must arrive before the
 * pipeline is launched, because its size is the pipeline's size. The relay is shared with the
 * card's thread, and its mutex guards the size and the encoder pointer. A stop closes the file
 * before the feed and the encoder are taken down.
 */
#include "capture/cards/kwwme.h"

#include "capture/cards/wmvprofile.h"
#include "capture/wdm/v4l2device.h"
#include "core/daylog.h"
#include "platform/gst/gstgrabber.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// How long the card may take to deliver the first frame of a recording; frames come every 17 to
// 40 ms, so a card silent for this long delivers none.
constexpr int kFirstFrameMs = 2000;
// How long a stopped recording may take to close its file.
constexpr int kFinishMs = 8000;

} // namespace

// Carries the card's frames from its thread to the encoder; the first one gives the size.
struct TKwWme::Relay {
    std::mutex m;
    std::condition_variable cv;
    QSize size;
    // Null until the pipeline is launched and again from tearDown() on; meanwhile frames are
    // dropped, the first one leaving its size.
    sd::GstGrabber* encoder = nullptr;
    // The lock is held across pushFrame, so tearDown() cannot clear the pointer and destroy the
    // encoder in the middle of a push.
    void take(const QImage& frame) {
        std::lock_guard<std::mutex> l(m);
        if (encoder) {
            encoder->pushFrame(frame);
        } else if (size.isEmpty() && !frame.isNull()) {
            size = frame.size();
            cv.notify_all();
        }
    }
};

TKwWme::TKwWme() = default;
TKwWme::~TKwWme() {
    StopEncoding();
}

QStringList TKwWme::DeviceNames() const {
    QStringList names{CardDevice()};
    for (const V4l2Device& d : V4l2CaptureDevices())
        names << d.path;
    return names;
}

bool TKwWme::fail(const QString& why) {
    m_error = why;
    DayLogWrite(QStringLiteral("录像启动失败(%1): %2").arg(m_device, why));
    tearDown();
    return false;
}

// The pointer is cleared first, so a late frame finds null. The feed is stopped outside the lock,
// so a stop that waits for a frame in delivery cannot deadlock with take(). Each part is tested,
// which lets a half-finished start be undone too.
void TKwWme::tearDown() {
    if (m_relay) {
        std::lock_guard<std::mutex> l(m_relay->m);
        m_relay->encoder = nullptr;
    }
    if (m_feeding && m_feed.stop)
        m_feed.stop();
    m_feeding = false;
    m_relay.reset();
    if (m_encoder)
        m_encoder->stop();
    m_encoder.reset();
}

bool TKwWme::StartEncoding(const QString& profileFile, const QString& fileName) {
    StopEncoding();
    m_error.clear();
    if (m_device.trimmed().isEmpty())
        return fail(QStringLiteral("没有选择录像设备，请在“视频设置”中选择"));
    WmvProfile profile;
    QString why;
    if (!ReadWmvProfile(profileFile, &profile, &why))
        return fail(why);

    sd::RecordingOptions options;
    options.width = profile.width;
    options.height = profile.height;
    options.fpsNum = profile.fpsNum;
    options.fpsDen = profile.fpsDen;
    options.bitrate = profile.bitrate;
    // The display information of the file.
    options.tags = {{"title", QStringLiteral("Scopedesk 内镜录像")},
                    {"artist", QStringLiteral("Scopedesk")},
                    {"copyright", QStringLiteral("Scopedesk")},
                    {"comment", QStringLiteral("29.97fps")}};

    m_encoder = std::make_unique<sd::GstGrabber>();
    sd::GrabberSource src;
    if (m_device == CardDevice()) {
        if (!m_feed.start)
            return fail(QStringLiteral("采集卡没有打开"));
        m_relay = std::make_shared<Relay>();
        // The sink holds its own reference: a frame still under way after m_relay.reset() finds a
        // living relay.
        std::shared_ptr<Relay> relay = m_relay;
        if (!m_feed.start([relay](const QImage& frame) { relay->take(frame); }, &why))
            return fail(why.isEmpty() ? QStringLiteral("采集卡不能送出图像") : why);
        m_feeding = true;
        bool delivered;
        {
            std::unique_lock<std::mutex> l(relay->m);
            // The size is tested before waiting, so a frame that came earlier is not missed.
            delivered = relay->cv.wait_for(l, std::chrono::milliseconds(kFirstFrameMs),
                                           [&] { return !relay->size.isEmpty(); });
            src.width = relay->size.width();
            src.height = relay->size.height();
        }
        if (!delivered)
            return fail(
                QStringLiteral("采集卡在 %1 秒内没有送来图像，请检查视频信号").arg(kFirstFrameMs / 1000));
        src.pushed = true;
        // Rounded to the nearest whole rate, at least 1: 30000/1001 gives (30000 + 500) / 1001 =
        // 30.
        src.fps = profile.fpsDen > 0 ? qMax(1, (profile.fpsNum + profile.fpsDen / 2) / profile.fpsDen) : 25;
        if (!m_encoder->launch(src, &why))
            return fail(why);
        {
            std::lock_guard<std::mutex> l(relay->m);
            relay->encoder = m_encoder.get();
        }
        if (!m_encoder->waitForFrame(kFirstFrameMs))
            return fail(m_encoder->lastError().isEmpty() ? QStringLiteral("采集卡的图像没有到达录像编码器")
                                                         : m_encoder->lastError());
    } else {
        src.device = m_device;
        if (!m_encoder->start(src, &why))
            return fail(QStringLiteral("录像设备“%1”不能使用: %2").arg(m_device, why));
    }
    if (!m_encoder->startRecording(fileName, &why, options))
        return fail(why);
    return true;
}

void TKwWme::StopEncoding() {
    if (!m_encoder)
        return;
    // The file's end is written while the pipeline still runs; then the card stops delivering.
    m_encoder->stopRecording();
    // A timeout is logged and the teardown goes on, so a stop cannot hang on a file that does not
    // close.
    if (!m_encoder->waitForRecordingsFinished(kFinishMs))
        DayLogWrite(QStringLiteral("录像文件没有在 %1 秒内正常结束").arg(kFinishMs / 1000));
    tearDown();
}

bool TKwWme::IsEncoding() const {
    return m_encoder && m_encoder->isRecording();
}

QString TKwWme::RecordingError() const {
    return m_encoder ? m_encoder->recordingError() : QString();
}
