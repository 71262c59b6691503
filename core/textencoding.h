// Telling code-page text from UTF-8 in files brought over from the Windows stations.
#pragma once

#include <QString>

// Text decoded as UTF-8 that has more two-byte characters (U+0080 to U+07FF: Latin, Greek,
// Cyrillic letters) than longer ones: most likely code-page 936 text whose byte pairs happen to be
// valid UTF-8 ("图片" is CD BC C6 AC).
bool MostlyTwoByteSequences(const QString& text);
