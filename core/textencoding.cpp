#include "core/textencoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

// Chinese in UTF-8 takes three bytes a character; two-byte sequences (U+0080 to U+07FF: Latin, Greek,
// Cyrillic, Hebrew letters) are rare in the files of Chinese sites. A code-page-936 file whose byte
// pairs happen to form valid UTF-8 ("图片" is CD BC C6 AC) decodes to just such letters, and seldom
// to three-byte characters. So valid UTF-8 with more two-byte than longer characters is taken for
// 936 text when it also reads as 936 without error.
bool MostlyTwoByteSequences(const QString& text) {
    int twoByte = 0;
    int longer = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && u < 0x800)
            ++twoByte;
        else if (u >= 0x800 && !c.isLowSurrogate())
            ++longer;
    }
    return twoByte > longer;
}

namespace {

const QByteArray kUtf8Mark("\xEF\xBB\xBF");

// The text after a mark taken off already: a second mark is the text's own (a decoder would drop it).
QString AfterMark(const QByteArray& raw, qsizetype mark, QStringConverter::Encoding e) {
    QStringDecoder dec(e, QStringConverter::Flag::ConvertInitialBom);
    return dec(raw.mid(mark));
}

QByteArray EncodeAs(const QString& text, TextFileEncoding encoding) {
    switch (encoding) {
    case TextFileEncoding::Utf8Bom:
        return kUtf8Mark + text.toUtf8();
    case TextFileEncoding::Utf16Le:
        return QByteArray("\xFF\xFE") + QByteArray(QStringEncoder(QStringConverter::Utf16LE)(text));
    case TextFileEncoding::Utf16Be:
        return QByteArray("\xFE\xFF") + QByteArray(QStringEncoder(QStringConverter::Utf16BE)(text));
    case TextFileEncoding::Gb18030:
        return QStringEncoder("GB18030")(text);
    case TextFileEncoding::Utf8:
        break;
    }
    return text.toUtf8();
}

} // namespace

DecodedTextFile DecodeTextFile(const QByteArray& raw) {
    DecodedTextFile out;
    if (raw.startsWith(kUtf8Mark)) {
        out.encoding = TextFileEncoding::Utf8Bom;
        out.text = AfterMark(raw, 3, QStringConverter::Utf8);
        return out;
    }
    if (raw.startsWith("\xFF\xFE")) {
        out.encoding = TextFileEncoding::Utf16Le;
        out.text = AfterMark(raw, 2, QStringConverter::Utf16LE);
        return out;
    }
    if (raw.startsWith("\xFE\xFF")) {
        // Written by tools that default to big-endian UTF-16 (the hospital bridge's answer file).
        out.encoding = TextFileEncoding::Utf16Be;
        out.text = AfterMark(raw, 2, QStringConverter::Utf16BE);
        return out;
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    out.text = utf8(raw);
    if (utf8.hasError() || MostlyTwoByteSequences(out.text)) {
        // Files brought over from Windows are in the Chinese code page.
        QStringDecoder gb("GB18030", QStringConverter::Flag::ConvertInitialBom);
        if (gb.isValid()) {
            const QString asCodePage = gb(raw);
            if (utf8.hasError() || !gb.hasError()) {
                out.encoding = TextFileEncoding::Gb18030;
                out.text = asCodePage;
            }
        }
    }
    return out;
}

QByteArray EncodeTextFile(const QString& text, TextFileEncoding encoding) {
    const QByteArray bytes = EncodeAs(text, encoding);
    if (DecodeTextFile(bytes).text == text)
        return bytes;
    // UTF-8 with its mark holds any text; UTF-16 also a lone surrogate that a UTF-16 file brought.
    for (TextFileEncoding e : {TextFileEncoding::Utf8Bom, TextFileEncoding::Utf16Le}) {
        const QByteArray other = EncodeAs(text, e);
        if (DecodeTextFile(other).text == text)
            return other;
    }
    return bytes;
}
