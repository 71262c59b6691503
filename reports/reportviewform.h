// The list report window "报表预览": the rows the case archive found, laid out through the list
// template and shown in a preview that prints them; and the designer on that template. Made on first
// use, kept, and shown modal (without a nested event loop) for each use.
#pragma once

#include "reports/engine/datasource.h"
#include "reports/engine/report.h"

#include <QDate>
#include <QDialog>
#include <memory>

class QAction;
class QMenu;
class QToolBar;
class RecordSet;
class ReportPreview;

class TReportViewForm : public QDialog {
    Q_OBJECT
public:
    // archive: the case archive's result (not owned), the rows of the data set "db_ChangGui".
    explicit TReportViewForm(const RecordSet* archive, QWidget* parent = nullptr);
    ~TReportViewForm() override;

    rpt::Report frxpt;
    ReportPreview* frxPrv = nullptr;

    // Keeps the two day texts. A missing template is said ("报表格式：...不存在!") and a template that
    // cannot be read is said with its reason: both return false, nothing loaded and the window not to
    // be shown. An empty archive result empties the preview and loads nothing. Otherwise the rows are
    // laid out through file and shown in the preview.
    bool ShowListReport(const QString& file, const QString& startDay, const QString& endDay);
    // The designer, modal, on file (a new template when it does not exist yet), with the archive
    // result as "db_ChangGui"; nothing (false) while the result has no rows. The preview is emptied.
    bool DesignListReport(const QString& file);
    // The fill before the layout (the kept day texts and the hospital's name).
    void frxptBeforePrint();
    // Shows the window modal and returns at once.
    void ShowModal();

    // "打印": the prepared pages on the printer, the printer dialog shown when [Print] showDialog is
    // on. A cancelled choice changes nothing; a failed print is said and logged. Refused while it
    // runs.
    enum class PrintResult { Printed, Nothing, Cancelled, Failed };
    PrintResult PrintPages();

    QString StartDay() const { return m_startDay; }
    QString EndDay() const { return m_endDay; }
    void SetDays(const QString& startDay, const QString& endDay);
    // How many of how many cases the list holds when the search found more than it lists (empty
    // when it lists them all); the template's M_Listed shows it.
    void SetListedText(const QString& text) { m_listedText = text; }
    QString ListedText() const { return m_listedText; }

    QToolBar* TBToolbar1 = nullptr;
    QAction *TBItemPrint = nullptr, *TBItemClose = nullptr;
    QMenu* TBSubmenuExport = nullptr;
    QAction *TBSubmenuExportAction = nullptr, *TBItemPrinterSetup = nullptr;

private:
    void buildToolbar();
    void emptyPreview();

    const RecordSet* m_archive;
    std::unique_ptr<rpt::RecordSetSource> m_rows;
    QString m_startDay, m_endDay;
    QString m_listedText;
    bool m_printing = false;
};

// The window, made on first use with owner (it goes when owner goes); the case archive's result of
// the data module is its rows.
TReportViewForm* ReportViewForm(QWidget* owner);

// The case archive's pop-up "常规报表": "打印常规报表" lays the listed rows out for the days from..to
// and shows the window; "设计常规报表" opens the designer and then shows the window with the list
// laid out through the template as it was left.
// listedText: see SetListedText.
void PrintArchiveListReport(QWidget* owner, const QDate& from, const QDate& to,
                            const QString& listedText = QString());
void DesignArchiveListReport(QWidget* owner, const QDate& from, const QDate& to,
                             const QString& listedText = QString());
