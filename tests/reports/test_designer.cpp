// The report designer and the page editor: editing operations and their undo, a template built in
// the designer against one written by hand, saving, and the page editor of the report preview.
#include "core/dm.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "dbfixture.h"
#include "reports/designer/designer.h"
#include "reports/designer/entry.h"
#include "reports/designer/pageedit.h"
#include "reports/designer/sampledata.h"
#include "reports/engine/report.h"
#include "reports/preview.h"
#include "reports/repfill.h"
#include "reports/repinit.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMimeData>
#include <QSqlQuery>
#include <QtTest>

using namespace rpt;

// Lets alignment_data() put an AlignOp into a test column and QFETCH take it out again. The macro
// specialises a Qt template, so it has to stay outside the namespaces.
Q_DECLARE_METATYPE(rpt::AlignOp)

namespace {

// A title band with the hospital name and a data band, as the shipped report starts.
Template smallTemplate() {
    // NewTemplate() brings three bands: 0 the title, 1 the master data, 2 the page footer. The
    // tests use these indexes directly.
    Template t = NewTemplate();
    ReportObject host;
    host.kind = ObjectKind::Memo;
    host.name = QStringLiteral("hostname");
    host.rect = QRectF(20, 0, 100, 10);
    host.text = QStringLiteral("医院名称");
    host.font = DefaultDesignFont();
    // The memo becomes object 0 of band 0, so the tests address it as {0, 0}. Band 1 stays empty,
    // and a memo dropped, pasted or moved there becomes {1, 0}.
    t.pages[0].bands[0].objects.push_back(host);
    return t;
}

// Collects the texts in item order and skips lines and pictures, so comparing with a one-element
// list also shows that no second text is on the page.
QStringList texts(const PreparedPage& p) {
    QStringList out;
    for (const PreparedItem& it : p.items)
        if (it.kind == PreparedItem::Text)
            out << it.text;
    return out;
}

// The whole text has to match, and the first hit in page order wins; null means not printed. The
// pointer leads into the report's own items, so copy what you need before that report is prepared
// again.
const PreparedItem* textItem(const PreparedReport& r, const QString& text) {
    for (const PreparedPage& p : r.pages)
        for (const PreparedItem& it : p.items)
            if (it.kind == PreparedItem::Text && it.text == text)
                return &it;
    return nullptr;
}

// Looks the action up by object name. The name has to match the one the designer sets exactly, or
// the result is null.
QAction* action(QWidget* w, const char* name) {
    return w->findChild<QAction*>(QLatin1String(name));
}

// Drags in one move from press to release. Both points are given in millimetres on the canvas and
// rounded to whole pixels, so callers choose distances that still snap to the intended grid point.
void drag(QWidget* canvas, QPointF fromMm, QPointF toMm, double pxPerMm) {
    const QPoint a = (fromMm * pxPerMm).toPoint(), b = (toMm * pxPerMm).toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, a);
    // Built by hand so that the event reports the left button as held, which is what makes a move
    // a drag.
    QMouseEvent move(QEvent::MouseMove, b, canvas->mapToGlobal(b), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, b);
}

// Replaces the running of designer dialogs with a function, so no dialog waits for an operator.
// The destructor clears the runner and does not bring back an earlier one: with two guards in one
// scope the later one is in force from its creation on.
struct RunnerGuard {
    explicit RunnerGuard(DesignerRunner r) { SetDesignerRunner(std::move(r)); }
    ~RunnerGuard() { SetDesignerRunner(nullptr); }
};

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data supplies the
// rows for the slot of the same name without it.
class TestDesigner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void builtInTheDesignerPreparesAsWrittenByHand();
    void undoRestoresEveryKindOfMove();
    void alignment_data();
    void alignment();
    void copyPasteAndDelete();
    void failedSaveKeepsTheDesignerOpen();
    void secondDesignerKeepsTheFirstOnesSave();
    void footerTallerThanThePageIsRefused();
    void memoThatWouldNotFitTheSampleIsMarked();
    void pageEditorReplacesExactlyThatPage();
    void previewOpensTheTemplateAndShowsTheSavedChange_data();
    void previewOpensTheTemplateAndShowsTheSavedChange();
    void entryPointsRefuseWhatTheyCannotOpen();
};

// Works through the widgets as an operator would: drop, drag, keys, property panel, undo, save.
// The saved file is then loaded and prepared with the same data as a handwritten template, and the
// two results have to be equal byte for byte.
void TestDesigner::builtInTheDesignerPreparesAsWrittenByHand() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    const QString file = pf.file(QStringLiteral("built.fr3"));
    DesignerOptions o;
    o.file = file;
    // The source is called "db" like the dataset of the new data band; the name also ends up in
    // the expression of the dropped field.
    o.sources = {{QStringLiteral("db"), {QStringLiteral("姓名"), QStringLiteral("检查医生")}}};
    ReportDesigner d(smallTemplate(), o);
    d.show();
    DesignCanvas* canvas = d.canvas();
    const double k = canvas->pxPerMm();
    DesignDocument& doc = d.document();
    QVERIFY(d.findChild<QWidget*>(QStringLiteral("FieldList")));

    // The field dropped on the data band becomes a memo with the field's expression, on the grid.
    const int master = 1;
    // Within the band the drop is at 31.2, 4.9. On the 2 mm grid the nearest point is 32, 4, which
    // is checked below.
    const QPointF dropAt = QPointF(doc.page().left + 31.2, doc.bandTop(master) + 4.9);
    auto* mime = new QMimeData;
    // The payload is the source name, a line feed and the field name, in UTF-8.
    mime->setData(QLatin1String(kFieldMime), QStringLiteral("db\n检查医生").toUtf8());
    QDragEnterEvent enter((dropAt * k).toPoint(), Qt::CopyAction, mime, Qt::LeftButton, {});
    // The enter event goes ahead of the drop, as in a real drag, with the same data and position.
    QApplication::sendEvent(canvas, &enter);
    QDropEvent drop((dropAt * k), Qt::CopyAction, mime, Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &drop);
    QCOMPARE(doc.page().bands[master].objects.size(), size_t(1));
    // An ObjRef is the band index followed by the object's index within that band.
    const ObjRef memo{master, 0};
    QCOMPARE(doc.object(memo)->text, QStringLiteral("[db.\"检查医生\"]"));
    QCOMPARE(doc.object(memo)->rect.topLeft(), QPointF(32, 4));

    // Moved with the mouse by about 10 mm right and 6 mm down: lands on the grid.
    drag(canvas, doc.canvasRect(memo).center(), doc.canvasRect(memo).center() + QPointF(10.3, 5.8), k);
    QCOMPARE(doc.object(memo)->rect.topLeft(), QPointF(42, 10));
    // Made wider with Shift+Right (one grid step), then its font set in the property panel.
    QTest::keyClick(canvas, Qt::Key_Right, Qt::ShiftModifier);
    // The dropped memo was 40 wide, and one grid step of 2 makes it 42; the height stays 6.
    QCOMPARE(doc.object(memo)->rect.size(), QSizeF(42, 6));
    // Setting the widget's value sends the same signal as an entry by hand, so the change takes
    // the panel's normal way into the document.
    d.findChild<QDoubleSpinBox*>(QStringLiteral("PropFontSize"))->setValue(14);
    d.findChild<QCheckBox*>(QStringLiteral("PropBold"))->setChecked(true);
    QVERIFY(doc.object(memo)->font.bold);
    // Undo takes the bold back, redo gives it again.
    action(&d, "DesignUndo")->trigger();
    QVERIFY(!doc.object(memo)->font.bold);
    // Size and bold are separate steps: one undo takes the bold back and leaves the 14 points.
    QCOMPARE(doc.object(memo)->font.size, 14.0);
    action(&d, "DesignRedo")->trigger();
    QVERIFY(doc.object(memo)->font.bold);
    QVERIFY(doc.modified());
    action(&d, "DesignSave")->trigger();
    // A save that works asks and reports nothing; if a prompt did appear, its text becomes the
    // failure message.
    QVERIFY2(prompts.shown.isEmpty(), qPrintable(prompts.texts().join('\n')));
    QVERIFY(!doc.modified());

    // Positions are relative to the band, in millimetres. The numbers are the end state of the
    // steps above: 42, 10 after the drag, 42 wide after the key, 14 points and bold from the
    // panel.
    const QByteArray byHand = R"(<?xml version="1.0"?>
<ScopedeskReport version="1">
 <Page name="Page1" paper="A4" left="10" top="10" right="10" bottom="10">
  <Band type="ReportTitle" name="ReportTitle1" height="20">
   <Memo name="hostname" x="20" y="0" w="100" h="10" font="宋体" size="12">医院名称</Memo>
  </Band>
  <Band type="MasterData" name="MasterData1" height="60" dataset="db">
   <Memo name="Memo1" x="42" y="10" w="42" h="6" font="宋体" size="14" bold="1">[db."检查医生"]</Memo>
  </Band>
  <Band type="PageFooter" name="PageFooter1" height="10"/>
 </Page>
</ScopedeskReport>)";
    Template built, hand;
    QString e;
    // Read back from the disk and not taken from the open document, so writing and loading are
    // part of the comparison.
    QVERIFY2(LoadTemplate(file, built, &e), qPrintable(e));
    QVERIFY2(ParseTemplate(byHand, QStringLiteral("hand"), hand, &e), qPrintable(e));
    ListSource db({QStringLiteral("姓名"), QStringLiteral("检查医生")},
                  {{QStringLiteral("张三"), QStringLiteral("李医生")}});
    // Takes the template by value, as the report keeps it. The clock is set to a fixed time so
    // that two runs cannot differ by the moment they were made.
    auto prepare = [&](Template t) {
        Report r;
        r.setDataSource(QStringLiteral("db"), &db);
        r.setTemplate(std::move(t));
        r.setNow(QDateTime(QDate(2026, 1, 2), QTime(3, 4)));
        r.prepare();
        return PreparedXml(r.prepared());
    };
    const QByteArray fromDesigner = prepare(built);
    // Without this, two reports that both failed to print the field would compare as equal.
    QVERIFY(fromDesigner.contains("李医生"));
    QCOMPARE(fromDesigner, prepare(hand));
}

// Runs on the document alone, without a window. Every step starts from the same state, is applied,
// undone, redone and undone again, so the expected rectangles do not build on each other.
void TestDesigner::undoRestoresEveryKindOfMove() {
    DesignDocument doc(smallTemplate());
    const ObjRef host{0, 0};
    const QRectF start = doc.object(host)->rect;
    // One operation with the band and the band-relative rectangle it should lead to; the name
    // labels a failure.
    struct Step {
        const char* what;
        std::function<void()> apply;
        int band;
        QRectF rect;
    };
    doc.select(host, false);
    const Step steps[] = {
        {"arrow",
         [&] {
             // One whole grid step, which is 2 mm: left goes from 20 to 22.
             doc.moveSelection({doc.grid(), 0});
         },
         0, start.translated(2, 0)},
        {"fine",
         [&] {
             // A nudge does not snap: 0.1 mm stays 0.1 mm, where a move would be pulled back to
             // the grid.
             doc.nudgeSelection({0, 0.1});
         },
         0, start.translated(0, 0.1)},
        // Dropped over the data band, the memo moves into it.
        {"into the next band",
         [&] {
             // The distance between the band tops plus 3.7 puts the memo 3.7 below the top of band
             // 1, which snaps to 4. Its left edge stays at 20.
             doc.moveSelection({0, doc.bandTop(1) - doc.bandTop(0) + 3.7});
         },
         1, QRectF(20, 4, 100, 10)},
        {"resize", [&] { doc.setObjectRect(doc.selection().first(), QRectF(20, 0, 50, 8)); }, 0,
         QRectF(20, 0, 50, 8)},
    };
    for (const Step& s : steps) {
        s.apply();
        QVERIFY2(doc.modified(), s.what);
        // The reference is read from the selection again, because a memo that changed bands has a
        // new one.
        const ObjRef now = doc.selection().first();
        QCOMPARE(now.band, s.band);
        QCOMPARE(doc.object(now)->rect, s.rect);
        doc.undo();
        QVERIFY2(!doc.modified(), s.what);
        // Counting both bands shows that undo moved the memo back and did not leave a second copy
        // in the data band.
        QCOMPARE(doc.page().bands[0].objects.size(), size_t(1));
        QVERIFY(doc.page().bands[1].objects.empty());
        QCOMPARE(doc.object(host)->rect, start);
        doc.redo();
        // Redo also has to select the memo where it now is, otherwise this lookup would miss it
        // after the change of band.
        QCOMPARE(doc.object(doc.selection().first())->rect, s.rect);
        // Returns to the start for the next step, and after the last one leaves nothing to undo,
        // which the check after the loop relies on.
        doc.undo();
    }
    // A move that ends where it began leaves nothing to undo.
    doc.moveSelection({0.2, 0.2});
    QVERIFY(!doc.canUndo());
    QVERIFY(!doc.modified());

    // A run of typing is one step; typing after a save is a change again.
    auto type = [&](const QString& t) {
        // The last argument lets an edit join the one before it, as the keystrokes of one entry
        // should.
        doc.editSelection(QStringLiteral("内容"), [&](ReportObject& o) { o.text = t; }, true);
    };
    type(QStringLiteral("示"));
    type(QStringLiteral("示例"));
    // Saving ends the run. The next keystroke starts a step of its own, so the first undo returns
    // to the saved text and the second to the text before any typing.
    doc.setSaved();
    type(QStringLiteral("示例医"));
    QVERIFY(doc.modified());
    doc.undo();
    QCOMPARE(doc.object(host)->text, QStringLiteral("示例"));
    doc.undo();
    QCOMPARE(doc.object(host)->text, QStringLiteral("医院名称"));
    QVERIFY(!doc.canUndo());
}

// The rows give the rectangle expected for the second memo; the first one must not change in any
// of them.
void TestDesigner::alignment_data() {
    QTest::addColumn<AlignOp>("op");
    QTest::addColumn<QRectF>("second");
    // The first selected (10,0 40x10) is the reference; the second starts at 30,20 20x6.
    QTest::newRow("left") << AlignOp::Left << QRectF(10, 20, 20, 6);
    // The reference ends at 10 + 40 = 50, and so does the second memo at 30 + 20, so it stays
    // where it is.
    QTest::newRow("right") << AlignOp::Right << QRectF(30, 20, 20, 6);
    QTest::newRow("top") << AlignOp::Top << QRectF(30, 0, 20, 6);
    // The lower edge of the reference is at 10; a memo 6 high has to start at 4.
    QTest::newRow("bottom") << AlignOp::Bottom << QRectF(30, 4, 20, 6);
    // The middle of the reference is at 10 + 20 = 30; a memo 20 wide has to start at 20.
    QTest::newRow("centre") << AlignOp::HCenter << QRectF(20, 20, 20, 6);
    // Only the width is taken over; the left edge stays at 30.
    QTest::newRow("same width") << AlignOp::SameWidth << QRectF(30, 20, 40, 6);
}

void TestDesigner::alignment() {
    QFETCH(AlignOp, op);
    QFETCH(QRectF, second);
    DesignDocument doc;
    ReportObject a = doc.newObject(ObjectKind::Memo, {10, 0});
    // Set explicitly, so the result does not depend on the size a new memo gets.
    a.rect = QRectF(10, 0, 40, 10);
    const ObjRef ra = doc.addObject(1, a);
    ReportObject b = doc.newObject(ObjectKind::Memo, {30, 20});
    b.rect = QRectF(30, 20, 20, 6);
    const ObjRef rb = doc.addObject(1, b);
    // The order matters: the first entry is the reference the others are aligned to.
    doc.setSelection({ra, rb});
    doc.align(op);
    QCOMPARE(doc.object(ra)->rect, QRectF(10, 0, 40, 10));
    QCOMPARE(doc.object(rb)->rect, second);
}

void TestDesigner::copyPasteAndDelete() {
    DesignDocument doc(smallTemplate());
    doc.select({0, 0}, false);
    const QByteArray clip = doc.copySelection();
    // Paste puts the copy into the current band, not into the one it was copied from.
    doc.setCurrentBand(1);
    QString e;
    QVERIFY2(doc.paste(clip, &e), qPrintable(e));
    const ObjRef pasted = doc.selection().first();
    QCOMPARE(pasted.band, 1);
    // A copy gets a name of its own and sits one grid step away.
    QCOMPARE(doc.object(pasted)->name, QStringLiteral("hostname1"));
    // One grid step in both directions: 20, 0 becomes 22, 2, with the size unchanged.
    QCOMPARE(doc.object(pasted)->rect, QRectF(22, 2, 100, 10));
    QCOMPARE(doc.object(pasted)->text, QStringLiteral("医院名称"));
    // Content that did not come from copySelection(), or an empty clipboard, is refused by
    // returning false.
    QVERIFY(!doc.paste("<html/>", &e));
    QVERIFY(!doc.paste(QByteArray(), &e));

    // The selection spans two bands, yet deleting it is one step: a single undo brings both memos
    // back under their old references.
    doc.setSelection({{0, 0}, pasted});
    doc.deleteSelection();
    QVERIFY(doc.page().bands[0].objects.empty() && doc.page().bands[1].objects.empty());
    doc.undo();
    QCOMPARE(doc.object({0, 0})->name, QStringLiteral("hostname"));
    QCOMPARE(doc.object({1, 0})->name, QStringLiteral("hostname1"));

    // Paper and orientation: B5 landscape keeps landscape when the paper changes.
    doc.setLandscape(true);
    doc.setPaper(QStringLiteral("B5"));
    // B5 is 182 x 257 upright; landscape swaps the sides.
    QCOMPARE(QSizeF(doc.page().width, doc.page().height), QSizeF(257, 182));
}

// A save that fails must leave the file on disk as it was, keep the change in the window and name
// the file to the operator.
void TestDesigner::failedSaveKeepsTheDesignerOpen() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    // The disk is full: the save of the open template fails part way.
    pf.write(QStringLiteral("t/old.fr3"), TemplateXml(smallTemplate()));
    const QByteArray old = pf.read(QStringLiteral("t/old.fr3"));
    DesignerOptions o;
    o.file = pf.file(QStringLiteral("t/old.fr3"));
    ReportDesigner d(smallTemplate(), o);
    d.show();
    d.document().select({0, 0}, false);
    d.document().moveSelection({4, 0});
    // Created after the template was written, so the limit meets only the designer's saves. It has
    // to stay in scope for the second save, when the window is closed.
    sdtest::FileSizeLimit full(256);
    QVERIFY(!d.save());
    QVERIFY(prompts.sawText(o.file));
    QVERIFY(d.document().modified());
    QCOMPARE(pf.read(QStringLiteral("t/old.fr3")), old);
    // Leaving asks; "save" fails again and the window stays with the change.
    prompts.buttonAnswers = {QMessageBox::Yes};
    // Yes means save first. As that save fails, close() has to return false, or the change would
    // be lost with the window.
    QVERIFY(!d.close());
    QVERIFY(d.isVisible());
    QCOMPARE(d.document().object({0, 0})->rect.left(), 24.0);
    // Leaving without saving is the operator's choice.
    prompts.buttonAnswers = {QMessageBox::No};
    QVERIFY(d.close());
    QCOMPARE(pf.read(QStringLiteral("t/old.fr3")), old);
}

// Two designers on one template (two rooms, or the settings dialog and the list report): the later
// save must not drop the earlier one.
void TestDesigner::secondDesignerKeepsTheFirstOnesSave() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    pf.write(QStringLiteral("ReportFormat/胃镜A4.fr3"), TemplateXml(smallTemplate()));
    DesignerOptions o;
    o.file = pf.file(QStringLiteral("ReportFormat/胃镜A4.fr3"));
    // Both are opened before either one saves, so the second still works from the state of the
    // file before the first save.
    ReportDesigner first(smallTemplate(), o), second(smallTemplate(), o);
    first.document().select({0, 0}, false);
    first.document().moveSelection({4, 0});
    QVERIFY(first.save());
    const QByteArray firstSaved = pf.read(QStringLiteral("ReportFormat/胃镜A4.fr3"));

    second.document().select({0, 0}, false);
    second.document().moveSelection({0, 6});
    // The second save has to notice that the file has changed since it was opened. It writes
    // nothing, says so with the file name, and keeps its own change as unsaved.
    QVERIFY(!second.save());
    QVERIFY(prompts.sawText(o.file));
    QVERIFY(prompts.sawText(QStringLiteral("没有保存")));
    QCOMPARE(pf.read(QStringLiteral("ReportFormat/胃镜A4.fr3")), firstSaved);
    QVERIFY(second.document().modified());
    // The first one goes on from what it saved.
    first.document().moveSelection({2, 0});
    QVERIFY(first.save());
    Template t;
    QVERIFY(LoadTemplate(o.file, t, nullptr));
    QCOMPARE(t.pages[0].bands[0].objects[0].rect.left(), first.document().object({0, 0})->rect.left());
}

void TestDesigner::footerTallerThanThePageIsRefused() {
    sdtest::ScriptedPrompts prompts;
    ReportDesigner d(smallTemplate(), DesignerOptions());
    DesignDocument& doc = d.document();
    int footer = -1;
    // Found by type, so the test does not depend on the order of the bands.
    for (int i = 0; i < int(doc.page().bands.size()); ++i)
        if (doc.page().bands[i].type == BandType::PageFooter)
            footer = i;
    QVERIFY(footer >= 0);
    const double before = doc.page().bands[footer].height;
    // editBand() returns an empty text when the edit is taken and otherwise the reason, which
    // names the band. 300 mm is more than the whole A4 height of 297.
    const QString refused =
        doc.editBand(footer, QStringLiteral("区域高度"), [](ReportBand& b) { b.height = 300; });
    QVERIFY2(refused.contains(doc.page().bands[footer].name), qPrintable(refused));
    QCOMPARE(doc.page().bands[footer].height, before);
    // A refused edit is rolled back entirely: the height is the old one and the document does not
    // count as modified.
    QVERIFY(!doc.modified());
    // A smaller page is refused the same way; a footer that leaves room is taken.
    QVERIFY(!doc.editPage(QStringLiteral("页边距"), [](ReportPage& p) { p.top = p.bottom = 145; }).isEmpty());
    QVERIFY(doc.editBand(footer, QStringLiteral("区域高度"), [](ReportBand& b) { b.height = 40; }).isEmpty());
    QCOMPARE(doc.page().bands[footer].height, 40.0);
}

// The designer fills the memos with sample values and lists those whose text does not fit at its
// own size. The test covers shrinking, growing, cutting and the cases without a mark, then checks
// the list against the note, the engine and the drawing.
void TestDesigner::memoThatWouldNotFitTheSampleIsMarked() {
    sdtest::ScriptedPrompts prompts;
    Template t = NewTemplate(); // title, master data, footer
    auto memo = [](const char* name, QRectF rect, const QString& text, bool stretch = false) {
        ReportObject o;
        o.name = QString::fromUtf8(name);
        o.rect = rect;
        o.text = text;
        o.font.size = 10.5;
        o.stretch = stretch;
        return o;
    };
    auto& title = t.pages[0].bands[0].objects;
    auto& master = t.pages[0].bands[1].objects;
    auto& footer = t.pages[0].bands[2].objects;
    const QString dept = QStringLiteral("送检科室: [db.\"送检科室\"]");
    title.push_back(memo("Dept", QRectF(0, 0, 72, 6), dept));          // shrinks
    title.push_back(memo("Name", QRectF(0, 8, 45, 6), QStringLiteral("姓名: [db.\"姓名\"]"))); // fits
    title.push_back(memo("Typo", QRectF(50, 8, 30, 6), QStringLiteral("[db.\"姓明\"]")));  // stays as written, fits
    master.push_back(memo("Findings", QRectF(0, 0, 60, 10), QStringLiteral("[db.内镜所见]")));
    // The same text as above in an even lower memo, but a stretching memo grows with its text and
    // so is not marked.
    master.push_back(memo("Stretching", QRectF(0, 20, 60, 6), QStringLiteral("[db.内镜所见]"), true));
    footer.push_back(memo("Advice", QRectF(0, 0, 40, 6), QStringLiteral("[db.医生建议]")));
    ReportDesigner d(t, DesignerOptions());
    d.resize(1200, 900);
    d.show();

    QStringList marked;
    for (const SampleOverflow& o : d.sampleOverflows())
        marked << d.document().object(o.ref)->name;
    // The marked memos come in band order, then in object order; the indexes used below depend on
    // that.
    QCOMPARE(marked, (QStringList{QStringLiteral("Dept"), QStringLiteral("Findings"), QStringLiteral("Advice")}));
    const SampleOverflow& shrunk = d.sampleOverflows()[0];
    // A text that can be made to fit is reported with the size it needs, below the memo's own 10.5
    // and not under the smallest size allowed.
    QVERIFY(shrunk.fits && shrunk.size < 10.5 && shrunk.size >= kMinFitFontSize);
    QCOMPARE(shrunk.text, QStringLiteral("送检科室: 消化内科（东院区）内镜中心第二病区"));
    QVERIFY(!d.sampleOverflows()[1].fits && d.sampleOverflows()[1].grows);  // the data band grows
    QVERIFY(!d.sampleOverflows()[2].fits && !d.sampleOverflows()[2].grows); // the footer cuts it
    const QString note = d.findChild<QLabel*>(QStringLiteral("SampleFitNote"))->text();
    QVERIFY2(note.contains(QStringLiteral("Dept 缩至 %1 磅").arg(shrunk.size)) &&
                 note.contains(QStringLiteral("Advice 6 磅仍放不下, 打印时截断")),
             qPrintable(note));

    // The mark is what printing does: the engine, given the same values, prints the department at
    // the size the designer names.
    ListSource db({QStringLiteral("送检科室")}, {{QStringLiteral("消化内科（东院区）内镜中心第二病区")}});
    Report r;
    r.setTemplate(t);
    r.setDataSource(QStringLiteral("db"), &db);
    QVERIFY(r.prepare());
    const PreparedItem* printed = textItem(r.prepared(), shrunk.text);
    QVERIFY(printed);
    // Shows that designer and engine arrive at the same size; a difference would make the mark
    // misleading.
    QCOMPARE(printed->font.size, shrunk.size);

    // The sheet draws the mark at the memo's top right corner: orange for shrinking, red for not fitting.
    auto cornerColour = [&](ObjRef ref) {
        const double k = d.canvas()->pxPerMm();
        const QRectF c = d.document().canvasRect(ref);
        const QImage img = d.canvas()->grab().toImage();
        return img.pixelColor(QPointF(c.right() * k - 2, c.top() * k + 2).toPoint());
    };
    QCOMPARE(cornerColour({0, 0}), QColor(230, 130, 0));
    QCOMPARE(cornerColour({2, 0}), QColor(210, 0, 0));
    // The name fits, so its corner shows neither colour.
    QVERIFY(cornerColour({0, 1}) != QColor(230, 130, 0) && cornerColour({0, 1}) != QColor(210, 0, 0));

    // Made wide enough, the department is no longer marked; undo brings the mark back.
    DesignDocument& doc = d.document();
    doc.select({0, 0}, false);
    doc.editSelection(QStringLiteral("位置"), [](ReportObject& o) { o.rect.setWidth(110); });
    // The document was edited directly and not through a widget, so the designer has to be told to
    // work out the marks again. The undo action below does that by itself.
    d.refresh();
    QCOMPARE(d.sampleOverflows().size(), qsizetype(2));
    QVERIFY(!d.sampleOverflowOf({0, 0}));
    action(&d, "DesignUndo")->trigger();
    QVERIFY(d.sampleOverflowOf({0, 0}));
}

// A prepared page is turned into a template, edited and turned back. Only the edited page may
// differ afterwards, and on it only the edited item.
void TestDesigner::pageEditorReplacesExactlyThatPage() {
    sdtest::ScriptedPrompts prompts;
    // Two pages of a prepared report, each with a text line, a line and a picture.
    PreparedReport r;
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray jpg;
    QBuffer buf(&jpg);
    img.save(&buf, "PNG");
    for (int n = 1; n <= 2; ++n) {
        PreparedPage p;
        PreparedItem t;
        t.kind = PreparedItem::Text;
        t.rect = QRectF(20, 30, 80, 6);
        t.text = QStringLiteral("第 %1 页的诊断").arg(n);
        PreparedItem l;
        l.kind = PreparedItem::Line;
        l.rect = QRectF(QPointF(10, 50), QPointF(200, 50));
        PreparedItem im;
        im.kind = PreparedItem::Image;
        im.rect = QRectF(10, 60, 40, 30);
        im.imageData = jpg;
        // Decoded from the same bytes that imageData holds, so both fields describe one picture
        // when the items are compared.
        im.image = QImage::fromData(jpg);
        p.items << t << l << im;
        r.pages << p;
    }
    // Untouched, a page comes back as it was.
    QCOMPARE(TemplateToPage(PageToTemplate(r.pages[1])).items, r.pages[1].items);

    Trepform form;
    form.frxpt.setPrepared(r);
    form.frxPrv->setReport(&form.frxpt.prepared());
    RunnerGuard runner([](QDialog& w) {
        // Any dialog other than the page editor is rejected, which leaves the report unchanged and
        // makes the checks below fail.
        auto* ed = qobject_cast<ReportDesigner*>(&w);
        if (!ed || w.objectName() != QStringLiteral("PageEditor"))
            return int(QDialog::Rejected);
        DesignDocument& doc = ed->document();
        doc.select({0, 0}, false);
        doc.editSelection(QStringLiteral("内容"),
                          [](ReportObject& o) { o.text = QStringLiteral("修改后的诊断"); });
        doc.moveSelection({10, 0});
        // The OK action sets the dialog's result, which is handed on as if the dialog had been
        // run.
        action(ed, "PageEditOk")->trigger();
        return w.result();
    });
    // The page index counts from zero, so 1 is the second page.
    form.frxPrvDblClick(1);
    const PreparedReport& after = form.frxpt.prepared();
    QCOMPARE(after.pages.size(), qsizetype(2));
    QCOMPARE(after.pages[0].items, r.pages[0].items);
    QCOMPARE(texts(after.pages[1]), QStringList{QStringLiteral("修改后的诊断")});
    // The text started at 20 and was moved by 10; top and size are unchanged.
    QCOMPARE(textItem(after, QStringLiteral("修改后的诊断"))->rect, QRectF(30, 30, 80, 6));
    QCOMPARE(after.pages[1].items.mid(1), r.pages[1].items.mid(1));

    // A cancelled edit changes nothing.
    RunnerGuard cancel([](QDialog&) { return int(QDialog::Rejected); });
    form.TBItem16Click();
    QCOMPARE(texts(form.frxpt.prepared().pages[1]), QStringList{QStringLiteral("修改后的诊断")});
}

// The test runs once for each database engine that adds a row here.
void TestDesigner::previewOpensTheTemplateAndShowsTheSavedChange_data() {
    sdtest::addEngineRows();
}

// Follows the operator's way from the report preview to the page editor, on to the template
// designer and its own preview, and back to a report printed from the saved template.
void TestDesigner::previewOpensTheTemplateAndShowsTheSavedChange() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    SD_SITE_DATABASE(site, engine, pf);
    ResetMainValues();
    reportValues() = ReportValues();
    Tdm module;
    module.DataModuleCreate();
    QVERIFY(module.Created());
    dm = &module;
    // The global dm points at a local object, so it has to be cleared on every way out, including
    // a failed check. Declared after the module, the guard runs before the module is destroyed.
    auto restore = qScopeGuard([] {
        dm = nullptr;
        ClearEditAllowed();
        ResetMainValues();
    });
    QSqlQuery q(site.db());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO 病人信息 (姓名, 性别, 年龄) VALUES ('张三', '男', 45)")));
    // The pid is taken from the patient row just inserted, so the test need not know which number
    // the engine gave it.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO 检查信息 (pid, 档案号, ImageDir, 检查医生) "
                                  "SELECT pid, 'W24001', '\\2024\\03\\05\\1', '王医生' FROM 病人信息")));
    QVERIFY(module.PatiengQry.Open(QStringLiteral("SELECT * FROM 检查档案")));
    stationValues().TSavePath.local = pf.file(QStringLiteral("images"));
    stationValues().HospitalName = QStringLiteral("示例医院");
    SetEditAllowed();
    // The test edits a copy of the shipped template under the name of the examination type; the
    // file in the source tree is not touched.
    pf.write(QStringLiteral("ReportFormat/胃镜A4.fr3"), [] {
        QFile f(sdtest::sourceDir() + QStringLiteral("/site/data/ReportFormat/A4.fr3"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }());
    const QString file = pf.file(QStringLiteral("ReportFormat/胃镜A4.fr3"));
    Trepform form;
    QString e;
    QVERIFY2(form.OpenExaminationReport(file, &e), qPrintable(e));
    QVERIFY(textItem(form.frxpt.prepared(), QStringLiteral("示例医院")));
    // Copied as a value, because the report is prepared again below and the item itself does not
    // last.
    const QRectF hostBefore = textItem(form.frxpt.prepared(), QStringLiteral("示例医院"))->rect;
    // The doctor is not printed at first, so finding the name later proves that the added memo
    // arrived.
    QVERIFY(!textItem(form.frxpt.prepared(), QStringLiteral("王医生")));

    QStringList opened;
    // Called for every dialog that opens, and notes their names in order. A negative return stops
    // before the save, so the checks after the click fail.
    RunnerGuard runner([&](QDialog& w) {
        opened << w.objectName();
        auto* d = qobject_cast<ReportDesigner*>(&w);
        if (!d)
            return int(QDialog::Accepted); // the designer's own preview window
        if (w.objectName() == QStringLiteral("PageEditor")) {
            // Leads on from the page editor to the template designer, for which this runner is
            // called again.
            action(d, "DesignTemplate")->trigger();
            return w.result();
        }
        // The designer offers every column of the examination view and holds the template unfilled.
        const auto fields = d->options().sources.first().fields;
        if (!fields.contains(QStringLiteral("检查医生")) || !fields.contains(QStringLiteral("内镜所见")))
            return -1;
        DesignDocument& doc = d->document();
        ObjRef host;
        // The shipped template may place the memo in any band, so it is searched for by name.
        for (int b = 0; b < int(doc.page().bands.size()); ++b)
            for (int i = 0; i < int(doc.page().bands[b].objects.size()); ++i)
                if (doc.page().bands[b].objects[i].name == QStringLiteral("hostname"))
                    host = {b, i};
        // The designer must hold the template's placeholder text, not the hospital name filled in
        // for printing.
        if (!doc.object(host) || doc.object(host)->text != QStringLiteral("医院名称"))
            return -2;
        doc.select(host, false);
        doc.moveSelection({0, 4});
        doc.addFieldMemo(host.band, {150, 30}, QStringLiteral("db"), QStringLiteral("检查医生"));
        d->refresh();
        action(d, "DesignPreview")->trigger();
        if (!textItem(d->lastPreview(), QStringLiteral("王医生")))
            return -3;
        action(d, "DesignSave")->trigger();
        // Closed after the save, so nothing is left to ask about; the check for an empty prompt
        // list depends on this order.
        w.close();
        // Rejected although the template was saved: the report preview has to show the change
        // whatever the dialog returns.
        return int(QDialog::Rejected);
    });
    form.TBItem16Click();
    QCOMPARE(opened, (QStringList{QStringLiteral("PageEditor"), QStringLiteral("frxDesigner1"),
                                  QStringLiteral("DesignPreviewWindow")}));
    QVERIFY2(prompts.shown.isEmpty(), qPrintable(prompts.texts().join('\n')));
    // The preview shows the report again from the saved template: both changes are there.
    const PreparedItem* host = textItem(form.frxpt.prepared(), QStringLiteral("示例医院"));
    QVERIFY(host);
    QCOMPARE(host->rect.top(), hostBefore.top() + 4);
    QVERIFY(textItem(form.frxpt.prepared(), QStringLiteral("王医生")));
    Template saved;
    QVERIFY(LoadTemplate(file, saved, &e));
    // The quotes inside the expression may be written escaped or plain; both are the same XML
    // text.
    QVERIFY(TemplateXml(saved).contains("[db.&quot;检查医生&quot;]") ||
            TemplateXml(saved).contains("[db.\"检查医生\"]"));
    // Saving must not write the filled-in hospital name into the template, or it would replace the
    // placeholder for good.
    QVERIFY(!TemplateXml(saved).contains("示例医院"));
}

void TestDesigner::entryPointsRefuseWhatTheyCannotOpen() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    int runs = 0;
    // Counts the dialogs that would have opened; the count has to be zero at the end.
    RunnerGuard runner([&](QDialog&) { return ++runs, int(QDialog::Rejected); });
    // Settings dialog: no template of the type, nothing happens.
    QVERIFY(!DesignExamTypeTemplate(nullptr, QStringLiteral("胃镜"), QStringLiteral("b5")));
    // Pathology: the missing file is named.
    QVERIFY(!DesignPathologyTemplate(nullptr, PathologyTemplate::Requisition));
    QVERIFY(prompts.sawText(QStringLiteral("病理申请单.fr3 不存在!")));
    // List report: nothing while the archive result is empty.
    RecordSet empty(QStringLiteral("none"), {});
    Report list;
    QVERIFY(
        !DesignListReport(nullptr, list, pf.file(QStringLiteral("ReportFormat/统计-常规列表.fr3")), empty));
    // A template of another report program is refused with its name; no designer opens.
    pf.write(QStringLiteral("x.fr3"), "<?xml version=\"1.0\"?><TfrxReport/>");
    Report r;
    QString e;
    QVERIFY(!OpenTemplateDesigner(nullptr, r, pf.file(QStringLiteral("x.fr3")), {}, nullptr, &e));
    QVERIFY(e.contains(QStringLiteral("x.fr3")));
    QCOMPARE(runs, 0);
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestDesigner)
#include "test_designer.moc"
