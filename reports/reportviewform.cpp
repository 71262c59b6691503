/*
 * Lays the archive's rows out through a list template into prepared pages, shows those pages in a
 * preview and prints them. The two functions at the end fetch the one kept window, hand it the
 * listed text and the days, run the layout or the designer and then show it. The fill before a
 * layout reads those texts from the window, so they have to be set first. The archive result is
 * borrowed, so its current row is put back after a layout or a design session.
 */
#include "reports/reportviewform.h"

#include "core/daylog.h"
#include "core/db/record.h"
#include "core/dm.h"
#include "core/mainvalues.h"
#include "core/ownedwindow.h"
#include "platform/seams.h"
#include "reports/designer/entry.h"
#include "reports/engine/output.h"
#include "reports/listreport.h"
#include "reports/preview.h"
#include "reports/repinit.h"

#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QScopeGuard>
#include <QToolBar>
#include <QToolButton>

namespace {

// Turns null by itself when the window is destroyed, so ReportViewForm makes a new one instead of
// returning a dangling pointer.
QPointer<TReportViewForm> g_form;

// Puts the archive result back on the row it stood on: laying the rows out walks it to the end.
class KeepRow {
public:
    // The cast is needed because putting the row back moves the cursor, while the window holds the
    // result as const. A null set keeps row -1, which makes the destructor do nothing.
    explicit KeepRow(const RecordSet* set)
        : m_set(const_cast<RecordSet*>(set)), m_row(set ? set->RecNo() : -1) {}
    // With row 3 kept and the set left on another row, this calls MoveTo(3); a set still on row 3
    // is not touched.
    ~KeepRow() {
        if (m_set && m_row >= 0 && m_set->RecNo() != m_row)
            m_set->MoveTo(m_row);
    }

private:
    RecordSet* m_set;
    int m_row;
};

} // namespace

TReportViewForm::TReportViewForm(const RecordSet* archive, QWidget* parent)
    : QDialog(parent), m_archive(archive) {
    // The callback stores the preview before building the toolbar, because buildToolbar hands
    // frxPrv to the zoom actions.
    LayOutPreviewWindow(this, QStringLiteral("ReportViewForm"), QStringLiteral("报表预览"),
                        [this](ReportPreview* p) {
                            frxPrv = p;
                            buildToolbar();
                            return TBToolbar1;
                        });

    m_rows = std::make_unique<rpt::RecordSetSource>(m_archive, false);
    // The report gets a bare pointer; m_rows stays the owner.
    frxpt.setDataSource(QStringLiteral("db_ChangGui"), m_rows.get());
    frxpt.setBeforePrint([this](rpt::Report&) { frxptBeforePrint(); });
}

TReportViewForm::~TReportViewForm() = default;

void TReportViewForm::buildToolbar() {
    TBToolbar1 = new QToolBar(this);
    TBToolbar1->setObjectName(QStringLiteral("TBToolbar1"));
    TBToolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    AddPreviewZoomActions(TBToolbar1, frxPrv);
    // The export submenu and the printer set-up stay hidden: the list is printed, nothing else.
    TBSubmenuExport = new QMenu(QStringLiteral("导出"), this);
    TBSubmenuExportAction = TBToolbar1->addAction(QStringLiteral("导出"));
    TBSubmenuExportAction->setMenu(TBSubmenuExport);
    TBSubmenuExportAction->setVisible(false);
    TBItemPrinterSetup = TBToolbar1->addAction(QStringLiteral("打印机设置"));
    TBItemPrinterSetup->setVisible(false);
    TBItemPrint = TBToolbar1->addAction(QStringLiteral("打印"));
    TBItemPrint->setObjectName(QStringLiteral("TBItemPrint"));
    connect(TBItemPrint, &QAction::triggered, this, [this] { PrintPages(); });
    TBItemClose = TBToolbar1->addAction(QStringLiteral("关闭"));
    TBItemClose->setObjectName(QStringLiteral("TBItemClose"));
    connect(TBItemClose, &QAction::triggered, this, &QWidget::close);
}

void TReportViewForm::SetDays(const QString& startDay, const QString& endDay) {
    m_startDay = startDay;
    m_endDay = endDay;
}

// The preview was given a pointer to the report's own prepared pages, so the two are emptied
// together.
void TReportViewForm::emptyPreview() {
    frxpt.clear();
    frxPrv->setReport(nullptr);
}

bool TReportViewForm::ShowListReport(const QString& file, const QString& startDay, const QString& endDay) {
    SetDays(startDay, endDay);
    if (!QFileInfo(file).isFile()) {
        // The message says all there is: no load error after it, and no window.
        sd::ShowMessage(MissingListTemplateText(file), this);
        return false;
    }
    // An earlier list is not shown under this search's days.
    emptyPreview();
    // True here still lets the caller show the window, with an empty preview.
    if (!m_archive || m_archive->IsEmpty())
        return true;
    QString e;
    if (!frxpt.loadTemplate(file, &e)) {
        sd::ShowError(e, QStringLiteral("报表预览"), this);
        return false;
    }
    bool ok = false;
    {
        // The inner block ends the guard's life right after the layout, so the row is back before
        // an error message or the preview appears.
        const KeepRow keep(m_archive);
        ok = frxpt.prepare(&e);
    }
    if (!ok) {
        emptyPreview();
        sd::ShowError(e, QStringLiteral("报表预览"), this);
        return false;
    }
    frxPrv->setReport(&frxpt.prepared());
    return true;
}

bool TReportViewForm::DesignListReport(const QString& file) {
    // The list of an earlier search goes either way: the window shows this search's rows or nothing.
    emptyPreview();
    if (!m_archive || m_archive->IsEmpty())
        return false;
    const KeepRow keep(m_archive);
    // The leading :: selects the free function; inside this class the plain name would find the
    // member. The guard lives until that call has returned.
    return ::DesignListReport(this, frxpt, file, *m_archive);
}

void TReportViewForm::frxptBeforePrint() {
    FillListReport(frxpt, m_startDay, m_endDay, stationValues().HospitalName, m_listedText);
}

void TReportViewForm::ShowModal() {
    ShowModalNow(this);
}

TReportViewForm::PrintResult TReportViewForm::PrintPages() {
    // A second press while the printer dialog or the print runs is refused.
    if (m_printing)
        return PrintResult::Nothing;
    if (frxpt.prepared().isEmpty()) {
        sd::ShowInfo(QStringLiteral("没有可打印的页面。"), QStringLiteral("打印"), this);
        return PrintResult::Nothing;
    }
    m_printing = true;
    // Resets the flag on each way out below, whether cancelled, failed or printed.
    const auto done = qScopeGuard([this] { m_printing = false; });
    QPrinter printer(QPrinter::HighResolution);
    if (!ChooseReportPrinter(printer, mainSettings().PrintShowDialog, this))
        return PrintResult::Cancelled;
    QString e;
    if (!rpt::PrintPrepared(frxpt.prepared(), printer, &e)) {
        DayLogWrite(QStringLiteral("打印常规报表出错:") + e);
        sd::ShowStandardError(QStringLiteral("打印失败: ") + e, this);
        return PrintResult::Failed;
    }
    return PrintResult::Printed;
}

TReportViewForm* ReportViewForm(QWidget* owner) {
    // The owner counts only when the window is made: a later call with another owner gets the same
    // window, still tied to the first.
    if (!g_form) {
        // A window of its own, not a child of the archive (whose search clears every child control).
        g_form = new TReportViewForm(dm ? &dm->QueryBaList : nullptr);
        KeepWithOwner(g_form, owner);
    }
    return g_form;
}

void PrintArchiveListReport(QWidget* owner, const QDate& from, const QDate& to, const QString& listedText) {
    TReportViewForm* f = ReportViewForm(owner);
    f->SetListedText(listedText);
    if (f->ShowListReport(ListReportTemplateFile(), ListReportDayText(from), ListReportDayText(to)))
        f->ShowModal();
}

void DesignArchiveListReport(QWidget* owner, const QDate& from, const QDate& to, const QString& listedText) {
    TReportViewForm* f = ReportViewForm(owner);
    f->SetListedText(listedText);
    const QString file = ListReportTemplateFile();
    f->SetDays(ListReportDayText(from), ListReportDayText(to));
    // If the designer step returns false or no template file exists afterwards, the layout is
    // skipped and the window opens with its emptied preview. If the layout itself fails, its
    // message has already been shown and the window stays closed.
    if (f->DesignListReport(file) && QFileInfo(file).isFile() &&
        !f->ShowListReport(file, f->StartDay(), f->EndDay()))
        return;
    f->ShowModal();
}
