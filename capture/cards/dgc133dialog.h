// The DGC133 card's settings dialog "视频设置_DGC133": the recorder's device and profile, the still
// path (the library's callback or the outside batch file) and the reset of the capture window's input.
#pragma once

#include <QDialog>

class Dgc133Card;
class QCheckBox;
class QComboBox;
class QLineEdit;

class TVideoSet_DGC133 : public QDialog {
    Q_OBJECT
public:
    TVideoSet_DGC133(Dgc133Card& card, QWidget* parent = nullptr);
    // "确定": false when the settings file cannot be written (told).
    bool OkClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    Dgc133Card& m_card;
    QComboBox* m_devices = nullptr;
    QLineEdit* m_profile = nullptr;
    QCheckBox* m_log = nullptr;
    QCheckBox* m_builtIn = nullptr;
};

void RegisterDgc133SettingsDialog();
