// What every window the program opens beside the main window keeps, with or without a window
// manager: it takes the keyboard focus when it is shown (so that Escape, Enter or Alt+F4 go to it,
// not to the main window behind it), and Escape closes it.
#pragma once

#include <functional>

class QWidget;

// The window is raised and takes the focus each time it is shown, once the show has been handled.
void TakeFocusWhenShown(QWidget* window);

// TakeFocusWhenShown, and Escape does close (empty: the window's own close()).
void GiveWayOut(QWidget* window, std::function<void()> close = {});
