// The checks of the settings pages that decide what is written: the capture hot key and the whole
// numbers of the timing, port and size fields. A group of fields is converted as a whole before any
// of its keys is written, so a bad field never leaves half a group saved.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>
#include <optional>

// The Windows virtual-key code of a capture hot key: F1 to F12 pressed without a modifier key give
// 112 to 123; anything else nothing.
std::optional<int> CaptureHotKeyCode(QKeyCombination key);

// A field's text as a whole number as the settings take it: blanks around it allowed, decimal,
// "$hex" or "0xhex". Nothing for an empty or other text.
std::optional<int> WholeNumber(const QString& text);
// The message for a field whose text is not a whole number.
QString NotWholeNumberText(const QString& text);
// Every text converted, in order. Nothing (and *message, when given, for the first bad one) when
// any is not a whole number.
std::optional<QList<int>> WholeNumbers(const QStringList& texts, QString* message = nullptr);
