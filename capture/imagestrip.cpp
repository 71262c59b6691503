/*
 * Keeps stills as a run of tiles, laid out in one scrolling row or in a wrapping grid, and carries
 * out what the user does with them. Slots of StripTiles fill from 0 upward and StripTileCount
 * tells how many are in use; a new tile goes through makeTile, which loads, connects and places
 * it, once the caller has tested the capacity. Clicks fill Selection, and the menu actions work
 * from that record. Deleting a still only marks it until DeleteStills removes the file. Dropping
 * one strip tile on another swaps their contents while both tiles stay in place.
 */
#include "capture/imagestrip.h"
#include "core/wholefile.h"

#include "capture/capturefiles.h"
#include "capture/stillfiles.h"
#include "core/daylog.h"
#include "core/paths.h"
#include "core/routines.h"
#include "platform/seams.h"

#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QDragMoveEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>

// The setters only store the values, so applying settings to a tile does not move or resize a
// hover window that is already open.
void ApplyHoverSettings(TIMagePanelRVN* tile, const TileHoverSettings& s) {
    tile->setDynamicsViewFormUsed(s.used);
    tile->setDynamicsViewFormUseStaticPostion(s.staticPosition);
    tile->setDynamicsViewFormLeft(s.left);
    tile->setDynamicsViewFormTop(s.top);
    tile->setDynamicsViewFormWidth(s.width);
    tile->setDynamicsViewFormHeight(s.height);
}

// The picture shown in place of a still marked as deleted. It may be absent, so users of this path
// test for the file first and otherwise leave the still's own picture showing.
QString RecyclePicturePath() {
    return CaptureFiles::Resource(QStringLiteral("resyle.jpg"));
}

// StripTiles gets its full length here, every slot null, and a negative capacity counts as 0.
// Later code assigns into slots and does not grow the list.
TImageStrip::TImageStrip(QScrollArea* oneRow, QScrollArea* grid, int capacity, QObject* parent)
    : QObject(parent), StripTiles(std::max(0, capacity), nullptr), m_row(oneRow), m_grid(grid) {
    if (m_grid && m_grid->viewport()) {
        m_gridViewport = m_grid->viewport();
        m_gridViewport->installEventFilter(this);
        // Qt delivers drag events only to widgets that accept drops; without this the filter would
        // get none to scroll by.
        m_gridViewport->setAcceptDrops(true);
        // The filter goes as soon as the grid starts to go, before its viewport is destroyed.
        connect(m_grid, &QObject::destroyed, this, [this] { dropGridFilter(); });
    }
}

TImageStrip::~TImageStrip() {
    dropGridFilter();
}

// Reached from the grid's destroyed signal as well as from the destructor; clearing the pointer
// makes the second call do nothing.
void TImageStrip::dropGridFilter() {
    if (m_gridViewport)
        m_gridViewport->removeEventFilter(this);
    m_gridViewport = nullptr;
}

// Puts the six known items first, in a fixed order, and connects them. A null menu is remembered
// too, and a right click then opens nothing.
void TImageStrip::setMenu(QMenu* menu) {
    m_menu = menu;
    if (!menu)
        return;
    // The items in menu order; an item there already keeps its object (the edit-allowed flag follows
    // "删除图片"), the others follow the strip's items.
    const QList<QAction*> existing = menu->actions();
    // removeAction takes an item out without deleting it, so the same objects can be added again
    // below in the new order.
    for (QAction* a : existing)
        menu->removeAction(a);
    // Finds an item by its visible text, not its object name. A match keeps its own name and any
    // connections made to it elsewhere; name is used only for an item created here.
    auto take = [&](const char* name, const char* text) {
        for (QAction* a : existing)
            if (a->text() == QString::fromUtf8(text)) {
                menu->addAction(a);
                return a;
            }
        auto* a = new QAction(QString::fromUtf8(text), menu);
        a->setObjectName(QString::fromUtf8(name));
        menu->addAction(a);
        return a;
    };
    actPrintProgram = take("N_PrintImage", "打印图片");
    actViewLarge = take("N_ViewLarge", "放大查看图片");
    actSaveAs = take("N_SaveImageAs", "图片另存为");
    // Unlike the other five items, this one gets no connection in this function.
    actDelete = take("N_DeleteImage", "删除图片");
    actRestore = take("N_RestoreImage", "还原删除的图片");
    actEditor = take("N_ImageEditor", "图像处理");
    // Items that are not among the six follow them, in the order they had before.
    for (QAction* a : existing)
        if (!menu->actions().contains(a))
            menu->addAction(a);
    // Decided each time the menu opens, because the selection changes between openings and
    // RestoreSelected does nothing for a print tile.
    connect(menu, &QMenu::aboutToShow, this,
            [this] { actRestore->setEnabled(!Selection.SelectedTileIsPrint); });
    // The shared path is set before the signal goes out, so a viewer opened by the receiver
    // already finds it.
    connect(actViewLarge, &QAction::triggered, this, [this] {
        ViewerImagePath() = Selection.SelectedTilePath;
        emit viewerRequested(ViewerImagePath());
    });
    connect(actEditor, &QAction::triggered, this,
            [this] { emit editorRequested(Selection.SelectedTilePath); });
    connect(actPrintProgram, &QAction::triggered, this,
            [this] { emit printProgramRequested(Selection.SelectedTilePath); });
    connect(actSaveAs, &QAction::triggered, this,
            [this] { SaveSelectedAs(m_menu ? m_menu->parentWidget() : nullptr); });
    connect(actRestore, &QAction::triggered, this, &TImageStrip::RestoreSelected);
}

// The widget inside the chosen scroll area, or null when that area is missing or holds no widget;
// callers must test for it.
QWidget* TImageStrip::content(bool oneRow) const {
    QScrollArea* box = oneRow ? m_row : m_grid;
    return box ? box->widget() : nullptr;
}

// The null test matters: unused slots hold nullptr, so contains alone would report a null tile as
// a member.
bool TImageStrip::isStripTile(const TIMagePanelRVN* tile) const {
    return tile && StripTiles.contains(const_cast<TIMagePanelRVN*>(tile));
}

// Fills slot index but leaves StripTileCount alone, so the caller raises it afterwards. The index
// must be a free slot within StripTiles.
TIMagePanelRVN* TImageStrip::makeTile(int index, const QString& file, bool hover, const QSize& pictureSize,
                                      const QImage& thumbnail) {
    auto* tile = new TIMagePanelRVN(content(StripInOneRow));
    // The object name counts from 1 and Tag from 0: the first tile is StripTile1 with Tag 0.
    // SelectTile records both, and SelectedTile finds a strip tile by its Tag.
    tile->setObjectName(QStringLiteral("StripTile%1").arg(index + 1));
    tile->resize(kTileSize, kTileSize);
    tile->setParentColor(false);
    tile->setProperty("Tag", index);
    tile->setToolTip(QStringLiteral("第 %1 幅").arg(index + 1));
    tile->setPrint(false);
    // Without hover the tile keeps its built-in values (in use, fixed place, 400 by 300) instead
    // of the strip's settings.
    if (hover)
        ApplyHoverSettings(tile, m_hover);
    // The strip keeps its tiles' pictures at tile size only; the whole picture stays in its file.
    if (thumbnail.isNull() || pictureSize.isEmpty())
        tile->ShowPictureFile(file);
    else
        tile->ShowSavedPicture(file, pictureSize, thumbnail);
    // Kept apart from the file the picture is read from: the tile may show the recycle picture
    // while this path still names the still.
    tile->setImagepath(file);
    // This policy makes Qt emit customContextMenuRequested, which connectTile answers with the
    // strip's menu.
    tile->setContextMenuPolicy(Qt::CustomContextMenu);
    connectTile(tile);
    StripTiles[index] = tile;
    place(tile, index, StripInOneRow, true);
    tile->show();
    return tile;
}

void TImageStrip::connectTile(TIMagePanelRVN* tile) {
    connect(tile, &TIMagePanelRVN::onclick, this, &TImageStrip::ToggleTilePrintMark);
    connect(tile, &TIMagePanelRVN::doubleClicked, this, [this](TIMagePanelRVN* t) {
        SelectTile(t);
        emit tilePicked(t);
    });
    // A right press selects the tile so that the menu's actions, which read Selection, apply to
    // the tile under the cursor.
    connect(tile, &TIMagePanelRVN::mousePressed, this, [this](TIMagePanelRVN* t, Qt::MouseButton b) {
        if (b == Qt::RightButton)
            SelectTile(t);
    });
    // The position arrives in the tile's own coordinates, while popup wants screen coordinates.
    connect(tile, &TIMagePanelRVN::customContextMenuRequested, this, [this, tile](const QPoint& pos) {
        if (m_menu)
            m_menu->popup(tile->mapToGlobal(pos));
    });
    connect(tile, &TIMagePanelRVN::dragWanted, this, &TImageStrip::startDrag);
    connect(tile, &TIMagePanelRVN::tileDropped, this, &TImageStrip::DropOnStripTile);
}

void TImageStrip::startDrag(TIMagePanelRVN* tile) {
    StartTileDrag(tile);
}

void StartTileDrag(TIMagePanelRVN* tile) {
    // Tiles sitting against the screen's top left corner are not dragged.
    const QPoint g = tile->mapToGlobal(QPoint(0, 0));
    // Both distances must be 20 or less: a tile at (15, 300) can still be dragged, one at (15, 10)
    // cannot.
    if (g.x() <= 20 && g.y() <= 20)
        return;
    auto* drag = new QDrag(tile);
    auto* mime = new QMimeData;
    // The payload is only the tile's object name, not its picture or path.
    mime->setData(QString::fromLatin1(kTileMimeType), tile->objectName().toUtf8());
    drag->setMimeData(mime);
    // The drag picture is fitted into 64 by 64, so a 640 by 480 picture becomes 64 by 48.
    // DisplayPicture avoids reading the whole file for it.
    if (tile->HasPicture())
        drag->setPixmap(QPixmap::fromImage(tile->DisplayPicture().scaled(64, 64, Qt::KeepAspectRatio)));
    // exec returns only when the drag has ended; Qt deletes the drag object and its data by
    // itself.
    drag->exec(Qt::MoveAction);
}

// Moves the tile into the row's or the grid's content widget when needed and sets its geometry for
// that index. With no such widget the tile keeps its present parent.
void TImageStrip::place(TIMagePanelRVN* tile, int index, bool oneRow, bool writeStatus) {
    QWidget* host = content(oneRow);
    if (host && tile->parentWidget() != host) {
        // setParent hides a widget, so the tile has to be shown again.
        tile->setParent(host);
        tile->show();
    }
    const int boxWidth = m_grid ? m_grid->viewport()->width() : kTileSize;
    const QPoint at = StripTilePosition(index, oneRow, boxWidth);
    tile->setGeometry(at.x(), at.y(), kTileSize, kTileSize);
    // Row and column come from the index: index 7 in 3 columns is row 2, column 1, both counted
    // from 0. The column count is a divisor here and must not be 0.
    if (!oneRow && writeStatus && m_status) {
        const int columns = StripGridColumns(boxWidth);
        // The text is remembered so that LayoutStrip clears the status label only while it still
        // shows this text and not somebody else's.
        m_gridStatus = QStringLiteral("width=%1 幅/行=%2 ti行数=%3 mi列数=%4 top=%5")
                           .arg(boxWidth)
                           .arg(columns)
                           .arg(index / columns)
                           .arg(index % columns)
                           .arg(at.y());
        m_status->setText(m_gridStatus);
    }
}

// Sizes both content widgets from StripTileCount, whichever layout is in use, so the count must be
// up to date before the call.
void TImageStrip::resizeContent() {
    const int n = StripTileCount;
    // The tiles stay where they are when the strip grows: only the new part is painted, not every
    // tile again with each still.
    for (QWidget* box : {content(true), content(false)})
        if (box)
            box->setAttribute(Qt::WA_StaticContents);
    if (QWidget* row = content(true))
        row->resize(std::max(1, 2 + n * kTilePitch), kTileSize);
    if (QWidget* grid = content(false)) {
        const int boxWidth = m_grid->viewport()->width();
        const int columns = StripGridColumns(boxWidth);
        // Rounds up to whole rows: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows. An empty strip
        // gives 0 rows, and the height is then held at 1.
        const int rows = (n + columns - 1) / columns;
        grid->resize(std::max(boxWidth, columns * kTilePitch), std::max(1, rows * kTilePitch));
    }
}

// A scroll bar limits the value to its range, which follows from the content's size, so callers
// run resizeContent first. In the row, tiles after the first scroll by their right edge.
void TImageStrip::scrollToTile(int index) {
    if (StripInOneRow && m_row)
        m_row->horizontalScrollBar()->setValue(
            index == 0 ? 0 : StripTilePosition(index, true, 0).x() + kTileSize);
    else if (m_grid)
        m_grid->verticalScrollBar()->setValue(
            StripTilePosition(index, false, m_grid->viewport()->width()).y());
}

void TImageStrip::showPreview(const TIMagePanelRVN* tile) {
    if (!m_preview || !tile)
        return;
    // From the picture at its tile size when the tile has been drawn or was given one: scaling
    // the full picture again would cost as much as the still itself.
    const QPixmap small = tile->scaledPicture();
    // A tile that has not been drawn yet may have no scaled pixmap; its display copy then serves,
    // still without reading the file again.
    const QPixmap source = small.isNull() ? QPixmap::fromImage(tile->DisplayPicture()) : small;
    m_preview->setPixmap(source.scaled(m_preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Adds the folder's stills after the tiles already present; it does not clear the strip. A listed
// file that no longer exists is passed over and counts neither as placed nor as left out.
TImageStrip::ReloadResult TImageStrip::LoadStudyThumbnails(const QString& folder) {
    ReloadResult r;
    const QStringList names = ListStripStills(folder);
    if (m_progress)
        m_progress->setRange(0, std::max(0, int(names.size()) - 1));
    for (int i = 0; i < names.size(); ++i) {
        const QString file = QDir(folder).filePath(names.at(i));
        if (!QFileInfo::exists(file))
            continue;
        // The loop goes on after the strip is full, so that every remaining file is counted for
        // the message.
        if (StripTileCount >= StillCapacity()) {
            ++r.leftOut;
            continue;
        }
        TIMagePanelRVN* tile = makeTile(StripTileCount, file, true);
        tile->setCaption(CaptionFromImageName(file));
        tile->setShowCaption(true);
        ++StripTileCount;
        ++r.placed;
        if (m_progress)
            m_progress->setValue(i);
    }
    // Done once after the loop, and before scrolling, because the scroll range depends on the new
    // content size.
    resizeContent();
    if (StripTileCount > 0)
        scrollToTile(StripTileCount - 1);
    if (m_progress)
        m_progress->setValue(0);
    // For example, 120 stills loaded into an empty strip with a capacity of 100 give placed 100
    // and leftOut 20, and the message reports 120 in total.
    if (r.leftOut > 0) {
        const QString text = QStringLiteral("本检查共有 %1 幅图像，超过最多允许的 %2 幅，后 %3 幅未显示。")
                                 .arg(r.placed + r.leftOut)
                                 .arg(StillCapacity())
                                 .arg(r.leftOut);
        DayLogWrite(text + QStringLiteral(" ") + folder);
        sd::ShowInfo(text);
    }
    emit countChanged(StripTileCount);
    return r;
}

// Goes through every slot, not just those counted. Must run before another folder is loaded if the
// old tiles are not to stay.
void TImageStrip::ClearThumbnails() {
    for (TIMagePanelRVN*& t : StripTiles) {
        if (t) {
            t->hideHover();
            // Deleted later, since a signal of this very tile may still be running; hiding it
            // removes it from view at once.
            t->deleteLater();
            t->hide();
        }
        // t refers to the slot itself, so this frees the slot and leaves no pointer to a tile
        // about to be deleted.
        t = nullptr;
    }
    StripTileCount = 0;
    resizeContent();
    if (m_row)
        m_row->horizontalScrollBar()->setValue(0);
    emit countChanged(0);
}

void TImageStrip::LayoutStrip(bool oneRow) {
    // Set first because makeTile and scrollToTile choose their layout by it from now on.
    StripInOneRow = oneRow;
    // The grid's placement text means nothing once the tiles are back in the row.
    if (oneRow && m_status && m_status->text() == m_gridStatus)
        m_status->clear();
    // Each grid placement rewrites the status text, so it ends up describing the last tile.
    for (int i = 0; i < StripTileCount; ++i)
        if (StripTiles.at(i))
            place(StripTiles.at(i), i, oneRow, true);
    resizeContent();
}

// The order counts: the tile takes the old count as its index, the raised count sizes the content,
// and only then can the strip scroll to the tile. Callers check the capacity beforehand.
TIMagePanelRVN* TImageStrip::appendTile(const QString& file, bool hover, const QSize& pictureSize,
                                        const QImage& thumbnail) {
    const int i = StripTileCount;
    TIMagePanelRVN* tile = makeTile(i, file, hover, pictureSize, thumbnail);
    ++StripTileCount;
    resizeContent();
    scrollToTile(i);
    showPreview(tile);
    emit countChanged(StripTileCount);
    return tile;
}

bool TImageStrip::refuseWhenFull() const {
    if (StripTileCount < StillCapacity())
        return false;
    sd::ShowInfo(QStringLiteral("图像采集已满"));
    return true;
}

// Unlike the two functions that add a file chosen from outside, this one returns nullptr without a
// message when the strip is full, so callers must test the result.
TIMagePanelRVN* TImageStrip::AppendCapturedStill(const QString& file, const QString& caption,
                                                 const QSize& pictureSize, const QImage& thumbnail) {
    if (StripTileCount >= StillCapacity())
        return nullptr;
    TIMagePanelRVN* tile = appendTile(file, true, pictureSize, thumbnail);
    tile->setShowCaption(true);
    tile->setCaption(caption);
    return tile;
}

// The file is shown from where it lies; nothing is copied into a study folder.
bool TImageStrip::AddExternalStill(const QString& path) {
    if (refuseWhenFull())
        return false;
    appendTile(path, false);
    return true;
}

// Copies the picture into the study folder first, so the tile and the upload both use the copy and
// no longer depend on the original.
bool TImageStrip::AddImportedStill(const QString& path, const QString& localRoot, const QString& studyFolder,
                                   const QString& prefix) {
    if (refuseWhenFull())
        return false;
    const QString folder = StudyFolderPath(localRoot, studyFolder);
    QDir().mkpath(folder);
    const QString copy = UniqueStillPath(folder, prefix, StillTimeStamp(sd::Now()), QString());
    // An empty folder skips the copy and counts as a failure. QFile::copy does not overwrite an
    // existing file; it fails instead.
    if (folder.isEmpty() || !QFile::copy(path, copy)) {
        DayLogWrite(QStringLiteral("导入图片失败: ") + path + QStringLiteral(" -> ") + copy);
        sd::ShowWarning(QStringLiteral("导入图片失败：无法写入 ") + copy);
        return false;
    }
    appendTile(copy, false);
    RunFerrylinkUpload(studyFolder, copy);
    return true;
}

// Paths in slot order, so the result follows a swap made by dragging. Stills marked as deleted are
// included under their own path, not that of the recycle picture.
QStringList TImageStrip::Files() const {
    QStringList out;
    for (int i = 0; i < StripTileCount; ++i)
        if (StripTiles.at(i))
            out << StripTiles.at(i)->imagepath();
    return out;
}

TIMagePanelRVN* TImageStrip::TileForPath(const QString& path) const {
    for (int i = 0; i < StripTileCount; ++i)
        if (StripTiles.at(i) && StripTiles.at(i)->imagepath() == path)
            return StripTiles.at(i);
    return nullptr;
}

// Reloads each tile with this path, not just the first. True means that such a tile exists, even
// if its file could not be read.
bool TImageStrip::ReloadTile(const QString& path) {
    bool any = false;
    for (int i = 0; i < StripTileCount; ++i)
        if (TIMagePanelRVN* t = StripTiles.at(i); t && t->imagepath() == path) {
            t->ShowPictureFile(path);
            any = true;
        }
    return any;
}

// A print tile is looked up by object name under m_printRoot, a strip tile by its slot. An index
// left from before the strip was cleared fails the range test and gives nullptr.
TIMagePanelRVN* TImageStrip::SelectedTile() const {
    if (Selection.SelectedTileIsPrint)
        return m_printRoot ? m_printRoot->findChild<TIMagePanelRVN*>(Selection.SelectedTileName) : nullptr;
    const int i = Selection.SelectedTileIndex;
    return i >= 0 && i < StripTileCount ? StripTiles.at(i) : nullptr;
}

void TImageStrip::ReloadSelectedTile() {
    if (TIMagePanelRVN* t = SelectedTile())
        t->ShowPictureFile(Selection.SelectedTilePath);
}

int TImageStrip::MarkedPrintCount() const {
    int n = 0;
    for (int i = 0; i < StripTileCount; ++i)
        if (StripTiles.at(i) && StripTiles.at(i)->print())
            ++n;
    return n;
}

// Records name, path and index instead of a pointer, so nothing dangles when the tile is deleted.
// The path is the one at the moment of selection and does not follow later changes.
void TImageStrip::SelectTile(TIMagePanelRVN* tile, bool isPrint) {
    if (!tile)
        return;
    Selection.SelectedTileName = tile->objectName();
    Selection.SelectedTilePath = tile->imagepath();
    Selection.SelectedTileIndex = tile->property("Tag").toInt();
    Selection.SelectedTileIsPrint = isPrint;
    DayLogWrite(QStringLiteral("当先点击的图像为:%1,tag=%2,imageapth=%3")
                    .arg(tile->objectName())
                    .arg(Selection.SelectedTileIndex)
                    .arg(tile->imagepath()));
}

void TImageStrip::ToggleTilePrintMark(TIMagePanelRVN* tile) {
    SelectTile(tile);
    tile->setPrint(!tile->print());
    // The mark is set before counting, so the total includes this tile; if it goes over the limit,
    // only the new mark is taken back.
    if (MarkedPrintCount() > kMaxPrintMarks) {
        tile->setPrint(false);
        sd::prompts().message(nullptr, QMessageBox::Warning, QStringLiteral("选择打印图片"),
                              QStringLiteral(" 选择的打印图片数量超出系统充许的16幅图的范围!"),
                              QMessageBox::Ok, QMessageBox::Ok);
    }
    emit printMarksChanged(MarkedPrintCount());
}

void TImageStrip::DeleteSelected() {
    TIMagePanelRVN* tile = SelectedTile();
    if (!tile)
        return;
    // A strip still is only marked: its tile, path and file stay, so RestoreSelected can undo it.
    if (!Selection.SelectedTileIsPrint) {
        if (QFileInfo::exists(RecyclePicturePath()))
            tile->ShowPictureFile(RecyclePicturePath());
        tile->setDelete(true);
        emit stillMarked(tile->imagepath(), true);
        return;
    }
    // A print tile is emptied outright, with its caption and print mark.
    tile->setPicture(QImage());
    tile->setCaption(QString());
    tile->setDelete(true);
    tile->setPrint(false);
    // A print tile's Tag is also the number in the name of its combo box: Tag 3 belongs to CbxBZ3.
    const int n = tile->property("Tag").toInt();
    if (m_printRoot)
        if (auto* box = m_printRoot->findChild<QComboBox*>(QStringLiteral("CbxBZ%1").arg(n)))
            box->setEditText(QString());
    emit printTileEmptied(n);
}

void TImageStrip::RestoreSelected() {
    if (Selection.SelectedTileIsPrint)
        return;
    TIMagePanelRVN* tile = SelectedTile();
    if (!tile)
        return;
    // The still's picture was replaced only if the recycle picture exists, so only then is it read
    // again, from the path the tile kept.
    if (QFileInfo::exists(RecyclePicturePath()))
        tile->ShowPictureFile(tile->imagepath());
    tile->setDelete(false);
    emit stillMarked(tile->imagepath(), false);
}

// Gives listed stills the same look as DeleteSelected does but emits no signal. Tiles not in the
// list keep their present state.
void TImageStrip::ShowMarkedForDeletion(const QStringList& files) {
    const bool recycle = QFileInfo::exists(RecyclePicturePath());
    for (int i = 0; i < StripTileCount; ++i)
        if (TIMagePanelRVN* t = StripTiles.at(i); t && files.contains(t->imagepath())) {
            if (recycle)
                t->ShowPictureFile(RecyclePicturePath());
            t->setDelete(true);
        }
}

void TImageStrip::SaveSelectedAs(QWidget* parent) {
    TIMagePanelRVN* tile = SelectedTile();
    if (!tile || !tile->HasPicture())
        return;
    QString file = sd::prompts().saveFile(parent, QStringLiteral("图片别存为"), QString(),
                                          QStringLiteral("jpg (*.jpg)"));
    if (file.isEmpty())
        return;
    // The suffix also picks the format: a name without one, such as "a", becomes "a.jpg" and is
    // saved as "JPG", while "a.png" is saved as "PNG".
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".jpg");
    QString why;
    if (!SaveWholeImage(file, tile->Picture(), QFileInfo(file).suffix().toUpper().toLatin1().constData(), -1, &why)) {
        DayLogWrite(QStringLiteral("图片另存失败: ") + why);
        sd::ShowWarning(QStringLiteral("图片无法保存到 ") + file + QLatin1Char('\n') + why);
    }
}

// Removes the files in order and stops at the first failure, returning that file and all after it:
// if the third of five fails, the last three come back. An empty list means all were dealt with.
QStringList TImageStrip::DeleteStills(const QStringList& files, const QString& studyFolder) {
    for (int k = 0; k < files.size(); ++k) {
        const QString& path = files.at(k);
        if (QFileInfo::exists(path)) {
            if (!QFile::remove(path)) {
                // The files left stay marked, so the next save tries again.
                DayLogWrite(QStringLiteral("删除图像失败: ") + path);
                return files.mid(k);
            }
            RunFerrylinkDelete(studyFolder, path);
        }
        // Reached also for a file that was already gone: the mark is cleared, while the tile
        // itself stays in the strip.
        for (int i = 0; i < StripTileCount; ++i)
            if (TIMagePanelRVN* t = StripTiles.at(i); t && t->imagepath() == path)
                t->setDelete(false);
    }
    return {};
}

void TImageStrip::DropOnStripTile(TIMagePanelRVN* target, TIMagePanelRVN* source) {
    if (!target || !source || target == source)
        return;
    if (!isStripTile(target)) {
        emit droppedOutside(target, source);
        return;
    }
    // A print tile dropped on a strip tile changes nothing.
    if (!isStripTile(source))
        return;
    // Emitted before the swap, so a directly connected receiver still sees the old arrangement.
    emit recordChanged();
    // Contents are exchanged, not tiles, so names, Tags and positions keep matching the slots. The
    // target's values are saved first because the next lines overwrite them.
    const TIMagePanelRVN::PictureData keptPicture = target->pictureData();
    const QString keptPath = target->imagepath();
    const QString keptCaption = target->Caption();
    const bool keptDelete = target->Delete();
    target->setPictureData(source->pictureData());
    target->setImagepath(source->imagepath());
    target->setCaption(source->Caption());
    target->setDelete(source->Delete());
    source->setPictureData(keptPicture);
    source->setImagepath(keptPath);
    source->setCaption(keptCaption);
    source->setDelete(keptDelete);
}

bool TImageStrip::eventFilter(QObject* watched, QEvent* event) {
    // Dragging near an edge of the grid scrolls it one line that way.
    if ((event->type() == QEvent::DragMove || event->type() == QEvent::DragEnter) && m_gridViewport &&
        watched == m_gridViewport && m_grid) {
        // The cast holds for both event types, since QDragEnterEvent derives from QDragMoveEvent.
        auto* e = static_cast<QDragMoveEvent*>(event);
        const QPoint p = e->position().toPoint();
        const QRect r = m_grid->viewport()->rect();
        QScrollBar* v = m_grid->verticalScrollBar();
        QScrollBar* h = m_grid->horizontalScrollBar();
        // In a viewport 300 pixels high, y below 10 scrolls up and y above 289 scrolls down. The
        // horizontal test is separate, so a corner scrolls both ways.
        if (p.y() < r.top() + 10)
            v->setValue(v->value() - v->singleStep());
        else if (p.y() > r.bottom() - 10)
            v->setValue(v->value() + v->singleStep());
        if (p.x() < r.left() + 10)
            h->setValue(h->value() - h->singleStep());
        else if (p.x() > r.right() - 10)
            h->setValue(h->value() + h->singleStep());
    }
    // The event is only observed: the base class returns false, and the viewport handles it as
    // usual.
    return QObject::eventFilter(watched, event);
}
