// Opening a grid file of about 4 MB (a .tab template or an examination's ceinfo.xml with tens of
// thousands of merged areas): reading and checking it, and showing it in the window's grid, against
// a bare pass of the XML reader over the same bytes in the same run. Budget: the whole opening
// within 0.5 s. Run by hand: bench_gridopen [rounds]
#include "benchtime.h"
#include "reports/grid/gridfile.h"
#include "reports/grid/gridwidget.h"
#include "testsupport.h"

#include <QApplication>
#include <QFile>
#include <QXmlStreamReader>
#include <cstdio>

using namespace gridsheet;

namespace {

// Every row of a full-size sheet laid out as merged pairs of cells, a text in the first cell of
// each pair on every other row, grown until the file is about `bytes` long.
QByteArray largeGridFile(qint64 bytes, int* merges) {
    GridSheet s(kMaxRows, kMaxColumns);
    int rows = 0;
    QByteArray xml;
    for (int r = 0; r < kMaxRows; ++r) {
        for (int c = 0; c + 1 < kMaxColumns; c += 2) {
            s.merge(QRect(c, r, 2, 1));
            if (r % 2 == 0)
                s.setText(r, c, QStringLiteral("测量%1.%2").arg(r).arg(c));
        }
        rows = r + 1;
        // The size grows evenly with the rows: check now and then.
        if (r % 50 == 49 && (xml = WriteGridXml(s)).size() >= bytes)
            break;
    }
    if (xml.size() < bytes)
        xml = WriteGridXml(s);
    *merges = int(s.merges().size());
    Q_UNUSED(rows);
    return xml;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    sdtest::ProgramFolder pf;
    int merges = 0;
    const QByteArray bytes = largeGridFile(4 * 1024 * 1024, &merges);
    const QString file = pf.file(QStringLiteral("ceinfo.xml"));
    sdtest::WriteFixture(file, bytes);

    // The least any reader pays: one pass of the XML reader over every element and attribute.
    qint64 tokens = 0;
    const double bare = bench::MedianMs(rounds, [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        QXmlStreamReader x(f.readAll());
        while (!x.atEnd()) {
            x.readNext();
            tokens += x.attributes().size();
        }
    });
    QString error;
    const double read = bench::MedianMs(rounds, [&] {
        GridSheet s;
        if (!LoadXml(file, &s, &error))
            qFatal("%s", qPrintable(error));
    });
    GridSheetWidget widget;
    widget.resize(1200, 800);
    const double open = bench::MedianMs(rounds, [&] {
        if (!widget.loadXml(file, &error))
            qFatal("%s", qPrintable(error));
    });
    std::printf("grid file of %.2f MB, %d x %d cells, %d merged areas, %d rounds (median)\n",
                bytes.size() / 1048576.0, widget.sheet().rowCount(), widget.sheet().columnCount(), merges, rounds);
    std::printf("  bare XML pass over the bytes:      %8.1f ms\n", bare);
    std::printf("  read and check into a sheet:       %8.1f ms  (%.1fx the bare pass)\n", read, read / bare);
    std::printf("  open into the window's grid:       %8.1f ms  (%.1fx the bare pass)\n", open, open / bare);
    std::printf("  budget: open within 500 ms: %s\n", open <= 500 ? "holds" : "EXCEEDED");
    return open <= 500 ? 0 : 1;
}
