// Saving an examination's two grid tables (each its 200-dpi picture and its XML, as the record save
// and the entry window write them) against a bare QImage JPEG encode of pictures of the same sizes
// in the same run. Budget: at most 2 times the bare encode. Run by hand: bench_gridsave [rounds]
#include "benchtime.h"
#include "reports/grid/gridfile.h"
#include "reports/grid/gridforms.h"
#include "reports/grid/gridrender.h"
#include "core/wholefile.h"
#include "testsupport.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <cstdio>

using namespace gridsheet;

namespace {

QString sourceDir() {
    const QString env = qEnvironmentVariable("SCOPEDESK_SOURCE");
    return env.isEmpty() ? QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/..") : env;
}

// The demo site's tables with every open cell filled in.
GridSheet filled(const QString& rel) {
    GridSheet s;
    QString error;
    if (!OpenTemplate(sourceDir() + rel, &s, &error))
        qFatal("%s", qPrintable(error));
    for (int r = 0; r < s.rowCount(); ++r)
        for (int c = 0; c < s.columnCount(); ++c)
            s.enterText(r, c, QStringLiteral("测量%1.%2 mm").arg(r).arg(c));
    return s;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 21;
    sdtest::ProgramFolder pf;
    const GridSheet info = filled(QStringLiteral("/site/demo/grid/超声内镜_Info.tab"));
    const GridSheet print = filled(QStringLiteral("/site/demo/grid/超声内镜_Print.tab"));
    const QImage pictures[] = {RenderGridPicture(info), RenderGridPicture(print)};

    auto encodeBare = [&] {
        for (const QImage& img : pictures) {
            QByteArray bytes;
            QBuffer b(&bytes);
            b.open(QIODevice::WriteOnly);
            img.save(&b, "JPG", kPictureQuality);
        }
    };
    // The same pictures through the program's own JPEG writer, which the save uses (the same bytes).
    auto encodeDirect = [&] {
        for (const QImage& img : pictures) {
            QByteArray bytes;
            EncodeWholeImage(img, "JPG", kPictureQuality, &bytes);
        }
    };
    QString error;
    auto saveBoth = [&] {
        if (!SaveGridTable(info, ExamGridFiles(pf.path(), GridTable::Info), &error) ||
            !SaveGridTable(print, ExamGridFiles(pf.path(), GridTable::Print), &error))
            qFatal("%s", qPrintable(error));
    };
    // The three in turns, round by round, so that the ratio compares times taken in the same
    // moments of the machine: timed one after another in blocks, a block that found the processor
    // or the disk slower than the next put the ratio anywhere between 1.4 and 2.3.
    QList<double> bareTimes, directTimes, saveTimes;
    auto timed = [](const auto& work, QList<double>& times) {
        QElapsedTimer t;
        t.start();
        work();
        times << t.nsecsElapsed() / 1e6;
    };
    for (int i = 0; i < rounds; ++i) {
        timed(encodeBare, bareTimes);
        timed(encodeDirect, directTimes);
        timed(saveBoth, saveTimes);
    }
    const double bare = bench::Median(bareTimes);
    const double direct = bench::Median(directTimes);
    const double save = bench::Median(saveTimes);
    // Where the save's time goes, step by step over both tables.
    const double render = bench::MedianMs(rounds, [&] {
        RenderGridPicture(info);
        RenderGridPicture(print);
    });
    const double xml = bench::MedianMs(rounds, [&] {
        WriteGridXml(info);
        WriteGridXml(print);
    });
    QByteArray encoded[2];
    for (int i = 0; i < 2; ++i) {
        QBuffer b(&encoded[i]);
        b.open(QIODevice::WriteOnly);
        pictures[i].save(&b, "JPG", kPictureQuality);
    }
    const QByteArray xmlBytes = WriteGridXml(print);
    const double write = bench::MedianMs(rounds, [&] {
        for (int i = 0; i < 2; ++i) {
            SaveWholeFile(pf.file(QStringLiteral("w%1.jpg").arg(i)), encoded[i]);
            SaveWholeFile(pf.file(QStringLiteral("w%1.xml").arg(i)), xmlBytes);
        }
    });
    std::printf("  steps: render %.2f ms, XML %.2f ms, four whole-file writes %.2f ms\n", render, xml, write);
    std::printf("two grid tables, pictures %dx%d and %dx%d at 200 dpi, %d rounds taken in turns (median)\n",
                pictures[0].width(), pictures[0].height(), pictures[1].width(), pictures[1].height(), rounds);
    std::printf("  bare JPEG encode of both pictures:   %7.2f ms (through the program's own writer, as the "
                "save encodes: %.2f ms)\n",
                bare, direct);
    std::printf("  save of both tables (picture + XML): %7.2f ms\n", save);
    std::printf("  ratio: %.2f against the bare encode (%.2f against the program's writer); budget 2.00 -> %s\n",
                save / bare, save / direct, bench::Verdict(save <= 2 * bare));
    return save <= 2 * bare ? 0 : 1;
}
