/*
 * Copies an examination folder from the server to the local disk behind a frameless progress
 * dialog that stays on top. CopyFolderWithProgress runs its checks in order, shows the dialog on
 * the stack, then hands CopyFolderTree two callbacks that drive the dialog's bar. The copy runs in
 * the calling thread, so the window repaints only where events are pumped by hand.
 */
#include "shell/mainwindow/processform.h"

#include "platform/seams.h"
#include "shell/mainwindow/foldercopy.h"
#include "core/workstation.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TProcessForm::TProcessForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("TProcessForm"));
    setWindowTitle(QStringLiteral("进度条FORM"));
    setFixedSize(631, 101);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x36, 0x6D, 0xA5));
    setPalette(pal);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Raised);
    m_label = new QLabel(QStringLiteral("正在从服务器上下载文件....."), frame);
    m_label->setStyleSheet(QStringLiteral("color: white;"));
    m_rpb = new QProgressBar(frame);
    m_rpb->setObjectName(QStringLiteral("rpb"));
    m_rpb->setTextVisible(false);
    // A range of 0 to 0 would turn the bar into Qt's busy indicator; 0 to 1 keeps it empty until
    // the first beginFile sets the real total.
    m_rpb->setRange(0, 1);
    m_rpb->setValue(0);
    m_rpb->setStyleSheet(QStringLiteral("QProgressBar { background: white; border: 1px solid #404040; }"
                                        "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, "
                                        "y2:0, stop:0 #ffffff, stop:1 #ff0000); }"));
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(m_label);
    inner->addWidget(m_rpb);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->addWidget(frame);
}

void TProcessForm::centreOnMainWindow() {
    // The active window may be this dialog itself, and a hidden anchor gives no useful position;
    // both cases fall through to the primary screen.
    QWidget* anchor = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    QRect area;
    if (anchor && anchor != this && anchor->isVisible())
        area = anchor->frameGeometry();
    else if (QScreen* s = QApplication::primaryScreen())
        area = s->availableGeometry();
    // On a 1920x1080 area at the origin the centre is (959, 539), so the 631x101 dialog goes to
    // (644, 489). Without any area it stays put.
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
}

bool CopyFolderWithProgress(const QString& serverFolder, const QString& localFolder, QWidget* parent) {
    if (StudyCopy().StudyRegisteredHere)
        return false;
    const QString missing = QStringLiteral("服务器上病人图像目录") + serverFolder +
                            QStringLiteral("不存在!\n") + QStringLiteral("系统将从本地目录") + localFolder +
                            QStringLiteral("载入病人图像");
    if (!QFileInfo(serverFolder).isDir()) {
        sd::ShowMessage(missing, parent);
        return false;
    }

    // The dialog closes on every way out of the copy.
    TProcessForm form(parent);
    form.centreOnMainWindow();
    form.show();
    // Lets the dialog paint before the blocking work starts.
    QCoreApplication::processEvents();

    const QDir server(serverFolder);
    // Hidden and system entries count as content. An empty server folder ends the call without a
    // message and before the local folder is made.
    if (server.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
        return false;
    if (!QDir().mkpath(localFolder)) {
        // The dialog stays on top of other windows, so it has to go before the message appears.
        form.close();
        sd::ShowMessage(missing, parent);
        return false;
    }
    QProgressBar* bar = form.rpb();
    FolderCopyProgress progress;
    progress.beginFile = [bar](int total) {
        bar->setRange(0, total);
        bar->setValue(0);
    };
    // Pumping events here keeps the bar moving during the copy; the value stops at the maximum
    // even if more steps arrive than beginFile announced.
    progress.step = [bar] {
        QCoreApplication::processEvents();
        if (bar->value() < bar->maximum())
            bar->setValue(bar->value() + 1);
    };
    CopyFolderTree(serverFolder, localFolder, progress);
    return true;
}
