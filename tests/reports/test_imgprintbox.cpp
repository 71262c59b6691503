// The image print box on an examination folder: the tiles, their captions and their layout by the
// box's width; marked tiles written to the picture sheet folder by index and shown by the report
// preview's picture sheet in number order; the refusals that write nothing; and the tiles following
// the examination in hand.
#include "capture/imagepanelrvn.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/reporthost.h"
#include "core/wholefile.h"
#include "reports/engine/prepared.h"
#include "reports/imgprintbox.h"
#include "reports/picturesheet.h"
#include "reports/repfill.h"
#include "reports/repinit.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QScrollArea>
#include <QtTest>

namespace {

class SheetHost : public ReportHost {
public:
    bool PrintImageCaptions() const override { return true; }
    QString HisPanelCaption() const override { return QString(); }
    bool EnsureDefaultRequisition(QString*) override { return true; }
    void ReportRequisitionStatus(const QString&, const QString&) override {}
    bool Send_LouFeiData(const QString&) override { return true; }
    void EnableEditing(bool) override {}
};

QColor colourOf(int i) {
    return QColor::fromHsv((i * 33) % 360, 220, 230);
}

// The colour in the middle of a picture (JPEG moves colours a little).
bool shows(const QImage& img, const QColor& want) {
    if (img.isNull())
        return false;
    const QColor got = img.pixelColor(img.width() / 2, img.height() / 2);
    return std::abs(got.red() - want.red()) < 24 && std::abs(got.green() - want.green()) < 24 &&
           std::abs(got.blue() - want.blue()) < 24;
}

QByteArray shipped(const QString& name) {
    QFile f(sdtest::sourceDir() + QStringLiteral("/site/data/ReportFormat/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList filesIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files);
    std::sort(names.begin(), names.end());
    return names;
}

// A program folder with the shipped sheet templates, the report preview and an examination in hand
// whose folder holds the named pictures.
struct Room {
    Room() {
        ResetMainValues();
        ResetExamHolders();
        reportValues() = ReportValues();
        stationValues().TSavePath = {pf.file(QStringLiteral("images")), pf.file(QStringLiteral("images"))};
        pf.write(QStringLiteral("ReportFormat/imgA4.fr3"), shipped(QStringLiteral("imgA4.fr3")));
        pf.write(QStringLiteral("ReportFormat/imgA6.fr3"), shipped(QStringLiteral("imgA6.fr3")));
        SetReportHost(&host);
        CreateReportPreview();
    }
    ~Room() {
        delete box;
        delete repform();
        SetReportHost(nullptr);
        Trepform::SetPrinterChooser(nullptr);
        ResetExamHolders();
        ResetMainValues();
        reportValues() = ReportValues();
    }
    // Holds examination id with folder sub, its pictures written in the given colours.
    QString hold(int id, const QString& sub, const QStringList& names) {
        HeldExam e;
        e.StudyId = id;
        e.Folder = sub;
        ExamInHand().Hold(e);
        QString folder = sub;
        folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        folder = pf.file(QStringLiteral("images") + folder);
        QDir().mkpath(folder);
        for (int i = 0; i < names.size(); ++i) {
            QImage img(160, 120, QImage::Format_RGB32);
            img.fill(colourOf(i));
            img.save(folder + QLatin1Char('/') + names[i], "JPEG", 92);
        }
        return folder;
    }
    TImgPrintBox* open() {
        if (!box)
            box = new TImgPrintBox;
        box->ShowModal();
        return box;
    }
    QStringList tileFiles() const {
        QStringList out;
        for (const TIMagePanelRVN* t : box->Tiles())
            out << QFileInfo(t->imagepath()).fileName();
        return out;
    }
    QString sheet() const { return pf.file(QStringLiteral("tmpPrintBox")); }

    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    SheetHost host;
    TImgPrintBox* box = nullptr;
};

QStringList numbered(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("2024030508%1[N%2].jpg").arg(i, 4, 10, QLatin1Char('0')).arg(i + 1);
    return names;
}

} // namespace

class TestImgPrintBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tilesShowTheFolderPicturesWithCaptions();
    void layoutFollowsTheBoxWidth_data();
    void layoutFollowsTheBoxWidth();
    void marksPrintInNumberOrderOnTheSheet();
    void refusalsWriteNothing();
    void tilesFollowTheExaminationInHand();
    void picturesSavedMeanwhileAreShownAndPrinted();
};

void TestImgPrintBox::tilesShowTheFolderPicturesWithCaptions() {
    Room room;
    const QString folder = room.hold(1, QStringLiteral("\\2024\\03\\05\\080709000"),
                                     {QStringLiteral("RPT12.jpg"), QStringLiteral("rpt3.jpg"),
                                      QStringLiteral("20240305080709[T00_05_12].jpg"),
                                      QStringLiteral("20240305080710[N7].JPG"), QStringLiteral("bz.jpg")});
    room.pf.write(QStringLiteral("images/2024/03/05/080709000/notes.txt"), "x");
    TImgPrintBox* box = room.open();
    QCOMPARE(box->windowTitle(), QStringLiteral("图像打印"));
    QVERIFY(box->isModal());
    QCOMPARE(box->lstimg.Directory, folder);
    // Every JPEG of the folder, sorted as text.
    QCOMPARE(room.tileFiles(), (QStringList{"20240305080709[T00_05_12].jpg", "20240305080710[N7].JPG",
                                            "bz.jpg", "RPT12.jpg", "rpt3.jpg"}));
    QStringList captions, hints;
    for (const TIMagePanelRVN* t : box->Tiles()) {
        captions << t->Caption();
        hints << t->toolTip();
        QVERIFY(t->HasPicture());
        QVERIFY(!t->print());
        QCOMPARE(t->size(), QSize(137, 137));
    }
    QCOMPARE(captions, (QStringList{"00:05:12", "7", "", "RPT1", "RPT3"}));
    QCOMPARE(hints, (QStringList{"第 1 幅", "第 2 幅", "第 3 幅", "第 4 幅", "第 5 幅"}));
    QCOMPARE(box->Tiles()[3]->property("Tag").toInt(), 3);
    // A click toggles the print mark.
    TIMagePanelRVN* t = box->Tiles()[1];
    QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(60, 60));
    QVERIFY(t->print());
    QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(60, 60));
    QVERIFY(!t->print());
    // The formats are the list's two, not typed text.
    QCOMPARE(box->Cbx_rptFmt->currentText(), QStringLiteral("A4"));
    QVERIFY(!box->Cbx_rptFmt->isEditable());
    QCOMPARE(PictureSheetTemplate(QStringLiteral("../../x")), QString());
}

void TestImgPrintBox::layoutFollowsTheBoxWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("896 px: seven columns") << 896 << 7;
    QTest::newRow("narrower than half a tile: one") << 60 << 1;
    QTest::newRow("342 px rounds down") << 342 << 2;
    QTest::newRow("343 px rounds up") << 343 << 3;
}

void TestImgPrintBox::layoutFollowsTheBoxWidth() {
    QFETCH(int, width);
    QFETCH(int, columns);
    Room room;
    room.hold(1, QStringLiteral("\\2024\\03\\05\\080709000"), numbered(9));
    TImgPrintBox* box = room.open();
    box->Image_box->setFixedWidth(width);
    box->TBItem2Click();
    QCOMPARE(box->Image_box->width(), width);
    const QList<TIMagePanelRVN*>& tiles = box->Tiles();
    QCOMPARE(tiles.size(), 9);
    QCOMPARE(tiles[0]->pos(), QPoint(0, 0));
    for (int i = 0; i < tiles.size(); ++i)
        QCOMPARE(tiles[i]->pos(), QPoint((i % columns) * 139, (i / columns) * 139));
    // Every tile can be scrolled to.
    QVERIFY(box->Image_box->widget()->height() >= tiles.last()->geometry().bottom());
}

void TestImgPrintBox::marksPrintInNumberOrderOnTheSheet() {
    Room room;
    const QString folder = room.hold(7, QStringLiteral("\\2024\\03\\05\\080709000"), numbered(11));
    // The last sheet's files go, whatever they are.
    room.pf.write(QStringLiteral("tmpPrintBox/5.jpg"), "old");
    room.pf.write(QStringLiteral("tmpPrintBox/old.bmp"), "old");
    room.pf.write(QStringLiteral("tmpPrintBox/README"), "old");
    TImgPrintBox* box = room.open();

    // Nothing marked: the folder emptied, the sheet without pictures and without the patient.
    QVERIFY(box->TBItem1Click());
    QVERIFY(filesIn(room.sheet()).isEmpty());
    Trepform* f = repform();
    QVERIFY(f->isVisible());
    QVERIFY(f->isModal());
    QCOMPARE(reportValues().ReportPrintMode, 1);
    auto images = [f] {
        QList<QImage> out;
        for (const rpt::PreparedPage& p : f->frxpt.prepared().pages)
            for (const rpt::PreparedItem& it : p.items)
                if (it.kind == rpt::PreparedItem::Image)
                    out << it.image;
        return out;
    };
    QVERIFY(images().isEmpty());
    f->close();

    for (int i : {10, 0, 2})
        box->TogglePrintMark(box->Tiles()[i]);
    QVERIFY(box->TBItem1Click());
    QCOMPARE(filesIn(room.sheet()), (QStringList{"0.jpg", "10.jpg", "2.jpg"}));
    // The stills as they were taken.
    const QStringList names = numbered(11);
    for (int i : {0, 2, 10}) {
        QFile a(room.sheet() + QStringLiteral("/%1.jpg").arg(i)), b(folder + QLatin1Char('/') + names[i]);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), b.readAll());
    }
    // The sheet takes them by their numbers: 0, 2, 10 (the patient it names is the examination's,
    // from its record: test_repform).
    const QList<QImage> shown = images();
    QCOMPARE(shown.size(), 3);
    QVERIFY(shows(shown[0], colourOf(0)));
    QVERIFY(shows(shown[1], colourOf(2)));
    QVERIFY(shows(shown[2], colourOf(10)));

    // Printed, the preview closes and the examination folder gains no report pages or saved report.
    const QStringList before = filesIn(folder);
    const QString pdf = room.pf.file(QStringLiteral("sheet.pdf"));
    Trepform::SetPrinterChooser([&](QPrinter& p, bool, QWidget*) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    });
    f->TBItem1Click();
    QVERIFY(QFileInfo(pdf).size() > 1000);
    QVERIFY(!f->isVisible());
    QCOMPARE(filesIn(folder), before);
    QVERIFY2(room.prompts.shown.isEmpty(), qPrintable(room.prompts.texts().join('\n')));
}

void TestImgPrintBox::refusalsWriteNothing() {
    Room room;
    room.hold(7, QStringLiteral("\\2024\\03\\05\\080709000"), numbered(3));
    room.pf.write(QStringLiteral("tmpPrintBox/1.jpg"), "last sheet");
    TImgPrintBox* box = room.open();
    box->TogglePrintMark(box->Tiles()[0]);
    auto untouched = [&] { return filesIn(room.sheet()) == QStringList{"1.jpg"} && !repform()->isVisible(); };

    // A template that is missing.
    QVERIFY(QFile::remove(room.pf.file(QStringLiteral("ReportFormat/imgA6.fr3"))));
    box->Cbx_rptFmt->setCurrentText(QStringLiteral("A6"));
    QVERIFY(!box->TBItem1Click());
    QCOMPARE(room.prompts.texts(),
             QStringList{QStringLiteral("打印格式文件: ") +
                         QDir::toNativeSeparators(room.pf.file(QStringLiteral("ReportFormat/imgA6.fr3"))) +
                         QStringLiteral(" 不存在")});
    QVERIFY(untouched());

    // No format chosen.
    room.prompts.shown.clear();
    box->Cbx_rptFmt->setCurrentIndex(-1);
    QVERIFY(!box->TBItem1Click());
    QCOMPARE(room.prompts.texts(), QStringList{QStringLiteral("请选择打印格式")});
    QVERIFY(untouched());

    // A template of another report program.
    room.prompts.shown.clear();
    room.pf.write(QStringLiteral("ReportFormat/imgA4.fr3"), "<?xml version=\"1.0\"?><TfrxReport/>");
    box->Cbx_rptFmt->setCurrentText(QStringLiteral("A4"));
    QVERIFY(!box->TBItem1Click());
    QCOMPARE(room.prompts.shown.size(), 1);
    QVERIFY(room.prompts.texts().first().contains(QStringLiteral("imgA4.fr3")));
    QVERIFY(untouched());

    // A full disk: the picture that cannot be written is named and the preview stays shut.
    room.prompts.shown.clear();
    room.pf.write(QStringLiteral("ReportFormat/imgA4.fr3"), shipped(QStringLiteral("imgA4.fr3")));
    {
        sdtest::FileSizeLimit full(100);
        QVERIFY(!box->TBItem1Click());
    }
    QCOMPARE(room.prompts.shown.size(), 1);
    QVERIFY2(room.prompts.texts().first().contains(QStringLiteral("0.jpg")),
             qPrintable(room.prompts.texts().first()));
    QVERIFY(!repform()->isVisible());
    QVERIFY(!QFileInfo::exists(room.sheet() + QStringLiteral("/0.jpg")));
}

void TestImgPrintBox::tilesFollowTheExaminationInHand() {
    Room room;
    const QString a = room.hold(1, QStringLiteral("\\2024\\03\\05\\080709000"), numbered(2));
    TImgPrintBox* box = room.open();
    QCOMPARE(box->Tiles().size(), 2);
    box->TogglePrintMark(box->Tiles()[1]);
    box->close();

    // Another examination opened: the next showing shows its pictures, unmarked.
    const QString b =
        room.hold(2, QStringLiteral("\\2024\\03\\06\\090000000"),
                  {QStringLiteral("x1.jpg"), QStringLiteral("x2.jpg"), QStringLiteral("x3.jpg")});
    room.open();
    QCOMPARE(box->TilesFolder(), b);
    QCOMPARE(room.tileFiles(), (QStringList{"x1.jpg", "x2.jpg", "x3.jpg"}));
    for (const TIMagePanelRVN* t : box->Tiles())
        QVERIFY(!t->print());

    // Shown again on the same examination, the marks stay until "载入所有图片".
    box->TogglePrintMark(box->Tiles()[0]);
    box->close();
    room.open();
    QVERIFY(box->Tiles()[0]->print());
    box->TBItem2Click();
    QVERIFY(!box->Tiles()[0]->print());

    // The examination changes under an open box: printing remakes the tiles and prints nothing.
    box->TogglePrintMark(box->Tiles()[0]);
    room.hold(1, QStringLiteral("\\2024\\03\\05\\080709000"), {});
    QVERIFY(!box->TBItem1Click());
    QCOMPARE(box->TilesFolder(), a);
    QCOMPARE(box->Tiles().size(), 2);
    QCOMPARE(room.prompts.shown.size(), 1);
    QVERIFY(!QDir(room.sheet()).exists());
    QVERIFY(!repform()->isVisible());

    // No examination in hand: no tiles, not the image root's files.
    ResetExamHolders();
    room.pf.write(QStringLiteral("images/stray.jpg"), "x");
    box->close();
    room.open();
    QVERIFY(box->Tiles().isEmpty());
}

// A still edited (or added) while the box was closed, or saved while it is open, is what the box
// shows and prints, not the picture it read before.
void TestImgPrintBox::picturesSavedMeanwhileAreShownAndPrinted() {
    Room room;
    const QString folder = room.hold(1, QStringLiteral("\\2024\\03\\05\\080709000"), numbered(2));
    TImgPrintBox* box = room.open();
    QCOMPARE(box->Tiles().size(), 2);
    box->TogglePrintMark(box->Tiles()[0]);
    box->close();

    auto edited = [](const QColor& c) {
        QImage img(160, 120, QImage::Format_RGB32);
        img.fill(c);
        return img;
    };
    // The image editor saves the first still over its file.
    QVERIFY(SaveWholeImage(folder + QLatin1Char('/') + numbered(2)[0], edited(Qt::green), "JPG"));
    room.open();
    QVERIFY(shows(box->Tiles()[0]->DisplayPicture(), Qt::green));
    QVERIFY(box->Tiles()[0]->print()); // the same pictures: the marks stay
    QString error;
    QVERIFY2(box->SaveSelectImg(&error), qPrintable(error));
    QVERIFY(shows(QImage(room.sheet() + QStringLiteral("/0.jpg")), Qt::green));

    // Saved while the box is open: the tile follows as soon as the save is announced.
    QVERIFY(SaveWholeImage(folder + QLatin1Char('/') + numbered(2)[1], edited(Qt::blue), "JPG"));
    QTRY_VERIFY(shows(box->Tiles()[1]->DisplayPicture(), Qt::blue));
    box->close();

    // A still captured meanwhile: the next showing has a tile for it.
    QVERIFY(SaveWholeImage(folder + QStringLiteral("/20240305090000[N3].jpg"), edited(Qt::red), "JPG"));
    room.open();
    QCOMPARE(box->Tiles().size(), 3);
}

QTEST_MAIN(TestImgPrintBox)
#include "test_imgprintbox.moc"
