/*
 * Sets up the Qt application object and its display name.
 */
#include "shell/startup.h"

#include <QApplication>

int RunWorkstation(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Lumidesk"));
    return 0;
}
