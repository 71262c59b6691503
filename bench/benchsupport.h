// What the live-video benchmarks share: two cores for the whole process, and the WDM card on a
// 1920x1080@30 test source painting into a 1280x720 panel of a shown window.
#pragma once

#include "capture/backend.h"
#include "capture/wdm/wdmbackend.h"
#include "testsupport.h"

#include <QWidget>
#include <cstdio>
#include <memory>
#include <sched.h>

namespace bench {

// BENCH_CPUS="a,b" chooses the two cores (default 0,1). Called before any thread starts, so that
// GStreamer's threads inherit it.
inline void PinToTwoCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const QList<QByteArray> cpus =
        qgetenv("BENCH_CPUS").isEmpty() ? QList<QByteArray>{"0", "1"} : qgetenv("BENCH_CPUS").split(',');
    for (const QByteArray& c : cpus)
        CPU_SET(c.toInt(), &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        std::perror("sched_setaffinity");
}

struct LivePreview1080 {
    // False (told on stderr) when the live pipeline did not open.
    bool open() {
        pf.write(QStringLiteral("WdmConfig.ini"),
                 "[VideoSource]\nTestSource=ball\n[VideoFormat]\nVideoSize=5\nFrameRate=30\n");
        window.resize(1280, 760);
        panel = new QWidget(&window);
        panel->setGeometry(0, 0, 1280, 720);
        window.show();
        be = MakeCaptureBackEnd(CaptureSettings{2, false, 0}, panel);
        be->Prepare();
        be->Open();
        if (!be->IsOpen())
            std::fprintf(stderr, "the live pipeline did not open\n");
        return be->IsOpen();
    }
    WdmBackEnd& wdm() { return static_cast<WdmBackEnd&>(*be); }

    sdtest::ProgramFolder pf;
    QWidget window;
    QWidget* panel = nullptr;
    std::unique_ptr<CaptureBackEnd> be;
};

} // namespace bench
