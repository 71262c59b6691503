/*
 * Builds and runs a small window that records through the host's capture back end and plays
 * recorded clips back. The record buttons, the menu and Escape lead to start, stop and quit
 * methods that change a few state flags, and followRecordingState turns those flags into enabled
 * buttons. Playback goes through one MediaPlayer shared by the embedded view and its full-screen
 * twin, with a timer moving the track bar while a clip is open. A still from the clip is saved
 * into the examination's folder, shown by the host and uploaded. The folders and the back end are
 * asked of the host when needed, since the examination can change.
 */
#include "capture/videorecord.h"
#include "core/windowmanners.h"

#include "capture/backend.h"
#include "capture/capturefiles.h"
#include "capture/recordfiles.h"
#include "capture/stillfiles.h"
#include "core/daylog.h"
#include "core/mainvalues.h"
#include "core/pubconfig.h"
#include "core/routines.h"
#include "platform/gst/gstgrabber.h"
#include "platform/seams.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kRecording = QStringLiteral("正在录像");
const QString kPaused = QStringLiteral("已暂停");
const QString kStopped = QStringLiteral("已停止");
const QString kPause = QStringLiteral("暂停录象");
const QString kResume = QStringLiteral("继续录象");
// Window heights for the record bar alone and for the window with the playback panel open;
// setHeightFor picks between them.
constexpr int kRecordHeight = 120;
constexpr int kPlaybackHeight = 660;
// Five seconds, in nanoseconds because the player's positions and durations are in that unit.
constexpr qint64 kJumpNs = 5'000'000'000LL; // rewind and fast forward

// The parent owns the button, so callers keep only a plain pointer. The text is passed ready made,
// the name as UTF-8 bytes.
QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromUtf8(name));
    return b;
}

// False is the default when the setting is absent. It is read at construction and again at each
// showing, so a change made elsewhere is picked up.
bool readAutoPlay() {
    return GlobalConfig().ReadBool(QStringLiteral("VideoPlay"), QStringLiteral("AutoPlay"), false);
}

} // namespace

// The opaque attribute tells Qt not to clear the widget before painting, which holds only because
// paintEvent fills the whole rectangle. Each new frame merely requests a repaint; Qt may merge
// several requests into one, and the paint then takes the player's current frame.
PlayerView::PlayerView(MediaPlayer* player, QWidget* parent) : QWidget(parent), m_player(player) {
    setMinimumSize(160, 120);
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(player, &MediaPlayer::frameReady, this, qOverload<>(&QWidget::update));
}

// The black fill must come first: it makes the bars beside the picture and is all that shows when
// there is no frame. Example: a 768x576 frame in a 640x400 widget scales to 533x400 and starts at
// x = (640 - 533) / 2 = 53, y = 0.
void PlayerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // The player is held by a QPointer, so a full-screen view that outlives it paints black
    // instead of reading a destroyed object.
    const QImage frame = m_player ? m_player->currentFrame() : QImage();
    if (frame.isNull())
        return;
    const QSize fit = frame.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, frame);
}

// The full-screen picture is a second view on the same player, so playback goes on undisturbed. It
// has no parent and deletes itself on closing, which clears the QPointer m_fullScreen and lets the
// next call open a new one; while one is open further calls do nothing.
void PlayerView::ShowFullScreen() {
    if (m_fullScreen || !m_player)
        return;
    auto* full = new PlayerView(m_player, nullptr);
    full->setObjectName(QStringLiteral("PlayerFullScreen"));
    full->setAttribute(Qt::WA_DeleteOnClose);
    full->setWindowTitle(QStringLiteral("全屏"));
    m_fullScreen = full;
    full->showFullScreen();
}

// Escape closes only a top-level view in full screen. In the embedded view the key goes to the
// base class, which leaves it for the parent window.
void PlayerView::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && isWindow() && windowState().testFlag(Qt::WindowFullScreen))
        close();
    else
        QWidget::keyPressEvent(e);
}

void PlayerView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (isWindow() && windowState().testFlag(Qt::WindowFullScreen))
        close();
    else
        QWidget::mouseDoubleClickEvent(e);
}

// The customized hints ask for a title bar without a close button, so the ways out are the menu
// entry and Escape. Both build methods must run before the code below them, which uses the bar,
// the panel and the automatic-play box they create.
Tvideorecord::Tvideorecord(VideoRecordHost& host, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_host(host) {
    setObjectName(QStringLiteral("videorecord"));
    setWindowTitle(QStringLiteral("录像控制"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);

    m_menu = new QMenuBar(this);
    m_menu->setObjectName(QStringLiteral("MainMenu1"));
    QAction* record = m_menu->addAction(QStringLiteral("录像"));
    record->setObjectName(QStringLiteral("N_Record"));
    connect(record, &QAction::triggered, this, &Tvideorecord::ShowRecordPage);
    QAction* playback = m_menu->addAction(QStringLiteral("回放"));
    playback->setObjectName(QStringLiteral("N_Playback"));
    connect(playback, &QAction::triggered, this, &Tvideorecord::ShowPlaybackPage);
    QAction* quit = m_menu->addAction(QStringLiteral("退出"));
    quit->setObjectName(QStringLiteral("N_Quit"));
    connect(quit, &QAction::triggered, this, &Tvideorecord::QuitClick);
    layout->setMenuBar(m_menu);

    buildRecordBar();
    buildPlaybackPanel();
    layout->addWidget(m_recordBar);
    layout->addWidget(m_playPanel, 1);
    m_playPanel->hide();

    // Both timers are only prepared here. The one-second timer is started with a recording, the
    // 200 ms one when a clip is opened.
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &Tvideorecord::tick);
    m_trackTimer = new QTimer(this);
    m_trackTimer->setInterval(200);
    connect(m_trackTimer, &QTimer::timeout, this, &Tvideorecord::updateTrackBar);

    // setChecked does not emit clicked, so loading the stored choice does not write it back to the
    // configuration.
    m_autoPlay->setChecked(readAutoPlay());
    resize(640, kRecordHeight);
    // Escape is "退出" (which asks first while a recording runs).
    GiveWayOut(this, [this] { QuitClick(); });
    followRecordingState();
}

Tvideorecord::~Tvideorecord() = default;

// Creates the row of record controls and connects them. The initial enabled state is not set here
// but by followRecordingState at the end of the constructor.
void Tvideorecord::buildRecordBar() {
    m_recordBar = new QWidget(this);
    m_recordBar->setObjectName(QStringLiteral("RecordBar"));
    auto* row = new QHBoxLayout(m_recordBar);
    row->setContentsMargins(0, 0, 0, 0);
    RzBitBtn7 = button(m_recordBar, "RzBitBtn7", QStringLiteral("开始录象"));
    RzBitBtn14 = button(m_recordBar, "RzBitBtn14", kPause);
    RzBitBtn6 = button(m_recordBar, "RzBitBtn6", QStringLiteral("停止录象"));
    RzBitBtn2 = button(m_recordBar, "RzBitBtn2", QStringLiteral("▼"));
    RzBitBtn2->setToolTip(QStringLiteral("回放"));
    RzBitBtn2->setFixedWidth(28);
    RecInfStat = new QLabel(m_recordBar);
    RecInfStat->setObjectName(QStringLiteral("RecInfStat"));
    RecInfStat->setMinimumWidth(60);
    RecLength = new QLabel(QStringLiteral("00:00:00"), m_recordBar);
    RecLength->setObjectName(QStringLiteral("RecLength"));
    // The casts give the braced list a single element type; buttons and labels mixed would not let
    // the compiler deduce one.
    for (QWidget* w : {static_cast<QWidget*>(RzBitBtn7), static_cast<QWidget*>(RzBitBtn14),
                       static_cast<QWidget*>(RzBitBtn6), static_cast<QWidget*>(RzBitBtn2),
                       static_cast<QWidget*>(RecInfStat), static_cast<QWidget*>(RecLength)})
        row->addWidget(w);

    // The two groups only keep their choice in their tags; recording does not read them.
    auto group = [this, row](const char* name, const QString& title, const QStringList& items, int tag,
                             QButtonGroup*& buttons, int& tagOut) {
        auto* box = new QGroupBox(title, m_recordBar);
        box->setObjectName(QString::fromUtf8(name));
        auto* l = new QHBoxLayout(box);
        l->setContentsMargins(2, 0, 2, 0);
        buttons = new QButtonGroup(box);
        // The position in the list becomes the button's id, so the stored tag is an index into the
        // texts: tag 3 of the resolutions is 768x576.
        for (int i = 0; i < items.size(); ++i) {
            auto* r = new QRadioButton(items[i], box);
            buttons->addButton(r, i);
            l->addWidget(r);
        }
        buttons->button(tag)->setChecked(true);
        tagOut = tag;
        // tagOut is bound to a member of this window, so capturing it by reference stays valid
        // after the helper returns. Using the window as context ends the connection when the
        // window goes.
        connect(buttons, &QButtonGroup::idClicked, this, [&tagOut](int id) { tagOut = id; });
        row->addWidget(box);
    };
    group("RG_Resolution", QStringLiteral("分辨率"),
          {QStringLiteral("352x288"), QStringLiteral("640x480"), QStringLiteral("720x576"),
           QStringLiteral("768x576")},
          3, m_resolution, m_resolutionTag);
    group("RG_Compression", QStringLiteral("压缩比"),
          {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
           QStringLiteral("4")},
          4, m_compression, m_compressionTag);
    row->addStretch(1);

    // The buttons go through the main window's actions when it gave them.
    connect(RzBitBtn7, &QPushButton::clicked, this, [this] {
        // The action is held by a QPointer: if none was set, or it has been destroyed, the button
        // starts the recording directly.
        if (m_startAction)
            m_startAction->trigger();
        else
            StartRecording();
    });
    connect(RzBitBtn6, &QPushButton::clicked, this, [this] {
        if (m_stopAction)
            m_stopAction->trigger();
        else
            StopRecording();
    });
    connect(RzBitBtn14, &QPushButton::clicked, this, &Tvideorecord::togglePause);
    connect(RzBitBtn2, &QPushButton::clicked, this, [this] {
        // This toggle adds the panel below the record bar and leaves the bar visible, unlike
        // ShowPlaybackPage, so PlaybackPageShown stays false. Opening it keeps the horizontal
        // position and moves the window's top to 83.
        if (m_playPanel->isVisible()) {
            m_playPanel->hide();
            setHeightFor(false);
        } else {
            m_playPanel->show();
            setHeightFor(true);
            move(x(), 83);
        }
    });
}

// Builds the view, the file list, the play buttons and the track bar, all acting on the one
// m_player. It also creates m_autoPlay, which the constructor and showEvent use without a null
// check.
void Tvideorecord::buildPlaybackPanel() {
    auto* panel = new QGroupBox(QStringLiteral("回放"), this);
    panel->setObjectName(QStringLiteral("PlayPanel"));
    m_playPanel = panel;
    auto* col = new QVBoxLayout(panel);
    auto* top = new QHBoxLayout;
    col->addLayout(top, 1);

    m_view = new PlayerView(&m_player, panel);
    m_view->setObjectName(QStringLiteral("VideoGrabber2"));
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* viewMenu = new QMenu(m_view);
    viewMenu->setObjectName(QStringLiteral("PlayerPopup"));
    QAction* full = viewMenu->addAction(QStringLiteral("全屏"));
    full->setObjectName(QStringLiteral("N_FullScreen"));
    connect(full, &QAction::triggered, m_view, &PlayerView::ShowFullScreen);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this, viewMenu](const QPoint& at) { viewMenu->popup(m_view->mapToGlobal(at)); });
    top->addWidget(m_view, 3);

    FileListBox1 = new QListWidget(panel);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* listMenu = new QMenu(FileListBox1);
    listMenu->setObjectName(QStringLiteral("FileListPopup"));
    QAction* del = listMenu->addAction(QStringLiteral("删除录像文件 "));
    del->setObjectName(QStringLiteral("N_DeleteRecording"));
    connect(del, &QAction::triggered, this, &Tvideorecord::DeleteSelectedRecording);
    connect(FileListBox1, &QWidget::customContextMenuRequested, this, [this, listMenu](const QPoint& at) {
        // A scrolling list reports the menu position in viewport coordinates, so the mapping
        // starts from the viewport and not from the list itself.
        listMenu->popup(FileListBox1->viewport()->mapToGlobal(at));
    });
    // The item is turned into its row so that a double click takes the same checked path as any
    // other call of PlayListed.
    connect(FileListBox1, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { PlayListed(FileListBox1->row(item)); });
    top->addWidget(FileListBox1, 1);

    auto* controls = new QGroupBox(QStringLiteral("播放控制"), panel);
    controls->setObjectName(QStringLiteral("PlayControls"));
    auto* grid = new QVBoxLayout(controls);
    auto* buttons = new QHBoxLayout;
    grid->addLayout(buttons);
    struct Btn {
        const char* name;
        const char* text;
        std::function<void()> run;
    };
    const Btn list[] = {
        {"BtnPlayBackwards", "倒放",
         [this] {
             if (!m_player.playBackwards())
                 sd::ShowMessage(QStringLiteral("此录像文件不能倒放"), this);
         }},
        {"BtnPause", "暂停", [this] { m_player.pause(); }},
        {"BtnStop", "停止",
         [this] {
             // Stop closes the clip instead of holding it. m_currentFile is kept, so the play
             // button can open the same file again.
             m_player.close();
             m_view->update();
             m_trackTimer->stop();
             m_trackBar->setValue(0);
         }},
        {"BtnPlay", "播放",
         [this] {
             // With a clip open this resumes it; after a stop it reopens the current file, and
             // with no current file it does nothing.
             if (m_player.isOpen())
                 m_player.play();
             else if (!m_currentFile.isEmpty())
                 OpenRecording(m_currentFile, true);
         }},
        {"BtnRewind", "快退", [this] { m_player.seek(m_player.positionNs() - kJumpNs); }},
        {"BtnForward", "快进", [this] { m_player.seek(m_player.positionNs() + kJumpNs); }},
        {"BtnStep", "单帧", [this] { m_player.stepFrame(); }},
        {"BtnOpen", "打开",
         [this] {
             // The dialog starts in the folder the list shows, but any file picked there becomes
             // the current one, opened without playing. Cancelling gives an empty name and changes
             // nothing.
             const QString file = sd::prompts().openFile(this, QStringLiteral("选择录像文件"), m_listFolder,
                                                         RecordingFileFilter());
             if (!file.isEmpty()) {
                 m_currentFile = file;
                 OpenRecording(file, false);
             }
         }},
        {"BtnStill", "截图", [this] { TakePlaybackStill(); }},
    };
    // connect copies each function object, so the buttons keep working after the local table is
    // gone.
    for (const Btn& b : list) {
        QPushButton* w = button(controls, b.name, QString::fromUtf8(b.text));
        connect(w, &QPushButton::clicked, this, b.run);
        buttons->addWidget(w);
    }
    auto* trackRow = new QHBoxLayout;
    grid->addLayout(trackRow);
    m_trackBar = new QSlider(Qt::Horizontal, controls);
    m_trackBar->setObjectName(QStringLiteral("TrackBar1"));
    // The bar counts thousandths of the clip, whatever its length; seekToBar and updateTrackBar
    // both rely on this range.
    m_trackBar->setRange(0, 1000);
    m_sync = new QCheckBox(QStringLiteral("同步"), controls);
    m_sync->setObjectName(QStringLiteral("CheckSync"));
    m_sync->setChecked(true);
    trackRow->addWidget(m_trackBar, 1);
    trackRow->addWidget(m_sync);
    m_autoPlay = new QCheckBox(QStringLiteral("播放窗口打开时,自动播放第一个录像文件"), controls);
    m_autoPlay->setObjectName(QStringLiteral("CheckAutoPlay"));
    grid->addWidget(m_autoPlay);
    col->addWidget(controls);

    // Turns a bar value into a time: 250 on a 60 s clip gives 60,000,000,000 * 250 / 1000 = 15 s.
    // Multiplying before dividing keeps the precision, and an unknown or zero duration seeks
    // nowhere.
    auto seekToBar = [this](int value) {
        const qint64 dur = m_player.durationNs();
        if (dur > 0)
            m_player.seek(dur * value / 1000);
    };
    // m_dragging keeps updateTrackBar from pulling the handle away under the mouse. With the sync
    // box checked the picture follows each move; without it the one seek comes at release.
    connect(m_trackBar, &QSlider::sliderPressed, this, [this] { m_dragging = true; });
    connect(m_trackBar, &QSlider::sliderMoved, this, [this, seekToBar](int v) {
        if (m_sync->isChecked())
            seekToBar(v);
    });
    connect(m_trackBar, &QSlider::sliderReleased, this, [this, seekToBar] {
        m_dragging = false;
        seekToBar(m_trackBar->value());
    });
    // clicked fires for the operator's own clicks only, not for setChecked. If writing fails the
    // box keeps the new choice for now, and the next showing reads the stored one again.
    connect(m_autoPlay, &QCheckBox::clicked, this, [this](bool on) {
        try {
            GlobalConfig().WriteBool(QStringLiteral("VideoPlay"), QStringLiteral("AutoPlay"), on);
        } catch (const ConfigWriteError& e) {
            sd::ShowWarning(QStringLiteral("设置无法保存: ") + QString::fromUtf8(e.what()), QString(), this);
        }
    });
    connect(&m_player, &MediaPlayer::failed, this, [this](const QString& text) {
        DayLogWrite(QStringLiteral("录像回放出错: ") + text);
        sd::ShowWarning(QStringLiteral("录像回放出错: ") + text, QString(), this);
    });
}

// The actions stay the caller's property; only guarded pointers are kept. A null action makes its
// button call this window's own method.
void Tvideorecord::setRecordActions(QAction* start, QAction* stop) {
    m_startAction = start;
    m_stopAction = stop;
}

void Tvideorecord::setHeightFor(bool playback) {
    resize(width(), playback ? kPlaybackHeight : kRecordHeight);
}

// The leading colons pick the free function, which the member of the same name would otherwise
// hide. An empty result is what StartRecording takes as no valid folder.
void Tvideorecord::refreshFolder() {
    m_folder = ::RecordingFolder(m_host.LocalImageRoot(), m_host.StudyFolder());
}

// Spontaneous show events come from the window system, for example on restoring a minimized
// window, and must not move the window or reset it. On a show by the program, an open playback
// panel keeps its height.
void Tvideorecord::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (e->spontaneous())
        return;
    move(473, 20);
    if (!m_playPanel->isVisible())
        setHeightFor(false);
    refreshFolder();
    // A window shown again while a recording runs keeps showing it.
    followRecordingState();
    m_autoPlay->setChecked(readAutoPlay());
}

// Closing does not stop a recording: the flags and the elapsed-time timer stay as they are, and
// showEvent brings the display up to date later.
void Tvideorecord::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    m_host.FitLivePanel();
    Q_EMIT closed();
}

// isHidden tests the explicit hide flag, so the answer is right even while the whole window is not
// shown; isVisible would then be false for both parts.
bool Tvideorecord::PlaybackPageShown() const {
    return !m_playPanel->isHidden() && m_recordBar->isHidden();
}

void Tvideorecord::ShowRecordPage() {
    m_recordBar->show();
    m_playPanel->hide();
    setHeightFor(false);
}

// The two pages exclude each other and only change what is visible, so a running recording is not
// touched by switching.
void Tvideorecord::ShowPlaybackPage() {
    m_playPanel->show();
    m_recordBar->hide();
    setHeightFor(true);
}

// Derives the buttons from m_recording and m_paused, so it has to be called after every change of
// either flag. A missing back end counts as one that cannot pause.
void Tvideorecord::followRecordingState() {
    RzBitBtn7->setEnabled(!m_recording);
    RzBitBtn6->setEnabled(m_recording);
    // Pause only where the back end can hold its recording; elsewhere it does not pretend to.
    CaptureBackEnd* b = m_host.BackEnd();
    const bool canPause = b && b->CanPauseRecording();
    RzBitBtn14->setEnabled(m_recording && canPause);
    RzBitBtn14->setToolTip(canPause ? QString() : QStringLiteral("此采集卡的录像不能暂停"));
    RzBitBtn14->setText(m_paused ? kResume : kPause);
}

// The checks run from cheap to final: already recording, back end and folder, then space. The
// flags change only after the back end has accepted the file, so a refused start leaves the
// previous state and current file as they were.
bool Tvideorecord::StartRecording() {
    if (m_recording)
        return false;
    CaptureBackEnd* b = m_host.BackEnd();
    refreshFolder();
    if (!b || m_folder.isEmpty()) {
        sd::ShowWarning(!b ? QStringLiteral("视频采集卡没有打开，不能录像")
                           : QStringLiteral("当前检查没有有效的图像文件夹"),
                        QString(), this);
        return false;
    }
    // An empty text means there is enough room; otherwise the text is the reason shown to the
    // operator.
    const QString shortage = RecordingSpaceShortage(m_folder);
    if (!shortage.isEmpty()) {
        const QString text = QStringLiteral("录像未能开始: ") + shortage;
        DayLogWrite(text);
        sd::ShowWarning(text, QString(), this);
        return false;
    }
    m_host.RecordCue(true);
    // One instant serves both the file name and m_start, so the name and the elapsed time count
    // from the same moment.
    const QDateTime start = sd::Now();
    const QString file = NewRecordingFile(m_folder, start, RecordingExtensionForCard(b->CardType()));
    QDir().mkpath(m_folder);
    if (!b->StartRecording(file)) {
        const QString reason = b->RecordingError();
        const QString text = QStringLiteral("录像未能开始: ") + file +
                             (reason.isEmpty() ? QString() : QLatin1Char('\n') + reason);
        DayLogWrite(text);
        sd::ShowWarning(text, QString(), this);
        return false;
    }
    // Noted only once the recording really runs; StopRecording later settles the entry as ended or
    // unfinished.
    NoteRecordingStarted(file);
    m_recording = true;
    m_paused = false;
    m_currentFile = file;
    m_start = start;
    RecInfStat->setText(kRecording);
    // Start minus start shows zero at once, instead of leaving the previous recording's length
    // until the first tick a second later.
    RecLength->setText(RecordingElapsedText(m_start, m_start));
    m_timer->start();
    followRecordingState();
    DayLogWrite(QStringLiteral("开始录像: ") + file);
    return true;
}

void Tvideorecord::StopRecording() {
    if (!m_recording)
        return;
    // A recording that could not be written to its end keeps its place on the list of unfinished
    // ones, so that the next start mends it as it mends one a crash cut off.
    bool unfinished = m_failing;
    // The error is read before the back end is told to stop, and a paused recording is released
    // first. Without a back end the window still goes back to its stopped state.
    if (CaptureBackEnd* b = m_host.BackEnd()) {
        unfinished = unfinished || !b->RecordingError().isEmpty();
        if (m_paused)
            b->PauseRecording(false);
        // Each card brings its live display back itself (the VT220 through "初始化视频", the
        // SDK3000 by reconnecting).
        b->StopRecording();
    }
    if (unfinished)
        NoteRecordingUnfinished(m_currentFile);
    else
        NoteRecordingEnded(m_currentFile);
    m_recording = false;
    m_paused = false;
    RecInfStat->setText(kStopped);
    m_timer->stop();
    followRecordingState();
    m_host.FitLivePanel();
    m_host.RecordCue(false);
    DayLogWrite(QStringLiteral("停止录像: ") + m_currentFile);
}

// Only the display and flags are set: no back end call, cue or entry for unfinished recordings,
// since the main window runs this one. The start may lie in the past, so the length is taken up to
// now: a start 7 s ago shows 7 s at once.
void Tvideorecord::FollowRecording(const QString& file, const QDateTime& start) {
    m_recording = true;
    m_following = true;
    m_paused = false;
    m_currentFile = file;
    m_start = start;
    RecInfStat->setText(kRecording);
    RecLength->setText(RecordingElapsedText(m_start, sd::Now()));
    m_timer->start();
    followRecordingState();
}

// The test of m_following keeps this call from ending a recording that was started through this
// window.
void Tvideorecord::FollowStopped() {
    if (!m_following)
        return;
    m_recording = false;
    m_following = false;
    m_paused = false;
    RecInfStat->setText(kStopped);
    m_timer->stop();
    followRecordingState();
}

// Cancel keeps the window open, No closes it while the recording runs on, and Yes stops first,
// through the main window's action when there is one. Yes is the default button.
void Tvideorecord::QuitClick() {
    if (m_recording) {
        const auto answer =
            sd::prompts().message(this, QMessageBox::Question, QStringLiteral("录像控制"),
                                  QStringLiteral("正在录像，是否停止录像？"),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Yes) {
            if (m_stopAction)
                m_stopAction->trigger();
            else
                StopRecording();
        }
    }
    close();
}

// m_failing is set just around the stop, so the file is noted as unfinished even if the back end
// gives no error text. The status is written afterwards because StopRecording sets its own. The
// warning comes last, when the state is already settled, and a repeated report finds m_recording
// false and returns.
void Tvideorecord::RecordingFailed(const QString& reason) {
    if (!m_recording)
        return;
    const QString text = QStringLiteral("录像文件无法写入，录像已停止: %1\n%2").arg(m_currentFile, reason);
    DayLogWrite(text);
    m_failing = true;
    StopRecording();
    m_failing = false;
    RecInfStat->setText(QStringLiteral("录像出错"));
    sd::ShowWarning(text, QString(), this);
}

// The flag changes only after the back end agreed, so a refusal leaves the text and the button
// matching the real recording.
void Tvideorecord::togglePause() {
    CaptureBackEnd* b = m_host.BackEnd();
    if (!m_recording || !b || !b->PauseRecording(!m_paused))
        return;
    m_paused = !m_paused;
    RecInfStat->setText(m_paused ? kPaused : kRecording);
    followRecordingState();
}

// The length is worked out from the clock and not counted up, so a late or missed tick causes no
// drift.
void Tvideorecord::tick() {
    if (m_recording)
        RecLength->setText(RecordingElapsedText(m_start, sd::Now()));
}

// m_currentFile is cleared so that the play button cannot reopen the earlier clip, but not during
// a recording, whose stop and failure paths still use the name. The folder is set before the
// refresh, which reads it.
void Tvideorecord::FollowStudyFolder(const QString& folder) {
    if (m_player.isOpen()) {
        m_player.close();
        m_view->update();
        m_trackTimer->stop();
        m_trackBar->setValue(0);
    }
    if (!m_recording)
        m_currentFile.clear();
    SetListFolder(folder);
    RefreshList();
}

void Tvideorecord::SetListFolder(const QString& folder) {
    m_listFolder = folder;
}

// The selected path is copied before clear, which deletes the items, and is selected again if the
// file is still there. Rows show the bare file name and carry the full path as user data.
void Tvideorecord::RefreshList() {
    const QString keep =
        FileListBox1->currentItem() ? FileListBox1->currentItem()->data(Qt::UserRole).toString() : QString();
    FileListBox1->clear();
    for (const QString& f : ListRecordings(m_listFolder)) {
        auto* item = new QListWidgetItem(QFileInfo(f).fileName(), FileListBox1);
        item->setData(Qt::UserRole, f);
        if (f == keep)
            FileListBox1->setCurrentItem(item);
    }
}

QStringList Tvideorecord::ListedFiles() const {
    QStringList out;
    for (int i = 0; i < FileListBox1->count(); ++i)
        out << FileListBox1->item(i)->data(Qt::UserRole).toString();
    return out;
}

// A row outside the list gives no item and returns false. The file is tested again because it may
// have vanished since the list was filled.
bool Tvideorecord::PlayListed(int row) {
    QListWidgetItem* item = FileListBox1->item(row);
    if (!item)
        return false;
    FileListBox1->setCurrentItem(item);
    const QString file = item->data(Qt::UserRole).toString();
    if (!QFileInfo(file).isFile()) {
        sd::ShowMessage(QStringLiteral("请选择要播放的文件！"), this);
        return false;
    }
    m_currentFile = file;
    return OpenRecording(file, true);
}

// Does not set m_currentFile; callers do that beforehand. On failure the track timer is not
// started here, and the player's error is both logged and shown.
bool Tvideorecord::OpenRecording(const QString& file, bool andPlay) {
    QString error;
    if (!m_player.open(file, &error)) {
        DayLogWrite(error);
        sd::ShowWarning(error, QString(), this);
        return false;
    }
    m_trackTimer->start();
    m_view->update();
    if (andPlay)
        m_player.play();
    return true;
}

// The inverse of seekToBar: 15 s into a 60 s clip gives 250. The test of the duration also
// prevents a division by zero. Setting the value here emits no sliderMoved, so the bar's own
// movement does not cause a seek.
void Tvideorecord::updateTrackBar() {
    const qint64 dur = m_player.durationNs();
    if (m_dragging || dur <= 0)
        return;
    m_trackBar->setValue(int(m_player.positionNs() * 1000 / dur));
}

// The player is closed first, whichever clip it holds, because an open file may refuse removal.
// That happens even when no row is selected.
void Tvideorecord::DeleteSelectedRecording() {
    QListWidgetItem* item = FileListBox1->currentItem();
    m_player.close();
    m_trackTimer->stop();
    m_view->update();
    if (item) {
        const QString file = item->data(Qt::UserRole).toString();
        // Only a file that exists and cannot be removed counts as a failure. One already gone is
        // treated as deleted, and the refresh drops its row.
        if (QFileInfo::exists(file) && !QFile::remove(file)) {
            sd::ShowMessage(QStringLiteral("录像文件可能正使用,删除失败"), this);
        } else {
            DayLogWrite(QStringLiteral("删除录像文件: ") + file);
            if (file == m_currentFile)
                m_currentFile.clear();
        }
    }
    RefreshList();
}

// Takes the frame on show through the checks, the work file, the crop and save, and then the strip
// and the upload. Each failure before the save is done tells the operator and returns an empty
// name.
QString Tvideorecord::TakePlaybackStill() {
    if (m_host.StripTileCount() >= m_host.StillCapacity()) {
        sd::ShowMessage(QStringLiteral("采集缓冲区已满!"), this);
        return QString();
    }
    // Filed under the examination in hand as it is now, as a captured still is.
    const QString rel = m_host.StudyFolder();
    // The relative folder was read once and serves both the save and the later upload, so both
    // name the same examination.
    const QString folder = ::RecordingFolder(m_host.LocalImageRoot(), rel);
    const QImage frame = m_player.currentFrame();
    if (folder.isEmpty() || frame.isNull()) {
        sd::ShowMessage(folder.isEmpty() ? QStringLiteral("当前检查没有有效的图像文件夹")
                                         : QStringLiteral("没有正在播放的录像画面"),
                        this);
        return QString();
    }
    // The frame goes through the still work file, as a captured still does, so that the crop and
    // the saving are the same.
    const QString work = CaptureFiles::StillWorkFile();
    QString workError;
    if (!SaveWorkBitmap(frame, work, &workError, WholeFileSync::Later)) {
        sd::ShowWarning(workError, QString(), this);
        return QString();
    }
    QDir().mkpath(folder);
    // Numbered by its place in the strip, as a captured still is, so its tile carries the number.
    const StillLabel label = MakeStillLabel(QString(), QString::number(m_host.StripTileCount() + 1));
    // With 4 tiles in the strip the number is 5. Its bracket form goes into the file name, while
    // the stamp form is handed to the save together with the host's stamping choice.
    const QString file =
        UniqueStillPath(folder, m_host.ArchivePrefix(), StillTimeStamp(sd::Now()), label.bracket);
    // The save runs directly in this call, so its result, size and thumbnail are ready for the
    // lines below.
    const SavedStill saved =
        SaveCroppedStillJob(work, m_host.StillCrop(), label.stamp, m_host.StampStills(), file);
    if (!saved.ok) {
        const QString text = QStringLiteral("图像保存失败：%1\n%2").arg(file, saved.error);
        DayLogWrite(text);
        sd::ShowWarning(text, QString(), this);
        return QString();
    }
    // A still that gets no tile remains on disk and is still logged and uploaded; only the
    // returned name is empty.
    const bool shown = m_host.ShowStill(file, saved.size, saved.thumbnail);
    DayLogWrite(QStringLiteral("回放截图: ") + file);
    // The file service gets it as it gets every still: a room that downloads the folder has it.
    RunFerrylinkUpload(rel, file);
    return shown ? file : QString();
}

// Answers from the box and not from the configuration, so a choice that could not be saved counts
// until the next showing.
bool Tvideorecord::AutoPlay() const {
    return m_autoPlay->isChecked();
}
