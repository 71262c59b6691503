// The main window's part in reports: the action "打印预览" and what the report preview asks of
// the main window (two of its controls, and the requisition, image-service, fee-control and editing
// steps).
#include "shell/mainwindow/mainform.h"

#include "core/daylog.h"
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/reporthost.h"
#include "core/rights.h"
#include "platform/seams.h"
#include "reports/repinit.h"
#include "shell/mainwindow/mainpeers.h"

#include "core/db/query.h"
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QPointer>
#include <QSqlError>

namespace {

// Answers the report preview on behalf of the main window. Every method first tests form and has a
// fallback, so the preview can still ask when no window is connected or the window is gone.
class MainReportHost : public ReportHost {
public:
    // A QPointer turns null by itself when the window is destroyed. This matters because the host
    // is a global object and lives longer than the window.
    QPointer<Tmainform> form;

    bool PrintImageCaptions() const override {
        const QCheckBox* c = form ? form->findChild<QCheckBox*>(QStringLiteral("Check_ImageTA")) : nullptr;
        return c ? c->isChecked() : true; // checked at start
    }
    // The title shown on the panel wins, and the configured caption stands in when the panel
    // cannot be found.
    QString HisPanelCaption() const override {
        const QGroupBox* g = form ? form->findChild<QGroupBox*>(QStringLiteral("JCP_His")) : nullptr;
        return g ? g->title() : mainSettings().HisPanelCaption;
    }
    // Without a window there is no requisition to prepare, and that counts as success, so the
    // caller is not held up. Send_LouFeiData answers the opposite way: without a window nothing
    // was sent, so it returns false.
    bool EnsureDefaultRequisition(QString* error) override {
        return !form || form->EnsureDefaultRequisition(error);
    }
    void ReportRequisitionStatus(const QString& archiveNo, const QString& status) override {
        if (form)
            form->ReportRequisitionStatus(archiveNo, status);
    }
    bool Send_LouFeiData(const QString& text) override { return form && form->Send_LouFeiData(text); }
    void EnableEditing(bool value) override {
        if (form)
            form->EnableEditing(value);
    }
};

MainReportHost g_host;

} // namespace

// Registers the host and connects the preview action. A repeated call only points the host at this
// window again; the unique connection keeps one click from opening the preview twice.
void Tmainform::ConnectReportActions() {
    g_host.form = this;
    SetReportHost(&g_host);
    if (auto* a = findChild<QAction*>(QStringLiteral("PrintView")))
        connect(a, &QAction::triggered, this, &Tmainform::PrintViewExecute, Qt::UniqueConnection);
}

// Each step must succeed before the next: right, open record, name and number, save, gap check,
// template file, preview window. Only then is the template written to the examination and the
// report opened, so an earlier stop leaves the stored report format unchanged.
void Tmainform::PrintViewExecute() {
    if (!CheckRight(Right::Print, this))
        return;
    if (!dm || !dm->PatiengQry.IsOpen() || dm->PatiengQry.IsEmpty())
        return;
    RecordSet& rec = dm->PatiengQry;
    if (rec.AsString(QStringLiteral("姓名")).trimmed().isEmpty()) {
        sd::ShowInfo(QStringLiteral("请输入姓名,再执行打印!"), QString(), this);
        return;
    }
    if (rec.AsString(QStringLiteral("档案号")).trimmed().isEmpty()) {
        sd::ShowInfo(QStringLiteral("请输入检查号,再执行打印!"), QString(), this);
        return;
    }
    // Taken before the save and used for both the write and the reread below, so they concern the
    // same examination.
    const int studyId = rec.AsInteger(QStringLiteral("StudyID"));
    // Without the edit-allowed flag (a printed examination) there is nothing to save: the preview
    // shows the report as it was printed.
    if (EditAllowed() && !m_peers->SaveRecord(this))
        return;
    if (!CheckPrintTileGaps())
        return;

    const QString paper = GlobalConfig().ReadString(QStringLiteral("PrinterPaper"), QStringLiteral("paper"),
                                                    QStringLiteral("A4"));
    // Exam type and paper are joined without a separator: type "X" on paper "A4" gives
    // ReportFormat/XA4.fr3. Without a configured paper, A4 applies.
    const QString templateFile = AppPath(QStringLiteral("ReportFormat/") + examTypeValues().CurrentExamType +
                                         paper + QStringLiteral(".fr3"));
    if (!QFileInfo(templateFile).isFile()) {
        sd::ShowInfo(QStringLiteral("报告格式文件:[") + templateFile +
                         QStringLiteral("]不存在,请确保报告格式正确!"),
                     QString(), this);
        return;
    }
    Trepform* form = repform();
    if (!form) {
        sd::ShowInfo(QStringLiteral("报告预览窗口尚未创建!"), QString(), this);
        return;
    }
    QString e;
    // Stores the path of the template with the examination, under the claim of this study and
    // room. On failure the report is not opened, since the row would not name the format shown.
    if (!WriteStudyColumns(dm->mainConnection(), InHandClaim(studyId, mainSettings().ThisRoomName),
                           {QStringLiteral("报告格式")}, {templateFile}, &e)) {
        DayLogWrite(QStringLiteral("打印预览报告出错:") + e);
        sd::ShowStandardError(e, this);
        return;
    }
    // The row is read again so that the record in memory includes the format just written. The ||
    // opens the report only if that reread succeeded, and either failure leaves its reason in e.
    if (!rec.Open(QStringLiteral("SELECT * FROM 检查档案 WHERE StudyId = ?"), {studyId}, &e) ||
        !form->OpenExaminationReport(templateFile, &e)) {
        DayLogWrite(QStringLiteral("打印预览报告出错:") + e);
        sd::ShowError(e, QStringLiteral("打印预览"), this);
        return;
    }
    // With the preview setting off, the report has still been opened in the form; only this last
    // step is left out.
    if (mainSettings().PrintShowPreview)
        form->TBItem1Click();
}
