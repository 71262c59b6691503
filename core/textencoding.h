// Telling code-page text from UTF-8 in files brought over from the Windows stations, and writing
// text files so that they read back the same.
#pragma once

#include <QByteArray>
#include <QString>

// Text decoded as UTF-8 that has more two-byte characters (U+0080 to U+07FF: Latin, Greek,
// Cyrillic letters) than longer ones: most likely code-page 936 text whose byte pairs happen to be
// valid UTF-8 ("图片" is CD BC C6 AC).
bool MostlyTwoByteSequences(const QString& text);

// How a text file the program reads and writes back was encoded: it is written back the same way,
// so a file a Windows station still reads keeps its code page. A new file is UTF-8.
enum class TextFileEncoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Gb18030 };

struct DecodedTextFile {
    QString text;
    TextFileEncoding encoding = TextFileEncoding::Utf8;
};

// UTF-8 or UTF-16 with a byte-order mark; else UTF-8, else GB18030: bytes that are not valid UTF-8,
// or that read as mostly two-byte sequences and also read as GB18030 without error.
DecodedTextFile DecodeTextFile(const QByteArray& raw);

// The bytes of text in encoding, unless DecodeTextFile would read those bytes back as another text
// (UTF-8 symbols it takes for the code page, code-page bytes that happen to be UTF-8): then UTF-8
// with its mark, which it cannot mistake. Whatever is written reads back the same.
QByteArray EncodeTextFile(const QString& text, TextFileEncoding encoding);
