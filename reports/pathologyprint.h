// The print view "病理申请单打印预览": the pathology list (data set "db_sj") and the specimens of each of
// its rows ("标本") laid out through 病理送检.fr3 or 病理申请单.fr3. Printing marks the listed
// examinations as sent once the print went through. Made on first use and kept.
#pragma once

#include "patients/pathologyrequests.h"
#include "reports/engine/datasource.h"
#include "reports/engine/report.h"

#include <QDialog>
#include <memory>

class QAction;
class QMenu;
class QToolBar;
class ReportPreview;

class TBLSQDView : public QDialog {
    Q_OBJECT
public:
    explicit TBLSQDView(QWidget* parent = nullptr);
    ~TBLSQDView() override;

    rpt::Report frxReport1;
    ReportPreview* frxPrv = nullptr;

    // Empties the report, loads file and lays the list out into the preview; false with *error
    // when the template cannot be read or laid out (the preview is then empty).
    bool ShowTemplate(const QString& file, QString* error);

    // "打印": the printer (its dialog when [Print] showDialog is on), the prepared pages, then the
    // listed examinations marked sent and the window closed. A cancelled choice or a failed print
    // marks nothing. Refused while it runs.
    enum class PrintResult { Printed, Nothing, Cancelled, Failed };
    PrintResult TBItem32Click();

    QToolBar* TBToolbar1 = nullptr;
    QAction *TBItem32 = nullptr, *TBItemClose = nullptr, *TBItemPrinterSetup = nullptr,
            *TBSubmenuExportAction = nullptr;
    QMenu* TBSubmenuExport = nullptr;

private:
    void buildToolbar();
    std::unique_ptr<rpt::RecordSetSource> m_list, m_specimens;
    bool m_printing = false;
};

// The window, made on first use and kept with owner.
TBLSQDView* BLSQDView(QWidget* owner);
