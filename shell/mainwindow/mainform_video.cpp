// The main window's video actions and the shell wiring that needs no window of its own.
#include "shell/mainwindow/mainform.h"

#include "capture/backend.h"
#include "core/dm.h"
#include "core/mainvalues.h"
#include "core/rights.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QToolBar>

namespace {

CaptureBackEnd* liveBackEnd() {
    return captureState().BackEnd.get();
}

QAction* videoAction(QObject* owner, const char* name, const QString& text) {
    auto* a = new QAction(text, owner);
    a->setObjectName(QString::fromUtf8(name));
    return a;
}

// A press that reaches the main window itself landed on no control: the bare window.
class BareClickFilter : public QObject {
public:
    BareClickFilter(QWidget* form, std::function<void()> onClick)
        : QObject(form), m_form(form), m_onClick(std::move(onClick)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_form || event->type() != QEvent::MouseButtonPress)
            return false;
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton)
            return false;
        // Presses that controls let through (labels, panels) are not the bare window.
        QWidget* hit = m_form->childAt(press->position().toPoint());
        auto* main = qobject_cast<QMainWindow*>(m_form);
        if (!hit || (main && hit == main->centralWidget()))
            m_onClick();
        return false;
    }

private:
    QWidget* m_form;
    std::function<void()> m_onClick;
};

} // namespace

void Tmainform::buildVideoActions() {
    auto* video = findChild<QMenu*>(QStringLiteral("Menu_Video"));
    auto* bar = findChild<QToolBar*>(QStringLiteral("MainToolBar"));
    QAction* before = findChild<QAction*>(QStringLiteral("TodayLst"));

    // VTFullScreenExecute.
    auto* fullScreen = findChild<QAction*>(QStringLiteral("ActFullScreen"));
    fullScreen->setShortcut(QKeySequence(Qt::Key_F3));
    connect(fullScreen, &QAction::triggered, this, [] {
        if (CaptureBackEnd* b = liveBackEnd())
            b->FullScreen();
    });

    // actVideoFreezExecute.
    QAction* freeze = videoAction(this, "actVideoFreez", QStringLiteral("冻结"));
    connect(freeze, &QAction::triggered, this, [freeze] {
        if (CaptureBackEnd* b = liveBackEnd())
            RunFreezeAction(*b, freeze);
    });

    // ActVideoSetExecute: the card's settings dialog, also in demo mode.
    QAction* settings = videoAction(this, "ActVideoSet", QStringLiteral("视频设置"));
    connect(settings, &QAction::triggered, this, &Tmainform::ActVideoSetExecute);

    QAction* init = videoAction(this, "InitVtCard", QStringLiteral("初始化视频"));
    connect(init, &QAction::triggered, this, [] {
        if (CaptureBackEnd* b = liveBackEnd())
            b->InitVtCardExecute();
    });

    for (QAction* a : {freeze, settings, init})
        video->addAction(a);
    for (QAction* a : {freeze, settings})
        bar->insertAction(before, a);

    // The menu item that chooses the VT330 like its selection action.
    auto* cards = findChild<QMenu*>(QStringLiteral("Menu_Card"));
    QAction* vt330 = videoAction(this, "MEU_VideoCard_VT330HDMI", QStringLiteral("VT330 HDMI"));
    vt330->setCheckable(true);
    cards->addAction(vt330);
    connect(vt330, &QAction::triggered, this, [this, cards] { ChooseVideoCard(cards->actions(), 6, this); });
}

void Tmainform::wireShellActions() {
    // GetEdit_QuanXianExecute also answers a click on the bare window.
    installEventFilter(
        new BareClickFilter(this, [this] { TakeEditRight(this, [this](bool on) { EnableEditing(on); }); }));

    // Cbx_imeChange: only the operator's own choice or typing, not the filling of the box.
    auto imeChosen = [](const QString& name) {
        Operator().OperatorImeName = name;
        ApplyImeToEditors(QApplication::topLevelWidgets());
    };
    connect(Cbx_ime, &QComboBox::textActivated, this, imeChosen);
    connect(Cbx_ime->lineEdit(), &QLineEdit::textEdited, this, imeChosen);

    // The settings dialog tests the right itself: without it the password still unlocks its pages.
    connect(findChild<QAction*>(QStringLiteral("SystemSerup")), &QAction::triggered, this,
            &Tmainform::SystemSerupExecute);
}
