// The report engine on the shipped A4 template with 16 pictures and findings long enough for two
// pages (budgets: layout 50 ms, one page image at 200 dpi 300 ms). Each figure is set against a
// bare QPainter draw of the same page (the same texts, pictures and lines, drawn directly) in the
// same run, so a slow machine shows in both.
#include "benchtime.h"
#include "reports/engine/output.h"
#include "reports/engine/report.h"
#include "testsupport.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <cstdio>

namespace {

// The page drawn item by item with plain QPainter calls at dpi.
QImage bareDraw(const rpt::PreparedPage& page, int dpi) {
    // Item and page measures are in millimetres, so s is pixels per millimetre: at 200 dpi it is
    // about 7.87, and a width of 210 mm becomes 1654 pixels.
    const double s = dpi / 25.4;
    QImage img(qRound(page.size.width() * s), qRound(page.size.height() * s), QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the fill must come before any drawing.
    img.fill(Qt::white);
    QPainter p(&img);
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    // Turns 11 points into millimetres and then into pixels, so the text keeps its size relative
    // to the page: 15 pixels at 96 dpi, 31 at 200 dpi.
    f.setPixelSize(qRound(11 * 25.4 / 72 * s));
    p.setFont(f);
    for (const rpt::PreparedItem& it : page.items) {
        const QRectF r(it.rect.x() * s, it.rect.y() * s, it.rect.width() * s, it.rect.height() * s);
        if (it.kind == rpt::PreparedItem::Text)
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, it.text);
        else if (it.kind == rpt::PreparedItem::Image)
            p.drawImage(r, it.image);
        else if (it.kind == rpt::PreparedItem::Line)
            p.drawLine(r.topLeft(), r.bottomRight());
        else
            p.drawRect(r);
    }
    return img;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    sdtest::ProgramFolder pf;
    rpt::Report r;
    QString e;
    if (!r.loadTemplate(sdtest::sourceDir() + QStringLiteral("/site/data/ReportFormat/A4.fr3"), &e)) {
        std::fprintf(stderr, "%s\n", qPrintable(e));
        return 1;
    }
    for (int n = 1; n <= 16; ++n) {
        QImage img(640, 480, QImage::Format_RGB32);
        // The factor 22 gives each picture its own hue and ends at 352, inside the 0 to 359 that
        // fromHsv accepts.
        img.fill(QColor::fromHsv(n * 22, 180, 200));
        const QString file = pf.file(QStringLiteral("RPT%1.jpg").arg(n));
        img.save(file, "JPEG", 90);
        r.setPicture(QStringLiteral("Picture%1").arg(n), file);
    }
    QString findings;
    for (int i = 0; i < 25; ++i)
        findings +=
            QStringLiteral("食管黏膜光滑，血管纹理清晰；胃底黏液湖清，胃体黏膜充血，胃窦见散在糜烂。");
    QStringList fields{QStringLiteral("姓名"),   QStringLiteral("性别"),     QStringLiteral("年龄"),
                       QStringLiteral("档案号"), QStringLiteral("内镜所见"), QStringLiteral("镜下诊断")};
    QList<QVariantList> rows;
    QVariantList row{QStringLiteral("张三"),
                     QStringLiteral("男"),
                     45,
                     QStringLiteral("W24001"),
                     findings,
                     QStringLiteral("慢性浅表性胃炎伴糜烂")};
    // Names and values are matched by position, so each pass appends one of both; with the six
    // above, the row ends at 22 columns.
    for (int n = 1; n <= 16; ++n) {
        fields << QStringLiteral("文字标图%1").arg(n);
        row << QStringLiteral("部位%1").arg(n);
    }
    rows << row;
    rpt::ListSource db(fields, rows);
    // The report is given the address of db, which therefore has to stay alive through every
    // prepare() below.
    r.setDataSource(QStringLiteral("db"), &db);
    r.setText(QStringLiteral("hostname"), QStringLiteral("示例医院"));

    r.prepare(); // warm the font caches
    const int pages = int(r.prepared().pages.size());
    const double layout = bench::MedianMs(20, [&] { r.prepare(); });
    // Copied from the last timed layout; both page image timings and their bare draws use this
    // first page only.
    const rpt::PreparedPage page = r.prepared().pages.first();
    // The layout ratio sets the whole report, however many pages it has, against the drawing of
    // one page at 96 dpi.
    const double bareScreen = bench::MedianMs(20, [&] { bareDraw(page, 96); });
    const double image = bench::MedianMs(10, [&] { rpt::RenderPageImage(page, 200); });
    const double bare200 = bench::MedianMs(10, [&] { bareDraw(page, 200); });
    QStringList written;
    const double jpeg = bench::MedianMs(5, [&] {
        // Emptied on each run so that the file count printed below cannot add up over the five
        // runs.
        written.clear();
        rpt::ExportPageImages(r.prepared(), pf.file(QStringLiteral("PrtFmt.jpg")), 200, 90, &written,
                              nullptr);
    });
    std::printf("pages: %d\n", pages);
    std::printf("layout of the report:          %7.2f ms (budget 50: %s)   bare draw of page 1 at 96 dpi %6.2f "
                "ms, ratio %.2f\n",
                layout, bench::Verdict(layout <= 50), bareScreen, layout / bareScreen);
    std::printf(
        "page image at 200 dpi:         %7.2f ms (budget 300: %s)  bare draw at 200 dpi %6.2f ms, ratio %.2f\n",
        image, bench::Verdict(image <= 300), bare200, image / bare200);
    std::printf("all page images as JPEG q90:   %7.2f ms for %d files\n", jpeg, int(written.size()));
    // A missed budget shows only in the printed verdicts; the exit code is 1 only when the
    // template fails to load.
    return 0;
}
