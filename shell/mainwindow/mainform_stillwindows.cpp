// The main window's ways into the crop editor, the enlarged last still, the second screen, the
// enlarged live display and the background capture. The windows live in capture/; this file makes
// them on first use and hands them what they need of the window.
#include "core/examinhand.h"
#include "shell/mainwindow/mainform.h"

#include "capture/backend.h"
#include "capture/backgroundcapture.h"
#include "capture/cropeditor.h"
#include "capture/imagestrip.h"
#include "capture/secondscreen.h"
#include "core/daylog.h"
#include "core/mainvalues.h"
#include "core/pubconfig.h"
#include "core/routines.h"
#include "core/windowmanners.h"
#include "platform/seams.h"

#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>

namespace {

// Looks the back end up afresh at each call: PrepareCapture and ReleaseCapture replace or drop it,
// so the raw pointer must not be kept. Null means there is none.
CaptureBackEnd* backEnd() {
    return captureState().BackEnd.get();
}

// The grab of the still work file without the settle wait; false when no fresh frame came.
bool grabNow() {
    // A missing back end, a closed one and a failed grab all give false, and the order of the
    // tests keeps GrabStillNow from being called on a back end that is not open.
    CaptureBackEnd* b = backEnd();
    return b && b->IsOpen() && b->GrabStillNow();
}

QAction* namedAction(QObject* parent, const char* name, const char* text) {
    auto* a = new QAction(QString::fromUtf8(text), parent);
    a->setObjectName(QString::fromUtf8(name));
    return a;
}

} // namespace

// Meant to run once per window, after the actions, menus and toolbar it looks up by object name
// exist: a name not found is skipped in silence, and a second run would connect and add everything
// twice.
void Tmainform::SetUpStillWindows() {
    if (auto* a = findChild<QAction*>(QStringLiteral("ActCropVideo")))
        connect(a, &QAction::triggered, this, &Tmainform::ActCropVideoExecute);
    if (auto* a = findChild<QAction*>(QStringLiteral("ActBackgroundCapture")))
        connect(a, &QAction::triggered, this, &Tmainform::ActBackgroundCaptureExecute);

    QAction* fangda = namedAction(this, "Act_CapedImgFangda", "放大显示已采集到的图片");
    connect(fangda, &QAction::triggered, this, &Tmainform::ToggleCapedImgFangdaForm);
    QAction* second = namedAction(this, "Act_SecondScreen", "扩展副屏");
    connect(second, &QAction::triggered, this, &Tmainform::ShowSecondScreen);
    QAction* secondBar = namedAction(this, "TB_SecondScreen", "显示副屏");
    connect(secondBar, &QAction::triggered, this, &Tmainform::ShowSecondScreen);
    QAction* home = namedAction(this, "Act_SecondScreenHome", "显示位置复位");
    connect(home, &QAction::triggered, this, [this] {
        if (SecondVideoScreen)
            SecondVideoScreen->MoveToDefaultPosition();
    });
    if (auto* video = findChild<QMenu*>(QStringLiteral("Menu_Video"))) {
        video->addSeparator();
        video->addAction(fangda);
        video->addAction(second);
        video->addAction(home);
    }
    if (auto* bar = findChild<QToolBar*>(QStringLiteral("MainToolBar")))
        bar->addAction(secondBar);

    // The enlarged live display's buttons on the capture-timer panel.
    if (Panel_CapTimerJS && Panel_CapTimerJS->layout()) {
        // The button is made without a parent; adding it to the panel's layout gives it one, and
        // with it an owner.
        auto button = [this](const char* name, const char* text, const char* hint) {
            auto* b = new QPushButton(QString::fromUtf8(text));
            b->setObjectName(QString::fromUtf8(name));
            b->setToolTip(QString::fromUtf8(hint));
            Panel_CapTimerJS->layout()->addWidget(b);
            return b;
        };
        // Tells the operator and gives false for any card type but 2. The click handlers hold a
        // copy of this lambda, since the local itself is gone when they run.
        auto dshowOnly = [this] {
            if (mainSettings().CardType == 2)
                return true;
            sd::ShowMessage(QStringLiteral("非Dshow模式,不支持此选项!"), this);
            return false;
        };
        auto* off = button("Btn_VgEnlargeOff", "还原", "视频区放大显示功能-打开!");
        auto* on = button("Btn_VgEnlargeOn", "放大", "视频区放大显示功能-关闭!");
        auto* set = button("Btn_VgEnlargeSet", "设置", "视频窗口放大显示设置");
        connect(off, &QPushButton::clicked, this, [=, this] {
            if (dshowOnly())
                SetEnlargedSecondDisplay(false);
        });
        connect(on, &QPushButton::clicked, this, [=, this] {
            if (dshowOnly())
                SetEnlargedSecondDisplay(true);
        });
        connect(set, &QPushButton::clicked, this, [=, this] {
            if (!dshowOnly())
                return;
            if (!m_enlargedSettings)
                m_enlargedSettings = new TVG_SecondDisplaySetForm(this);
            if (m_enlargedSettings->isVisible())
                return;
            const QRect screen = QGuiApplication::primaryScreen()
                                     ? QGuiApplication::primaryScreen()->geometry()
                                     : QRect(0, 0, 1024, 768);
            // The size must be settled before the move, which reckons with the width: on a screen
            // 1920 wide, a dialog 400 wide goes to x = 1920 - 400 - 10 = 1510, near the top right
            // corner.
            m_enlargedSettings->adjustSize();
            m_enlargedSettings->move(screen.width() - m_enlargedSettings->width() - 10, 20);
            m_enlargedSettings->exec();
        });
    }
}

void Tmainform::ActCropVideoExecute() {
    // The editor is modal; a second trigger while it shows (a hot key) is refused.
    if (m_cropOpen)
        return;
    // Set before the grab and cleared only after exec returns, since exec runs an event loop in
    // which the trigger can come again.
    m_cropOpen = true;
    // The operator crops the picture as it is now, where the card gives one.
    if (!grabNow())
        DayLogWrite(QStringLiteral("视频裁剪: 没有新的采集图像，显示上次的图像"));
    auto* editor = new TImageCutForm(stationValues().CropRect, mainSettings().CardType, this);
    // The close frees the editor, so it must not be touched after exec.
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->exec();
    m_cropOpen = false;
}

// The window is handed functions rather than values: crop, stamp, prefix and folder are read
// whenever it asks, so a new examination or changed settings need no new window. The capacity is
// different: it is read only when the window is made.
void Tmainform::ActBackgroundCaptureExecute() {
    if (!m_backgroundCapture) {
        const int capacity =
            GlobalConfig().ReadInteger(QStringLiteral("后台采集"), QStringLiteral("EnableCont"), 100);
        BackgroundCaptureHost host;
        host.Grab = grabNow;
        host.Crop = [] { return stationValues().CropRect; };
        host.StampOn = [] { return mainSettings().StillStamp; };
        host.Prefix = [] { return examTypeValues().ArchivePrefix.trimmed(); };
        host.StudyFolder = [] { return ExamInHand().Folder(); };
        // Stills wait for an opening, as captured ones do: none lands in an examination still coming in.
        host.MoveRefusal = [] { return ExamInHand().Opening() ? kOpeningBusyText : QString(); };
        // Gives an empty string when the examination in hand has no folder. Otherwise back slashes
        // become forward ones and cleanPath drops doubled separators: a local path D:/pics/ and a
        // folder A\B give D:/pics/A/B.
        host.ExamFolder = [] {
            const QString rel = ExamInHand().Folder();
            if (rel.trimmed().isEmpty())
                return QString();
            return QDir::cleanPath(stationValues().TSavePath.local + QLatin1Char('/') +
                                   QString(rel).replace(QLatin1Char('\\'), QLatin1Char('/')));
        };
        host.Upload = [](const QString& sub, const QString& file) {
            if (!RunFerrylinkUpload(sub, file))
                DayLogWrite(QStringLiteral("后台采集: 上传没有启动 ") + file);
        };
        host.ReloadStrip = [this] { ReloadStrip(); };
        m_backgroundCapture =
            new TCapHouTaiForm(BackgroundStore(QDir(AppDir()).filePath(QStringLiteral("HTtmp")), capacity),
                               std::move(host), this);
    }
    m_backgroundCapture->show();
    m_backgroundCapture->raise();
}

void Tmainform::ShowCapedImgFangdaForm() {
    if (!CapedImgFangdaForm)
        CapedImgFangdaForm = new TCapedImgFangdaForm(this);
    // It opens on the examination's last still; later stills follow while it shows.
    const QStringList files = ImageStrip->Files();
    // The empty list is tested first because constLast needs an element. With no still, or one
    // that cannot be read, the image is null and the window opens without being handed a new
    // picture.
    const QImage last = files.isEmpty() ? QImage() : QImage(files.constLast());
    if (!last.isNull())
        CapedImgFangdaForm->ShowPicture(last);
    CapedImgFangdaForm->show();
    CapedImgFangdaForm->raise();
}

void Tmainform::ToggleCapedImgFangdaForm() {
    if (CapedImgFangdaForm && CapedImgFangdaForm->isVisible())
        CapedImgFangdaForm->close();
    else
        ShowCapedImgFangdaForm();
}

void Tmainform::ShowSecondScreen() {
    // The same item closes the second screen it opened.
    if (SecondVideoScreen && SecondVideoScreen->isVisible()) {
        SecondVideoScreen->close();
        return;
    }
    if (!SecondVideoScreen) {
        SecondVideoScreen = new TSecondVideoScreen(this);
        connect(SecondVideoScreen, &TSecondVideoScreen::captureRequested, ActCapImage, &QAction::trigger);
        // On a second monitor when there is one.
        const QList<QScreen*> screens = QGuiApplication::screens();
        // The placing is done only when the object is made, so showing the same object again does
        // not move it. With a single monitor no position is set here.
        if (screens.size() > 1) {
            const QRect g = screens[1]->availableGeometry();
            SecondVideoScreen->setGeometry(g.adjusted(0, 0, 0, 0));
            SecondVideoScreen->setScreen(screens[1]);
        }
    }
    SecondVideoScreen->show();
    CaptureBackEnd* b = backEnd();
    // The live video is fetched at each showing, since the back end may have been replaced in
    // between; null is handed over when there is none.
    SecondVideoScreen->StartPreview(b ? b->LiveVideo() : nullptr);
}

// Swaps the live panel VTpanel for the enlarged window, or back. The settings are read at each
// call, so a changed configuration counts from the next switch. Both ways change the splitter and
// so end with FitLivePanel.
void Tmainform::SetEnlargedSecondDisplay(bool on) {
    const TpubConfig cfg = GlobalConfig();
    const EnlargedDisplaySettings s = ReadEnlargedDisplaySettings(cfg);
    const QList<int> sizes = Msplter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (on) {
        // The first pane is cut to the present total and the second gets the rest, at least 0:
        // with a total of 1000, a position of 300 gives 300 and 700, while 1200 gives 1000 and 0.
        Msplter->setSizes({std::min(s.MsplterPosition, total), std::max(0, total - s.MsplterPosition)});
        CaptureBackEnd* b = backEnd();
        if (!m_enlargedVideo) {
            auto* w = new EnlargedVideoWindow(b ? b->LiveVideo() : nullptr, this);
            // Frameless over the screen: Escape gives the live panel back as "还原" does.
            GiveWayOut(w, [this] { SetEnlargedSecondDisplay(false); });
            m_enlargedVideo = w;
        }
        QList<QRect> screens;
        for (QScreen* sc : QGuiApplication::screens())
            screens << sc->geometry();
        m_enlargedVideo->setGeometry(EnlargedDisplayGeometry(s, screens));
        m_enlargedVideo->show();
        VTpanel->setVisible(false);
    } else {
        if (m_enlargedVideo)
            m_enlargedVideo->close();
        VTpanel->setVisible(true);
        Msplter->setSizes({std::min(s.RestoredSplitter, total), std::max(0, total - s.RestoredSplitter)});
    }
    FitLivePanel();
}

void Tmainform::ShowStillOnSecondScreens(const QString& file) {
    // The file is loaded only for a visible window, and one that cannot be read leaves the earlier
    // picture standing. The second screen below gets the path itself, visible or not.
    if (CapedImgFangdaForm && CapedImgFangdaForm->isVisible()) {
        const QImage picture(file);
        if (!picture.isNull())
            CapedImgFangdaForm->ShowPicture(picture);
    }
    if (SecondVideoScreen)
        SecondVideoScreen->ShowStill(file);
}

void Tmainform::AfterNewRegistration() {
    // Without the key the default false applies and no window opens.
    if (GlobalConfig().ReadBool(QStringLiteral("cap"),
                                QStringLiteral("AutoDisplayCapedFangdaFormWhenNewPatient"), false))
        ShowCapedImgFangdaForm();
}
