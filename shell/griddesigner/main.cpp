// The grid designer as a program of its own: the settings dialog's "设计表格" starts it once per
// template file, with the file as its only argument.
#include "core/screenfit.h"
#include "platform/seams.h"
#include "reports/grid/griddesignerform.h"
#include "shell/startup/startup.h"

#include <QApplication>
#include <QLockFile>
#include <QStandardPaths>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("scopedesk-griddesigner"));
    QApplication::setApplicationDisplayName(QStringLiteral("表格设计"));
    InstallChineseUi(app);
    KeepWindowsOnScreen();
    const QStringList args = QApplication::arguments().mid(1);
    if (args.size() != 1) {
        sd::ShowError(QStringLiteral("用法: scopedesk-griddesigner <表格文件>"), QStringLiteral("表格设计"));
        return 2;
    }
    gridsheet::TGridDesignerForm form;
    QString error;
    if (!form.openFile(args.first(), &error)) {
        sd::ShowError(error, QStringLiteral("表格设计"));
        return 1;
    }
    // "设计表格" starts one designer per template at once: each takes the first free place of a
    // cascade (a lock per place in the user's runtime folder), so none opens over another.
    std::unique_ptr<QLockFile> place;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    for (int slot = 0; slot < 8 && !runtime.isEmpty(); ++slot) {
        auto lock = std::make_unique<QLockFile>(runtime +
                                                QStringLiteral("/scopedesk-griddesigner-%1.lock").arg(slot));
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            form.move(40 + 48 * slot, 40 + 48 * slot);
            place = std::move(lock);
            break;
        }
    }
    form.show();
    return app.exec();
}
