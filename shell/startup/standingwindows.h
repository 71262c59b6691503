// The windows that live from start-up to the end of the program, created in a fixed order with a
// splash step after most of them. The order carries weight: the main window's creation sets up the
// settings, the data module uses them, and later windows query the database when created.
#pragma once

#include <QList>
#include <QObject>
#include <span>

class QWidget;

struct StandingWindowStep {
    const char* className;
    // Creates the window (or the data module); nullptr for a window the main window makes itself
    // (the second screen, the patient form, the recording form, the enlarged still, the progress
    // dialog) or that each opener makes anew (the settings dialog): the step then only keeps its
    // place in the order and its splash text.
    QObject* (*create)();
    // The splash step after the window; nullptr for none.
    const char16_t* stepText;
    int gauge;
};

// The creation steps in their order.
std::span<const StandingWindowStep> StandingWindowSteps();

// The created standing windows. The first created widget is the program's main window.
namespace StandingWindows {
void Add(QObject* window);
QWidget* MainWindow();
QList<QObject*> All();
// Destroys them, the last created first.
void DestroyAll();
} // namespace StandingWindows
