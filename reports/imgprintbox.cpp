/*
 * Shows the pictures of the examination in hand as tiles, lets clicks mark them, and hands the
 * marked ones to the report preview as a sheet. Showing the box compares the folder and file names
 * with those the tiles were made from, then rebuilds the tiles or has them read their files again.
 * Printing checks format, template and examination first, writes the marked pictures next, and
 * opens the template last. m_tilesFolder ties the tiles to their examination and is compared again
 * at print time, because the examination can change while the box is open.
 */
#include "reports/imgprintbox.h"

#include "capture/imagepanelrvn.h"
#include "capture/imagestrip.h"
#include "capture/stillfiles.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/ownedwindow.h"
#include "core/paths.h"
#include "platform/seams.h"
#include "reports/engine/model.h"
#include "reports/picturesheet.h"
#include "reports/repfill.h"
#include "reports/repinit.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// A QPointer becomes null when the box is destroyed, so ImgPrintBox then makes a new one instead
// of returning a dangling pointer.
QPointer<TImgPrintBox> g_box;
} // namespace

TImgPrintBox::TImgPrintBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ImgPrintBox"));
    setWindowTitle(QStringLiteral("图像打印"));
    // Room for seven columns of tiles, uncut.
    resize(1010, 660);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 0);

    TBToolbar = new QToolBar(this);
    TBToolbar->setObjectName(QStringLiteral("TBToolbar"));
    TBToolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    TBToolbar->addWidget(new QLabel(QStringLiteral("打印格式"), this));
    // Only the list's entries: the format becomes part of a file name.
    Cbx_rptFmt = new QComboBox(this);
    Cbx_rptFmt->setObjectName(QStringLiteral("Cbx_rptFmt"));
    Cbx_rptFmt->setAccessibleName(QStringLiteral("打印格式"));
    Cbx_rptFmt->setEditable(false);
    Cbx_rptFmt->addItems(PictureSheetFormats());
    Cbx_rptFmt->setCurrentText(QStringLiteral("A4"));
    TBToolbar->addWidget(Cbx_rptFmt);
    TBItem1 = TBToolbar->addAction(QStringLiteral("打印"));
    TBItem1->setObjectName(QStringLiteral("TBItem1"));
    connect(TBItem1, &QAction::triggered, this, [this] { TBItem1Click(); });
    TBItem2 = TBToolbar->addAction(QStringLiteral("载入所有图片"));
    TBItem2->setObjectName(QStringLiteral("TBItem2"));
    connect(TBItem2, &QAction::triggered, this, &TImgPrintBox::TBItem2Click);
    lay->addWidget(TBToolbar);

    auto* group = new QGroupBox(QStringLiteral("图片选择"), this);
    group->setObjectName(QStringLiteral("GroupImages"));
    auto* gl = new QVBoxLayout(group);
    gl->setContentsMargins(2, 2, 2, 2);
    Image_box = new QScrollArea(group);
    Image_box->setObjectName(QStringLiteral("Image_box"));
    // The canvas is sized by layoutTiles; a resizable widget would have its size overridden by the
    // scroll area.
    Image_box->setWidgetResizable(false);
    Image_box->verticalScrollBar()->setSingleStep(kTileSize);
    m_canvas = new QWidget(Image_box);
    m_canvas->setObjectName(QStringLiteral("Image_box_canvas"));
    Image_box->setWidget(m_canvas);
    // The tile columns depend on the box's width, so eventFilter lays them out again when it is
    // resized.
    Image_box->installEventFilter(this);
    gl->addWidget(Image_box);
    lay->addWidget(group, 1);

    // Four panels that nothing fills.
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    for (int w : {50, 50, 200, 500}) {
        auto* panel = new QLabel(StatusBar);
        panel->setFixedWidth(w);
        StatusBar->addWidget(panel);
    }
    lay->addWidget(StatusBar);
    // Sets the folder and makes no tiles; those wait for the first showEvent.
    FormCreate();
}

TImgPrintBox::~TImgPrintBox() = default;

// Returns an empty string when no folder is set, before any path is built, so a missing
// examination does not turn into a path under the save directory.
QString TImgPrintBox::StudyFolder() const {
    const QString sub = ExamInHand().Folder();
    if (sub.trimmed().isEmpty())
        return QString();
    return StudyFolderPath(stationValues().TSavePath.local, sub);
}

void TImgPrintBox::FormCreate() {
    lstimg.Directory = StudyFolder();
}

// Deletes the tiles at once, so it must not run from inside a tile's own signal. The new tiles
// start unmarked: print marks do not survive a rebuild.
void TImgPrintBox::rebuildTiles() {
    qDeleteAll(m_tiles);
    m_tiles.clear();
    lstimg.Directory = StudyFolder();
    lstimg.Items = PrintBoxPictureNames(lstimg.Directory);
    // The folder these tiles belong to. showEvent and TBItem1Click compare it with StudyFolder()
    // to notice a change of examination.
    m_tilesFolder = lstimg.Directory;
    m_built = true;
    // The enlarged view on hover, as the main window's tiles show it.
    const MainSettings& s = mainSettings();
    const TileHoverSettings hover{s.DynamicsViewFormUsed,  s.DynamicsViewFormUseStaticPostion,
                                  s.DynamicsViewFormLeft,  s.DynamicsViewFormTop,
                                  s.DynamicsViewFormWidth, s.DynamicsViewFormHeight};
    for (int i = 0; i < lstimg.Items.size(); ++i) {
        const QString file = QDir(lstimg.Directory).filePath(lstimg.Items[i]);
        auto* t = new TIMagePanelRVN(m_canvas);
        t->setObjectName(QStringLiteral("PrintBoxTile%1").arg(i));
        t->resize(kTileSize, kTileSize);
        // The position in lstimg.Items; SaveSelectImg reads it back as the picture's number on the
        // sheet.
        t->setProperty("Tag", i);
        t->setToolTip(PrintBoxHint(i));
        t->setAccessibleName(PrintBoxHint(i));
        t->ShowPictureFile(file);
        t->setImagepath(file);
        t->setCaption(PrintBoxCaption(lstimg.Items[i]));
        t->setShowCaption(true);
        t->setPrint(false);
        ApplyHoverSettings(t, hover);
        connect(t, &TIMagePanelRVN::onclick, this, &TImgPrintBox::TogglePrintMark);
        m_tiles << t;
    }
    // Placed before they are shown, so they do not appear piled up in the corner. Children added
    // to a visible parent stay hidden until show() is called.
    layoutTiles();
    for (TIMagePanelRVN* t : m_tiles)
        t->show();
}

void TImgPrintBox::layoutTiles() {
    // The outer width, which does not change when the vertical scroll bar appears, so the bar
    // cannot alter the number of columns.
    const int width = Image_box->width();
    const int columns = StripGridColumns(width);
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->move(StripTilePosition(i, false, width));
    // Rounds up: 15 tiles in 7 columns give (15 + 6) / 7 = 3 rows, and no tiles give 0.
    const int rows = (int(m_tiles.size()) + columns - 1) / columns;
    // The last column may be cut by the box; the canvas keeps it reachable by scrolling.
    const int used =
        m_tiles.isEmpty() ? 0 : (std::min(int(m_tiles.size()), columns) - 1) * kTilePitch + kTileSize;
    m_canvas->resize(std::max(Image_box->viewport()->width(), used), rows * kTilePitch);
}

void TImgPrintBox::TBItem2Click() {
    rebuildTiles();
}

void TImgPrintBox::TogglePrintMark(TIMagePanelRVN* tile) {
    if (tile)
        tile->setPrint(!tile->print());
}

// Collects in tile order, not in the order of the clicks. An empty selection is passed on as well;
// the result and message of WritePictureSheet are handed back unchanged.
bool TImgPrintBox::SaveSelectImg(QString* error) {
    QList<SheetPicture> marked;
    for (const TIMagePanelRVN* t : m_tiles)
        if (t->print())
            marked.append({t->property("Tag").toInt(), t->PictureFile(), t->Picture()});
    return WritePictureSheet(PictureSheetFolder(), marked, error);
}

bool TImgPrintBox::TBItem1Click() {
    // Turns away a second print while one is still under way, for instance behind a message.
    if (m_printing)
        return false;
    m_printing = true;
    // Clears the flag on whichever return is taken; a flag left set would block later prints.
    const auto done = qScopeGuard([this] { m_printing = false; });
    const QString format = Cbx_rptFmt->currentText();
    const QString templateFile = PictureSheetTemplate(format);
    if (format.isEmpty() || templateFile.isEmpty()) {
        sd::ShowMessage(QStringLiteral("请选择打印格式"), this);
        return false;
    }
    if (!QFileInfo(templateFile).isFile()) {
        sd::ShowMessage(QStringLiteral("打印格式文件: ") + QDir::toNativeSeparators(templateFile) +
                            QStringLiteral(" 不存在"),
                        this);
        return false;
    }
    // The sheet prints the name of the examination in hand: its pictures must be that examination's.
    if (StudyFolder() != m_tilesFolder) {
        // Rebuilding discards the marks, which belonged to the other examination's pictures, so
        // the print stops here and the operator has to choose again.
        rebuildTiles();
        sd::ShowWarning(QStringLiteral("当前检查已更换，图片已重新载入，请重新选择要打印的图片。"),
                        QStringLiteral("图像打印"), this);
        return false;
    }
    Trepform* f = repform();
    if (!f)
        return false;
    // The template is read before anything is written, so a broken one leaves the sheet folder as it was.
    rpt::Template check;
    QString e;
    // The loaded template is used as a test and then dropped; OpenPictureSheet gets the file's
    // path.
    if (!rpt::LoadTemplate(templateFile, check, &e)) {
        sd::ShowError(e, QStringLiteral("图像打印"), this);
        return false;
    }
    if (!SaveSelectImg(&e)) {
        sd::ShowError(e, QStringLiteral("图像打印"), this);
        return false;
    }
    // Comes after SaveSelectImg, so the marked pictures are already in the sheet folder when the
    // preview opens the template.
    if (!f->OpenPictureSheet(templateFile, &e)) {
        sd::ShowError(e, QStringLiteral("图像打印"), this);
        return false;
    }
    ShowModalNow(f);
    return true;
}

void TImgPrintBox::ShowModal() {
    ShowModalNow(this);
}

// m_built forces the first build even when no examination is in hand and both folder names are
// empty.
void TImgPrintBox::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Tiles of another examination would print under this one's name; pictures added or removed
    // since the last showing make the tiles anew, and a picture saved meanwhile (edited in the
    // image editor) is read again, so the box shows and prints what is on disk.
    if (!m_built || StudyFolder() != m_tilesFolder || PrintBoxPictureNames(m_tilesFolder) != lstimg.Items)
        rebuildTiles();
    else
        for (TIMagePanelRVN* t : m_tiles)
            t->RefreshFromFile();
}

// Passes the event on to QDialog's filter after the layout, so the scroll area still handles its
// own resize.
bool TImgPrintBox::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Image_box && e->type() == QEvent::Resize)
        layoutTiles();
    return QDialog::eventFilter(watched, e);
}

// The owner matters when the box is made; while that box exists, another owner passed here has no
// effect.
TImgPrintBox* ImgPrintBox(QWidget* owner) {
    if (!g_box) {
        // A window of its own: the main window has a control of the name Image_box too.
        g_box = new TImgPrintBox;
        KeepWithOwner(g_box, owner);
    }
    return g_box;
}

void ShowImgPrintBox(QWidget* owner) {
    ImgPrintBox(owner)->ShowModal();
}
