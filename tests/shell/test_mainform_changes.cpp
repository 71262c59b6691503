// The record's "changed since the last save": what the operator types, picks or clears on the
// record pages is what the save-first step, the quit question and the save button know of; picture
// work waits for the save that commits it; preparing the next case leaves the previous one's save
// alone; the print tiles keep what the record keeps across a reload of the strip; the memos'
// pop-up acts on the memo it was opened from.
#include "capture/backgroundcapture.h"
#include "capture/imagepanelrvn.h"
#include "capture/imagestrip.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/recordchanges.h"
#include "core/rights.h"
#include "core/texttarget.h"
#include "mainstation.h"
#include "patients/patientform.h"
#include "reports/bodydiagram.h"
#include "reports/grid/gridfile.h"
#include "reports/grid/gridwidget.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

using namespace gridsheet;

namespace {

QImage colour(Qt::GlobalColor c) {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// Room "胃镜一室" on a fresh site; examinations are added with a folder holding a few stills.
struct Station : sdtest::MainStation {
    explicit Station(const QString& engine) : MainStation(engine) {
        Operator().Rights.set(Right::Add, true);
        stationValues().PermittedExamTypes = {QStringLiteral("胃镜")};
        form->Act_LoadBzItemsExecute();
    }
    ~Station() override { ClearEditAllowed(); }
    QString folder(const QString& accnu) const {
        return pf.file(QStringLiteral("images/2024/03/05/") + accnu);
    }
    QString rpt(const QString& accnu, int n) const {
        return folder(accnu) + QStringLiteral("/RPT%1.jpg").arg(n);
    }
    int add(const QString& accnu, int stills = 0) {
        QDir().mkpath(folder(accnu));
        const Qt::GlobalColor colours[] = {Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < stills; ++i)
            colour(colours[i % 3])
                .save(QStringLiteral("%1/%2[n%3].jpg").arg(folder(accnu), accnu).arg(i + 1));
        return sdtest::AddStudy(site.db(), QStringLiteral("病人") + accnu,
                                {{QStringLiteral("档案号"), accnu},
                                 {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                                 {QStringLiteral("ImageDir"), QStringLiteral("\\2024\\03\\05\\") + accnu},
                                 {QStringLiteral("检查日期"), QDateTime(QDate(2024, 3, 5), QTime(8, 30))}});
    }
    void useGrid() {
        QDir().mkpath(pf.file(QStringLiteral("grid")));
        for (const char* name : {"grid/胃镜_Info.tab", "grid/胃镜_Print.tab"}) {
            GridSheet s(3, 2);
            s.setText(0, 0, QStringLiteral("模板"));
            SaveXml(pf.file(QString::fromUtf8(name)), s);
        }
        scalar(QStringLiteral("UPDATE 检查类型 SET UseGrid = 1 WHERE 检查类型 = '胃镜'"));
    }
    QString stored(const QString& column, const QString& accnu) {
        return scalar(QStringLiteral("SELECT %1 FROM 检查信息 WHERE 档案号 = ?").arg(column), {accnu})
            .toString()
            .trimmed();
    }
    TIMagePanelRVN* tile(int n) const { return form->PrintTile(n); }
    TIMagePanelRVN* strip(int i) const { return form->ImageStrip->StripTiles.at(i); }
    // The operator types text into a cell of a grid table.
    static void typeCell(GridSheetWidget* sheet, int row, int column, const QString& text) {
        QAbstractItemModel* m = sheet->view()->model();
        QVERIFY(m->setData(m->index(row, column), text, Qt::EditRole));
    }
    bool gridFileHolds(const QString& accnu, const char* name, const QString& text) const {
        GridSheet s;
        return LoadXml(folder(accnu) + QLatin1Char('/') + QLatin1String(name), &s) &&
               s.cell(1, 0).text == text;
    }
    // "删除图片" of the tile menu on print tile n.
    void deletePrintTile(int n) {
        form->ImageStrip->SelectTile(tile(n), true);
        form->ImageStrip->actDelete->trigger();
    }
    // "退出" → "是", then the save question answered save.
    bool quit(QMessageBox::StandardButton save) {
        prompts.buttonAnswers = {QMessageBox::Yes, save};
        return form->FormCloseQuery();
    }
};

const QString kSaveQuestion = QStringLiteral("病人资料已修改，尚未保存");

} // namespace

class TestMainformChanges : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { sdtest::addEngineRows(); }
    void everyEditorOnTheRecordPagesFeedsTheChangedState();
    void everyCommandThatChangesTheRecordFeedsIt();
    void loadsAndSavesLeaveNothingChanged();
    void gridTablesAreSavedBeforeTheNextPatientAndAtTheQuit();
    void printTilesShowTheRecordAfterAStripReload();
    void preparingTheNextCaseLeavesThePreviousSaveAlone();
    void printTileWorkWaitsForTheSave();
    void memoPopupActsOnTheMemoItWasOpenedFrom();
};

namespace {

// W7 in hand with two stills, the grid tables and one requisition item, for the editor tests.
void openEditableW7(Station& st, int* studyId) {
    st.useGrid();
    *studyId = st.add(QStringLiteral("W7"), 2);
    st.scalar(QStringLiteral("UPDATE 检查信息 SET hbSQDid = 'SQD7' WHERE 档案号 = 'W7'"));
    st.scalar(
        QStringLiteral("INSERT INTO Inteface_item (accnu, studyid, itemid, hbSQDid, itemname, feetag, "
                       "displayindex, smoney) VALUES ('', 'R7', 'I1', 'SQD7', '胃镜检查', 'false', 1, 80)"));
    QVERIFY(st.form->OpenStudyForWork(*studyId));
    QVERIFY(!RecordEdits().Changed());
}

// The classes whose insides belong to them: a widget below one of these is that editor's part.
bool insideAnEditor(const QWidget* w, const QWidget* root) {
    for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QPlainTextEdit*>(p) || qobject_cast<const QAbstractItemView*>(p) ||
            qobject_cast<const GridSheetWidget*>(p) || qobject_cast<const TIMagePanelRVN*>(p))
            return true;
    return false;
}

} // namespace

// Every control on the record pages that the operator can change, found by walking the pages, is
// changed as an operator does it and must switch the record's state on. A new kind of control
// without a way to feed the state fails here until it has one (or is listed as no editor, with why).
void TestMainformChanges::everyEditorOnTheRecordPagesFeedsTheChangedState() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    int w7 = -1;
    openEditableW7(st, &w7);
    // Controls on the record pages that are not the record's.
    const QHash<QString, QString> notEditors = {
        {QStringLiteral("Check_partShowHint"), QStringLiteral("shows the items' tool tips")},
    };
    QWidget* pages[] = {st.form->PG_PatientInfo, st.form->findChild<QWidget*>(QStringLiteral("MemoPanel"))};
    QStringList fed, readOnly, unknown;
    int tiles = 0;
    for (QWidget* root : pages) {
        QVERIFY(root);
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (insideAnEditor(w, root) || notEditors.contains(w->objectName()))
                continue;
            const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                           : w->objectName();
            bool edited = true;
            RecordEdits().Discard();
            if (auto* sheet = qobject_cast<GridSheetWidget*>(w)) {
                Station::typeCell(sheet, 1, 1, QStringLiteral("文字"));
            } else if (auto* marker = qobject_cast<TDiagramMarker*>(w)) {
                QTest::mousePress(marker, Qt::LeftButton, {}, QPoint(8, 8));
                QTest::mouseRelease(marker, Qt::LeftButton, {}, QPoint(12, 10));
            } else if (qobject_cast<TIMagePanelRVN*>(w)) {
                ++tiles; // filled, exchanged and emptied by the commands (the next test)
                continue;
            } else if (auto* c = qobject_cast<QComboBox*>(w)) {
                if (c->isEditable() && c->validator())
                    // A box that takes only its entries: the operator steps to another one.
                    QTest::keyClick(c, c->currentIndex() + 1 < c->count() ? Qt::Key_Down : Qt::Key_Up);
                else if (c->isEditable())
                    QTest::keyClick(c->lineEdit(), Qt::Key_X);
                else
                    c->setCurrentIndex((c->currentIndex() + 1) % std::max(1, int(c->count())));
            } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
                if (e->isReadOnly()) {
                    readOnly << name;
                    continue;
                }
                QTest::keyClick(e, Qt::Key_7);
            } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
                QTest::keyClick(m, Qt::Key_X);
            } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
                QTest::keyClick(spin, Qt::Key_Up);
            } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
                QVERIFY2(tree->topLevelItemCount() > 0, qPrintable(name));
                QTreeWidgetItem* item = tree->topLevelItem(0);
                item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                if (b->isCheckable())
                    unknown << name;
                continue; // a command: the next test
            } else if (qobject_cast<QAbstractItemView*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                       qobject_cast<QTextEdit*>(w)) {
                if (!qobject_cast<QScrollBar*>(w))
                    unknown << name;
                continue;
            } else {
                edited = false; // labels, panels, pages
            }
            if (!edited)
                continue;
            QVERIFY2(RecordEdits().Changed(),
                     qPrintable(name + QStringLiteral(" does not feed the record's state")));
            QVERIFY2(st.form->SaveInfo->isEnabled(), qPrintable(name));
            fed << name;
        }
    }
    QVERIFY2(unknown.isEmpty(), qPrintable(QStringLiteral("no editor test for: ") + unknown.join(", ")));
    QCOMPARE(tiles, 16);
    // The walk found the record's editors of every kind.
    for (const char* name : {"RzDBEdit7", "DBComboBox3", "RzDBSpinEdit1", "RzDBDateTimePicker1",
                             "dbdp_ssStime", "N_SQZD", "db_memo_His", "N_sj", "N_zd", "Ce_info", "Ce_Print",
                             "CbxBZ1", "CbxBZ16", "FBimg1", "FBimg8", "lv_part"})
        QVERIFY2(fed.contains(QString::fromUtf8(name)), name);
    QCOMPARE(readOnly, (QStringList{QStringLiteral("RzDBEdit18"), QStringLiteral("DB_sqdid")}));
}

// What the commands on the record pages, the pickers and the phrase trees put into the examination
// switches the state on.
void TestMainformChanges::everyCommandThatChangesTheRecordFeedsIt() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    int w7 = -1;
    openEditableW7(st, &w7);
    const QString outside = st.pf.file(QStringLiteral("outside.jpg"));
    QVERIFY(colour(Qt::cyan).save(outside));
    auto button = [&](const char* name) {
        st.form->findChild<QPushButton*>(QString::fromUtf8(name))->click();
    };
    struct Command {
        const char* name;
        std::function<void()> run;
    };
    const Command commands[] = {
        {"确认",
         [&] {
             st.form->ImageStrip->ToggleTilePrintMark(st.strip(1));
             button("BitBtn2");
         }},
        {"双击条中图片", [&] { st.form->PickPrintImage(st.strip(0)); }},
        {"拖到打印图片", [&] { st.form->DropOnImageTile(st.tile(5), st.strip(1)); }},
        {"打印图片互换", [&] { st.form->DropOnImageTile(st.tile(2), st.tile(1)); }},
        {"删除打印图片", [&] { st.deletePrintTile(1); }},
        {"删除条中图片",
         [&] {
             st.form->ImageStrip->SelectTile(st.strip(0));
             st.form->ImageStrip->actDelete->trigger();
         }},
        {"还原删除的图片", [&] { st.form->ImageStrip->actRestore->trigger(); }},
        {"条中图片互换", [&] { st.form->DropOnImageTile(st.strip(1), st.strip(0)); }},
        {"清空打印图片", [&] { button("RzBitBtn7"); }},
        {"导入图片", [&] { QCOMPARE(st.form->ImportPictureFiles({outside}, false), 1); }},
        {"数字复位", [&] { button("Bt_BZReset"); }},
        {"右键清空图注",
         [&] {
             {
                 const RecordChanges::LoadScope shown; // the caption as the examination was opened
                 st.form->CaptionBox(3)->setEditText(QStringLiteral("胃体"));
             }
             QTest::mouseClick(st.form->CaptionBox(3)->lineEdit(), Qt::RightButton);
             QVERIFY(st.form->CaptionBox(3)->currentText().isEmpty());
         }},
        {"字段模板",
         [&] { QVERIFY(FindTextTarget(st.form.get(), QStringLiteral("RzDBEdit8"))->appendText("伴反酸")); }},
        {"词条写入所见",
         [&] { QVERIFY(FindTextTarget(st.form.get(), QStringLiteral("N_sj"))->appendText("胃底")); }},
        {"检查项目",
         [&] {
             st.form->ApplyPickedExamItems(QStringLiteral("SQD7"), QStringLiteral("胃"),
                                           QStringLiteral("I1"));
         }},
    };
    for (const Command& c : commands) {
        RecordEdits().Discard();
        QVERIFY(!st.form->SaveInfo->isEnabled());
        c.run();
        QVERIFY2(RecordEdits().Changed(), c.name);
        QVERIFY2(st.form->SaveInfo->isEnabled(), c.name);
    }
}

// Opening, saving and reading the record again change nothing the operator did.
void TestMainformChanges::loadsAndSavesLeaveNothingChanged() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    int w7 = -1;
    openEditableW7(st, &w7);
    QVERIFY(!st.form->SaveInfo->isEnabled());
    st.form->N_zd->setPlainText(QStringLiteral("慢性胃炎"));
    st.form->PickPrintImage(st.strip(0));
    QVERIFY(RecordEdits().Changed());
    QVERIFY(st.form->SaveInfoExecute());
    QVERIFY(!RecordEdits().Changed());
    QVERIFY(!st.form->SaveInfo->isEnabled());
    // Taking the edit right again, or opening the same examination again, is no change.
    TakeEditRight(st.form.get(), [&](bool on) { st.form->EnableEditing(on); });
    QVERIFY(!st.form->SaveInfo->isEnabled());
    QVERIFY(st.form->OpenStudyForWork(w7));
    QVERIFY(!RecordEdits().Changed());
    QCOMPARE(st.form->N_zd->toPlainText(), QStringLiteral("慢性胃炎"));
    // A change, then another examination in hand: the state is that examination's, unchanged.
    st.form->N_zd->setPlainText(QStringLiteral("慢性胃炎伴糜烂"));
    QCOMPARE(RecordEdits().StudyId(), w7);
    const int w8 = st.add(QStringLiteral("W8"));
    QVERIFY(st.form->OpenStudyForWork(w8));
    QCOMPARE(st.stored(QStringLiteral("镜下诊断"), QStringLiteral("W7")), QStringLiteral("慢性胃炎伴糜烂"));
    QCOMPARE(RecordEdits().StudyId(), w8);
    QVERIFY(!RecordEdits().Changed());
    // Let go: nothing in hand, nothing changed, whatever is typed.
    QVERIFY(st.form->ReleaseExamInHand());
    st.form->N_zd->setPlainText(QStringLiteral("无病例"));
    QVERIFY(!RecordEdits().Changed());
    QVERIFY(!st.form->SaveInfo->isEnabled());
}

// Text typed into either grid table switches the save on; the next opening saves it first, and the
// quit offers it.
void TestMainformChanges::gridTablesAreSavedBeforeTheNextPatientAndAtTheQuit() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    st.useGrid();
    const int w7 = st.add(QStringLiteral("W7"));
    const int w8 = st.add(QStringLiteral("W8"));
    for (GridSheetWidget* sheet : {st.form->Ce_info, st.form->Ce_Print}) {
        QVERIFY(st.form->OpenStudyForWork(w7));
        QVERIFY(!st.form->SaveInfo->isEnabled());
        Station::typeCell(sheet, 1, 0, QStringLiteral("青霉素过敏"));
        QVERIFY2(st.form->SaveInfo->isEnabled(), qPrintable(sheet->objectName()));
        QVERIFY(st.form->OpenStudyForWork(w8));
        const char* file = sheet == st.form->Ce_info ? "ceinfo.xml" : "ceprint.xml";
        QVERIFY2(st.gridFileHolds(QStringLiteral("W7"), file, QStringLiteral("青霉素过敏")), file);
    }
    QVERIFY(st.form->OpenStudyForWork(w7));
    Station::typeCell(st.form->Ce_Print, 1, 0, QStringLiteral("既往史：无"));
    QVERIFY(st.quit(QMessageBox::Yes));
    QVERIFY(st.prompts.sawText(kSaveQuestion));
    QVERIFY(st.gridFileHolds(QStringLiteral("W7"), "ceprint.xml", QStringLiteral("既往史：无")));
}

// "移到前台" reloads the strip: the print tiles still show the report pictures the record keeps,
// and a clear then clears every one of them.
void TestMainformChanges::printTilesShowTheRecordAfterAStripReload() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    const int w7 = st.add(QStringLiteral("W7"), 2);
    QVERIFY(st.form->OpenStudyForWork(w7));
    st.form->PickPrintImage(st.strip(0));
    st.form->PickPrintImage(st.strip(1));
    QVERIFY(st.form->SaveInfoExecute());
    QVERIFY(QFileInfo::exists(st.rpt(QStringLiteral("W7"), 1)) &&
            QFileInfo::exists(st.rpt(QStringLiteral("W7"), 2)));

    QDir().mkpath(st.pf.file(QStringLiteral("HTtmp")));
    QVERIFY(colour(Qt::yellow).save(st.pf.file(QStringLiteral("HTtmp/NJ20240305090000.jpg"))));
    st.form->findChild<QAction*>(QStringLiteral("ActBackgroundCapture"))->trigger();
    auto* bg = st.form->findChild<TCapHouTaiForm*>(QStringLiteral("TCapHouTaiForm"));
    QVERIFY(bg);
    bg->SelectAll(true);
    QVERIFY(bg->MoveToForeground());
    QCOMPARE(st.form->ImageStrip->StripTileCount, 3);
    for (int n = 1; n <= 2; ++n) {
        QVERIFY2(st.tile(n)->HasPicture(), qPrintable(QString::number(n)));
        QCOMPARE(st.tile(n)->imagepath(), st.rpt(QStringLiteral("W7"), n));
    }
    QVERIFY(!st.form->SaveInfo->isEnabled());

    st.form->findChild<QPushButton*>(QStringLiteral("RzBitBtn7"))->click();
    QVERIFY(st.form->SaveInfoExecute());
    for (int n = 1; n <= 2; ++n) {
        QVERIFY(!QFileInfo::exists(st.rpt(QStringLiteral("W7"), n)));
        QCOMPARE(st.stored(QStringLiteral("打印图像%1").arg(n), QStringLiteral("W7")),
                 QStringLiteral("None"));
    }
}

// A new registration while W7 is in hand with text typed since the form opened: W7's save writes
// that text and keeps its report picture, caption and marker positions.
void TestMainformChanges::preparingTheNextCaseLeavesThePreviousSaveAlone() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    const int w7 = st.add(QStringLiteral("W7"), 1);
    QVERIFY(st.form->OpenStudyForWork(w7));
    st.form->PickPrintImage(st.strip(0));
    st.form->CaptionBox(1)->setEditText(QStringLiteral("胃窦"));
    auto* panel = st.form->findChild<TBodyDiagramPanel*>();
    QVERIFY(panel);
    panel->setMarkerPosition(2, QPoint(70, 33));
    QVERIFY(st.form->SaveInfoExecute());
    const QString marker = st.stored(QStringLiteral("标图2X"), QStringLiteral("W7"));
    QCOMPARE(marker, QStringLiteral("70"));

    // The patient form stays open beside the main window, where the operator goes on writing W7.
    st.form->AddPatientExecute();
    auto* pf = st.form->findChild<TPatientForm*>();
    QVERIFY(pf && pf->isVisible());
    st.form->N_sj->setPlainText(QStringLiteral("胃窦黏膜充血"));
    pf->findChild<QLineEdit*>(QStringLiteral("nameedt"))->setText(QStringLiteral("新病人"));
    pf->findChild<QComboBox*>(QStringLiteral("SheBeiXH_edt"))->setEditText(QStringLiteral("电子胃镜一号"));
    pf->findChild<QPushButton*>(QStringLiteral("RzBitBtn1"))->click();
    QVERIFY2(!pf->isVisible(), qPrintable(st.prompts.texts().join('|')));
    QVERIFY(!ExamInHand().Holds(w7));

    QCOMPARE(st.stored(QStringLiteral("内镜所见"), QStringLiteral("W7")), QStringLiteral("胃窦黏膜充血"));
    QVERIFY(QFileInfo::exists(st.rpt(QStringLiteral("W7"), 1)));
    QCOMPARE(st.stored(QStringLiteral("打印图像1"), QStringLiteral("W7")),
             QStringLiteral("\\2024\\03\\05\\W7\\RPT1.jpg"));
    QCOMPARE(st.stored(QStringLiteral("文字标图1"), QStringLiteral("W7")), QStringLiteral("胃窦"));
    QCOMPARE(st.stored(QStringLiteral("标图2X"), QStringLiteral("W7")), marker);
}

// Deleting a print tile's picture and clearing the tiles are the record's pending work: the report
// pictures stay until the save that commits it, and a quit that does not save leaves them named.
void TestMainformChanges::printTileWorkWaitsForTheSave() {
    QFETCH_GLOBAL(QString, engine);
    for (const char* way : {"删除图片", "清空打印图片"})
        for (const bool save : {true, false}) {
            Station st(engine);
            QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
            const int w7 = st.add(QStringLiteral("W7"), 1);
            QVERIFY(st.form->OpenStudyForWork(w7));
            st.form->PickPrintImage(st.strip(0));
            QVERIFY(st.form->SaveInfoExecute());
            const QString rpt1 = st.rpt(QStringLiteral("W7"), 1);
            if (QLatin1String(way) == QLatin1String("删除图片"))
                st.deletePrintTile(1);
            else
                st.form->findChild<QPushButton*>(QStringLiteral("RzBitBtn7"))->click();
            QVERIFY2(!st.tile(1)->HasPicture(), way);
            QVERIFY2(QFileInfo::exists(rpt1), way);
            QVERIFY(st.form->SaveInfo->isEnabled());
            if (save) {
                // The save that commits it removes the file and stores "None".
                QVERIFY(st.form->SaveInfoExecute());
                QVERIFY2(!QFileInfo::exists(rpt1), way);
                QCOMPARE(st.stored(QStringLiteral("打印图像1"), QStringLiteral("W7")),
                         QStringLiteral("None"));
                continue;
            }
            // "退出" without saving: the record keeps its picture, and so does the folder.
            QVERIFY(st.quit(QMessageBox::No));
            QVERIFY(st.prompts.sawText(kSaveQuestion));
            QVERIFY2(QFileInfo::exists(rpt1), way);
            QCOMPARE(st.stored(QStringLiteral("打印图像1"), QStringLiteral("W7")),
                     QStringLiteral("\\2024\\03\\05\\W7\\RPT1.jpg"));
        }
}

// Each memo's right button opens the shared pop-up, whose actions act on that memo alone.
void TestMainformChanges::memoPopupActsOnTheMemoItWasOpenedFrom() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    const int w7 = st.add(QStringLiteral("W7"));
    QVERIFY(st.form->OpenStudyForWork(w7));
    auto* pop = st.form->findChild<QMenu*>(QStringLiteral("PopEdit"));
    QVERIFY(pop);
    auto action = [pop](const char* text) {
        for (QAction* a : pop->actions())
            if (a->text() == QString::fromUtf8(text))
                return a;
        return static_cast<QAction*>(nullptr);
    };
    const QStringList memos = {QStringLiteral("N_sj"), QStringLiteral("N_zd"), QStringLiteral("N_jcmc"),
                               QStringLiteral("N_SQZD"), QStringLiteral("db_memo_His")};
    for (const QString& name : memos) {
        for (const QString& other : memos)
            st.form->findChild<QPlainTextEdit*>(other)->setPlainText(other + QStringLiteral("的文字"));
        auto* memo = st.form->findChild<QPlainTextEdit*>(name);
        emit memo->customContextMenuRequested(QPoint(2, 2));
        action("全选")->trigger();
        action("复制")->trigger();
        QCOMPARE(QApplication::clipboard()->text(), name + QStringLiteral("的文字"));
        emit memo->customContextMenuRequested(QPoint(2, 2));
        action("清空")->trigger();
        pop->hide();
        for (const QString& other : memos)
            QCOMPARE(st.form->findChild<QPlainTextEdit*>(other)->toPlainText(),
                     other == name ? QString() : other + QStringLiteral("的文字"));
    }
}

QTEST_MAIN(TestMainformChanges)
#include "test_mainform_changes.moc"
