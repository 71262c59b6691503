// Today's day log, read-only, for a machine where no program opens text files: "查看日志" shows
// the log here instead of saying that it cannot be opened.
#pragma once

#include <QDialog>

class QPlainTextEdit;

class DayLogWindow : public QDialog {
    Q_OBJECT
public:
    // The last kShownBytes of file; the window frees itself when closed.
    DayLogWindow(const QString& file, QWidget* parent = nullptr);
    QString Text() const;

    // A day's log seldom reaches this; a longer one shows its end, where today's lines are.
    static constexpr qint64 kShownBytes = 4 * 1024 * 1024;

private:
    QPlainTextEdit* m_text = nullptr;
};

// Opens today's log with the desktop's program for it, else in a DayLogWindow; tells the operator
// when there is no log of today (or logging is off).
void ViewTodayLog(QWidget* parent);
