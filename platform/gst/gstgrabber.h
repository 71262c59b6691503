// Live video through GStreamer: a V4L2 device or a test source, the raw caps pinned once negotiated,
// the latest frame kept for the display and the still, and recording as a branch of the running
// pipeline.
#pragma once

#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSize>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

class QTimer;
typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstSample GstSample;

namespace sd {

struct GrabberSource {
    QString device;      // V4L2 device path (v4l2src); used when testPattern is empty
    QString testPattern; // videotestsrc pattern name ("ball", "smpte", ...)
    int width = 0;       // 0: the device chooses (a test source then uses 768 x 576)
    int height = 0;
    int fps = 0; // 0: the device chooses (a test source then uses 25)
    // Text burnt into every frame. A test source always carries one, so that a simulated picture
    // can never pass for a patient's.
    QString mark;
    int frameLimit = 0; // a test source ends after this many frames (0: never)
    // The frames come from pushFrame (a card library's own frames): width, height and fps give
    // their form.
    bool pushed = false;
};

// What a recording asks beyond the container its file's extension chooses.
struct RecordingOptions {
    int width = 0, height = 0;  // 0: as the live video
    int fpsNum = 0, fpsDen = 1; // 0: as the live video
    int bitrate = 0;            // bits per second; 0: the encoder's own choice here
    // Texts the file carries (GStreamer tag names: "title", "artist", "copyright", "comment"),
    // where its muxer takes them.
    QList<QPair<QByteArray, QString>> tags;
};

// One decoded frame with the source's own time stamp and frame number.
struct GrabbedFrame {
    QImage image;       // RGB32, shares the buffer of the sample it came from
    qint64 ptsNs = -1;  // running time at which the source made the frame
    qint64 number = -1; // the source's frame counter where it gives one
};

class GstGrabber : public QObject {
    Q_OBJECT
public:
    explicit GstGrabber(QObject* parent = nullptr);
    ~GstGrabber() override;

    // Builds and plays the pipeline; waits (bounded) until frames flow or the source fails.
    bool start(const GrabberSource& source, QString* error = nullptr);
    // Builds and plays the pipeline without waiting: frames flowing show as frameReady, a source
    // that fails as failed. False when the pipeline cannot even be built or started.
    bool launch(const GrabberSource& source, QString* error = nullptr);
    void stop();
    bool isRunning() const { return m_pipeline != nullptr && !m_failed; }
    QString lastError() const;

    GrabbedFrame latestFrame() const;
    qint64 framesReceived() const { return m_frames.load(); }
    QSize frameSize() const;
    // Running time of the pipeline now, in the clock of the frames' time stamps; -1 when stopped.
    qint64 runningTimeNs() const;
    // Waits (processing events) up to ms for a frame after the one counted in afterCount.
    bool waitForFrame(int ms, qint64 afterCount = -1);
    // Milliseconds since the source delivered its last frame (also while frozen); -1 before the first.
    qint64 msSinceLastFrame() const;
    // The source's frame period from the negotiated rate (40 ms until it is known).
    int framePeriodMs() const { return m_periodMs.load(); }
    // True when a frame came within the last few frame periods; otherwise waits (processing events,
    // up to a second) for a new one. A source that has stopped never passes an old frame as new.
    bool waitForRecentFrame();

    // A frame of a pushed source, from any thread; scaled to the source's size when it differs.
    // False when the pipeline does not run.
    bool pushFrame(const QImage& frame);

    // Container chosen by the file's extension: .mp4 fragmented MP4, .avi AVI, .wmv ASF, else Matroska.
    bool startRecording(const QString& fileName, QString* error = nullptr,
                        const RecordingOptions& options = RecordingOptions());
    // Ends the recording without waiting: the branch leaves the live pipeline and its muxer writes
    // the file's end in the background; recordingFinished tells the outcome. The preview runs on and
    // a new recording may start at once. False when no recording runs.
    bool stopRecording();
    bool isRecording() const { return m_rec.bin != nullptr; }
    // Recordings stopped whose files are still being finished.
    bool isFinishingRecording() const { return !m_finishing.empty(); }
    // Waits (without processing events, bounded) until every stopped recording is finished; false
    // when one had to be given up. Used where the pipeline goes away and by callers that need the file.
    bool waitForRecordingsFinished(int ms);
    QString recordingFile() const { return m_rec.file; }
    // The last error of a recording branch (empty when none).
    QString recordingError() const { return m_recordingError; }

    // The colour balance of a running test source: "brightness" and "hue" -1 to 1, "contrast" and
    // "saturation" 0 to 2. Without one (a device) the values read 0 and setting does nothing.
    bool hasBalance() const { return m_balance != nullptr; }
    double balance(const char* property) const;
    void setBalance(const char* property, double value);

    // A frozen grabber keeps its last frame for display and still.
    void setFrozen(bool frozen) { m_frozen = frozen; }
    bool isFrozen() const { return m_frozen; }

Q_SIGNALS:
    // A new frame is ready; emitted on this object's thread, coalesced (at most one pending).
    void frameReady();
    void failed(const QString& message);
    // A stopped recording's file is closed (ok) or was given up or spoilt by a write error.
    void recordingFinished(const QString& file, bool ok);
    // The running recording hit an error (a full disk, a folder gone) and has been stopped; the
    // preview goes on. recordingFinished follows once its file is closed.
    void recordingFailed(const QString& file, const QString& reason);

private:
    static int onNewSample(GstElement* sink, void* self);
    void handleBusMessages();
    void pinCaps();
    struct Finishing;
    struct Branch;
    // Closes what has finished (or, with force or after its time, gives it up).
    void reapFinishing(bool force);

    GstElement* m_pipeline = nullptr;
    GstElement* m_capsPin = nullptr;
    GstElement* m_tee = nullptr;
    GstElement* m_balance = nullptr;
    GstElement* m_appSrc = nullptr; // a pushed source; guarded by m_pushLock
    QSize m_pushedSize;
    QMutex m_pushLock;
    mutable QMutex m_lock;
    GstSample* m_sample = nullptr;
    GrabbedFrame m_latest;
    std::atomic<qint64> m_frames{0};
    std::atomic<bool> m_notifyPending{false};
    std::atomic<bool> m_frozen{false};
    std::atomic<qint64> m_lastFrameMs{-1}; // steady clock
    std::atomic<int> m_periodMs{40};
    bool m_failed = false;
    bool m_pinned = false;
    QString m_error;
    QString m_recordingError;
    struct Recording {
        GstElement* bin = nullptr;
        GstPad* teePad = nullptr;
        QString file;
        std::shared_ptr<Branch> branch;
    } m_rec;
    std::vector<std::shared_ptr<Finishing>> m_finishing;
    class BusWatch;
    BusWatch* m_bus = nullptr;
    QTimer* m_reaper = nullptr;
};

// Writes image as a 24-bit bitmap file (the still work file's format); false when it cannot be written.
bool SaveBitmap24(const QImage& image, const QString& fileName);

} // namespace sd
