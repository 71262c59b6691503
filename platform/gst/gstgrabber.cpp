#include "platform/gst/gstgrabber.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageWriter>
#include <QThread>
#include <QTimer>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace sd {

namespace {

// A frame older than this many frame periods is no longer the live picture.
constexpr int kRecentFramePeriods = 4;
// How long a grab waits for a new frame when the last one is older than that.
constexpr int kNewFrameWaitMs = 1000;
// How long a stopped recording may take: to leave the live pipeline (the stream must pass a buffer),
// and in all for its muxer to write the file's end.
constexpr int kUnlinkMs = 3000;
constexpr int kFinishMs = 8000;

template <class T> gpointer holdFor(const std::shared_ptr<T>& p) {
    return new std::shared_ptr<T>(p);
}
template <class T> void releaseHold(gpointer p) {
    delete static_cast<std::shared_ptr<T>*>(p);
}

qint64 steadyMs() {
    return QDeadlineTimer::current().deadline();
}

void ensureGstInit() {
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
}

GstElement* make(const char* factory, const char* name = nullptr) {
    return gst_element_factory_make(factory, name);
}

// Sets an enumerated or flag property by its nick; false when the nick is unknown.
bool setEnumByNick(GstElement* e, const char* prop, const QString& nick) {
    GParamSpec* pspec = g_object_class_find_property(G_OBJECT_GET_CLASS(e), prop);
    if (!pspec || !G_IS_PARAM_SPEC_ENUM(pspec))
        return false;
    GEnumClass* cls = G_ENUM_CLASS(g_type_class_ref(pspec->value_type));
    const QByteArray n = nick.toUtf8();
    GEnumValue* v = g_enum_get_value_by_nick(cls, n.constData());
    if (!v)
        v = g_enum_get_value_by_name(cls, n.constData());
    if (v)
        g_object_set(e, prop, v->value, nullptr);
    g_type_class_unref(cls);
    return v != nullptr;
}

} // namespace

// What the streaming threads of one recording branch share with this object: set by the first
// error inside the branch (on the thread that hit it), after which its buffers are dropped at the
// tee, so that the error never reaches the live source.
struct GstGrabber::Branch {
    std::atomic<bool> failed{false};
};

class GstGrabber::BusWatch : public QTimer {
public:
    explicit BusWatch(GstGrabber* g) : QTimer(g) {
        setInterval(100);
        connect(this, &QTimer::timeout, g, &GstGrabber::handleBusMessages);
    }
};

GstGrabber::GstGrabber(QObject* parent) : QObject(parent) {
    ensureGstInit();
}

GstGrabber::~GstGrabber() {
    stop();
}

QString GstGrabber::lastError() const {
    return m_error;
}

bool GstGrabber::start(const GrabberSource& src, QString* error) {
    if (!launch(src, error))
        return false;
    // Frames must flow before the source counts as open.
    QDeadlineTimer until(5000);
    while (m_frames.load() == 0 && !until.hasExpired()) {
        handleBusMessages();
        if (m_failed)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    if (m_failed || m_frames.load() == 0) {
        const QString msg = m_error.isEmpty() ? QStringLiteral("视频源没有送来图像") : m_error;
        if (error)
            *error = msg;
        stop();
        m_error = msg;
        m_failed = true;
        return false;
    }
    pinCaps();
    return true;
}

bool GstGrabber::launch(const GrabberSource& src, QString* error) {
    stop();
    m_lastFrameMs = -1;
    m_periodMs = 1000 / (src.fps > 0 ? src.fps : 25);
    m_failed = false;
    m_pinned = false;
    m_error.clear();
    m_frames = 0;
    auto fail = [&](const QString& msg) {
        m_error = msg;
        if (error)
            *error = msg;
        stop();
        m_failed = true;
        return false;
    };

    m_pipeline = gst_pipeline_new("live");
    GstElement* source = nullptr;
    GstElement* rawCaps = make("capsfilter");
    GstElement* chain = nullptr; // first element after the source filter
    const bool test = !src.testPattern.isEmpty() && !src.pushed;
    if (src.pushed) {
        source = make("appsrc");
        if (!source)
            return fail(QStringLiteral("缺少 GStreamer 的基本插件 (appsrc)"));
        const QSize size(src.width > 0 ? src.width : 768, src.height > 0 ? src.height : 576);
        GstCaps* caps =
            gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                size.width(), "height", G_TYPE_INT, size.height(), "framerate",
                                GST_TYPE_FRACTION, src.fps > 0 ? src.fps : 25, 1, nullptr);
        // Stamped as they arrive; a stream that falls behind drops frames rather than holding the
        // card's thread.
        g_object_set(source, "caps", caps, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE,
                     "block", FALSE, "max-bytes", guint64(size.width()) * size.height() * 4 * 8, nullptr);
        setEnumByNick(source, "leaky-type", QStringLiteral("downstream"));
        g_object_set(rawCaps, "caps", caps, nullptr);
        gst_caps_unref(caps);
        QMutexLocker push(&m_pushLock);
        m_appSrc = source;
        m_pushedSize = size;
    } else if (test) {
        source = make("videotestsrc");
        if (!source)
            return fail(QStringLiteral("缺少 GStreamer 的测试视频源 (videotestsrc)"));
        g_object_set(source, "is-live", TRUE, nullptr);
        if (src.frameLimit > 0)
            g_object_set(source, "num-buffers", src.frameLimit, nullptr);
        if (!setEnumByNick(source, "pattern", src.testPattern)) {
            gst_object_unref(source);
            gst_object_unref(rawCaps);
            return fail(QStringLiteral("未知的测试画面 \"%1\"").arg(src.testPattern));
        }
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width",
                                            G_TYPE_INT, src.width > 0 ? src.width : 768, "height", G_TYPE_INT,
                                            src.height > 0 ? src.height : 576, "framerate", GST_TYPE_FRACTION,
                                            src.fps > 0 ? src.fps : 25, 1, nullptr);
        g_object_set(rawCaps, "caps", caps, nullptr);
        gst_caps_unref(caps);
    } else {
        if (src.device.isEmpty() || !QFileInfo::exists(src.device)) {
            gst_object_unref(rawCaps);
            return fail(src.device.isEmpty() ? QStringLiteral("没有指定视频设备")
                                             : QStringLiteral("视频设备 %1 不存在").arg(src.device));
        }
        source = make("v4l2src");
        if (!source)
            return fail(QStringLiteral("缺少 GStreamer 的 V4L2 视频源 (v4l2src)"));
        g_object_set(source, "device", src.device.toUtf8().constData(), nullptr);
        // Raw or motion-JPEG from the device, decoded to raw below.
        GstCaps* caps = gst_caps_new_empty();
        for (const char* media : {"video/x-raw", "image/jpeg"}) {
            GstStructure* s = gst_structure_new_empty(media);
            if (src.width > 0 && src.height > 0)
                gst_structure_set(s, "width", G_TYPE_INT, src.width, "height", G_TYPE_INT, src.height,
                                  nullptr);
            if (src.fps > 0)
                gst_structure_set(s, "framerate", GST_TYPE_FRACTION, src.fps, 1, nullptr);
            gst_caps_append_structure(caps, s);
        }
        g_object_set(rawCaps, "caps", caps, nullptr);
        gst_caps_unref(caps);
        chain = make("decodebin");
    }

    GstElement* overlay = src.mark.isEmpty() ? nullptr : make("textoverlay");
    GstElement* convert = make("videoconvert");
    m_capsPin = make("capsfilter", "pin");
    m_tee = make("tee");
    GstElement* queue = make("queue");
    GstElement* sink = make("appsink");
    if (!rawCaps || !convert || !m_capsPin || !m_tee || !queue || !sink || (!src.mark.isEmpty() && !overlay))
        return fail(QStringLiteral("缺少 GStreamer 的基本插件"));

    if (overlay) {
        g_object_set(overlay, "text", src.mark.toUtf8().constData(), "font-desc",
                     "WenQuanYi Micro Hei Bold 28", "shaded-background", TRUE, nullptr);
        setEnumByNick(overlay, "valignment", QStringLiteral("top"));
        setEnumByNick(overlay, "halignment", QStringLiteral("left"));
    }
    GstCaps* bgrx = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
    g_object_set(m_capsPin, "caps", bgrx, nullptr);
    gst_caps_unref(bgrx);
    g_object_set(m_tee, "allow-not-linked", TRUE, nullptr);
    g_object_set(queue, "leaky", 2, "max-size-buffers", 2, "max-size-bytes", 0, "max-size-time", guint64(0),
                 nullptr);
    g_object_set(sink, "emit-signals", TRUE, "max-buffers", 1, "drop", TRUE, "sync", FALSE, nullptr);
    g_signal_connect(sink, "new-sample", G_CALLBACK(&GstGrabber::onNewSample), this);

    gst_bin_add_many(GST_BIN(m_pipeline), source, rawCaps, convert, m_capsPin, m_tee, queue, sink, nullptr);
    if (overlay)
        gst_bin_add(GST_BIN(m_pipeline), overlay);
    bool linked = gst_element_link(source, rawCaps);
    GstElement* afterDecode = overlay ? overlay : convert;
    if (chain) {
        gst_bin_add(GST_BIN(m_pipeline), chain);
        linked = linked && gst_element_link(rawCaps, chain);
        g_signal_connect(chain, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer next) {
                             GstPad* sinkPad = gst_element_get_static_pad(GST_ELEMENT(next), "sink");
                             if (!gst_pad_is_linked(sinkPad))
                                 gst_pad_link(pad, sinkPad);
                             gst_object_unref(sinkPad);
                         }),
                         afterDecode);
    } else if (test && (m_balance = make("videobalance"))) {
        // A test source carries its own colour balance, so that the quality controls act on it.
        gst_bin_add(GST_BIN(m_pipeline), m_balance);
        linked = linked && gst_element_link_many(rawCaps, m_balance, afterDecode, nullptr);
    } else {
        linked = linked && gst_element_link(rawCaps, afterDecode);
    }
    if (overlay)
        linked = linked && gst_element_link(overlay, convert);
    linked = linked && gst_element_link_many(convert, m_capsPin, m_tee, queue, sink, nullptr);
    if (!linked)
        return fail(QStringLiteral("视频管道无法连接"));
    {
        // A recording branch's error is marked at once, on the thread that posts it.
        GstBus* bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(
            bus,
            [](GstBus*, GstMessage* msg, gpointer) {
                if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR && GST_MESSAGE_SRC(msg))
                    if (auto* b = static_cast<std::shared_ptr<Branch>*>(
                            g_object_get_data(G_OBJECT(GST_MESSAGE_SRC(msg)), "sd-branch")))
                        (*b)->failed = true;
                return GST_BUS_PASS;
            },
            nullptr, nullptr);
        gst_object_unref(bus);
    }

    if (!m_bus)
        m_bus = new BusWatch(this);
    m_bus->start();
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        handleBusMessages();
        return fail(m_error.isEmpty() ? QStringLiteral("视频源无法启动") : m_error);
    }
    return true;
}

void GstGrabber::pinCaps() {
    // Fix format, size and rate once negotiated, so that a recording branch added later cannot
    // renegotiate the running preview.
    if (m_pinned || !m_capsPin)
        return;
    GstPad* pad = gst_element_get_static_pad(m_capsPin, "src");
    if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
        int num = 0, den = 0;
        if (gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &num, &den) && num > 0)
            m_periodMs = std::max(1, int(1000LL * den / num));
        g_object_set(m_capsPin, "caps", caps, nullptr);
        gst_caps_unref(caps);
        m_pinned = true;
    }
    gst_object_unref(pad);
}

void GstGrabber::stop() {
    if (m_rec.bin)
        stopRecording();
    // The branches being finished belong to the pipeline: their files are closed before it goes.
    if (!m_finishing.empty())
        waitForRecordingsFinished(kFinishMs);
    if (m_bus)
        m_bus->stop();
    {
        // No frame is pushed into a pipeline on its way out.
        QMutexLocker push(&m_pushLock);
        m_appSrc = nullptr;
    }
    if (m_pipeline) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
    }
    m_capsPin = nullptr;
    m_tee = nullptr;
    m_balance = nullptr;
    QMutexLocker lock(&m_lock);
    m_latest = GrabbedFrame();
    if (m_sample) {
        gst_sample_unref(m_sample);
        m_sample = nullptr;
    }
}

int GstGrabber::onNewSample(GstElement* sink, void* p) {
    auto* self = static_cast<GstGrabber*>(p);
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!sample)
        return GST_FLOW_OK;
    // The source is alive also while the picture is frozen.
    self->m_lastFrameMs = steadyMs();
    if (self->m_frozen.load()) {
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    GstVideoInfo info;
    GstBuffer* buf = gst_sample_get_buffer(sample);
    if (!buf || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) {
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    auto* map = new GstMapInfo;
    if (!gst_buffer_map(buf, map, GST_MAP_READ)) {
        delete map;
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    struct Hold {
        GstSample* sample;
        GstMapInfo* map;
    };
    auto* hold = new Hold{gst_sample_ref(sample), map};
    QImage img(
        map->data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
        GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32,
        [](void* h) {
            auto* hd = static_cast<Hold*>(h);
            gst_buffer_unmap(gst_sample_get_buffer(hd->sample), hd->map);
            gst_sample_unref(hd->sample);
            delete hd->map;
            delete hd;
        },
        hold);
    GrabbedFrame f;
    f.image = img;
    f.ptsNs = GST_BUFFER_PTS_IS_VALID(buf) ? qint64(GST_BUFFER_PTS(buf)) : -1;
    f.number = GST_BUFFER_OFFSET_IS_VALID(buf) ? qint64(GST_BUFFER_OFFSET(buf)) : -1;
    {
        QMutexLocker lock(&self->m_lock);
        self->m_latest = f;
        if (self->m_sample)
            gst_sample_unref(self->m_sample);
        self->m_sample = sample;
    }
    self->m_frames.fetch_add(1);
    if (!self->m_notifyPending.exchange(true)) {
        QMetaObject::invokeMethod(
            self,
            [self] {
                self->m_notifyPending = false;
                // Also for a pipeline launched without waiting (a reopened source).
                if (!self->m_pinned && self->m_pipeline)
                    self->pinCaps();
                Q_EMIT self->frameReady();
            },
            Qt::QueuedConnection);
    }
    return GST_FLOW_OK;
}

void GstGrabber::handleBusMessages() {
    if (!m_pipeline)
        return;
    GstBus* bus = gst_element_get_bus(m_pipeline);
    while (GstMessage* msg = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
        // Elements of a recording branch carry a mark, also once the branch has left the pipeline.
        const bool inRecording = GST_MESSAGE_SRC(msg) &&
                                 g_object_get_data(G_OBJECT(GST_MESSAGE_SRC(msg)), "sd-recording") != nullptr;
        QString text = QStringLiteral("视频源已中断");
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
            GError* err = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(msg, &err, &debug);
            text = QString::fromUtf8(err ? err->message : "GStreamer error");
            // A write error names the system's reason ("No space left on device") on the debug
            // text's last line.
            const QString detail =
                QString::fromUtf8(debug ? debug : "").section(QLatin1Char('\n'), -1).trimmed();
            if (inRecording && !detail.isEmpty() && !detail.contains(QLatin1Char('/')))
                text += QStringLiteral(" (%1)").arg(detail);
            // The program's words first; the GStreamer text follows.
            text =
                (inRecording ? QStringLiteral("录像文件写入出错: ") : QStringLiteral("视频源出错: ")) + text;
            g_free(debug);
            if (err)
                g_error_free(err);
        }
        gst_message_unref(msg);
        // An error inside the recording branch spoils the recording, not the preview: the first
        // one names the reason, and the running branch leaves the pipeline.
        if (inRecording) {
            if (m_recordingError.isEmpty())
                m_recordingError = text;
            if (m_rec.bin && m_rec.branch && m_rec.branch->failed.load()) {
                const QString file = m_rec.file;
                stopRecording();
                Q_EMIT recordingFailed(file, m_recordingError);
            }
            continue;
        }
        if (!m_failed) {
            m_failed = true;
            m_error = text;
            {
                QMutexLocker lock(&m_lock);
                m_latest = GrabbedFrame();
            }
            Q_EMIT failed(text);
        }
    }
    gst_object_unref(bus);
}

double GstGrabber::balance(const char* property) const {
    gdouble v = 0;
    if (m_balance)
        g_object_get(m_balance, property, &v, nullptr);
    return v;
}

void GstGrabber::setBalance(const char* property, double value) {
    if (m_balance)
        g_object_set(m_balance, property, gdouble(value), nullptr);
}

GrabbedFrame GstGrabber::latestFrame() const {
    QMutexLocker lock(&m_lock);
    return m_latest;
}

QSize GstGrabber::frameSize() const {
    QMutexLocker lock(&m_lock);
    return m_latest.image.size();
}

qint64 GstGrabber::runningTimeNs() const {
    if (!m_pipeline)
        return -1;
    GstClock* clock = gst_element_get_clock(m_pipeline);
    if (!clock)
        return -1;
    const qint64 t = qint64(gst_clock_get_time(clock)) - qint64(gst_element_get_base_time(m_pipeline));
    gst_object_unref(clock);
    return t;
}

qint64 GstGrabber::msSinceLastFrame() const {
    const qint64 last = m_lastFrameMs.load();
    return last < 0 ? -1 : steadyMs() - last;
}

bool GstGrabber::waitForRecentFrame() {
    const int window = kRecentFramePeriods * framePeriodMs();
    auto recent = [&] {
        const qint64 age = msSinceLastFrame();
        return isRunning() && age >= 0 && age <= window && !latestFrame().image.isNull();
    };
    if (recent())
        return true;
    // A frame that arrives now is live; a loaded machine may hold the stream back for a while, a
    // source that has stopped brings none (and its failure is read from the bus meanwhile).
    const qint64 before = m_frames.load();
    waitForFrame(std::max(window, kNewFrameWaitMs), before);
    return isRunning() && m_frames.load() > before && !latestFrame().image.isNull();
}

bool GstGrabber::waitForFrame(int ms, qint64 afterCount) {
    const qint64 base = afterCount < 0 ? m_frames.load() : afterCount;
    QDeadlineTimer until(ms);
    while (m_frames.load() <= base && isRunning()) {
        if (until.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        handleBusMessages();
        QThread::msleep(1);
    }
    return m_frames.load() > base;
}

bool GstGrabber::pushFrame(const QImage& frame) {
    if (frame.isNull())
        return false;
    QMutexLocker push(&m_pushLock);
    if (!m_appSrc)
        return false;
    QImage img = frame.size() == m_pushedSize ? frame : frame.scaled(m_pushedSize);
    if (img.format() != QImage::Format_RGB32)
        img = img.convertToFormat(QImage::Format_RGB32);
    // The buffer holds its own copy: the caller's bits belong to the card for the call alone.
    auto* held = new QImage(img.copy());
    GstBuffer* buf = gst_buffer_new_wrapped_full(
        GST_MEMORY_FLAG_READONLY, const_cast<uchar*>(held->constBits()), size_t(held->sizeInBytes()), 0,
        size_t(held->sizeInBytes()), held, [](gpointer p) { delete static_cast<QImage*>(p); });
    return gst_app_src_push_buffer(GST_APP_SRC(m_appSrc), buf) == GST_FLOW_OK;
}

bool GstGrabber::startRecording(const QString& fileName, QString* error, const RecordingOptions& options) {
    auto fail = [&](const QString& msg) {
        if (error)
            *error = msg;
        return false;
    };
    if (!isRunning())
        return fail(QStringLiteral("没有可录制的实时视频"));
    if (m_rec.bin)
        return fail(QStringLiteral("已有一个录像正在进行"));
    m_recordingError.clear();
    // A file that cannot be written must fail here, before the branch joins the live pipeline. An
    // existing file (an earlier recording) is never overwritten; a device such as a pipe is written to.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    {
        const QFileInfo target(fileName);
        const bool special = target.exists() && !target.isFile() && !target.isDir();
        QFile probe(fileName);
        if (!probe.open(special ? QIODevice::WriteOnly : QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(target.exists()
                            ? QStringLiteral("录像文件已存在: %1").arg(fileName)
                            : QStringLiteral("录像文件无法建立: %1 (%2)").arg(fileName, probe.errorString()));
    }

    const QString ext = QFileInfo(fileName).suffix().toLower();
    const char* encName = "x264enc";
    const char* parseName = "h264parse";
    const char* muxName = "matroskamux";
    if (ext == QLatin1String("mp4")) {
        muxName = "mp4mux";
    } else if (ext == QLatin1String("avi")) {
        encName = "avenc_mpeg4";
        parseName = nullptr;
        muxName = "avimux";
    } else if (ext == QLatin1String("wmv") || ext == QLatin1String("asf")) {
        encName = "avenc_wmv2";
        parseName = nullptr;
        muxName = "asfmux";
    }
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* queue = make("queue");
    GstElement* convert = make("videoconvert");
    GstElement* yuv = make("capsfilter");
    GstElement* enc = make(encName);
    GstElement* parse = parseName ? make(parseName) : nullptr;
    GstElement* mux = make(muxName);
    GstElement* sink = make("filesink");
    // A recording of its own size or rate: scaled and paced before the encoder.
    const bool sized = options.width > 0 && options.height > 0;
    const bool paced = options.fpsNum > 0 && options.fpsDen > 0;
    GstElement* scale = sized ? make("videoscale") : nullptr;
    GstElement* rate = paced ? make("videorate") : nullptr;
    if (!queue || !convert || !yuv || !enc || (parseName && !parse) || !mux || !sink || (sized && !scale) ||
        (paced && !rate)) {
        for (GstElement* e : {queue, convert, yuv, enc, parse, mux, sink, scale, rate})
            if (e)
                gst_object_unref(e);
        gst_object_unref(bin);
        return fail(QStringLiteral("没有安装 .%1 文件的编码器").arg(ext));
    }
    // The encoder may fall behind; frames are then dropped from the recording, never held back
    // from the preview.
    g_object_set(queue, "leaky", 2, "max-size-buffers", 60, "max-size-bytes", 0, "max-size-time", guint64(0),
                 nullptr);
    if (QByteArray(encName) == "x264enc") {
        setEnumByNick(enc, "speed-preset", QStringLiteral("ultrafast"));
        gst_util_set_object_arg(G_OBJECT(enc), "tune", "zerolatency");
        g_object_set(enc, "key-int-max", 30, nullptr);
        if (options.bitrate > 0)
            g_object_set(enc, "bitrate", guint(std::max(1, options.bitrate / 1000)), nullptr);
    } else {
        g_object_set(enc, "bitrate", options.bitrate > 0 ? options.bitrate : 4000000, nullptr);
    }
    // Planar 4:2:0 before every encoder: fed RGB, x264 writes the High 4:4:4 profile, which many
    // players and hardware decoders cannot play.
    GstCaps* i420 = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", nullptr);
    if (sized)
        gst_caps_set_simple(i420, "width", G_TYPE_INT, options.width, "height", G_TYPE_INT, options.height,
                            "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    if (paced)
        gst_caps_set_simple(i420, "framerate", GST_TYPE_FRACTION, options.fpsNum, options.fpsDen, nullptr);
    g_object_set(yuv, "caps", i420, nullptr);
    gst_caps_unref(i420);
    if (GST_IS_TAG_SETTER(mux))
        for (const auto& [tag, text] : options.tags)
            if (gst_tag_exists(tag.constData()) && !text.isEmpty())
                gst_tag_setter_add_tags(GST_TAG_SETTER(mux), GST_TAG_MERGE_REPLACE, tag.constData(),
                                        text.toUtf8().constData(), nullptr);
    // A crash loses at most about the last second: short fragments and clusters, and the file
    // sink hands every buffer to the system at once.
    if (QByteArray(muxName) == "mp4mux")
        g_object_set(mux, "fragment-duration", 1000, nullptr);
    else if (QByteArray(muxName) == "matroskamux")
        g_object_set(mux, "max-cluster-duration", gint64(GST_SECOND), "min-cluster-duration",
                     gint64(GST_SECOND / 2), nullptr);
    g_object_set(sink, "location", QFile::encodeName(fileName).constData(), "async", FALSE, nullptr);
    setEnumByNick(sink, "buffer-mode", QStringLiteral("unbuffered"));
    auto branch = std::make_shared<Branch>();
    QList<GstElement*> chain = {queue};
    if (rate)
        chain << rate;
    if (scale)
        chain << scale;
    chain << convert << yuv << enc;
    if (parse)
        chain << parse;
    chain << mux << sink;
    for (GstElement* e : chain) {
        g_object_set_data(G_OBJECT(e), "sd-recording", GINT_TO_POINTER(1));
        g_object_set_data_full(G_OBJECT(e), "sd-branch", holdFor(branch), &releaseHold<Branch>);
        gst_bin_add(GST_BIN(bin), e);
    }
    g_object_set_data(G_OBJECT(bin), "sd-recording", GINT_TO_POINTER(1));
    g_object_set_data_full(G_OBJECT(bin), "sd-branch", holdFor(branch), &releaseHold<Branch>);
    bool ok = true;
    for (int i = 0; ok && i + 1 < chain.size(); ++i)
        ok = gst_element_link(chain[i], chain[i + 1]);
    if (!ok) {
        gst_object_unref(bin);
        return fail(QStringLiteral("录像管道无法连接"));
    }
    GstPad* qsink = gst_element_get_static_pad(queue, "sink");
    GstPad* ghost = gst_ghost_pad_new("sink", qsink);
    gst_object_unref(qsink);
    gst_element_add_pad(bin, ghost);

    gst_bin_add(GST_BIN(m_pipeline), bin);
    if (!gst_element_sync_state_with_parent(bin)) {
        gst_element_set_state(bin, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(m_pipeline), bin);
        return fail(QStringLiteral("录像无法启动"));
    }
    // The file starts at time 0, counted from where the stream is: a live source held back by a
    // loaded machine runs behind the clock, and frames stamped before the clock's "now" would all
    // fall before the file's start.
    const GrabbedFrame last = latestFrame();
    const qint64 now = last.ptsNs >= 0 ? last.ptsNs : runningTimeNs();
    if (now > 0)
        gst_pad_set_offset(ghost, -now);
    GstPad* teePad = gst_element_request_pad_simple(m_tee, "src_%u");
    if (gst_pad_link(teePad, ghost) != GST_PAD_LINK_OK) {
        gst_element_release_request_pad(m_tee, teePad);
        gst_object_unref(teePad);
        gst_element_set_state(bin, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(m_pipeline), bin);
        return fail(QStringLiteral("录像无法接到实时视频上"));
    }
    // Once the branch has failed its buffers stop at the tee: the push returns OK to the source.
    gst_pad_add_probe(
        teePad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        [](GstPad*, GstPadProbeInfo*, gpointer p) {
            return (*static_cast<std::shared_ptr<Branch>*>(p))->failed.load() ? GST_PAD_PROBE_DROP
                                                                              : GST_PAD_PROBE_OK;
        },
        holdFor(branch), &releaseHold<Branch>);
    m_rec.bin = bin;
    m_rec.teePad = teePad;
    m_rec.file = fileName;
    m_rec.branch = branch;
    return true;
}

// One stopped recording on its way out: shared with the pad probes, which run on streaming threads.
struct GstGrabber::Finishing {
    GstElement* bin = nullptr;
    GstPad* teePad = nullptr;
    GstPad* ghost = nullptr;
    GstElement* fileSink = nullptr;
    GstPad* fsPad = nullptr;
    gulong eosProbe = 0;
    gulong blockProbe = 0;
    QString file;
    QElapsedTimer since;
    std::atomic<bool> claimed{false}; // the block probe or the stall path does the unlink, not both
    std::atomic<bool> unlinked{false};
    std::atomic<bool> eosSeen{false}; // the end of the stream has reached the file sink
    std::shared_ptr<Branch> branch;
    // Nothing more to wait for: the end reached the file, or the branch failed and never will.
    bool settled() const { return unlinked.load() && (eosSeen.load() || (branch && branch->failed.load())); }
};

bool GstGrabber::stopRecording() {
    if (!m_rec.bin)
        return false;
    auto f = std::make_shared<Finishing>();
    f->bin = m_rec.bin;
    f->teePad = m_rec.teePad;
    f->ghost = gst_element_get_static_pad(f->bin, "sink");
    f->file = m_rec.file;
    f->branch = m_rec.branch;
    f->since.start();
    m_rec = Recording();

    // The file sink tells when the end of the stream has reached it, i.e. the muxer has closed the file.
    {
        GstIterator* it = gst_bin_iterate_sinks(GST_BIN(f->bin));
        GValue v = G_VALUE_INIT;
        if (gst_iterator_next(it, &v) == GST_ITERATOR_OK)
            f->fileSink = GST_ELEMENT(g_value_dup_object(&v));
        g_value_unset(&v);
        gst_iterator_free(it);
    }
    f->fsPad = f->fileSink ? gst_element_get_static_pad(f->fileSink, "sink") : nullptr;
    if (f->fsPad)
        f->eosProbe = gst_pad_add_probe(
            f->fsPad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
            [](GstPad*, GstPadProbeInfo* info, gpointer p) {
                if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS)
                    (*static_cast<std::shared_ptr<Finishing>*>(p))->eosSeen = true;
                return GST_PAD_PROBE_OK;
            },
            holdFor(f), &releaseHold<Finishing>);

    // Unlinked on the streaming thread between two buffers, then closed with an end of stream.
    f->blockProbe = gst_pad_add_probe(
        f->teePad, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM,
        [](GstPad* pad, GstPadProbeInfo*, gpointer p) {
            Finishing& c = **static_cast<std::shared_ptr<Finishing>*>(p);
            if (c.claimed.exchange(true))
                return GST_PAD_PROBE_REMOVE;
            gst_pad_unlink(pad, c.ghost);
            gst_pad_send_event(c.ghost, gst_event_new_eos());
            c.unlinked = true;
            return GST_PAD_PROBE_REMOVE;
        },
        holdFor(f), &releaseHold<Finishing>);
    m_finishing.push_back(f);
    if (!m_reaper) {
        m_reaper = new QTimer(this);
        m_reaper->setInterval(20);
        connect(m_reaper, &QTimer::timeout, this, [this] { reapFinishing(false); });
    }
    m_reaper->start();
    return true;
}

void GstGrabber::reapFinishing(bool force) {
    handleBusMessages(); // a write error of the last data counts against the recording
    for (auto it = m_finishing.begin(); it != m_finishing.end();) {
        const std::shared_ptr<Finishing> f = *it;
        if (!f->unlinked.load() && (force || f->since.elapsed() > kUnlinkMs)) {
            // The live stream has stalled; the branch is closed from here.
            if (!f->claimed.exchange(true)) {
                gst_pad_remove_probe(f->teePad, f->blockProbe);
                gst_pad_unlink(f->teePad, f->ghost);
                gst_pad_send_event(f->ghost, gst_event_new_eos());
                f->unlinked = true;
            } else {
                // The probe is unlinking right now; the branch is not torn down under it.
                QDeadlineTimer brief(200);
                while (!f->unlinked.load() && !brief.hasExpired())
                    QThread::msleep(1);
            }
        }
        const bool done = f->settled();
        if (!done && !force && f->since.elapsed() <= kFinishMs) {
            ++it;
            continue;
        }
        it = m_finishing.erase(it);
        const bool ok = done && f->eosSeen.load() && !(f->branch && f->branch->failed.load()) &&
                        m_recordingError.isEmpty();
        if (f->fsPad) {
            gst_pad_remove_probe(f->fsPad, f->eosProbe);
            gst_object_unref(f->fsPad);
        }
        if (f->fileSink)
            gst_object_unref(f->fileSink);
        gst_element_set_state(f->bin, GST_STATE_NULL);
        if (m_pipeline)
            gst_bin_remove(GST_BIN(m_pipeline), f->bin);
        if (m_tee)
            gst_element_release_request_pad(m_tee, f->teePad);
        gst_object_unref(f->teePad);
        gst_object_unref(f->ghost);
        Q_EMIT recordingFinished(f->file, ok);
    }
    if (m_finishing.empty() && m_reaper)
        m_reaper->stop();
}

bool GstGrabber::waitForRecordingsFinished(int ms) {
    QDeadlineTimer until(ms);
    while (!m_finishing.empty()) {
        bool allDone = true;
        for (const auto& f : m_finishing)
            allDone = allDone && f->settled();
        if (allDone || until.hasExpired()) {
            const bool ok = allDone;
            reapFinishing(true);
            return ok;
        }
        reapFinishing(false);
        QThread::msleep(2);
    }
    return true;
}

bool SaveBitmap24(const QImage& image, const QString& fileName) {
    if (image.isNull())
        return false;
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QImageWriter w(fileName, "bmp");
    // The bitmap writer makes 24-bit files from 32-bit pictures itself; a 24-bit picture it would
    // first widen again.
    return w.write(image.format() == QImage::Format_RGB32 ? image
                                                          : image.convertToFormat(QImage::Format_RGB32));
}

} // namespace sd
