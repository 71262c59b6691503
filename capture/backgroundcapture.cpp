/*
 * Collects stills in a holding folder and shows them as numbered tiles, which can be marked,
 * deleted or copied into an examination. BackgroundStore deals only with files, while the form
 * owns the tiles and reaches the rest of the program through the host's callbacks. A capture runs
 * from CaptureOne through Take, where the grab fills the shared work file and the cropped result
 * lands in the store, and ends as a new tile. The folder is the lasting state: Reload rebuilds the
 * tiles from it, and a tile's print flag is its selection mark, lost with each rebuild.
 */
#include "capture/backgroundcapture.h"
#include "core/windowmanners.h"

#include "capture/capturefiles.h"
#include "capture/imagepanelrvn.h"
#include "capture/stillfiles.h"
#include "core/daylog.h"
#include "platform/seams.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

// Also true when the folder already exists. Take calls it before each grab, so a folder removed
// meanwhile is made again.
bool BackgroundStore::EnsureFolder() const {
    return QDir().mkpath(m_folder);
}

QStringList BackgroundStore::Files() const {
    QStringList out;
    QDirIterator it(m_folder, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    // Names carry the time, so the name order is the capture order.
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        // Compares whole paths, so files in subfolders sort by their folder first. Within one
        // second the plain name comes before its "_2" twin, because "." sorts before "_".
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return out;
}

QString BackgroundStore::Take(int held, const std::function<bool()>& grab, const CropRectangle& crop,
                              const QString& stamp, bool stampOn, const QString& prefix,
                              QString* error) const {
    // Tested before the grab, so a full store leaves the work file alone. With a capacity of 50,
    // held 49 passes and 50 is refused. The count is the caller's; the folder is not counted here.
    if (held >= m_capacity) {
        *error = QStringLiteral("后图像采集已满");
        return QString();
    }
    if (!EnsureFolder()) {
        *error = QStringLiteral("临时存储文件夹无法建立: ") + m_folder;
        return QString();
    }
    // A still file left by an earlier grab must never pass for this one.
    if (!grab || !grab()) {
        *error = QStringLiteral("没有采集到图像");
        return QString();
    }
    // The time in the name is read after the grab, while the caller read the stamp text before it,
    // so the two can differ by as long as the grab took.
    const QString file = UniqueStillPath(m_folder, prefix, StillTimeStamp(sd::Now()), QString());
    QString why;
    // On failure both texts go in through a single arg call, so a "%2" inside the path is not
    // taken for a marker.
    if (!SaveCroppedStill(CaptureFiles::StillWorkFile(), crop, stamp, stampOn, file, &why)) {
        *error = QStringLiteral("图像保存失败：%1\n%2").arg(file, why);
        return QString();
    }
    return file;
}

QStringList BackgroundStore::MoveToExam(const QStringList& files, const QString& examFolder,
                                        QStringList* errors) {
    QStringList copied;
    // Without the folder no file is tried, and the whole call yields one error.
    if (!QDir().mkpath(examFolder)) {
        *errors << QStringLiteral("检查文件夹无法建立: ") + examFolder;
        return copied;
    }
    for (const QString& f : files) {
        // Only the file name is kept: a still from a subfolder of the store lands directly in
        // examFolder.
        const QString target = QDir(examFolder).filePath(QFileInfo(f).fileName());
        // QFile::copy refuses an existing target, so without this test a repeated move would be
        // reported as a failure. A skipped file appears in neither list.
        if (QFileInfo::exists(target))
            continue; // already moved once: the examination keeps its file
        // The store's own file stays where it is; only DeleteSelected and ClearAll remove it.
        if (QFile::copy(f, target))
            copied << target;
        else
            *errors << QStringLiteral("复制失败: ") + f;
    }
    return copied;
}

// Builds the window without tiles; they are first loaded by showEvent.
TCapHouTaiForm::TCapHouTaiForm(BackgroundStore store, BackgroundCaptureHost host, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_store(std::move(store)), m_host(std::move(host)) {
    setObjectName(QStringLiteral("TCapHouTaiForm"));
    setWindowTitle(QStringLiteral("后台采集---临时存储"));
    setModal(false);
    resize(760, 560);
    // Only logged here, as the window is still usable: Take tries again and reports the failure to
    // the operator.
    if (!m_store.EnsureFolder())
        DayLogWrite(QStringLiteral("后台采集: 临时存储文件夹无法建立 ") + m_store.Folder());

    auto* bar = new QToolBar;
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto add = [this, bar](const char* name, const char* text, auto slot) {
        QAction* a = bar->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromUtf8(name));
        connect(a, &QAction::triggered, this, slot);
    };
    add("Act_Reload", "重新载入", [this] { Reload(); });
    // The question is asked here and not in ClearAll, which deletes at once; another caller must
    // ask for itself.
    add("Act_Clear", "清空", [this] {
        if (sd::prompts().message(this, QMessageBox::Question, QStringLiteral("清空临时图片"),
                                  QStringLiteral("  清空后的临时图片不可恢复，直的要清空吗?"),
                                  QMessageBox::Ok | QMessageBox::Cancel,
                                  QMessageBox::Cancel) == QMessageBox::Ok)
            ClearAll();
    });
    bar->addSeparator();
    add("Act_SelectAll", "全选", [this] { SelectAll(true); });
    add("Act_SelectNone", "全不选", [this] { SelectAll(false); });
    bar->addSeparator();
    add("Act_DeleteSelected", "删除所选", [this] { DeleteSelected(); });
    bar->addSeparator();
    add("Act_MoveToExam", "移到前台", [this] { MoveToForeground(); });
    bar->addSeparator();
    add("Act_Capture", "后台采集", [this] { CaptureOne(); });
    // Kept on top of the main window, the window closes from itself too (and by Escape); the
    // store stays for the next showing.
    bar->addSeparator();
    add("Act_Close", "关闭", [this] { close(); });
    GiveWayOut(this);

    m_marquee = new QLabel(QStringLiteral("注意，进入后台采集状态，请小心操作，以防出错!"));
    m_marquee->setObjectName(QStringLiteral("Marquee"));
    m_marquee->setStyleSheet(QStringLiteral("color:red;font-weight:bold"));
    m_marqueeTimer = new QTimer(this);
    m_marqueeTimer->setInterval(200);
    // Moves the first character to the end, "ABC" becoming "BCA", five times a second. The timer
    // is started by showEvent.
    connect(m_marqueeTimer, &QTimer::timeout, this, [this] {
        const QString t = m_marquee->text();
        m_marquee->setText(t.mid(1) + t.left(1));
    });

    auto* group = new QGroupBox(QStringLiteral("后台图片"));
    auto* gl = new QVBoxLayout(group);
    m_box = new QScrollArea;
    m_box->setObjectName(QStringLiteral("HTImage_box"));
    m_grid = new QWidget;
    m_box->setWidget(m_grid);
    // The grid's size is set by placeTile, placeAll and Reload; a resizable widget would be fitted
    // to the viewport instead.
    m_box->setWidgetResizable(false);
    gl->addWidget(m_box);

    m_status = new QStatusBar;
    m_status->setSizeGripEnabled(false);
    m_statusText = new QLabel;
    m_statusText->setObjectName(QStringLiteral("StatusPanel0"));
    m_status->addWidget(m_statusText, 1);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setValue(0);

    // Installed on the window, this layout makes the widgets created above without a parent its
    // children, so they are freed with it.
    auto* all = new QVBoxLayout(this);
    all->addWidget(bar);
    all->addWidget(m_marquee);
    all->addWidget(group, 1);
    all->addWidget(m_progress);
    all->addWidget(m_status);
}

TCapHouTaiForm::~TCapHouTaiForm() {
    freeTiles();
}

// Any marks are dropped on each showing, since Reload builds new tiles.
void TCapHouTaiForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    m_marqueeTimer->start();
    Reload();
}

// The number of columns depends on the width, so every tile may have to move.
void TCapHouTaiForm::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    placeAll();
}

// Clearing the list right after the deletion leaves no dangling pointers in it. Pointers taken
// from Tiles() earlier are invalid from here on.
void TCapHouTaiForm::freeTiles() {
    qDeleteAll(m_tiles);
    m_tiles.clear();
}

// Puts the tile at its zero-based index, filling row by row: with 4 columns, index 9 is row 2,
// column 1. The column count must be at least 1, as index is divided by it.
void TCapHouTaiForm::placeTile(TIMagePanelRVN* tile, int index) {
    const int boxWidth = m_box->viewport()->width();
    const int columns = StripGridColumns(boxWidth);
    const int row = index / columns;
    const int column = index % columns;
    const QPoint at = StripTilePosition(index, false, boxWidth);
    const int bottom = at.y() + kTilePitch;
    // The height only grows here, so callers that need a smaller grid shrink it first.
    if (m_grid->height() < bottom || m_grid->width() != columns * kTilePitch)
        m_grid->resize(columns * kTilePitch, std::max(bottom, m_grid->height()));
    tile->setGeometry(at.x(), at.y(), kTileSize, kTileSize);
    // Rewritten for each tile, so after a full layout it describes the last one.
    m_statusText->setText(QStringLiteral("width=%1 幅/行=%2 ti行数=%3 mi列数=%4 top=%5")
                              .arg(boxWidth)
                              .arg(columns)
                              .arg(row)
                              .arg(column)
                              .arg(at.y()));
}

void TCapHouTaiForm::placeAll() {
    // Guards against a resize that arrives before the constructor has made the scroll area.
    if (!m_box)
        return;
    // Shrinking the grid below can pull the scroll bar back, so its position is saved here and
    // restored at the end, limited to the new range.
    const int keep = m_box->verticalScrollBar()->value();
    // Back to one row, because placeTile never lowers the height; otherwise a widened window would
    // keep empty space below the tiles.
    m_grid->resize(StripGridColumns(m_box->viewport()->width()) * kTilePitch, kTilePitch);
    for (int i = 0; i < m_tiles.size(); ++i)
        placeTile(m_tiles[i], i);
    m_box->verticalScrollBar()->setValue(keep);
}

TIMagePanelRVN* TCapHouTaiForm::addTile(int index, const QString& file) {
    auto* tile = new TIMagePanelRVN(m_grid);
    tile->setObjectName(QStringLiteral("HTTile%1").arg(index));
    tile->setParentColor(false);
    tile->setPrint(false);
    tile->setProperty("Tag", index);
    // People count from 1: the tile at index 0 is labelled "1".
    tile->setToolTip(QStringLiteral("第 %1 幅").arg(index + 1));
    tile->setCaption(QString::number(index + 1));
    // A click flips the mark that DeleteSelected and MoveToForeground read.
    connect(tile, &TIMagePanelRVN::onclick, this, [](TIMagePanelRVN* t) { t->setPrint(!t->print()); });
    if (!file.isEmpty()) {
        tile->LoadPicture(file);
        tile->setImagepath(file);
    }
    m_tiles << tile;
    placeTile(tile, index);
    // A child added to a parent already on screen stays hidden until it is shown.
    tile->show();
    return tile;
}

void TCapHouTaiForm::Reload() {
    freeTiles();
    const QStringList files = m_store.Files();
    // The store may hold more than the capacity (files copied in by hand, a lowered capacity):
    // every file is shown; only new stills are refused while the store is full.
    m_progress->setRange(0, std::max(0, int(files.size()) - 1));
    // Starts again at one row, as in placeAll, so that deleted stills leave no empty space to
    // scroll through.
    m_grid->resize(StripGridColumns(m_box->viewport()->width()) * kTilePitch, kTilePitch);
    for (int i = 0; i < files.size(); ++i) {
        m_progress->setValue(i);
        addTile(i, files[i]);
    }
    m_progress->setValue(0);
}

void TCapHouTaiForm::SelectAll(bool on) {
    for (TIMagePanelRVN* t : m_tiles)
        t->setPrint(on);
}

// A file already gone is no failure. One that cannot be removed is logged and comes back as an
// unmarked tile, since Reload finds it in the folder.
void TCapHouTaiForm::DeleteSelected() {
    for (TIMagePanelRVN* t : m_tiles)
        if (t->print() && QFileInfo::exists(t->imagepath()) && !QFile::remove(t->imagepath()))
            DayLogWrite(QStringLiteral("后台采集: 无法删除 ") + t->imagepath());
    Reload();
}

// Goes by the tiles, not the folder: a file that arrived after the last Reload survives and now
// gets its tile.
void TCapHouTaiForm::ClearAll() {
    for (TIMagePanelRVN* t : m_tiles)
        if (QFileInfo::exists(t->imagepath()) && !QFile::remove(t->imagepath()))
            DayLogWrite(QStringLiteral("后台采集: 无法删除 ") + t->imagepath());
    Reload();
}

// Marks, refusal and examination folder are checked in that order before anything is copied; a
// failed check leaves the window open with its marks. An unset MoveRefusal counts as no objection.
bool TCapHouTaiForm::MoveToForeground() {
    QStringList marked;
    for (TIMagePanelRVN* t : m_tiles)
        if (t->print())
            marked << t->imagepath();
    if (marked.isEmpty()) {
        sd::ShowMessage(QStringLiteral("没有选择图像!"), this);
        return false;
    }
    if (const QString refusal = m_host.MoveRefusal ? m_host.MoveRefusal() : QString(); !refusal.isEmpty()) {
        sd::ShowWarning(refusal, windowTitle(), this);
        return false;
    }
    const QString exam = m_host.ExamFolder ? m_host.ExamFolder() : QString();
    // Without an examination folder the stills would land in the image root.
    if (exam.isEmpty()) {
        sd::ShowWarning(QStringLiteral("当前检查没有有效的图像文件夹"), windowTitle(), this);
        return false;
    }
    m_progress->setRange(0, int(marked.size()));
    QStringList errors;
    QStringList copied;
    // One file per call lets the progress bar advance. If the folder cannot be made, each marked
    // still therefore adds its own error line.
    for (int i = 0; i < marked.size(); ++i) {
        copied << BackgroundStore::MoveToExam({marked[i]}, exam, &errors);
        m_progress->setValue(i + 1);
    }
    m_progress->setValue(0);
    // Moved stills reach the file service as captured ones do.
    const QString sub = m_host.StudyFolder ? m_host.StudyFolder() : QString();
    // Only files copied just now are sent; those the examination already held are not uploaded
    // again.
    if (m_host.Upload)
        for (const QString& f : copied)
            m_host.Upload(sub, f);
    for (const QString& e : errors)
        DayLogWrite(QStringLiteral("后台采集: ") + e);
    if (!errors.isEmpty())
        sd::ShowWarning(errors.join(QLatin1Char('\n')), windowTitle(), this);
    if (m_host.ReloadStrip)
        m_host.ReloadStrip();
    close();
    // The window closes even after errors. The result is also false when each marked still was
    // already in the examination.
    return !copied.isEmpty();
}

bool TCapHouTaiForm::CaptureOne() {
    // A second trigger while the grab runs is refused, never re-entered.
    if (m_busy)
        return false;
    // Held only around Take. An early return added before the reset would leave it set and block
    // later captures.
    m_busy = true;
    QString error;
    // The number of tiles serves as the held count, so files put into the folder since the last
    // Reload are not counted.
    const QString file =
        m_store.Take(int(m_tiles.size()), m_host.Grab, m_host.Crop ? m_host.Crop() : CropRectangle(),
                     sd::Now().toString(QStringLiteral("hh:mm:ss")), m_host.StampOn && m_host.StampOn(),
                     m_host.Prefix ? m_host.Prefix() : QString(), &error);
    m_busy = false;
    if (file.isEmpty()) {
        // Matched against the exact text Take sets for a full store, so both must be changed
        // together; otherwise a full store would be logged and shown as a warning.
        if (error == QStringLiteral("后图像采集已满"))
            sd::ShowMessage(error, this);
        else {
            DayLogWrite(QStringLiteral("后台采集: ") + error);
            sd::ShowWarning(error, windowTitle(), this);
        }
        return false;
    }
    // Goes to the end of the grid without a rebuild, which keeps the existing marks. The next
    // Reload puts it in path order.
    addTile(int(m_tiles.size()), file);
    return true;
}
