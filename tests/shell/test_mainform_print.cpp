// The main window's print tiles, diagram markers and captions on an opened examination: picking
// and the limit of sixteen, the preview's gap check, the import, print-to-print drops and their
// files, clearing, and what the record save stores (markers, bz.jpg, captions).
#include "capture/imagepanelrvn.h"
#include "capture/imagestrip.h"
#include "core/dm.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "core/wholefile.h"
#include "dbfixture.h"
#include "mainformpeers.h"
#include "patients/studyopen.h"
#include "reports/bodydiagram.h"
#include "reports/engine/prepared.h"
#include "reports/imgprintbox.h"
#include "reports/printpictures.h"
#include "reports/repinit.h"
#include "shell/mainwindow/mainform.h"
#include "shell/mainwindow/mainpeers.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QtTest>
#include <memory>

namespace {

QImage colour(Qt::GlobalColor c) {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// The colour in the middle of a picture read from JPEG (JPEG moves colours a little).
bool shows(const QImage& img, Qt::GlobalColor c) {
    if (img.isNull())
        return false;
    const QColor got = img.pixelColor(img.width() / 2, img.height() / 2);
    const QColor want(c);
    return std::abs(got.red() - want.red()) < 24 && std::abs(got.green() - want.green()) < 24 &&
           std::abs(got.blue() - want.blue()) < 24;
}

bool fileShows(const QString& file, Qt::GlobalColor c) {
    return shows(QImage(file), c);
}

// One room with examination W7 opened for work; its folder holds the given number of stills.
struct Station {
    Station(const QString& engine, int stills) : site(engine, pf) {
        sdtest::FreshRoom(pf);
        if (!site.ok())
            return;
        stationValues().TSavePath = {pf.file(QStringLiteral("images")), pf.file(QStringLiteral("images"))};
        folder = pf.file(QStringLiteral("images/2024/03/05/W7"));
        QDir().mkpath(folder);
        const Qt::GlobalColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};
        for (int i = 0; i < stills; ++i)
            colour(colours[i % 6]).save(QStringLiteral("%1/W7[n%2].jpg").arg(folder).arg(i + 10));
        study = sdtest::AddStudy(site.db(), QStringLiteral("病人W7"),
                                 {{QStringLiteral("档案号"), QStringLiteral("W7")},
                                  {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                                  {QStringLiteral("LastEditRoom"), QStringLiteral("胃镜一室")},
                                  {QStringLiteral("ImageDir"), QStringLiteral("\\2024\\03\\05\\W7")},
                                  {QStringLiteral("检查日期"), QDateTime(QDate(2024, 3, 5), QTime(8, 30))}});
        module = std::make_unique<Tdm>();
        dm = module.get();
        module->DataModuleCreate();
        form = std::make_unique<Tmainform>(nullptr, &peers);
        examTypeValues().CurrentExamType = QStringLiteral("胃镜");
        form->Act_LoadBzItemsExecute();
        form->dbgrid1dbclick_Accnu(QStringLiteral("W7"));
    }
    ~Station() {
        form.reset();
        dm = nullptr;
        module.reset();
        ClearEditAllowed();
    }
    // A second examination, W8 of 病人W8, that no room holds.
    void addW8() {
        sdtest::AddStudy(site.db(), QStringLiteral("病人W8"),
                         {{QStringLiteral("档案号"), QStringLiteral("W8")},
                          {QStringLiteral("检查类型"), QStringLiteral("胃镜")},
                          {QStringLiteral("ImageDir"), QStringLiteral("\\2024\\03\\05\\W8")},
                          {QStringLiteral("检查日期"), QDateTime(QDate(2024, 3, 5), QTime(9, 30))}});
    }
    TIMagePanelRVN* strip(int i) const { return form->ImageStrip->StripTiles.at(i); }
    TIMagePanelRVN* tile(int n) const { return form->PrintTile(n); }
    QString rpt(int n) const { return folder + QStringLiteral("/RPT%1.jpg").arg(n); }
    QVariant scalar(const QString& sql) {
        QSqlQuery q(site.db());
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }
    sdtest::ProgramFolder pf;
    sdtest::SiteDatabase site;
    sdtest::QuietPeers peers;
    sdtest::ScriptedPrompts prompts;
    sdtest::RecordingLauncher launcher;
    std::unique_ptr<Tdm> module;
    std::unique_ptr<Tmainform> form;
    QString folder;
    int study = -1;
};

} // namespace

class TestMainformPrint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { sdtest::addEngineRows(); }
    void pickingFillsGapsAndStopsAtSixteen();
    void previewNeedsTilesWithoutGapAndTheTemplate();
    void importFillsTheLastTilesThenTheStrip();
    void printTilesExchangeTheirFiles();
    void printTilesShowingFilesKeepTheirWholePictures();
    void clearingNeverDeletesAStillOrAnotherExaminationsFile();
    void saveStoresMarkersDiagramAndCaptions();
    void diagramThatCannotBeWrittenIsNamedToTheOperator();
    void editedPictureShowsInEveryTileOfIt();
    void imagePrintBoxShowsTheExaminationOpened();
    void pictureSheetNamesTheExaminationNotWhatIsTyped();
};

void TestMainformPrint::pickingFillsGapsAndStopsAtSixteen() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine, 17);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    QVERIFY(EditAllowed());
    QCOMPARE(st.form->ImageStrip->StripTileCount, 17);

    for (int i = 0; i < 3; ++i)
        st.form->PickPrintImage(st.strip(i));
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(st.tile(n)->imagepath(), st.strip(n - 1)->imagepath());
    QVERIFY(!st.tile(4)->HasPicture());
    QCOMPARE(st.form->PG_PatientInfo->tabText(st.form->PG_PatientInfo->currentIndex()),
             QStringLiteral("检查图片"));
    QCOMPARE(st.form->findChild<QLabel*>(QStringLiteral("Lbl_PrintSelectCont"))->text(),
             QStringLiteral("当前已经选择3幅图用于打印"));

    // An emptied tile in the middle is filled first.
    st.tile(2)->setPicture(QImage());
    st.form->PickPrintImage(st.strip(3));
    QCOMPARE(st.tile(2)->imagepath(), st.strip(3)->imagepath());
    QVERIFY(!st.tile(4)->HasPicture());

    // Marks up to sixteen, then a seventeenth click is withdrawn with the warning.
    for (int i = 4; i < 16; ++i)
        st.form->ImageStrip->ToggleTilePrintMark(st.strip(i));
    QCOMPARE(st.form->ImageStrip->MarkedPrintCount(), 16);
    QVERIFY(st.prompts.shown.isEmpty());
    st.form->ImageStrip->ToggleTilePrintMark(st.strip(16));
    QVERIFY(!st.strip(16)->print());
    QVERIFY(st.prompts.sawText(QStringLiteral("选择的打印图片数量超出系统充许的16幅图的范围!")));
    st.prompts.shown.clear();
    st.form->PickPrintImage(st.strip(16));
    QVERIFY(!st.strip(16)->print());
    QVERIFY(st.prompts.sawText(QStringLiteral("选择的打印图片数量超出系统充许的16幅图的范围!")));

    // "确认" places nothing while tile 1 holds a picture; after "全部取消重选" no mark is left.
    const QString before = st.tile(4)->imagepath();
    st.form->findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
    QCOMPARE(st.tile(4)->imagepath(), before);
    st.form->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    QCOMPARE(st.form->ImageStrip->MarkedPrintCount(), 0);
}

void TestMainformPrint::previewNeedsTilesWithoutGapAndTheTemplate() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine, 4);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    Operator().Rights.set(Right::Print, true);
    auto restore = qScopeGuard([] { Operator() = OperatorState(); });
    for (int n : {1, 2, 4})
        st.tile(n)->setPicture(colour(Qt::red));
    QAction* preview = st.form->findChild<QAction*>(QStringLiteral("PrintView"));
    preview->trigger();
    QVERIFY(st.prompts.sawText(QStringLiteral("报告图片[3]为空,请重新选择要打印的图片,尽量不要为空!")));
    QVERIFY(!st.prompts.sawText(QStringLiteral("报告格式文件")));
    // The save ran before the check.
    QVERIFY(QFile::exists(st.rpt(4)));

    st.tile(3)->setPicture(colour(Qt::blue));
    st.prompts.shown.clear();
    preview->trigger();
    QVERIFY(!st.prompts.sawText(QStringLiteral("为空")));
    QVERIFY(st.prompts.sawText(QStringLiteral("]不存在,请确保报告格式正确!")));
    QVERIFY(fileShows(st.rpt(3), Qt::blue));
    QCOMPARE(st.scalar(QStringLiteral("SELECT 打印图像3 FROM 检查信息")).toString(),
             QStringLiteral("\\2024\\03\\05\\W7\\RPT3.jpg"));
}

void TestMainformPrint::importFillsTheLastTilesThenTheStrip() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine, 0);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    for (int n = 1; n <= 13; ++n)
        st.tile(n)->setPicture(colour(Qt::gray));
    QTemporaryDir outside;
    QStringList files;
    const Qt::GlobalColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i) {
        // The first is a bitmap, converted on the way.
        const QString f =
            outside.filePath(i == 0 ? QStringLiteral("a.bmp") : QStringLiteral("p%1.jpg").arg(i));
        QVERIFY(colour(colours[i]).save(f, i == 0 ? "BMP" : "JPG"));
        files << f;
    }
    QCOMPARE(st.form->ImportPictureFiles(files, false), 3);
    QVERIFY(shows(st.tile(14)->Picture(), Qt::red));
    QVERIFY(st.tile(15)->HasPicture() && st.tile(16)->HasPicture());
    // Files 2, 3 and 4 reach the strip under names of their own.
    QCOMPARE(st.form->ImageStrip->StripTileCount, 3);
    const QStringList stripFiles = st.form->ImageStrip->Files();
    QCOMPARE(QSet<QString>(stripFiles.begin(), stripFiles.end()).size(), 3);
    // Nothing was written beside the operator's files.
    QCOMPARE(QDir(outside.path()).entryList(QDir::Files).size(), 4);
}

void TestMainformPrint::printTilesExchangeTheirFiles() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine, 0);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    st.tile(3)->setPicture(colour(Qt::red));
    st.tile(5)->setPicture(colour(Qt::blue));
    st.form->DropOnImageTile(st.tile(5), st.tile(3));
    QCOMPARE(st.tile(5)->Picture().pixelColor(1, 1), QColor(Qt::red));
    QCOMPARE(st.tile(3)->Picture().pixelColor(1, 1), QColor(Qt::blue));
    QVERIFY(st.form->SaveInfo->isEnabled());
    QVERIFY(st.form->SaveInfoExecute());
    QVERIFY(fileShows(st.rpt(5), Qt::red));
    QVERIFY(fileShows(st.rpt(3), Qt::blue));
    QCOMPARE(st.tile(5)->imagepath(), st.rpt(5));

    // Onto an empty tile: the files change only with the save, and then the source's file goes
    // (no empty picture is written).
    st.form->DropOnImageTile(st.tile(7), st.tile(3));
    QVERIFY(!st.tile(3)->HasPicture());
    QVERIFY(fileShows(st.rpt(3), Qt::blue));
    QVERIFY(!QFile::exists(st.rpt(7)));
    QVERIFY(st.form->SaveInfoExecute());
    QVERIFY(fileShows(st.rpt(7), Qt::blue));
    QVERIFY(!QFile::exists(st.rpt(3)));
    QCOMPARE(st.scalar(QStringLiteral("SELECT 打印图像3 FROM 检查信息")).toString(), QStringLiteral("None"));
}

void TestMainformPrint::printTilesShowingFilesKeepTheirWholePictures() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine, 0);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    const QString still = st.folder + QStringLiteral("/W7[n1].jpg");
    QImage big(640, 360, QImage::Format_RGB32);
    big.fill(Qt::green);
    QVERIFY(big.save(still));
    QVERIFY(colour(Qt::red).save(st.rpt(3)));
    QVERIFY(colour(Qt::blue).save(st.rpt(5)));
    st.form->ClearThumbnails();
    st.form->LoadStudyThumbnails();
    st.form->RestorePrintImages();

    // Two tiles that read their pictures from each other's file after the exchange: the save
    // reads both before it writes either.
    st.form->DropOnImageTile(st.tile(5), st.tile(3));
    QVERIFY(shows(st.tile(5)->Picture(), Qt::red));
    QVERIFY(shows(st.tile(3)->Picture(), Qt::blue));
    QVERIFY(fileShows(st.rpt(5), Qt::blue));

    // A still picked for printing and deleted at the same save: the report picture is whole, also
    // at the next save, when the still's file is gone.
    st.form->PickPrintImage(st.strip(0));
    QVERIFY(st.tile(1)->DisplayPicture().width() < 640);
    st.form->ImageStrip->SelectTile(st.strip(0));
    st.form->ImageStrip->actDelete->trigger();
    QVERIFY(QFile::exists(still));
    // The report picture is the still as read from its file and encoded as ever.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && QImage(still).save(&buffer, "JPG"));
    for (int save = 0; save < 2; ++save) {
        QVERIFY(st.form->SaveInfoExecute());
        if (save == 0) {
            QFile written(st.rpt(1));
            QVERIFY(written.open(QIODevice::ReadOnly));
            QVERIFY(written.readAll() == encoded);
        }
        QVERIFY(!QFile::exists(still));
        QCOMPARE(QImage(st.rpt(1)).size(), QSize(640, 360));
        QVERIFY(fileShows(st.rpt(1), Qt::green));
        QVERIFY(fileShows(st.rpt(5), Qt::red));
        QVERIFY(fileShows(st.rpt(3), Qt::blue));
    }
}

void TestMainformPrint::clearingNeverDeletesAStillOrAnotherExaminationsFile() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine, 1);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    const QString still = st.strip(0)->imagepath();
    st.form->PickPrintImage(st.strip(0)); // tile 1 names the still
    QVERIFY(colour(Qt::green).save(st.rpt(2)));
    st.tile(2)->LoadPicture(st.rpt(2));
    st.tile(2)->setImagepath(st.rpt(2));
    const QString other = st.pf.file(QStringLiteral("images/2024/03/05/W6/RPT3.jpg"));
    QDir().mkpath(QFileInfo(other).path());
    QVERIFY(colour(Qt::red).save(other));
    st.tile(3)->LoadPicture(other);
    st.tile(3)->setImagepath(other);
    st.form->CaptionBox(2)->setEditText(QStringLiteral("胃窦"));

    // Emptied for a window with nothing in hand: no edit, nothing removed.
    st.form->ClearPrintImages();
    QVERIFY(!st.tile(2)->HasPicture());
    QVERIFY(QFile::exists(st.rpt(2)));
    QVERIFY(st.form->CaptionBox(2)->currentText().isEmpty());

    // "清空打印图片": the examination's own report pictures go with the save that commits it, never
    // a still or another examination's file.
    st.tile(2)->LoadPicture(st.rpt(2));
    st.form->findChild<QPushButton*>(QStringLiteral("RzBitBtn7"))->click();
    for (int n = 1; n <= 3; ++n)
        QVERIFY(!st.tile(n)->HasPicture());
    QVERIFY(QFile::exists(st.rpt(2)));
    QVERIFY(st.form->SaveInfoExecute());
    QVERIFY(!QFile::exists(st.rpt(2)));
    QVERIFY(QFile::exists(still));
    QVERIFY(QFile::exists(other));
}

void TestMainformPrint::saveStoresMarkersDiagramAndCaptions() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine, 0);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    auto* panel = qobject_cast<TBodyDiagramPanel*>(st.form->findChild<QWidget*>(QStringLiteral("BZPanel")));
    QVERIFY(panel);
    // Null positions give the home positions.
    QCOMPARE(panel->markerPosition(3), QPoint(40, 3));
    QCOMPARE(panel->markerPosition(8), QPoint(3, 53));

    // A type without the diagram writes no bz.jpg.
    examTypeValues().TypeUsesDiagram = false;
    panel->setMarkerPosition(3, QPoint(50, 60));
    QVERIFY(st.form->SaveInfoExecute());
    QVERIFY(!QFile::exists(st.folder + QStringLiteral("/bz.jpg")));
    QCOMPARE(st.scalar(QStringLiteral("SELECT 标图3X FROM 检查信息")).toInt(), 50);
    QCOMPARE(st.scalar(QStringLiteral("SELECT 标图3Y FROM 检查信息")).toInt(), 60);

    // The caption list was read in the code page; a new caption is added in it, and every box
    // lists it afterwards.
    st.pf.write(QStringLiteral("mod/胃镜-图像标注.txt"),
                QStringEncoder("GB18030")(QStringLiteral("食管\r\n")));
    st.form->Act_LoadBzItemsExecute();
    // The default captions take the list's lines; "<新建>" (box 2's second entry) is none.
    st.form->SetDefaultBZTxtIndex();
    QCOMPARE(st.form->CaptionBox(1)->currentText(), QStringLiteral("食管"));
    QCOMPARE(st.form->CaptionBox(2)->currentText(), QString());
    for (int n = 1; n <= 16; ++n)
        st.form->CaptionBox(n)->setEditText(n == 1 ? QStringLiteral("食管") : QString());
    st.form->CaptionBox(4)->setEditText(QStringLiteral("胃窦小弯"));
    st.form->CaptionBox(2)->setEditText(kNewCaptionItem);
    examTypeValues().TypeUsesDiagram = true;
    panel->setMarkerPosition(5, QPoint(70, 80));
    QVERIFY(st.form->SaveInfoExecute());
    QCOMPARE(QImage(st.folder + QStringLiteral("/bz.jpg")).size(), panel->size());
    QCOMPARE(st.scalar(QStringLiteral("SELECT 标注图像 FROM 检查信息")).toString(),
             QStringLiteral("\\2024\\03\\05\\W7\\bz.jpg"));
    QCOMPARE(st.scalar(QStringLiteral("SELECT 文字标图4 FROM 检查信息")).toString().trimmed(),
             QStringLiteral("胃窦小弯"));
    QCOMPARE(st.scalar(QStringLiteral("SELECT 文字标图2 FROM 检查信息")).toString().trimmed(), QString());
    const QString list = QStringDecoder("GB18030")(st.pf.read(QStringLiteral("mod/胃镜-图像标注.txt")));
    QVERIFY2(list.startsWith(QStringLiteral("食管\r\n")) && list.contains(QStringLiteral("胃窦小弯\r\n")),
             qPrintable(list));
    for (int n = 1; n <= 16; ++n)
        QVERIFY(st.form->CaptionBox(n)->findText(QStringLiteral("胃窦小弯")) >= 0);

    // Reopened, the markers and the captions come back from the record.
    panel->ResetMarkers();
    st.form->dbgrid1dbclick_Accnu(QStringLiteral("W7"));
    QCOMPARE(panel->markerPosition(3), QPoint(50, 60));
    QCOMPARE(panel->markerPosition(5), QPoint(70, 80));
    QCOMPARE(st.form->CaptionBox(4)->currentText(), QStringLiteral("胃窦小弯"));
}

// A full disk: bz.jpg cannot be written. The save stops before the database (as for a report
// picture), the operator is told which picture, and the typed text stays to save again.
void TestMainformPrint::diagramThatCannotBeWrittenIsNamedToTheOperator() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine, 0);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    examTypeValues().TypeUsesDiagram = true;
    QWidget* findings = st.form->fieldForColumn(QStringLiteral("内镜所见"));
    QVERIFY(findings);
    qobject_cast<QPlainTextEdit*>(findings)->setPlainText(QStringLiteral("胃窦黏膜充血。"));
    bool saved = true;
    {
        sdtest::FileSizeLimit full(200); // below any JPEG's headers
        saved = st.form->SaveInfoExecute();
    }
    QVERIFY(!saved);
    const QString bz = st.folder + QStringLiteral("/bz.jpg");
    QVERIFY2(st.prompts.sawText(QStringLiteral("标注图像无法保存")) && st.prompts.sawText(bz),
             qPrintable(st.prompts.texts().join(QLatin1Char('\n'))));
    QVERIFY(!QFile::exists(bz));
    QVERIFY(st.scalar(QStringLiteral("SELECT 内镜所见 FROM 检查信息")).toString().isEmpty());
    QCOMPARE(qobject_cast<QPlainTextEdit*>(findings)->toPlainText(), QStringLiteral("胃窦黏膜充血。"));
    // Space again: the same save goes through.
    QVERIFY(st.form->SaveInfoExecute());
    QVERIFY(QFile::exists(bz));
    QCOMPARE(st.scalar(QStringLiteral("SELECT 内镜所见 FROM 检查信息")).toString(),
             QStringLiteral("胃窦黏膜充血。"));
}

// A still edited in the image editor shows edited in the strip and in the print tile that shows it;
// a report picture saved anew shows in its print tile.
void TestMainformPrint::editedPictureShowsInEveryTileOfIt() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine, 1);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    QVERIFY(colour(Qt::blue).save(st.rpt(3)));
    st.form->RestorePrintImages();
    QVERIFY(shows(st.tile(3)->DisplayPicture(), Qt::blue));
    const QString still = st.strip(0)->imagepath();
    st.form->PickPrintImage(st.strip(0));
    QVERIFY(shows(st.tile(1)->DisplayPicture(), Qt::red));

    // The editor saves the still and tells the main window.
    QVERIFY(SaveWholeImage(still, colour(Qt::green), "JPG"));
    st.form->ImageFileChanged(still);
    QVERIFY(shows(st.strip(0)->DisplayPicture(), Qt::green));
    QVERIFY(shows(st.tile(1)->DisplayPicture(), Qt::green));
    // Saved from anywhere else: the tile follows once the save is announced.
    QVERIFY(SaveWholeImage(st.rpt(3), colour(Qt::yellow), "JPG"));
    QTRY_VERIFY(shows(st.tile(3)->DisplayPicture(), Qt::yellow));
    // The record save writes the report pictures from what the tiles show.
    QVERIFY(st.form->SaveInfoExecute());
    QVERIFY(fileShows(st.rpt(1), Qt::green));
    QVERIFY(fileShows(st.rpt(3), Qt::yellow));
}

void TestMainformPrint::imagePrintBoxShowsTheExaminationOpened() {
    QFETCH_GLOBAL(QString, engine);
    Station st(engine, 6);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    QAction* open = st.form->findChild<QAction*>(QStringLiteral("NImgPrintBox"));
    QVERIFY(open);
    open->trigger();
    TImgPrintBox* box = ImgPrintBox(st.form.get());
    QVERIFY(box->isVisible());
    QVERIFY(st.prompts.shown.isEmpty());
    QCOMPARE(box->TilesFolder(), st.folder);
    QCOMPARE(box->Tiles().size(), 6);
    box->close();

    // Another examination opened in the main window: the box shows its pictures.
    const QString other = st.pf.file(QStringLiteral("images/2024/03/05/W8"));
    QDir().mkpath(other);
    for (int i = 0; i < 2; ++i)
        colour(Qt::white).save(QStringLiteral("%1/W8[n%2].jpg").arg(other).arg(i + 1));
    st.addW8();
    st.form->dbgrid1dbclick_Accnu(QStringLiteral("W8"));
    open->trigger();
    QCOMPARE(box->TilesFolder(), other);
    QCOMPARE(box->Tiles().size(), 2);
    QVERIFY(box->Tiles()[0]->imagepath().startsWith(other));
}

void TestMainformPrint::pictureSheetNamesTheExaminationNotWhatIsTyped() {
    // W7's findings saved, then another number, name and findings typed and not saved: the picture
    // sheet names W7 as its row holds it. Another examination opened closes the sheet's preview, and
    // its print is refused.
    QFETCH_GLOBAL(QString, engine);
    Station st(engine, 2);
    QVERIFY2(st.site.ok(), qPrintable(st.site.error()));
    QFile shipped(sdtest::sourceDir() + QStringLiteral("/site/data/ReportFormat/imgA4.fr3"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    st.pf.write(QStringLiteral("ReportFormat/imgA4.fr3"), shipped.readAll());
    if (!repform())
        CreateReportPreview();
    auto closePreview = qScopeGuard([] { delete repform(); });
    st.form->N_sj->setPlainText(QStringLiteral("存的所见"));
    QVERIFY(st.form->SaveInfoExecute());
    st.form->N_sj->setPlainText(QStringLiteral("打字的所见"));
    auto* name = qobject_cast<QLineEdit*>(st.form->fieldForColumn(QStringLiteral("姓名")));
    auto* number = qobject_cast<QLineEdit*>(st.form->fieldForColumn(QStringLiteral("档案号")));
    QVERIFY(name && number);
    name->setText(QStringLiteral("别人"));
    number->setText(QStringLiteral("W9"));

    st.form->findChild<QAction*>(QStringLiteral("NImgPrintBox"))->trigger();
    TImgPrintBox* box = ImgPrintBox(st.form.get());
    QVERIFY(!box->Tiles().isEmpty());
    box->TogglePrintMark(box->Tiles()[0]);
    QVERIFY(box->TBItem1Click());
    Trepform* sheet = repform();
    QVERIFY(sheet->isVisible());
    QStringList texts;
    for (const rpt::PreparedPage& p : sheet->frxpt.prepared().pages)
        for (const rpt::PreparedItem& it : p.items)
            if (it.kind == rpt::PreparedItem::Text)
                texts << it.text;
    for (const char* want : {"W7", "病人W7", "存的所见"})
        QVERIFY2(texts.contains(QString::fromUtf8(want)), qPrintable(texts.join('|')));
    for (const char* typed : {"W9", "别人", "打字的所见"})
        QVERIFY2(!texts.contains(QString::fromUtf8(typed)), qPrintable(texts.join('|')));
    QCOMPARE(sheet->PinnedStudy().StudyId, st.study);
    box->close();

    // The typed text taken back, W8 is opened.
    number->setText(QStringLiteral("W7"));
    name->setText(QStringLiteral("病人W7"));
    st.form->N_sj->setPlainText(QStringLiteral("存的所见"));
    st.addW8();
    st.form->dbgrid1dbclick_Accnu(QStringLiteral("W8"));
    QVERIFY2(ExamInHand().StudyId() != st.study, qPrintable(st.prompts.texts().join('|')));
    QVERIFY(!sheet->isVisible());
    const QString pdf = st.pf.file(QStringLiteral("sheet.pdf"));
    Trepform::SetPrinterChooser([pdf](QPrinter& p, bool, QWidget*) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    });
    auto noChooser = qScopeGuard([] { Trepform::SetPrinterChooser(nullptr); });
    st.prompts.shown.clear();
    sheet->TBItem1Click();
    QVERIFY(!QFileInfo::exists(pdf));
    QCOMPARE(st.prompts.shown.size(), 1);
    QVERIFY2(st.prompts.texts().first().contains(QStringLiteral("病人W7")),
             qPrintable(st.prompts.texts().first()));
}

QTEST_MAIN(TestMainformPrint)
#include "test_mainform_print.moc"
