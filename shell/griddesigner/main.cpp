// The grid designer as a program of its own: the settings dialog's "设计表格" starts it once per
// template file, with the file as its only argument.
#include "platform/seams.h"
#include "reports/grid/griddesignerform.h"
#include "shell/startup.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("scopedesk-griddesigner"));
    QApplication::setApplicationDisplayName(QStringLiteral("表格设计"));
    InstallChineseUi(app);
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
    form.show();
    return app.exec();
}
