// Recording during the live preview: the 1080p30 preview on two cores must show every frame the
// source makes while a recording runs, as it does without one. One run measures both, the preview
// alone and then with the recording, as the ratio of frames shown to frames made, and reads the
// recording back for the frames it holds.
// Run by hand, preferably under Xvfb: bench_recording [seconds per phase]
#include "capture/backend.h"
#include "capture/wdm/wdmbackend.h"
#include "mediaprobe.h"
#include "platform/gst/videosurface.h"
#include "testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <sched.h>

namespace {

// BENCH_CPUS="a,b" chooses the two cores (default 0,1).
void pinToTwoCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const QList<QByteArray> cpus =
        qgetenv("BENCH_CPUS").isEmpty() ? QList<QByteArray>{"0", "1"} : qgetenv("BENCH_CPUS").split(',');
    for (const QByteArray& c : cpus)
        CPU_SET(c.toInt(), &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        std::perror("sched_setaffinity");
}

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
    pinToTwoCores(); // before any thread starts, so GStreamer's threads inherit it
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("WdmConfig.ini"),
             "[VideoSource]\nTestSource=ball\n[VideoFormat]\nVideoSize=5\nFrameRate=30\n");

    QWidget window;
    window.resize(1280, 760);
    QWidget* panel = new QWidget(&window);
    panel->setGeometry(0, 0, 1280, 720);
    window.show();
    auto be = MakeCaptureBackEnd(CaptureSettings{2, false, 0}, panel);
    be->Prepare();
    be->Open();
    if (!be->IsOpen()) {
        std::fprintf(stderr, "the live pipeline did not open\n");
        return 1;
    }
    auto& wdm = static_cast<WdmBackEnd&>(*be);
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
