// Grid entry in the main window: the two grid tables of the examination in hand (Ce_info on
// "基本信息表格", Ce_Print on "打印表格") and the menu command "表格录入".
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/daylog.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/recordchanges.h"
#include "platform/seams.h"
#include "reports/grid/gridforms.h"
#include "reports/grid/gridwidget.h"
#include "reports/grid/gridentryform.h"
#include "shell/mainwindow/mainform.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

namespace {

QString folderOf(const BoundStudy& study) {
    return study.Folder.isEmpty() ? QString() : StudyFolderPath(stationValues().TSavePath.local, study.Folder);
}

} // namespace

void Tmainform::wireGridForms() {
    // What is typed into either table is the examination's, as any field: the save writes it.
    for (gridsheet::GridSheetWidget* sheet : {Ce_info, Ce_Print})
        connect(sheet, &gridsheet::GridSheetWidget::edited, this, [] { RecordEdits().Edited(); });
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
    const RecordChanges::LoadScope loading;
    const QString folder = folderOf(m_gridStudy);
    gridsheet::GridSheet read;
    const gridsheet::GridLoad load =
        gridsheet::LoadGridTable(&read, folder.isEmpty() ? QString() : gridsheet::ExamGridFiles(folder, table).xml,
                            gridsheet::GridTemplateFile(AppDir(), m_gridType, table));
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
    if (examTypeValues().TypeUsesGrid) {
        m_gridStudy = BindToExamInHand();
        m_gridType = examTypeValues().CurrentExamType;
        RefreshGridForms();
        return;
    }
    // An examination without grid forms: the sheets hold nothing, so no later save (a type whose
    // grid forms are switched on again, the menu) can file an earlier patient's tables here.
    m_gridStudy = BoundStudy();
    m_gridType.clear();
    const RecordChanges::LoadScope load;
    for (gridsheet::GridSheetWidget* sheet : {Ce_info, Ce_Print}) {
        sheet->setSheet(gridsheet::GridSheet());
        sheet->setProperty("unreadable", QString());
    }
}

bool Tmainform::gridSheetsStand(QString* refusal) const {
    if (m_gridStudy.IsEmpty()) {
        *refusal = ExamInHand().Held().IsEmpty() ? QStringLiteral("没有打开的病例")
                                                 : QStringLiteral("表格不是当前病例的表格，请重新打开病例。");
        return false;
    }
    return BoundStudyStands(m_gridStudy, refusal);
}

bool Tmainform::SaveGridForms(QString* error) {
    if (!gridSheetsStand(error))
        return false;
    const QString folder = folderOf(m_gridStudy);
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
    // Nothing is written for an examination still coming into hand.
    if (StudyOpeningBusy()) {
        sd::ShowWarning(kOpeningBusyText, QStringLiteral("表格录入"), this);
        return;
    }
    if (examTypeValues().TypeUsesGrid) {
        QString error;
        if (!SaveGridForms(&error)) {
            // The tables stay in the main window with what was typed.
            sd::ShowError(error, QStringLiteral("表格录入"), this);
            return;
        }
    }
    m_gridEntryStudy = BindToExamInHand();
    if (!FullGridForm) {
        FullGridHost host;
        host.folder = [this] { return folderOf(m_gridEntryStudy); };
        host.examType = [this] {
            return m_gridStudy.StudyId == m_gridEntryStudy.StudyId && !m_gridType.isEmpty()
                       ? m_gridType
                       : examTypeValues().CurrentExamType;
        };
        host.stands = [this](QString* refusal) {
            // Without an examination the window's save says that no case is open.
            return m_gridEntryStudy.IsEmpty() || BoundStudyStands(m_gridEntryStudy, refusal);
        };
        host.refreshMainSheets = [this] {
            // The main window's sheets follow only when they hold this examination.
            if (m_gridStudy.StudyId == m_gridEntryStudy.StudyId && !m_gridStudy.IsEmpty())
                RefreshGridForms();
        };
        host.printPreview = [this] { PrintViewExecute(); };
        FullGridForm = new TFullGridForm(std::move(host), this);
    }
    // Another examination coming into hand closes the window: what it shows is not that patient's.
    QObject binding;
    bool left = false;
    if (!m_gridEntryStudy.IsEmpty())
        WhenExamInHandLeaves(&binding, m_gridEntryStudy.StudyId, [this, &left] {
            left = true;
            if (FullGridForm)
                FullGridForm->Dismiss();
        });
    // Maximised; without a window manager to honour the state the window takes the screen itself.
    if (QScreen* s = screen())
        FullGridForm->setGeometry(s->availableGeometry());
    FullGridForm->setWindowState(FullGridForm->windowState() | Qt::WindowMaximized);
    FullGridForm->exec();
    if (left)
        sd::ShowWarning(BoundStudyGoneText(m_gridEntryStudy), QStringLiteral("表格录入"), this);
    m_gridEntryStudy = BoundStudy();
}
