/*
 * Runs GStreamer pipelines built from text descriptions to examine recordings and to make short
 * clips. ProbeRecording() decodes a file frame by frame and measures it, while
 * DecodedVideoFormat() and FrameTimeAfterSeek() use decodeTo() and pullPreroll() to look at single
 * frames of a paused pipeline. WriteTestClip() goes the other way and encodes a generated picture.
 * Elements are fetched by the names d, s and f given in the descriptions, and a pipeline is set to
 * NULL before its last reference is dropped.
 */
#include "mediaprobe.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace sdtest {

MediaInfo ProbeRecording(const QString& path) {
    MediaInfo info;
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0) {
        info.error = QStringLiteral("no file");
        return info;
    }
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    GError* err = nullptr;
    // With sync=false the sink hands out frames as fast as they decode, not at playback speed.
    GstElement* p = gst_parse_launch(
        "uridecodebin name=d ! videoconvert ! video/x-raw,format=BGRx ! appsink name=s sync=false", &err);
    if (!p) {
        info.error = QString::fromUtf8(err ? err->message : "parse");
        if (err)
            g_error_free(err);
        return info;
    }
    GstElement* d = gst_bin_get_by_name(GST_BIN(p), "d");
    // uridecodebin takes a URI, not a plain path. The lookup by name returned a reference of its
    // own, hence the unref after it.
    g_object_set(d, "uri", QUrl::fromLocalFile(path).toString().toUtf8().constData(), nullptr);
    gst_object_unref(d);
    GstElement* s = gst_bin_get_by_name(GST_BIN(p), "s");
    gst_element_set_state(p, GST_STATE_PLAYING);
    qint64 first = -1, last = -1, step = 0;
    for (;;) {
        // A null sample means the end of the stream, an error or ten seconds without a frame; the
        // bus is asked for an error after the loop.
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(s), 10 * GST_SECOND);
        if (!sample)
            break;
        GstBuffer* b = gst_sample_get_buffer(sample);
        if (GST_BUFFER_PTS_IS_VALID(b)) {
            const qint64 t = qint64(GST_BUFFER_PTS(b));
            if (first < 0)
                first = t;
            last = t;
        }
        if (GST_BUFFER_DURATION_IS_VALID(b))
            step = qint64(GST_BUFFER_DURATION(b));
        // The size comes from the first frame alone; a later change of size does not show.
        if (info.frames == 0) {
            GstVideoInfo vi;
            if (gst_video_info_from_caps(&vi, gst_sample_get_caps(sample)))
                info.size = QSize(GST_VIDEO_INFO_WIDTH(&vi), GST_VIDEO_INFO_HEIGHT(&vi));
        }
        ++info.frames;
        gst_sample_unref(sample);
    }
    GstBus* bus = gst_element_get_bus(p);
    if (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError* e = nullptr;
        gst_message_parse_error(m, &e, nullptr);
        info.error = QString::fromUtf8(e ? e->message : "error");
        if (e)
            g_error_free(e);
        gst_message_unref(m);
    }
    gst_object_unref(bus);
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(s);
    gst_object_unref(p);
    info.ok = info.frames > 0 && info.error.isEmpty();
    // A time stamp marks where a frame begins, so the last frame's duration is added: 25 frames at
    // 25 per second are stamped 0 to 0.96 s, and 0.04 s more makes 1 s. If no buffer carries a
    // duration, step stays 0. The stamps are in nanoseconds.
    if (first >= 0)
        info.seconds = double(last - first + step) / 1e9;
    return info;
}

namespace {

// sinkCaps goes between the decoder and the sink and must bring its own "!" when it isn't empty.
// The caller gets the pipeline not yet started and has to stop and release it.
GstElement* decodeTo(const QString& path, const char* sinkCaps) {
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    const QByteArray desc =
        QByteArray("uridecodebin name=d ! ") + sinkCaps + " appsink name=s sync=false";
    GstElement* p = gst_parse_launch(desc.constData(), nullptr);
    if (!p)
        return nullptr;
    GstElement* d = gst_bin_get_by_name(GST_BIN(p), "d");
    g_object_set(d, "uri", QUrl::fromLocalFile(path).toString().toUtf8().constData(), nullptr);
    gst_object_unref(d);
    return p;
}

// Waits up to 20 seconds for the frame a paused sink holds. The caller releases the sample; null
// means that none came.
GstSample* pullPreroll(GstElement* p) {
    GstElement* s = gst_bin_get_by_name(GST_BIN(p), "s");
    GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(s), 20 * GST_SECOND);
    gst_object_unref(s);
    return sample;
}

} // namespace

QString DecodedVideoFormat(const QString& path) {
    // With nothing between decoder and sink, no converter can change the format that is read
    // below.
    GstElement* p = decodeTo(path, "");
    if (!p)
        return QString();
    gst_element_set_state(p, GST_STATE_PAUSED);
    QString format;
    if (GstSample* sample = pullPreroll(p)) {
        GstVideoInfo vi;
        if (gst_video_info_from_caps(&vi, gst_sample_get_caps(sample)))
            format = QString::fromLatin1(gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&vi)));
        gst_sample_unref(sample);
    }
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    return format;
}

double FrameTimeAfterSeek(const QString& path, double seconds) {
    GstElement* p = decodeTo(path, "videoconvert !");
    if (!p)
        return -1;
    gst_element_set_state(p, GST_STATE_PAUSED);
    double at = -1;
    // The first frame shows that the pipeline is paused and ready to seek. Taking it here also
    // keeps it from being mistaken for the frame after the seek.
    if (GstSample* first = pullPreroll(p)) {
        gst_sample_unref(first);
        // FLUSH drops what is already queued, so the sink prerolls again; ACCURATE asks for the
        // exact position instead of a nearby key frame.
        if (gst_element_seek_simple(p, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                    gint64(seconds * GST_SECOND)))
            if (GstSample* sample = pullPreroll(p)) {
                GstBuffer* b = gst_sample_get_buffer(sample);
                if (GST_BUFFER_PTS_IS_VALID(b))
                    at = double(GST_BUFFER_PTS(b)) / GST_SECOND;
                gst_sample_unref(sample);
            }
    }
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    return at;
}

bool WriteTestClip(const QString& path, int frames, const QSize& size) {
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    // num-buffers makes the source end the stream by itself. At 25 frames per second, 50 frames
    // make a clip of 2 seconds.
    const QByteArray desc = QStringLiteral("videotestsrc num-buffers=%1 pattern=smpte ! "
                                           "video/x-raw,width=%2,height=%3,framerate=25/1 ! videoconvert ! "
                                           "video/x-raw,format=I420 ! x264enc speed-preset=ultrafast ! "
                                           "matroskamux ! filesink name=f")
                                .arg(frames)
                                .arg(size.width())
                                .arg(size.height())
                                .toUtf8();
    GstElement* p = gst_parse_launch(desc.constData(), nullptr);
    if (!p)
        return false;
    GstElement* f = gst_bin_get_by_name(GST_BIN(p), "f");
    g_object_set(f, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(f);
    gst_element_set_state(p, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(p);
    // The end of the stream reaches the bus once the sink has received it, so stopping earlier
    // could cut the file short. No message within 60 seconds counts as failure.
    GstMessage* m = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                               GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (m)
        gst_message_unref(m);
    gst_object_unref(bus);
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    return ok;
}

} // namespace sdtest
