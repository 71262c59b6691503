// The settings dialog's page "采集设置": the two foot-switch ports, the capture hot key, the number
// of pictures per patient, the capture timing and the sound signals with their tests.
#pragma once

#include "shell/setup/systemsetup.h"

#include <QKeyCombination>
#include <QLineEdit>

class QCheckBox;
class QComboBox;
class QRadioButton;
class QSpinBox;
class QToolButton;

// A field that takes one key with its modifier keys as it is pressed, as a hot-key control does.
// Tab and Shift+Tab still move the focus; Backspace and Delete empty it.
class THotKeyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit THotKeyEdit(QWidget* parent = nullptr);
    QKeyCombination key() const { return m_key; }
    void setKey(QKeyCombination key);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QKeyCombination m_key;
};

class TCapturePage : public SetupPage {
    Q_OBJECT
public:
    explicit TCapturePage(TSystemSetUpForm* form);

    QComboBox* FootCombox = nullptr;
    QCheckBox* FootCheck = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QComboBox* RecordFootSwich = nullptr;
    QCheckBox* Check_recordFootSwich = nullptr;
    QToolButton* sb_RecordFootSwichSave = nullptr;
    THotKeyEdit* HotKey1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QSpinBox* CapCountEdit = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QCheckBox* Check_FootRecord = nullptr;
    QLineEdit* Edt_FSDownTime = nullptr; // hidden
    QCheckBox* Check_CapBeep = nullptr;
    QRadioButton* Check_RecordSpeaker = nullptr;
    QRadioButton* Check_RecordBeep = nullptr;
    QCheckBox* Check_CapTimeControl = nullptr;
    QLineEdit* Edt_CapJianGe = nullptr;
    QLineEdit* edt_g_nDelay = nullptr;
    QPushButton* RzBitBtn24 = nullptr; // 设定
    QCheckBox* Check_ReInitDGC133 = nullptr;
    QCheckBox* Check_AutoDisplayCapedFDfomrWhennewpatient = nullptr;
    QCheckBox* Check_useImageTag = nullptr;
    QToolButton* SpeedButton6 = nullptr; // capture tone
    QToolButton* SpeedButton8 = nullptr; // recording tone
    QToolButton* SpeedButton7 = nullptr; // spoken recording signal

    // The spoken test: start.wav for 1250 ms, 1500 ms of silence, stop.wav for 900 ms.
    static constexpr int kStartSoundMs = 1250;
    static constexpr int kSoundPauseMs = 1500;
    static constexpr int kStopSoundMs = 900;

    void PageShow() override { TabSheet2Show(); }

public Q_SLOTS:
    void TabSheet2Show();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void sb_RecordFootSwichSaveClick();
    void Check_FootRecordClick();
    void Check_RecordSpeakerClick();
    void RzBitBtn24Click();
    void Edt_FSDownTimeChange();
    void SpeedButton6Click();
    void SpeedButton8Click();
    void SpeedButton7Click();

private:
    void savePort(QComboBox* list, QCheckBox* open, const QString& portKey, const QString& openKey);
};

SetupPage* BuildCapturePage(TSystemSetUpForm* form);
