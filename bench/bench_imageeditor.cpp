// Opening a 1920x1080 still in the image editor up to its first paint, against a bare QImage load
// of the same file in the same run. Run by hand: bench_imageeditor [rounds]
#include "reports/imagedisposalform.h"
#include "reports/imaging/imageview.h"
#include "testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// A still with detail everywhere, so the JPEG is as heavy as a real endoscopy picture.
QImage makeStill() {
    QImage img(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qRgb((x ^ y) & 0xFF, (x * 3 + y) & 0xFF, (x * y / 7) & 0xFF);
    }
    return img;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    sdtest::ProgramFolder pf;
    const QString still = pf.file(QStringLiteral("still.jpg"));
    makeStill().save(still, "JPEG", 90);

    QList<double> bare, editorOpen;
    Timagedisposalform editor; // the standing window, created once as at start-up
    editor.resize(1600, 1000);
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        QImage img(still);
        volatile int w = img.width();
        (void)w;
        bare << t.nsecsElapsed() / 1e6;

        editor.setPicturePath(still);
        t.restart();
        editor.show(); // FormShow loads the file
        editor.view()->viewport()->repaint();
        editorOpen << t.nsecsElapsed() / 1e6;
        editor.hide();
        app.processEvents();
    }
    std::printf("1920x1080 JPEG, %d rounds (median)\n", rounds);
    std::printf("  bare QImage load:               %7.2f ms\n", median(bare));
    std::printf("  editor open to first paint:     %7.2f ms\n", median(editorOpen));
    std::printf("  editor overhead over the load:  %7.2f ms (no budget of its own: for reference)\n",
                median(editorOpen) - median(bare));
    return 0;
}
