// The video size texts of the card dialogs and settings: "720 X 576", "720 * 576".
#pragma once

#include <QString>

// Width and height split at the separator ("X", "x" or "*"), blanks around them ignored. False, with
// width and height untouched, when the text is not two positive whole numbers around one separator.
bool ParseVideoSizeText(const QString& text, int& width, int& height);
