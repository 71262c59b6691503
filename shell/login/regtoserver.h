// The enrolment dialog: creates or updates this workstation's row in 系统设置.
#pragma once

#include "shell/login/enrolment.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

// What the main window's first showing read, for the menu's re-enrolment (mode 1).
struct EnrolmentPrefill {
    QString hospitalName;
    QString department;
    QString currentExamType;
};

class TRegToServer : public QDialog {
    Q_OBJECT
public:
    // Mode 0: opened by the first showing of a workstation without its row; 1: from the menu.
    explicit TRegToServer(const QSqlDatabase& db = MainDb(), QWidget* parent = nullptr);

    int mode() const { return m_mode; }
    // The connection is looked up by name at each use, so the kept dialog never holds one open.
    QSqlDatabase database() const { return QSqlDatabase::database(m_connection, false); }
    void setMode(int mode, const EnrolmentPrefill& prefill = {});
    EnrolmentFields fields() const;

    QLineEdit* Edt_hospitalName = nullptr;
    QComboBox* Edt_keshiName = nullptr;
    QComboBox* Edt_ZhenShiName = nullptr;
    QLineEdit* Edt_computername = nullptr;
    QLineEdit* Edt_ip = nullptr;
    QLineEdit* Edt_appTitle = nullptr;
    QComboBox* Cbx_DefaultJianCha = nullptr;
    QLineEdit* Edt_enableJianCha = nullptr;
    QToolButton* sb_displayAllJianCha = nullptr;
    QListWidget* Cbx_AllJianCha = nullptr;
    QPushButton* RegButton = nullptr;

public Q_SLOTS:
    void Edt_keshiNameChange();
    void Cbx_AllJianChaDblClick(QListWidgetItem* item);
    void RegButtonClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void prefill();

    QString m_connection;
    int m_mode = 0;
    EnrolmentPrefill m_prefill;
};
