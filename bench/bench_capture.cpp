// Live video budgets: the still grab at 1920x1080 from the running pipeline, and the 1080p30
// preview on two cores (no frame dropped, each shown at most two frame periods after the source
// made it, measured against the source's own time stamps).
// Run by hand, preferably under Xvfb: bench_capture [seconds]
#include "benchsupport.h"
#include "capture/capturefiles.h"
#include "platform/gst/videosurface.h"
#include "testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

double percentile(QList<double> v, double p) {
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.at(qMin(v.size() - 1, int(p * (v.size() - 1) + 0.5)));
}

} // namespace

int main(int argc, char** argv) {
    bench::PinToTwoCores();
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    bench::LivePreview1080 live;
    if (!live.open())
        return 1;
    CaptureBackEnd* be = live.be.get();
    auto& wdm = live.wdm();
    sd::GstGrabber& g = wdm.grabber();
    sd::VideoSurface* vg = wdm.VG();

    // A second to settle (window mapped, pipeline warm), then: which source frames were painted, and how
    // late.
    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 1000)
        app.processEvents(QEventLoop::AllEvents, 5);
    QSet<qint64> painted;
    QList<double> lateMs;
    qint64 lastShown = -1;
    qint64 firstNumber = -1, lastNumber = -1;
    vg->setPaintHook([&](const sd::GrabbedFrame& f) {
        if (f.number < 0 || f.number == lastShown)
            return;
        lastShown = f.number;
        if (firstNumber < 0)
            firstNumber = f.number;
        lastNumber = f.number;
        painted.insert(f.number);
        const qint64 now = g.runningTimeNs();
        if (f.ptsNs >= 0 && now >= 0)
            lateMs << double(now - f.ptsNs) / 1e6;
    });
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < seconds * 1000)
        app.processEvents(QEventLoop::AllEvents, 5);
    vg->setPaintHook(nullptr);
    const qint64 span = lastNumber - firstNumber + 1;
    const qint64 missing = span - painted.size();
    const double period = 1000.0 / 30;
    const int late =
        int(std::count_if(lateMs.begin(), lateMs.end(), [&](double ms) { return ms > 2 * period; }));
    std::printf("preview 1920x1080@30 on 2 cores, %d s: %lld frames made, %d painted, %lld not shown\n",
                seconds, static_cast<long long>(span), int(painted.size()), static_cast<long long>(missing));
    std::printf("  shown after the source made it: median %.1f ms, p99 %.1f ms, max %.1f ms "
                "(budget %.1f ms = 2 frame periods; %d frames later) -> %s\n",
                percentile(lateMs, 0.5), percentile(lateMs, 0.99), percentile(lateMs, 1.0), 2 * period, late,
                missing == 0 && percentile(lateMs, 1.0) <= 2 * period ? "within budget" : "OVER BUDGET");

    // Still: the grab into resource/temp.bmp while the preview runs.
    QList<double> grabMs;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer t;
        t.start();
        if (!be->GrabStill()) {
            std::fprintf(stderr, "grab %d failed\n", i);
            return 1;
        }
        grabMs << t.nsecsElapsed() / 1e6;
        app.processEvents();
    }
    std::printf("grab to bitmap 1920x1080 (30 grabs): median %.1f ms, max %.1f ms "
                "(the whole still, grab to JPEG and tile, has 60 ms)\n",
                percentile(grabMs, 0.5), percentile(grabMs, 1.0));
    be->Close();
    be->Release();
    return 0;
}
