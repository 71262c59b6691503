// The still capture: grab, settle, save, as a small state machine driven by timers. While one still
// runs every further trigger (hot key, foot switch held down, toolbar) is refused, so a capture is
// never re-entered from inside another. The service checks the capture patient, the interval and
// the capacity, names and saves the still and asks its host to show and upload it.
#pragma once

#include "capture/stillfiles.h"
#include "core/mainvalues.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>

class CaptureBackEnd;

// What the service needs of the window it works for.
class StillHost {
public:
    virtual ~StillHost() = default;
    // The archive number of the record shown (the field 档案号), trimmed.
    virtual QString ShownArchiveNo() const = 0;
    // The stopwatch's shown text while it runs, else empty.
    virtual QString StopwatchText() const = 0;
    virtual int StripTileCount() const = 0;
    virtual int StillCapacity() const = 0;
    virtual QString LocalImageRoot() const = 0;
    // CurrentStudyFolder, relative ("\yyyy\mm\dd\hhmmsszzz").
    virtual QString StudyFolder() const = 0;
    virtual QString ArchivePrefix() const = 0;
    virtual bool QuitConfirmed() const = 0;
    // The saved still as a tile at the end of the strip, in the preview and the enlarged-still
    // window; false when no tile could be added. pictureSize is the saved picture's, thumbnail its
    // tile-sized copy.
    virtual bool ShowStill(const QString& file, const QString& tileCaption, const QSize& pictureSize,
                           const QImage& thumbnail) = 0;
    // After the still is shown: the second screen, when there is one.
    virtual void ShowOnSecondScreen(const QString& file) { (void)file; }
    // The speaker tone (hz, ms) and the system's default sound.
    virtual void Tone(int hz, int ms) = 0;
    virtual void StillSound() = 0;
    // The capture patient's name and picture count changed (lbl_CapName, lbl_CapImgcont).
    virtual void CapturePatientCounted() {}
    // The examination whose stills the strip shows (its StudyId; -1: none). A still is pinned to it
    // at the trigger and gets a tile only while the strip still shows that examination.
    virtual int StripStudyId() const { return -1; }
    // An examination is being opened: a still now would land in neither.
    virtual bool OpeningInProgress() const { return false; }
};

struct StillSettings {
    bool UseInterval = true; // [Cap] UseTimeJG
    int IntervalMs = 500;    // [cap] cap_TimeJG
    bool Stamp = false;      // [Image] B_ImgTag
    CropRectangle Crop;
};

class StillService : public QObject {
    Q_OBJECT
public:
    // Settling: waiting after the grab; Saving: the crop, stamp and JPEG run on a worker thread, so
    // the live picture goes on while the still is written.
    enum class State { Idle, Settling, Saving };
    // What one trigger ended in (for the host's tests and the benchmark).
    enum class Outcome {
        Saved,
        SavedForCapturePatient,
        Refused, // a still was running
        NoCapturePatient,
        Quitting,
        GrabFailed,
        TooSoon,
        StripFull,
        SaveFailed,
    };
    Q_ENUM(Outcome)

    explicit StillService(StillHost& host, QObject* parent = nullptr);

    void setSettings(const StillSettings& s);
    const StillSettings& settings() const { return m_settings; }
    // The grab of one frame into the still work file and the settle wait the service keeps after it
    // (on its own timer). A grab that waits for itself takes 0.
    void setGrab(std::function<bool()> grab, int settleMs);
    // The same for a grab that may hand the frame over in memory (CaptureBackEnd::GrabStillFrame);
    // a grab that leaves frame null has written the still work file.
    void setFrameGrab(std::function<bool(QImage& frame)> grab, int settleMs);
    // The back end's grab; its own settle wait is kept inside it.
    void useBackEnd(CaptureBackEnd* backEnd);

    State state() const { return m_state; }
    bool Busy() const { return m_busy; }

    // ActCapImageExecute.
    void Trigger();
    // CaptureToCapturePatient: a still into folder (full path) with no tile, preview, upload,
    // interval or capacity test.
    void CaptureToCapturePatient(const QString& folder);

    // The file of the last saved still.
    QString LastFile() const { return m_file; }

    // Where the last still's time went, in nanoseconds from its trigger (0: the step was not
    // reached). Kept for every still; the benchmark reads them.
    struct Timings {
        qint64 grabbed = 0;     // the grab returned
        qint64 jobStarted = 0;  // the worker thread began the save
        qint64 read = 0;        // the work file was read (only when the card wrote one)
        qint64 stamped = 0;     // cropped and stamped
        qint64 written = 0;     // JPEG encoded and written
        qint64 thumbnailed = 0; // the tile's copy scaled: the worker's end
        qint64 resultHere = 0;  // the result was back on this thread
        qint64 shown = 0;       // the tile was added and shown
        qint64 finished = 0;
        bool fromMemory = false; // the card handed the frame over
    };
    const Timings& LastTimings() const { return m_timings; }

Q_SIGNALS:
    void finished(StillService::Outcome outcome);

private:
    void grabThen(void (StillService::*next)());
    void grabForCapturePatient(const QString& folder);
    void saveForStrip();
    void saveForCapturePatient();
    // Runs the save of file off this thread, then done on this thread.
    void saveThen(const QString& file, const QString& stamp, std::function<void(const SavedStill&)> done);
    void finish(Outcome o);

    StillHost& m_host;
    StillSettings m_settings;
    std::function<bool(QImage&)> m_grab;
    QImage m_frame; // the grabbed frame until the save takes it (null: the work file's bytes)
    QByteArray m_frameBytes; // the still work file as it was at the grab
    QElapsedTimer m_clock;
    Timings m_timings;
    int m_settleMs = 0;
    State m_state = State::Idle;
    bool m_busy = false;
    bool m_haveLast = false;
    qint64 m_lastAccepted = 0;
    QString m_otherFolder;
    // The strip's examination as it was at the trigger.
    QString m_pinnedFolder;
    QString m_pinnedPrefix;
    int m_pinnedStudy = -1;
    QString m_file;
    QFutureWatcher<SavedStill>* m_watcher = nullptr;
};
