// Starts the workstation like the program does and adds "按检查号打开" to the menu "debug": it asks
// for an examination number and opens that examination the way the record search does (marked as
// edited here now, the day list read again, then the opening by number, which fetches the folder
// from the file service).
#include "core/mainvalues.h"
#include "core/rights.h"
#include "platform/seams.h"
#include "shell/mainform.h"
#include "tests/stillwalk/walkapp.h"

#include <QAction>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>

int main(int argc, char** argv) {
    return RunWalkWorkstation(argc, argv, [](QWidget*) {
        if (!mainform)
            return;
        QMenu* debug = nullptr;
        for (QMenu* m : mainform->menuBar()->findChildren<QMenu*>())
            if (m->title() == QStringLiteral("debug"))
                debug = m;
        if (debug) {
            QAction* open = debug->addAction(QStringLiteral("按检查号打开"));
            QObject::connect(open, &QAction::triggered, mainform, [] {
                QInputDialog ask(mainform);
                ask.setWindowTitle(QStringLiteral("按检查号打开"));
                ask.setLabelText(QStringLiteral("检查号:"));
                if (ask.exec() != QDialog::Accepted || ask.textValue().trimmed().isEmpty())
                    return;
                const QString accnu = ask.textValue().trimmed();
                const QString room = mainSettings().ThisRoomName;
                ClearEditAllowed();
                mainform->EnableEditing(false);
                mainform->MarkLastEdit(accnu, sd::Now());
                mainform->LoadTodayList(room);
                mainform->dbgrid1dbclick_Accnu(accnu);
            });
        }
    });
}
