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

class TIMagePanelRVN : public QWidget {
    Q_OBJECT
public:
    explicit TIMagePanelRVN(QWidget* parent = nullptr);
    ~TIMagePanelRVN() override;

    // The picture (a copy is kept); a null image empties the tile. scaled, when given, is the
    // picture already scaled to the place it takes in the tile (saves scaling a large picture).
    void setPicture(const QImage& picture, const QImage& scaled = QImage());
    const QImage& Picture() const { return m_picture; }
    bool HasPicture() const { return !m_picture.isNull(); }
    // The picture as last drawn (or as given to setPicture); null before.
    QPixmap scaledPicture() const { return m_scaled; }
    // Loads the file as the picture; false (and the tile emptied) when it cannot be read.
    bool LoadPicture(const QString& file);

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
    QImage m_picture;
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
