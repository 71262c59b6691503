// Colours in settings files as the platform's colour routines write them: a colour name ("clWhite")
// or "$00BBGGRR" in hexadecimal. Values are 0x00BBGGRR (red in the low byte).
#pragma once

#include <QString>
#include <cstdint>

QString ColourToText(uint32_t colour);
// Names (case ignored), "$hex", "0xhex" and decimal; false for anything else.
bool TextToColour(const QString& text, uint32_t& colour);
