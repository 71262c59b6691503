#include "capture/imagepanelrvn.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <cmath>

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

QRect TilePictureRect(const QSize& tile, const QSize& picture) {
    const int W = tile.width();
    const int H = tile.height();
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

TIMagePanelRVN::TIMagePanelRVN(QWidget* parent) : QWidget(parent) {
    m_color = palette().color(QPalette::Window);
    m_hover = new TImgFDFrm(this);
    m_hover->setGeometry(0, 0, m_hoverWidth, m_hoverHeight);
    m_hover->hide();
    setAcceptDrops(true);
}

TIMagePanelRVN::~TIMagePanelRVN() {
    if (m_hover)
        m_hover->close();
}

void TIMagePanelRVN::setPicture(const QImage& picture, const QImage& scaled) {
    m_picture = picture;
    m_scaled = scaled.isNull() ? QPixmap() : QPixmap::fromImage(scaled);
    if (m_autoSize && !m_picture.isNull())
        resize(m_picture.size());
    update();
}

bool TIMagePanelRVN::LoadPicture(const QString& file) {
    QImage img(file);
    setPicture(img);
    return !img.isNull();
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
    if (m_autoSize && !m_picture.isNull())
        resize(m_picture.size());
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
    if (m_picture.isNull()) {
        p.fillRect(client, colour);
    } else {
        if (!m_transparent)
            p.fillRect(client, colour);
        const QRect target = TilePictureRect(size(), m_picture.size());
        if (m_scaled.size() != target.size())
            m_scaled = QPixmap::fromImage(
                m_picture.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        p.drawPixmap(target.topLeft(), m_scaled);
    }
    if (!m_caption.isEmpty()) {
        const int th = p.fontMetrics().height();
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
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRect(i, i, W - 1 - 2 * i, H - 1 - 2 * i));
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(0, 0, W - 2, 0);
    p.drawLine(0, 0, 0, H - 2);
    p.drawLine(W - 2, 0, W - 2, H - 2);
    p.drawLine(2, H - 2, W - 2, H - 2);
}

void TIMagePanelRVN::showHover(const QPoint& cursor) {
    if (!m_hoverUsed || m_picture.isNull() || !m_hover)
        return;
    m_hover->resize(m_hoverWidth, m_hoverHeight);
    m_hover->move(m_hoverStatic ? QPoint(m_hoverLeft, m_hoverTop)
                                : HoverWindowPosition(cursor, m_hoverWidth, m_hoverHeight));
    m_hover->setPicture(m_picture);
    m_hover->show();
}

void TIMagePanelRVN::hideHover() {
    if (m_hover)
        m_hover->hide();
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

void TIMagePanelRVN::mouseMoveEvent(QMouseEvent* e) {
    if (m_pressed && !m_dragged && (e->buttons() & Qt::LeftButton)) {
        m_dragged = true;
        hideHover();
        emit dragWanted(this);
    }
}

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

void TIMagePanelRVN::dropEvent(QDropEvent* e) {
    auto* source = qobject_cast<TIMagePanelRVN*>(e->source());
    if (!source || source == this)
        return;
    e->acceptProposedAction();
    emit tileDropped(this, source);
}
