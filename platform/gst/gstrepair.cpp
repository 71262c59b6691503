/*
 * Rebuilds a recording by passing its parsed streams, without re-encoding, through a new muxer
 * into a side file, then swaps that file in for the original. One pipeline does the copying, and a
 * second one prerolls the result to learn its length, which must match the span of time stamps
 * counted during the copy. Both are driven from the calling thread by waiting on their bus, while
 * the pad callbacks and the buffer probe run on GStreamer's streaming threads. The original is not
 * touched until copy and check have both succeeded.
 */
#include "platform/gst/gstrepair.h"

#include <QFile>
#include <QFileInfo>

#include <gst/gst.h>

#include <algorithm>
#include <atomic>

namespace sd {

namespace {

// Limits one wait on the bus, not the whole copy. A reading error starts a second wait, so a copy
// can take up to twice this.
constexpr GstClockTime kRepairLimit = 30 * 60 * GST_SECOND;
constexpr GstClockTime kProbeLimit = 20 * GST_SECOND;

// The suffix is compared in lower case, so "A.MP4" gets mp4mux; an unknown or missing suffix gets
// Matroska.
const char* muxerFor(const QString& file) {
    const QString ext = QFileInfo(file).suffix().toLower();
    if (ext == QLatin1String("mp4"))
        return "mp4mux";
    if (ext == QLatin1String("avi"))
        return "avimux";
    if (ext == QLatin1String("wmv") || ext == QLatin1String("asf"))
        return "asfmux";
    return "matroskamux";
}

// The parsed error is a copy owned here and freed here; the message stays the caller's to unref.
QString errorText(GstMessage* msg) {
    GError* err = nullptr;
    gst_message_parse_error(msg, &err, nullptr);
    const QString text = err ? QString::fromUtf8(err->message) : QStringLiteral("GStreamer 出错");
    if (err)
        g_error_free(err);
    return text;
}

// Shared by the calling thread and the streaming threads, hence the atomics. Times are in
// nanoseconds, and -1 means that no stamped buffer has come yet.
struct Copy {
    GstElement* mux = nullptr;
    std::atomic<gint64> lastPts{-1};
    std::atomic<gint64> firstPts{-1};
};

// The length of a finished file as its demuxer reports it after preroll; -1 when it does not play.
double fileSeconds(const QString& file, QString* error) {
    GstElement* p = gst_pipeline_new("repair-check");
    GstElement* src = gst_element_factory_make("filesrc", nullptr);
    GstElement* dec = gst_element_factory_make("decodebin", nullptr);
    if (!p || !src || !dec) {
        *error = QStringLiteral("缺少 GStreamer 的基本插件");
        return -1;
    }
    g_object_set(src, "location", QFile::encodeName(file).constData(), nullptr);
    gst_bin_add_many(GST_BIN(p), src, dec, nullptr);
    gst_element_link(src, dec);
    // Decodebin's pads appear only once the streams are known. Each gets its own fakesink, which
    // must be brought to the pipeline's state by hand because it joins after the state change
    // began.
    g_signal_connect(dec, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer bin) {
                         GstElement* sink = gst_element_factory_make("fakesink", nullptr);
                         gst_bin_add(GST_BIN(bin), sink);
                         gst_element_sync_state_with_parent(sink);
                         GstPad* sp = gst_element_get_static_pad(sink, "sink");
                         gst_pad_link(pad, sp);
                         gst_object_unref(sp);
                     }),
                     p);
    // Going to PAUSED decodes just far enough for the sinks to hold their first buffer. ASYNC_DONE
    // reports that, and only then is the duration asked for.
    gst_element_set_state(p, GST_STATE_PAUSED);
    GstBus* bus = gst_element_get_bus(p);
    double seconds = -1;
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, kProbeLimit,
                                                 GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
    if (msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ASYNC_DONE) {
        gint64 d = -1;
        if (gst_element_query_duration(p, GST_FORMAT_TIME, &d) && d > 0)
            seconds = double(d) / GST_SECOND;
        else
            *error = QStringLiteral("修复后的文件没有时长");
    } else {
        *error = msg ? errorText(msg) : QStringLiteral("修复后的文件无法播放");
    }
    if (msg)
        gst_message_unref(msg);
    gst_object_unref(bus);
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    return seconds;
}

// Copies the streams of from into a finished file to. Returns the span of time stamps copied.
bool copyStreams(const QString& from, const QString& to, double* copiedSeconds, QString* error) {
    GstElement* p = gst_pipeline_new("repair");
    GstElement* src = gst_element_factory_make("filesrc", nullptr);
    GstElement* parse = gst_element_factory_make("parsebin", nullptr);
    Copy copy;
    // The muxer is chosen from the source's name: the target ends in ".repair", which would always
    // give Matroska.
    copy.mux = gst_element_factory_make(muxerFor(from), nullptr);
    GstElement* sink = gst_element_factory_make("filesink", nullptr);
    if (!p || !src || !parse || !copy.mux || !sink) {
        *error = QStringLiteral("缺少修复录像所需的 GStreamer 插件");
        // The elements are not in the pipeline yet, so each one that was made has to be released
        // separately.
        for (GstElement* e : {p, src, parse, copy.mux, sink})
            if (e)
                gst_object_unref(e);
        return false;
    }
    g_object_set(src, "location", QFile::encodeName(from).constData(), nullptr);
    g_object_set(sink, "location", QFile::encodeName(to).constData(), nullptr);
    gst_bin_add_many(GST_BIN(p), src, parse, copy.mux, sink, nullptr);
    gst_element_link(src, parse);
    gst_element_link(copy.mux, sink);
    // Runs once for each stream found. A stream for which the muxer offers no pad stays unlinked
    // and is absent from the copy.
    g_signal_connect(parse, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer c) {
                         auto* cp = static_cast<Copy*>(c);
                         GstPad* muxPad = gst_element_get_compatible_pad(cp->mux, pad, nullptr);
                         if (!muxPad)
                             return;
                         gst_pad_link(pad, muxPad);
                         gst_pad_add_probe(
                             muxPad, GST_PAD_PROBE_TYPE_BUFFER,
                             [](GstPad* pad, GstPadProbeInfo* info, gpointer c2) {
                                 auto* cp2 = static_cast<Copy*>(c2);
                                 GstBuffer* b = GST_PAD_PROBE_INFO_BUFFER(info);
                                 // Some demuxers give no frame lengths, and a muxer that adds up
                                 // lengths (ASF) would then write a file of no length.
                                 if (!GST_BUFFER_DURATION_IS_VALID(b)) {
                                     // Without a usable frame rate in the caps a buffer counts as
                                     // 40 ms. With 30000/1001 it becomes 1001/30000 of a second,
                                     // 33366666 ns.
                                     GstClockTime frame = GST_SECOND / 25;
                                     if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
                                         int num = 0, den = 0;
                                         if (gst_structure_get_fraction(gst_caps_get_structure(caps, 0),
                                                                        "framerate", &num, &den) &&
                                             num > 0 && den > 0)
                                             frame = gst_util_uint64_scale(GST_SECOND, den, num);
                                         gst_caps_unref(caps);
                                     }
                                     // This may return a different buffer and consumes the old
                                     // reference, so the probe's info must be pointed at the
                                     // result.
                                     b = gst_buffer_make_writable(b);
                                     GST_BUFFER_DURATION(b) = frame;
                                     GST_PAD_PROBE_INFO_DATA(info) = b;
                                 }
                                 // Buffers without a presentation time are counted by their
                                 // decoding time; those with neither still go to the muxer but do
                                 // not count.
                                 GstClockTime t =
                                     GST_BUFFER_PTS_IS_VALID(b) ? GST_BUFFER_PTS(b) : GST_BUFFER_DTS(b);
                                 if (GST_CLOCK_TIME_IS_VALID(t)) {
                                     // From here on t is the buffer's end, for the first mark as
                                     // well as the last.
                                     if (GST_BUFFER_DURATION_IS_VALID(b))
                                         t += GST_BUFFER_DURATION(b);
                                     gint64 first = cp2->firstPts.load();
                                     if (first < 0 || gint64(t) < first)
                                         cp2->firstPts = gint64(t);
                                     // The largest end is kept, not the latest to arrive, because
                                     // streams interleave and reordered frames arrive out of time
                                     // order.
                                     if (gint64(t) > cp2->lastPts.load())
                                         cp2->lastPts = gint64(t);
                                 }
                                 return GST_PAD_PROBE_OK;
                             },
                             cp, nullptr);
                         gst_object_unref(muxPad);
                     }),
                     &copy);
    bool ok = false;
    if (gst_element_set_state(p, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        *error = QStringLiteral("录像文件无法读取");
    } else {
        GstBus* bus = gst_element_get_bus(p);
        bool endSent = false;
        // Leaves on end of stream, on a timeout or on an error that cannot be closed off; at most
        // one reading error leads to another round.
        for (;;) {
            GstMessage* msg = gst_bus_timed_pop_filtered(bus, kRepairLimit,
                                                         GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
            if (!msg) {
                *error = QStringLiteral("修复录像用时过长");
                break;
            }
            if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS) {
                gst_message_unref(msg);
                // An end of stream counts as success even after a reading error, provided that
                // some stamped data reached the muxer.
                ok = copy.lastPts.load() > 0;
                if (!ok)
                    *error = QStringLiteral("录像中没有图像");
                break;
            }
            // A cut-off tail stops the reading side: what was copied is closed with an end of stream.
            const bool inWriter =
                GST_MESSAGE_SRC(msg) == GST_OBJECT(copy.mux) || GST_MESSAGE_SRC(msg) == GST_OBJECT(sink);
            *error = errorText(msg);
            gst_message_unref(msg);
            // Closing is tried once, and only for an error outside muxer and filesink with
            // something already copied. Otherwise the error text just set goes back to the caller.
            if (inWriter || endSent || copy.lastPts.load() <= 0)
                break;
            endSent = true;
            // The end is sent straight into the muxer's pads because the failed reader will not
            // deliver it. The muxer can then finish the file, and the resulting EOS message ends
            // the loop above.
            GstIterator* it = gst_element_iterate_sink_pads(copy.mux);
            GValue v = G_VALUE_INIT;
            while (gst_iterator_next(it, &v) == GST_ITERATOR_OK) {
                gst_pad_send_event(GST_PAD(g_value_get_object(&v)), gst_event_new_eos());
                g_value_reset(&v);
            }
            g_value_unset(&v);
            gst_iterator_free(it);
        }
        gst_object_unref(bus);
    }
    // Stops the streaming threads and closes the file. Only after this can copy be read for the
    // final figures and go out of scope, since the callbacks hold its address.
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    // Subtracting the first mark allows for recordings that do not start at zero. As both marks
    // are frame ends, 100 frames at 25 per second from zero give 4.00 - 0.04 = 3.96 s.
    const gint64 first = std::max<gint64>(0, copy.firstPts.load());
    *copiedSeconds = double(copy.lastPts.load() - first) / GST_SECOND;
    // Drops the text of a reading error that was overcome by closing the file early.
    if (ok)
        error->clear();
    return ok;
}

} // namespace

RepairResult RepairRecording(const QString& file) {
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    RepairResult r;
    if (!QFileInfo(file).isFile() || QFileInfo(file).size() == 0) {
        r.error = QStringLiteral("%1: the recording is empty or gone").arg(file);
        return r;
    }
    const QString mended = file + QStringLiteral(".repair");
    const QString kept = file + QStringLiteral(".unfinished");
    // Clears a leftover of an earlier attempt before the copy writes to the same name.
    QFile::remove(mended);
    double copied = 0;
    QString why;
    if (!copyStreams(file, mended, &copied, &why)) {
        QFile::remove(mended);
        r.error = QStringLiteral("%1: %2").arg(file, why);
        return r;
    }
    // With 10.0 s copied, a mended length of 9.6 s passes and 9.4 s is refused.
    const double seconds = fileSeconds(mended, &why);
    // The mended copy must play and hold what was copied into it (a frame or so of slack).
    if (seconds <= 0 || seconds + 0.5 < copied) {
        QFile::remove(mended);
        r.error =
            QStringLiteral("%1: %2").arg(file, seconds <= 0 ? why : QStringLiteral("修复后的文件比录像短"));
        return r;
    }
    // QFile::rename does not overwrite, so the name must be free before the original is moved
    // there.
    QFile::remove(kept);
    if (!QFile::rename(file, kept)) {
        QFile::remove(mended);
        r.error = QStringLiteral("%1: 原录像无法替换").arg(file);
        return r;
    }
    // The original is only moved aside until the mended file has its name; if this rename fails,
    // it is moved back.
    if (!QFile::rename(mended, file)) {
        QFile::rename(kept, file);
        QFile::remove(mended);
        r.error = QStringLiteral("%1: 原录像无法替换").arg(file);
        return r;
    }
    QFile::remove(kept);
    r.ok = true;
    r.seconds = seconds;
    return r;
}

} // namespace sd
