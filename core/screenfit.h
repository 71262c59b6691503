// Windows on small screens. Every top-level window of the program is kept on the available part of
// its screen as it shows: no larger than that area and moved into it, with or without a window
// manager. A window whose content may be taller than a small screen puts it in a ScrollWhenSmall,
// which shows it whole where there is room and scrolls it where there is not.
#pragma once

#include <QMargins>
#include <QRect>
#include <QScrollArea>
#include <QSize>

class QWidget;

// The smallest screen the windows are laid out for. Beside a window manager's title bar and a
// desktop panel (together at most kWindowChromeHeight) every window's least size fits on it.
inline constexpr QSize kSmallestScreen{1280, 768};
inline constexpr int kWindowChromeHeight = 68;

// The geometry (of the window's client area) that a window of geometry takes on area: its size
// bounded by the area less the frame, never below minimum, and moved so that window and frame lie
// on the area; a window larger than the area anyway keeps its top left corner on it. An empty area
// changes nothing.
QRect FitWindowRect(const QRect& geometry, const QMargins& frame, const QSize& minimum, const QRect& area);

// Resizes and moves the top-level window onto the available area of its screen.
void FitOnScreen(QWidget* window);

// From now on every top-level window of the application is fitted as it is shown (before it is
// mapped, and once more after its own show handling, which may have placed it). Popups, menus and
// tool tips are left alone: they place themselves.
void KeepWindowsOnScreen();

// A scroll area whose size hint is its content's whole size, so a window around it comes up
// without scroll bars wherever the screen has room; on a lower screen the content scrolls up and
// down. Across, it keeps the content's least width: screens are low before they are narrow.
class ScrollWhenSmall : public QScrollArea {
public:
    explicit ScrollWhenSmall(QWidget* content, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
