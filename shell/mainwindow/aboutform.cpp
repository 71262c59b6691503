/*
 * Builds the frameless box around one picture label that fills it, and closes it on a mouse press.
 * The label covers the whole box, so presses are caught by an event filter on it.
 */
#include "shell/mainwindow/aboutform.h"

#include "core/paths.h"

#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("关于Scopedesk"));
    // Closing deletes the object, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(580, 450);
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Image1"));
    m_picture->setScaledContents(true);
    m_picture->installEventFilter(this);
    const QString file = AppPath(QStringLiteral("resource/about.jpg"));
    if (QFileInfo(file).isFile())
        m_picture->setPixmap(QPixmap(file));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_picture);
    if (parent) {
        const QRect pr = parent->window()->frameGeometry();
        // Centres on the parent's window: a frame centre of (960, 540) less the box's own (289,
        // 224) puts the corner at (671, 316).
        move(pr.center() - rect().center());
    }
}

void TAboutForm::mousePressEvent(QMouseEvent* e) {
    Q_UNUSED(e);
    close();
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_picture && event->type() == QEvent::MouseButtonPress) {
        close();
        // Consumed here, so the press does not go on to the label.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
