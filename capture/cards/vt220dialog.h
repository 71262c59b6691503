// The VT220 card's settings dialog: changes the live picture at once and saves vt220config.ini.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollBar;
class Vt220BackEnd;

class Tvideoset_form : public QDialog {
    Q_OBJECT
public:
    Tvideoset_form(Vt220BackEnd& card, QWidget* parent = nullptr);

    // Fills the controls from the board (nothing when the board is not open).
    void FillFromBoard();

private:
    void colourMoved(int which, int position);
    void sourceChosen(int source);
    void standardChosen(int index);
    void sizeChosen();
    void progressiveToggled(bool on);
    void stepSharpness(int delta);
    void restoreDefaults();
    void addCustomSize();
    void save();
    void showColours();

    Vt220BackEnd& m_card;
    QScrollBar* m_bars[4] = {};
    QLabel* m_labels[4] = {};
    QRadioButton* m_sources[3] = {};
    QComboBox* m_standard = nullptr;
    QComboBox* m_size = nullptr;
    QCheckBox* m_progressive = nullptr;
    QLineEdit* m_sharp = nullptr;
    int m_filledHue = 0;
    int m_filledSaturation = 0;
    QString m_appliedSize; // the size text in force, restored when a chosen text does not parse
    bool m_filling = false;
};

void RegisterVt220SettingsDialog();
