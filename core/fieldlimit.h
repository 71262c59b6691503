// One-line fields that hold a sized text column: typing stops at the column's size, and a text put
// into the field from elsewhere (a stored row, a hospital answer, a queue entry) is shown whole,
// never cut by the limit, so that the save refuses it naming the field instead of storing a text
// shortened without a word.
#pragma once

#include <QString>

class QComboBox;
class QLineEdit;

// The most characters typing can put into the field (0: none); kept for SetLimitedText.
void SetFieldTextLimit(QLineEdit* field, int limit);
// The text into the field, whole: a text longer than the field's limit lifts the limit to its own
// length while it is shown (typing cannot make it longer), and a shorter one puts the limit back.
void SetLimitedText(QLineEdit* field, const QString& text);
// The same for the edit line of an editable list, before its text is set; nothing for a fixed list.
void MakeRoomForText(QComboBox* box, const QString& text);
