// The progress dialog of the examination folder copy.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

class TProcessForm : public QDialog {
    Q_OBJECT
public:
    explicit TProcessForm(QWidget* parent = nullptr);
    QProgressBar* rpb() const { return m_rpb; }
    // Centres the dialog on the main window (the parent, else the active window, else the screen).
    void centreOnMainWindow();

private:
    QLabel* m_label = nullptr;
    QProgressBar* m_rpb = nullptr;
};
