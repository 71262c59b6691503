// The VT133 board's settings dialog: shows the board's colour values and changes nothing.
#pragma once

#include <QDialog>

class QLabel;
class QScrollBar;
class Vt133BackEnd;

class TVideoSet_VT133Form : public QDialog {
    Q_OBJECT
public:
    TVideoSet_VT133Form(Vt133BackEnd& card, QWidget* parent = nullptr);

private:
    QScrollBar* m_bars[4] = {};
    QLabel* m_labels[4] = {};
};

void RegisterVt133SettingsDialog();
