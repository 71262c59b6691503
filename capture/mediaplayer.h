// Playback of a recording through GStreamer (playbin into an appsink): play forwards and backwards,
// pause, seek, one frame forward, and the frame on show for a still. Video only; everything is called
// on the user-interface thread, the frames arrive on GStreamer's and are handed over under a lock.
#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>

class QTimer;
typedef struct _GstElement GstElement;
typedef struct _GstAppSink GstAppSink;
typedef struct _GstSample GstSample;

class MediaPlayer : public QObject {
    Q_OBJECT
public:
    explicit MediaPlayer(QObject* parent = nullptr);
    ~MediaPlayer() override;

    // Opens file paused on its first frame; waits (bounded, without processing events) until the
    // first frame is there or the file proves unplayable. False with *error then.
    bool open(const QString& file, QString* error = nullptr);
    void close();
    bool isOpen() const { return m_pipeline != nullptr; }
    QString fileName() const { return m_file; }

    bool play();          // forwards at normal speed
    bool playBackwards(); // backwards at normal speed; false when the file's format cannot
    bool pause();
    bool isPlaying() const { return m_playing; }
    double rate() const { return m_rate; }
    // Goes to positionNs (clamped to the clip), showing the frame there; keeps playing or paused.
    bool seek(qint64 positionNs);
    // Pauses and shows the next frame.
    bool stepFrame();

    qint64 positionNs() const;
    qint64 durationNs() const;
    // The frame on show (RGB32); null before the first.
    QImage currentFrame() const;
    // Frames handed to the view since open.
    qint64 framesShown() const { return m_frames.load(); }
    // Waits (processing events) up to ms until a frame after the count afterFrames is on show.
    bool waitForFrame(int ms, qint64 afterFrames);

Q_SIGNALS:
    void frameReady();
    void ended();
    void failed(const QString& message);

private:
    static int onPreroll(GstAppSink* sink, void* self);
    static int onSample(GstAppSink* sink, void* self);
    void takeSample(GstSample* sample);
    void pollBus();
    bool seekWith(double rate, qint64 positionNs);
    bool waitForAsync(int ms, QString* error);

    GstElement* m_pipeline = nullptr;
    GstElement* m_sink = nullptr;
    QString m_file;
    mutable QMutex m_lock;
    QImage m_frame;
    std::atomic<qint64> m_frames{0};
    std::atomic<bool> m_notifyPending{false};
    bool m_playing = false;
    double m_rate = 1.0;
    QTimer* m_bus = nullptr;
};
