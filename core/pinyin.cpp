// Pinyin letters by the byte rules of the GBK code page.
#include "core/routines.h"

#include <QStringEncoder>
#include <cstring>

namespace pinyin_table {
extern const char* const kSyllables[];
extern const unsigned short kCodes[];
extern const int kSyllableCount;
} // namespace pinyin_table

namespace {

// The text in GBK; a character the code page lacks gives nothing (never a "?").
QByteArray toGbk(const QString& text) {
    // GB18030 contains the GBK characters and stands in when the converter lacks GBK.
    static const char* codec = QStringEncoder("GBK").isValid() ? "GBK" : "GB18030";
    QByteArray out;
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate pair is encoded as one character; its halves alone would fail.
        const int n = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        // A new encoder for each character keeps one failure from marking the characters after it.
        QStringEncoder enc(codec);
        const QByteArray b = enc.encode(QStringView(text).mid(i, n));
        if (!enc.hasError() && !b.isEmpty())
            out += b;
        i += n - 1;
    }
    return out;
}

bool keptAscii(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    // strchr also finds the closing zero of its list, so a zero byte is ruled out first.
    return c != 0 && std::strchr("!\"#$%&()*+-.:<>?@[]^", c) != nullptr;
}

// Row A2: small and capital Roman numerals, numbers with a full stop, in brackets and circled,
// bracketed Chinese numerals (codes laid out as in GB 2312).
QString rowA2(unsigned char b) {
    struct Run {
        unsigned char first, last;
        int from;
    };
    static const Run runs[] = {{0xA1, 0xAA, 1}, {0xB1, 0xC4, 1}, {0xC5, 0xD8, 1},
                               {0xD9, 0xE2, 1}, {0xE5, 0xEE, 1}, {0xF1, 0xFC, 1}};
    // 0xC7 lies in the run that starts at 0xC5, so it gives 1 + 2, "3".
    for (const Run& r : runs)
        if (b >= r.first && b <= r.last)
            return QString::number(r.from + (b - r.first));
    return QString();
}

const char* const kGreek[24] = {"a", "b", "g", "d", "e", "z", "e", "th", "i",  "k",  "l",  "m",
                                "n", "x", "o", "p", "r", "s", "t", "u",  "ph", "kh", "ps", "o"};

} // namespace

void PinyinConvert(const QString& text, QString& letters) {
    letters.clear();
    const QByteArray b = toGbk(text);
    for (int i = 0; i < b.size(); ++i) {
        const unsigned char c = b[i];
        // A lead byte with nothing after it is treated like a single byte and dropped by
        // keptAscii.
        if (c <= 0x80 || i + 1 >= b.size()) {
            if (keptAscii(c))
                letters += QLatin1Char(char(c));
            continue;
        }
        const unsigned char t = b[++i];
        if (c == 0xA3) {
            // Full-width forms sit 0x80 above their ASCII characters: 0xA3 0xC1 gives "A".
            const unsigned char a = t - 0x80;
            if (t >= 0x80 && (a == '(' || a == ')' || a == '[' || a == ']' || (a >= '0' && a <= '9') ||
                              (a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z')))
                letters += QLatin1Char(char(a));
        } else if (c == 0xA2 && t > 0xA0) {
            letters += rowA2(t);
        } else if (c == 0xA6 && ((t >= 0xA1 && t <= 0xB8) || (t >= 0xC1 && t <= 0xD8))) {
            // The capital and small rows share kGreek: second bytes 0xA2 and 0xC2 both give "b".
            letters += QLatin1String(kGreek[t >= 0xC1 ? t - 0xC1 : t - 0xA1]);
        } else if (t >= 0x40 && t != 0xFF) {
            // Each lead byte owns 191 slots, for second bytes 0x40 to 0xFE: 0xB0 0xA1 is slot 47 *
            // 191 + 97 = 9074. An id of 0 adds nothing. A four-byte GB18030 code is read as two
            // pairs whose second bytes are below 0x40, so it never gets here.
            const int id = pinyin_table::kCodes[(c - 0x81) * 191 + (t - 0x40)];
            if (id > 0 && id < pinyin_table::kSyllableCount)
                letters += QLatin1String(pinyin_table::kSyllables[id]);
        }
    }
}

QString PinyinConvert(const QString& text) {
    QString l;
    PinyinConvert(text, l);
    return l;
}
