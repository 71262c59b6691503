// The splash window shown while the workstation starts, and the places and colours of logo.ini.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

// A colour text of the settings files: a colour name ("clRed") or a number laid out as $00BBGGRR
// ("$" marks hexadecimal). def for anything else (system colours included).
QColor ColorFromText(const QString& text, const QColor& def);
// The colour as such a text, "$00BBGGRR".
QString ColorToText(const QColor& c);

struct LogoLayout {
    QRect gauge{122, 10, 215, 11};
    QRect label{16, 385, 417, 13};
    QColor gaugeBack = ColorFromText(QStringLiteral("$00C68755"), Qt::black);
    QColor gaugeFore = ColorFromText(QStringLiteral("$00D6A883"), Qt::black);
};
// logo.ini of the program folder; the design places and colours when the file is missing.
LogoLayout ReadLogoLayout(const QString& iniPath);

class Tlogoform : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPauseMs = 500;

    explicit Tlogoform(QWidget* parent = nullptr);

    // Shows the window, paints it at once and blocks for kPauseMs.
    void ShowAndPause();
    void BeginLoading();
    void SetLoadStep(const QString& text, int value);
    // Ends leftover helper programs, shows "装载完毕" at 100 and starts the image service program.
    void FinishLoading();

    QString status() const;
    int gauge() const;

private:
    QLabel* logopic;
    QLabel* lblStatus;
    QProgressBar* Gauge1;
};
