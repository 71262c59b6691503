/*
 * Shows stills and live video in separate top-level windows and reads, checks and stores their
 * settings through TpubConfig. Live frames come from a GstGrabber given to a sd::VideoSurface
 * inside the second screen or the enlarged window; stills arrive as an image or a file name. The
 * rectangles for the live view and the enlarged window are worked out by plain functions that need
 * no widget. The settings dialog passes its texts through ParseEnlargedDisplayFields before
 * anything is written, and both depend on the same field order.
 */
#include "capture/secondscreen.h"

#include "capture/configwrite.h"
#include "core/daylog.h"
#include "core/pubconfig.h"
#include "core/windowmanners.h"
#include "platform/gst/videosurface.h"
#include "platform/seams.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Height kept free above the live view. The bar widget itself is 2 pixels shorter, 64, so a narrow
// gap stays between it and the video.
constexpr int kToolBarHeight = 66;

} // namespace

// ---- the enlarged last still ----

QRect ReadFangdaGeometry(const TpubConfig& cfg) {
    const QString sec = QStringLiteral("capFDfrom");
    return QRect(cfg.ReadInteger(sec, QStringLiteral("left"), 0),
                 cfg.ReadInteger(sec, QStringLiteral("top"), 0),
                 cfg.ReadInteger(sec, QStringLiteral("width"), 400),
                 cfg.ReadInteger(sec, QStringLiteral("height"), 300));
}

void WriteFangdaGeometry(const TpubConfig& cfg, const QRect& r) {
    const QString sec = QStringLiteral("capFDfrom");
    cfg.WriteInteger(sec, QStringLiteral("top"), r.top());
    cfg.WriteInteger(sec, QStringLiteral("left"), r.left());
    cfg.WriteInteger(sec, QStringLiteral("width"), r.width());
    cfg.WriteInteger(sec, QStringLiteral("height"), r.height());
}

TCapedImgFangdaForm::TCapedImgFangdaForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TCapedImgFangdaForm"));
    setWindowTitle(QStringLiteral("已采集到的图像放大"));
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent covers the whole window itself, so Qt need not clear the background first; a
    // change there that leaves an area unpainted could show old pixels.
    setAttribute(Qt::WA_OpaquePaintEvent);
    TakeFocusWhenShown(this);
}

void TCapedImgFangdaForm::ShowPicture(const QImage& picture) {
    m_picture = picture;
    update();
}

void TCapedImgFangdaForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TCapedImgFangdaForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    const QRect r = ReadFangdaGeometry(GlobalConfig());
    // Placing the window from the file must not write it straight back.
    m_placing = true;
    move(r.topLeft());
    // A stored width or height of 0 would leave nothing to see or grab, so 40 by 30 is the floor;
    // 400 by 5 becomes 400 by 30.
    resize(r.size().expandedTo(QSize(40, 30)));
    m_placing = false;
}

void TCapedImgFangdaForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The window already counts as visible during showEvent, so m_placing is needed as well. The
    // isVisible test keeps out the resize event Qt delivers just before a show, which is no choice
    // of the user.
    if (m_placing || !isVisible())
        return;
    const QRect g(pos(), size());
    WriteConfigOrWarn([&](const TpubConfig& cfg) { WriteFangdaGeometry(cfg, g); }, nullptr);
}

void TCapedImgFangdaForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_picture.isNull())
        p.drawImage(rect(), m_picture);
    else {
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("还没有采集到图像"));
    }
}

// ---- the second screen ----

QRect SecondScreenVideoRect(int choice, const QSize& window) {
    const int W = window.width();
    const int H = window.height() - kToolBarHeight;
    if (choice == 3)
        return QRect(0, kToolBarHeight - 1, W, H);
    static const int ratios[3][2] = {{4, 3}, {16, 9}, {16, 10}};
    const int a = ratios[std::clamp(choice, 0, 2)][0];
    const int b = ratios[std::clamp(choice, 0, 2)][1];
    // A window no taller than the tool bar leaves no room: a height of 50 gives H = -16. The
    // result then has height 0 instead of a negative size.
    if (H <= 0 || W <= 0)
        return QRect(0, kToolBarHeight, std::max(W, 0), 0);
    // a / b > W / H, without rounding.
    if (qint64(a) * H > qint64(W) * b) {
        // The width is the limit here. In a 1024 by 834 window H is 768, and 16:9 gives 16 * 768 =
        // 12288 > 9 * 1024 = 9216, so the height is 1024 * 9 / 16 = 576 and the top is 66 + 96 =
        // 162.
        const int height = W * b / a;
        return QRect(0, kToolBarHeight + (H - height) / 2, W, height);
    }
    const int width = H * a / b;
    return QRect((W - width) / 2, kToolBarHeight, width, H);
}

TSecondVideoScreen::TSecondVideoScreen(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TSecondVideoScreen"));
    setWindowTitle(QStringLiteral("扩展副屏"));
    // 834 is 768 plus the 66 of the tool bar, so 4:3 fits exactly at the start. The window is
    // still hidden, so Qt holds the resize event back until it is shown, when m_bar and m_vgsl
    // exist.
    resize(1024, 834);
    setAutoFillBackground(true);

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("ToolPanel"));
    m_bar->setGeometry(0, 0, width(), kToolBarHeight - 2);
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(6, 4, 6, 4);
    const char* const captions[] = {"4:3", "16:9", "16:10", "适应窗口大小"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(captions[i]));
        b->setObjectName(QStringLiteral("Btn_Aspect%1").arg(i));
        b->setCheckable(true);
        b->setMinimumHeight(40);
        connect(b, &QPushButton::clicked, this, [this, i] { SetAspect(i); });
        m_aspectButtons << b;
        row->addWidget(b);
    }
    auto* capture = new QPushButton(QStringLiteral("采集图像"));
    capture->setObjectName(QStringLiteral("Btn_Capture"));
    capture->setMinimumHeight(40);
    connect(capture, &QPushButton::clicked, this, &TSecondVideoScreen::captureRequested);
    row->addWidget(capture);
    row->addStretch();
    m_imgLst = new QLabel;
    m_imgLst->setObjectName(QStringLiteral("ImgLst"));
    m_imgLst->setFixedSize(76, 57);
    m_imgLst->setScaledContents(true);
    m_imgLst->setStyleSheet(QStringLiteral("background:black"));
    row->addWidget(m_imgLst);
    // Filling a monitor without a frame, the window keeps its own way out.
    auto* close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("Btn_Close"));
    close->setMinimumHeight(40);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    row->addWidget(close);

    m_vgsl = new QWidget(this);
    m_vgsl->setObjectName(QStringLiteral("VGsl"));
    m_surface = new sd::VideoSurface(nullptr, m_vgsl);
    // placeVideo, reached from here, uses m_bar and m_vgsl without a check, so both have to be
    // created first.
    SetAspect(0);
    GiveWayOut(this);
}

// Closing hides the window without deleting it. After it is shown again, StartPreview has to be
// called once more to bring the live view back.
void TSecondVideoScreen::closeEvent(QCloseEvent* e) {
    // A closed screen draws no frames.
    m_surface->setGrabber(nullptr);
    QWidget::closeEvent(e);
}

void TSecondVideoScreen::StartPreview(sd::GstGrabber* source) {
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::ButtonText, Qt::white);
    setPalette(p);
    m_surface->setGrabber(source);
}

void TSecondVideoScreen::ShowStill(const QString& fileName) {
    const QImage picture(fileName);
    if (picture.isNull()) {
        DayLogWrite(QStringLiteral("扩展副屏: 图像无法读取 ") + fileName);
        return;
    }
    // Scaled to fit twice the label's 76 by 57, so the label does not hold the full still: 1920 by
    // 1080 comes down to about 152 by 86.
    m_imgLst->setPixmap(QPixmap::fromImage(picture.scaled(m_imgLst->size() * 2, Qt::KeepAspectRatio)));
}

void TSecondVideoScreen::SetAspect(int choice) {
    m_aspect = std::clamp(choice, 0, 3);
    // Every button is set again because a checkable button toggles itself when clicked: clicking
    // the active choice would otherwise leave none checked. setChecked does not emit clicked, so
    // this causes no second call.
    for (int i = 0; i < m_aspectButtons.size(); ++i)
        m_aspectButtons[i]->setChecked(i == m_aspect);
    placeVideo();
}

void TSecondVideoScreen::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeVideo();
}

void TSecondVideoScreen::placeVideo() {
    m_bar->setGeometry(0, 0, width(), kToolBarHeight - 2);
    m_vgsl->setGeometry(SecondScreenVideoRect(m_aspect, size()));
}

// ---- the enlarged live display ----

EnlargedDisplaySettings ReadEnlargedDisplaySettings(const TpubConfig& cfg) {
    EnlargedDisplaySettings s;
    const QString vg = QStringLiteral("VG");
    s.MsplterPosition =
        cfg.ReadInteger(vg, QStringLiteral("SecondDisplay_MsplterPosition"), s.MsplterPosition);
    s.Width = cfg.ReadInteger(vg, QStringLiteral("SecondDisplay_Width"), s.Width);
    s.Height = cfg.ReadInteger(vg, QStringLiteral("SecondDisplay_Height"), s.Height);
    s.Left = cfg.ReadInteger(vg, QStringLiteral("SecondDisplay_Left"), s.Left);
    s.Top = cfg.ReadInteger(vg, QStringLiteral("SecondDisplay_Top"), s.Top);
    s.MonitorNum = cfg.ReadInteger(vg, QStringLiteral("SecondDisplay_MonitorNum"), s.MonitorNum);
    // This value comes from another section and is only read; WriteEnlargedDisplaySettings does
    // not store it.
    s.RestoredSplitter =
        cfg.ReadInteger(QStringLiteral("Mlplter"), QStringLiteral("Postion"), s.RestoredSplitter);
    return s;
}

// Collects the numbers in v and touches out only after the checks have passed. RestoredSplitter is
// not set here, so it keeps the caller's value. Both pointers are used without a null check.
bool ParseEnlargedDisplayFields(const QStringList& texts, EnlargedDisplaySettings* out, QString* error) {
    static const char* const names[] = {"主窗口分隔栏位置", "宽度", "高度", "左", "上", "显示器"};
    if (texts.size() != 6) {
        *error = QStringLiteral("设置不完整。");
        return false;
    }
    int v[6] = {};
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        v[i] = texts[i].trimmed().toInt(&ok);
        if (!ok) {
            *error = QStringLiteral("%1 \"%2\" 不是整数。").arg(QString::fromUtf8(names[i]), texts[i]);
            return false;
        }
    }
    if (v[1] <= 0 || v[2] <= 0) {
        *error = QStringLiteral("宽度和高度必须大于0。");
        return false;
    }
    // Left and top may be negative. A monitor number that is too large passes, since the screens
    // are not known here; EnlargedDisplayGeometry then takes the first one.
    if (v[0] < 0 || v[5] < 0) {
        *error = QStringLiteral("分隔栏位置和显示器编号不能小于0。");
        return false;
    }
    out->MsplterPosition = v[0];
    out->Width = v[1];
    out->Height = v[2];
    out->Left = v[3];
    out->Top = v[4];
    out->MonitorNum = v[5];
    return true;
}

void WriteEnlargedDisplaySettings(const TpubConfig& cfg, const EnlargedDisplaySettings& s) {
    const QString vg = QStringLiteral("VG");
    cfg.WriteInteger(vg, QStringLiteral("SecondDisplay_MsplterPosition"), s.MsplterPosition);
    cfg.WriteInteger(vg, QStringLiteral("SecondDisplay_Width"), s.Width);
    cfg.WriteInteger(vg, QStringLiteral("SecondDisplay_Height"), s.Height);
    cfg.WriteInteger(vg, QStringLiteral("SecondDisplay_Left"), s.Left);
    cfg.WriteInteger(vg, QStringLiteral("SecondDisplay_Top"), s.Top);
    cfg.WriteInteger(vg, QStringLiteral("SecondDisplay_MonitorNum"), s.MonitorNum);
}

// With a second monitor starting at (1920, 0), MonitorNum 1, Left 100 and Top 50 place the window
// at (2020, 50). With no screens the null QRect has its corner at (0, 0), so Left and Top count
// from there.
QRect EnlargedDisplayGeometry(const EnlargedDisplaySettings& s, const QList<QRect>& screens) {
    const QRect monitor = screens.isEmpty()                                    ? QRect()
                          : s.MonitorNum >= 0 && s.MonitorNum < screens.size() ? screens[s.MonitorNum]
                                                                               : screens.first();
    return QRect(monitor.left() + s.Left, monitor.top() + s.Top, s.Width, s.Height);
}

EnlargedVideoWindow::EnlargedVideoWindow(sd::GstGrabber* source, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("EnlargedVideo"));
    setWindowTitle(QStringLiteral("视频放大显示"));
    // Closing deletes the window, so it has to be created with new, and a plain pointer kept to it
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* surface = new sd::VideoSurface(source, this);
    // Lets mouse events over the surface reach the window, whose handlers below do the dragging.
    surface->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Keeps the cursor's offset from the window's corner, so that dragging starts without a jump. A
// window at (100, 100) pressed at (150, 130) gives (50, 30); moving the cursor to (200, 130) then
// puts the window at (150, 100).
void EnlargedVideoWindow::mousePressEvent(QMouseEvent* e) {
    m_grip = e->globalPosition().toPoint() - pos();
}

void EnlargedVideoWindow::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton)
        move(e->globalPosition().toPoint() - m_grip);
}

TVG_SecondDisplaySetForm::TVG_SecondDisplaySetForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TVG_SecondDisplaySetForm"));
    setWindowTitle(QStringLiteral("视频窗口放大显示设置"));
    // Each call appends to m_edits, so the order of the calls below is the order of the fields:
    // splitter, width, height, left, top, monitor. showEvent and ParseEnlargedDisplayFields go by
    // the same index.
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromUtf8(name));
        m_edits << e;
        return e;
    };
    auto* splitter = new QGroupBox(QStringLiteral("主窗口功能区左测分隔栏"));
    auto* sl = new QHBoxLayout(splitter);
    sl->addWidget(new QLabel(QStringLiteral("位置:")));
    sl->addWidget(edit("Edt_Msplter"));
    auto* window = new QGroupBox(QStringLiteral("视频放大窗口"));
    auto* wl = new QGridLayout(window);
    const char* const wcaptions[] = {"宽度:", "高度:", "左:", "上:"};
    const char* const wnames[] = {"edtVg_Width", "edtVg_Height", "edtVg_left", "edtVg_Top"};
    for (int i = 0; i < 4; ++i) {
        wl->addWidget(new QLabel(QString::fromUtf8(wcaptions[i])), i / 2, (i % 2) * 2);
        wl->addWidget(edit(wnames[i]), i / 2, (i % 2) * 2 + 1);
    }
    auto* monitor = new QGroupBox(QStringLiteral("显示器"));
    auto* ml = new QHBoxLayout(monitor);
    ml->addWidget(new QLabel(QStringLiteral("显示器编号:")));
    ml->addWidget(edit("edtVg_ScreenNum"));
    m_lock = new QCheckBox(QStringLiteral("已锁定,请解锁"));
    m_lock->setObjectName(QStringLiteral("Check_LockvgUI"));
    auto* ok = new QPushButton(QStringLiteral("确定"));
    ok->setObjectName(QStringLiteral("Btn_OK"));
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_lock);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* all = new QVBoxLayout(this);
    all->addWidget(splitter);
    all->addWidget(window);
    all->addWidget(monitor);
    all->addLayout(buttons);
    // The lock box and the cancel button are left out, or a locked dialog could not be unlocked or
    // cancelled with them.
    m_lockable = {splitter, window, monitor, ok};
    connect(m_lock, &QCheckBox::toggled, this, [this](bool on) { setLocked(!on); });
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TVG_SecondDisplaySetForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    const EnlargedDisplaySettings s = ReadEnlargedDisplaySettings(GlobalConfig());
    const int values[] = {s.MsplterPosition, s.Width, s.Height, s.Left, s.Top, s.MonitorNum};
    for (int i = 0; i < 6; ++i)
        m_edits[i]->setText(QString::number(values[i]));
    m_lock->setChecked(false);
    // setChecked emits toggled only on a change. At the first show the box is already clear, so
    // without this direct call the fields would stay enabled.
    setLocked(true);
}

void TVG_SecondDisplaySetForm::setLocked(bool locked) {
    for (QWidget* w : m_lockable)
        w->setEnabled(!locked);
    m_lock->setText(locked ? QStringLiteral("已锁定,请解锁") : QStringLiteral("已解锁,请锁定"));
}

bool TVG_SecondDisplaySetForm::OkClick() {
    QStringList texts;
    for (QLineEdit* e : m_edits)
        texts << e->text();
    EnlargedDisplaySettings s = ReadEnlargedDisplaySettings(GlobalConfig());
    QString error;
    if (!ParseEnlargedDisplayFields(texts, &s, &error)) {
        sd::ShowWarning(error, windowTitle(), this);
        return false;
    }
    if (!WriteConfigOrWarn([&](const TpubConfig& cfg) { WriteEnlargedDisplaySettings(cfg, s); }, this))
        return false;
    sd::ShowInfo(QStringLiteral("保存成功!"), windowTitle(), this);
    return true;
}
