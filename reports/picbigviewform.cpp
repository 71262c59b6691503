/*
 * Shows one picture file in a window that covers the screen and stays above the others, with tools
 * to select, pan and save a copy. The free functions at the end work on one shared window, made
 * when first needed. A successful load records the path in m_shownPath, which the saved-file
 * notice is compared with and whose folder SaveAs passes on; clearPicture empties it.
 */
#include "reports/picbigviewform.h"
#include "core/windowmanners.h"

#include "core/picturenotice.h"
#include "platform/seams.h"
#include "reports/imaging/imageview.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using imaging::ImageView;

namespace {
// Falls back to null when the window is destroyed, so picBigViewForm makes a new one then.
QPointer<TPicBigViesForm> g_viewer;
}

TPicBigViesForm::TPicBigViesForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("PicBigViesForm"));
    setWindowTitle(QStringLiteral("图片动态放大"));
    m_view = new ImageView;
    m_view->setObjectName(QStringLiteral("ImageView1"));
    m_view->setBackgroundBrush(QColor(214, 214, 214));
    // The notice carries the path of whichever picture was saved, so pictureFileSaved has to
    // filter for the one on show.
    connect(&PictureNotices(), &PictureFileNotices::saved, this, &TPicBigViesForm::pictureFileSaved);

    auto* normal = new QPushButton(QStringLiteral("选择"));
    normal->setObjectName(QStringLiteral("RzBitBtn12"));
    normal->setToolTip(QStringLiteral("还原鼠标正常功能"));
    // Leaves panning for the rectangle tool, with no old selection left over.
    connect(normal, &QPushButton::clicked, this, [this] {
        m_view->removeSelection();
        m_view->setTool(ImageView::Tool::RectSelect);
    });
    auto* pan = new QPushButton(QStringLiteral("移动"));
    pan->setObjectName(QStringLiteral("RzBitBtn11"));
    pan->setToolTip(QStringLiteral("移动图片"));
    connect(pan, &QPushButton::clicked, this, [this] { m_view->setTool(ImageView::Tool::Pan); });
    auto* saveAs = new QPushButton(QStringLiteral("另存为"));
    saveAs->setObjectName(QStringLiteral("RzBitBtn2"));
    connect(saveAs, &QPushButton::clicked, this, &TPicBigViesForm::SaveAs);
    auto* close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("CloseViewer"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    GiveWayOut(this);

    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(4, 4, 4, 4);
    tools->addWidget(normal);
    tools->addWidget(pan);
    tools->addWidget(saveAs);
    tools->addStretch(1);
    tools->addWidget(close);

    // The label sits in the view's lower right corner.
    auto* area = new QWidget;
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_view, 0, 0);
    auto* label = new QLabel(QStringLiteral("动态放大查看图像"));
    label->setObjectName(QStringLiteral("RzLabel1"));
    label->setStyleSheet(QStringLiteral("QLabel { color: #303030; background: transparent; padding: 6px; }"));
    // Put into the same grid cell as the view and after it, so the label lies over the picture
    // instead of taking room from it.
    grid->addWidget(label, 0, 0, Qt::AlignRight | Qt::AlignBottom);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addLayout(tools);
    v->addWidget(area, 1);
}

// Runs at each show, so the size is taken from the screen anew; a window without a screen of its
// own uses the primary one.
void TPicBigViesForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The whole screen, from its top left corner.
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        setGeometry(s->geometry());
}

void TPicBigViesForm::pictureFileSaved(const QString& path) {
    // The picture shown was saved anew (edited elsewhere): the viewer shows what is on disk.
    if (isVisible() && !m_shownPath.isEmpty() && PictureNoticePath(m_shownPath) == path) {
        // The message is not shown: when reloading fails here, no box interrupts the user and the
        // zoom is not touched.
        QString error;
        if (m_view->loadFile(m_shownPath, &error))
            m_view->zoomToFit();
    }
}

bool TPicBigViesForm::loadPicture(const QString& path) {
    QString error;
    if (!m_view->loadFile(path, &error)) {
        // Makes sure that no earlier picture stays up behind the error message.
        m_view->clearPicture();
        sd::ShowStandardError(error, this);
        return false;
    }
    m_shownPath = path;
    m_view->zoomToFit();
    return true;
}

void TPicBigViesForm::clearPicture() {
    m_view->clearPicture();
    // With the path empty, a later saved notice matches nothing, so a cleared viewer does not fill
    // itself again.
    m_shownPath.clear();
}

void TPicBigViesForm::SaveAs() {
    imaging::SavePictureAs(m_view, this, QFileInfo(m_shownPath).absolutePath());
}

TPicBigViesForm* picBigViewForm() {
    if (!g_viewer)
        g_viewer = new TPicBigViesForm;
    return g_viewer;
}

void ShowPictureViewer(const QString& path) {
    TPicBigViesForm* v = picBigViewForm();
    // Shown before loading, so that showEvent has set the window's size by the time loadPicture
    // fits the picture. A path that is no file leaves the view as it was.
    v->show();
    v->raise();
    v->activateWindow();
    if (QFileInfo(path).isFile())
        v->loadPicture(path);
}

void ClearAndShowPictureViewer() {
    TPicBigViesForm* v = picBigViewForm();
    v->clearPicture();
    if (!v->isVisible())
        v->show();
}

void ClearAndClosePictureViewer() {
    TPicBigViesForm* v = picBigViewForm();
    v->clearPicture();
    if (v->isVisible())
        v->close();
}
