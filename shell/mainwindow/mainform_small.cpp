// The main window's small commands: the archive list, the view switches, the help file, the about box and the
// toolbar's hover colours; and the way into the image editor and the full-screen viewer.
#include "shell/mainwindow/aboutform.h"
#include "shell/mainwindow/mainform.h"

#include "capture/imagestrip.h"
#include "shell/mainwindow/mainpeers.h"

#include "capture/imagepanelrvn.h"
#include "core/paths.h"
#include "core/picturenotice.h"
#include "core/rights.h"
#include "platform/seams.h"
#include "platform/windowmessages.h"
#include "platform/windowmessageserver.h"
#include "reports/imagedisposalform.h"
#include "reports/picbigviewform.h"
#include "reports/recordsave.h"

#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

namespace {

QAction* namedAction(QObject* owner, const char* name, const QString& text) {
    auto* a = new QAction(text, owner);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

QMenu* menuNamed(QMainWindow* w, const char* name) {
    return w->menuBar()->findChild<QMenu*>(QString::fromLatin1(name));
}

} // namespace

void Tmainform::buildSmallCommands() {
    QMenu* view = menuNamed(this, "Menu_View");
    QMenu* help = menuNamed(this, "Menu_Help");

    QAction* archive = namedAction(this, "YiJianList", QStringLiteral("已检列表&J"));
    connect(archive, &QAction::triggered, this, &Tmainform::YiJianListExecute);
    QAction* standardBar = namedAction(this, "StandardToolBar", QStringLiteral("标准工具栏"));
    standardBar->setCheckable(true);
    standardBar->setChecked(true);
    connect(standardBar, &QAction::toggled, this, [this](bool visible) {
        if (auto* tb = findChild<QToolBar*>(QStringLiteral("MainToolBar")))
            tb->setVisible(visible);
        FitLivePanel();
    });
    QAction* statusBarAct = namedAction(this, "StandardStatusBar", QStringLiteral("标准状态栏"));
    statusBarAct->setCheckable(true);
    statusBarAct->setChecked(true);
    connect(statusBarAct, &QAction::toggled, this, &Tmainform::StatusBarExecute);
    QAction* hideBars = namedAction(this, "HideMenuAndToolBar", QStringLiteral("隐藏菜单和工具栏"));
    if (view) {
        QAction* first = view->actions().value(0);
        view->insertAction(first, archive);
        view->addSeparator();
        view->addAction(standardBar);
        view->addAction(statusBarAct);
        view->addAction(hideBars);
    }

    if (auto* about = findChild<QAction*>(QStringLiteral("About"))) {
        about->setText(QStringLiteral("关于Scopedesk"));
        connect(about, &QAction::triggered, this, &Tmainform::AboutExecute);
    }
    QAction* helpFile = namedAction(this, "HelpFile", QStringLiteral("使用帮助"));
    connect(helpFile, &QAction::triggered, this, &Tmainform::HelpExecute);
    if (help)
        help->insertAction(help->actions().value(0), helpFile);

    // The toolbar's buttons change colour under the pointer ($00695541 with white text; back to
    // $00D6D6D6 with black text when it leaves). Only a button held down is drawn sunk in: none of
    // them stays pressed ("冻结" shows the frozen picture by its caption "解冻"), so the colour
    // under the pointer must not read as a pressed button.
    if (auto* tb = findChild<QToolBar*>(QStringLiteral("MainToolBar")))
        tb->setStyleSheet(QStringLiteral(
            "QToolButton { background: #d6d6d6; color: black; border: 1px solid #b4b4b4; border-radius: 2px;"
            " padding: 2px 5px; }"
            "QToolButton:hover { background: #415569; color: white; border-color: #415569; }"
            "QToolButton:pressed { background: #2c3a48; color: white; border-style: inset;"
            " border-color: #1b242d; padding: 3px 4px 1px 6px; }"
            "QToolButton:checked { background: #d6d6d6; color: black; }"
            "QToolButton:disabled { color: #8a8a8a; }"));
}

void Tmainform::YiJianListExecute() {
    if (UnsavedRecordChanges() && !m_peers->SaveRecord(this))
        return;
    m_peers->ShowCaseArchive(this);
}

void Tmainform::AboutExecute() {
    auto* box = new TAboutForm(this);
    box->exec();
}

void Tmainform::HelpExecute() {
    const QString file = AppPath(QStringLiteral("内窥镜软件操作说明书.chm"));
    if (!QFileInfo(file).isFile())
        sd::ShowMessage(QStringLiteral("没有找到帮助文件: ") + file, this);
    else if (!sd::launcher().openDocument(file))
        sd::ShowMessage(QStringLiteral("帮助文件无法打开(没有能打开它的程序): ") + file, this);
}

void Tmainform::StatusBarExecute(bool visible) {
    statusBar()->setVisible(visible);
    FitLivePanel();
}

void Tmainform::ImageProcessExecute(const QString& path) {
    connect(imagedisposalform(), &Timagedisposalform::imageFileSaved, this, &Tmainform::ImageFileChanged,
            Qt::UniqueConnection);
    OpenImageEditor(path, this);
}

void Tmainform::PictureViewExecute(const QString& path) {
    ShowPictureViewer(path);
}

namespace {
constexpr quint32 kViewerClearAndShowMessage = 1529;
constexpr quint32 kViewerClearAndCloseMessage = 1530;
} // namespace

// Messages 1529 and 1530 (by number, or as a copy-data text holding the number): the full-screen
// viewer emptied and shown, or emptied and closed. Nothing here sends them; other programs may.
void Tmainform::wireViewerMessages() {
    connect(m_windowMessages, &sd::WindowMessageServer::messageReceived, this,
            [](quint32 number, const QByteArray& data) {
                const QString text = sd::CopyDataTextOf(data).trimmed();
                if (number == kViewerClearAndShowMessage ||
                    text == QString::number(kViewerClearAndShowMessage))
                    ClearAndShowPictureViewer();
                else if (number == kViewerClearAndCloseMessage ||
                         text == QString::number(kViewerClearAndCloseMessage))
                    ClearAndClosePictureViewer();
            });
}

void Tmainform::ImageFileChanged(const QString& path) {
    // Every tile of the window that shows that file shows the saved picture: the strip's and the
    // print tiles (a print tile shows a still until the save, its report picture after it).
    if (ImageStrip)
        ImageStrip->ReloadTile(path);
    const QString key = PictureNoticePath(path);
    for (int n = 1; n <= kPrintTileCount; ++n)
        if (TIMagePanelRVN* tile = PrintTile(n); tile && PictureNoticePath(tile->PictureFile()) == key)
            tile->RefreshFromFile();
}
