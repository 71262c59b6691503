// The grid sheet: its file format, the picture, locked cells and the designer's edits with undo
// and redo.
#include "reports/grid/griddesignerform.h"
#include "reports/grid/griddocument.h"
#include "reports/grid/gridfile.h"
#include "reports/grid/gridforms.h"
#include "reports/grid/gridrender.h"
#include "reports/grid/gridwidget.h"
#include "testsupport.h"

#include <QAction>
#include <QBuffer>
#include <QImageReader>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

using namespace gridsheet;

namespace {

// A sheet that uses every kind of content the format keeps.
GridSheet richSheet() {
    // Texts are addressed as (row, column) but areas as QRect(column, row, columns, rows). The
    // second merge, QRect(1, 2, 2, 3), thus takes columns 1 and 2 of rows 2 to 4. The test of
    // broken files patches this sheet's XML by its literal values, such as width 90 and the cell
    // in row 1, column 3, so a change here must be carried over there.
    GridSheet s(5, 4);
    s.setColumnWidth(0, 90);
    s.setColumnWidth(3, 33);
    s.setRowHeight(0, 31);
    s.setRowHeight(4, 7);
    s.merge(QRect(0, 0, 4, 1));
    s.merge(QRect(1, 2, 2, 3));
    // These two texts are the hard ones for XML: characters that need escaping, leading and
    // trailing blanks, and a line break inside a cell.
    s.setText(0, 0, QStringLiteral("超声 <测量> & \"结果\""));
    s.setText(1, 0, QStringLiteral("  前导空格\n第二行  "));
    // Row 2, column 1 is the top left cell of the second merge, the one cell of that area that is
    // not covered.
    s.setText(2, 1, QStringLiteral("合并"));
    s.setText(1, 3, QStringLiteral("12.5"));
    s.setFont(QRect(0, 0, 1, 1), QStringLiteral("Noto Sans"), 14, true, false);
    // The family is left empty while size and italics are set, so the format must keep a style
    // that names no font.
    s.setFont(QRect(3, 1, 1, 1), QString(), 9, false, true);
    s.setAlignment(QRect(0, 0, 1, 1), Qt::AlignHCenter | Qt::AlignTop);
    s.setAlignment(QRect(3, 1, 1, 1), Qt::AlignRight | Qt::AlignBottom);
    s.setBorders(QRect(0, 1, 4, 3), true);
    s.setLocked(QRect(0, 0, 1, 2), true);
    return s;
}

// Every cell answers with the merged area that holds it, as a walk over all areas finds it.
bool areasAnswerAsWalked(const GridSheet& s) {
    // The walk starts from the cell itself as an area of one and takes the merge that contains it,
    // if there is one. Since merges do not overlap, the order of the walk does not matter. A cell
    // is covered when it lies in an area without being its top left corner.
    for (int r = 0; r < s.rowCount(); ++r)
        for (int c = 0; c < s.columnCount(); ++c) {
            QRect walked(c, r, 1, 1);
            for (const QRect& m : s.merges())
                if (m.contains(c, r))
                    walked = m;
            if (s.areaAt(r, c) != walked || s.isCovered(r, c) != (walked.topLeft() != QPoint(c, r)))
                return false;
        }
    return true;
}

// Both ends of the rectangle are included, as QRect's right and bottom lie inside it. The
// threshold of 128 leaves out the faint grey that JPEG spreads around sharp edges.
int darkPixels(const QImage& img, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                ++n;
    return n;
}

} // namespace

// The tests share no state: each makes its own sheets, and those that need files work in a program
// folder of their own.
class TestGridSheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void xmlRoundTripIsLossless();
    void foreignAndBrokenFilesAreRefused_data();
    void foreignAndBrokenFilesAreRefused();
    void pictureIs200DpiWithInkOnlyOnTextAndBorders();
    void lockedCellsRefuseTyping();
    void mergesFollowInsertedAndRemovedRows_data();
    void mergesFollowInsertedAndRemovedRows();
    void mergedAreasAnswerWhereTheyAreAfterEveryEdit();
    void secondDesignerKeepsTheFirstOnesSave();
    void designEditsUndoRedoSaveAndReload();
    void designerAsksBeforeLeavingUnsaved();
    void tablePairSaveKeepsOldFilesOnFailure();
    void loadOrderIsXmlTemplateEmpty();
    void templatePathsStayInGrid();
};

void TestGridSheet::xmlRoundTripIsLossless() {
    sdtest::ProgramFolder pf;
    const GridSheet s = richSheet();
    const QString file = pf.file(QStringLiteral("t.xml"));
    QString error;
    QVERIFY2(SaveXml(file, s, &error), qPrintable(error));
    GridSheet back;
    QVERIFY2(LoadXml(file, &back, &error), qPrintable(error));
    // Merges, text and font family are compared one by one first, so a failure names the part that
    // was lost before the comparison of whole sheets merely says that they differ.
    QCOMPARE(back.merges(), s.merges());
    QCOMPARE(back.cell(1, 0).text, s.cell(1, 0).text);
    QCOMPARE(back.cell(0, 0).style.family, QStringLiteral("Noto Sans"));
    QVERIFY(back == s);
    // Written again, the bytes are the same: nothing drifts from save to save.
    QCOMPARE(WriteGridXml(back), WriteGridXml(s));
    // An emptied sheet round-trips too.
    QVERIFY(SaveXml(file, GridSheet(), &error));
    QVERIFY(LoadXml(file, &back, &error));
    QVERIFY(back.isEmpty());
}

void TestGridSheet::foreignAndBrokenFilesAreRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // The damaged rows below start from this valid file and change one thing each. A pattern that
    // no longer occurs would leave the file valid, and the row would then fail because loading
    // succeeds.
    const QByteArray good = WriteGridXml(richSheet());
    QTest::newRow("report template") << QByteArray("<?xml version=\"1.0\"?><Report><Page/></Report>")
                                     << QStringLiteral("不是表格文件");
    QTest::newRow("picture") << QByteArray("\xff\xd8\xff\xe0JFIF") << QStringLiteral("不是表格文件");
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("不是表格文件");
    QTest::newRow("later version") << QByteArray(good).replace("version=\"1\"", "version=\"2\"")
                                   << QStringLiteral("表格文件版本过新");
    // Half the file still begins as a grid file, so the answer is "damaged" and not "no grid
    // file".
    QTest::newRow("cut short") << good.left(good.size() / 2) << QStringLiteral("表格文件已损坏");
    // The sheet has rows 0 to 4, so a cell in row 9 lies outside it.
    QTest::newRow("cell outside") << QByteArray(good).replace("row=\"1\" col=\"3\"", "row=\"9\" col=\"3\"")
                                  << QStringLiteral("表格文件已损坏");
    // The added merge takes column 1 of rows 0 to 2. It cuts both the merge across row 0 and the
    // one that begins in row 2.
    QTest::newRow("overlapping merge")
        << QByteArray(good).replace("<merges>", "<merges><merge row=\"0\" col=\"1\" rows=\"3\" cols=\"1\"/>")
        << QStringLiteral("表格文件已损坏");
    // Columns 0 and 1 of row 0 lie wholly inside the merge over that row. Full containment is
    // refused just like a partial overlap.
    QTest::newRow("merge inside a merge")
        << QByteArray(good).replace("<merges>", "<merges><merge row=\"0\" col=\"0\" rows=\"1\" cols=\"2\"/>")
        << QStringLiteral("表格文件已损坏");
    // This repeats the sheet's own merge at row 2, column 1, three rows by two columns.
    QTest::newRow("one merge twice")
        << QByteArray(good).replace("<merges>", "<merges><merge row=\"2\" col=\"1\" rows=\"3\" cols=\"2\"/>")
        << QStringLiteral("表格文件已损坏");
    QTest::newRow("bad width") << QByteArray(good).replace("width=\"90\"", "width=\"-3\"")
                               << QStringLiteral("表格文件已损坏");
}

void TestGridSheet::foreignAndBrokenFilesAreRefused() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    sdtest::ProgramFolder pf;
    const QString file = pf.file(QStringLiteral("ceprint.xml"));
    pf.write(QStringLiteral("ceprint.xml"), bytes);
    GridSheetWidget w;
    // The widget holds a sheet before the load, so that a load which clears or half fills it would
    // be noticed.
    w.setSheet(richSheet());
    QString error;
    QVERIFY(!w.loadXml(file, &error));
    // The message has to name the file as well as the reason.
    QVERIFY2(error.contains(message) && error.contains(file), qPrintable(error));
    QVERIFY(!w.openTemplate(file, &error));
    // Neither the sheet nor the file changed.
    QVERIFY(w.sheet() == richSheet());
    QCOMPARE(pf.read(QStringLiteral("ceprint.xml")), bytes);
}

void TestGridSheet::pictureIs200DpiWithInkOnlyOnTextAndBorders() {
    sdtest::ProgramFolder pf;
    // Sizes are in points, 72 to the inch. At 200 dpi a column of 72 becomes 200 pixels and a row
    // of 36 becomes 100, so the sheet measures 600 by 300 and the bordered cell in row 2, column 2
    // starts at (400, 200).
    GridSheet s(3, 3);
    for (int c = 0; c < 3; ++c)
        s.setColumnWidth(c, 72); // one inch each
    for (int r = 0; r < 3; ++r)
        s.setRowHeight(r, 36);
    s.setText(0, 0, QStringLiteral("胃窦"));
    s.setBorders(QRect(2, 2, 1, 1), true);
    const QString file = pf.file(QStringLiteral("ceprint.jpg"));
    QString error;
    QVERIFY2(SavePicture(file, s, &error), qPrintable(error));
    // The reader tells the format from the content as well as decoding it, so a file with the
    // right name but another encoding fails here.
    QImageReader reader(file);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage img = reader.read();
    QCOMPARE(img.size(), QSize(600, 300)); // 3 x 1.5 inches at 200 dpi

    const QRect textCell(0, 0, 200, 100), borderCell(400, 200, 200, 100);
    QVERIFY(darkPixels(img, textCell) > 100);
    // The border's four lines, and nothing inside or outside them.
    QVERIFY(darkPixels(img, QRect(400, 197, 200, 6)) > 300);
    QVERIFY(darkPixels(img, QRect(397, 200, 6, 100)) > 150);
    QCOMPARE(darkPixels(img, borderCell.adjusted(6, 6, -6, -6)), 0);
    // Pixels up to 3 outside the bordered cell are allowed, because the border straddles the
    // cell's edge. Anything dark beyond that and outside the text cell is an error, and its
    // position is reported.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (!textCell.contains(x, y) && !borderCell.adjusted(-3, -3, 3, 3).contains(x, y) &&
                qGray(img.pixel(x, y)) < 128)
                QFAIL(qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
}

void TestGridSheet::lockedCellsRefuseTyping() {
    GridSheet s(2, 2);
    s.setText(0, 0, QStringLiteral("姓名"));
    s.setLocked(QRect(0, 0, 1, 1), true);
    // Columns 0 and 1 of row 1 become one area. Its text belongs to column 0, so typing into
    // column 1 has to be refused.
    s.merge(QRect(0, 1, 2, 1));
    QVERIFY(!s.enterText(0, 0, QStringLiteral("x")));
    QVERIFY(!s.enterText(1, 1, QStringLiteral("x"))); // covered by the merge
    QVERIFY(s.enterText(0, 1, QStringLiteral("张三")));
    QCOMPARE(s.cell(0, 0).text, QStringLiteral("姓名"));

    // The widget: typing into a locked cell, through the cell or the line above the sheet, is refused.
    GridSheetWidget w;
    w.setSheet(s);
    auto* model = w.view()->model();
    // The flag keeps the view from opening an editor; the model must also refuse the value by
    // itself, since setData can be called without one.
    QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
    QVERIFY(!model->setData(model->index(0, 0), QStringLiteral("x"), Qt::EditRole));
    w.view()->setCurrentIndex(model->index(0, 0));
    QVERIFY(w.cellText()->isReadOnly());
    // A read-only QLineEdit still accepts setText from code, so this reaches the widget's own
    // handling and shows that the locked cell refuses the text there too.
    w.cellText()->setText(QStringLiteral("x"));
    QCOMPARE(w.sheet().cell(0, 0).text, QStringLiteral("姓名"));
    w.view()->setCurrentIndex(model->index(0, 1));
    // The spy is set up after the current cell has moved, so it counts only what the typing
    // causes.
    QSignalSpy edited(&w, &GridSheetWidget::edited);
    w.cellText()->setText(QStringLiteral("李四"));
    QCOMPARE(w.sheet().cell(0, 1).text, QStringLiteral("李四"));
    QCOMPARE(edited.count(), 1);
    // Design mode edits the template's own texts.
    w.setDesignMode(true);
    QVERIFY(model->setData(model->index(0, 0), QStringLiteral("患者姓名"), Qt::EditRole));
    QCOMPARE(w.sheet().cell(0, 0).text, QStringLiteral("患者姓名"));
}

void TestGridSheet::mergesFollowInsertedAndRemovedRows_data() {
    QTest::addColumn<bool>("insert");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<QRect>>("expect");
    // The sheet has merges rows 1-2 (column 0-1) and rows 4-5 (column 0).
    QTest::newRow("insert above") << true << 0 << 2 << QList<QRect>{{0, 3, 2, 2}, {0, 6, 1, 2}};
    // Row 2 is inside the first merge (rows 1 and 2), so that merge grows to rows 1 to 3, and the
    // second moves down from row 4 to row 5.
    QTest::newRow("insert inside") << true << 2 << 1 << QList<QRect>{{0, 1, 2, 3}, {0, 5, 1, 2}};
    // Row 3 is directly below the first merge. Inserting at its lower edge does not stretch it;
    // only the second one moves.
    QTest::newRow("insert below the first") << true << 3 << 1 << QList<QRect>{{0, 1, 2, 2}, {0, 5, 1, 2}};
    QTest::newRow("remove above") << false << 0 << 1 << QList<QRect>{{0, 0, 2, 2}, {0, 3, 1, 2}};
    // Of the first merge only row 1 is left, but it still spans two columns and so remains a
    // merge.
    QTest::newRow("remove part: a row of two columns stays") << false << 2 << 1
                                                             << QList<QRect>{{0, 1, 2, 1}, {0, 3, 1, 2}};
    // Taking row 5 away leaves the second merge with the single cell in row 4, and an area of one
    // cell is dropped from the list.
    QTest::newRow("remove part: one cell left is no merge") << false << 5 << 1 << QList<QRect>{{0, 1, 2, 2}};
    // Rows 2 to 4 go. The first merge keeps row 1 over two columns; the second keeps only its last
    // row, a single cell, and disappears.
    QTest::newRow("remove across both") << false << 2 << 3 << QList<QRect>{{0, 1, 2, 1}};
}

void TestGridSheet::mergesFollowInsertedAndRemovedRows() {
    QFETCH(bool, insert);
    QFETCH(int, at);
    QFETCH(int, count);
    QFETCH(QList<QRect>, expect);
    GridSheet s(7, 3);
    // The merges must be made in this order, because the expected lists are compared element by
    // element.
    QVERIFY(s.merge(QRect(0, 1, 2, 2)));
    QVERIFY(s.merge(QRect(0, 4, 1, 2)));
    s.setText(4, 0, QStringLiteral("keep"));
    QVERIFY(insert ? s.insertRows(at, count) : s.removeRows(at, count));
    QCOMPARE(s.rowCount(), insert ? 7 + count : 7 - count);
    QCOMPARE(s.merges(), expect);
    QVERIFY(areasAnswerAsWalked(s));
    // The sheet still reads back as it is.
    GridSheet back;
    QString error;
    // The reader refuses merges that overlap or lie outside the sheet, so reading back also shows
    // that the moved areas are still valid.
    QVERIFY2(ReadGridXml(WriteGridXml(s), QStringLiteral("x"), &back, &error), qPrintable(error));
    QVERIFY(back == s);
}

// The sheet finds a cell's merged area without walking all areas; that must hold through the edits
// that add, absorb, split and move areas, and through reading a file back.
void TestGridSheet::mergedAreasAnswerWhereTheyAreAfterEveryEdit() {
    GridSheet s(8, 6);
    // The steps build on one another and cannot be reordered. The third merge swallows the first
    // whole, and the split then names a cell in the middle of that area, not its corner. The later
    // steps cut through or shift the rest: inserting two columns at 5 widens the area over columns
    // 4 and 5 to columns 4 to 7, and removing column 0 moves it to 3 to 6.
    const QList<std::pair<const char*, std::function<bool(GridSheet&)>>> edits = {
        {"merge", [](GridSheet& g) { return g.merge(QRect(1, 1, 2, 2)); }},
        {"second merge", [](GridSheet& g) { return g.merge(QRect(4, 0, 2, 3)); }},
        {"merge over the first", [](GridSheet& g) { return g.merge(QRect(0, 0, 3, 4)); }},
        {"third merge", [](GridSheet& g) { return g.merge(QRect(0, 6, 6, 1)); }},
        {"split the middle one", [](GridSheet& g) { return g.split(2, 1); }},
        {"insert columns", [](GridSheet& g) { return g.insertColumns(5, 2); }},
        {"remove a column", [](GridSheet& g) { return g.removeColumns(0); }},
        {"insert rows", [](GridSheet& g) { return g.insertRows(1, 3); }},
        {"remove rows", [](GridSheet& g) { return g.removeRows(0, 2); }},
    };
    for (const auto& [what, edit] : edits) {
        // The step's name is the failure message, so the report shows after which edit the areas
        // went wrong.
        QVERIFY2(edit(s), what);
        QVERIFY2(areasAnswerAsWalked(s), what);
    }
    // A merge that cuts an area in part is refused and leaves the areas as they were.
    const QList<QRect> before = s.merges();
    // After the edits the large area covers columns 3 to 6 of rows 0 to 3. The new one asks for
    // columns 3 to 5 of rows 0 to 2, a part of it, whereas the earlier merge that was accepted
    // held the old area completely.
    QVERIFY(!s.merge(QRect(3, 0, 3, 3)));
    QCOMPARE(s.merges(), before);
    GridSheet back;
    QString error;
    QVERIFY2(ReadGridXml(WriteGridXml(s), QStringLiteral("x"), &back, &error), qPrintable(error));
    QVERIFY(back == s && areasAnswerAsWalked(back));
}

// Two designers (two rooms) on one template: the later save must not drop the earlier one.
void TestGridSheet::secondDesignerKeepsTheFirstOnesSave() {
    sdtest::ProgramFolder pf;
    const QString file = pf.file(QStringLiteral("grid/胃镜_Info.tab"));
    pf.write(QStringLiteral("grid/胃镜_Info.tab"), WriteGridXml(richSheet()));
    GridDocument first, second;
    // Both documents read the same bytes before either one changes them, so each holds the same
    // idea of what is on disk.
    QVERIFY(first.open(file) && second.open(file));
    QVERIFY(first.apply([](GridSheet& s) { return s.setText(1, 3, QStringLiteral("13.0")); }));
    QVERIFY(first.save());
    const QByteArray firstSaved = pf.read(QStringLiteral("grid/胃镜_Info.tab"));
    QVERIFY(second.apply([](GridSheet& s) { return s.insertRows(4); }));
    QString error;
    // The file is no longer what the second document opened, so its save is refused, whatever the
    // edit was. The two edits touch different places and are still not combined.
    QVERIFY(!second.save(&error));
    QVERIFY2(error.contains(file) && error.contains(QStringLiteral("没有保存")), qPrintable(error));
    QCOMPARE(pf.read(QStringLiteral("grid/胃镜_Info.tab")), firstSaved);
    // The refused document stays modified, so its edit is kept and remains marked as unsaved.
    QVERIFY(second.modified());
    // The first goes on from its own save; a designer opened now sees it.
    QVERIFY(first.apply([](GridSheet& s) { return s.setText(1, 3, QStringLiteral("14.0")); }));
    // A document's own save becomes its new point of comparison; otherwise this second save would
    // be refused as somebody else's change.
    QVERIFY2(first.save(&error), qPrintable(error));
    GridDocument third;
    QVERIFY(third.open(file));
    QCOMPARE(third.sheet().cell(1, 3).text, QStringLiteral("14.0"));
}

void TestGridSheet::designEditsUndoRedoSaveAndReload() {
    sdtest::ProgramFolder pf;
    const QString file = pf.file(QStringLiteral("grid/胃镜_Print.tab"));
    QDir().mkpath(pf.file(QStringLiteral("grid")));
    GridDocument doc;
    // Opening a path where no file exists succeeds and gives a new sheet of ten rows.
    QVERIFY(doc.open(file));
    QCOMPARE(doc.sheet().rowCount(), 10);
    QVERIFY(doc.modified()); // a new file is unsaved
    QVERIFY(doc.save());
    QVERIFY(!doc.modified());

    // Eight edits follow, each one step of undo. The counts in the loops below depend on this
    // number.
    QVERIFY(doc.apply([](GridSheet& s) { return s.insertRows(2); }));
    QVERIFY(doc.apply([](GridSheet& s) { return s.merge(QRect(0, 0, 3, 1)); }));
    QVERIFY(doc.apply([](GridSheet& s) { return s.setColumnWidth(4, 120); }));
    QVERIFY(doc.apply([](GridSheet& s) { return s.setText(0, 0, QStringLiteral("测量")); }));
    QVERIFY(doc.apply([](GridSheet& s) { return s.setFont(QRect(0, 0, 1, 1), QString(), 16, true, false); }));
    QVERIFY(doc.apply([](GridSheet& s) { return s.setAlignment(QRect(0, 0, 1, 1), Qt::AlignCenter); }));
    QVERIFY(doc.apply([](GridSheet& s) { return s.setBorders(QRect(0, 1, 6, 3), true); }));
    QVERIFY(doc.apply([](GridSheet& s) { return s.setLocked(QRect(0, 0, 1, 1), true); }));
    // A refused edit changes nothing and is not on the stack.
    QVERIFY(!doc.apply([](GridSheet& s) { return s.merge(QRect(2, 0, 2, 2)); }));
    const GridSheet done = doc.sheet();
    QCOMPARE(done.rowCount(), 11);
    QVERIFY(doc.modified());

    // Undo back to the sheet before the merge: one row more, nothing merged.
    for (int i = 0; i < 7; ++i)
        QVERIFY(doc.undo());
    QCOMPARE(doc.sheet().rowCount(), 11);
    QVERIFY(doc.sheet().merges().isEmpty());
    // The eighth undo takes back the inserted row and reaches the saved sheet.
    QVERIFY(doc.undo());
    QCOMPARE(doc.sheet().rowCount(), 10);
    QVERIFY(!doc.modified()); // back at what was saved
    // Saving is not a step of its own, so nothing lies before the first edit and undo reports
    // false.
    QVERIFY(!doc.undo());
    for (int i = 0; i < 8; ++i)
        QVERIFY(doc.redo());
    QVERIFY(!doc.redo());
    // Redoing everything must give the very same sheet, styles and locks included, not just the
    // same number of rows.
    QVERIFY(doc.sheet() == done);
    QVERIFY(doc.save());

    GridDocument again;
    QVERIFY(again.open(file));
    QVERIFY(again.sheet() == done);
    QCOMPARE(again.sheet().cell(0, 0).style.pointSize, 16.0);
    QVERIFY(again.sheet().cell(0, 0).style.locked);
    QCOMPARE(again.sheet().columnWidth(4), 120);
    // A new edit after an undo drops what could be redone.
    QVERIFY(again.apply([](GridSheet& s) { return s.removeColumns(0); }));
    // The undo leaves one edit that could be redone. The different edit after it starts a new
    // line, so the old one must no longer be on offer.
    QVERIFY(again.undo());
    QVERIFY(again.apply([](GridSheet& s) { return s.insertColumns(0); }));
    QVERIFY(!again.canRedo());
}

void TestGridSheet::designerAsksBeforeLeavingUnsaved() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    const QString file = pf.file(QStringLiteral("Print.tab"));
    QVERIFY(SaveXml(file, GridSheet(3, 3)));
    // The bytes are kept to show that a cancelled close has written nothing.
    const QByteArray before = pf.read(QStringLiteral("Print.tab"));
    TGridDesignerForm form;
    QVERIFY(form.openFile(file));
    form.show();
    // Row 2 is the last of the three rows. The new row follows it as row 3, which is selected next
    // so that the text line writes into it.
    form.sheetWidget()->selectArea(QRect(0, 2, 1, 1));
    form.action(QStringLiteral("添加行"))->trigger();
    QCOMPARE(form.document().sheet().rowCount(), 4);
    form.sheetWidget()->selectArea(QRect(0, 3, 1, 1));
    form.sheetWidget()->cellText()->setText(QStringLiteral("新行"));
    QCOMPARE(form.document().sheet().cell(3, 0).text, QStringLiteral("新行"));
    // Undo takes back the text alone. The added row is a step of its own and stays.
    form.action(QStringLiteral("撤销"))->trigger();
    QVERIFY(form.document().sheet().cell(3, 0).text.isEmpty());
    form.action(QStringLiteral("重做"))->trigger();

    // Cancel keeps the window and the file; Yes saves and leaves.
    prompts.buttonAnswers = {QMessageBox::Cancel};
    // The close is refused while the answer is Cancel. The same question then comes again, because
    // the document is still modified.
    QVERIFY(!form.close());
    QVERIFY(prompts.sawText(QStringLiteral("表格已修改，是否保存？")));
    QCOMPARE(pf.read(QStringLiteral("Print.tab")), before);
    prompts.buttonAnswers = {QMessageBox::Yes};
    QVERIFY(form.close());
    GridSheet saved;
    QVERIFY(LoadXml(file, &saved));
    QCOMPARE(saved.rowCount(), 4);
    QCOMPARE(saved.cell(3, 0).text, QStringLiteral("新行"));
    // Nothing changed since: leaving asks nothing.
    prompts.shown.clear();
    // A fresh window on the file just saved has nothing to save and must close without a question.
    TGridDesignerForm other;
    QVERIFY(other.openFile(file));
    QVERIFY(other.close());
    QVERIFY(prompts.shown.isEmpty());
}

void TestGridSheet::tablePairSaveKeepsOldFilesOnFailure() {
    sdtest::ProgramFolder pf;
    const GridPair files = ExamGridFiles(pf.path(), GridTable::Print);
    QVERIFY(files.xml.endsWith(QLatin1String("/ceprint.xml")));
    // The 720 filled and bordered cells make a picture well over the limit of 4096 bytes set
    // below.
    GridSheet big(60, 12);
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 12; ++c)
            big.setText(r, c, QStringLiteral("测量值%1").arg(r * c));
    big.setBorders(QRect(0, 0, 12, 60), true);
    // Short texts stand in for the old pair. They are no valid picture or table, which does not
    // matter, as only their bytes are compared.
    pf.write(QStringLiteral("ceprint.jpg"), "old picture");
    pf.write(QStringLiteral("ceprint.xml"), "old table");
    QString error;
    {
        // A full disk: the picture does not fit.
        sdtest::FileSizeLimit limit(4096);
        QVERIFY(!SaveGridTable(big, files, &error));
    }
    // The message names the picture, the file that could not be written.
    QVERIFY2(error.contains(files.picture), qPrintable(error));
    QCOMPARE(pf.read(QStringLiteral("ceprint.jpg")), QByteArray("old picture"));
    QCOMPARE(pf.read(QStringLiteral("ceprint.xml")), QByteArray("old table"));
    // The XML cannot be written (a folder in its place): the picture written before it is put back.
    QFile::remove(files.xml);
    // The path becomes a folder with another folder inside, so it can neither be opened as a file
    // nor be replaced as if it were an empty folder.
    QDir().mkpath(files.xml + QStringLiteral("/x"));
    QVERIFY(!SaveGridTable(richSheet(), files, &error));
    QCOMPARE(pf.read(QStringLiteral("ceprint.jpg")), QByteArray("old picture"));
    // The folder has to go before the next case writes a file under the same name.
    QDir(files.xml).removeRecursively();
    // The picture cannot be written while the XML could be: the XML goes back to what it held, and
    // one that was not there before is not left behind.
    pf.write(QStringLiteral("ceprint.xml"), "old table");
    QFile::remove(files.picture);
    QDir().mkpath(files.picture + QStringLiteral("/x"));
    QVERIFY(!SaveGridTable(richSheet(), files, &error));
    QVERIFY2(error.contains(files.picture), qPrintable(error));
    QCOMPARE(pf.read(QStringLiteral("ceprint.xml")), QByteArray("old table"));
    // Now there is no earlier XML, so going back means that the new one is removed.
    QFile::remove(files.xml);
    QVERIFY(!SaveGridTable(richSheet(), files, &error));
    QVERIFY(!QFileInfo::exists(files.xml));
    QDir(files.picture).removeRecursively();
    // With the obstacle gone the same call succeeds, which shows that the failures above came from
    // the blocked paths and not from the sheet.
    QVERIFY2(SaveGridTable(richSheet(), files, &error), qPrintable(error));
    GridSheet back;
    QVERIFY(LoadXml(files.xml, &back));
    QVERIFY(back == richSheet());
    QCOMPARE(QImage(files.picture).size(), PictureSize(richSheet()));
    // The picture file holds the very bytes of the table's picture encoded as drawn.
    QByteArray drawn;
    QBuffer buffer(&drawn);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded again with the same quality constant and compared byte for byte, so
    // the save may not scale, convert or re-encode it in any other way.
    QVERIFY(RenderGridPicture(richSheet()).save(&buffer, "JPG", kPictureQuality));
    QCOMPARE(pf.read(QStringLiteral("ceprint.jpg")), drawn);
}

void TestGridSheet::loadOrderIsXmlTemplateEmpty() {
    sdtest::ProgramFolder pf;
    const QString xml = pf.file(QStringLiteral("e/ceprint.xml"));
    const QString tab = pf.file(QStringLiteral("grid/胃镜_Print.tab"));
    GridSheet fromXml(2, 2), fromTab(3, 3);
    fromXml.setText(0, 0, QStringLiteral("检查所得"));
    fromTab.setText(0, 0, QStringLiteral("模板"));
    QDir().mkpath(pf.file(QStringLiteral("e")));
    QDir().mkpath(pf.file(QStringLiteral("grid")));
    QVERIFY(SaveXml(tab, fromTab));
    // The sheet starts with other content, so anything left over from it would show in the
    // comparisons.
    GridSheet s = richSheet();
    // Only the template exists so far. Once the examination's own XML is saved below, it takes
    // precedence over the template, which is still there.
    QCOMPARE(LoadGridTable(&s, xml, tab).source, GridSource::Template);
    QVERIFY(s == fromTab);
    QVERIFY(SaveXml(xml, fromXml));
    QCOMPARE(LoadGridTable(&s, xml, tab).source, GridSource::Xml);
    QVERIFY(s == fromXml);
    // Neither file: emptied, never the table shown before.
    QCOMPARE(LoadGridTable(&s, pf.file(QStringLiteral("none.xml")), QString()).source, GridSource::Emptied);
    QVERIFY(s.isEmpty());
    // A broken table is not replaced by the template: the caller learns which file failed.
    pf.write(QStringLiteral("e/ceprint.xml"), "<Report/>");
    // The target is filled again so that a failed load can be seen to leave it alone, unlike the
    // case of two missing files, which empties it.
    s = fromTab;
    const GridLoad failed = LoadGridTable(&s, xml, tab);
    QCOMPARE(failed.source, GridSource::Failed);
    QCOMPARE(failed.failedFile, xml);
    QVERIFY(s == fromTab);
}

void TestGridSheet::templatePathsStayInGrid() {
    sdtest::ProgramFolder pf;
    // The examination type becomes part of the file name, which is why the names below have to be
    // checked before they are used.
    QCOMPARE(GridTemplateFile(pf.path(), QStringLiteral("胃镜"), GridTable::Info),
             pf.file(QStringLiteral("grid/胃镜_Info.tab")));
    // A name with a slash, a backslash or two dots could lead out of the folder, and an empty one
    // names no template. Each gives an empty path, so the caller must be ready for that.
    for (const char* bad : {"../x", "a/b", "..", "a\\b", ""})
        QVERIFY2(GridTemplateFile(pf.path(), QString::fromUtf8(bad), GridTable::Print).isEmpty(), bad);
}

QTEST_MAIN(TestGridSheet)
#include "test_gridsheet.moc"
