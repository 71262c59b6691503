// The tile of one captured picture: the picture fitted by its orientation, an optional caption line,
// a 3-pixel frame that shows the print mark, a deleted flag, the path of the file the picture came
// from and a hover window that shows the picture enlarged. The tile knows nothing of examinations
// or files; its owners load the picture, set the path and caption and connect to its signals.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;

// The hover window (caption "图像动态放大"), one per tile, hidden between hovers.
class TImgFDFrm : public QWidget {
    Q_OBJECT
public:
    explicit TImgFDFrm(QWidget* owner);
    void setPicture(const QImage& picture);
    // Lets go of the picture between hovers, and of the window's own resources while it is hidden.
    void clearPicture();
    QLabel* FdImg = nullptr;
};

// The path handed to the full-screen viewer and the image print program by whoever opens them.
QString& ViewerImagePath();

// Where a picture of the given size is drawn in a tile: landscape fills the width, portrait the
// height, square the whole tile; centred, halves rounded to even. An empty size fills the tile.
QRect TilePictureRect(const QSize& tile, const QSize& picture);
// The hover window's top-left beside the cursor (not at the fixed place): 10 pixels up and left of
// the cursor by the window's size (the vertical distance takes the width and the horizontal one the
// height); a left of 0 or less becomes 0 and the window moves a further 100 pixels up.
QPoint HoverWindowPosition(const QPoint& cursor, int width, int height);
// The size of the copy a tile of the given size keeps of a picture it reads from a file: the picture
// fitted into a square as large as the tile's larger side, at least 137, never above the picture's
// own size.
QSize KeptPictureSize(const QSize& tile, const QSize& picture);
// Reads file scaled to size (the reader scales while decoding where the format allows); *whole, when
// given, receives the picture's own size. A null image when the file cannot be read.
QImage ReadPictureAt(const QString& file, const QSize& size, QSize* whole = nullptr);

class TIMagePanelRVN : public QWidget {
    Q_OBJECT
public:
    explicit TIMagePanelRVN(QWidget* parent = nullptr);
    ~TIMagePanelRVN() override;

    // The picture, held whole (for a picture no file keeps, such as an import's temporary file); a
    // null image empties the tile. scaled, when given, is the picture already scaled to the place it
    // takes in the tile (saves scaling a large picture).
    void setPicture(const QImage& picture, const QImage& scaled = QImage());
    // The whole picture at full size: the one held, else read again from the file it came from. When
    // that file can no longer be read, the smaller copy the tile keeps (the tile still shows it).
    QImage Picture() const;
    bool HasPicture() const { return !m_size.isEmpty(); }
    // The whole picture's size (empty for an empty tile).
    QSize PictureSize() const { return m_size; }
    // What the tile draws from: the whole picture when held, else its copy at about tile size.
    QImage DisplayPicture() const { return m_whole.isNull() ? m_kept : m_whole; }
    // The picture as last drawn (or as given to setPicture); null before.
    QPixmap scaledPicture() const { return m_scaled; }
    // Loads the file as the picture, held whole; false (and the tile emptied) when it cannot be read.
    bool LoadPicture(const QString& file);
    // Shows the file: only a copy at the tile's size is kept and the whole picture is read from the
    // file again where it is needed. For files that stay where they are (stills, report pictures);
    // false (and the tile emptied) when the file cannot be read.
    bool ShowPictureFile(const QString& file);
    // The same for a picture of pictureSize that was just written to file: thumbnail, its copy at
    // the tile's size, is kept; the whole picture is read from the file when needed.
    void ShowSavedPicture(const QString& file, const QSize& pictureSize, const QImage& thumbnail);
    // The picture shown was written to file: a tile that reads its picture from a file reads it from
    // this one from now on (its old file may be overwritten or deleted); a whole picture held stays.
    void PictureStoredIn(const QString& file);
    // The file the whole picture is read from (empty while it is held or the tile is empty).
    QString PictureFile() const { return m_source; }
    // Reads the picture again when its file was written since the tile read it (a still edited in the
    // image editor, a report picture rewritten); true when it did. A tile also does this by itself
    // whenever a picture file is saved through the whole-file helper. A file that is gone or cannot
    // be read leaves the picture shown.
    bool RefreshFromFile();

    // Everything the tile knows of its picture, to hand it to another tile without reading it whole.
    struct PictureData {
        QImage whole;
        QImage kept;
        QString file;
        QSize size;
        QByteArray fileVersion; // the file as it was when kept was read (see PictureFileVersion)
    };
    PictureData pictureData() const { return {m_whole, m_kept, m_source, m_size, m_sourceVersion}; }
    void setPictureData(const PictureData& d);

    bool print() const { return m_print; }
    // Takes effect on screen at once, not at the next paint.
    void setPrint(bool value);
    bool Delete() const { return m_delete; }
    void setDelete(bool value) { m_delete = value; }
    bool ParentColor() const { return m_parentColor; }
    void setParentColor(bool value);
    bool Transparent() const { return m_transparent; }
    void setTransparent(bool value);
    bool AutoSize() const { return m_autoSize; }
    void setAutoSize(bool value);
    QColor SideColor() const { return m_sideColor; }
    void setSideColor(const QColor& c) { m_sideColor = c; }
    // The tile's own colour, used when ParentColor is off.
    QColor Color() const { return m_color; }
    void setColor(const QColor& c);
    // The colour the tile is filled with (its parent's when ParentColor).
    QColor TileColor() const;

    QString Caption() const { return m_caption; }
    void setCaption(const QString& text);
    Qt::Alignment Alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment a);
    bool ShowCaption() const { return m_showCaption; }
    void setShowCaption(bool value) { m_showCaption = value; }
    QString imagepath() const { return m_imagepath; }
    void setImagepath(const QString& path) { m_imagepath = path; }
    QString TimeCaption() const { return m_timeCaption; }
    void setTimeCaption(const QString& text) { m_timeCaption = text; }

    int DynamicsViewFormLeft() const { return m_hoverLeft; }
    void setDynamicsViewFormLeft(int v) { m_hoverLeft = v; }
    int DynamicsViewFormTop() const { return m_hoverTop; }
    void setDynamicsViewFormTop(int v) { m_hoverTop = v; }
    int DynamicsViewFormWidth() const { return m_hoverWidth; }
    void setDynamicsViewFormWidth(int v) { m_hoverWidth = v; }
    int DynamicsViewFormHeight() const { return m_hoverHeight; }
    void setDynamicsViewFormHeight(int v) { m_hoverHeight = v; }
    bool DynamicsViewFormUseStaticPostion() const { return m_hoverStatic; }
    void setDynamicsViewFormUseStaticPostion(bool v) { m_hoverStatic = v; }
    bool DynamicsViewFormUsed() const { return m_hoverUsed; }
    void setDynamicsViewFormUsed(bool v) { m_hoverUsed = v; }

    // When flag: ParentColor on and repaint; otherwise nothing.
    void ChangeframeColor(QObject* sender, bool flag);

    TImgFDFrm* hoverWindow() const { return m_hover; }
    // The mouse entered at the global cursor position (also reached by the enter event).
    void showHover(const QPoint& cursor);
    void hideHover();

Q_SIGNALS:
    void onclick(TIMagePanelRVN* tile);
    void doubleClicked(TIMagePanelRVN* tile);
    void mousePressed(TIMagePanelRVN* tile, Qt::MouseButton button);
    // A left-button move after a press, for owners that start a drag.
    void dragWanted(TIMagePanelRVN* tile);
    // Another tile was dropped on this one.
    void tileDropped(TIMagePanelRVN* target, TIMagePanelRVN* source);

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void pictureChanged();
    // The source to scale into target: the whole picture held, else the kept copy, read again from
    // the file first when the copy is smaller than target.
    QImage sourceFor(const QSize& target);
    // The picture for a hover window of the given size.
    QImage hoverPicture(const QSize& window) const;

    QImage m_whole;   // held only when no file stands for the picture
    QImage m_kept;    // the copy at about tile size of a picture read from m_source
    QString m_source; // the file the whole picture is read from
    QString m_sourceKey;        // m_source as the picture notices name it
    QByteArray m_sourceVersion; // m_source on disk when m_kept was read from it
    QSize m_size;     // the whole picture's size
    QPixmap m_scaled; // the picture at the size it was last drawn
    bool m_print = false;
    bool m_delete = false;
    bool m_parentColor = true;
    bool m_transparent = false;
    bool m_autoSize = false;
    QColor m_sideColor = Qt::blue;
    QColor m_color;
    QString m_caption;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    bool m_showCaption = true;
    QString m_imagepath;
    QString m_timeCaption;
    int m_hoverLeft = 0;
    int m_hoverTop = 0;
    int m_hoverWidth = 400;
    int m_hoverHeight = 300;
    bool m_hoverStatic = true;
    bool m_hoverUsed = true;
    QPointer<TImgFDFrm> m_hover;
    bool m_pressed = false;
    bool m_dragged = false;
};

// The drag payload of a tile dragged inside the program.
extern const char* const kTileMimeType;

// Which version of a file is on disk: device, inode, size and modification time. A whole-file save
// renames a new file over the old one, so every save gives a new version. Empty for a missing file.
QByteArray PictureFileVersion(const QString& file);

// The whole pictures of tiles (nullptr: a null image), the files read side by side.
QList<QImage> WholePictures(const QList<const TIMagePanelRVN*>& tiles);
// The whole picture a tile's data stands for, as Picture() gives it: the one held, else read from
// its file, else (the file unreadable) the smaller copy. Needs no tile, so any thread may call it.
QImage WholePicture(const TIMagePanelRVN::PictureData& d);
