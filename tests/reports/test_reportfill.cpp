// Filling a template before layout, and the preview opener's choice of what to show.
#include "core/daylog.h"
#include "reports/engine/report.h"
#include "reports/repfill.h"
#include "reports/repinit.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QImage>
#include <QtTest>

namespace {

// Parent folders are made first because QImage::save does not create them. The format is named
// outright, so a suffix such as .JPG or .Jpg plays no part in choosing it. QVERIFY returns from
// this helper only: after a failed save the failure is recorded, but the calling test runs on.
void jpeg(const sdtest::ProgramFolder& pf, const QString& rel) {
    QDir().mkpath(QFileInfo(pf.file(rel)).path());
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::gray);
    QVERIFY(img.save(pf.file(rel), "JPEG"));
}

// Turns a plan into one string per action, in plan order, so comparing lists also checks the
// order. The mark after the object name tells the kind: = for a picture, : for a text, # for a
// tag. A picture for Picture1 at root/e/RPT1.jpg becomes "Picture1=e/RPT1.jpg", which keeps the
// temporary folder out of the expected lists.
QStringList describe(const QList<FillAction>& plan, const QString& root) {
    QStringList out;
    for (const FillAction& a : plan) {
        QString v = a.value;
        v.replace(root + QLatin1Char('/'), QString());
        switch (a.kind) {
        case FillAction::Picture:
            out << a.object + QStringLiteral("=") + v;
            break;
        case FillAction::Text:
            out << a.object + QStringLiteral(":") + v;
            break;
        case FillAction::Tag:
            out << a.object + QStringLiteral("#") + QString::number(a.tag);
            break;
        }
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in declaration order and feeds a slot from the one of the same
// name ending in _data. The class is defined in a .cpp, so its moc output has to be included at
// the end of it.
class TestReportFill : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void examinationReport_data();
    void examinationReport();
    void pictureSheetInNumberOrder();
    void planFillsObjectsOfAnyCase();
    void openerBranches();
};

void TestReportFill::examinationReport_data() {
    QTest::addColumn<bool>("editAllowed");
    QTest::addColumn<bool>("runLocal");
    QTest::addColumn<bool>("grid");
    QTest::addColumn<bool>("captions");
    QTest::addColumn<bool>("noDiagram");
    QTest::addColumn<QStringList>("expect");
    QTest::newRow("edit flag clear fills nothing") << false << true << true << true << false << QStringList();
    // Only e is searched for the numbered pictures, so RPT2.jpg in printTemp yields no Picture2.
    // The grid flag is off, so ceprint.jpg is left out although it is there. Captions on and
    // diagram shown both come out as tag 0.
    QTest::newRow("local run: the examination folder")
        << true << true << false << true << false
        << QStringList{"BZPicture=e/BZ.JPG", "Picture1=e/RPT1.jpg",    "Picture3=e/rpt3.JPG",
                       "ReportSummary1#0",   "hostname:示例医院",      "ReportTitle:电子胃镜检查报告",
                       "BZPicture#0",        "logo=resource/cross.bmp"};
    // The numbered pictures now come from printTemp, which holds just RPT2.jpg, while BZ.JPG and
    // ceprint.jpg still come from e. Switching the diagram off sets tag 1 on BZPicture but does
    // not drop its picture action.
    QTest::newRow("not local: printTemp; grid picture; captions off; diagram off")
        << true << false << true << false << true
        << QStringList{"BZPicture=e/BZ.JPG", "CEPrint=e/ceprint.jpg",  "Picture2=printTemp/RPT2.jpg",
                       "ReportSummary1#1",   "hostname:示例医院",      "ReportTitle:电子胃镜检查报告",
                       "BZPicture#1",        "logo=resource/cross.bmp"};
}

void TestReportFill::examinationReport() {
    QFETCH(bool, editAllowed);
    QFETCH(bool, runLocal);
    QFETCH(bool, grid);
    QFETCH(bool, captions);
    QFETCH(bool, noDiagram);
    QFETCH(QStringList, expect);
    sdtest::ProgramFolder pf;
    // File names in the case other parts of the system write them.
    for (const char* f : {"e/BZ.JPG", "e/ceprint.jpg", "e/RPT1.jpg", "e/rpt3.JPG", "printTemp/RPT2.jpg"})
        jpeg(pf, QLatin1String(f));
    // Two bytes make no decodable bitmap, yet the logo is expected in the plan: planning names the
    // file without reading it as a picture.
    pf.write(QStringLiteral("resource/cross.bmp"), "BM");
    FillInputs in;
    in.mode = 0;
    in.editAllowed = editAllowed;
    in.runLocal = runLocal;
    in.typeUsesGrid = grid;
    in.printImageCaptions = captions;
    in.dontDisplayDiagram = noDiagram;
    in.studyFolder = pf.file(QStringLiteral("e"));
    in.appDir = pf.path();
    in.hospitalName = QStringLiteral("示例医院");
    // The surrounding blanks must be gone in the expected ReportTitle.
    in.reportTitle = QStringLiteral("  电子胃镜检查报告 ");
    QCOMPARE(describe(BuildFillPlan(in), pf.path()), expect);
}

void TestReportFill::pictureSheetInNumberOrder() {
    sdtest::ProgramFolder pf;
    FillInputs in;
    in.mode = 1;
    in.appDir = pf.path();
    in.archiveNumber = QStringLiteral("W1");
    in.name = QStringLiteral("张三");
    in.sex = QStringLiteral("男");
    in.findings = QStringLiteral("所见");
    // An empty folder: no pictures, the memos keep the template's text.
    QVERIFY(BuildFillPlan(in).isEmpty());
    // Twelve files are needed to tell number order from name order, where 10, 11 and 12 would come
    // before 2. Odd numbers get .jpg and even ones .Jpg, so the plan must accept both and keep the
    // spelling found on disk.
    for (int i = 1; i <= 12; ++i)
        jpeg(pf, QStringLiteral("TmpPrintBox/%1.%2")
                     .arg(i)
                     .arg(i % 2 ? QStringLiteral("jpg") : QStringLiteral("Jpg")));
    // A file that is no numbered picture must add no action.
    pf.write(QStringLiteral("TmpPrintBox/notes.txt"), "x");
    QStringList expect;
    for (int i = 1; i <= 12; ++i)
        expect << QStringLiteral("Picture%1=TmpPrintBox/%1.%2").arg(i).arg(i % 2 ? "jpg" : "Jpg");
    expect << QStringLiteral("MemoID:W1") << QStringLiteral("MemoName:张三") << QStringLiteral("MemoSex:男")
           << QStringLiteral("Memosj:所见");
    QCOMPARE(describe(BuildFillPlan(in), pf.path()), expect);
    // The folder is still full here, so the empty plan comes from the mode alone.
    in.mode = 2;
    QVERIFY(BuildFillPlan(in).isEmpty());
}

// The template spells its names bzpicture, PICTURE1 and HostName, the plan spells them otherwise,
// and both must meet. CEPrint and ReportTitle have no object at all, and their actions must pass
// without effect.
void TestReportFill::planFillsObjectsOfAnyCase() {
    sdtest::ProgramFolder pf;
    jpeg(pf, QStringLiteral("e/bz.jpg"));
    rpt::Template t;
    t.pages.emplace_back();
    rpt::ReportBand b;
    for (const char* n : {"bzpicture", "PICTURE1"}) {
        rpt::ReportObject o;
        o.kind = rpt::ObjectKind::Picture;
        o.name = QLatin1String(n);
        o.rect = QRectF(0, 0, 10, 10);
        b.objects.push_back(o);
    }
    rpt::ReportObject m;
    m.name = QStringLiteral("HostName");
    b.objects.push_back(m);
    t.pages[0].bands.push_back(b);
    rpt::Report r;
    r.setTemplate(t);
    // This file exists but holds no picture, which covers a failed decode; e/none.jpg, never
    // written, covers a missing file.
    pf.write(QStringLiteral("e/broken.jpg"), "\xff\xd8 not a picture");
    // Set before the plan is applied, so the messages land in this test's own folder and can be
    // read back from there.
    SetDayLogDir(pf.file(QStringLiteral("log")));
    const QStringList unreadable = ApplyFillPlan(
        r, {{FillAction::Picture, QStringLiteral("BZPicture"), pf.file(QStringLiteral("e/bz.jpg"))},
            {FillAction::Picture, QStringLiteral("Picture1"), pf.file(QStringLiteral("e/none.jpg"))},
            {FillAction::Picture, QStringLiteral("Picture1"), pf.file(QStringLiteral("e/broken.jpg"))},
            {FillAction::Picture, QStringLiteral("CEPrint"), pf.file(QStringLiteral("e/none.jpg"))},
            {FillAction::Text, QStringLiteral("hostname"), QStringLiteral("示例医院")},
            {FillAction::Tag, QStringLiteral("BZPicture"), {}, 1},
            {FillAction::Text, QStringLiteral("ReportTitle"), QStringLiteral("x")}});
    // The two files of Picture1 are named, in the list and in the day log; the object the
    // template lacks (CEPrint) is no missing picture.
    const QStringList expected{pf.file(QStringLiteral("e/none.jpg")), pf.file(QStringLiteral("e/broken.jpg"))};
    QCOMPARE(unreadable, expected);
    const QString log = QString::fromUtf8(pf.read(QStringLiteral("log/") + QFileInfo(DayLogFileName()).fileName()));
    for (const QString& f : expected)
        QVERIFY2(log.contains(QStringLiteral("报告图片无法读取: ") + f), qPrintable(log));
    SetDayLogDir(QString());
    QVERIFY(!r.findObject(QStringLiteral("BZPicture"))->image.isNull());
    QCOMPARE(r.findObject(QStringLiteral("BZPicture"))->tag, 1);
    QVERIFY(r.findObject(QStringLiteral("Picture1"))->image.isNull());
    QCOMPARE(r.findObject(QStringLiteral("hostname"))->text, QStringLiteral("示例医院"));
}

void TestReportFill::openerBranches() {
    // With the first argument false the second makes no difference; with it true, the second
    // chooses between the modal preparation and the saved report.
    QCOMPARE(ChooseOpenBranch(false, false), OpenBranch::PrepareModeless);
    QCOMPARE(ChooseOpenBranch(false, true), OpenBranch::PrepareModeless);
    QCOMPARE(ChooseOpenBranch(true, true), OpenBranch::PrepareModal);
    QCOMPARE(ChooseOpenBranch(true, false), OpenBranch::ShowSaved);
}

QTEST_MAIN(TestReportFill)
#include "test_reportfill.moc"
