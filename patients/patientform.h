// The patient form "病人资料": registers a patient and a new examination (tag 0) or corrects the
// registration of the open examination (tag 1). Created once, shown non-modally on top of the main
// window. The lists, checks, loading, writing and the save are in registration.h; this window
// holds the controls and runs the steps in their order.
#pragma once

#include "patients/registration.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

class QButtonGroup;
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
    TPatientForm(RegistrationHost* host, QWidget* parent = nullptr);

    // Sets the tag (0 new, 1 correction) and the caption, prepares the form and shows it.
    void ShowForm(int tag);
    int Tag() const { return m_tag; }

    // The fields as one record, and back.
    RegistrationForm FormData() const;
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
    void notAvailable(const QString& what);

    // The three saves; each returns after closing the form or leaving it open with a message.
    void SaveCaptureAndWrite();
    void StartCaptureOnly();
    void StartWriteOnly();
    bool runChecks();
    bool save(RegistrationResult& r);
    void startExternalCapture();

    QWidget* field(const char* name) const;
    QLineEdit* edit(const char* name) const;
    QComboBox* combo(const char* name) const;
    QPlainTextEdit* memo(const char* name) const;

    RegistrationHost* m_host;
    int m_tag = 0;
    int m_pickedPatient = 0;
    bool m_saving = false;
    bool m_filling = false;
    QHash<QString, QWidget*> m_fields;
    QHash<QWidget*, QWidget*> m_next; // the Enter chain
    QButtonGroup* m_modes = nullptr;
    QCheckBox* Check_ExPortVideoApp = nullptr;
    QLabel* PatientPhoto = nullptr;
};
