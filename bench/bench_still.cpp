// Still capture budget: from the trigger to the JPEG on disk and its tile painted in the strip, at
// 1920x1080 from the running live pipeline with the settle wait at 0, against a bare QImage JPEG
// encode of the same frame in the same run (budget: at most 60 ms and at most 3 times the bare
// encode). Then the live preview is watched while five stills are taken: no frame may be missed.
// Run by hand, preferably under Xvfb: bench_still [stills]
#include "capture/backend.h"
#include "capture/capturefiles.h"
#include "capture/imagestrip.h"
#include "capture/stillservice.h"
#include "capture/wdm/wdmbackend.h"
#include "core/capturepatient.h"
#include "platform/gst/videosurface.h"
#include "testsupport.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QSet>
#include <algorithm>
#include <cstdio>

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
    QString ShownArchiveNo() const override { return QStringLiteral("NJ1"); }
    QString StopwatchText() const override { return QString(); }
    int StripTileCount() const override { return strip->StripTileCount; }
    int StillCapacity() const override { return strip->StillCapacity(); }
    QString LocalImageRoot() const override { return root; }
    QString StudyFolder() const override { return QStringLiteral("\\2024\\03\\05\\080709123"); }
    QString ArchivePrefix() const override { return QStringLiteral("NJ"); }
    bool QuitConfirmed() const override { return false; }
    bool ShowStill(const QString& file, const QString& caption, const QImage& picture,
                   const QImage& thumbnail) override {
        TIMagePanelRVN* t = strip->AppendCapturedStill(file, caption, picture, thumbnail);
        if (t)
            t->repaint(); // painted now, inside the measured time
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
    service.setGrab(
        [&be, &grabMs] {
            QElapsedTimer t;
            t.start();
            const bool ok = be->GrabStillNow();
            grabMs << t.nsecsElapsed() / 1e6;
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

    QList<double> stillMs, bareMs;
    for (int i = 0; i < stills; ++i) {
        double ms = 0;
        if (!takeOne(&ms)) {
            std::fprintf(stderr, "still %d was not saved\n", i);
            return 1;
        }
        stillMs << ms;
        // The bare encode of the very frame the still was made from.
        const QImage frame(CaptureFiles::StillWorkFile());
        QElapsedTimer t;
        t.start();
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        frame.save(&buf, "JPG", 90);
        bareMs << t.nsecsElapsed() / 1e6;
        app.processEvents();
    }
    // The save alone, on this thread, for the breakdown.
    QList<double> jobMs;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer t;
        t.start();
        SaveCroppedStillJob(CaptureFiles::StillWorkFile(), CropRectangle{0, 0, 1920, 1080},
                            QStringLiteral("#1"), true, pf.file(QStringLiteral("job.jpg")));
        jobMs << t.nsecsElapsed() / 1e6;
    }
    const double still = percentile(stillMs, 0.5);
    const double bare = percentile(bareMs, 0.5);
    std::printf("still 1920x1080, trigger to JPEG on disk and tile painted (%d stills): median %.1f ms, "
                "p90 %.1f ms, max %.1f ms\n",
                stills, still, percentile(stillMs, 0.9), percentile(stillMs, 1.0));
    std::printf("  of which the back end's grab to resource/temp.bmp: median %.1f ms; read, crop, stamp, "
                "encode, write and thumbnail alone: median %.1f ms\n",
                percentile(grabMs, 0.5), percentile(jobMs, 0.5));
    std::printf("bare QImage JPEG encode of the same frames: median %.1f ms; ratio %.2f "
                "(budget 60 ms and 3x) -> %s\n",
                bare, still / bare, still <= 60 && still <= 3 * bare ? "within budget" : "OVER BUDGET");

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
