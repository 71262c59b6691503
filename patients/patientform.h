// The patient form "病人资料": registers a patient and a new examination (tag 0) or corrects the
// registration of the open examination (tag 1). Created once, shown non-modally on top of the main
// window. The lists, checks, loading, writing and the save are in registration.h; this window
// holds the controls and runs the steps in their order.
#pragma once

#include "patients/registration.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

class HisBridge;
class HisMessageReceiver;
class QButtonGroup;
class QTimer;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class RegistrationHost;

class TPatientForm : public QDialog {
    Q_OBJECT
public:
    // bridge: the hospital bridge of the queries; nullptr takes the program's (hisBridge()). With
    // [His] UseHisPort the bridge is initialised here, this form hearing its answers.
    TPatientForm(RegistrationHost* host, QWidget* parent = nullptr, HisBridge* bridge = nullptr);

    // Sets the tag (0 new, 1 correction) and the caption, prepares the form and shows it.
    void ShowForm(int tag);
    int Tag() const { return m_tag; }

    // The fields as one record, and back.
    RegistrationForm FormData() const;
    // A photo the form shows stays only with its patient: handed back with another patient's name
    // it is dropped.
    void SetFormData(const RegistrationForm& f);

    // Creation's list filling (run again after the settings dialog).
    void FillLists();
    void ClearForm();
    void SetEntryEnabled(bool NameEnabled);
    void SetDefaultInPutImex();
    void LoadBingQuItem();
    void SaveBingQuItem();
    void LoadStudyIntoForm(int StudyId, int PatientId);
    void JianChaLX_EdtChange();

    // "确定" and "取消".
    void RzBitBtn1Click();
    void RzBitBtn2Click();

    // The patient chosen in the returning-visit picker for this showing (0: none).
    void SetPickedPatient(int pid) { m_pickedPatient = pid; }
    int PickedPatient() const { return m_pickedPatient; }

    // The queue entry taken over into this showing ("呼叫到达"), named by its patient, while the form
    // holds it unsaved; empty otherwise. A save, "取消", closing and the next showing end it.
    void SetTakeOver(const QString& patient) { m_takeOver = patient; }
    QString TakeOver() const { return m_takeOver; }
    // The picked patient's own fields (name, sex, age, contacts, identity numbers, photo); the
    // examination fields the operator has typed stay.
    void LoadPatientIntoForm(int PatientId);

    // The hospital query: "查询&S" and Enter in the number field. One query at a time: while one
    // waits for its answer (at most kHisAnswerWaitMs) both are refused, and only that answer is
    // loaded when it comes.
    static constexpr int kHisAnswerWaitMs = 15000;
    void RzBitBtn4Click();
    // "读医保卡&Y": the card's number into the number field, then the query.
    void RzBitBtn5Click();
    void LblCbx_numclassChange();
    // WM_HIS_PATIENT_READY: the answer file is loaded when a query waits for it.
    void GetHisPatientInfoMsgFunc();
    // The answer file's keys into their fields (also a double click on the title strip).
    void LoadPatientIni();
    bool HisQueryPending() const { return m_hisQueryStart >= 0; }
    QString m_hisQueryNumber; // the number the query pending asked for

    // Patient data from the fee-control program ("LouFi#xm_...") into the form's fields.
    void Receive_FromHis_Loufi(const QString& Text);
    // [FanLouFeiSys] Use at each showing: "MAX", "UPDATA", its window to the front, "TITLE#" caption.
    void PingFeeControl();

    // The permitted examination types of this workstation (whole items of enableJianChaItem).
    QStringList PermittedTypes;

signals:
    // A registration was written.
    void saved();
    // The form was left by "取消" or closed without saving.
    void cancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void build();
    void buildEnterChain();
    void modeClicked(int mode);
    void visitChosen(int index);
    void departmentChanged();
    void freshEntryChosen(QComboBox* box, const QString& page);
    void choosePhoto();
    bool initHisBridge();
    void endHisQuery();
    void hisQueryTick();
    void setFieldText(const QString& control, const QString& text);
    // The name differs from the one the form shows (a patient is shown): a fill from outside brings
    // another patient.
    bool anotherPatient(const QString& name) const;
    void clearPhoto();

    // The three saves; each returns after closing the form or leaving it open with a message.
    void SaveCaptureAndWrite();
    void StartCaptureOnly();
    void StartWriteOnly();
    bool runChecks();
    // 复诊: the picked patient's row is written only when the form still names that patient, or the
    // operator says so; else a new patient is registered, or the save stops (false).
    bool confirmPickedPatient();
    bool save(RegistrationResult& r);
    void startExternalCapture();

    QWidget* field(const char* name) const;
    QLineEdit* edit(const char* name) const;
    QComboBox* combo(const char* name) const;
    QPlainTextEdit* memo(const char* name) const;

    RegistrationHost* m_host;
    int m_tag = 0;
    int m_pickedPatient = 0;
    QString m_takeOver;
    bool m_saving = false;
    bool m_filling = false;
    QHash<QString, QWidget*> m_fields;
    QHash<QWidget*, QWidget*> m_next; // the Enter chain
    QButtonGroup* m_modes = nullptr;
    QCheckBox* Check_ExPortVideoApp = nullptr;
    QLabel* PatientPhoto = nullptr;
    HisBridge* m_bridge = nullptr;
    HisMessageReceiver* m_hisReceiver = nullptr;
    QTimer* m_hisQueryTimer = nullptr;
    qint64 m_hisQueryStart = -1; // tick count at the start of the query that waits; -1: none
    bool m_pickerOpen = false;
};
