// The settings dialog's page "其它设置": demo mode, the window, the fee-control link and its
// password, the skin, the input method, the date format of examination numbers, the splitter
// positions and several behaviour switches.
#pragma once

#include "shell/setup/systemsetup.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

class TOtherPage : public SetupPage {
    Q_OBJECT
public:
    explicit TOtherPage(TSystemSetUpForm* form);

    QCheckBox* Check_Demo = nullptr;
    QCheckBox* Check_makWindow = nullptr;
    QCheckBox* Check_FangLouFeiXitong = nullptr;
    QLineEdit* Edt_LouFeiMi = nullptr;
    QPushButton* RzBitBtn20 = nullptr; // 验证密码(Y)
    QPushButton* RzBitBtn21 = nullptr; // 修改密码(&X)
    QCheckBox* Check_useskin = nullptr;
    QLineEdit* Edt_Skin = nullptr;
    QToolButton* SpeedButton10 = nullptr; // ...
    QPushButton* BitBtn2 = nullptr;       // 预览
    QPushButton* Button1 = nullptr;       // 保存当前视频分隔宽度
    QComboBox* Cbx_InPutIme = nullptr;
    QPushButton* RzBitBtn22 = nullptr; // 设为默认
    QPushButton* RzBitBtn1 = nullptr;  // 切换 (hidden)
    QLineEdit* Edt_yymmdd = nullptr;
    QPushButton* RzBitBtn23 = nullptr; // 确定
    QCheckBox* Check_DilplayCapPreView = nullptr;
    QCheckBox* Check_TodayLst_DisableOPen = nullptr;
    QCheckBox* Check_UsejchAsmzh = nullptr;
    QCheckBox* Check_DisableInputWhenNew = nullptr;
    QPushButton* Button2 = nullptr; // 去除配置文件的只读属性

    void PageShow() override { TabSheet3Show(); }

public Q_SLOTS:
    void TabSheet3Show();
    void Check_makWindowClick();
    void RzBitBtn20Click();
    void RzBitBtn21Click();
    void SpeedButton10Click();
    void BitBtn2Click();
    void Button1Click();
    void RzBitBtn22Click();
    void RzBitBtn1Click();
    void RzBitBtn23Click();
    void Button2Click();

private:
    void applyInputMethod();
};

SetupPage* BuildOtherPage(TSystemSetUpForm* form);
