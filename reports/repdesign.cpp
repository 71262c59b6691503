// The report preview's designer and page editor.
#include "core/dm.h"
#include "platform/seams.h"
#include "reports/designer/entry.h"
#include "reports/designer/pageedit.h"
#include "reports/preview.h"
#include "reports/repfill.h"
#include "reports/repinit.h"

#include <QFileInfo>
#include <algorithm>

// The three names and the true/false flags match the sources the constructor registers with frxpt,
// so fields picked in the designer are found again when the report is prepared. Without dm a null
// query is passed on; frxUserDataSet1 is listed with no fields.
QList<DesignerFields> Trepform::DesignerSources() const {
    return {{QStringLiteral("db"), DesignerFieldsOf(dm ? &dm->PatiengQry : nullptr, true)},
            {QStringLiteral("frxDBDataset1"), DesignerFieldsOf(dm ? &dm->SQD_BL_Qry : nullptr, false)},
            {QStringLiteral("frxUserDataSet1"), {}}};
}

// Returns false without touching error when a designer is already open; frxPrvDblClick shows a
// message only for a non-empty text, so that case passes silently.
bool Trepform::DesignTemplate(const QString& file, QWidget* parent, QString* error) {
    if (m_designing)
        return false;
    m_designing = true;
    // What the preview shows stays as it is unless the template it was made from is saved anew.
    const rpt::Template keepTemplate = frxpt.templ();
    // Copies are needed because the designer is given frxpt itself, the object whose template and
    // pages the preview shows.
    const rpt::PreparedReport keepPrepared = frxpt.prepared();
    const bool keepFilled = m_filled;
    const int keepMode = reportValues().ReportPrintMode;
    // The designer's preview is the examination report of the current record; the record pinned by
    // a report on screen stays what that report shows.
    reportValues().ReportPrintMode = 0;
    // A pinned but hidden window has its db source on the copied row, so the source is switched to
    // the live record for the designer and back afterwards.
    const bool livePreview = m_pinned && !isVisible();
    if (livePreview)
        frxpt.setDataSource(QStringLiteral("db"), m_db.get());
    bool saved = false;
    const bool opened =
        OpenTemplateDesigner(parent ? parent : this, frxpt, file, DesignerSources(), &saved, error);
    if (livePreview)
        frxpt.setDataSource(QStringLiteral("db"), m_pinnedRow.get());
    reportValues().ReportPrintMode = keepMode;
    m_designing = false;
    // Absolute paths let a relative and a full spelling of one file count as the same template.
    const bool sameTemplate = !m_templateFile.isEmpty() && QFileInfo(file).absoluteFilePath() ==
                                                               QFileInfo(m_templateFile).absoluteFilePath();
    if (opened && saved && sameTemplate && isVisible() && !m_fromSaved && keepMode == 0) {
        QString e;
        if (LoadTemplate(file, &e) && PrepareReport(&e))
            return true;
        if (error)
            *error = e;
        return false;
    }
    frxpt.setTemplate(keepTemplate);
    frxpt.setPrepared(keepPrepared);
    m_filled = keepFilled;
    // The pages must be back in frxpt before the preview is pointed at them.
    frxPrv->setReport(&frxpt.prepared());
    return opened;
}

void Trepform::TBItem16Click() {
    frxPrvDblClick(frxPrv->currentPage());
}

void Trepform::frxPrvDblClick(int page) {
    if (m_designing)
        return;
    rpt::PreparedReport& prepared = frxpt.prepared();
    if (prepared.isEmpty()) {
        sd::ShowInfo(QStringLiteral("没有可修改的报告页面。"), QStringLiteral("修改"), this);
        return;
    }
    // With 3 pages, page 7 becomes 2 and page -1 becomes 0.
    page = std::clamp(page, 0, int(prepared.pages.size()) - 1);
    DesignerOptions o;
    o.pageEdit = true;
    o.openDir = o.saveDir = StudyFolder();
    o.offerTemplateDesign = !m_templateFile.isEmpty();
    m_designing = true;
    ReportDesigner editor(rpt::PageToTemplate(prepared.pages[page]), o, this);
    const int rc = RunDesigner(editor);
    // Cleared before DesignTemplate can be called below, as that refuses to run while the flag is
    // set.
    m_designing = false;
    if (rc == QDialog::Accepted) {
        rpt::ReplacePage(prepared, page, editor.editedPage());
        frxPrv->refresh();
    } else if (editor.templateDesignWanted()) {
        QString e;
        if (!DesignTemplate(m_templateFile, this, &e) && !e.isEmpty())
            sd::ShowError(e, QStringLiteral("修改报告格式"), this);
    }
}
