/*
 * Gates an action on the operator's right and, once that check passes, shows a not-available
 * message naming the action.
 */
#include "shell/mainwindow/notavailable.h"

#include "platform/seams.h"

QString NotAvailableText(const QString& function) {
    return QStringLiteral("“%1”功能尚未提供，请等待后续版本。").arg(function);
}

bool ShowNotAvailableYet(Right right, const QString& function, QWidget* parent) {
    if (!CheckRight(right, parent))
        return false;
    sd::ShowMessage(NotAvailableText(function), parent);
    return true;
}
