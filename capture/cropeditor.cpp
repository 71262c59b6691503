/*
 * Lets the operator choose the crop region on the last captured frame, by dragging a rectangle or
 * typing four numbers. TImageCutForm loads the frame into CropPictureView, which turns mouse
 * positions into picture pixels, and passes zoom and scroll position to the two rulers. A
 * selection reaches the shared m_crop only through GetCropClick, while SaveClick parses the edit
 * texts and writes them to the settings. The frame must be loaded before a selection is set,
 * because the selection is cut to the picture.
 */
#include "capture/cropeditor.h"

#include "capture/capturefiles.h"
#include "capture/configwrite.h"
#include "core/daylog.h"
#include "core/pubconfig.h"
#include "platform/seams.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

// The card type is the index, so the order of the names is the mapping: 0 gives Vt220_Cut, 5 gives
// DGC133_Cut. A name added here also needs a higher bound in the range check.
QString CropSectionForCard(int cardType) {
    static const char* const sections[] = {"Vt220_Cut", "sdk3000_Cut", "wdm_Cut",   "ok_Cut",
                                           "VT133_Cut", "DGC133_Cut",  "vt-330_Cut"};
    if (cardType < 0 || cardType > 6)
        return QString();
    return QString::fromUtf8(sections[cardType]);
}

// The texts are converted first, then the ranges are checked, and out is filled only after both.
// The index tests rely on texts, names and values sharing the order top, left, width, height.
bool ParseCropFields(const QString& top, const QString& left, const QString& width, const QString& height,
                     CropRectangle* out, QString* error) {
    const QString texts[] = {top, left, width, height};
    const char* const names[] = {"上边距", "左边距", "宽度", "高度"};
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // Blanks around a number are accepted. An empty text, "12.5" or a number too large for an
        // int leaves ok false.
        values[i] = texts[i].trimmed().toInt(&ok);
        if (!ok) {
            *error = QStringLiteral("%1 \"%2\" 不是整数。").arg(QString::fromUtf8(names[i]), texts[i]);
            return false;
        }
    }
    if (values[0] < 0 || values[1] < 0) {
        *error = QStringLiteral("上边距和左边距不能小于0。");
        return false;
    }
    if (values[2] <= 0 || values[3] <= 0) {
        *error = QStringLiteral("宽度和高度必须大于0。");
        return false;
    }
    out->top = values[0];
    out->left = values[1];
    out->width = values[2];
    out->height = values[3];
    return true;
}

// Type 2 writes the four values to [Cut] and then to [wdm_Cut]; an unknown type such as 9 writes
// [Cut] alone.
void WriteCropRect(const TpubConfig& cfg, int cardType, const CropRectangle& r) {
    QStringList sections{QStringLiteral("Cut")};
    if (!CropSectionForCard(cardType).isEmpty())
        sections << CropSectionForCard(cardType);
    for (const QString& sec : sections) {
        cfg.WriteInteger(sec, QStringLiteral("top"), r.top);
        cfg.WriteInteger(sec, QStringLiteral("left"), r.left);
        cfg.WriteInteger(sec, QStringLiteral("width"), r.width);
        cfg.WriteInteger(sec, QStringLiteral("height"), r.height);
    }
}

CropRectangle CropFromSelection(const QRect& s) {
    const QRect n = s.normalized();
    CropRectangle r;
    r.top = n.top();
    r.left = n.left();
    r.width = n.width();
    r.height = n.height();
    return r;
}

// Up to 400 percent the struct's defaults hold. Above that single units are wide enough for a tick
// of their own: at 500 percent a unit takes 5 dots, so ticks stand 5 dots apart and labels 50.
RulerScale RulerScaleForZoom(int zoom) {
    RulerScale s;
    s.dotsPerUnit = zoom / 100.0;
    if (zoom > 400) {
        s.tick = 1;
        s.label = 10;
    }
    return s;
}

// The frame at the editor's zoom with a rectangle selection drawn by the mouse.
class CropPictureView : public QWidget {
    Q_OBJECT
public:
    CropPictureView() {
        setObjectName(QStringLiteral("ImageEnVect1"));
        setMouseTracking(true);
    }
    void setPicture(const QImage& img) {
        m_picture = img;
        resizeToZoom();
    }
    const QImage& picture() const { return m_picture; }
    void setZoom(int zoom) {
        m_zoom = zoom;
        resizeToZoom();
    }
    // In picture pixels; empty when nothing is selected.
    QRect selection() const { return m_selection; }
    // Cuts the rectangle to the current picture: on a frame 720 wide, left 700 with width 100
    // becomes width 20. With no picture the selection ends up empty.
    void setSelection(const QRect& r) {
        m_selection = r.normalized().intersected(QRect(QPoint(0, 0), m_picture.size()));
        update();
    }
    // Undoes the paint scale: at 50 percent, widget x 101 is picture x 202. Unlike a plain cast,
    // floor keeps positions left of or above the picture negative (-0.4 gives -1, not 0).
    QPoint toPicture(const QPoint& p) const {
        const double k = m_zoom / 100.0;
        return QPoint(int(std::floor(p.x() / k)), int(std::floor(p.y() / k)));
    }

Q_SIGNALS:
    void cursorMoved(QPoint picturePos);

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::darkGray);
        const double k = m_zoom / 100.0;
        p.scale(k, k);
        p.drawImage(0, 0, m_picture);
        if (!m_selection.isEmpty()) {
            QPen pen(Qt::yellow, 0, Qt::DashLine);
            p.setPen(pen);
            // drawRect outlines one pixel more than the size it is given, hence the -1: at 100
            // percent a selection at x 10 of width 100 is outlined from 10 to 109.
            p.drawRect(m_selection.adjusted(0, 0, -1, -1));
        }
    }
    // The old selection goes at once, so a click without a move leaves nothing selected. The
    // anchor is in picture pixels and stays valid if the zoom changes during the drag.
    void mousePressEvent(QMouseEvent* e) override {
        m_anchor = clampToPicture(toPicture(e->position().toPoint()));
        m_selection = QRect();
        m_dragging = true;
        update();
    }
    // Mouse tracking brings moves here without a button too, for the ruler marks. Dragging from
    // (110, 80) back to (10, 20) selects x 10, y 20, width 100, height 60; a level drag has height
    // 0 and counts as empty.
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint p = clampToPicture(toPicture(e->position().toPoint()));
        Q_EMIT cursorMoved(p);
        // Corner to corner: the width is right - left, as the region is read back.
        if (m_dragging)
            setSelection(QRect(QPoint(std::min(m_anchor.x(), p.x()), std::min(m_anchor.y(), p.y())),
                               QSize(std::abs(p.x() - m_anchor.x()), std::abs(p.y() - m_anchor.y()))));
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_dragging = false; }

private:
    // The upper bound is the width itself, not width - 1: the selection's width is the difference
    // of two corners, so a drag from 0 must reach 720 to take in a frame of 720 pixels.
    QPoint clampToPicture(QPoint p) const {
        return QPoint(std::clamp(p.x(), 0, std::max(0, m_picture.width())),
                      std::clamp(p.y(), 0, std::max(0, m_picture.height())));
    }
    // The scroll area scrolls over this fixed size: 720 by 576 at 125 percent gives 900 by 720.
    // Without a picture one pixel remains.
    void resizeToZoom() {
        const QSize s = m_picture.isNull() ? QSize(1, 1) : m_picture.size() * (m_zoom / 100.0);
        setFixedSize(s.expandedTo(QSize(1, 1)));
        update();
    }
    QImage m_picture;
    QRect m_selection;
    QPoint m_anchor;
    bool m_dragging = false;
    int m_zoom = 100;
};

// A grey ruler in picture units, with a mark at the cursor.
class CropRuler : public QWidget {
public:
    explicit CropRuler(Qt::Orientation o) : m_o(o) {
        if (o == Qt::Horizontal)
            setFixedHeight(22);
        else
            setFixedWidth(30);
    }
    void setView(const RulerScale& s, double offsetUnits) {
        m_scale = s;
        m_offset = offsetUnits;
        update();
    }
    void setMark(int unit) {
        m_mark = unit;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xc0, 0xc0, 0xc0));
        p.setPen(Qt::black);
        QFont f = font();
        f.setPixelSize(9);
        p.setFont(f);
        const int length = m_o == Qt::Horizontal ? width() : height();
        const int depth = m_o == Qt::Horizontal ? height() : width();
        // Starts at the tick at or before the visible edge: offset 105 with tick 10 starts at 100,
        // which is 5 dots outside at 100 percent, so the rest of its label still shows.
        const int first = int(m_offset) / m_scale.tick * m_scale.tick;
        // Ends only when a tick falls past the ruler, which needs dotsPerUnit above 0; the form's
        // lowest zoom, 10 percent, gives 0.1.
        for (int u = first;; u += m_scale.tick) {
            const int at = int((u - m_offset) * m_scale.dotsPerUnit);
            if (at > length)
                break;
            const bool labelled = u % m_scale.label == 0;
            const int len = labelled ? depth : depth / 3;
            if (m_o == Qt::Horizontal) {
                p.drawLine(at, depth - len, at, depth);
                if (labelled)
                    p.drawText(at + 2, 10, QString::number(u));
            } else {
                p.drawLine(depth - len, at, depth, at);
                if (labelled)
                    p.drawText(1, at + 10, QString::number(u));
            }
        }
        if (m_mark >= 0) {
            const int at = int((m_mark - m_offset) * m_scale.dotsPerUnit);
            p.setPen(Qt::red);
            if (m_o == Qt::Horizontal)
                p.drawLine(at, 0, at, depth);
            else
                p.drawLine(0, at, depth, at);
        }
    }

private:
    Qt::Orientation m_o;
    RulerScale m_scale;
    double m_offset = 0;
    int m_mark = -1;
};

namespace {
QLineEdit* cropEdit(const char* name) {
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromUtf8(name));
    return e;
}
} // namespace

// crop is kept by reference and written by GetCropClick and SaveClick, so it must outlive the
// dialog. The frame and the fields are filled in showEvent.
TImageCutForm::TImageCutForm(CropRectangle& crop, int cardType, QWidget* parent)
    : QDialog(parent), m_crop(crop), m_cardType(cardType) {
    setObjectName(QStringLiteral("TImageCutForm"));
    setWindowTitle(QStringLiteral("视频裁剪"));
    resize(1000, 700);

    m_view = new CropPictureView;
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("CropScroll"));
    m_scroll->setWidget(m_view);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_hRuler = new CropRuler(Qt::Horizontal);
    m_hRuler->setObjectName(QStringLiteral("RulerH"));
    m_vRuler = new CropRuler(Qt::Vertical);
    m_vRuler->setObjectName(QStringLiteral("RulerV"));
    auto* corner = new QWidget;
    corner->setFixedSize(30, 22);
    corner->setAutoFillBackground(true);
    QPalette cp = corner->palette();
    cp.setColor(QPalette::Window, Qt::gray);
    corner->setPalette(cp);

    auto* picture = new QGridLayout;
    picture->setSpacing(0);
    picture->addWidget(corner, 0, 0);
    picture->addWidget(m_hRuler, 0, 1);
    picture->addWidget(m_vRuler, 1, 0);
    picture->addWidget(m_scroll, 1, 1);

    m_top = cropEdit("Edit_top");
    m_left = cropEdit("Edit_Left");
    m_width = cropEdit("Edit_Width");
    m_height = cropEdit("Edit_Height");
    auto* settings = new QGroupBox(QStringLiteral("设置"));
    auto* sl = new QVBoxLayout(settings);
    auto* reset = new QPushButton(QStringLiteral("重新设置"));
    reset->setObjectName(QStringLiteral("Btn_Reset"));
    sl->addWidget(reset);
    auto* region = new QGroupBox(QStringLiteral("裁剪区域"));
    auto* rl = new QGridLayout(region);
    int row = 0;
    for (auto [caption, edit] : {std::pair{"上边距:", m_top}, std::pair{"左边距:", m_left},
                                 std::pair{"宽度:", m_width}, std::pair{"高度:", m_height}}) {
        rl->addWidget(new QLabel(QString::fromUtf8(caption)), row, 0);
        rl->addWidget(edit, row++, 1);
    }
    auto* get = new QPushButton(QStringLiteral("获取裁剪参数"));
    get->setObjectName(QStringLiteral("Btn_GetCrop"));
    auto* save = new QPushButton(QStringLiteral("保存裁剪设定"));
    save->setObjectName(QStringLiteral("Btn_SaveCrop"));
    rl->addWidget(get, row++, 0, 1, 2);
    rl->addWidget(save, row++, 0, 1, 2);
    sl->addWidget(region);
    sl->addStretch();
    settings->setFixedWidth(200);

    auto* top = new QHBoxLayout;
    top->addLayout(picture, 1);
    top->addWidget(settings);

    auto* status = new QStatusBar;
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    // A null entry becomes an empty label for a value. showRegion finds these labels by position
    // (2, 4 and so on to 12) and updateRulers takes the last, so adding or moving an entry shifts
    // those indexes.
    const char* const fixed[] = {"视频采集区域:",
                                 "左",
                                 nullptr,
                                 "右",
                                 nullptr,
                                 "上",
                                 nullptr,
                                 "下",
                                 nullptr,
                                 "宽度",
                                 nullptr,
                                 "高度",
                                 nullptr,
                                 "提示",
                                 "调整视频采集区域的大小！",
                                 nullptr};
    for (const char* text : fixed) {
        auto* l = new QLabel(text ? QString::fromUtf8(text) : QString());
        l->setObjectName(QStringLiteral("Panel%1").arg(m_panels.size()));
        m_panels << l;
        status->addWidget(l);
    }

    auto* all = new QVBoxLayout(this);
    all->addLayout(top, 1);
    all->addWidget(status);

    connect(reset, &QPushButton::clicked, this, &TImageCutForm::ResetClick);
    connect(get, &QPushButton::clicked, this, &TImageCutForm::GetCropClick);
    connect(save, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(m_view, &CropPictureView::cursorMoved, this, [this](QPoint p) {
        m_hRuler->setMark(p.x());
        m_vRuler->setMark(p.y());
    });
    for (QScrollBar* bar : {m_scroll->horizontalScrollBar(), m_scroll->verticalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, &TImageCutForm::updateRulers);
    // The filter gets the wheel before the picture and the scroll area, so Ctrl with the wheel
    // zooms instead of scrolling.
    m_view->installEventFilter(this);
    updateRulers();
}

void TImageCutForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    loadFrame();
    showRegion(m_crop);
    m_view->setSelection(QRect(m_crop.left, m_crop.top, m_crop.width, m_crop.height));
}

void TImageCutForm::loadFrame() {
    QImage frame(CaptureFiles::StillWorkFile());
    if (frame.isNull())
        DayLogWrite(QStringLiteral("视频裁剪: 没有可用的采集图像 ") + CaptureFiles::StillWorkFile());
    m_view->setPicture(frame);
}

// The right and lower panels show the first pixel past the region: left 40 and width 640 give 680.
void TImageCutForm::showRegion(const CropRectangle& r) {
    m_top->setText(QString::number(r.top));
    m_left->setText(QString::number(r.left));
    m_width->setText(QString::number(r.width));
    m_height->setText(QString::number(r.height));
    m_panels[2]->setText(QString::number(r.left));
    m_panels[4]->setText(QString::number(r.left + r.width));
    m_panels[6]->setText(QString::number(r.top));
    m_panels[8]->setText(QString::number(r.top + r.height));
    m_panels[10]->setText(QString::number(r.width));
    m_panels[12]->setText(QString::number(r.height));
}

// Shows m_crop as it is now, including a region taken by GetCropClick; the stored settings are not
// read back.
void TImageCutForm::ResetClick() {
    loadFrame();
    showRegion(m_crop);
    m_view->setSelection(QRect());
}

void TImageCutForm::GetCropClick() {
    const QRect s = m_view->selection();
    // Nothing selected would give a region of no size.
    if (s.isEmpty()) {
        sd::ShowWarning(QStringLiteral("请先在图像上选择裁剪区域。"), windowTitle(), this);
        return;
    }
    m_crop = CropFromSelection(s);
    showRegion(m_crop);
}

// Saves what the edits say, not the drawn rectangle; a new selection counts only once GetCropClick
// has copied it into them.
bool TImageCutForm::SaveClick() {
    CropRectangle r;
    QString error;
    if (!ParseCropFields(m_top->text(), m_left->text(), m_width->text(), m_height->text(), &r, &error)) {
        sd::ShowWarning(error, windowTitle(), this);
        return false;
    }
    if (!WriteConfigOrWarn([&](const TpubConfig& cfg) { WriteCropRect(cfg, m_cardType, r); }, this,
                           windowTitle()))
        return false;
    // Set only after the write, so a refused field or a failed write leaves the region in force as
    // it was.
    m_crop = r;
    showRegion(r);
    return true;
}

bool TImageCutForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(event);
        if (w->modifiers() & Qt::ControlModifier) {
            // A step up and a step down undo each other (100, 125, 100) except for what integer
            // division drops: 125 goes to 156 and back to 124.
            setZoom(w->angleDelta().y() > 0 ? m_zoom * 5 / 4 : m_zoom * 4 / 5);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The lower limit also keeps zooming in possible: 10 * 5 / 4 is 12, while from 3 the same step
// would give 3 again.
void TImageCutForm::setZoom(int zoom) {
    m_zoom = std::clamp(zoom, 10, 1600);
    m_view->setZoom(m_zoom);
    updateRulers();
}

// Scroll values are screen dots and rulers count picture pixels: 200 dots at 400 percent are 50
// units.
void TImageCutForm::updateRulers() {
    const RulerScale s = RulerScaleForZoom(m_zoom);
    m_hRuler->setView(s, m_scroll->horizontalScrollBar()->value() / s.dotsPerUnit);
    m_vRuler->setView(s, m_scroll->verticalScrollBar()->value() / s.dotsPerUnit);
    m_panels.last()->setText(QStringLiteral("Zoom %1%").arg(m_zoom));
}

#include "cropeditor.moc"
