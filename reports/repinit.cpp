/*
 * Runs the report preview window: it opens an examination report or a picture sheet, prints,
 * uploads and exports it, and finishes prints that were cut short. An opener sets the print mode,
 * clears the window, pins a copy of the record, loads the template and prepares it; preparing
 * calls back into frxptBeforePrint, which fills the template. Print and upload steps reach the
 * window, the database and the outside services through a Peers object. The binding in m_bound, a
 * study and its version, ties these steps to the record the pages were made from.
 */
#include "reports/repinit.h"

#include "core/daylog.h"
#include "core/db/routines.h"
#include "core/db/schema.h"
#include "core/dm.h"
#include "core/examinhand.h"
#include "core/mainvalues.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/reporthost.h"
#include "core/reportxml.h"
#include "core/rights.h"
#include "core/routines.h"
#include "core/wholefile.h"
#include "patients/healthcheck.h"
#include "patients/hisbridge.h"
#include "patients/resultreturn.h"
#include "platform/seams.h"
#include "reports/engine/output.h"
#include "reports/preview.h"
#include "reports/repfill.h"

#include "core/db/query.h"
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>
#include <QToolButton>

namespace {

// A QPointer turns null when the window is destroyed, so repform() then returns null and not a
// dangling pointer.
QPointer<Trepform> g_repform;
// Shared by the whole program; while it is empty, dialogChooser does the choosing.
Trepform::PrinterChooser g_chooser;

// True means go ahead and print. With showDialog off and a default printer present, the printer is
// left as it was constructed and nobody is asked; cancelling the dialog gives false.
bool dialogChooser(QPrinter& printer, bool showDialog, QWidget* parent) {
    // With no printer installed the dialog is the way to print to a PDF file.
    if (!showDialog && !QPrinterInfo::defaultPrinter().isNull())
        return true;
    if (QPrinterInfo::availablePrinters().isEmpty())
        printer.setOutputFormat(QPrinter::PdfFormat);
    QPrintDialog dlg(&printer, parent);
    dlg.setWindowTitle(QStringLiteral("打印"));
    return dlg.exec() == QDialog::Accepted;
}

// What the examination's row says of its printing: PrintedCount, which the printed mark raises by
// one, and the token of the print that made the last mark.
bool PrintRowStateOf(int studyId, PrintRowState* row, QString* error) {
    if (!dm)
        return false;
    DbQuery q(dm->mainConnection());
    // The coalesce calls let a row that was never marked read as count 0 with an empty token, so
    // callers need not deal with null.
    if (!ExecBound(q,
                   QStringLiteral("SELECT coalesce(PrintedCount, 0), coalesce(PrintToken, '') FROM 检查信息 "
                                  "WHERE StudyId = ?"),
                   {studyId}, error))
        return false;
    if (!q.next()) {
        if (error)
            *error = QStringLiteral("检查记录不存在: ") + QString::number(studyId);
        return false;
    }
    row->printedCount = q.value(0).toInt();
    row->token = q.value(1).toString();
    q.finish();
    return true;
}

// The printed mark with the print's token, in one write under claim.
bool MarkPrintedUnder(const StudyClaim& claim, const QString& token, qint64* newVersion, QString* error) {
    if (!dm)
        return false;
    QSqlDatabase db = dm->mainConnection();
    // The claim is copied because the caller's is const. The token's column and value are appended
    // as a pair: the two lists have to keep the same length and order. A null newVersion is
    // allowed, as finishInterruptedPrint passes one.
    StudyClaim c = claim;
    c.columns << QStringLiteral("PrintToken");
    c.values << token;
    return WriteStudy(
        db, c, [&](QString* e) { return sp_ChangeReportState(db, claim.studyId, 1, 0, 0, e); }, error,
        newVersion);
}

// Names the patient for messages and the day log. The name "张三" with accession "D7" gives
// "张三（D7）"; a blank name gives "(无姓名)", and a blank accession drops the brackets.
QString PatientOf(const BoundStudy& b) {
    QString s = b.PatientName.trimmed().isEmpty() ? QStringLiteral("(无姓名)") : b.PatientName.trimmed();
    if (!b.Accession.trimmed().isEmpty())
        s += QStringLiteral("（") + b.Accession.trimmed() + QStringLiteral("）");
    return s;
}

QString PreviewOutdatedText(const BoundStudy& b) {
    return QStringLiteral("报告预览打开后，病人") + PatientOf(b) +
           QStringLiteral("的病例又有修改，预览中的报告已不是病例当前的内容，本次操作未执行。请关闭预览，重新"
                          "打印预览后再打印。");
}

} // namespace

// A chooser set through SetPrinterChooser takes the place of the dialog altogether, including the
// rule about when to show it.
bool ChooseReportPrinter(QPrinter& printer, bool showDialog, QWidget* parent) {
    return g_chooser ? g_chooser(printer, showDialog, parent) : dialogChooser(printer, showDialog, parent);
}

// Without a saved report the pages are prepared in a modeless window, whatever the edit right.
// With one, the right to edit decides: an editor gets freshly prepared pages in a modal window,
// anyone else sees the saved pages as they are.
OpenBranch ChooseOpenBranch(bool savedReportExists, bool editAllowed) {
    if (!savedReportExists)
        return OpenBranch::PrepareModeless;
    return editAllowed ? OpenBranch::PrepareModal : OpenBranch::ShowSaved;
}

// The pieces the print step touches, on this window and the workstation.
class Trepform::Peers : public PrintJobPeers {
public:
    explicit Peers(Trepform* f) : m_f(f) {}
    QString HisItemIdText() override {
        // The examination's requisition as its row holds it now (a print cut short may have stored it).
        QVariantList now;
        // When there is no database, no binding or the read fails, the value pinned at opening is
        // used further down.
        if (dm && !m_f->m_bound.IsEmpty() &&
            ReadStudyColumns(dm->mainConnection(), m_f->m_bound.StudyId, {QStringLiteral("HisItemId")}, &now,
                             nullptr))
            return now.value(0).toString();
        return m_f->PinnedValue(QStringLiteral("HisItemId")).toString();
    }
    bool EnsureDefaultRequisition(QString* error) override {
        // The requisition is written to the examination in hand: the preview's own write, which its
        // binding follows.
        const qint64 before = ExamInHand().Held().Version;
        const bool ok = reportHost().EnsureDefaultRequisition(error);
        // The version was read before the call, since followOwnWrite needs to know whether the
        // preview was still up to date when the write began. It runs also when the call failed, in
        // case something was written before the failure.
        followOwnWrite(before);
        return ok;
    }
    bool ExportReportXml(const QString&, const QString& folder, QString* error) override {
        // The record as the report was prepared from it; the export program starts once the
        // report is marked printed and the file is in place (StartXmlExport).
        if (!m_f->m_pinned)
            return true;
        // WriteReportXml reports trouble by throwing, while the print step expects false and a
        // text; the exception is turned into that here.
        try {
            WriteReportXml(m_f->m_pinnedFields, m_f->m_pinnedValues, folder);
        } catch (const std::exception& ex) {
            *error = QString::fromUtf8(ex.what());
            return false;
        }
        return true;
    }
    void StartXmlExport(const QString& a, const QString& file) override { ReportXmlInPlace(a, file); }
    bool OpenStaging(const QString& folder, QString* error) override {
        return OpenPrintStaging(folder, error);
    }
    bool SealStaging(const QString& folder, int studyId, PrintSeal& seal, QString* error) override {
        PrintRowState row;
        if (!PrintRowStateOf(studyId, &row, error))
            return false;
        // The count goes into the seal as it stands before this print is marked. The mark raises
        // it by one, so a seal holding 3 and a row holding 4 tell a later recovery that a mark was
        // made in between.
        seal.printedCountBefore = row.printedCount;
        return SealPrintStaging(folder, seal, error);
    }
    bool MarkSent(const QString& folder, QString* error) override {
        return MarkPrintStagingSent(folder, error);
    }
    bool CommitStaging(const QString& folder, QString* error) override {
        return CommitPrintStaging(folder, nullptr, error);
    }
    void FinishStaging(const QString& folder) override { FinishPrintStaging(folder); }
    void DropStaging(const QString& folder) override { DropPrintStaging(folder); }
    // Decides whether the pages may still be printed, with the checks in memory first and the
    // query on the row last. A refusal text is written for the reasons found here, so the user
    // learns why nothing was printed.
    bool BoundStands(QString* refusal) override {
        const int mode = reportValues().ReportPrintMode;
        if (mode != 0 && mode != 1)
            return true;
        const BoundStudy& b = m_f->m_bound;
        // A sheet prepared with no examination in hand names nobody and shows none of its pictures.
        if (mode == 1 && b.IsEmpty())
            return true;
        // For the examination report an empty binding is refused: pinRecord empties it when the
        // record shown is not the examination in hand.
        if (!m_f->m_pinned || b.IsEmpty()) {
            *refusal = kNotInHandText;
            return false;
        }
        if (!BoundStudyStands(b, refusal))
            return false;
        // Pages prepared at version 5 are refused once the examination in hand is at version 6,
        // because they no longer show what the record says.
        if (ExamInHand().Held().Version != b.Version) {
            *refusal = PreviewOutdatedText(b);
            return false;
        }
        // The sheet writes nothing to the examination: its row is not asked.
        if (mode == 1)
            return true;
        // The row itself: another room may have taken it, or it changed behind this room's back.
        return dm && StudyClaimStands(dm->mainConnection(), markClaim(), refusal);
    }
    void ReportRequisitionStatus(const QString& a, const QString& s) override {
        reportHost().ReportRequisitionStatus(a, s);
    }
    bool ExportPageImages(const QString& base, QString* error) override {
        return rpt::ExportPageImages(m_f->frxpt.prepared(), base, 200, 90, nullptr, error);
    }
    bool FileExists(const QString& path) override { return QFileInfo(path).isFile(); }
    bool CopyReplacing(const QString& from, const QString& to, QString* error) override {
        return CopyWholeFile(from, to, error);
    }
    void Message(const QString& text, const QString& caption) override {
        sd::prompts().message(m_f, QMessageBox::Information, caption, text, QMessageBox::Ok, QMessageBox::Ok);
    }
    void FerrylinkUpload(const QString& sub, const QString& file) override { RunFerrylinkUpload(sub, file); }
    bool ChoosePrinter(bool showDialog) override {
        // A new printer for each choice keeps settings from an earlier dialog out of this print.
        // The window owns it because Print comes as a separate call later and needs the same
        // object.
        m_f->m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        return ChooseReportPrinter(*m_f->m_printer, showDialog, m_f);
    }
    // ChoosePrinter has to come first: with no printer made yet, this returns false.
    bool Print(QString* error) override {
        return m_f->m_printer && rpt::PrintPrepared(m_f->frxpt.prepared(), *m_f->m_printer, error);
    }
    bool SavePrepared(const QString& file, QString* error) override {
        return rpt::SavePrepared(m_f->frxpt.prepared(), file, error);
    }
    void Pause(int ms) override { sd::PauseBlocking(ms); }
    void SetPrintEnabled(bool e) override { m_f->TBItem1->setEnabled(e); }
    bool Send_LouFeiData(const QString& text) override { return reportHost().Send_LouFeiData(text); }
    ResultReturnValues ReturnValues() override { return m_f->pinnedReturnValues(); }
    ReturnOutcome ReturnResultToHis(const ResultReturnValues& v) override {
        // The leading :: is required. Without it the name would be looked up in this class, find
        // this one-argument method and fail to compile.
        return ::ReturnResultToHis(hisBridge(), ReturnSwitchesFromSettings(), v, sd::Now());
    }
    ReturnOutcome ReturnResultToHealthCheck(const ResultReturnValues& v) override {
        return ::ReturnResultToHealthCheck(HealthCheckService(), ReturnSwitchesFromSettings(), v, sd::Now());
    }
    bool MarkReportPrinted(int studyId, const QString& token, QString* error) override {
        // The report of the examination in hand, while this room still holds it at the version the
        // preview stands for; the preview's own mark moves its binding along.
        if (studyId != m_f->m_bound.StudyId) {
            *error = kNotInHandText;
            return false;
        }
        qint64 v = 0;
        if (!MarkPrintedUnder(markClaim(), token, &v, error))
            return false;
        // Claims built by markClaim from now on carry the new version; with the old one, the next
        // write from this window would be made against a version the row has left behind.
        m_f->m_bound.Version = v;
        return true;
    }
    // Withdraws the edit right first and then switches the main window's editing off, so both
    // agree once the report is out.
    void EndEditing() override {
        ClearEditAllowed();
        reportHost().EnableEditing(false);
    }
    void CloseWindow() override { m_f->close(); }

private:
    // The claim of the preview's writes: the examination in hand at the version it was prepared at.
    StudyClaim markClaim() const {
        // InHandClaim supplies the study and the room. Its version is then replaced by the one the
        // pages were prepared at, so a save made after the preview opened makes the claim stale
        // instead of letting it through. A claim that already carries a refusal is passed on
        // unchanged.
        StudyClaim c = InHandClaim(m_f->m_bound.StudyId, mainSettings().ThisRoomName);
        if (c.refusal.isEmpty())
            c.version = m_f->m_bound.Version;
        return c;
    }
    // A write of the preview's own (made at the version it stands for) moved the examination's version.
    void followOwnWrite(qint64 before) {
        // Bound at 5, held at 5 before and at 6 after: the binding moves to 6. Had the version
        // already been 6 before the write, someone else's change came first; the binding then
        // stays at 5 and BoundStands goes on refusing.
        if (before == m_f->m_bound.Version && ExamInHand().Holds(m_f->m_bound.StudyId))
            m_f->m_bound.Version = ExamInHand().Held().Version;
    }
    // Not owned. A Peers object lives on the stack of runOnce for one step, so the window outlives
    // it.
    Trepform* m_f;
};

Trepform::Trepform(QWidget* parent) : QDialog(parent) {
    LayOutPreviewWindow(this, QStringLiteral("repform"), QStringLiteral("报告预览"),
                        [this](ReportPreview* p) {
                            // The preview pointer must be set before buildToolbar, which hands it
                            // to the zoom actions. The connect after this call also relies on the
                            // callback having run by then.
                            frxPrv = p;
                            buildToolbar();
                            return TBToolbar1;
                        });
    connect(frxPrv, &ReportPreview::pageDoubleClicked, this, &Trepform::frxPrvDblClick);

    // Without dm no record source is registered and m_db stays null; the code that uses the pinned
    // or live record checks dm for itself.
    if (dm) {
        m_db = std::make_unique<rpt::RecordSetSource>(&dm->PatiengQry, true);
        m_pathology = std::make_unique<rpt::RecordSetSource>(&dm->SQD_BL_Qry, false);
        frxpt.setDataSource(QStringLiteral("db"), m_db.get());
        frxpt.setDataSource(QStringLiteral("frxDBDataset1"), m_pathology.get());
    }
    // An empty list, registered so that templates naming frxUserDataSet1 find a source, though one
    // without rows.
    m_user = std::make_unique<rpt::ListSource>(QStringList(), QList<QVariantList>());
    frxpt.setDataSource(QStringLiteral("frxUserDataSet1"), m_user.get());
    // This hook is how filling happens: it runs inside frxpt.prepare(), between the moment
    // PrepareReport resets m_filled and the picture list and the moment it reads that list.
    frxpt.setBeforePrint([this](rpt::Report&) { frxptBeforePrint(); });
    // The next opening of an examination finds what a print cut short left behind.
    connect(&ExamInHandChanges(), &ExamInHandNotifier::changed, this,
            [this](int, int now) { finishInterruptedPrint(now); });
}

Trepform::~Trepform() = default;

// Takes effect for every preview, as the chooser is not kept per window. Passing an empty one
// brings the print dialog back.
void Trepform::SetPrinterChooser(PrinterChooser chooser) {
    g_chooser = std::move(chooser);
}

void Trepform::buildToolbar() {
    TBToolbar1 = new QToolBar(this);
    TBToolbar1->setObjectName(QStringLiteral("TBToolbar1"));
    TBToolbar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Hidden buttons are created as well, so other methods can use their pointers without a check;
    // showEvent, for example, turns TBItem17 on or off later.
    auto item = [this](const char* name, const QString& caption, bool visible) {
        QAction* a = TBToolbar1->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setVisible(visible);
        return a;
    };
    const PreviewZoomActions zoom = AddPreviewZoomActions(TBToolbar1, frxPrv);
    // The zoom actions already exist and are on the toolbar; only their object names and
    // visibility are set here.
    auto name = [](QAction* a, const char* objectName, bool visible) {
        a->setObjectName(QLatin1String(objectName));
        a->setVisible(visible);
        return a;
    };
    TBItem3 = name(zoom.zoomOut, "TBItem3", true);
    TBItem2 = name(zoom.zoomIn, "TBItem2", true);
    TBItem13 = name(zoom.actualSize, "TBItem13", true);
    TBItem8 = name(zoom.wholePage, "TBItem8", true);
    TBItem11 = name(zoom.pageWidth, "TBItem11", false);
    TBItem12 = name(zoom.manyPages, "TBItem12", false);

    // Of the export formats, the page images and PDF are offered.
    TBSubmenuItem1 = new QMenu(QStringLiteral("导出"), this);
    TBSubmenuItem1->setObjectName(QStringLiteral("TBSubmenuItem1"));
    const struct {
        const char* name;
        const char* caption;
        ExportKind kind;
    } exports[] = {
        {"TBExportHtml", "导出到html", ExportKind::Html},
        {"TBExportJpg", "导出到JPG", ExportKind::Jpeg},
        {"TBExportBmp", "导出到BMP", ExportKind::Bmp},
        {"TBExportTiff", "导出到TIFF", ExportKind::Tiff},
        {"TBExportWord", "导出到World文档", ExportKind::Word},
        {"TBExportPdf", "导出到PDF文档", ExportKind::Pdf},
    };
    // The kind is captured by value, because both the loop variable and the local table are gone
    // by the time a menu entry is clicked.
    for (const auto& e : exports) {
        QAction* a = TBSubmenuItem1->addAction(QString::fromUtf8(e.caption));
        a->setObjectName(QString::fromUtf8(e.name));
        connect(a, &QAction::triggered, this, [this, kind = e.kind] { exportReport(kind); });
    }
    QAction* exp = TBToolbar1->addAction(QStringLiteral("导出"));
    exp->setMenu(TBSubmenuItem1);
    exp->setObjectName(QStringLiteral("TBSubmenuItem1Action"));
    // The action has no handler of its own, so a click on the button has to open the menu
    // directly; InstantPopup does that.
    if (auto* b = qobject_cast<QToolButton*>(TBToolbar1->widgetForAction(exp)))
        b->setPopupMode(QToolButton::InstantPopup);

    TBItem16 = item("TBItem16", QStringLiteral("修改(&R)"), true);
    connect(TBItem16, &QAction::triggered, this, &Trepform::TBItem16Click);
    TBItem1 = item("TBItem1", QStringLiteral("打印"), true);
    connect(TBItem1, &QAction::triggered, this, &Trepform::TBItem1Click);

    TB_SubUpload = new QMenu(QStringLiteral("上传"), this);
    TB_SubUpload->setObjectName(QStringLiteral("TB_SubUpload"));
    TB_return_tj = TB_SubUpload->addAction(QStringLiteral("上传到体检系统"));
    TB_return_tj->setObjectName(QStringLiteral("TB_return_tj"));
    connect(TB_return_tj, &QAction::triggered, this, &Trepform::TB_return_tjClick);
    TB_return_his = TB_SubUpload->addAction(QStringLiteral("上传到HIS系统"));
    TB_return_his->setObjectName(QStringLiteral("TB_return_his"));
    connect(TB_return_his, &QAction::triggered, this, &Trepform::TB_return_hisClick);
    QAction* up = TBToolbar1->addAction(QStringLiteral("上传"));
    up->setMenu(TB_SubUpload);
    up->setObjectName(QStringLiteral("TB_SubUploadAction"));
    if (auto* b = qobject_cast<QToolButton*>(TBToolbar1->widgetForAction(up)))
        b->setPopupMode(QToolButton::InstantPopup);

    TBItem17 = item("TBItem17", QStringLiteral("验证"), false);
    connect(TBItem17, &QAction::triggered, this, &Trepform::TBItem17Click);

    TBXComboBoxItem1 = new QComboBox(this);
    TBXComboBoxItem1->setObjectName(QStringLiteral("TBXComboBoxItem1"));
    TBXComboBoxItem1->addItems({QStringLiteral("A4"), QStringLiteral("B5")});
    // The action returned by addWidget is hidden, not the combo box: a QToolBar shows and hides
    // its widgets through their actions.
    TBToolbar1->addWidget(TBXComboBoxItem1)->setVisible(false);
    TBItem15 = item("TBItem15", QStringLiteral("打印机设置"), false);
    TBItem18 = item("TBItem18", QString(), false);
    connect(TBItem18, &QAction::triggered, this, &Trepform::TBItem18Click);

    TBL_ExB1 = new QLabel(QStringLiteral("微积值"), this);
    TBL_ExB1->setObjectName(QStringLiteral("TBL_ExB1"));
    // Set apart from "导出" and "上传", which read as one word with it otherwise.
    TBL_ExB1->setContentsMargins(10, 0, 4, 0);
    TBToolbar1->addSeparator();
    TBToolbar1->addWidget(TBL_ExB1);
    TBE_EXB1 = new QComboBox(this);
    TBE_EXB1->setObjectName(QStringLiteral("TBE_EXB1"));
    TBE_EXB1->addItems({QStringLiteral("是"), QStringLiteral("否")});
    TBE_EXB1->setCurrentText(QStringLiteral("否"));
    TBToolbar1->addWidget(TBE_EXB1);
    TBItem14 = item("TBItem14", QStringLiteral("关闭"), true);
    connect(TBItem14, &QAction::triggered, this, &QWidget::close);
}

bool Trepform::feeUse() const {
    return mainSettings().FeeControlUsed;
}

// Takes the window back to showing nothing. Besides the pages and the pinned record, the template
// name is forgotten, so the page editor offers no template design until the next LoadTemplate. The
// preview holds a pointer to the prepared report, hence the null at the end.
void Trepform::ClearReport() {
    frxpt.clear();
    unpin();
    m_templateFile.clear();
    m_filled = m_fromSaved = false;
    frxPrv->setReport(nullptr);
}

// The name is kept even if loading fails; DesignTemplate and the page editor go by it to know
// which template the window stands for.
bool Trepform::LoadTemplate(const QString& file, QString* error) {
    m_templateFile = file;
    return frxpt.loadTemplate(file, error);
}

// Both flags and the picture list are reset before preparing, so a failure leaves nothing over
// from the previous report. m_filled is set again by frxptBeforePrint while prepare runs, and
// PrintInputs later passes it to the print step.
bool Trepform::PrepareReport(QString* error) {
    m_filled = false;
    m_fromSaved = false;
    m_unreadablePictures.clear();
    if (!frxpt.prepare(error))
        return false;
    frxPrv->setReport(&frxpt.prepared());
    // Told before anything is printed: the report shows an empty place where each of these goes.
    if (!m_unreadablePictures.isEmpty())
        sd::ShowWarning(QStringLiteral("以下报告图片无法读取，报告中不会显示:\n") +
                            m_unreadablePictures.join(QLatin1Char('\n')),
                        QStringLiteral("报告图片"), this);
    return true;
}

bool Trepform::ShowSavedReport(QString* error) {
    // Loaded into a local first, so that a file that cannot be read leaves the pages in frxpt as
    // they were.
    rpt::PreparedReport saved;
    if (!rpt::LoadPrepared(StudyFolder() + QStringLiteral("/PrtFmt.fp3"), saved, error))
        return false;
    frxpt.setPrepared(std::move(saved));
    // The two flags tell the print step that these pages come from a file and were not filled in
    // this session; DesignTemplate also reads m_fromSaved and then does not prepare them anew.
    m_fromSaved = true;
    m_filled = false;
    frxPrv->setReport(&frxpt.prepared());
    frxPrv->setZoom(1.0);
    return true;
}

// The order matters. The mode comes first because the filling reads it, and the old report is
// cleared before the new record is pinned. Pinning precedes the search for PrtFmt.fp3, since
// StudyFolder() follows the pinned record.
bool Trepform::OpenExaminationReport(const QString& templateFile, QString* error) {
    reportValues().ReportPrintMode = 0;
    ClearReport();
    pinExamination();
    const bool saved = QFileInfo(StudyFolder() + QStringLiteral("/PrtFmt.fp3")).isFile();
    const OpenBranch branch = ChooseOpenBranch(saved, EditAllowed());
    // Loaded even when the saved pages will be shown, so that the page editor can still offer to
    // design this template.
    if (!LoadTemplate(templateFile, error))
        return false;
    if (branch == OpenBranch::ShowSaved) {
        if (!ShowSavedReport(error))
            return false;
        show();
        return true;
    }
    if (!PrepareReport(error))
        return false;
    if (branch == OpenBranch::PrepareModal) {
        // Modal without a nested event loop: the opener returns at once.
        setWindowModality(Qt::ApplicationModal);
        show();
    } else {
        // The window can be opened again and again, so the modality left by an earlier modal
        // opening has to be undone.
        setWindowModality(Qt::NonModal);
        show();
    }
    return true;
}

// Prepares the sheet without showing the window. With no examination in hand nothing is pinned,
// the sheet is prepared without patient data, and BoundStands lets it through.
bool Trepform::OpenPictureSheet(const QString& templateFile, QString* error) {
    reportValues().ReportPrintMode = 1;
    ClearReport();
    // The examination in hand as its row holds it now: the sheet is printed without a save first.
    const int studyId = ExamInHand().StudyId();
    if (dm && studyId >= 0) {
        RecordSet row(dm->mainConnection().connectionName(), {});
        if (!row.Open(QStringLiteral("SELECT * FROM 检查档案 WHERE StudyId = ?"), {studyId}, error))
            return false;
        // A query that runs but finds no row is an error of its own: the examination was removed
        // while it was in hand.
        if (row.IsEmpty()) {
            if (error)
                *error = QStringLiteral("检查记录不存在: ") + QString::number(studyId);
            return false;
        }
        // pinRecord copies the values out of the row, so the local record set may go at the end of
        // this block.
        pinRecord(&row);
    }
    return LoadTemplate(templateFile, error) && PrepareReport(error);
}

// Once a record is pinned, its folder is used even if the main list has moved on to another row;
// only an unpinned window follows the live record.
QString Trepform::StudySubPath() const {
    if (m_pinned)
        return m_pinnedSub;
    return dm ? dm->PatiengQry.AsString(QStringLiteral("ImageDir")) : QString();
}

// Column names are compared without case. An unknown column, or a window with nothing pinned,
// gives an invalid QVariant, which callers turn into an empty string.
QVariant Trepform::PinnedValue(const QString& column) const {
    for (int i = 0; i < m_pinnedFields.size(); ++i)
        if (m_pinnedFields[i].compare(column, Qt::CaseInsensitive) == 0)
            return m_pinnedValues.value(i);
    return QVariant();
}

ResultReturnValues Trepform::pinnedReturnValues() const {
    ResultReturnValues v;
    // With no record pinned the values go out empty; nothing is taken from the live record in its
    // place.
    if (!m_pinned)
        return v;
    auto text = [this](const char* column) { return PinnedValue(QString::fromUtf8(column)).toString(); };
    v.RisPatientId = text("Ris_PatientId");
    v.HisPid = text("His_pid");
    v.ArchiveNo = text("档案号");
    v.HisItemId = text("HisItemId");
    v.ReportDoctor = text("打印者");
    v.ExamDoctor = text("检查医生");
    v.Findings = text("内镜所见");
    v.Diagnosis = text("镜下诊断");
    v.ServerFolder = stationValues().TSavePath.server + m_pinnedSub;
    v.PictureList = m_pinnedPictures;
    v.ScopeModel = text("仪器型号");
    // The print's default requisition may have just given the examination its numbers: they are
    // its own, read from its row.
    QVariantList now;
    qint64 version = 0;
    if (dm && !m_bound.IsEmpty() &&
        ReadStudyColumns(dm->mainConnection(), m_bound.StudyId,
                         {QStringLiteral("His_pid"), QStringLiteral("HisItemId")}, &now, &version)) {
        // Both numbers are replaced together, from one read of the row. If that read fails, the
        // pair pinned at opening stays.
        v.HisPid = now.value(0).toString();
        v.HisItemId = now.value(1).toString();
    }
    return v;
}

void Trepform::pinExamination() {
    pinRecord(dm ? &dm->PatiengQry : nullptr);
}

void Trepform::pinRecord(const RecordSet* r) {
    // Done before the checks, so a null, closed or empty record leaves the window unpinned and not
    // on the previous record.
    unpin();
    if (!r || !r->IsOpen() || r->IsEmpty())
        return;
    // Set early on purpose: StudySubPath() looks at this flag, and StudyFolder() is already called
    // further down in this method.
    m_pinned = true;
    m_bound = BindToExamInHand();
    // A record shown that is not the examination in hand is shown, and nothing is done for it.
    if (m_bound.StudyId != r->AsInteger(QStringLiteral("StudyID")))
        m_bound = BoundStudy();
    m_pinnedFields = r->FieldNames();
    // The record is kept in two forms. m_pinnedValues holds the values as read, for the XML file
    // and the uploads; this list holds them with real date-times, for the report only.
    QVariantList shown;
    for (const QString& f : m_pinnedFields) {
        const QVariant v = r->Value(f);
        m_pinnedValues << v;
        // The view's date-time columns arrive as text on SQLite: the report gets a date-time.
        const int col = StudyViewColumnIndex(f);
        shown << (col >= 0 && StudyViewColumns()[col].type == ColType::DateTime ? QVariant(DateTimeFromDb(v))
                                                                                : v);
    }
    // Has to be set before the picture list is read, which goes through StudyFolder() and so
    // through this path. The binding's folder is preferred; the record's ImageDir serves when that
    // is empty.
    m_pinnedSub = !m_bound.Folder.isEmpty() ? m_bound.Folder : r->AsString(QStringLiteral("ImageDir"));
    // The report pictures the paper shows: the record save has just written one for every filled tile.
    m_pinnedPictures = FolderPrintImageList(StudyFolder());
    // These names appear in messages and in the log, so blank ones are filled from the record
    // shown.
    if (m_bound.PatientName.trimmed().isEmpty())
        m_bound.PatientName = r->AsString(QStringLiteral("姓名"));
    if (m_bound.Accession.trimmed().isEmpty())
        m_bound.Accession = r->AsString(QStringLiteral("档案号"));
    // From here on the report reads a one-row copy, so moving through the main list does not
    // change what it prints.
    m_pinnedRow = std::make_unique<rpt::ListSource>(m_pinnedFields, QList<QVariantList>{shown});
    frxpt.setDataSource(QStringLiteral("db"), m_pinnedRow.get());
    // A record that is not the examination in hand needs no watch for that examination leaving.
    if (m_bound.IsEmpty())
        return;
    // An object of its own, not the window, serves as context, so that unpin() can end this one
    // registration by deleting it.
    m_bindContext = new QObject(this);
    WhenExamInHandLeaves(m_bindContext, m_bound.StudyId, [this] { examinationLeft(); });
}

// May be called with nothing pinned: deleting a null pointer does nothing and the clears have no
// effect.
void Trepform::unpin() {
    delete m_bindContext;
    m_bindContext = nullptr;
    m_pinned = false;
    m_bound = BoundStudy();
    m_pinnedSub.clear();
    m_pinnedPictures.clear();
    m_pinnedFields.clear();
    m_pinnedValues.clear();
    // Must come before the reset below: frxpt holds a plain pointer to the pinned row and would
    // otherwise be left with a deleted source.
    frxpt.setDataSource(QStringLiteral("db"), m_db.get());
    m_pinnedRow.reset();
}

void Trepform::examinationLeft() {
    // Another examination is in hand: this report is no longer printed, marked or uploaded from
    // here. What it shows stays until the next opener; its print is refused meanwhile.
    if (!isVisible())
        return;
    DayLogWrite(QStringLiteral("另一病例已打开，报告预览关闭: ") + PatientOf(m_bound));
    close();
}

// Called whenever the examination in hand changes. It looks for a staging folder left in the
// study's folder, lets RecoverInterruptedPrint settle it against the examination's row, and then
// catches up on what the print did not get to do.
void Trepform::finishInterruptedPrint(int studyId) {
    // A negative number means no examination. Holds() guards against acting on one that has been
    // left again meanwhile.
    if (studyId < 0 || !dm || !ExamInHand().Holds(studyId))
        return;
    const QString sub = ExamInHand().Folder();
    const QString folder = StudyFolderPath(stationValues().TSavePath.local, sub);
    // The usual way out: with no staging folder there is nothing to finish, and the database is
    // not asked.
    if (folder.isEmpty() || !QFileInfo(PrintStagingFolder(folder)).isDir())
        return;
    PrintRowState row;
    QString e;
    if (!PrintRowStateOf(studyId, &row, &e)) {
        DayLogWrite(QStringLiteral("检查上次未完成的打印失败: ") + e);
        return;
    }
    // The room opening the examination holds it at the version it just loaded.
    auto mark = [studyId](const QString& token, QString* error) {
        // The token comes from the recovery, so the row is marked as the work of the interrupted
        // print and not of a new one. The new version is not needed here, hence the nullptr.
        return MarkPrintedUnder(InHandClaim(studyId, mainSettings().ThisRoomName), token, nullptr, error);
    };
    PrintSeal seal;
    const StagingRecovery done = RecoverInterruptedPrint(folder, row, mark, &seal, nullptr, &e);
    switch (done) {
    // The cases that return do none of the follow-up work below; their staged files either never
    // became a printed report or did not reach the folder.
    case StagingRecovery::None:
        return;
    case StagingRecovery::Dropped:
        DayLogWrite(QStringLiteral("上次打印未完成，报告没有打印，暂存的报告文件已清除: ") + folder);
        return;
    case StagingRecovery::Superseded:
        DayLogWrite(
            QStringLiteral(
                "上次打印之后病例已由另一次打印标记，本次暂存的报告文件已清除，病例文件夹保持不变: ") +
            folder);
        return;
    case StagingRecovery::Failed:
        DayLogWrite(QStringLiteral("上次打印的报告文件未能放入病例文件夹: ") + e);
        return;
    // Completed means the mark was already on the row, Settled that it was added just now. Either
    // way the files are in the study's folder, so both go on.
    case StagingRecovery::Completed:
    case StagingRecovery::Settled:
        break;
    }
    DayLogWrite((done != StagingRecovery::Settled ? QStringLiteral("上次打印已标记为已打印，")
                 : seal.paper ? QStringLiteral("上次打印的报告已打出，病例现补记为已打印，")
                              : QStringLiteral("上次上传的结果已发出，病例现补记为已打印，")) +
                QStringLiteral("报告文件现已放入病例文件夹: ") + folder);
    // What the cut short print would have done with the files once they were in place (the
    // fee-control program heard of the paper when it went out).
    if (seal.paper) {
        // Reached only if paper was printed; a seal left by an upload alone skips this and goes
        // straight to the clean-up.
        ReportXmlInPlace(seal.archiveNumber, folder + QStringLiteral("/report.xml"));
        reportHost().ReportRequisitionStatus(seal.archiveNumber, QStringLiteral("1"));
        RunFerrylinkUpload(sub, folder + QStringLiteral("/PrtFmt.jpg"));
        RunFerrylinkUpload(sub, folder + QStringLiteral("/PrtFmt.1.jpg"));
        // The switches are read once, so both returns go by the same settings. The values returned
        // are those kept in the seal, as the window may by now show another record or none.
        const ResultReturnSwitches on = ReturnSwitchesFromSettings();
        ::ReturnResultToHis(hisBridge(), on, seal.returns, sd::Now());
        ::ReturnResultToHealthCheck(HealthCheckService(), on, seal.returns, sd::Now());
    }
    // Last on purpose: if the program stops before this line, the staging folder is still there
    // and the next opening of the examination finds it.
    FinishPrintStaging(folder);
}

// The folder on this workstation, not the one on the server; it follows StudySubPath() and so the
// pinned record when there is one.
QString Trepform::StudyFolder() const {
    return StudyFolderPath(stationValues().TSavePath.local, StudySubPath());
}

// Gathers settings and record values into plain inputs and lets the plan functions do the work.
// StudyFolder() is already that of the pinned record, so the pictures and the record belong
// together.
void Trepform::frxptBeforePrint() {
    FillInputs in;
    in.mode = reportValues().ReportPrintMode;
    in.editAllowed = EditAllowed();
    in.runLocal = GlobalConfig().ReadBool(QStringLiteral("host"), QStringLiteral("本地运行"), false);
    in.typeUsesGrid = examTypeValues().TypeUsesGrid;
    in.dontDisplayDiagram = mainSettings().DontDisplayDiagram;
    in.printImageCaptions = reportHost().PrintImageCaptions();
    in.studyFolder = StudyFolder();
    in.appDir = AppDir();
    in.hospitalName = stationValues().HospitalName;
    in.reportTitle = examTypeValues().ReportTitle;
    // The sheet names the examination it was opened for, as its record holds it: never what the main
    // window's fields show now (typed and not saved, or another examination's).
    if (in.mode == 1 && !m_bound.IsEmpty()) {
        in.archiveNumber = PinnedValue(QStringLiteral("档案号")).toString();
        in.name = PinnedValue(QStringLiteral("姓名")).toString();
        in.sex = PinnedValue(QStringLiteral("性别")).toString();
        in.findings = PinnedValue(QStringLiteral("内镜所见")).toString();
    }
    m_unreadablePictures = ApplyFillPlan(frxpt, BuildFillPlan(in));
    // Repeats the rule of BuildFillPlan: in mode 0 the plan is empty without the right to edit, so
    // the report does not count as filled. A picture sheet counts as filled even if its folder
    // holds no pictures.
    m_filled = (in.mode == 0 && in.editAllowed) || in.mode == 1;
}

// Collects the state for one step at the moment of the click. With a record pinned, its values are
// used even if the main list shows another row by now; the live record serves only an unpinned
// window.
PrintJobInputs Trepform::PrintInputs() const {
    PrintJobInputs in;
    in.mode = reportValues().ReportPrintMode;
    in.filled = m_filled;
    in.fromSaved = m_fromSaved;
    in.feeUse = feeUse();
    in.feeAllowed = reportValues().FeePrintAllowed;
    in.showDialog = mainSettings().PrintShowDialog;
    in.folder = StudyFolder();
    in.subPath = StudySubPath();
    in.room = mainSettings().ThisRoomName;
    if (m_pinned) {
        in.archiveNumber = PinnedValue(QStringLiteral("档案号")).toString();
        // The binding's number, not the record's: for a record that is not in hand it is the
        // number of an empty binding, so no mark can go to the examination shown.
        in.studyId = m_bound.StudyId;
        in.feePatientText = FeePatientText(PinnedValue(QStringLiteral("姓名")).toString(),
                                           PinnedValue(QStringLiteral("性别")).toString(),
                                           PinnedValue(QStringLiteral("年龄")).toString(),
                                           PinnedValue(QStringLiteral("送检医生")).toString());
    } else if (dm) {
        const RecordSet& r = dm->PatiengQry;
        in.archiveNumber = r.AsString(QStringLiteral("档案号"));
        in.studyId = r.AsInteger(QStringLiteral("StudyID"));
        in.feePatientText =
            FeePatientText(r.AsString(QStringLiteral("姓名")), r.AsString(QStringLiteral("性别")),
                           r.AsString(QStringLiteral("年龄")), r.AsString(QStringLiteral("送检医生")));
    }
    return in;
}

// Steps can open dialogs, and these let further clicks through while the step is still on the
// stack; the flag turns such clicks away. Printing and both uploads share it, so they cannot
// overlap either.
void Trepform::runOnce(const std::function<void(PrintJobPeers&)>& step) {
    // A second trigger while a step runs (the automatic print, a double click) is refused.
    if (m_running)
        return;
    m_running = true;
    Peers peers(this);
    step(peers);
    m_running = false;
}

void Trepform::TBItem1Click() {
    runOnce([this](PrintJobPeers& peers) {
        QString why;
        const PrintOutcome o = RunPrintStep(peers, PrintInputs(), &why);
        // A refusal is an expected answer and gets a warning with its reason; a failure is also
        // written to the day log. Other outcomes show nothing here.
        if (o == PrintOutcome::Refused)
            sd::ShowWarning(why, QStringLiteral("打印"), this);
        else if (o == PrintOutcome::Failed) {
            DayLogWrite(QStringLiteral("打印报告出错:") + why);
            sd::ShowStandardError(why, this);
        }
    });
}

void Trepform::TB_return_tjClick() {
    runOnce([this](PrintJobPeers& peers) { RunUploadStep(peers, PrintInputs(), UploadTarget::HealthCheck); });
}

void Trepform::TB_return_hisClick() {
    runOnce([this](PrintJobPeers& peers) { RunUploadStep(peers, PrintInputs(), UploadTarget::His); });
}

// Asks the fee-control program about the patient of this report. It does not wait: the answer is
// kept in FeePrintAllowed, and ResetPrintButton brings the button into line with it.
void Trepform::TBItem17Click() {
    if (!feeUse())
        return;
    // The old permission is withdrawn before the question goes out. In the other order, an answer
    // arriving during the send would be wiped out.
    reportValues().FeePrintAllowed = false;
    TBItem1->setEnabled(false);
    reportHost().Send_LouFeiData(QStringLiteral("YZP") + PrintInputs().feePatientText);
}

// Without fee control the button is left alone, since then the permission flag means nothing.
void Trepform::ResetPrintButton() {
    if (feeUse())
        TBItem1->setEnabled(reportValues().FeePrintAllowed);
}

// Run when the window is hidden or closed, so that permission given for one patient does not carry
// over to the next report.
void Trepform::closeFeeGate() {
    if (!feeUse())
        return;
    reportValues().FeePrintAllowed = false;
    TBItem1->setEnabled(false);
}

void Trepform::TBItem18Click() {
    // Emptied first, so that a failed load leaves no pages of the earlier report to be printed by
    // mistake.
    frxpt.setPrepared({});
    QString e;
    if (!ShowSavedReport(&e))
        sd::ShowError(e, QString(), this);
}

void Trepform::exportReport(ExportKind kind) {
    struct Kind {
        const char* caption;
        const char* filter;
    };
    // Indexed by the number of the ExportKind, so the rows must stay in the order of that
    // enumeration. A new kind needs a row here as well as a case below.
    static const Kind kinds[] = {
        {"导出到html", "HTML (*.html)"},      {"导出到JPG", "JPEG (*.jpg)"},
        {"导出到BMP", "BMP (*.bmp)"},         {"导出到TIFF", "TIFF (*.tif)"},
        {"导出到World文档", "Word (*.docx)"}, {"导出到PDF文档", "PDF (*.pdf)"},
    };
    const Kind& k = kinds[int(kind)];
    QString file = sd::prompts().saveFile(this, QString::fromUtf8(k.caption), StudyFolder(),
                                          QString::fromUtf8(k.filter));
    if (file.isEmpty())
        return; // cancelled
    // The dialog's filter names the extension; a name typed without one gets it.
    const QString ext = QString::fromUtf8(k.filter).section(QLatin1Char('.'), 1).chopped(1);
    // For "JPEG (*.jpg)" the part after the dot is "jpg)", and dropping the last character leaves
    // "jpg". This needs filters with a single dot and a single pattern. A name typed with a suffix
    // of its own is kept.
    if (QFileInfo(file).suffix().isEmpty())
        file += QLatin1Char('.') + ext;
    const rpt::PreparedReport& r = frxpt.prepared();
    QString e;
    bool ok = false;
    switch (kind) {
    case ExportKind::Html:
        ok = rpt::ExportHtml(r, file, &e);
        break;
    case ExportKind::Jpeg:
        ok = rpt::ExportPageImages(r, file, 200, 90, nullptr, &e);
        break;
    case ExportKind::Bmp:
        ok = rpt::ExportPagePictures(r, file, "BMP", 200, nullptr, &e);
        break;
    case ExportKind::Tiff:
        ok = rpt::ExportPagePictures(r, file, "TIFF", 200, nullptr, &e);
        break;
    case ExportKind::Word:
        ok = rpt::ExportDocx(r, file, &e);
        break;
    case ExportKind::Pdf:
        ok = rpt::ExportPdf(r, file, &e);
        break;
    }
    if (!ok)
        sd::ShowError(QString::fromUtf8(k.caption) + QStringLiteral("失败: ") + e, QString(), this);
}

// Each showing reads the caption anew and, with fee control in use, asks for permission again,
// because hiding the window has withdrawn it.
void Trepform::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    TBL_ExB1->setText(reportHost().HisPanelCaption());
    TBItem17->setVisible(feeUse());
    TBItem17Click();
}

void Trepform::hideEvent(QHideEvent* e) {
    closeFeeGate();
    QDialog::hideEvent(e);
}

// Hiding and closing both shut the gate. When both events arrive, the second call only sets the
// same values again.
void Trepform::closeEvent(QCloseEvent* e) {
    closeFeeGate();
    QDialog::closeEvent(e);
}

// Null before the first CreateReportPreview and again after the window has been destroyed, so
// callers have to check.
Trepform* repform() {
    return g_repform;
}

// The window has no parent, so whoever receives it has to delete it. After a second call repform()
// returns the newer window.
QObject* CreateReportPreview() {
    auto* f = new Trepform;
    g_repform = f;
    return f;
}
