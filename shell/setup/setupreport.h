// The settings dialog's page "报告单设置": the default paper of the report, the report designer on
// the current examination type's template and the print options.
#pragma once

#include "shell/setup/systemsetup.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

class TReportSheetPage : public SetupPage {
    Q_OBJECT
public:
    explicit TReportSheetPage(TSystemSetUpForm* form);

    QGroupBox* RepSelect = nullptr; // "纸张类型": A4, B5, 16K
    QButtonGroup* RepSelectItems = nullptr;
    QLabel* Lab_Default_Rpt = nullptr;
    QPushButton* RzBitBtn19 = nullptr; // 设为默认
    QPushButton* RzBitBtn18 = nullptr; // 修改报告格式
    QCheckBox* Check_Wysiwyg = nullptr;
    QCheckBox* Check_DontPrintBiaoZhu = nullptr; // hidden
    QCheckBox* CheckB_ShowPrintDialog = nullptr;
    QCheckBox* CheckB_DontShowPrintView = nullptr;

    void PageShow() override { TabSheet1Show(); }

public Q_SLOTS:
    void TabSheet1Show();
    void RepSelectClick(int item);
    void RzBitBtn19Click();
    void RzBitBtn18Click();
};

SetupPage* BuildReportSheetPage(TSystemSetUpForm* form);
