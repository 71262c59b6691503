// The settings dialog's page "检查设置": examination types (table 检查类型) with their report
// templates, template roots and grid forms, and each type's scope models (table 仪器类别).
#pragma once

#include "shell/setup/systemsetup.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
struct ExamTypeFields;

class TJianChaSetUpPage : public SetupPage {
    Q_OBJECT
public:
    explicit TJianChaSetUpPage(TSystemSetUpForm* form);

    QListWidget* JianChaLeiXing_list = nullptr;
    QLineEdit* JianChaLeiXing_edit = nullptr;
    QLineEdit* Rep_Title = nullptr;
    QLineEdit* DA_Qz_edit = nullptr;
    QLineEdit* BZ_image_edit = nullptr;
    QToolButton* SpeedButton1 = nullptr; // 浏览
    QLineEdit* Default_YiQiLeiBie_edit = nullptr;
    QLineEdit* Edt_modality = nullptr;
    QCheckBox* Check_UseGrid = nullptr;
    QCheckBox* Check_useBiaoZhu = nullptr;
    QCheckBox* Check_capTimerJS = nullptr;
    QToolButton* SB_DesignGrid = nullptr;
    QPushButton* RzBitBtn9 = nullptr;  // type 增加
    QPushButton* RzBitBtn11 = nullptr; // type 修改
    QPushButton* RzBitBtn10 = nullptr; // type 删除
    QListWidget* YiQiLeiBie_list = nullptr;
    QLineEdit* YiQiLeiBie_Edit = nullptr;
    QPushButton* RzBitBtn12 = nullptr; // model 增加
    QPushButton* RzBitBtn14 = nullptr; // model 修改
    QPushButton* RzBitBtn13 = nullptr; // model 删除

    void PageShow() override { JianChaSetUpShow(); }

    void ClearExamTypeEdits();
    // jid of the type chosen in the list; -1 when none is chosen or it has no row.
    int SelectedExamTypeId();
    // id of the model chosen in the list for the chosen type; -1 when either is missing.
    int SelectedScopeModelId();

public Q_SLOTS:
    void JianChaSetUpShow();
    void JianChaLeiXing_listClick();
    void YiQiLeiBie_listClick();
    void Default_YiQiLeiBie_editDblClick();
    void SpeedButton1Click();
    void RzBitBtn9Click();
    void RzBitBtn11Click();
    void RzBitBtn10Click();
    void RzBitBtn12Click();
    void RzBitBtn14Click();
    void RzBitBtn13Click();
    void SB_DesignGridClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The tests of an add or a change, in order (prefix and modality only for an add); false after
    // the first message.
    bool fieldsGiven(bool adding);
    ExamTypeFields fields() const;
    // The tests the model add and change share: a model typed ("镜型为空") and a type chosen
    // (noType otherwise). The type's jid, or -1 after the message.
    int modelTypeId(const QString& noType);
    // Creates the type's report templates from the patterns and says which could not be written.
    void copyReportFormats(const QString& type);
    void addTemplateRoot(const QString& type);
};

SetupPage* BuildJianChaSetUp(TSystemSetUpForm* form);
