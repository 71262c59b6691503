// The settings dialog's pages of the hospital links and the screens: "PACS" (the web-service address
// and the hospital-link switches), "登记设置" (the registration source, the calling screen and the
// room's door screen) and "界面显示" (the toolbar buttons and the hover zoom of the pictures).
#pragma once

#include "shell/setup/systemsetup.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class TPacsPage : public SetupPage {
    Q_OBJECT
public:
    explicit TPacsPage(TSystemSetUpForm* form);

    QPlainTextEdit* Memo_Ris_WebService = nullptr;
    QPushButton* RzBitBtn25 = nullptr; // 保存
    QCheckBox* Check_AfterPrint_SendData = nullptr;
    QCheckBox* Check_UseHisPort = nullptr;
    QCheckBox* Check_B_useTiJIan_Return = nullptr;
    QCheckBox* Check_B_His_Return = nullptr;

    void PageShow() override { TabSheet4Show(); }

public Q_SLOTS:
    void TabSheet4Show();
    void RzBitBtn25Click();
};

class TRegistrationPage : public SetupPage {
    Q_OBJECT
public:
    explicit TRegistrationPage(TSystemSetUpForm* form);

    QRadioButton* RB_useHJ_Self = nullptr;
    QRadioButton* RB_useHJ_Vistarc = nullptr;
    QLineEdit* Edt_hjScreenIP = nullptr;
    QLineEdit* Edt_HJScreenPort = nullptr;
    QCheckBox* Check_UseHJScreen = nullptr;
    QPushButton* Button3 = nullptr; // 保存 of the calling screen
    QCheckBox* Check_UseRoomScreen = nullptr;
    QLineEdit* Edt_RoomSreenIP = nullptr;
    QLineEdit* Edt_RoomScreenPort = nullptr;
    QPlainTextEdit* M_RoomScreenFmt = nullptr;
    QPlainTextEdit* M_RoomScreenTips = nullptr;
    QPlainTextEdit* m_roomScreenHint = nullptr;
    QPushButton* RzBitBtn32 = nullptr; // 保存 of the door screen

    void PageShow() override { Tab_DengjIShow(); }

public Q_SLOTS:
    void Tab_DengjIShow();
    void RB_useHJ_SelfClick();
    void Button3Click();
    void RzBitBtn32Click();
};

class TDisplayPage : public SetupPage {
    Q_OBJECT
public:
    explicit TDisplayPage(TSystemSetUpForm* form);

    QCheckBox* Check_displayHistoryButton = nullptr;
    QCheckBox* Check_displayDengJiButton = nullptr;
    QCheckBox* Check_displaySQDButton = nullptr;
    QCheckBox* Check_useDTFD = nullptr;
    QCheckBox* Check_DTfd_useStaticPostion = nullptr;
    QLineEdit* Edt_dtfd_left = nullptr;
    QLineEdit* Edt_dtfd_top = nullptr;
    QLineEdit* Edt_dtfd_width = nullptr;
    QLineEdit* Edt_dtfd_Height = nullptr;
    QPushButton* bt_SaveDtfd = nullptr;

    void PageShow() override { ts_uiShow(); }

public Q_SLOTS:
    void ts_uiShow();
    void bt_SaveDtfdClick();

private:
    void showToolbarButtons();
};

SetupPage* BuildPacsPage(TSystemSetUpForm* form);
SetupPage* BuildRegistrationPage(TSystemSetUpForm* form);
SetupPage* BuildDisplayPage(TSystemSetUpForm* form);
