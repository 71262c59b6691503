// Still capture budget: from the trigger to the JPEG on disk and its tile painted in the strip, at
// 1920x1080 from the running live pipeline with the settle wait at 0, against a bare QImage JPEG
// encode of the same frame in the same run (budget: at most 60 ms and at most 1.5 times the bare
// encode as delivered). Then the live preview is watched while five stills are taken: no frame may be missed.
// Run by hand, preferably under Xvfb: bench_still [stills]
#include "capture/backend.h"
#include "capture/capturefiles.h"
#include "capture/imagestrip.h"
#include "capture/stillservice.h"
#include "capture/wdm/wdmbackend.h"
#include "core/heaparenas.h"
#include "core/capturepatient.h"
#include "platform/gst/videosurface.h"
#include "testsupport.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

double percentile(QList<double> v, double p) {
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.at(qMin(v.size() - 1, int(p * (v.size() - 1) + 0.5)));
}

class StripHost : public StillHost {
public:
    TImageStrip* strip = nullptr;
    QString root;
    QList<double> appendMs, paintMs; // the tile added to the strip; then painted
    QString ShownArchiveNo() const override { return QStringLiteral("NJ1"); }
    QString StopwatchText() const override { return QString(); }
    int StripTileCount() const override { return strip->StripTileCount; }
    int StillCapacity() const override { return strip->StillCapacity(); }
    QString LocalImageRoot() const override { return root; }
    QString StudyFolder() const override { return QStringLiteral("\\2024\\03\\05\\080709123"); }
    QString ArchivePrefix() const override { return QStringLiteral("NJ"); }
    bool QuitConfirmed() const override { return false; }
    bool ShowStill(const QString& file, const QString& caption, const QSize& pictureSize,
                   const QImage& thumbnail) override {
        QElapsedTimer clock;
        clock.start();
        TIMagePanelRVN* t = strip->AppendCapturedStill(file, caption, pictureSize, thumbnail);
        appendMs << clock.nsecsElapsed() / 1e6;
        if (t)
            t->repaint(); // painted now, inside the measured time
        paintMs << clock.nsecsElapsed() / 1e6 - appendMs.last();
        return t != nullptr;
    }
    void Tone(int, int) override {}
    void StillSound() override {}
};

void spin(QApplication& app, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        app.processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv) {
    KeepHeapArenasFew(); // as the workstation's own start does
    QApplication app(argc, argv);
    const int stills = argc > 1 ? std::max(5, QString::fromLocal8Bit(argv[1]).toInt()) : 30;
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("WdmConfig.ini"),
             "[VideoSource]\nTestSource=ball\n[VideoFormat]\nVideoSize=5\nFrameRate=30\n");

    QWidget window;
    window.resize(1600, 900);
    QWidget* panel = new QWidget(&window);
    panel->setGeometry(0, 0, 1280, 720);
    auto* row = new QScrollArea(&window);
    row->setWidget(new QWidget);
    row->setGeometry(0, 730, 1600, 160);
    auto* grid = new QScrollArea(&window);
    grid->setWidget(new QWidget);
    grid->hide();
    window.show();

    auto be = MakeCaptureBackEnd(CaptureSettings{2, false, 0}, panel);
    be->Prepare();
    be->Open();
    if (!be->IsOpen()) {
        std::fprintf(stderr, "the live pipeline did not open\n");
        return 1;
    }
    auto& wdm = static_cast<WdmBackEnd&>(*be);
    spin(app, 1000);

    StripHost host;
    host.root = pf.file(QStringLiteral("images"));
    TImageStrip strip(row, grid, stills + 10);
    host.strip = &strip;
    StillService service(host);
    QList<double> grabMs;
    QImage lastFrame; // the frame the last still was made from
    service.setFrameGrab(
        [&be, &grabMs, &lastFrame](QImage& frame) {
            QElapsedTimer t;
            t.start();
            const bool ok = be->GrabStillFrame(frame);
            grabMs << t.nsecsElapsed() / 1e6;
            lastFrame = frame;
            return ok;
        },
        0);
    service.setSettings({false, 0, qEnvironmentVariableIsEmpty("NOSTAMP"), CropRectangle{0, 0, 1920, 1080}});
    CurrentCapPatient().archiveNo = QStringLiteral("NJ1");

    // The time from the trigger to the end of the still (JPEG written, tile painted); the save runs
    // on a worker thread while events go on being processed here.
    auto takeOne = [&](double* ms) {
        bool done = false;
        StillService::Outcome outcome = StillService::Outcome::Refused;
        QElapsedTimer t;
        QObject::connect(
            &service, &StillService::finished, &app,
            [&](StillService::Outcome o) {
                *ms = t.nsecsElapsed() / 1e6;
                outcome = o;
                done = true;
            },
            Qt::SingleShotConnection);
        t.start();
        service.Trigger();
        while (!done)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        return outcome == StillService::Outcome::Saved;
    };

    const char* loadBefore = nullptr;
    QByteArray loadText;
    {
        QFile f(QStringLiteral("/proc/loadavg"));
        if (f.open(QIODevice::ReadOnly))
            loadText = f.readAll().trimmed();
        loadBefore = loadText.constData();
    }
    // Step times of each still, from its trigger.
    QList<double> stillMs, bareMs, bare888Ms, workFileMs;
    QList<double> tGrab, tStart, tStamp, tWrite, tThumb, tBack, tShown, tFinished;
    auto ms = [](qint64 ns) { return ns / 1e6; };
    bool fromMemory = true;
    for (int i = 0; i < stills; ++i) {
        double took = 0;
        QElapsedTimer sinceTrigger;
        sinceTrigger.start();
        if (!takeOne(&took)) {
            std::fprintf(stderr, "still %d was not saved\n", i);
            return 1;
        }
        // The work file and the next still's picture memory follow off the path; stills come at
        // least 500 ms apart, so the next one never waits for them. Waited for here, outside the
        // measured time.
        FinishStillWorkFile();
        QThreadPool::globalInstance()->waitForDone();
        workFileMs << sinceTrigger.nsecsElapsed() / 1e6;
        stillMs << took;
        const StillService::Timings& st = service.LastTimings();
        fromMemory = fromMemory && st.fromMemory;
        tGrab << ms(st.grabbed);
        tStart << ms(st.jobStarted);
        tStamp << ms(st.stamped);
        tWrite << ms(st.written);
        tThumb << ms(st.thumbnailed);
        tBack << ms(st.resultHere);
        tShown << ms(st.shown);
        tFinished << ms(st.finished);
        // The bare encode of the very frame the still was made from, as the card delivered it,
        // at the still's quality and size (the crop is the whole frame).
        const QImage frame = lastFrame.isNull() ? QImage(CaptureFiles::StillWorkFile()) : lastFrame;
        lastFrame = QImage();
        auto bareEncode = [](const QImage& image) {
            QElapsedTimer t;
            t.start();
            QBuffer buf;
            buf.open(QIODevice::WriteOnly);
            image.save(&buf, "JPG", 90);
            return t.nsecsElapsed() / 1e6;
        };
        bareMs << bareEncode(frame);
        // For reference: the same frame in 24-bit form (the conversion not counted).
        bare888Ms << bareEncode(frame.convertToFormat(QImage::Format_RGB888));
        app.processEvents();
    }
    // The save alone, on this thread and on a pool thread, wall time against the thread's own
    // processor time: tells the work from the waiting for a processor.
    QList<double> hereWall, hereCpu, poolWall, poolCpu;
    {
        const QImage frame = be->LiveVideo() ? be->LiveVideo()->latestFrame().image : QImage();
        auto cpuMs = [] {
            timespec ts{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
        };
        auto once = [&](QList<double>& wall, QList<double>& cpu) {
            QElapsedTimer t;
            t.start();
            const double c0 = cpuMs();
            SaveCroppedStillJob(frame, CropRectangle{0, 0, 1920, 1080}, QStringLiteral("#1"), true,
                                pf.file(QStringLiteral("job.jpg")));
            cpu << cpuMs() - c0;
            wall << t.nsecsElapsed() / 1e6;
        };
        for (int i = 0; i < 10 && !frame.isNull(); ++i) {
            once(hereWall, hereCpu);
            QThreadPool::globalInstance()->start([&] { once(poolWall, poolCpu); });
            QThreadPool::globalInstance()->waitForDone();
        }
    }
    QByteArray loadAfter;
    {
        QFile f(QStringLiteral("/proc/loadavg"));
        if (f.open(QIODevice::ReadOnly))
            loadAfter = f.readAll().trimmed();
    }
    const double still = percentile(stillMs, 0.5);
    const double bare = percentile(bareMs, 0.5);
    const double bare888 = percentile(bare888Ms, 0.5);
    std::printf("load average before %s, after %s\n", loadBefore, loadAfter.constData());
    std::printf(
        "still 1920x1080, trigger to JPEG on disk and tile painted (%d stills, frame %s): median %.1f ms, "
        "p90 %.1f ms, max %.1f ms\n",
        stills, fromMemory ? "in memory" : "from the work file", still, percentile(stillMs, 0.9),
        percentile(stillMs, 1.0));
    std::printf(
        "  steps (median, from the trigger): grab %.1f, worker started %.1f, cropped and stamped %.1f, "
        "JPEG written %.1f, tile copy %.1f, back on the UI thread %.1f, tile shown %.1f, done %.1f ms\n",
        percentile(tGrab, 0.5), percentile(tStart, 0.5), percentile(tStamp, 0.5), percentile(tWrite, 0.5),
        percentile(tThumb, 0.5), percentile(tBack, 0.5), percentile(tShown, 0.5), percentile(tFinished, 0.5));
    std::printf(
        "  the back end's grab call alone: median %.1f ms; work file resource/temp.bmp written %.1f ms "
        "after the trigger (median, off the path)\n",
        percentile(grabMs, 0.5), percentile(workFileMs, 0.5));
    std::printf("  on the UI thread: tile added %.1f ms, painted %.1f ms (medians)\n",
                percentile(host.appendMs, 0.5), percentile(host.paintMs, 0.5));
    std::printf(
        "  the save alone (crop, stamp, JPEG, write, tile copy): here median %.1f ms (processor %.1f ms); "
        "on a pool thread %.1f ms (processor %.1f ms)\n",
        percentile(hereWall, 0.5), percentile(hereCpu, 0.5), percentile(poolWall, 0.5),
        percentile(poolCpu, 0.5));
    std::printf("bare QImage JPEG encode (quality 90) of the same frames as delivered: median %.1f ms "
                "(p90 %.1f); of their 24-bit form: median %.1f ms\n",
                bare, percentile(bareMs, 0.9), bare888);
    // The budget is against the bare encode of the frame as the card delivers it; the ratio to its
    // 24-bit form (converted beforehand, not counted) is shown as the stricter figure.
    std::printf(
        "ratio %.2f against %.1f ms (as delivered), %.2f against %.1f ms (24-bit form); budget 60 ms and "
        "1.5x as delivered -> %s\n",
        still / bare, bare, still / bare888, bare888,
        still <= 60 && still <= 1.5 * bare ? "within budget" : "OVER BUDGET");

    // The preview while five stills are taken, 600 ms apart.
    sd::GstGrabber& g = wdm.grabber();
    sd::VideoSurface* vg = wdm.VG();
    QSet<qint64> painted;
    qint64 lastShown = -1, firstNumber = -1, lastNumber = -1;
    vg->setPaintHook([&](const sd::GrabbedFrame& f) {
        if (f.number < 0 || f.number == lastShown)
            return;
        lastShown = f.number;
        if (firstNumber < 0)
            firstNumber = f.number;
        lastNumber = f.number;
        painted.insert(f.number);
    });
    (void)g;
    spin(app, 300);
    for (int i = 0; i < 5; ++i) {
        double ms = 0;
        takeOne(&ms);
        spin(app, 600);
    }
    vg->setPaintHook(nullptr);
    const qint64 span = lastNumber - firstNumber + 1;
    const qint64 missing = span - painted.size();
    std::printf("preview while 5 stills were taken: %lld frames made, %d painted, %lld not shown -> %s\n",
                static_cast<long long>(span), int(painted.size()), static_cast<long long>(missing),
                missing == 0 ? "no frame dropped" : "FRAMES DROPPED");
    be->Close();
    be->Release();
    return 0;
}
