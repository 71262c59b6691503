// The settings dialog's pages over table 科室: departments and their doctors (" 科室设置"), and the
// accounts of this workstation's department with their rights ("用户编辑").
#pragma once

#include "shell/setup/systemsetup.h"

#include <QList>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class THospitalSetupPage : public SetupPage {
    Q_OBJECT
public:
    explicit THospitalSetupPage(TSystemSetUpForm* form);

    QListWidget* KeShiList = nullptr;
    QListWidget* DocList = nullptr;
    QLineEdit* keShiEdit = nullptr;
    QLineEdit* DocEdit = nullptr;
    QPushButton* RzBitBtn2 = nullptr; // department 增加
    QPushButton* RzBitBtn3 = nullptr; // department 修改
    QPushButton* RzBitBtn4 = nullptr; // department 删除
    QPushButton* RzBitBtn7 = nullptr; // doctor 增加
    QPushButton* RzBitBtn5 = nullptr; // doctor 修改
    QPushButton* RzBitBtn6 = nullptr; // doctor 删除

    void PageShow() override { HospitalSetupShow(); }

public Q_SLOTS:
    void HospitalSetupShow();
    void KeShiListClick();
    void DocListClick();
    void RzBitBtn2Click();
    void RzBitBtn3Click();
    void RzBitBtn4Click();
    void RzBitBtn5Click();
    void RzBitBtn6Click();
    void RzBitBtn7Click();

private:
    // The two tests of the doctor buttons, in order; false after the message.
    bool departmentAndDoctorGiven();
    // Empties both lists and fills them again, the department of keShiEdit chosen.
    void refreshLists(bool emptyFirst);
};

class TUserManPage : public SetupPage {
    Q_OBJECT
public:
    explicit TUserManPage(TSystemSetUpForm* form);

    QListWidget* User_List = nullptr;
    QGroupBox* qx_group = nullptr;
    // The items of qx_group by index: 浏览 删除 增加 设置 打印 采集 录像.
    QList<QCheckBox*> qx_items;
    QPushButton* RzBitBtn15 = nullptr; // 增加新用户
    QPushButton* RzBitBtn16 = nullptr; // 修改用户权限
    QPushButton* RzBitBtn17 = nullptr; // 删除用户

    void PageShow() override { UserMan_sheetShow(); }

public Q_SLOTS:
    void UserMan_sheetShow();
    void User_ListClick();
    void RzBitBtn15Click();
    void RzBitBtn16Click();
    void RzBitBtn17Click();

private:
    QString department() const;
};

SetupPage* BuildHospitalSetup(TSystemSetUpForm* form);
SetupPage* BuildUserManSheet(TSystemSetUpForm* form);
