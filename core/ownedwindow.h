// Windows of their own that belong to another: made on first use, shown modal without a nested event
// loop, and gone with their owner.
#pragma once

class QWidget;

// window (a top-level widget without parent) stays above owner's window and is deleted when owner
// goes. Kept out of owner's children on purpose: an owner that acts on all its child controls, or
// looks them up by name, never meets the window's.
void KeepWithOwner(QWidget* window, QWidget* owner);

// Shows window modal for the whole program and returns at once; a window already shown without
// modality is shown again, since the modality of a shown window cannot change.
void ShowModalNow(QWidget* window);
