// The report engine: template files, expressions, visibility, layout across pages, the saved
// prepared report and rendering.
#include "core/db/record.h"
#include "dbfixture.h"
#include "reports/engine/expr.h"
#include "reports/engine/output.h"
#include "reports/engine/report.h"

#include <QPainter>
#include <QSqlQuery>
#include <QtTest>

using namespace rpt;

namespace {

// Builds a text object whose rectangle is in millimetres measured from the corner of its band, not
// of the page. The 11 pt size is fixed here because it decides how much text fits on a page; tests
// that need another size change the returned copy.
ReportObject memo(const QString& name, QRectF r, const QString& text, bool stretch = false) {
    ReportObject o;
    o.kind = ObjectKind::Memo;
    o.name = name;
    o.rect = r;
    o.text = text;
    o.stretch = stretch;
    o.font.size = 11;
    return o;
}

// Leaves the image empty. A test that needs pixels sets image itself or goes through setPicture or
// setPictureImage on the report.
ReportObject picture(const QString& name, QRectF r) {
    ReportObject o;
    o.kind = ObjectKind::Picture;
    o.name = name;
    o.rect = r;
    return o;
}

// With no dataset given the band is bound to no data source. The objects are taken by value and
// moved in, so a caller can pass a braced list.
ReportBand band(BandType t, const QString& name, double h, std::vector<ReportObject> objects,
                const QString& dataset = {}) {
    ReportBand b;
    b.type = t;
    b.name = name;
    b.height = h;
    b.dataset = dataset;
    b.objects = std::move(objects);
    return b;
}

// A5 report: title, findings (stretching), summary, footer with page numbers.
Template findingsTemplate() {
    // Tests reach into this template by index: bands[0] is the title, bands[1] the data band, and
    // objects[0] in it the findings memo. Append new bands and objects instead of inserting them,
    // or those tests will change the wrong one.
    ReportPage p;
    p.paper = QStringLiteral("A5");
    p.width = 148;
    p.height = 210;
    // 128 mm is the usable width of the page: 148 less a 10 mm margin on each side.
    p.bands.push_back(band(BandType::ReportTitle, QStringLiteral("ReportTitle1"), 12,
                           {memo(QStringLiteral("hostname"), {0, 0, 128, 10}, QStringLiteral("医院"))}));
    // "Below" starts at y 20, exactly where the stretching memo ends at its designed height. When
    // the findings need more room it has to move down with them, which the long-findings test
    // relies on.
    p.bands.push_back(
        band(BandType::MasterData, QStringLiteral("MasterData1"), 20,
             {memo(QStringLiteral("Memo_sj"), {0, 0, 128, 20}, QStringLiteral("[db.\"内镜所见\"]"), true),
              memo(QStringLiteral("Below"), {0, 20, 128, 6}, QStringLiteral("以下"))},
             QStringLiteral("db")));
    // The total is known only when the whole layout is done, so this line also exercises filling
    // in a value after the pages exist.
    p.bands.push_back(band(BandType::PageFooter, QStringLiteral("PageFooter1"), 8,
                           {memo(QStringLiteral("PageNo"), {0, 1, 128, 6},
                                 QStringLiteral("第 [Page#] 页 / 共 [TotalPages#] 页"))}));
    Template t;
    t.pages.push_back(p);
    return t;
}

// Keeps one string per text item, so contains() on the result matches a whole item: "医院" is not
// found in a list that holds only "示例医院". Join the list first to search for part of a text.
QStringList pageTexts(const PreparedPage& page) {
    QStringList out;
    for (const PreparedItem& it : page.items)
        if (it.kind == PreparedItem::Text)
            out << it.text;
    return out;
}

// RGB32 has no transparency, so the colour reaches the page unblended. The default 80 x 60 is a
// 4:3 picture.
QImage solid(QColor c, int w = 80, int h = 60) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Dark pixels inside r (pixels) of img.
int darkPixels(const QImage& img, const QRect& r) {
    // QRect's right() and bottom() are the last column and row inside the rectangle, hence <= in
    // both loops. The rectangle must lie inside the image, as pixel() is not valid outside it.
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                ++n;
    return n;
}

} // namespace

// Qt Test runs each private slot as a test and uses the slot of the same name ending in _data to
// supply its rows. Every test builds its own Report, so tags, pictures and templates do not carry
// over from one to the next.
class TestEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void templateFilesRoundTripAndForeignFilesAreRefused_data();
    void templateFilesRoundTripAndForeignFilesAreRefused();
    void savedTemplateLoadsAgain();
    void expressions_data();
    void expressions();
    void longFindingsFlowOntoSecondPage();
    void headerThatLeavesNoRoomStopsTheLayout();
    void fixedMemoShrinksItsFontThenGrowsItsBand();
    void everyPageOfTheShippedTemplatesNamesThePatient_data();
    void everyPageOfTheShippedTemplatesNamesThePatient();
    void missingObjectIsPassedOverAndNamesIgnoreCase();
    void visibilityRuleFollowsTags();
    // The rows come from the shared database fixture; the test reads their "engine" column and
    // opens its database with that value.
    void fieldLookupIgnoresCaseOnTheDatabase_data() { sdtest::addEngineRows(); }
    void fieldLookupIgnoresCaseOnTheDatabase();
    void savedPreparedReportRendersTheSamePixels();
    void pageImageAt200DpiShowsPictureAndChineseText();
    void pageImagesAreNumberedBeforeTheExtension();
};

void TestEngine::templateFilesRoundTripAndForeignFilesAreRefused_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expect"); // empty: loads
    // The page gives only paper="B5" and no width, so loading it has to work the size out from the
    // paper name; the test then expects 182 mm.
    QTest::newRow("own format") << QByteArray("<?xml version=\"1.0\"?><ScopedeskReport version=\"1\"><Page "
                                              "paper=\"B5\"><Band type=\"MasterData\" name=\"M\"/></Page>"
                                              "</ScopedeskReport>")
                                << QString();
    QTest::newRow("other report program")
        << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport Version=\"4.9\"/>")
        << QStringLiteral("其他报表程序");
    QTest::newRow("other xml") << QByteArray("<html><body/></html>")
                               << QStringLiteral("不是本系统的报告格式");
    // The length is given because the data contains zero bytes. Without it QByteArray would stop
    // at the first zero and drop the last two of the ten bytes.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)
                            << QStringLiteral("不是本系统的报告格式");
    // Differs from a loadable file only in its version number, 9 instead of 1, and the message
    // must show that number.
    QTest::newRow("newer version") << QByteArray("<ScopedeskReport version=\"9\"><Page/></ScopedeskReport>")
                                   << QStringLiteral("版本 9");
    // "tagg" is not a function of the rule language. A bad rule has to be reported at load time,
    // not when the report is laid out.
    QTest::newRow("bad rule")
        << QByteArray("<ScopedeskReport version=\"1\"><Page><Band type=\"MasterData\"><Memo name=\"a\" "
                      "visibleIf=\"tagg(x)=1\"/></Band></Page></ScopedeskReport>")
        << QStringLiteral("显示条件无法识别");
    // Sizes that would make the layout add pages without end are refused, naming the band.
    QTest::newRow("footer taller than the page")
        << QByteArray("<ScopedeskReport version=\"1\"><Page paper=\"A4\"><Band type=\"MasterData\" name=\"M\"/>"
                      "<Band type=\"PageFooter\" name=\"PageFooter1\" height=\"280\"/></Page></ScopedeskReport>")
        << QStringLiteral("区域 PageFooter1 (280 mm) 过高");
    // Each band alone is lower than the 297 mm sheet, but together they take 140 + 135 = 275 mm.
    // The check therefore has to add them up, and the message is expected to name the header.
    QTest::newRow("header and footer leave no room")
        << QByteArray("<ScopedeskReport version=\"1\"><Page paper=\"A4\"><Band type=\"PageHeader\" name=\"H\" "
                      "height=\"140\"/><Band type=\"PageFooter\" name=\"F\" height=\"135\"/></Page></ScopedeskReport>")
        << QStringLiteral("区域 H (140 mm) 过高");
    // Qt's number parsing accepts "nan" and "inf" as doubles. Each comparison such as height >
    // limit is false for NaN, so a size check alone would let it through; it needs a test of its
    // own.
    QTest::newRow("nan band height")
        << QByteArray("<ScopedeskReport version=\"1\"><Page><Band type=\"PageFooter\" name=\"PageFooter1\" "
                      "height=\"nan\"/></Page></ScopedeskReport>")
        << QStringLiteral("区域 PageFooter1 的数值不正确");
    QTest::newRow("inf band height")
        << QByteArray("<ScopedeskReport version=\"1\"><Page><Band type=\"MasterData\" name=\"Findings\" "
                      "height=\"inf\"/></Page></ScopedeskReport>")
        << QStringLiteral("区域 Findings 的数值不正确");
    QTest::newRow("inf page height")
        << QByteArray("<ScopedeskReport version=\"1\"><Page height=\"-inf\"><Band type=\"MasterData\"/></Page>"
                      "</ScopedeskReport>")
        << QStringLiteral("页面尺寸不正确");
    // A page past the largest paper would be rendered as an image of gigabytes.
    QTest::newRow("page of 2000 x 3000 mm")
        << QByteArray("<ScopedeskReport version=\"1\"><Page width=\"2000\" height=\"3000\"><Band "
                      "type=\"MasterData\"/></Page></ScopedeskReport>")
        << QStringLiteral("超过打印机能用的最大纸张");
    // Only the width is out of range here; 297 mm is an ordinary height. The message must give the
    // size with its fraction, since "1000 x 297" would not show what was wrong.
    QTest::newRow("page just over 1 m wide")
        << QByteArray("<ScopedeskReport version=\"1\"><Page width=\"1000.5\" height=\"297\"><Band "
                      "type=\"MasterData\"/></Page></ScopedeskReport>")
        << QStringLiteral("1000.5 x 297 mm");
    // Tags are ints: a number an int cannot hold is refused, not converted.
    QTest::newRow("object tag 1e20")
        << QByteArray("<ScopedeskReport version=\"1\"><Page paper=\"A4\"><Band type=\"MasterData\"><Memo "
                      "name=\"Memo1\" tag=\"1e20\"/></Band></Page></ScopedeskReport>")
        << QStringLiteral("对象 Memo1 的数值不正确");
    // Below the smallest 32-bit int, -2147483648. Together with the 1e20 row this covers both ends
    // of the range, and both objects and bands.
    QTest::newRow("band tag -3e9")
        << QByteArray("<ScopedeskReport version=\"1\"><Page paper=\"A4\"><Band type=\"ReportSummary\" "
                      "name=\"ReportSummary1\" tag=\"-3e9\"/></Page></ScopedeskReport>")
        << QStringLiteral("区域 ReportSummary1 的数值不正确");
    // Within the range of an int but not a whole number; rounding it to 2 or 3 would silently
    // change what a tag() rule compares.
    QTest::newRow("object tag 2.5")
        << QByteArray("<ScopedeskReport version=\"1\"><Page paper=\"A4\"><Band type=\"MasterData\"><Picture "
                      "name=\"BZPicture\" tag=\"2.5\"/></Band></Page></ScopedeskReport>")
        << QStringLiteral("对象 BZPicture 的数值不正确");
}

void TestEngine::templateFilesRoundTripAndForeignFilesAreRefused() {
    QFETCH(QByteArray, content);
    QFETCH(QString, expect);
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("ReportFormat/胃镜A4.fr3"), content);
    Report r;
    QString e;
    const bool ok = r.loadTemplate(pf.file(QStringLiteral("ReportFormat/胃镜A4.fr3")), &e);
    // An empty expect column means the file must load; any other value is a piece of the message
    // that must come back.
    QCOMPARE(ok, expect.isEmpty());
    if (ok) {
        QCOMPARE(r.templ().pages.front().width, 182.0); // the paper's size
        return;
    }
    // Checks only part of the message, so its wording may change around the reason. The file name
    // must be in it too, because the user may have many templates.
    QVERIFY2(e.contains(expect), qPrintable(e));
    QVERIFY2(e.contains(QStringLiteral("胃镜A4.fr3")), qPrintable(e));
    // A refused file must not leave a partly read template behind in the report.
    QVERIFY(!r.hasTemplate());
}

void TestEngine::savedTemplateLoadsAgain() {
    sdtest::ProgramFolder pf;
    Template t = findingsTemplate();
    ReportObject pic = picture(QStringLiteral("logo"), {1, 2, 10, 10});
    // The buffer writes straight into pic.imageData, so the object carries the encoded PNG bytes,
    // and image is then decoded from those same bytes. The two have to agree as they would after
    // loading.
    QBuffer buf(&pic.imageData);
    buf.open(QIODevice::WriteOnly);
    solid(Qt::red, 4, 4).save(&buf, "PNG");
    pic.image = QImage::fromData(pic.imageData);
    pic.visibleIf = QStringLiteral("tag(BZPicture)=0 and filled(logo)");
    t.pages[0].bands[0].objects.push_back(pic);
    // Characters that XML treats specially: & and < must be escaped, a quote would end an
    // attribute, and a raw line break inside an attribute value is read back as a space.
    t.pages[0].bands[1].objects[0].text = QStringLiteral("两行\n& < \" 文本");
    const QString file = pf.file(QStringLiteral("t.fr3"));
    QString e;
    QVERIFY2(SaveTemplate(t, file, &e), qPrintable(e));
    Template back;
    QVERIFY2(LoadTemplate(file, back, &e), qPrintable(e));
    // Comparing the XML covers whatever the writer puts out but cannot reveal a field it leaves
    // out on both sides. That is why the text and the picture are also compared directly below.
    QCOMPARE(TemplateXml(back), TemplateXml(t));
    QCOMPARE(back.pages[0].bands[1].objects[0].text, QStringLiteral("两行\n& < \" 文本"));
    // PNG is lossless, so the red must come back exactly; a lossy format would need a tolerance.
    QCOMPARE(back.pages[0].bands[0].objects.back().image.pixelColor(0, 0), QColor(Qt::red));
}

void TestEngine::expressions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expect");
    QTest::newRow("quoted field") << "姓名:[db.\"姓名\"]"
                                  << "姓名:张三";
    // Both the set name and the field name differ in case from what the test defines ("db" and
    // "StudyId").
    QTest::newRow("bare field, other case") << "[DB.studyid]"
                                            << "42";
    // The part after # is a date format. The next row leaves it out and gets date, hours and
    // minutes, without the 9 seconds stored in the field.
    QTest::newRow("date field with format") << "[db.\"检查日期\" #yyyy年MM月dd日]"
                                            << "2024年03月05日";
    QTest::newRow("date field default") << "[db.\"检查日期\"]"
                                        << "2024-03-05 08:07";
    // The angle brackets make the empty result visible: a field that exists but is null prints as
    // nothing, whereas an unknown field in the next row is left as typed.
    QTest::newRow("null field") << "<[db.\"病理诊断\"]>"
                                << "<>";
    QTest::newRow("unknown field stays") << "[db.\"没有\"]"
                                         << "[db.\"没有\"]";
    QTest::newRow("unknown set stays") << "[xx.\"姓名\"]"
                                       << "[xx.\"姓名\"]";
    QTest::newRow("date and page") << "[Date] [Page#]"
                                   << "2024-03-05 3";
    // A ] inside the quotes belongs to the field name. Ending the expression at the first ] would
    // look for a field called "a and leave stray text behind.
    QTest::newRow("bracket in quotes") << "[db.\"a]b\"]"
                                       << "x";
    QTest::newRow("unclosed") << "a [db.\"姓名\""
                              << "a [db.\"姓名\"";
}

void TestEngine::expressions() {
    QFETCH(QString, text);
    QFETCH(QString, expect);
    // One row, with the values in the same order as the column names. The null QVariant stands
    // under 病理诊断 and serves the null-field row.
    ListSource src({QStringLiteral("姓名"), QStringLiteral("StudyId"), QStringLiteral("检查日期"),
                    QStringLiteral("病理诊断"), QStringLiteral("a]b")},
                   {{QStringLiteral("张三"), 42, QDateTime(QDate(2024, 3, 5), QTime(8, 7, 9)), QVariant(),
                     QStringLiteral("x")}});
    // Moves to the first row before any value is asked for.
    src.first();
    ExprContext ctx;
    // A fixed clock keeps [Date] the same on every run. Its time, 9:00, differs from the field's
    // 8:07, so the two cannot be mixed up unnoticed.
    ctx.now = QDateTime(QDate(2024, 3, 5), QTime(9, 0));
    ctx.page = 3;
    // found is what separates an unknown field from a null one: both give an invalid QVariant, but
    // only the unknown one must leave the expression standing in the text.
    ctx.field = [&](const QString& ds, const QString& f, bool* found) -> QVariant {
        if (ds.compare(QLatin1String("db"), Qt::CaseInsensitive) != 0) {
            *found = false;
            return {};
        }
        return src.value(f, found);
    };
    QCOMPARE(ExpandText(text, ctx), expect);
}

void TestEngine::longFindingsFlowOntoSecondPage() {
    // Each sentence has 31 characters, so the text is 60 x 31 = 1860 long. An 11 pt character is
    // about 3.9 mm wide, roughly 32 to a 128 mm line, which makes about 58 lines: more than one A5
    // page holds, but not more than two.
    QString findings;
    for (int i = 0; i < 60; ++i)
        findings += QStringLiteral("胃窦黏膜充血水肿，可见散在点状糜烂，胃角光滑，幽门圆，开闭好。");
    ListSource db({QStringLiteral("内镜所见")}, {{findings}});
    Report r;
    r.setTemplate(findingsTemplate());
    // Registered as "DB" while the band asks for "db": data source names must match regardless of
    // case.
    r.setDataSource(QStringLiteral("DB"), &db);
    QVERIFY(r.prepare());
    const PreparedReport& p = r.prepared();
    QCOMPARE(p.pages.size(), 2);
    const QStringList one = pageTexts(p.pages[0]), two = pageTexts(p.pages[1]);
    QVERIFY(one.contains(QStringLiteral("第 1 页 / 共 2 页")));
    QVERIFY(two.contains(QStringLiteral("第 2 页 / 共 2 页")));
    // The title only on the first page; the object below the memo after its last line.
    QVERIFY(one.contains(QStringLiteral("医院")));
    QVERIFY(!two.contains(QStringLiteral("医院")));
    QVERIFY(two.contains(QStringLiteral("以下")));
    QVERIFY(!one.contains(QStringLiteral("以下")));
    // Every character of the findings is printed once, in order, over both pages.
    QString joined;
    // Picks out the findings by elimination: wide text items that are not the footer, the title or
    // the object below. The pieces are joined without a separator, so a character lost or repeated
    // at a line or page break makes the comparison fail.
    for (const PreparedPage& page : p.pages)
        for (const PreparedItem& it : page.items)
            if (it.kind == PreparedItem::Text && it.rect.width() > 100 &&
                !it.text.startsWith(QStringLiteral("第 ")) && it.text != QStringLiteral("医院") &&
                it.text != QStringLiteral("以下"))
                joined += it.text;
    QCOMPARE(joined, findings);
    // No line runs into the footer or off the page.
    for (const PreparedPage& page : p.pages)
        for (const PreparedItem& it : page.items)
            if (it.kind == PreparedItem::Text && !it.text.startsWith(QStringLiteral("第 ")))
                QVERIFY2(it.rect.bottom() <= 210 - 10 - 8 + 1e-6, qPrintable(it.text));
}

void TestEngine::headerThatLeavesNoRoomStopsTheLayout() {
    // Loads (the header's own height is small) but its text grows it over the whole page.
    Template t = findingsTemplate();
    QString tall;
    // 200 lines of 11 pt text need well over 700 mm, while the page is 210 mm high. Because the
    // memo stretches, the header takes that height only during layout, after the check on loading
    // has been passed.
    for (int i = 0; i < 200; ++i)
        tall += QStringLiteral("页眉第%1行\n").arg(i);
    // Appended after the other bands, so the template's indexes stay as they were; its type, not
    // its place in the list, makes it a page header.
    t.pages[0].bands.push_back(band(BandType::PageHeader, QStringLiteral("PageHeader1"), 10,
                                    {memo(QStringLiteral("Head"), {0, 0, 128, 10}, tall, true)}));
    ListSource db({QStringLiteral("内镜所见")}, {{QStringLiteral("所见")}});
    Report r;
    r.setTemplate(t);
    r.setDataSource(QStringLiteral("db"), &db);
    QString e;
    // prepare() must give up with an error here. Starting a new page cannot help, since the same
    // header would fill that one too.
    QVERIFY(!r.prepare(&e));
    // Either band may be the first to find no room, so both names are accepted.
    QVERIFY2(e.contains(QStringLiteral("MasterData1")) || e.contains(QStringLiteral("ReportTitle1")), qPrintable(e));
    // A layout that failed must not leave half its pages behind to be printed.
    QVERIFY(r.prepared().isEmpty());
}

namespace {

// The text items of the memo at left x (mm, on the page), joined, and their font sizes.
QString memoText(const PreparedReport& r, double x, QList<double>* sizes) {
    // Matches on the left edge to within 1 mm, so memos that share a left edge are returned
    // together, in the order they were laid out. Sizes are added to the list without clearing it;
    // callers clear it between calls.
    QString out;
    for (const PreparedPage& page : r.pages)
        for (const PreparedItem& it : page.items)
            if (it.kind == PreparedItem::Text && qAbs(it.rect.left() - x) < 1) {
                out += it.text;
                *sizes << it.font.size;
            }
    return out;
}

} // namespace

void TestEngine::fixedMemoShrinksItsFontThenGrowsItsBand() {
    // The strings are chosen by length for their boxes: this one is slightly too long for its
    // single line at 10.5 pt, the caption needs a smaller size to fit its 9 mm height, and
    // longName, with 12 x 7 = 84 characters, cannot fit a 20 x 6 mm box at a readable size.
    const QString department = QStringLiteral("送检科室: 消化内科（东院区）内镜中心第一病区");
    const QString caption = QStringLiteral("胃窦大弯侧见一约0.8cm×1.0cm隆起，表面充血");
    QString longName;
    for (int i = 0; i < 12; ++i)
        longName += QStringLiteral("阿卜杜热合曼·");
    ReportPage p;
    p.paper = QStringLiteral("A5");
    p.width = 148;
    p.height = 210;
    // Page x 10: fits at its size; 35: fits when smaller (one line that may not wrap, and a caption);
    // 100: does not fit even at the floor, in a band that may grow; "以下" sits below it.
    auto fixed = [](const QString& n, QRectF r, const QString& text, bool wrap) {
        ReportObject o = memo(n, r, text);
        o.font.size = 10.5;
        o.wordWrap = wrap;
        return o;
    };
    // Rectangles are relative to the band, so with the 10 mm margin x 25 becomes 35 on the page.
    // Dept and Caption share x 25 on purpose, which lets one memoText() call collect both.
    p.bands.push_back(band(BandType::MasterData, QStringLiteral("MasterData1"), 20,
                           {fixed(QStringLiteral("Short"), {0, 0, 25, 6}, QStringLiteral("姓名: 张三"), true),
                            fixed(QStringLiteral("Dept"), {25, 0, 62, 6}, department, false),
                            fixed(QStringLiteral("Caption"), {25, 8, 40, 9}, caption, true),
                            fixed(QStringLiteral("Name"), {90, 0, 20, 6}, longName, true),
                            fixed(QStringLiteral("Below"), {112, 7, 15, 6}, QStringLiteral("以下"), true)}));
    Template t;
    t.pages.push_back(p);
    Report r;
    r.setTemplate(t);
    QVERIFY(r.prepare());
    const PreparedReport& out = r.prepared();
    QList<double> sizes;
    // Text starts about 0.8 mm inside the edge of its box, hence margin 10 + box 0 + 0.8.
    QCOMPARE(memoText(out, 10 + 0.8, &sizes), QStringLiteral("姓名: 张三"));
    QCOMPARE(sizes, QList<double>{10.5});
    sizes.clear();
    QCOMPARE(memoText(out, 35 + 0.8, &sizes), department + caption);
    for (double s : sizes) {
        // Smaller than asked for, but never below the floor. Sizes go down in half points: 9.5 x 2
        // = 19 leaves no remainder, while 9.3 x 2 = 18.6 would fail the next check.
        QVERIFY2(s < 10.5 && s >= kMinFitFontSize, qPrintable(QString::number(s)));
        QCOMPARE(std::fmod(s * 2, 1.0), 0.0);
    }
    sizes.clear();
    QCOMPARE(memoText(out, 100 + 0.8, &sizes), longName);
    // Only a text that still does not fit at the smallest size may make its band grow, so the name
    // must have reached that size.
    QCOMPARE(sizes.first(), kMinFitFontSize);
    // The band grew for the name, so what is below it moved down and nothing overlaps.
    double nameBottom = 0, belowTop = 0;
    for (const PreparedItem& it : out.pages[0].items) {
        if (it.kind != PreparedItem::Text)
            continue;
        // The name may be split over several lines; the largest bottom edge is where it really
        // ends.
        if (qAbs(it.rect.left() - 100.8) < 1)
            nameBottom = std::max(nameBottom, it.rect.bottom());
        if (it.text == QStringLiteral("以下"))
            belowTop = it.rect.top();
    }
    // The box was designed to end at 10 mm margin + 6 mm height = 16 mm. "以下" was designed to
    // start at 10 + 7 = 17 mm, so once the name passes that point it has to have been moved.
    QVERIFY2(nameBottom > 10 + 6, qPrintable(QString::number(nameBottom)));
    QVERIFY2(belowTop > nameBottom, qPrintable(QString::number(belowTop)));
}

void TestEngine::everyPageOfTheShippedTemplatesNamesThePatient_data() {
    QTest::addColumn<QString>("paper");
    for (const char* paper : {"A4", "B5", "16K"})
        QTest::newRow(paper) << QString::fromLatin1(paper);
}

void TestEngine::everyPageOfTheShippedTemplatesNamesThePatient() {
    QFETCH(QString, paper);
    Report r;
    QString e;
    // Reads the templates from the source tree, so a change to one of those files is tested here
    // as well. arg() applies to the literal only; a % in the folder's path is left alone.
    QVERIFY2(r.loadTemplate(sdtest::sourceDir() + QStringLiteral("/site/data/ReportFormat/%1.fr3").arg(paper), &e),
             qPrintable(e));
    QString findings;
    // 80 x 31 = 2480 characters, enough for a second page on each of the three papers. The size
    // check below matters: with a single page the test would say nothing about later ones.
    for (int i = 0; i < 80; ++i)
        findings += QStringLiteral("胃窦黏膜充血水肿，可见散在点状糜烂，胃角光滑，幽门圆，开闭好。");
    ListSource db({QStringLiteral("姓名"), QStringLiteral("档案号"), QStringLiteral("内镜所见")},
                  {{QStringLiteral("王小明"), QStringLiteral("W24001"), findings}});
    r.setDataSource(QStringLiteral("db"), &db);
    QVERIFY2(r.prepare(&e), qPrintable(e));
    const PreparedReport& p = r.prepared();
    QVERIFY(p.pages.size() >= 2);
    for (int i = 0; i < p.pages.size(); ++i) {
        // The separator keeps a match from running across two neighbouring items.
        const QString all = pageTexts(p.pages[i]).join(QLatin1Char('|'));
        QVERIFY2(all.contains(QStringLiteral("王小明")) && all.contains(QStringLiteral("W24001")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("第 %1 页 / 共 %2 页").arg(i + 1).arg(p.pages.size())), qPrintable(all));
    }
}

void TestEngine::missingObjectIsPassedOverAndNamesIgnoreCase() {
    Template t = findingsTemplate();
    // Lower-case name, while setPicture() below is called with "Picture1".
    t.pages[0].bands[0].objects.push_back(picture(QStringLiteral("picture1"), {100, 0, 20, 10}));
    sdtest::ProgramFolder pf;
    solid(Qt::blue).save(pf.file(QStringLiteral("RPT1.jpg")));
    Report r;
    r.setTemplate(t);
    QVERIFY(r.setPicture(QStringLiteral("Picture1"), pf.file(QStringLiteral("RPT1.jpg"))));
    // There is no such object. The call reports false and changes nothing the layout depends on;
    // the next one fails for the other reason, a file that does not exist.
    QVERIFY(!r.setPicture(QStringLiteral("Picture2"), pf.file(QStringLiteral("RPT1.jpg"))));
    QVERIFY(!r.setPicture(QStringLiteral("Picture1"), pf.file(QStringLiteral("none.jpg"))));
    // The band is called ReportTitle1: the beginning of a name is not enough for a match.
    QVERIFY(!r.setText(QStringLiteral("ReportTitle"), QStringLiteral("x")));
    QVERIFY(r.setText(QStringLiteral("HOSTNAME"), QStringLiteral("示例医院")));
    // Tags can be set on bands as well as on objects, by the same case-blind lookup.
    QVERIFY(r.setTag(QStringLiteral("pagefooter1"), 1));
    // Must succeed even after the failed calls, and with no source registered for the data band's
    // "db".
    QVERIFY(r.prepare());
    QVERIFY(pageTexts(r.prepared().pages[0]).contains(QStringLiteral("示例医院")));
    int images = 0;
    // The comparison adds 1 for each image item. Exactly one is expected, for the only picture in
    // the template.
    for (const PreparedItem& it : r.prepared().pages[0].items)
        images += it.kind == PreparedItem::Image;
    QCOMPARE(images, 1);
}

void TestEngine::visibilityRuleFollowsTags() {
    Template t = findingsTemplate();
    ReportObject bz = picture(QStringLiteral("BZPicture"), {0, 0, 20, 10});
    bz.image = solid(Qt::green);
    bz.visibleIf = QStringLiteral("tag(BZPicture)=0 and filled(BZPicture)");
    ReportObject caption = memo(QStringLiteral("Caption1"), {30, 0, 40, 6}, QStringLiteral("标注"));
    // This rule looks at the tag of another element, a band, not at the caption's own.
    caption.visibleIf = QStringLiteral("tag(ReportSummary1)=0");
    t.pages[0].bands[0].objects.push_back(bz);
    t.pages[0].bands[0].objects.push_back(caption);
    // Has no objects and prints nothing; it is there so that the caption's rule has something to
    // refer to.
    t.pages[0].bands.push_back(band(BandType::ReportSummary, QStringLiteral("ReportSummary1"), 6, {}));
    // Uses a new Report for each call so that a tag from the last one cannot linger. The result
    // follows the order of the items on the page, so the diagram comes first because it was added
    // first.
    auto shown = [&](int bzTag, int summaryTag) {
        Report r;
        r.setTemplate(t);
        r.setTag(QStringLiteral("BZPicture"), bzTag);
        r.setTag(QStringLiteral("ReportSummary1"), summaryTag);
        r.prepare();
        QStringList out;
        for (const PreparedItem& it : r.prepared().pages[0].items) {
            if (it.kind == PreparedItem::Image)
                out << QStringLiteral("diagram");
            if (it.kind == PreparedItem::Text && it.text == QStringLiteral("标注"))
                out << QStringLiteral("caption");
        }
        return out.join(QLatin1Char(','));
    };
    QCOMPARE(shown(0, 0), QStringLiteral("diagram,caption"));
    // Trace: tag(BZPicture) is 1, so the diagram's rule is false although its picture is filled.
    // The caption asks only about ReportSummary1, still 0, and stays. The last line is the reverse
    // case.
    QCOMPARE(shown(1, 0), QStringLiteral("caption"));
    QCOMPARE(shown(0, 1), QStringLiteral("diagram"));
}

void TestEngine::fieldLookupIgnoresCaseOnTheDatabase() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    QSqlQuery q(site.db());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO 病人信息 (姓名) VALUES ('李四')")));
    // Takes pid from the row just inserted instead of assuming which number the database gave it.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO 检查信息 (pid, 档案号, HisItemId, LastEditRoom) "
                                  "SELECT pid, 'W7', 'H9', '胃镜一室' FROM 病人信息")));
    RecordSet set(site.db().connectionName(), StudyViewTargets());
    QString e;
    QVERIFY2(set.Open(QStringLiteral("SELECT * FROM 检查档案"), {}, &e), qPrintable(e));
    // The source is given the record set's address, and the report the source's. Each is declared
    // before its user, so it also outlives it.
    RecordSetSource db(&set, true);
    Template t;
    t.pages.push_back(ReportPage());
    // Asks for the same column quoted, bare and in another case. Databases differ in how they
    // report the case of column names, and some fold unquoted names, so an exact comparison could
    // work on one engine and fail on another.
    t.pages[0].bands.push_back(band(
        BandType::MasterData, QStringLiteral("M"), 10,
        {memo(QStringLiteral("m"), {0, 0, 150, 8},
              QStringLiteral(
                  "[db.\"姓名\"]|[db.\"HisItemId\"]|[db.hisitemid]|[db.\"LASTEDITROOM\"]|[db.\"档案号\"]"))},
        QStringLiteral("db")));
    Report r;
    r.setTemplate(t);
    r.setDataSource(QStringLiteral("db"), &db);
    QVERIFY(r.prepare());
    // The text may have been wrapped into several items; joining them with nothing in between
    // restores the original line.
    QCOMPARE(pageTexts(r.prepared().pages[0]).join(QString()), QStringLiteral("李四|H9|H9|胃镜一室|W7"));
}

void TestEngine::savedPreparedReportRendersTheSamePixels() {
    sdtest::ProgramFolder pf;
    Template t = findingsTemplate();
    ReportObject pic = picture(QStringLiteral("Picture1"), {90, 0, 30, 12});
    pic.frame = true;
    t.pages[0].bands[0].objects.push_back(pic);
    ListSource db({QStringLiteral("内镜所见")}, {{QStringLiteral("黏膜光滑，未见溃疡。")}});
    Report r;
    r.setTemplate(t);
    r.setDataSource(QStringLiteral("db"), &db);
    // The multipliers keep the channels within a byte (63 x 4 = 252, 47 x 5 = 235) and make
    // neighbouring pixels differ, so a shifted or rescaled picture would show up in the
    // comparison.
    QImage grad(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            grad.setPixel(x, y, qRgb(x * 4, y * 5, 128));
    // JPEG changes the pixels slightly, which does no harm: the test compares the prepared report
    // with its reloaded copy, never with this image.
    grad.save(pf.file(QStringLiteral("p.jpg")), "JPEG", 90);
    QVERIFY(r.setPicture(QStringLiteral("Picture1"), pf.file(QStringLiteral("p.jpg"))));
    QVERIFY(r.prepare());
    QString e;
    const QString file = pf.file(QStringLiteral("PrtFmt.fp3"));
    QVERIFY2(SavePrepared(r.prepared(), file, &e), qPrintable(e));
    PreparedReport back;
    QVERIFY2(LoadPrepared(file, back, &e), qPrintable(e));
    QCOMPARE(back.pages.size(), r.prepared().pages.size());
    QCOMPARE(back.pages[0].items, r.prepared().pages[0].items);
    // Equal items alone do not prove equal output; rendering both at the same resolution also
    // covers the page size and the decoded picture.
    QCOMPARE(RenderPageImage(back.pages[0], 100), RenderPageImage(r.prepared().pages[0], 100));

    // A template is not a saved report, and neither is a truncated file.
    pf.write(QStringLiteral("bad.fp3"), TemplateXml(t));
    QVERIFY(!LoadPrepared(pf.file(QStringLiteral("bad.fp3")), back, &e));
    QVERIFY(e.contains(QStringLiteral("bad.fp3")));
    // The first 300 bytes start out as a valid report but break off before the closing tags.
    pf.write(QStringLiteral("cut.fp3"), PreparedXml(r.prepared()).left(300));
    QVERIFY(!LoadPrepared(pf.file(QStringLiteral("cut.fp3")), back, &e));
    // A saved report (it comes back from the file service) with a page past the largest paper.
    QByteArray huge = PreparedXml(r.prepared());
    // Builds the width attribute the way it should appear in the file, w="148" for this page. The
    // check that it occurs comes first: if the writer's format changed, replace() would do nothing
    // and the unchanged file would load.
    const QByteArray size = "w=\"" + QByteArray::number(r.prepared().pages[0].size.width(), 'g', 10) + "\"";
    QVERIFY(huge.contains(size));
    huge.replace(size, "w=\"2000\"");
    pf.write(QStringLiteral("huge.fp3"), huge);
    QVERIFY(!LoadPrepared(pf.file(QStringLiteral("huge.fp3")), back, &e));
    QVERIFY2(e.contains(QStringLiteral("huge.fp3")) && e.contains(QStringLiteral("最大纸张")), qPrintable(e));
}

void TestEngine::pageImageAt200DpiShowsPictureAndChineseText() {
    Template t;
    ReportPage p;
    p.width = 100;
    p.height = 60;
    // Without margins a position in the template is the same position on the page, which keeps the
    // pixel sums below simple.
    p.left = p.top = p.right = p.bottom = 0;
    ReportObject text = memo(QStringLiteral("t"), {0, 0, 60, 12}, QStringLiteral("[db.\"诊断\"]"));
    text.font.family = QStringLiteral("宋体");
    text.font.size = 20;
    ReportObject pic = picture(QStringLiteral("Picture1"), {70, 10, 20, 15});
    // Lets the picture stretch to its box. Box (20 x 15) and test picture (80 x 60) are both 4:3.
    pic.keepAspect = false;
    p.bands.push_back(band(BandType::MasterData, QStringLiteral("M"), 30, {text, pic}, QStringLiteral("db")));
    t.pages.push_back(p);

    // Only the finished image leaves the lambda; the report and its data source end with each
    // call.
    auto render = [&](const QString& word) {
        ListSource db({QStringLiteral("诊断")}, {{word}});
        Report r;
        r.setTemplate(t);
        r.setDataSource(QStringLiteral("db"), &db);
        r.setPictureImage(QStringLiteral("Picture1"), solid(QColor(200, 0, 0)));
        r.prepare();
        return RenderPageImage(r.prepared().pages[0], 200);
    };
    const QImage a = render(QStringLiteral("胃炎")), b = render(QStringLiteral("肠息肉"));
    QCOMPARE(a.size(), QSize(787, 472)); // 100 x 60 mm at 200 dpi
    // About 7.87 pixels per millimetre. The picture spans 70 to 90 mm across and 10 to 25 mm down,
    // so its centre at 80 and 17.5 mm is pixel 629, 137.
    const double px = 200 / 25.4;
    // The picture fills its box.
    const QColor centre = a.pixelColor(int(80 * px), int(17.5 * px));
    QVERIFY2(centre.red() > 180 && centre.green() < 30, qPrintable(centre.name()));
    // The text area holds ink, and different characters give different ink: real glyphs, not boxes.
    const QRect textArea(0, 0, int(60 * px), int(12 * px));
    QVERIFY(darkPixels(a, textArea) > 500);
    QVERIFY(darkPixels(a, textArea) != darkPixels(b, textArea));
    QVERIFY(a.copy(textArea) != b.copy(textArea));
    // From 40 mm down the page must be blank; the picture ends at 25 mm and the band at 30.
    QCOMPARE(darkPixels(a, QRect(0, int(40 * px), a.width(), a.height() - int(40 * px))), 0);
}

void TestEngine::pageImagesAreNumberedBeforeTheExtension() {
    // The number goes before the last dot of the file name. The second case has a dot in the
    // folder name, which must not be taken for the extension.
    QCOMPARE(PageImageName(QStringLiteral("/x/PrtFmt.jpg"), 1), QStringLiteral("/x/PrtFmt.1.jpg"));
    QCOMPARE(PageImageName(QStringLiteral("/x/a.b/PrtFmt.jpg"), 12), QStringLiteral("/x/a.b/PrtFmt.12.jpg"));
    sdtest::ProgramFolder pf;
    Report r;
    r.setTemplate(findingsTemplate());
    // One character repeated 3000 times, with no space anywhere, so lines can break only between
    // characters. At about 32 to a line that is over 90 lines, more than one page.
    QString findings(3000, QChar(0x80C3));
    ListSource db({QStringLiteral("内镜所见")}, {{findings}});
    r.setDataSource(QStringLiteral("db"), &db);
    QVERIFY(r.prepare());
    QVERIFY(r.prepared().pages.size() >= 2);
    QStringList written;
    QString e;
    // An older export under the first page's name. It is not an image, so the width check below
    // succeeds only if the file was really replaced.
    pf.write(QStringLiteral("PrtFmt.1.jpg"), "old");
    QVERIFY2(ExportPageImages(r.prepared(), pf.file(QStringLiteral("PrtFmt.jpg")), 200, 90, &written, &e),
             qPrintable(e));
    QCOMPARE(written.size(), r.prepared().pages.size());
    QCOMPARE(written.first(), pf.file(QStringLiteral("PrtFmt.1.jpg")));
    QImage page1(written.first());
    QCOMPARE(page1.width(), qRound(148 * 200 / 25.4));
    // The name passed in is only a pattern for the numbered files and must not be written itself.
    QVERIFY(!QFileInfo::exists(pf.file(QStringLiteral("PrtFmt.jpg"))));
}

// Supplies main() with the application object that fonts and painting need. The moc file is
// included below because the class with Q_OBJECT is declared in this .cpp, not in a header.
QTEST_MAIN(TestEngine)
#include "test_engine.moc"
