/*
 * Shows the pathology list as a print preview, prints it and then marks the listed rows as sent.
 * The constructor binds two record sets of the global dm as data sources; ShowTemplate then loads
 * a template, prepares the pages and hands them to the preview. TBItem32Click prints those same
 * prepared pages without laying the list out again, so ShowTemplate has to succeed first.
 * BLSQDView hands out one shared window.
 */
#include "reports/pathologyprint.h"

#include "core/daylog.h"
#include "core/dm.h"
#include "core/mainvalues.h"
#include "core/ownedwindow.h"
#include "patients/pathologyrequests.h"
#include "platform/seams.h"
#include "reports/engine/output.h"
#include "reports/preview.h"
#include "reports/repinit.h"

#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QScopeGuard>
#include <QToolBar>

namespace {

// Turns null by itself when the window is destroyed, so BLSQDView then makes a new one instead of
// returning a dead pointer.
QPointer<TBLSQDView> g_view;

// Laying the list out walks it to its last row; the list is put back where it stood.
class KeepRow {
public:
    // A row of -1 stands for no set, and the destructor then moves nothing.
    explicit KeepRow(RecordSet* set) : m_set(set), m_row(set ? set->RecNo() : -1) {}
    ~KeepRow() {
        if (m_set && m_row >= 0 && m_set->RecNo() != m_row)
            m_set->MoveTo(m_row);
    }

private:
    RecordSet* m_set;
    int m_row;
};

} // namespace

TBLSQDView::TBLSQDView(QWidget* parent) : QDialog(parent) {
    LayOutPreviewWindow(this, QStringLiteral("BLSQDView"), QStringLiteral("病理申请单打印预览"),
                        [this](ReportPreview* p) {
                            // Set inside the callback because buildToolbar wires the zoom actions
                            // to frxPrv, while LayOutPreviewWindow returns the preview only after
                            // the toolbar is made.
                            frxPrv = p;
                            buildToolbar();
                            return TBToolbar1;
                        });
    m_list = std::make_unique<rpt::RecordSetSource>(dm ? &dm->SQD_BL_Qry : nullptr, false);
    m_specimens = std::make_unique<rpt::RecordSetSource>(dm ? &dm->Qry_BiaoBenRpt : nullptr, false);
    frxReport1.setDataSource(QStringLiteral("db_sj"), m_list.get());
    frxReport1.setDataSource(QStringLiteral("标本"), m_specimens.get());
}

TBLSQDView::~TBLSQDView() = default;

void TBLSQDView::buildToolbar() {
    TBToolbar1 = new QToolBar(this);
    TBToolbar1->setObjectName(QStringLiteral("TBToolbar1"));
    TBToolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    AddPreviewZoomActions(TBToolbar1, frxPrv);
    // The export submenu and the printer set-up have no action here; they stay hidden.
    TBSubmenuExport = new QMenu(QStringLiteral("导出"), this);
    TBSubmenuExportAction = TBToolbar1->addAction(QStringLiteral("导出"));
    TBSubmenuExportAction->setMenu(TBSubmenuExport);
    TBSubmenuExportAction->setVisible(false);
    TBItemPrinterSetup = TBToolbar1->addAction(QStringLiteral("打印机设置"));
    TBItemPrinterSetup->setVisible(false);
    TBItem32 = TBToolbar1->addAction(QStringLiteral("打印"));
    TBItem32->setObjectName(QStringLiteral("TBItem32"));
    connect(TBItem32, &QAction::triggered, this, [this] { TBItem32Click(); });
    TBItemClose = TBToolbar1->addAction(QStringLiteral("关闭"));
    TBItemClose->setObjectName(QStringLiteral("TBItemClose"));
    connect(TBItemClose, &QAction::triggered, this, &QWidget::close);
}

bool TBLSQDView::ShowTemplate(const QString& file, QString* error) {
    // The list shown is no longer one examination's (the main window sets it again for its own).
    setProperty("forStudy", -1);
    frxReport1.clear();
    // The preview holds a bare pointer to the prepared pages, so it is detached while they are
    // rebuilt and gets them back only after a successful layout.
    frxPrv->setReport(nullptr);
    QString e;
    bool ok = frxReport1.loadTemplate(file, &e);
    if (ok) {
        // Lives just for this block, so the list is back on its row before the preview is filled,
        // and also when prepare fails.
        const KeepRow keep(dm ? &dm->SQD_BL_Qry : nullptr);
        ok = frxReport1.prepare(&e);
    }
    if (!ok) {
        frxReport1.clear();
        if (error)
            *error = e;
        return false;
    }
    frxPrv->setReport(&frxReport1.prepared());
    return true;
}

TBLSQDView::PrintResult TBLSQDView::TBItem32Click() {
    if (m_printing)
        return PrintResult::Nothing;
    if (frxReport1.prepared().isEmpty()) {
        sd::ShowInfo(QStringLiteral("没有可打印的页面。"), QStringLiteral("打印"), this);
        return PrintResult::Nothing;
    }
    // The dialogs below let events through, so the button could be clicked again meanwhile; the
    // flag turns that second call away, and the guard lowers it on each return path.
    m_printing = true;
    const auto done = qScopeGuard([this] { m_printing = false; });
    QPrinter printer(QPrinter::HighResolution);
    if (!ChooseReportPrinter(printer, mainSettings().PrintShowDialog, this)) {
        DayLogWrite(QStringLiteral("病理申请单打印已取消, 送检状态未更改"));
        return PrintResult::Cancelled;
    }
    QString e;
    if (!rpt::PrintPrepared(frxReport1.prepared(), printer, &e)) {
        DayLogWrite(QStringLiteral("打印病理申请单出错:") + e);
        sd::ShowStandardError(QStringLiteral("打印失败: ") + e, this);
        return PrintResult::Failed;
    }
    // The print went through: only now are the listed examinations sent.
    if (dm)
        MarkListSent(dm->mainConnection(), dm->SQD_BL_Qry);
    close();
    return PrintResult::Printed;
}

TBLSQDView* BLSQDView(QWidget* owner) {
    if (!g_view) {
        g_view = new TBLSQDView;
        KeepWithOwner(g_view, owner);
    }
    return g_view;
}
