// The full-size grid entry window: its modes, its save (only the mode's files, the old files kept
// on a failure) and its print, whose report shows the print table as last saved.
#include "reports/engine/prepared.h"
#include "reports/engine/report.h"
#include "reports/grid/gridentryform.h"
#include "reports/grid/gridfile.h"
#include "reports/grid/gridrender.h"
#include "reports/grid/gridwidget.h"
#include "reports/repfill.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace gridsheet;

namespace {

// Rectangles here are QRect(column, row, columns, rows), so QRect(0, 0, 3, 1) is the whole of row
// 0. That row holds the title and is locked, which is why the tests type from row 1 down.
GridSheet table(const QString& title, int rows = 4) {
    GridSheet s(rows, 3);
    s.setText(0, 0, title);
    s.setLocked(QRect(0, 0, 3, 1), true);
    s.setBorders(QRect(0, 0, 3, rows), true);
    return s;
}

// One program folder with an examination folder, the two templates and a window on them. The
// host's callbacks capture this object, so an Entry must stay where it was built. The form is
// declared last and therefore destroyed first, while the members its callbacks read are still
// alive.
struct Entry {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    QString folder = pf.file(QStringLiteral("images/2024/03/05/080709000"));
    int refreshed = 0;
    int previews = 0;
    std::function<void()> onPreview;
    std::unique_ptr<TFullGridForm> form;

    Entry() {
        // The examination folder starts empty. Unless a test writes ceinfo.xml or ceprint.xml
        // there, the window begins with the templates saved below.
        QDir().mkpath(folder);
        QDir().mkpath(pf.file(QStringLiteral("grid")));
        SaveXml(pf.file(QStringLiteral("grid/胃镜_Info.tab")), table(QStringLiteral("基本信息模板")));
        SaveXml(pf.file(QStringLiteral("grid/胃镜_Print.tab")), table(QStringLiteral("测量模板")));
        FullGridHost host;
        // The folder is read at each call instead of being copied, so a test moves the window to
        // another examination by assigning to the member.
        host.folder = [this] { return folder; };
        host.examType = [] { return QStringLiteral("胃镜"); };
        host.refreshMainSheets = [this] { ++refreshed; };
        // The count rises even without a hook. The test for null is needed because calling an
        // empty std::function throws.
        host.printPreview = [this] {
            ++previews;
            if (onPreview)
                onPreview();
        };
        form = std::make_unique<TFullGridForm>(std::move(host));
    }
    // A missing file and an empty one both give an empty array, so a test that compares two reads
    // must first know that the file had content.
    QByteArray file(const char* name) const {
        QFile f(folder + QLatin1Char('/') + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString cell(int row, int column) const { return form->CE->sheet().cell(row, column).text; }
    // A file that cannot be loaded gives "(none)", which keeps it apart from a cell that was saved
    // empty.
    QString savedCell(const char* name, int row, int column) const {
        GridSheet saved;
        return LoadXml(folder + QLatin1Char('/') + QLatin1String(name), &saved) ? saved.cell(row, column).text
                                                                                : QStringLiteral("(none)");
    }
    // Text goes in through the view's model with the edit role, the same way a cell editor
    // delivers it. A failing QVERIFY here marks the test as failed but leaves only this helper;
    // the calling test runs on.
    void type(int row, int column, const QString& text) {
        auto* m = form->CE->view()->model();
        QVERIFY(m->setData(m->index(row, column), text, Qt::EditRole));
    }
};

// The report of the examination with its fill plan applied, as the print preview makes it.
QImage reportPage(const QString& folder, QRectF* gridRect) {
    rpt::Report r;
    QString error;
    // Without SCOPEDESK_SOURCE in the environment the path starts at the root folder and loading
    // fails. That ends in qFatal, because QVERIFY returns without a value and cannot be used in a
    // function that returns an image.
    const QString tpl = qEnvironmentVariable("SCOPEDESK_SOURCE") + QStringLiteral("/site/data/ReportFormat/A4.fr3");
    if (!r.loadTemplate(tpl, &error))
        qFatal("%s", qPrintable(error));
    rpt::ListSource db({QStringLiteral("姓名")}, {{QStringLiteral("张三")}});
    r.setDataSource(QStringLiteral("db"), &db);
    FillInputs in;
    in.editAllowed = true;
    in.typeUsesGrid = true;
    in.studyFolder = folder;
    in.appDir = folder;
    // The plan must be applied before prepare, since the page read below is taken from the
    // prepared report.
    ApplyFillPlan(r, BuildFillPlan(in));
    r.prepare();
    const rpt::PreparedPage& page = r.prepared().pages.first();
    // The grid picture is recognised by its width alone, and the last image wider than 150 wins.
    // If none is found the caller's rectangle stays as it was, so the caller has to check it for
    // being empty.
    for (const rpt::PreparedItem& item : page.items)
        if (item.kind == rpt::PreparedItem::Image && item.rect.width() > 150)
            *gridRect = item.rect;
    return rpt::RenderPageImage(page, 100);
}

// QRect's right and bottom are the last pixels inside it, so both loops include them: a width of
// 200 from x = 0 runs from 0 to 199. A pixel counts as dark below mid-grey, 128.
int darkPixels(const QImage& img, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                ++n;
    return n;
}

} // namespace

// Each test builds its own Entry, so no files, prompts or counts pass from one to the next.
class TestFullGridForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void modesLoadTheirTables();
    void saveInBaseModeTouchesOnlyInfoFiles();
    void failingSaveKeepsOldPictureAndTheEdits();
    void unreadableTableIsNeitherShownNorSavedOver();
    void printShowsThePrintTableAsLastSaved();
    void switchKeepsEachTablesUnsavedCells();
    void closeAsksForUnsavedTables_data();
    void closeAsksForUnsavedTables();
};

void TestFullGridForm::modesLoadTheirTables() {
    Entry e;
    // The table has to be on disk before the window is shown, because showing is what loads it.
    SaveXml(e.folder + QStringLiteral("/ceprint.xml"), table(QStringLiteral("本例测量")));
    e.form->show();
    // Showing the window is "打印信息": the print table, mode 1, its caption red.
    QCOMPARE(e.form->mode(), 1);
    QCOMPARE(e.form->CE->sheet().cell(0, 0).text, QStringLiteral("本例测量"));
    QCOMPARE(e.form->windowTitle(), QStringLiteral("表格录入-打印表格"));
    QCOMPARE(e.form->sb_print->property("captionColour").toString(), QStringLiteral("red"));
    QCOMPARE(e.form->sb_base->property("captionColour").toString(), QStringLiteral("black"));
    // No ceinfo.xml yet: the template, never the print table left in the sheet.
    QVERIFY(e.form->sb_baseClick());
    QCOMPARE(e.form->mode(), 0);
    QCOMPARE(e.form->CE->sheet().cell(0, 0).text, QStringLiteral("基本信息模板"));
    QCOMPARE(e.form->sb_base->property("captionColour").toString(), QStringLiteral("red"));
    QCOMPARE(e.form->sb_print->property("captionColour").toString(), QStringLiteral("black"));
    // The title does not follow the mode: it reads the same in mode 0 as it did in mode 1.
    QCOMPARE(e.form->windowTitle(), QStringLiteral("表格录入-打印表格"));
    // Neither the table nor a template: an empty sheet.
    QFile::remove(e.pf.file(QStringLiteral("grid/胃镜_Info.tab")));
    // Nothing was typed since the last load, so a second click on the same button reads the disk
    // again and finds the template gone.
    QVERIFY(e.form->sb_baseClick());
    QVERIFY(e.form->CE->sheet().isEmpty());
    e.form->close();
}

void TestFullGridForm::saveInBaseModeTouchesOnlyInfoFiles() {
    Entry e;
    SaveXml(e.folder + QStringLiteral("/ceprint.xml"), table(QStringLiteral("本例测量")));
    e.form->show();
    // The bytes are kept before the switch, so that any rewrite of the print table shows below,
    // even one with equal cells but other bytes.
    const QByteArray printXml = e.file("ceprint.xml");
    QVERIFY(e.form->sb_baseClick());
    e.type(1, 1, QStringLiteral("无"));
    QVERIFY(e.form->sb_saveClick());
    QVERIFY(e.prompts.sawText(QStringLiteral("保存成功!")));
    QCOMPARE(e.refreshed, 1);
    GridSheet saved;
    QVERIFY(LoadXml(e.folder + QStringLiteral("/ceinfo.xml"), &saved));
    QCOMPARE(saved.cell(1, 1).text, QStringLiteral("无"));
    // The expected size comes from the table read back from disk, which ties the picture to the
    // XML saved beside it.
    QCOMPARE(QImage(e.folder + QStringLiteral("/ceinfo.jpg")).size(), PictureSize(saved));
    QCOMPARE(e.file("ceprint.xml"), printXml);
    QVERIFY(!QFileInfo::exists(e.folder + QStringLiteral("/ceprint.jpg")));
    e.form->close();
}

void TestFullGridForm::failingSaveKeepsOldPictureAndTheEdits() {
    Entry e;
    e.form->show();
    e.type(1, 1, QStringLiteral("12"));
    // The first save works and leaves the old pair that the failing save must preserve.
    QVERIFY(e.form->sb_saveClick());
    const QByteArray picture = e.file("ceprint.jpg");
    const QByteArray xml = e.file("ceprint.xml");
    // Without this check two missing pictures would compare as equal further down and the test
    // would prove nothing.
    QVERIFY(!picture.isEmpty());
    // The first save has already shown the success text, which would spoil the check that it does
    // not appear again.
    e.prompts.shown.clear();
    e.type(1, 1, QStringLiteral("15"));
    {
        // The limit lasts for this block only. Both the save and the print run under it, as
        // printing has to save first and must stop when that fails.
        sdtest::FileSizeLimit full(1024);
        QVERIFY(!e.form->sb_saveClick());
        e.form->SB_cePrintClick();
    }
    QVERIFY(!e.prompts.sawText(QStringLiteral("保存成功!")));
    QVERIFY(e.prompts.sawText(QStringLiteral("无法写入文件")));
    QCOMPARE(e.file("ceprint.jpg"), picture);
    QCOMPARE(e.file("ceprint.xml"), xml);
    // The window stays open with the edit, and no report was opened.
    QVERIFY(e.form->isVisible());
    QCOMPARE(e.form->CE->sheet().cell(1, 1).text, QStringLiteral("15"));
    QCOMPARE(e.previews, 0);
    // The one refresh belongs to the first save; a failed save must not add another.
    QCOMPARE(e.refreshed, 1);
    e.form->close();
}

void TestFullGridForm::unreadableTableIsNeitherShownNorSavedOver() {
    Entry e;
    e.form->show();
    e.type(1, 1, QStringLiteral("上一例"));
    e.form->close();
    // The next examination's print table is broken: opening shows nothing of the previous one and
    // "保存" leaves its file for repair.
    e.folder = e.pf.file(QStringLiteral("images/2024/03/05/090000000"));
    QDir().mkpath(e.folder);
    // The text begins as a grid file and breaks off inside it, so it is reported as damaged and
    // not as some other kind of file.
    e.pf.write(QStringLiteral("images/2024/03/05/090000000/ceprint.xml"), "<scopedesk-grid version=\"1\"><rows>");
    e.prompts.shown.clear();
    e.form->show();
    QVERIFY(e.prompts.sawText(QStringLiteral("表格文件已损坏")));
    QVERIFY(e.form->CE->sheet().isEmpty());
    // The sheet is empty at this point, so a save that went through would replace the damaged file
    // with an empty table.
    QVERIFY(!e.form->sb_saveClick());
    QCOMPARE(e.file("ceprint.xml"), QByteArray("<scopedesk-grid version=\"1\"><rows>"));
    // A button whose table is broken changes neither the sheet nor the mode.
    QVERIFY(e.form->sb_baseClick());
    e.type(1, 1, QStringLiteral("本例"));
    e.prompts.shown.clear();
    QVERIFY(!e.form->sb_printClick());
    QVERIFY(e.prompts.sawText(QStringLiteral("表格文件已损坏")));
    QCOMPARE(e.form->mode(), 0);
    QCOMPARE(e.form->CE->sheet().cell(1, 1).text, QStringLiteral("本例"));
    e.form->close();
}

void TestFullGridForm::printShowsThePrintTableAsLastSaved() {
    Entry e;
    QRectF rect;
    QImage page;
    // The hook runs inside the print click, so the page is drawn from the files as they are at the
    // moment the preview opens.
    e.onPreview = [&] { page = reportPage(e.folder, &rect); };
    e.form->show();
    e.form->SB_cePrintClick();
    QCOMPARE(e.previews, 1);
    QVERIFY(!e.form->isVisible());
    // Printing with nothing typed still puts the grid picture on the page. This first page is the
    // baseline for the second.
    QVERIFY(!rect.isEmpty());
    const QImage blank = page;
    // Item rectangles are in millimetres and the page is drawn at 100 dpi, which makes about 3.94
    // pixels to the millimetre. The area is then drawn in by 2 pixels on each side to stay clear
    // of the picture's edge.
    const double px = 100 / 25.4;
    const QRect area(int(rect.left() * px) + 2, int(rect.top() * px) + 2, int(rect.width() * px) - 4,
                     int(rect.height() * px) - 4);

    e.form->show();
    // Row 0 is locked, so the nine cells of rows 1 to 3 are filled.
    for (int r = 1; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            e.type(r, c, QStringLiteral("测量结果一二三"));
    e.form->SB_cePrintClick();
    QCOMPARE(e.previews, 2);
    // The page differs only inside the grid picture, and there it carries the typed texts.
    int outside = 0;
    // Growing the area by 3 undoes the inset of 2 and allows one pixel more for rounding at the
    // picture's edge.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (!area.adjusted(-3, -3, 3, 3).contains(x, y) && page.pixel(x, y) != blank.pixel(x, y))
                ++outside;
    QCOMPARE(outside, 0);
    QVERIFY2(darkPixels(page, area) > darkPixels(blank, area) + 300,
             qPrintable(QStringLiteral("%1 %2").arg(darkPixels(page, area)).arg(darkPixels(blank, area))));
}

void TestFullGridForm::switchKeepsEachTablesUnsavedCells() {
    Entry e;
    e.form->show();
    e.type(1, 0, QStringLiteral("打印一"));
    e.type(2, 0, QStringLiteral("打印二"));
    QVERIFY(e.form->sb_baseClick());
    QCOMPARE(e.cell(0, 0), QStringLiteral("基本信息模板"));
    e.type(1, 1, QStringLiteral("基本一"));
    // Back and forth, and the shown table's own button again: every typed cell is still there.
    QVERIFY(e.form->sb_printClick());
    QCOMPARE(e.cell(1, 0), QStringLiteral("打印一"));
    QCOMPARE(e.cell(2, 0), QStringLiteral("打印二"));
    QVERIFY(e.form->sb_printClick());
    QCOMPARE(e.cell(2, 0), QStringLiteral("打印二"));
    QVERIFY(e.form->sb_baseClick());
    QCOMPARE(e.cell(1, 1), QStringLiteral("基本一"));
    // Switching between the tables neither asks nor writes; what was typed is kept in the window.
    QVERIFY(e.prompts.shown.isEmpty());
    QVERIFY(!QFileInfo::exists(e.folder + QStringLiteral("/ceprint.xml")));
    // A save writes the table shown; the other stays kept, unsaved, for the close to offer.
    QVERIFY(e.form->sb_saveClick());
    QCOMPARE(e.savedCell("ceinfo.xml", 1, 1), QStringLiteral("基本一"));
    QVERIFY(!QFileInfo::exists(e.folder + QStringLiteral("/ceprint.xml")));
    QVERIFY(e.form->sb_printClick());
    QCOMPARE(e.cell(1, 0), QStringLiteral("打印一"));
    // The print table is still unsaved, so closing will ask, and the answer has to be in place
    // beforehand.
    e.prompts.buttonAnswers = {QMessageBox::Discard};
    e.form->close();
}

void TestFullGridForm::closeAsksForUnsavedTables_data() {
    QTest::addColumn<int>("how"); // 0 Escape, 1 the close box
    QTest::addColumn<int>("answer");
    // Two ways of closing times three answers make six rows. The buttons travel as int and are
    // turned back into StandardButton in the test.
    for (const auto& [how, name] : {std::pair{0, "Escape"}, std::pair{1, "close box"}}) {
        QTest::addRow("%s, 取消", name) << how << int(QMessageBox::Cancel);
        QTest::addRow("%s, 不保存", name) << how << int(QMessageBox::Discard);
        QTest::addRow("%s, 保存", name) << how << int(QMessageBox::Save);
    }
}

void TestFullGridForm::closeAsksForUnsavedTables() {
    QFETCH(int, how);
    QFETCH(int, answer);
    Entry e;
    e.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(e.form.get()));
    // Nothing typed: the window closes without a word.
    QTest::keyClick(e.form.get(), Qt::Key_Escape);
    QVERIFY(!e.form->isVisible());
    QVERIFY(e.prompts.shown.isEmpty());

    e.form->show();
    e.type(1, 0, QStringLiteral("打印一"));
    QVERIFY(e.form->sb_baseClick());
    e.type(1, 1, QStringLiteral("基本一"));
    // By now both tables hold unsaved text, one of them not shown.
    e.prompts.buttonAnswers = {QMessageBox::StandardButton(answer)};
    if (how == 0)
        QTest::keyClick(e.form.get(), Qt::Key_Escape);
    else
        e.form->close();
    // Two unsaved tables still lead to exactly one question.
    QCOMPARE(e.prompts.texts(), QStringList{QStringLiteral("表格已修改，是否保存?")});
    QCOMPARE(e.form->isVisible(), answer == QMessageBox::Cancel);
    if (answer == QMessageBox::Save) {
        // Both tables, each to its own files, and the main window's sheets follow.
        QCOMPARE(e.savedCell("ceinfo.xml", 1, 1), QStringLiteral("基本一"));
        QCOMPARE(e.savedCell("ceprint.xml", 1, 0), QStringLiteral("打印一"));
        QVERIFY(QFileInfo::exists(e.folder + QStringLiteral("/ceprint.jpg")));
        // Saving both tables refreshes the main window once, not once for each table.
        QCOMPARE(e.refreshed, 1);
    } else {
        QVERIFY(!QFileInfo::exists(e.folder + QStringLiteral("/ceinfo.xml")));
        QVERIFY(!QFileInfo::exists(e.folder + QStringLiteral("/ceprint.xml")));
    }
    if (answer == QMessageBox::Cancel) {
        // Still there, both tables with it.
        QCOMPARE(e.cell(1, 1), QStringLiteral("基本一"));
        QVERIFY(e.form->sb_printClick());
        QCOMPARE(e.cell(1, 0), QStringLiteral("打印一"));
        // The window is still open after Cancel, so it is closed here without saving; the
        // reopening below then starts from the files in all three cases.
        e.prompts.buttonAnswers = {QMessageBox::Discard};
        e.form->close();
    }
    // Opened again, the window shows the files, not what was thrown away.
    e.prompts.shown.clear();
    e.form->show();
    // With nothing saved the template is loaded again, and its cell in row 1, column 0 has no
    // text.
    QCOMPARE(e.cell(1, 0), answer == QMessageBox::Save ? QStringLiteral("打印一") : QString());
    e.form->close();
    QVERIFY(e.prompts.shown.isEmpty());
}

QTEST_MAIN(TestFullGridForm)
#include "test_gridentryform.moc"
