// The registration list "登记列表" of sites that register in an outside registration system: a search
// over its registrations (the data module's qrydj on vDengJi), from which one registration is taken
// into the patient form as a new examination. Made on first use and kept; shown modal, on top.
// The search and the columns taken over are in registrationlist.h.
#pragma once

#include <QDialog>
#include <functional>

class CaptionedRowCopyModel;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTableView;
class TPatientForm;

class TDengJiForm : public QDialog {
    Q_OBJECT
public:
    // newPatient: the main window's "新病人" (the right checked, the empty form shown); it returns
    // the patient form, which takes the registration only when it is showing.
    explicit TDengJiForm(std::function<TPatientForm*()> newPatient, QWidget* parent = nullptr);

    // Shows the list, or brings it forward with the showing's defaults when it is showing already.
    void ShowList();
    // The showing: today's dates, the boxes on their defaults, and the called registration listed
    // when there is one.
    void FormShow();
    // "查询"
    void SpeedButton5Click();
    // "获取", also a double click on a row: the current row into a new patient form; the list closes.
    void bt_GetDJinfoClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void build();
    void fillDepartments();
    void showRows();

    std::function<TPatientForm*()> m_newPatient;
    CaptionedRowCopyModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QComboBox* Cbx_JCClass = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_sex = nullptr;
    QLineEdit* m_age = nullptr;
    QComboBox* m_ageUnit = nullptr;
    QLineEdit* m_outpatientNo = nullptr;
    QLineEdit* m_inpatientNo = nullptr;
    QComboBox* m_state = nullptr;
    bool m_busy = false;
};
