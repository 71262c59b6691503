/*
 * Runs a playbin pipeline whose pictures end in an appsink that calls back on GStreamer's
 * streaming threads. The callbacks turn each sample into a QImage of its own, keep only the newest
 * under m_lock, and post frameReady to the object's thread, where currentFrame picks the picture
 * up. Errors and the end of the clip go another way: a timer polls the pipeline's bus and emits
 * failed or ended. open must succeed before play, seek or step do anything, and changes of speed
 * or direction go through seekWith, which keeps m_rate in line with the pipeline.
 */
#include "capture/mediaplayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace {
// playbin's flags: video only, with its own conversion and deinterlacing (no audio sink is wanted
// or present on a workstation that plays silent recordings).
constexpr int kPlayFlags = 0x1 | 0x200;
} // namespace

MediaPlayer::MediaPlayer(QObject* parent) : QObject(parent) {
    // GStreamer is brought up by the first open, not here: the player is made with the main
    // window, and reading the plugin registry would hold up the start of a room that never plays.
    m_bus = new QTimer(this);
    m_bus->setInterval(50);
    connect(m_bus, &QTimer::timeout, this, &MediaPlayer::pollBus);
}

MediaPlayer::~MediaPlayer() {
    // The appsink callbacks hold a bare pointer to this object, so the pipeline has to stop before
    // the members go.
    close();
}

bool MediaPlayer::open(const QString& file, QString* error) {
    close();
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    // close() also clears m_file and drops a half-built pipeline, so a failed open leaves the
    // player closed.
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        close();
        return false;
    };
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    // Neither element belongs to m_pipeline yet, so close() could not free them; whichever one was
    // made is released here.
    if (!playbin || !sink) {
        if (playbin)
            gst_object_unref(playbin);
        if (sink)
            gst_object_unref(sink);
        return fail(QStringLiteral("GStreamer 播放组件未安装"));
    }
    // BGRx in memory is what QImage::Format_RGB32 reads on a little-endian machine, so takeSample
    // needs no colour conversion.
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx");
    // sync paces the frames by the clock; with drop, a full queue of two loses its oldest frame
    // instead of blocking the stream.
    g_object_set(sink, "caps", caps, "sync", TRUE, "max-buffers", 2, "drop", TRUE, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks cb{};
    cb.new_preroll = [](GstAppSink* s, gpointer self) { return GstFlowReturn(onPreroll(s, self)); };
    cb.new_sample = [](GstAppSink* s, gpointer self) { return GstFlowReturn(onSample(s, self)); };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, this, nullptr);
    const QByteArray uri = QUrl::fromLocalFile(file).toEncoded();
    g_object_set(playbin, "uri", uri.constData(), "video-sink", sink, "flags", kPlayFlags, nullptr);
    // playbin owns the sink from here on; m_sink is only a borrowed pointer, and close() releases
    // the pipeline alone.
    m_pipeline = playbin;
    m_sink = sink;
    m_file = file;
    m_rate = 1.0;
    m_playing = false;
    m_frames = 0;
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        return fail(QStringLiteral("无法打开 ") + file);
    // m_bus is still stopped here, so pollBus cannot take the error message this wait is looking
    // for.
    if (!waitForAsync(5000, error)) {
        close();
        return false;
    }
    m_bus->start();
    return true;
}

void MediaPlayer::close() {
    m_bus->stop();
    if (m_pipeline) {
        // Going to NULL ends the streaming threads, so no callback can store a frame after m_frame
        // is cleared below. m_lock must not be held here: a callback waiting for it in takeSample
        // would never finish.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        m_sink = nullptr;
    }
    {
        QMutexLocker lock(&m_lock);
        m_frame = QImage();
    }
    m_file.clear();
    m_playing = false;
}

// Blocks on the bus until the pipeline has prerolled or reported an error; 5000 ms becomes
// 5,000,000,000 ns. The messages name m_file, so the caller closes only afterwards.
bool MediaPlayer::waitForAsync(int ms, QString* error) {
    GstBus* bus = gst_element_get_bus(m_pipeline);
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, GstClockTime(ms) * GST_MSECOND,
                                                 GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    if (!msg) {
        if (error)
            *error = QStringLiteral("录像文件打开超时: ") + m_file;
        return false;
    }
    bool ok = GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ASYNC_DONE;
    if (!ok && error) {
        GError* err = nullptr;
        gst_message_parse_error(msg, &err, nullptr);
        *error = QStringLiteral("录像文件无法播放: %1\n%2")
                     .arg(m_file, QString::fromUtf8(err ? err->message : ""));
        if (err)
            g_error_free(err);
    }
    gst_message_unref(msg);
    return ok;
}

// Delivers the frame shown while paused, as after open, a seek or a step; onSample delivers those
// of running playback. The pulled sample is passed on with its ownership.
int MediaPlayer::onPreroll(GstAppSink* sink, void* self) {
    if (GstSample* s = gst_app_sink_pull_preroll(sink))
        static_cast<MediaPlayer*>(self)->takeSample(s);
    return GST_FLOW_OK;
}

int MediaPlayer::onSample(GstAppSink* sink, void* self) {
    if (GstSample* s = gst_app_sink_pull_sample(sink))
        static_cast<MediaPlayer*>(self)->takeSample(s);
    return GST_FLOW_OK;
}

// Runs on a streaming thread and owns sample, which is released on both ways out. A sample without
// usable caps or buffer is dropped, leaving the previous frame on show.
void MediaPlayer::takeSample(GstSample* sample) {
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    GstMapInfo map;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) ||
        !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        gst_sample_unref(sample);
        return;
    }
    // A copy: the view and the still may hold the frame longer than GStreamer lends the buffer.
    const QImage image = QImage(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                                GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32)
                             .copy();
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
    {
        QMutexLocker lock(&m_lock);
        m_frame = image;
    }
    ++m_frames;
    // Only the first frame since the last notice posts a call. If three arrive while the interface
    // is busy, m_frames grows by three but frameReady comes once, with the newest picture.
    if (!m_notifyPending.exchange(true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the signal, so a frame arriving while the slots run posts a new
                // notice.
                m_notifyPending = false;
                Q_EMIT frameReady();
            },
            Qt::QueuedConnection);
}

// The returned image shares its pixels with m_frame; takeSample replaces m_frame rather than
// writing into it, so the caller's picture does not change.
QImage MediaPlayer::currentFrame() const {
    QMutexLocker lock(&m_lock);
    return m_frame;
}

void MediaPlayer::pollBus() {
    if (!m_pipeline)
        return;
    GstBus* bus = gst_element_get_bus(m_pipeline);
    while (GstMessage* msg = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
        const bool eos = GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
        QString text;
        if (!eos) {
            GError* err = nullptr;
            gst_message_parse_error(msg, &err, nullptr);
            text = QString::fromUtf8(err ? err->message : "GStreamer error");
            if (err)
                g_error_free(err);
        }
        gst_message_unref(msg);
        // The end (either way round) leaves the last frame on show, paused.
        gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
        // Set before the signals, so a slot already finds isPlaying() false.
        m_playing = false;
        if (eos)
            Q_EMIT ended();
        else
            Q_EMIT failed(text);
    }
    gst_object_unref(bus);
}

// Forwards the segment starts at positionNs; backwards it runs from 0 to positionNs and is played
// from its far end down. On a 10 s clip a request for 12 s becomes 10 s; with the duration unknown
// only negative values are corrected.
bool MediaPlayer::seekWith(double rate, qint64 positionNs) {
    if (!m_pipeline)
        return false;
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    const qint64 dur = durationNs();
    if (dur > 0)
        positionNs = qBound<qint64>(0, positionNs, dur);
    else
        positionNs = qMax<qint64>(0, positionNs);
    gboolean ok;
    if (rate > 0)
        ok = gst_element_seek(m_pipeline, rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, positionNs,
                              GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
    else
        ok = gst_element_seek(m_pipeline, rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, 0,
                              GST_SEEK_TYPE_SET, positionNs);
    // A refused seek keeps the old rate, which seek() passes on again.
    if (ok)
        m_rate = rate;
    return ok;
}

bool MediaPlayer::play() {
    if (!m_pipeline)
        return false;
    // Back to forwards after playing backwards or after the end.
    qint64 pos = positionNs();
    const qint64 dur = durationNs();
    // Within 40 ms of the end counts as finished: on a 10 s clip, 9.97 s restarts at 0, while 9.9
    // s resumes where it is.
    if (dur > 0 && pos >= dur - 40 * GST_MSECOND)
        pos = 0;
    if (m_rate != 1.0 || pos == 0)
        seekWith(1.0, pos);
    m_playing = gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    return m_playing;
}

bool MediaPlayer::playBackwards() {
    if (!m_pipeline)
        return false;
    qint64 pos = positionNs();
    // At the start there is nothing left to play backwards, so it begins from the end.
    if (pos <= 0)
        pos = durationNs();
    if (!seekWith(-1.0, pos))
        return false;
    m_playing = gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    return m_playing;
}

bool MediaPlayer::pause() {
    if (!m_pipeline)
        return false;
    m_playing = false;
    return gst_element_set_state(m_pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
}

bool MediaPlayer::seek(qint64 positionNs) {
    return seekWith(m_rate, positionNs);
}

bool MediaPlayer::stepFrame() {
    if (!m_pipeline)
        return false;
    if (m_playing)
        pause();
    if (m_rate != 1.0)
        seekWith(1.0, positionNs());
    // The pause and the seek complete asynchronously; the step waits up to a second for them to
    // settle.
    gst_element_get_state(m_pipeline, nullptr, nullptr, GST_SECOND);
    return gst_element_send_event(m_pipeline, gst_event_new_step(GST_FORMAT_BUFFERS, 1, 1.0, TRUE, FALSE));
}

// 0 means the start as well as no answer from the pipeline.
qint64 MediaPlayer::positionNs() const {
    gint64 pos = 0;
    if (!m_pipeline || !gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &pos))
        return 0;
    return pos;
}

// 0 stands for unknown, so callers test for a positive value before using it as a limit.
qint64 MediaPlayer::durationNs() const {
    gint64 dur = 0;
    if (!m_pipeline || !gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &dur))
        return 0;
    return dur;
}

// Take afterFrames from framesShown() before the seek or step: with 7 then, this returns true at
// 8. Slots run during the wait, and open() restarts the count at 0.
bool MediaPlayer::waitForFrame(int ms, qint64 afterFrames) {
    QElapsedTimer t;
    t.start();
    while (m_frames.load() <= afterFrames) {
        if (t.elapsed() >= ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}
