/*
 * Draws a picture tile with caption and frame, shows an enlarged copy in a hover window and turns
 * mouse and drag events into signals. A tile holds either a whole image in memory or a reduced
 * copy (m_kept) with the file it came from. Pictures come in through setPictureData, which drops
 * the cached m_scaled; paintEvent fills that cache again at the drawn size. The hover window and
 * WholePicture go back to the file for more detail, and RefreshFromFile reads it anew when a save
 * notice names it.
 */
#include "capture/imagepanelrvn.h"

#include "core/picturenotice.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QEnterEvent>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <future>
#include <vector>

#include <sys/stat.h>

const char* const kTileMimeType = "application/x-scopedesk-tile";

QString& ViewerImagePath() {
    static QString path;
    return path;
}

TImgFDFrm::TImgFDFrm(QWidget* owner) : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("ImgFDFrm"));
    setWindowTitle(QStringLiteral("图像动态放大"));
    resize(505, 406);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    FdImg = new QLabel(this);
    FdImg->setObjectName(QStringLiteral("FdImg"));
    FdImg->setScaledContents(true);
    l->addWidget(FdImg);
}

void TImgFDFrm::setPicture(const QImage& picture) {
    FdImg->setPixmap(QPixmap::fromImage(picture));
}

// hideHover hides the window before calling this, because the native window is given up only while
// it is not visible.
void TImgFDFrm::clearPicture() {
    FdImg->clear();
    // A hidden window still holds its window-system window and a pixel buffer of its size; with a
    // window per tile they would add up. The next showing makes them again.
    if (!isVisible() && testAttribute(Qt::WA_WState_Created))
        destroy();
}

// The picture's shape alone picks the side to fill: landscape takes the full width, portrait the
// full height, and the other side follows from the ratio and is centred. A picture of 720 by 576
// in a tile of 200 by 200 has ratio 1.25, so height 160 at y 20.
QRect TilePictureRect(const QSize& tile, const QSize& picture) {
    const int W = tile.width();
    const int H = tile.height();
    // Without this a height of 0 would be a division by zero below.
    if (picture.width() == 0 || picture.height() == 0)
        return QRect(0, 0, W, H);
    const double r = double(picture.width()) / double(picture.height());
    if (r > 1) {
        const int h = int(std::nearbyint(W / r));
        return QRect(0, int(std::nearbyint((H - h) / 2.0)), W, h);
    }
    if (r < 1) {
        const int w = int(std::nearbyint(H * r));
        return QRect(int(std::nearbyint((W - w) / 2.0)), 0, w, H);
    }
    return QRect(0, 0, W, H);
}

QPoint HoverWindowPosition(const QPoint& cursor, int width, int height) {
    int top = cursor.y() - 10 - width;
    int left = cursor.x() - 10 - height;
    if (left <= 0) {
        left = 0;
        top -= 100;
    }
    return QPoint(left, top);
}

// Fits the picture into a square on the tile's longer side, at least 137, so small changes of the
// tile need no new read. A tile of 120 by 100 keeps 137 by 110 of a 720 by 576 picture. A picture
// no larger than that is kept whole, not enlarged.
QSize KeptPictureSize(const QSize& tile, const QSize& picture) {
    if (picture.isEmpty())
        return QSize();
    const int side = std::max({tile.width(), tile.height(), 137});
    const QSize fitted = TilePictureRect(QSize(side, side), picture).size();
    if (fitted.width() >= picture.width() || fitted.height() >= picture.height())
        return picture;
    // A very flat picture can round to no height: 4000 by 10 fits as 137 by 0 and becomes 137 by
    // 1.
    return fitted.expandedTo(QSize(1, 1));
}

// An invalid size reads the picture unscaled. The scaled size must be set before read(), so that a
// format able to do so can scale while decoding; whole receives the unscaled size.
QImage ReadPictureAt(const QString& file, const QSize& size, QSize* whole) {
    QImageReader reader(file);
    const QSize own = reader.size();
    if (whole)
        *whole = own;
    if (own.isValid() && size.isValid() && size != own)
        reader.setScaledSize(size);
    QImage img = reader.read();
    if (!own.isValid() && !img.isNull()) {
        // A format that tells its size only once read.
        if (whole)
            *whole = img.size();
        if (size.isValid() && img.size() != size)
            img = img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return img;
}

// Joins device, inode, size and modification time to the nanosecond, so both a rewrite in place
// and a replacement by renaming normally change the text. It is meant for comparing only; empty
// means the file could not be examined.
QByteArray PictureFileVersion(const QString& file) {
    struct stat st {};
    if (file.isEmpty() || ::stat(QFile::encodeName(file).constData(), &st) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino)) + ':' +
           QByteArray::number(qlonglong(st.st_size)) + ':' + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) +
           '.' + QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
}

// Each tile is read on a thread of its own and the results are collected in the order of the
// tiles, a null tile giving a null image. The tiles must not be changed or deleted until this
// returns, as the threads read their members.
QList<QImage> WholePictures(const QList<const TIMagePanelRVN*>& tiles) {
    std::vector<std::future<QImage>> reads;
    for (const TIMagePanelRVN* t : tiles)
        reads.push_back(std::async(std::launch::async, [t] { return t ? t->Picture() : QImage(); }));
    QList<QImage> out;
    for (auto& r : reads)
        out << r.get();
    return out;
}

TIMagePanelRVN::TIMagePanelRVN(QWidget* parent) : QWidget(parent) {
    m_color = palette().color(QPalette::Window);
    m_hover = new TImgFDFrm(this);
    m_hover->setGeometry(0, 0, m_hoverWidth, m_hoverHeight);
    m_hover->hide();
    setAcceptDrops(true);
    // Notices arrive for other files too; m_sourceKey is the tile's file in the form
    // PictureNoticePath gives, and is empty for a picture without a file.
    connect(&PictureNotices(), &PictureFileNotices::saved, this, [this](const QString& path) {
        if (!m_sourceKey.isEmpty() && path == m_sourceKey)
            RefreshFromFile();
    });
}

TIMagePanelRVN::~TIMagePanelRVN() {
    if (m_hover)
        m_hover->close();
}

void TIMagePanelRVN::setPicture(const QImage& picture, const QImage& scaled) {
    setPictureData({picture, QImage(), QString(), picture.size(), QByteArray()});
    // Must follow setPictureData, which clears m_scaled. paintEvent uses the given image only if
    // its size matches the drawn rectangle.
    m_scaled = scaled.isNull() ? QPixmap() : QPixmap::fromImage(scaled);
}

// A whole image wins over a reduced copy and drops the file, so later changes of that file no
// longer reach the tile. m_size is the full picture's size even when only the copy is held.
void TIMagePanelRVN::setPictureData(const PictureData& d) {
    m_whole = d.whole;
    m_kept = d.whole.isNull() ? d.kept : QImage();
    m_source = d.whole.isNull() ? d.file : QString();
    m_sourceKey = PictureNoticePath(m_source);
    // A copy handed over from another tile is as old as that tile's read of the file.
    m_sourceVersion = m_source.isEmpty() ? QByteArray()
                      : d.fileVersion.isEmpty() ? PictureFileVersion(m_source)
                                                : d.fileVersion;
    m_size = m_whole.isNull() && m_kept.isNull() ? QSize() : d.size;
    m_scaled = QPixmap();
    pictureChanged();
}

void TIMagePanelRVN::pictureChanged() {
    if (m_autoSize && HasPicture())
        resize(m_size);
    update();
}

// Prefers the image in memory, then the file, then the reduced copy, so the result can be smaller
// than the picture when the file cannot be read.
QImage WholePicture(const TIMagePanelRVN::PictureData& d) {
    if (!d.whole.isNull() || d.file.isEmpty())
        return d.whole.isNull() ? d.kept : d.whole;
    QImage whole(d.file);
    return whole.isNull() ? d.kept : whole;
}

QImage TIMagePanelRVN::Picture() const {
    return WholePicture(pictureData());
}

// Keeps the whole image and no link to the file, unlike ShowPictureFile. A file that cannot be
// read empties the tile.
bool TIMagePanelRVN::LoadPicture(const QString& file) {
    QImage img(file);
    setPicture(img);
    return !img.isNull();
}

bool TIMagePanelRVN::RefreshFromFile() {
    if (m_source.isEmpty() || !m_whole.isNull())
        return false;
    const QByteArray now = PictureFileVersion(m_source);
    if (now.isEmpty() || now == m_sourceVersion)
        return false;
    // Saved first because a failed ShowPictureFile empties the tile.
    const PictureData before = pictureData();
    const QPixmap scaled = m_scaled;
    if (ShowPictureFile(m_source))
        return true;
    // Unreadable (a file still being written by another program): the old copy stays on screen.
    setPictureData(before);
    m_scaled = scaled;
    return false;
}

bool TIMagePanelRVN::ShowPictureFile(const QString& file) {
    // Taken before the read: if the file is rewritten meanwhile, the older version is kept and the
    // next refresh sees a difference.
    const QByteArray version = PictureFileVersion(file);
    QImageReader reader(file);
    QSize whole = reader.size();
    if (whole.isValid())
        reader.setScaledSize(KeptPictureSize(size(), whole));
    QImage kept = reader.read();
    if (kept.isNull()) {
        setPicture(QImage());
        return false;
    }
    if (!whole.isValid()) {
        // A format that tells its size only once read comes whole: fitted here.
        whole = kept.size();
        kept = kept.scaled(KeptPictureSize(size(), whole), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    setPictureData({QImage(), kept, file, whole, version});
    return true;
}

void TIMagePanelRVN::ShowSavedPicture(const QString& file, const QSize& pictureSize,
                                      const QImage& thumbnail) {
    if (thumbnail.isNull() || pictureSize.isEmpty()) {
        ShowPictureFile(file);
        return;
    }
    // The thumbnail stands in for the read; the empty version makes setPictureData take the file's
    // present one.
    setPictureData({QImage(), thumbnail, file, pictureSize, QByteArray()});
    m_scaled = QPixmap::fromImage(thumbnail);
}

// A tile holding a whole image is left alone. Taking the version now means a later notice of this
// same write finds nothing new and causes no read.
void TIMagePanelRVN::PictureStoredIn(const QString& file) {
    if (m_whole.isNull() && HasPicture() && !file.isEmpty()) {
        // The file was just written from this picture: what it holds is what the tile shows.
        m_source = file;
        m_sourceKey = PictureNoticePath(file);
        m_sourceVersion = PictureFileVersion(file);
    }
}

// The file is read again only if the copy is short on a side and is not already the full picture.
// A copy of 137 by 110 drawn at 400 by 320 is replaced by one of 400 by 320; if the read fails,
// the old copy is stretched.
QImage TIMagePanelRVN::sourceFor(const QSize& target) {
    if (!m_whole.isNull())
        return m_whole;
    if ((m_kept.width() < target.width() || m_kept.height() < target.height()) && !m_source.isEmpty() &&
        m_kept.size() != m_size) {
        // The tile grew beyond its copy: a larger copy from the file, when it is still there.
        const QImage larger = ReadPictureAt(m_source, KeptPictureSize(target, m_size));
        if (!larger.isNull())
            m_kept = larger;
    }
    return m_kept;
}

QImage TIMagePanelRVN::hoverPicture(const QSize& window) const {
    // The window stretches its picture over its whole area: the picture comes at that size.
    if (!m_whole.isNull())
        return m_whole.scaled(window, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!m_source.isEmpty()) {
        const QImage read = ReadPictureAt(m_source, window);
        if (!read.isNull())
            return read;
    }
    return m_kept.scaled(window, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TIMagePanelRVN::setPrint(bool value) {
    m_print = value;
    repaint();
}

void TIMagePanelRVN::setParentColor(bool value) {
    m_parentColor = value;
    update();
}

void TIMagePanelRVN::setTransparent(bool value) {
    m_transparent = value;
    update();
}

void TIMagePanelRVN::setAutoSize(bool value) {
    m_autoSize = value;
    if (m_autoSize && HasPicture())
        resize(m_size);
    update();
}

void TIMagePanelRVN::setColor(const QColor& c) {
    m_color = c;
    update();
}

QColor TIMagePanelRVN::TileColor() const {
    if (m_parentColor && parentWidget())
        return parentWidget()->palette().color(QPalette::Window);
    return m_color;
}

void TIMagePanelRVN::setCaption(const QString& text) {
    m_caption = text;
    update();
}

void TIMagePanelRVN::setAlignment(Qt::Alignment a) {
    m_alignment = a;
    update();
}

void TIMagePanelRVN::ChangeframeColor(QObject*, bool flag) {
    if (flag)
        setParentColor(true);
}

void TIMagePanelRVN::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    const QColor colour = TileColor();
    const QRect client = rect();
    if (!HasPicture()) {
        p.fillRect(client, colour);
    } else {
        if (!m_transparent)
            p.fillRect(client, colour);
        const QRect target = TilePictureRect(size(), m_size);
        // Comparing sizes is enough to notice a resized tile, and a new picture has cleared the
        // cache. Other repaints, as for a caption, neither scale nor read the file.
        if (m_scaled.size() != target.size()) {
            const QImage source = sourceFor(target.size());
            m_scaled = QPixmap::fromImage(
                source.size() == target.size()
                    ? source
                    : source.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
        p.drawPixmap(target.topLeft(), m_scaled);
    }
    if (!m_caption.isEmpty()) {
        const int th = p.fontMetrics().height();
        // The caption line ends 2 pixels above the lower edge: height 100 and a text height of 15
        // put it at y 83.
        const QRect line(0, client.bottom() + 1 - 2 - th, client.width(), th);
        Qt::Alignment h = m_alignment & Qt::AlignHorizontal_Mask;
        if (!h)
            h = Qt::AlignHCenter;
        const int flags = int(h | Qt::AlignVCenter | Qt::TextExpandTabs);
        // A rim in the tile's colour keeps the caption readable on dark and light pictures alike.
        p.setPen(colour);
        for (const QPoint d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
            p.drawText(line.translated(d), flags, m_caption);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(line, flags, m_caption);
    }
    // The frame: three outlines in the print colour (or the tile's own), then the black edge lines.
    const int W = width();
    const int H = height();
    p.setPen(QPen(m_print ? m_sideColor : colour, 1));
    p.setBrush(Qt::NoBrush);
    // An outline covers one pixel more than its size, so W - 1 reaches the last column; each round
    // moves in by one pixel.
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRect(i, i, W - 1 - 2 * i, H - 1 - 2 * i));
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(0, 0, W - 2, 0);
    p.drawLine(0, 0, 0, H - 2);
    p.drawLine(W - 2, 0, W - 2, H - 2);
    p.drawLine(2, H - 2, W - 2, H - 2);
}

void TIMagePanelRVN::showHover(const QPoint& cursor) {
    if (!m_hoverUsed || !HasPicture() || !m_hover)
        return;
    m_hover->resize(m_hoverWidth, m_hoverHeight);
    m_hover->move(m_hoverStatic ? QPoint(m_hoverLeft, m_hoverTop)
                                : HoverWindowPosition(cursor, m_hoverWidth, m_hoverHeight));
    // The picture is set before show(), so the window appears with it; max keeps the scaling size
    // at 1 or more.
    m_hover->setPicture(hoverPicture(QSize(std::max(1, m_hoverWidth), std::max(1, m_hoverHeight))));
    m_hover->show();
}

void TIMagePanelRVN::hideHover() {
    if (m_hover) {
        m_hover->hide();
        m_hover->clearPicture();
    }
}

void TIMagePanelRVN::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    showHover(e->globalPosition().toPoint());
}

void TIMagePanelRVN::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    hideHover();
}

void TIMagePanelRVN::mousePressEvent(QMouseEvent* e) {
    m_pressed = e->button() == Qt::LeftButton;
    m_dragged = false;
    emit mousePressed(this, e->button());
}

// The first move with the left button held starts the drag, with no minimum distance, and
// m_dragged limits dragWanted to one per press.
void TIMagePanelRVN::mouseMoveEvent(QMouseEvent* e) {
    if (m_pressed && !m_dragged && (e->buttons() & Qt::LeftButton)) {
        m_dragged = true;
        hideHover();
        emit dragWanted(this);
    }
}

// A click counts only when released inside the tile without a drag. A double click gives onclick,
// then doubleClicked; its second release gives no onclick, as mouseDoubleClickEvent does not set
// m_pressed.
void TIMagePanelRVN::mouseReleaseEvent(QMouseEvent* e) {
    const bool click = m_pressed && !m_dragged && e->button() == Qt::LeftButton && rect().contains(e->pos());
    m_pressed = false;
    if (click)
        emit onclick(this);
}

void TIMagePanelRVN::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        emit doubleClicked(this);
}

void TIMagePanelRVN::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasFormat(QString::fromLatin1(kTileMimeType)))
        e->acceptProposedAction();
}

void TIMagePanelRVN::dragMoveEvent(QDragMoveEvent* e) {
    if (e->mimeData()->hasFormat(QString::fromLatin1(kTileMimeType)))
        e->acceptProposedAction();
}

// The source is null for a drag from another program, so only another tile of this program is
// taken; a tile dropped on itself is ignored.
void TIMagePanelRVN::dropEvent(QDropEvent* e) {
    auto* source = qobject_cast<TIMagePanelRVN*>(e->source());
    if (!source || source == this)
        return;
    e->acceptProposedAction();
    emit tileDropped(this, source);
}
