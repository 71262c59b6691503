// Starts the workstation like the program does, with one addition for the walk: the main window's
// hidden menu entry "修改" (the correction of the open examination in the patient form) gets a
// button in a small window of its own, since the accessibility tree does not show hidden entries.
#include "walkapp.h"

#include <QAction>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    return RunWalkWorkstation(argc, argv, [](QWidget* main) {
        auto* fix = main->findChild<QAction*>(QStringLiteral("FixPatient"));
        auto* panel = new QWidget(main, Qt::Tool);
        panel->setWindowTitle(QStringLiteral("隐藏菜单"));
        auto* lay = new QVBoxLayout(panel);
        auto* b = new QPushButton(QStringLiteral("修改病人资料"), panel);
        lay->addWidget(b);
        if (fix)
            QObject::connect(b, &QPushButton::clicked, fix, &QAction::trigger);
        panel->move(1700, 20);
        panel->show();
    });
}
