// Tvideorecord, "录像控制": the small always-on-top window that records the examination through
// the capture back end (every card but the WDM one, which the main window drives itself) and plays
// back the examination's recordings, with a still from the clip on show into the image strip.
#pragma once

#include "capture/mediaplayer.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class CaptureBackEnd;
class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QListWidget;
class QMenuBar;
class QPushButton;
class QSlider;
class QTimer;
struct CropRectangle;

// What the window needs of the main window.
class VideoRecordHost {
public:
    virtual ~VideoRecordHost() = default;
    virtual CaptureBackEnd* BackEnd() = 0;
    virtual QString LocalImageRoot() const = 0;
    // CurrentStudyFolder, relative.
    virtual QString StudyFolder() const = 0;
    virtual QString ArchivePrefix() const = 0;
    // PlayRecordCue with UseBeep = not [Alarm] RecordSpeaker.
    virtual void RecordCue(bool starting) = 0;
    // The main window refits its live panel.
    virtual void FitLivePanel() = 0;
    // The image strip.
    virtual int StripTileCount() const = 0;
    virtual int StillCapacity() const = 0;
    virtual CropRectangle StillCrop() const = 0;
    // The saved still as a tile at the end of the strip and in the preview; false when none was added.
    virtual bool ShowStill(const QString& file, const QSize& pictureSize, const QImage& thumbnail) = 0;
    // [Image] B_ImgTag: stills carry their number.
    virtual bool StampStills() const { return false; }
};

// The player's picture: the frame on show, scaled into the widget with its ratio kept.
class PlayerView : public QWidget {
    Q_OBJECT
public:
    PlayerView(MediaPlayer* player, QWidget* parent = nullptr);
    // "全屏": the same picture on the whole screen until Esc or a double click.
    void ShowFullScreen();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QPointer<MediaPlayer> m_player;
    QPointer<PlayerView> m_fullScreen;
};

class Tvideorecord : public QWidget {
    Q_OBJECT
public:
    explicit Tvideorecord(VideoRecordHost& host, QWidget* parent = nullptr);
    ~Tvideorecord() override;

    // The main window's start and stop actions: the window's own buttons trigger them, so that every
    // way to start or stop (buttons, menu, foot switch) takes the same path.
    void setRecordActions(QAction* start, QAction* stop);

    // Start recording: file in the examination folder named by the start time and the card's
    // extension, start cue, the back end's recording. False (the reason shown) when it did not start.
    bool StartRecording();
    // Stop recording: the back end's stop, the status, the live panel refitted, the stop cue.
    void StopRecording();
    // A recording that failed while running (its file could not be written): reported, then stopped.
    void RecordingFailed(const QString& reason);
    // A recording the main window runs itself (the WDM card): shown here as if started here, so
    // that the window tells the same state whichever control started it.
    void FollowRecording(const QString& file, const QDateTime& start);
    void FollowStopped();
    bool FollowsMainWindow() const { return m_following; }
    // "退出": while a recording runs the operator is asked whether to stop it first.
    void QuitClick();
    bool IsRecording() const { return m_recording; }
    bool IsPaused() const { return m_paused; }
    QString CurrentRecordingFile() const { return m_currentFile; }
    QString RecordingFolder() const { return m_folder; }

    // "录像" and "回放" of the window's menu.
    void ShowRecordPage();
    void ShowPlaybackPage();
    bool PlaybackPageShown() const;

    // Another examination came into hand: the clip on show (the earlier examination's) is closed, so
    // no still from it lands in the new one, and the list shows folder (the new examination's).
    void FollowStudyFolder(const QString& folder);
    // The file list: its folder, refreshed; the files in list order.
    void SetListFolder(const QString& folder);
    void RefreshList();
    QStringList ListedFiles() const;
    // The double click on the list's row: the file becomes the current one, opened and played.
    bool PlayListed(int row);
    // Opens file paused (the open button, and the list); false with the reason shown.
    bool OpenRecording(const QString& file, bool andPlay);
    // "删除录像文件 " on the selected row.
    void DeleteSelectedRecording();
    // The still from the frame on show; the saved file, empty when none was taken.
    QString TakePlaybackStill();
    bool AutoPlay() const;

    MediaPlayer& Player() { return m_player; }
    PlayerView* View() const { return m_view; }

Q_SIGNALS:
    void closed();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildRecordBar();
    void buildPlaybackPanel();
    void followRecordingState();
    void togglePause();
    void tick();
    void updateTrackBar();
    void refreshFolder();
    void setHeightFor(bool playback);

    VideoRecordHost& m_host;
    MediaPlayer m_player;
    QPointer<QAction> m_startAction;
    QPointer<QAction> m_stopAction;
    QMenuBar* m_menu = nullptr;
    QWidget* m_recordBar = nullptr;
    QWidget* m_playPanel = nullptr;
    QPushButton* RzBitBtn7 = nullptr;  // 开始录象
    QPushButton* RzBitBtn14 = nullptr; // 暂停录象
    QPushButton* RzBitBtn6 = nullptr;  // 停止录象
    QPushButton* RzBitBtn2 = nullptr;  // the playback panel's toggle
    QLabel* RecInfStat = nullptr;
    QLabel* RecLength = nullptr;
    QButtonGroup* m_resolution = nullptr;
    QButtonGroup* m_compression = nullptr;
    QListWidget* FileListBox1 = nullptr;
    PlayerView* m_view = nullptr;
    QSlider* m_trackBar = nullptr;
    QCheckBox* m_sync = nullptr;
    QCheckBox* m_autoPlay = nullptr;
    QTimer* m_timer = nullptr;      // the elapsed time while recording
    QTimer* m_trackTimer = nullptr; // the track bar while a clip is open
    QString m_folder;
    QString m_listFolder;
    QString m_currentFile;
    QDateTime m_start;
    bool m_recording = false;
    bool m_following = false; // m_recording is the main window's own recording
    bool m_paused = false;
    bool m_failing = false; // RecordingFailed is stopping the recording
    bool m_dragging = false;
    int m_resolutionTag = 3;
    int m_compressionTag = 4;
};
