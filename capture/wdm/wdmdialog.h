// The WDM card's settings dialog: device, size, input, standard and compressor applied at once,
// the quality properties of the device, the preview, and the save of WdmConfig.ini.
#pragma once

#include "capture/wdm/wdmkit.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;
class WdmBackEnd;

class TVideoSetForm_WDM : public QDialog {
    Q_OBJECT
public:
    TVideoSetForm_WDM(WdmBackEnd& card, QWidget* parent = nullptr);

    // The device change: sizes, inputs, tuner and standards of the chosen device.
    void CBX_SysDEVChange();
    void FillQualityPage();
    void Save();

private:
    struct QualityRow {
        QSlider* bar = nullptr;
        QCheckBox* automatic = nullptr;
        QPushButton* deflt = nullptr;
    };
    void qualityChanged(int index);
    void selectIndex(QComboBox* list, int index);

    WdmGrabberKit m_kit;
    QComboBox* m_devices = nullptr;
    QComboBox* m_sizes = nullptr;
    QComboBox* m_inputs = nullptr;
    QComboBox* m_standards = nullptr;
    QComboBox* m_compressors = nullptr;
    QComboBox* m_renderer = nullptr;
    QPushButton* m_tuner = nullptr;
    QualityRow m_quality[kWdmQualityCount];
    bool m_filling = false;
};

void RegisterWdmSettingsDialog();
