// The image strip: one tile per still of the examination being worked on, in one row or in a grid,
// rebuilt from the examination folder and grown at its end by each new still. It keeps the tile
// last clicked or right-pressed, marks tiles for printing and deleting, exchanges tiles dropped on
// each other and offers the tile menu; what the menu opens elsewhere (viewer, editor, print program)
// is asked for through signals.
#pragma once

#include "capture/imagepanelrvn.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QVector>

// The hover zoom settings of [动态放大], applied to the tiles the reload and the capture create.
struct TileHoverSettings {
    bool used = false;
    bool staticPosition = false;
    int left = 0;
    int top = 0;
    int width = 400;
    int height = 300;
};
// Gives tile the enlarged view on hover that the settings describe.
void ApplyHoverSettings(TIMagePanelRVN* tile, const TileHoverSettings& s);

// The tile last clicked or right-pressed; kept after that tile is freed.
struct StripSelection {
    QString SelectedTileName;
    QString SelectedTilePath;
    int SelectedTileIndex = -1;
    bool SelectedTileIsPrint = false;
};

// The most tiles that may carry a print mark.
constexpr int kMaxPrintMarks = 16;

class TImageStrip : public QObject {
    Q_OBJECT
public:
    // oneRow is ImageBox_Left, grid is Image_box; both keep their content widgets. capacity is
    // StillCapacity ([Capcount] count).
    TImageStrip(QScrollArea* oneRow, QScrollArea* grid, int capacity, QObject* parent = nullptr);
    ~TImageStrip() override;

    void setHoverSettings(const TileHoverSettings& s) { m_hover = s; }
    void setStatusPane(QLabel* pane) { m_status = pane; }
    void setPreview(QLabel* preview) { m_preview = preview; }
    void setProgressBar(QProgressBar* bar) { m_progress = bar; }
    // The tile menu Eimageboxpopmenu; the strip fills in its items (keeping those already there).
    void setMenu(QMenu* menu);
    // Where print tiles (PrtImg1..16) and their caption boxes (CbxBZ1..16) are found by name.
    void setPrintTileRoot(QWidget* root) { m_printRoot = root; }

    QVector<TIMagePanelRVN*> StripTiles; // StillCapacity places
    int StripTileCount = 0;
    int StillCapacity() const { return int(StripTiles.size()); }
    bool StripInOneRow = true;
    StripSelection Selection;

    // LoadStudyThumbnails: the tiles of folder (ListStripStills order), at most StillCapacity; the
    // files left out are counted in the result's second value and told to the operator.
    struct ReloadResult {
        int placed = 0;
        int leftOut = 0;
    };
    ReloadResult LoadStudyThumbnails(const QString& folder);
    // Frees every tile; StripTileCount 0; the row scrolled back to its start. The print tiles are
    // the record's and stay as they are.
    void ClearThumbnails();
    // Re-places every tile for the arrangement (true: one row, false: grid).
    void LayoutStrip(bool oneRow);

    // A captured still at the end: tile with caption, hover settings and the preview. nullptr
    // when the strip is full.
    // pictureSize and thumbnail, when given, are the saved picture's size and its tile-sized copy
    // (else the file is read).
    TIMagePanelRVN* AppendCapturedStill(const QString& file, const QString& caption,
                                        const QSize& pictureSize = QSize(),
                                        const QImage& thumbnail = QImage());
    // A still of the external capture program ("cped^" + path); false when the strip is full
    // ("图像采集已满" shown).
    bool AddExternalStill(const QString& path);
    // An imported picture: copied into the examination folder under a name of its own (prefix and
    // the time, unique), shown and uploaded. False when the strip is full or the copy failed.
    bool AddImportedStill(const QString& path, const QString& localRoot, const QString& studyFolder,
                          const QString& prefix);

    // The files the strip shows, in tile order.
    QStringList Files() const;
    // The strip tile showing path (nullptr when none).
    TIMagePanelRVN* TileForPath(const QString& path) const;
    // Reloads the picture of every strip tile showing path; false when none does.
    bool ReloadTile(const QString& path);
    // After the image editor saved: the selected tile (print tile by name, else strip tile by index)
    // reloads its picture from SelectedTilePath.
    void ReloadSelectedTile();
    // The selected tile: a print tile by name when SelectedTileIsPrint, else the strip tile by index.
    TIMagePanelRVN* SelectedTile() const;
    // Number of strip tiles marked for printing.
    int MarkedPrintCount() const;

    // SelectTile: the tile becomes the selection (logged).
    void SelectTile(TIMagePanelRVN* tile, bool isPrint = false);
    // ToggleTilePrintMark: a click on a strip tile. Above 16 marks the mark is taken back with a warning.
    void ToggleTilePrintMark(TIMagePanelRVN* tile);
    // "删除图片" and "还原删除的图片" on the selection. Nothing is removed from the folder here: a strip
    // tile shows the recycle picture and is told as stillMarked, a print tile is emptied and told as
    // printTileEmptied; the record's save removes the files.
    void DeleteSelected();
    void RestoreSelected();
    // The tiles showing a still the record has marked for deletion show it so (after a reload).
    void ShowMarkedForDeletion(const QStringList& files);
    // "图片另存为": the selected tile's picture to a file the operator chooses.
    void SaveSelectedAs(QWidget* parent);
    // At save: the stills the record marked are deleted here and on the file service, and their
    // tiles lose the mark. Stops at the first file that cannot be deleted; returns the files left.
    QStringList DeleteStills(const QStringList& files, const QString& studyFolder);
    // A tile dropped on a strip tile: the two exchange picture, path and caption.
    void DropOnStripTile(TIMagePanelRVN* target, TIMagePanelRVN* source);

    QAction* actViewLarge = nullptr;    // "放大查看图片"
    QAction* actSaveAs = nullptr;       // "图片另存为"
    QAction* actDelete = nullptr;       // "删除图片"
    QAction* actRestore = nullptr;      // "还原删除的图片"
    QAction* actEditor = nullptr;       // "图像处理"
    QAction* actPrintProgram = nullptr; // "打印图片"

Q_SIGNALS:
    // A tile was added or the strip was cleared or reloaded.
    void countChanged(int count);
    // The record changed through the strip (two strip tiles exchanged).
    void recordChanged();
    // "删除图片" marked a still for deletion at the save, or "还原删除的图片" took the mark back.
    void stillMarked(const QString& file, bool deleted);
    // "删除图片" emptied print tile n (1 to 16): its report picture goes at the save.
    void printTileEmptied(int n);
    void printMarksChanged(int count);
    // A strip tile was double-clicked (picked for printing).
    void tilePicked(TIMagePanelRVN* tile);
    // A strip tile was dropped on a tile that is not in the strip (a print tile).
    void droppedOutside(TIMagePanelRVN* target, TIMagePanelRVN* source);
    // The tile menu's openers; ViewerImagePath is set before viewerRequested.
    void viewerRequested(const QString& path);
    void editorRequested(const QString& path);
    void printProgramRequested(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TIMagePanelRVN* makeTile(int index, const QString& file, bool hover, const QSize& pictureSize = QSize(),
                             const QImage& thumbnail = QImage());
    // A new tile at the end: counted, the box grown and scrolled to it, the preview shown.
    TIMagePanelRVN* appendTile(const QString& file, bool hover, const QSize& pictureSize = QSize(),
                               const QImage& thumbnail = QImage());
    // "图像采集已满" when the strip holds StillCapacity tiles.
    bool refuseWhenFull() const;
    void place(TIMagePanelRVN* tile, int index, bool oneRow, bool writeStatus);
    void resizeContent();
    void scrollToTile(int index);
    void showPreview(const TIMagePanelRVN* tile);
    void connectTile(TIMagePanelRVN* tile);
    QWidget* content(bool oneRow) const;
    bool isStripTile(const TIMagePanelRVN* tile) const;
    void startDrag(TIMagePanelRVN* tile);
    void dropGridFilter();

    QPointer<QScrollArea> m_row;
    QPointer<QScrollArea> m_grid;
    // The grid's viewport, watched for drags. Kept apart so that an event the viewport gets while
    // the grid is being destroyed never calls into the half-destroyed grid.
    QPointer<QWidget> m_gridViewport;
    QPointer<QLabel> m_status;
    QString m_gridStatus; // the last placement text the grid wrote into m_status
    QPointer<QLabel> m_preview;
    QPointer<QProgressBar> m_progress;
    QPointer<QMenu> m_menu;
    QPointer<QWidget> m_printRoot;
    TileHoverSettings m_hover;
};

// Drags tile (a strip or a print tile) to another tile of the program; returns when it was dropped.
void StartTileDrag(TIMagePanelRVN* tile);

// The recycle picture a deleted tile shows until save.
QString RecyclePicturePath();
