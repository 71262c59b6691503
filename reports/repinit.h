// The report preview window "报告预览": one report object filled with the current examination (or
// the picture sheet of the image print box), its preview, and the print, upload and fee-check steps.
// Created once at start-up and shown again for every report.
#pragma once

#include "core/examinhand.h"
#include "reports/designer/designer.h"
#include "reports/engine/datasource.h"
#include "reports/engine/report.h"
#include "reports/printjob.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPrinter;
class QToolBar;
class ReportPreview;

// How the opener shows an examination's report.
enum class OpenBranch { PrepareModeless, PrepareModal, ShowSaved };
OpenBranch ChooseOpenBranch(bool savedReportExists, bool editAllowed);

class Trepform : public QDialog {
    Q_OBJECT
public:
    explicit Trepform(QWidget* parent = nullptr);
    ~Trepform() override;

    rpt::Report frxpt;

    // The opener's steps.
    void ClearReport();
    // Loads a template (the error names the file).
    bool LoadTemplate(const QString& file, QString* error);
    // Prepares the report (running frxptBeforePrint first) and shows the pages.
    bool PrepareReport(QString* error = nullptr);
    // Shows the saved report PrtFmt.fp3 of the examination folder in place of prepared pages, at 100%.
    bool ShowSavedReport(QString* error = nullptr);
    // The examination report of the current record with template file: ReportPrintMode 0, then the
    // branch of ChooseOpenBranch. False with *error when the template or saved report cannot be read.
    bool OpenExaminationReport(const QString& templateFile, QString* error);
    // The picture sheet of the image print box with template file: ReportPrintMode 1, pinned to the
    // examination in hand as the examination report is, its number, name, sex and findings taken
    // from that examination's record. False with *error when the template cannot be read.
    bool OpenPictureSheet(const QString& templateFile, QString* error);

    // The fill of the report before it is laid out.
    void frxptBeforePrint();

    // The examination folder (local image root + ImageDir) and the ImageDir itself: of the
    // examination the report was prepared for, else of the current record.
    QString StudyFolder() const;
    QString StudySubPath() const;

    // The examination report and the picture sheet are pinned to the examination in hand when they
    // are opened: its StudyId, number, folder and version, and the record's values they are filled
    // from. Printing, the page images, report.xml, the uploads and the printed mark go there; when
    // another examination comes into hand the preview closes. Empty when the preview shows neither.
    const BoundStudy& PinnedStudy() const { return m_bound; }
    // A value of the pinned record (empty without one).
    QVariant PinnedValue(const QString& column) const;

    // Toolbar handlers.
    void TBItem1Click(); // 打印
    void TB_return_tjClick();
    void TB_return_hisClick();
    void TBItem17Click(); // 验证
    void TBItem16Click(); // 修改: the page editor on the page in view
    void frxPrvDblClick(int page);
    // The designer on a template file in this window's report, with its data sets; a saved change to
    // the template the preview shows prepares the report again. False when it could not be opened.
    bool DesignTemplate(const QString& file, QWidget* parent, QString* error);
    QList<DesignerFields> DesignerSources() const;
    // The template file last loaded.
    QString TemplateFile() const { return m_templateFile; }
    void TBItem18Click(); // reload the saved report
    // The fee-control program's answer arrived (FeePrintAllowed holds it).
    void ResetPrintButton();

    // What the print step needs beyond the peers: filled from what was shown.
    PrintJobInputs PrintInputs() const;
    bool Filled() const { return m_filled; }
    bool FromSaved() const { return m_fromSaved; }

    // Tests replace the printer choice (nullptr restores the dialog): returns false on cancel and
    // sets up printer.
    using PrinterChooser = std::function<bool(QPrinter& printer, bool showDialog, QWidget* parent)>;
    static void SetPrinterChooser(PrinterChooser chooser);

    ReportPreview* frxPrv = nullptr;
    QToolBar* TBToolbar1 = nullptr;
    QAction *TBItem3 = nullptr, *TBItem2 = nullptr, *TBItem13 = nullptr, *TBItem8 = nullptr,
            *TBItem11 = nullptr, *TBItem12 = nullptr, *TBItem16 = nullptr, *TBItem1 = nullptr,
            *TBItem17 = nullptr, *TBItem15 = nullptr, *TBItem18 = nullptr, *TBItem14 = nullptr,
            *TB_return_tj = nullptr, *TB_return_his = nullptr;
    QMenu *TBSubmenuItem1 = nullptr, *TB_SubUpload = nullptr;
    QLabel* TBL_ExB1 = nullptr;
    QComboBox* TBE_EXB1 = nullptr;
    QComboBox* TBXComboBoxItem1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    class Peers;
    friend class Peers;
    void buildToolbar();
    void runOnce(const std::function<void(PrintJobPeers&)>& step);
    void closeFeeGate();
    // Pins the current record and the examination in hand (see PinnedStudy); unpin forgets it.
    void pinExamination();
    // The same for a record of the view read for the purpose.
    void pinRecord(const RecordSet* record);
    void unpin();
    void examinationLeft();
    // The print's files of an examination that comes into hand, left staged by a print cut short.
    void finishInterruptedPrint(int studyId);
    // The values the print's returns send: the pinned record's, under the examination's own numbers.
    ResultReturnValues pinnedReturnValues() const;
    // The export submenu's entries, in its order.
    enum class ExportKind { Html, Jpeg, Bmp, Tiff, Word, Pdf };
    void exportReport(ExportKind kind);
    bool feeUse() const;

    std::unique_ptr<rpt::RecordSetSource> m_db, m_pathology;
    std::unique_ptr<rpt::ListSource> m_user;
    std::unique_ptr<QPrinter> m_printer;
    bool m_filled = false;
    bool m_fromSaved = false;
    bool m_running = false;
    bool m_designing = false;
    QString m_templateFile;
    // The pinned examination report.
    bool m_pinned = false;
    BoundStudy m_bound;
    QString m_pinnedSub;
    QString m_pinnedPictures; // the returns' picture list of the report pictures shown
    QStringList m_pinnedFields;
    QVariantList m_pinnedValues;
    std::unique_ptr<rpt::DataSource> m_pinnedRow;
    QObject* m_bindContext = nullptr; // the leave watch of the binding ends with it
    QStringList m_unreadablePictures; // of the last fill
};

// The printer choice of every report window: the printer dialog when showDialog, and when no
// printer is installed (then it prints to a file); false when it was cancelled. Tests replace it
// through Trepform::SetPrinterChooser.
bool ChooseReportPrinter(QPrinter& printer, bool showDialog, QWidget* parent);

// The standing window, made at start-up.
Trepform* repform();
QObject* CreateReportPreview();
