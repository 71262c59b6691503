#pragma once
// The workstation started as the program starts it, for the walk programs: `prepare` runs once the
// main window exists, before it is shown, and may add what the walk needs to it.
#include "shell/startup/standingwindows.h"
#include "shell/startup/startup.h"

#include <QApplication>
#include <QWidget>
#include <functional>

inline int RunWalkWorkstation(int argc, char** argv, const std::function<void(QWidget*)>& prepare) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("scopedesk"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lumidesk"));
    InstallChineseUi(app);
    if (!LoadWorkstation())
        return 1;
    QWidget* main = StandingWindows::MainWindow();
    if (!main)
        return 1;
    prepare(main);
    main->show();
    const int rc = app.exec();
    StandingWindows::DestroyAll();
    return rc;
}
