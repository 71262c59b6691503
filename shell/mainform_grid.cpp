// Grid entry in the main window: the two grid tables of the examination in hand (Ce_info on
// "基本信息表格", Ce_Print on "打印表格") and the menu command "表格录入".
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/daylog.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "platform/seams.h"
#include "reports/grid/gridforms.h"
#include "reports/grid/gridwidget.h"
#include "shell/fullgridform.h"
#include "shell/mainform.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

namespace {

QString examFolder() {
    const QString rel = ExamInHand().Folder();
    return rel.isEmpty() ? QString() : StudyFolderPath(stationValues().TSavePath.local, rel);
}

} // namespace

void Tmainform::wireGridForms() {
    auto* a = new QAction(QStringLiteral("表格录入"), this);
    a->setObjectName(QStringLiteral("N_gridFull"));
    connect(a, &QAction::triggered, this, &Tmainform::N_gridFullClick);
    if (auto* sys = menuBar()->findChild<QMenu*>(QStringLiteral("Menu_System"))) {
        const QList<QAction*> items = sys->actions();
        const int at = items.indexOf(SaveInfo);
        sys->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr, a);
    }
}

void Tmainform::loadGridTable(gridsheet::GridSheetWidget* sheet, gridsheet::GridTable table) {
    const QString folder = examFolder();
    gridsheet::GridSheet read;
    const gridsheet::GridLoad load =
        gridsheet::LoadGridTable(&read, folder.isEmpty() ? QString() : gridsheet::ExamGridFiles(folder, table).xml,
                            gridsheet::GridTemplateFile(AppDir(), examTypeValues().CurrentExamType, table));
    if (load.source == gridsheet::GridSource::Failed) {
        // Never the previous examination's table: the sheet is emptied, and this examination's file
        // is left for repair instead of being saved over.
        sheet->setSheet(gridsheet::GridSheet());
        sheet->setProperty("unreadable", load.failedFile);
        DayLogWrite(QStringLiteral("表格文件无法读取: ") + load.error);
        sd::ShowStandardError(load.error, this);
        return;
    }
    sheet->setSheet(read);
    sheet->setProperty("unreadable", QString());
}

void Tmainform::RefreshGridForms() {
    loadGridTable(Ce_info, gridsheet::GridTable::Info);
    loadGridTable(Ce_Print, gridsheet::GridTable::Print);
}

void Tmainform::LoadGridForms() {
    if (examTypeValues().TypeUsesGrid)
        RefreshGridForms();
}

bool Tmainform::SaveGridForms(QString* error) {
    const QString folder = examFolder();
    if (folder.isEmpty()) {
        *error = QStringLiteral("没有打开的病例");
        return false;
    }
    for (const auto& [sheet, table] : {std::pair{Ce_info, gridsheet::GridTable::Info}, std::pair{Ce_Print, gridsheet::GridTable::Print}}) {
        if (!sheet->property("unreadable").toString().isEmpty())
            continue;
        if (!gridsheet::SaveGridTable(sheet->sheet(), gridsheet::ExamGridFiles(folder, table), error))
            return false;
    }
    return true;
}

void Tmainform::N_gridFullClick() {
    if (examTypeValues().TypeUsesGrid) {
        QString error;
        if (!SaveGridForms(&error)) {
            // The tables stay in the main window with what was typed.
            sd::ShowError(error, QStringLiteral("表格录入"), this);
            return;
        }
    }
    if (!FullGridForm) {
        FullGridHost host;
        host.folder = [] { return examFolder(); };
        host.examType = [] { return examTypeValues().CurrentExamType; };
        host.refreshMainSheets = [this] { RefreshGridForms(); };
        host.printPreview = [this] { PrintViewExecute(); };
        FullGridForm = new TFullGridForm(std::move(host), this);
    }
    // Maximised; without a window manager to honour the state the window takes the screen itself.
    if (QScreen* s = screen())
        FullGridForm->setGeometry(s->availableGeometry());
    FullGridForm->setWindowState(FullGridForm->windowState() | Qt::WindowMaximized);
    FullGridForm->exec();
}
