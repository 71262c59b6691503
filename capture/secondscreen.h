// The windows that show the picture on a second monitor: the enlarged last still
// (TCapedImgFangdaForm), the second screen with its own view of the live video and the last still
// (TSecondVideoScreen), the enlarged live display and its settings dialog.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QCheckBox;
class QGroupBox;
class QPushButton;
class TpubConfig;
namespace sd {
class GstGrabber;
class VideoSurface;
} // namespace sd

// ---- the enlarged last still ----

// [capFDfrom] top, left, width, height (0, 0, 400, 300).
QRect ReadFangdaGeometry(const TpubConfig& cfg);
void WriteFangdaGeometry(const TpubConfig& cfg, const QRect& r);

class TCapedImgFangdaForm : public QWidget {
    Q_OBJECT
public:
    explicit TCapedImgFangdaForm(QWidget* parent = nullptr);
    // Image1 takes the still (stretched to the window).
    void ShowPicture(const QImage& picture);
    QImage Picture() const { return m_picture; }

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    // Escape closes it.
    void keyPressEvent(QKeyEvent* e) override;

private:
    QImage m_picture;
    bool m_placing = false;
};

// ---- the second screen ----

// The live view's place in a second screen of size window for the aspect choice (0 4:3, 1 16:9,
// 2 16:10, 3 the whole window): below the 66-pixel tool bar, centred.
QRect SecondScreenVideoRect(int choice, const QSize& window);

class TSecondVideoScreen : public QWidget {
    Q_OBJECT
public:
    explicit TSecondVideoScreen(QWidget* parent = nullptr);

    // Shows source's frames in VGsl; nullptr (no live video of the card) leaves it black.
    void StartPreview(sd::GstGrabber* source);
    // ImgLst takes the still's picture.
    void ShowStill(const QString& fileName);
    // "显示位置复位".
    void MoveToDefaultPosition() { move(100, 100); }
    void SetAspect(int choice);
    int Aspect() const { return m_aspect; }
    QWidget* VGsl() const { return m_vgsl; }
    QLabel* ImgLst() const { return m_imgLst; }

Q_SIGNALS:
    // "采集图像".
    void captureRequested();

protected:
    void resizeEvent(QResizeEvent* e) override;
    // "关闭" and Escape: hidden, the live view let go.
    void closeEvent(QCloseEvent* e) override;

private:
    void placeVideo();
    QWidget* m_bar = nullptr;
    QWidget* m_vgsl = nullptr;
    sd::VideoSurface* m_surface = nullptr;
    QLabel* m_imgLst = nullptr;
    QList<QPushButton*> m_aspectButtons;
    int m_aspect = 0;
};

// ---- the enlarged live display ----

// [VG] and the splitter position restored afterwards ([Mlplter] Postion).
struct EnlargedDisplaySettings {
    int MsplterPosition = 1300;
    int Width = 1024;
    int Height = 768;
    int Left = 0;
    int Top = 0;
    int MonitorNum = 0;
    int RestoredSplitter = 769;
};
EnlargedDisplaySettings ReadEnlargedDisplaySettings(const TpubConfig& cfg);
// The six edit texts in the order of the dialog; all whole numbers (width and height above 0) or
// false with the reason and nothing taken.
bool ParseEnlargedDisplayFields(const QStringList& texts, EnlargedDisplaySettings* out, QString* error);
void WriteEnlargedDisplaySettings(const TpubConfig& cfg, const EnlargedDisplaySettings& s);
// The window's place on the screens: Left/Top are counted from the chosen monitor's corner; a
// monitor number that does not exist takes the first.
QRect EnlargedDisplayGeometry(const EnlargedDisplaySettings& s, const QList<QRect>& screens);

// A frameless window on top showing source's frames; dragging it with the mouse moves it.
class EnlargedVideoWindow : public QWidget {
public:
    EnlargedVideoWindow(sd::GstGrabber* source, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QPoint m_grip;
};

class TVG_SecondDisplaySetForm : public QDialog {
    Q_OBJECT
public:
    explicit TVG_SecondDisplaySetForm(QWidget* parent = nullptr);
    // "确定": false when a field is refused or the file cannot be written (told).
    bool OkClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void setLocked(bool locked);
    QList<QLineEdit*> m_edits;
    QList<QWidget*> m_lockable;
    QCheckBox* m_lock = nullptr;
};
