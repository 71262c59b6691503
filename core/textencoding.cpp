#include "core/textencoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

DecodedTextFile DecodeTextFile(const QByteArray& raw) {
    DecodedTextFile out;
    if (raw.startsWith("\xEF\xBB\xBF")) {
        out.encoding = TextFileEncoding::Utf8Bom;
        out.text = QString::fromUtf8(raw.mid(3));
        return out;
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    out.text = utf8(raw);
    if (utf8.hasError() || MostlyTwoByteSequences(out.text)) {
        QStringDecoder gb("GB18030");
        const QString asCodePage = gb(raw);
        if (utf8.hasError() || !gb.hasError()) {
            out.encoding = TextFileEncoding::Gb18030;
            out.text = asCodePage;
        }
    }
    return out;
}

QByteArray EncodeTextFile(const QString& text, TextFileEncoding encoding) {
    switch (encoding) {
    case TextFileEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TextFileEncoding::Gb18030:
        return QStringEncoder("GB18030")(text);
    case TextFileEncoding::Utf8:
        break;
    }
    return text.toUtf8();
}
