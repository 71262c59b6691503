// The main window's print pictures, body diagram and picture captions: the sixteen print tiles and
// their caption boxes, picking and placing stills for the report, the import of outside pictures,
// the tiles of an opened examination, the diagram markers and bz.jpg, and the caption word list.
// The rules live in reports/printpictures; this file moves pictures between the window's controls.
#include "shell/mainwindow/mainform.h"
#include "core/examinhand.h"
#include "core/recordchanges.h"
#include "core/wholefile.h"

#include "capture/imagepanelrvn.h"
#include "capture/imagestrip.h"
#include "capture/stillfiles.h"
#include "core/daylog.h"
#include "core/db/record.h"
#include "core/dm.h"
#include "core/mainvalues.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/rights.h"
#include "platform/seams.h"
#include "reports/bodydiagram.h"
#include "reports/imgprintbox.h"
#include "reports/printpictures.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>

#include <optional>

namespace {

// Asked anew at each call, so a path built from it follows the examination in hand at that moment;
// don't keep the result across an opening.
QString studyFolder() {
    return ExamInHand().Folder();
}

QString localRoot() {
    return stationValues().TSavePath.local;
}

} // namespace

// The print page's event handling that needs an object of its own: right presses on the caption
// boxes.
class PrintWiring : public QObject {
public:
    // The form is the Qt parent, so the object is deleted with the window and needs no delete of
    // its own.
    explicit PrintWiring(Tmainform* form) : QObject(form), f(form) {}

    // Installed on the line edits inside the caption boxes, so the box is the parent of the
    // watched object. The comparison with lineEdit() keeps another child of a combo box from being
    // treated as its text field. Events other than a right press on a caption go on to QObject.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(e)->button() == Qt::RightButton)
            if (auto* box = qobject_cast<QComboBox*>(watched->parent()); box && box->lineEdit() == watched) {
                // Emptying the text fires the box's change signals, so clearing a caption this way
                // counts as an edit of the record. Returning true keeps the press from the line
                // edit itself.
                box->setEditText(QString());
                return true;
            }
        return QObject::eventFilter(watched, e);
    }

    Tmainform* f;
    // Set by Act_LoadBzItemsExecute for the current examination type. Until then it is empty, and
    // both saving new captions and opening the word list return without doing anything.
    QString CaptionListFile;
    // True while ImportPictureFiles runs; a second call made in that time returns 0 at once, so
    // two imports can't plan for the same empty tiles.
    bool importing = false;
};

// Finds the tile by its object name, counting from 1: PrintTile(3) looks for "PrtImg3". The result
// is null when the window has no such child, which is why the callers test it.
TIMagePanelRVN* Tmainform::PrintTile(int n) const {
    return findChild<TIMagePanelRVN*>(QStringLiteral("PrtImg%1").arg(n));
}

QComboBox* Tmainform::CaptionBox(int n) const {
    return findChild<QComboBox*>(QStringLiteral("CbxBZ%1").arg(n));
}

// Position n - 1 holds the state of tile n, so with only tiles 1 and 3 filled the list starts
// true, false, true. A tile that doesn't exist is reported as empty, which keeps the list at
// kPrintTiles entries.
QVector<bool> Tmainform::FilledPrintTiles() const {
    QVector<bool> filled;
    for (int n = 1; n <= kPrintTiles; ++n) {
        const TIMagePanelRVN* t = PrintTile(n);
        filled << (t && t->HasPicture());
    }
    return filled;
}

// Meant to run once, after the strip, the tiles and the panels exist: a second run would connect
// every signal again. The PrintWiring object is made first because the loop installs it as an
// event filter and its fields serve the import and the caption list.
void Tmainform::buildPrintWiring() {
    m_printWiring = new PrintWiring(this);
    QMenu* tileMenu = findChild<QMenu*>(QStringLiteral("Eimageboxpopmenu"));
    for (int n = 1; n <= kPrintTiles; ++n) {
        TIMagePanelRVN* t = PrintTile(n);
        if (!t)
            continue;
        // Shared by click, double click and right press. The right press selects too, so the tile
        // under the pointer is the selected one when the pop-up is used.
        auto select = [this](TIMagePanelRVN* tile) { ImageStrip->SelectTile(tile, true); };
        connect(t, &TIMagePanelRVN::onclick, this, select);
        connect(t, &TIMagePanelRVN::doubleClicked, this, select);
        connect(t, &TIMagePanelRVN::mousePressed, this, [select](TIMagePanelRVN* tile, Qt::MouseButton b) {
            if (b == Qt::RightButton)
                select(tile);
        });
        connect(t, &TIMagePanelRVN::customContextMenuRequested, this, [t, tileMenu](const QPoint& pos) {
            if (tileMenu)
                tileMenu->popup(t->mapToGlobal(pos));
        });
        connect(t, &TIMagePanelRVN::dragWanted, this, [](TIMagePanelRVN* tile) { StartTileDrag(tile); });
        connect(t, &TIMagePanelRVN::tileDropped, this, &Tmainform::DropOnImageTile);
        if (QComboBox* box = CaptionBox(n)) {
            // A caption is the record's: every change of its text is an edit (loads run in a scope).
            connect(box, &QComboBox::editTextChanged, this, [] { RecordEdits().Edited(); });
            // Both text signals are heard, so a single change may call Edited() more than once;
            // callers must not count the calls.
            connect(box, &QComboBox::currentTextChanged, this, [] { RecordEdits().Edited(); });
            // The box has to be editable here, as lineEdit() is null for one that is not.
            box->lineEdit()->installEventFilter(m_printWiring);
            // A right press already empties the caption; without this policy the line edit's
            // standard menu would open as well.
            box->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
            // textActivated comes only from a choice made by the operator, not from
            // setCurrentIndex or setEditText, so filling the boxes in code never opens the word
            // list.
            connect(box, &QComboBox::textActivated, this, [this, box](const QString& text) {
                if (text == kNewCaptionItem)
                    EditCaptionList(box);
            });
        }
    }
    // A strip tile dropped on a print tile reaches the print tile's own drop; the strip reports
    // the other way round.
    connect(ImageStrip, &TImageStrip::droppedOutside, this, &Tmainform::DropOnImageTile);
    connect(ImageStrip, &TImageStrip::tilePicked, this, &Tmainform::PickPrintImage);
    connect(ImageStrip, &TImageStrip::printMarksChanged, this, &Tmainform::ShowMarkedPrintCount);
    // "删除图片" on a print tile empties it (the strip's own handler); its report picture goes at the
    // save that commits it.
    connect(ImageStrip, &TImageStrip::printTileEmptied, this, [](int n) { RecordEdits().ClearPrintTile(n); });
    connect(ImageStrip, &TImageStrip::printProgramRequested, this, &Tmainform::OpenImagePrintProgram);

    // Connects a button by object name and passes over one the window doesn't have. A renamed
    // button therefore stops working without any message.
    auto button = [this](const char* name, void (Tmainform::*slot)()) {
        if (auto* b = findChild<QPushButton*>(QString::fromUtf8(name)))
            connect(b, &QPushButton::clicked, this, slot);
    };
    button("BitBtn1", &Tmainform::CancelPrintMarks);
    button("BitBtn2", &Tmainform::ConfirmPrintMarks);
    button("RzBitBtn7", &Tmainform::ClearPrintImagesExecute);
    button("Btn_ImportImage", &Tmainform::ImportImagesExecute);
    button("Bt_BZReset", &Tmainform::ResetMarkers);
    // The number passed is the first tile of the wanted half, 1 or 9.
    if (auto* b = findChild<QPushButton*>(QStringLiteral("SB1to8")))
        connect(b, &QPushButton::clicked, this, [this] { ShowPrintPanel(1); });
    if (auto* b = findChild<QPushButton*>(QStringLiteral("SB9to16")))
        connect(b, &QPushButton::clicked, this, [this] { ShowPrintPanel(9); });

    if (auto* panel = qobject_cast<TBodyDiagramPanel*>(BZPanel)) {
        connect(panel, &TBodyDiagramPanel::markersChanged, this, [] { RecordEdits().Edited(); });
        auto* menu = new QMenu(panel);
        menu->setObjectName(QStringLiteral("BZPopMenu"));
        QAction* reset = menu->addAction(QStringLiteral("复位标注序号"));
        reset->setObjectName(QStringLiteral("N_ResetMarkers"));
        connect(reset, &QAction::triggered, this, &Tmainform::ResetMarkers);
        // One action serves both the diagram's menu and the pathology menu, so its check mark and
        // its handler are the same in either place.
        QAction* hideHp = menu->addAction(QStringLiteral("隐藏HP"));
        hideHp->setObjectName(QStringLiteral("N_HideHP"));
        hideHp->setCheckable(true);
        connect(hideHp, &QAction::triggered, this, &Tmainform::ToggleHideHP);
        // The check mark is taken from the label each time the menu opens. isHidden() tells
        // whether the label itself was hidden, while isVisible() would also be false when only its
        // page is out of view. setChecked does not emit triggered, so this does not run
        // ToggleHideHP.
        connect(menu, &QMenu::aboutToShow, this, [this, hideHp] {
            const QLabel* label = findChild<QLabel*>(QStringLiteral("Lbl_HP"));
            hideHp->setChecked(label && label->isHidden());
        });
        connect(panel, &QWidget::customContextMenuRequested, this,
                [panel, menu](const QPoint& pos) { menu->popup(panel->mapToGlobal(pos)); });
        // The pathology fields' labels (病理诊断, HP) offer the same switch.
        auto* pathologyMenu = new QMenu(this);
        pathologyMenu->setObjectName(QStringLiteral("PathologyPopMenu"));
        pathologyMenu->addAction(hideHp);
        connect(pathologyMenu, &QMenu::aboutToShow, this, [this, hideHp] {
            const QLabel* label = findChild<QLabel*>(QStringLiteral("Lbl_HP"));
            hideHp->setChecked(label && label->isHidden());
        });
        // The HP label is matched by object name, the other by its exact text including the colon,
        // so changing that wording in the form removes its menu.
        if (auto* box = findChild<QWidget*>(QStringLiteral("RecordFieldsBox")))
            for (QLabel* l : box->findChildren<QLabel*>())
                if (l->objectName() == QStringLiteral("Lbl_HP") || l->text() == QStringLiteral("病理诊断:")) {
                    l->setContextMenuPolicy(Qt::CustomContextMenu);
                    connect(l, &QWidget::customContextMenuRequested, this, [l, pathologyMenu](const QPoint& pos) {
                        pathologyMenu->popup(l->mapToGlobal(pos));
                    });
                }
    }

    if (auto* sys = findChild<QMenu*>(QStringLiteral("Menu_System"))) {
        QAction* box = sys->addAction(QStringLiteral("图片打印"));
        box->setObjectName(QStringLiteral("NImgPrintBox"));
        connect(box, &QAction::triggered, this, &Tmainform::NImgPrintBoxClick);
    }
}

// ---- picking, placing, clearing ----

void Tmainform::ShowMarkedPrintCount(int count) {
    if (auto* l = findChild<QLabel*>(QStringLiteral("Lbl_PrintSelectCont")))
        l->setText(QStringLiteral("当前已经选择%1幅图用于打印").arg(count));
}

// The page is found by its tab text; if the tab is renamed, this does nothing.
void Tmainform::ShowPrintPage() {
    for (int i = 0; i < PG_PatientInfo->count(); ++i)
        if (PG_PatientInfo->tabText(i) == QStringLiteral("检查图片"))
            PG_PatientInfo->setCurrentIndex(i);
}

// Copies picture data and path from a strip tile, which keeps its own. The delete and print marks
// are cleared on the target because they belong to the strip's still and not to the copy. The
// record is told which tile was filled and, separately, that something changed.
void Tmainform::putIntoPrintTile(int n, const TIMagePanelRVN* from) {
    TIMagePanelRVN* t = PrintTile(n);
    if (!t || !from)
        return;
    t->setPictureData(from->pictureData());
    t->setImagepath(from->imagepath());
    t->setDelete(false);
    t->setPrint(false);
    RecordEdits().FillPrintTile(n);
    RecordEdits().Edited();
}

// Handles a still picked in the strip for printing. Print tiles are turned away by their name
// prefix, and so is any pick while editing is not allowed.
void Tmainform::PickPrintImage(TIMagePanelRVN* tile) {
    if (!tile || tile->objectName().left(3).toUpper() == QStringLiteral("PRT") || !EditAllowed())
        return;
    // The mark is set before counting so the count includes this still. With a limit of 16, the
    // seventeenth mark gives 17, the mark is taken back and the label shows 16 again.
    tile->setPrint(true);
    const int count = ImageStrip->MarkedPrintCount();
    ShowMarkedPrintCount(count);
    if (count > kMaxPrintMarks) {
        tile->setPrint(false);
        ShowMarkedPrintCount(ImageStrip->MarkedPrintCount());
        sd::prompts().message(nullptr, QMessageBox::Warning, QStringLiteral("选择打印图片"),
                              QStringLiteral(" 选择的打印图片数量超出系统充许的16幅图的范围!"),
                              QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // A result of 0 means no print tile is free; the still then stays marked but is placed
    // nowhere.
    if (const int n = FirstEmptyPrintTile(FilledPrintTiles()))
        putIntoPrintTile(n, tile);
    ShowPrintPage();
}

// Places all marked stills in one go. The marks are collected as strip positions from 0, while
// print tiles count from 1, so the two numbers in each placed pair must not be mixed up.
void Tmainform::ConfirmPrintMarks() {
    QList<int> marked;
    for (int i = 0; i < ImageStrip->StripTileCount; ++i)
        if (const TIMagePanelRVN* t = ImageStrip->StripTiles.at(i); t && t->print())
            marked << i;
    // The whole distribution is worked out from the tiles' state before the first picture is put
    // in, so the loop below doesn't need to look for empty tiles again.
    const auto placed = PlaceMarkedStills(FilledPrintTiles(), marked);
    for (const auto& [strip, n] : placed)
        putIntoPrintTile(n, ImageStrip->StripTiles.at(strip));
    ShowMarkedPrintCount(0);
    // Back from the full picture view to the strip in one row.
    if (auto* full = findChild<QAction*>(QStringLiteral("VIewPicFull")); full && full->isChecked())
        full->trigger();
    ShowPrintPage();
}

// Takes back only the marks in the strip; pictures already put into print tiles stay there.
void Tmainform::CancelPrintMarks() {
    for (int i = 0; i < ImageStrip->StripTileCount; ++i)
        if (TIMagePanelRVN* t = ImageStrip->StripTiles.at(i))
            t->setPrint(false);
    ShowMarkedPrintCount(0);
}

// Serves two callers: the operator's clear button, where each tile is recorded as cleared, and the
// program emptying the window, where nothing may count as an edit.
void Tmainform::ClearPrintTiles(bool byOperator) {
    // Nothing is removed from the folder here: what the operator cleared is the record's pending
    // work, done by the save that commits it (or dropped with the other changes).
    std::optional<RecordChanges::LoadScope> load;
    // The optional lets the scope exist only for the program's own clearing and yet last to the
    // end of the function. Emptying a caption box fires its edit signals, so the scope must still
    // be alive during the loop.
    if (!byOperator)
        load.emplace();
    for (int n = 1; n <= kPrintTiles; ++n) {
        TIMagePanelRVN* t = PrintTile(n);
        if (!t)
            continue;
        t->setPrint(false);
        t->setPicture(QImage());
        if (QComboBox* box = CaptionBox(n))
            box->setEditText(QString());
        if (byOperator)
            RecordEdits().ClearPrintTile(n);
    }
}

void Tmainform::ClearPrintImagesExecute() {
    ClearPrintTiles(true);
}

// ShowNothingInHand uses this when the examination leaves the window; calling the operator's
// version there would mark tiles as cleared in a record that is being put away.
void Tmainform::ClearPrintImages() {
    ClearPrintTiles(false);
}

// Where a picture may go depends on the two tiles: strip to strip is passed to the strip, print to
// strip is refused, strip to print copies, and print to print exchanges. Only pictures and paths
// move; the caption boxes are not touched.
void Tmainform::DropOnImageTile(TIMagePanelRVN* target, TIMagePanelRVN* source) {
    if (!target || !source || target == source)
        return;
    const bool sourcePrint = source->objectName().startsWith(QStringLiteral("Prt"));
    const bool targetPrint = target->objectName().startsWith(QStringLiteral("Prt"));
    if (!targetPrint && sourcePrint)
        return;
    // Handed on before the EditAllowed() test, so that test does not stop a move within the strip.
    if (!targetPrint) {
        ImageStrip->DropOnStripTile(target, source);
        return;
    }
    // The panels stay usable for viewing an examination opened read-only; changing them is not.
    if (!EditAllowed())
        return;
    // Kept before the target is overwritten, since the exchange below still needs the old content.
    // Dropping tile 2 on an empty tile 5 fills 5 and hands the empty picture back to 2, so the
    // record gets FillPrintTile(5) and ClearPrintTile(2).
    const TIMagePanelRVN::PictureData keptPicture = target->pictureData();
    const QString keptPath = target->imagepath();
    target->setPictureData(source->pictureData());
    target->setImagepath(source->imagepath());
    target->setDelete(false);
    // The Tag property carries the print tile's number, the same one used in its object name
    // lookup by PrintTile.
    RecordEdits().FillPrintTile(target->property("Tag").toInt());
    if (sourcePrint) {
        // Two print tiles exchange their pictures; the save writes both report pictures (each read
        // from where it is before either is written), and a tile left empty loses its file then.
        source->setPictureData(keptPicture);
        source->setImagepath(keptPath);
        const int n = source->property("Tag").toInt();
        if (source->HasPicture())
            RecordEdits().FillPrintTile(n);
        else
            RecordEdits().ClearPrintTile(n);
    }
    RecordEdits().Edited();
}

// ---- import ----

void Tmainform::ImportImagesExecute() {
    // The pictures belong to the examination in hand: none is taken for one still coming into hand,
    // nor after the dialogs when another came meanwhile.
    if (StudyOpeningBusy()) {
        sd::ShowWarning(kOpeningBusyText, QStringLiteral("导入外部图片"), this);
        return;
    }
    // Remembered before the dialogs open, because they let other work go on; the comparison after
    // them relies on this StudyId.
    const BoundStudy exam = BindToExamInHand();
    const auto answer = sd::prompts().message(
        this, QMessageBox::Question, QStringLiteral("导入图像-图像裁剪"),
        QStringLiteral(
            "导入图像的同时，是否对图像进行边界裁剪？\r\n\r\n【是】 -  导入时裁剪图像.\r\n\r\n【否】-  "
            "仅导入原图，不作任何裁剪!\r\n"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    const QStringList files = sd::prompts().openFiles(this, QStringLiteral("导入外部图片"), QString(),
                                                      QStringLiteral("jpg (*.jpg);;bmp (*.bmp);;*.* (*)"));
    // Cancelling the file dialog gives an empty list and ends the import, whatever was answered
    // about cropping.
    if (files.isEmpty())
        return;
    if (exam.StudyId != ExamInHand().StudyId() || StudyOpeningBusy()) {
        // Three cases are told apart: an opening is still running, the examination that was in
        // hand has gone, or none was in hand at the start and one was opened meanwhile.
        const QString refusal = StudyOpeningBusy() ? kOpeningBusyText
                                : !exam.IsEmpty()  ? BoundStudyGoneText(exam)
                                                  : QStringLiteral("导入期间已打开病例，本次导入未执行。");
        sd::ShowWarning(refusal, QStringLiteral("导入外部图片"), this);
        return;
    }
    ImportPictureFiles(files, answer == QMessageBox::Yes);
}

// Returns how many print tiles were filled, not how many files were taken: three files of which
// only two get a tile give 2, even if the third goes to the strip. Each file passes through
// conversion, cropping, tile and strip in that order.
int Tmainform::ImportPictureFiles(const QStringList& files, bool crop) {
    PrintWiring* w = m_printWiring;
    if (w->importing)
        return 0;
    // The opening's end lays out the tiles and the strip again: a picture placed now would be lost.
    if (StudyOpeningBusy()) {
        sd::ShowWarning(kOpeningBusyText, QStringLiteral("导入外部图片"), this);
        return 0;
    }
    w->importing = true;
    // Planned once from the tiles as they are now, with one step for each file at the same index.
    // A file that fails leaves its planned tile empty, and the later files keep the tiles planned
    // for them.
    const QList<ImportStep> plan = PlanImport(FilledPrintTiles(), int(files.size()));
    const QString tempDir = QDir::temp().filePath(QStringLiteral("scopedesk-import"));
    int placed = 0;
    for (int i = 0; i < files.size(); ++i) {
        QString file = files[i];
        QString converted;
        if (SniffImageFormatOfFile(file) == QStringLiteral("BMP")) {
            // Converted in a folder of the program's own: the operator's folder may be read-only
            // and is never written to.
            QDir().mkpath(tempDir);
            converted = ConvertedImportName(tempDir, sd::Now());
            const QImage bmp(file);
            if (!SaveWholeImage(converted, bmp, "JPG")) {
                DayLogWrite(QStringLiteral("导入图片转换失败: ") + file);
                sd::ShowWarning(QStringLiteral("图片无法转换: ") + file, QStringLiteral("导入外部图片"),
                                this);
                // Only this file is given up; the loop goes on, so the importing flag is still
                // reset at the end.
                continue;
            }
            // From here on the JPEG copy is used, while files[i] keeps the operator's own path for
            // the messages.
            file = converted;
        }
        // A failed crop doesn't stop the import: the failure is logged and the uncropped picture
        // is used.
        if (crop) {
            QString cropped;
            QString error;
            if (CropJpegToTemp(file, stationValues().CropRect, QString(), cropped, &error))
                file = cropped;
            else
                DayLogWrite(QStringLiteral("导入图片裁剪失败: ") + error);
        }
        const ImportStep& step = plan[i];
        // Zero means the plan has no print tile for this file.
        if (step.tile > 0)
            if (TIMagePanelRVN* t = PrintTile(step.tile)) {
                if (!t->LoadPicture(file)) {
                    sd::ShowWarning(QStringLiteral("图片无法读取: ") + files[i],
                                    QStringLiteral("导入外部图片"), this);
                } else {
                    t->setPrint(false);
                    // The caption left in the box belonged to whatever the tile showed before, so
                    // the new picture starts without one.
                    if (QComboBox* box = CaptionBox(step.tile))
                        box->setEditText(QString());
                    RecordEdits().FillPrintTile(step.tile);
                    ++placed;
                }
            }
        if (step.toStrip)
            AddImportedStill(file);
        // Removed only after both the tile and the strip have had their turn, since both are given
        // this path.
        if (!converted.isEmpty())
            QFile::remove(converted);
    }
    // Told once for the whole batch, and only if a print tile really received a picture.
    if (placed > 0)
        RecordEdits().Edited();
    w->importing = false;
    return placed;
}

// ---- the opened examination ----

void Tmainform::RestorePrintImages() {
    // Held for the whole restore: the tiles and captions are filled from what is stored, and none
    // of that may enable the save.
    const RecordChanges::LoadScope load;
    RPrtImgPanel1to8->setEnabled(true);
    RPrtImgPanel9to16->setEnabled(true);
    const MainSettings& s = mainSettings();
    const TileHoverSettings hover{s.DynamicsViewFormUsed,  s.DynamicsViewFormUseStaticPostion,
                                  s.DynamicsViewFormLeft,  s.DynamicsViewFormTop,
                                  s.DynamicsViewFormWidth, s.DynamicsViewFormHeight};
    for (int n = 1; n <= kPrintTiles; ++n) {
        TIMagePanelRVN* t = PrintTile(n);
        if (!t)
            continue;
        ApplyHoverSettings(t, hover);
        // Picture, path and mark are reset before the file is looked up, so a tile without a
        // report picture doesn't keep the one of the previous examination.
        t->setPicture(QImage());
        t->setImagepath(QString());
        t->setPrint(false);
        const QString file = ReportPictureFile(localRoot(), studyFolder(), n);
        // The path is set only after the picture could be shown; a missing or unreadable file
        // leaves the tile empty and without a path.
        if (!file.isEmpty() && QFileInfo::exists(file) && t->ShowPictureFile(file))
            t->setImagepath(file);
    }
    LoadCaptionTexts();
}

// The leading :: calls the free function; without it the name would find this member again. With
// no data module the station is treated as running locally.
void Tmainform::ClearPrintTempFiles() {
    ::ClearPrintTempFiles(AppDir(), dm ? dm->RunLocal : true);
}

// A gap number other than 0 is reported to the operator and the answer is false, so the caller can
// stop; 0 lets it go on.
bool Tmainform::CheckPrintTileGaps() {
    if (const int gap = FirstGapAmongPrintTiles(FilledPrintTiles())) {
        sd::ShowInfo(EmptyReportPictureText(gap), QString(), this);
        return false;
    }
    return true;
}

// Takes the number of a tile, and anything below 9 shows the first half. Exactly one of the two
// panels is visible afterwards, and its button is the red one.
void Tmainform::ShowPrintPanel(int first) {
    const bool low = first < 9;
    RPrtImgPanel1to8->setVisible(low);
    RPrtImgPanel9to16->setVisible(!low);
    for (const auto& [name, active] : {std::pair{"SB1to8", low}, std::pair{"SB9to16", !low}})
        if (auto* b = findChild<QPushButton*>(QString::fromUtf8(name))) {
            // Changed on a copy of the button's own palette, so its other colours stay as they
            // were.
            QPalette p = b->palette();
            p.setColor(QPalette::ButtonText, active ? Qt::red : Qt::black);
            b->setPalette(p);
        }
}

// ---- openers ----

void Tmainform::NImgPrintBoxClick() {
    ShowImgPrintBox(this);
}

void Tmainform::OpenImagePrintProgram(const QString& path) {
    const QString program = ProgramFile(AppDir() + QStringLiteral("/wexford"), QStringLiteral("Wexford.exe"));
    if (program.isEmpty()) {
        sd::ShowMessage(QStringLiteral("图片打印程序没有安装: 在 %1 中没有找到可执行的 Wexford。")
                            .arg(QDir::toNativeSeparators(AppDir() + QStringLiteral("/wexford"))),
                        this);
        return;
    }
    // Stored before the start and also when the file turns out to be missing. In that case the
    // program is not started and no message appears.
    ViewerImagePath() = path;
    if (QFileInfo::exists(path))
        sd::launcher().startDetached(program, {path}, QFileInfo(program).path(), true);
}

// ---- body diagram ----

void Tmainform::LoadFBposionExecute() {
    auto* panel = qobject_cast<TBodyDiagramPanel*>(BZPanel);
    if (!panel)
        return;
    // Placing the markers from the record must not count as moving them, since the panel's
    // markersChanged signal is wired to Edited().
    const RecordChanges::LoadScope load;
    loadDiagramPicture(examTypeValues().DiagramPictureFile);
    // Null when no record is open or it has no row; every marker then gets its position from empty
    // values.
    const RecordSet* r =
        dm && dm->PatiengQry.IsOpen() && !dm->PatiengQry.IsEmpty() ? &dm->PatiengQry : nullptr;
    for (int n = 1; n <= kDiagramMarkerCount; ++n) {
        const QString cx = DiagramMarkerColumnX(n);
        const QString cy = DiagramMarkerColumnY(n);
        // A column the record doesn't have is treated like an empty value, so the load works with
        // a table lacking some marker columns.
        const QVariant x = r && r->HasField(cx) ? r->Value(cx) : QVariant();
        const QVariant y = r && r->HasField(cy) ? r->Value(cy) : QVariant();
        panel->setMarkerPosition(n, DiagramMarkerPosition(n, x, y));
    }
}

void Tmainform::ResetDiagramMarkers() {
    // The home positions for a window with nothing in hand: no edit.
    const RecordChanges::LoadScope load;
    if (auto* panel = qobject_cast<TBodyDiagramPanel*>(BZPanel))
        panel->ResetDiagramMarkers();
}

// The operator's own reset, so unlike ResetDiagramMarkers it runs outside a load scope and makes
// the record unsaved.
void Tmainform::ResetMarkers() {
    if (auto* panel = qobject_cast<TBodyDiagramPanel*>(BZPanel)) {
        panel->ResetMarkers();
        RecordEdits().Edited();
    }
}

// Gives two entries for each marker, x before y, which SaveInfoExecute appends to the fields it
// stores. Without the diagram panel the list is empty and the save carries no marker columns.
QList<QPair<QString, QVariant>> Tmainform::DiagramMarkerFields() const {
    QList<QPair<QString, QVariant>> out;
    if (auto* panel = qobject_cast<TBodyDiagramPanel*>(BZPanel))
        for (int n = 1; n <= kDiagramMarkerCount; ++n) {
            const QPoint p = panel->markerPosition(n);
            out << qMakePair(DiagramMarkerColumnX(n), QVariant(p.x()))
                << qMakePair(DiagramMarkerColumnY(n), QVariant(p.y()));
        }
    return out;
}

// A null image means there is no diagram for this examination, either because the panel is missing
// or because its type doesn't use one.
QImage Tmainform::MergedDiagramPicture() {
    auto* panel = qobject_cast<TBodyDiagramPanel*>(BZPanel);
    if (!panel || !examTypeValues().TypeUsesDiagram)
        return QImage();
    return panel->MergedPicture();
}

// ---- captions ----

void Tmainform::Act_LoadBzItemsExecute() {
    // The lists change, not the captions.
    const RecordChanges::LoadScope load;
    PrintWiring* w = m_printWiring;
    // The path depends on the examination type, so this has to run again after the type changes;
    // otherwise new captions would go to the former type's list.
    w->CaptionListFile = CaptionListFileName(AppDir(), examTypeValues().CurrentExamType);
    const QStringList items = CaptionBoxItems(ReadCaptionList(w->CaptionListFile).lines);
    for (int n = 1; n <= kPrintTiles; ++n)
        if (QComboBox* box = CaptionBox(n)) {
            // Reloading the lists keeps what the boxes show.
            const QString text = box->currentText();
            box->clear();
            box->addItems(items);
            // Adding entries to an empty box makes Qt select the first one, which would show as a
            // caption. The selection is removed before the kept text is put back.
            box->setCurrentIndex(-1);
            box->setEditText(text);
        }
}

void Tmainform::LoadMarkerTexts() {
    Act_LoadBzItemsExecute();
}

// Text n - 1 belongs to tile n. A missing box adds an empty text, so the later captions keep their
// places.
QStringList Tmainform::CaptionTexts() const {
    QStringList texts;
    for (int n = 1; n <= kPrintTiles; ++n) {
        const QComboBox* box = CaptionBox(n);
        texts << (box ? box->currentText() : QString());
    }
    return texts;
}

// Called at the end of a successful save to take captions typed in the boxes into the word list of
// the current type.
void Tmainform::Act_SaveAndUpdataBialZhuExecute() {
    const QString file = m_printWiring->CaptionListFile;
    if (file.isEmpty())
        return;
    CaptionList list = ReadCaptionList(file);
    const QStringList added = NewCaptions(list.lines, CaptionTexts());
    // A list file that did not exist yet is written even when there is nothing to add.
    if (added.isEmpty() && list.existed)
        return;
    list.lines << added;
    QString error;
    // A failed write is only logged, as the record itself is already saved. The reload below then
    // offers the words that are on disk, while the boxes keep their texts.
    if (!WriteCaptionList(file, list, &error))
        DayLogWrite(QStringLiteral("图像标注列表保存失败: ") + error);
    Act_LoadBzItemsExecute();
}

void Tmainform::SetDefaultBZTxtIndex() {
    // A new examination's default captions come with it, as its other fields do.
    const RecordChanges::LoadScope load;
    for (int n = 1; n <= kPrintTiles; ++n)
        if (QComboBox* box = CaptionBox(n)) {
            // Emptied first, so a box with no matching entry doesn't keep an old caption. Box n
            // takes entry n - 1: with a list of five entries, boxes 1 to 5 can get one and box 6
            // stays empty.
            box->setEditText(QString());
            // The list's "<新建>" entry opens the word list; it is never a caption of its own.
            if (box->count() >= n && box->itemText(n - 1) != kNewCaptionItem)
                box->setCurrentIndex(n - 1);
        }
}

void Tmainform::LoadCaptionTexts() {
    const RecordChanges::LoadScope load;
    const RecordSet* r =
        dm && dm->PatiengQry.IsOpen() && !dm->PatiengQry.IsEmpty() ? &dm->PatiengQry : nullptr;
    for (int n = 1; n <= kPrintTiles; ++n)
        if (QComboBox* box = CaptionBox(n)) {
            box->setEditText(QString());
            // Each tile has a column of its own, so tile 3 reads 文字标图3. A text of blanks only is
            // treated as no caption.
            const QString text = r ? r->AsString(QStringLiteral("文字标图%1").arg(n)).trimmed() : QString();
            if (!text.isEmpty())
                box->setEditText(text);
        }
}

// The box shows the chosen "<新建>" entry at this point, so it is emptied before anything else, even
// if no list file is known. The lists are not reloaded here; words added in the opened file appear
// after the next Act_LoadBzItemsExecute.
void Tmainform::EditCaptionList(QComboBox* box) {
    box->setCurrentIndex(-1);
    box->setEditText(QString());
    const QString file = m_printWiring->CaptionListFile;
    if (file.isEmpty())
        return;
    // Created empty when missing, so that there is a document to open.
    if (!QFileInfo::exists(file))
        WriteCaptionList(file, CaptionList());
    sd::launcher().openDocument(file);
}

void Tmainform::ToggleHideHP() {
    MainSettings& s = mainSettings();
    // The setting changes in memory first. If it can't be written, that is logged and the window
    // still follows the new value.
    s.HideHP = !s.HideHP;
    try {
        GlobalConfig().WriteBool(QStringLiteral("默认"), QStringLiteral("HideHP"), s.HideHP);
    } catch (const ConfigWriteError& e) {
        DayLogWrite(QStringLiteral("设置无法保存: ") + QString::fromUtf8(e.what()));
    }
    // Field and label must change together, because the menus take their check mark from the label
    // alone.
    if (QWidget* hp = fieldForColumn(QStringLiteral("HP")))
        hp->setVisible(!s.HideHP);
    if (auto* label = findChild<QLabel*>(QStringLiteral("Lbl_HP")))
        label->setVisible(!s.HideHP);
}
