// A simulated capture board for the stand-in vendor libraries: a moving test source whose frames
// say "模拟" and the card's name, drawn into the host's panel, saved as bitmaps and recorded.
#pragma once

#include "platform/gst/gstgrabber.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

namespace simcard {

// Appends one line "name(arguments)" to the file named by SCOPEDESK_SIMCARD_LOG, when set.
void LogCall(const char* name, const QString& args = QString());
// True when SCOPEDESK_SIMCARD_ABSENT=1: the library then finds no board.
bool BoardAbsent();
// How a window argument is logged: "window" or "0".
QString Win(const void* window);
QString Str(const char* text);

class SimBoard {
public:
    SimBoard(QString cardName, QSize size, int fps);
    ~SimBoard();
    bool start();
    void stop();
    bool running() const { return m_grabber.isRunning(); }
    void setSize(QSize size);
    QSize size() const { return m_size; }
    // Draws the live picture into window (the host's QWidget); nullptr removes it.
    void showIn(void* window);
    // One full-screen window at a time: a second call raises the open one.
    void fullScreen();
    void closeFullScreen();
    void setFrozen(bool frozen) { m_grabber.setFrozen(frozen); }
    // False without a recent frame.
    bool saveBmp(const QString& file);
    bool startRecording(const QString& file);
    // Returns once the file is finished, like the vendors' stop calls.
    bool stopRecording();
    sd::GstGrabber& grabber() { return m_grabber; }

private:
    QString m_card;
    QSize m_size;
    int m_fps;
    sd::GstGrabber m_grabber;
    QPointer<QWidget> m_surface;
    QPointer<QWidget> m_fullScreen; // the one full-screen window, closed when the board stops
};

} // namespace simcard
