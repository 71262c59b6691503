// Bringing another program's top-level window to the front by its title.
#pragma once

#include <QString>
#include <functional>

namespace sd {

// Asks the window manager to activate the top-level window titled title (an EWMH
// _NET_ACTIVE_WINDOW request on X11). False when there is no X11 display or no such window.
bool RaiseWindowTitled(const QString& title);

// Tests record the requests instead; nullptr restores the window manager.
using WindowRaiser = std::function<bool(const QString& title)>;
void setWindowRaiser(WindowRaiser raiser);

} // namespace sd
