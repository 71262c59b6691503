// Colours as the editor's settings file stores them: a name such as "clgreen" or "$" and eight hex
// digits in blue-green-red order ("$0000FF00" is green); a plain decimal number is read too.
#pragma once

#include <QColor>
#include <QString>

namespace imaging {

// The colour of text; def when the text is not a colour.
QColor ColourFromText(const QString& text, const QColor& def);
// The text of colour: its name when it has one, else "$00BBGGRR".
QString ColourToText(const QColor& colour);

} // namespace imaging
