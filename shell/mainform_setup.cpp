// The way into the settings dialog.
#include "core/dm.h"
#include "core/mainvalues.h"
#include "shell/mainform.h"
#include "shell/systemsetup.h"

void Tmainform::SystemSerupExecute() {
    OpenSystemSetup();
}

void Tmainform::OpenSystemSetup(const QString& page, QWidget* parent) {
    auto* form =
        new TSystemSetUpForm(database(), dm ? dm->ModConnect() : QSqlDatabase(), parent ? parent : this);
    if (!page.isEmpty())
        form->ShowPage(page);
    // The dialog frees itself when it closes.
    form->exec();
    // Types may have been added, renamed or deleted: the menu and the tree follow.
    BuildExamTypeMenu(examTypeValues().CurrentExamType);
    ReloadTemplateTree();
}
