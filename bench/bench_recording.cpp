// Recording during the live preview: the 1080p30 preview on two cores must show every frame the
// source makes while a recording runs, as it does without one. One run measures both, the preview
// alone and then with the recording, as the ratio of frames shown to frames made, and reads the
// recording back for the frames it holds.
// Run by hand, preferably under Xvfb: bench_recording [seconds per phase]
#include "benchsupport.h"
#include "mediaprobe.h"
#include "platform/gst/videosurface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>

namespace {

struct Shown {
    qint64 made = 0;
    qint64 painted = 0;
    double ratio() const { return made > 0 ? double(painted) / made : 0; }
};

// The source frames painted during ms, against the frames the source made in that time.
Shown measure(QApplication& app, sd::VideoSurface* vg, int ms) {
    QSet<qint64> painted;
    qint64 first = -1, last = -1, lastShown = -1;
    vg->setPaintHook([&](const sd::GrabbedFrame& f) {
        if (f.number < 0 || f.number == lastShown)
            return;
        lastShown = f.number;
        if (first < 0)
            first = f.number;
        last = f.number;
        painted.insert(f.number);
    });
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < ms)
        app.processEvents(QEventLoop::AllEvents, 5);
    vg->setPaintHook(nullptr);
    return {first < 0 ? 0 : last - first + 1, qint64(painted.size())};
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
    sd::VideoSurface* vg = wdm.VG();
    const QSize size = wdm.grabber().frameSize();

    QElapsedTimer warm;
    warm.start();
    while (warm.elapsed() < 1000)
        app.processEvents(QEventLoop::AllEvents, 5);

    const Shown alone = measure(app, vg, seconds * 1000);

    QTemporaryDir out;
    const QString file = be->StartRecordingInFolder(out.path());
    if (file.isEmpty()) {
        std::fprintf(stderr, "the recording did not start: %s\n", qPrintable(be->RecordingError()));
        return 1;
    }
    const qint64 madeBefore = wdm.grabber().framesReceived();
    const Shown recording = measure(app, vg, seconds * 1000);
    const qint64 madeDuring = wdm.grabber().framesReceived() - madeBefore;
    be->StopRecording();
    wdm.grabber().waitForRecordingsFinished(20000);
    const sdtest::MediaInfo m = sdtest::ProbeRecording(file);

    std::printf("source %dx%d@30, 2 cores, %d s per phase\n", size.width(), size.height(), seconds);
    // A source that cannot keep its rate (a machine busy with other work) makes the ratios say little.
    std::printf("  preview alone:          %lld made (%.1f/s), %lld shown, ratio %.4f\n",
                static_cast<long long>(alone.made), double(alone.made) / seconds,
                static_cast<long long>(alone.painted), alone.ratio());
    std::printf("  preview while recording: %lld made (%.1f/s), %lld shown, ratio %.4f -> %s\n",
                static_cast<long long>(recording.made), double(recording.made) / seconds,
                static_cast<long long>(recording.painted), recording.ratio(),
                recording.made == recording.painted ? "no frame dropped" : "FRAMES DROPPED");
    std::printf("  recording %s: %d frames of %lld delivered while it ran, %.2f s (%s)\n",
                qPrintable(QFileInfo(file).fileName()), m.frames, static_cast<long long>(madeDuring),
                m.seconds, m.ok ? "decodes" : qPrintable(m.error));
    be->Close();
    be->Release();
    return 0;
}
