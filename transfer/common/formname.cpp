/*
 * Turns a file name into text that can stand between quotes in a form, turns it back, and makes
 * control characters in a text readable. Encode and Decode belong together: what one escapes the
 * other must undo, so a change to either needs the same change in the other. Visible works one way
 * only and is for people to read, since it leaves backslashes as they are.
 */
#include "transfer/common/formname.h"

#include <QStringDecoder>
#include <algorithm>

namespace formname {

QByteArray Encode(const QString& name) {
    QByteArray out;
    const QByteArray utf8 = name.toUtf8();
    out.reserve(utf8.size() + 8);
    for (char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '%':
            out += "%25";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Returns false for bytes that are not valid UTF-8 and then leaves *name as it was.
bool Decode(const QByteArray& raw, QString* name) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(raw);
    if (utf8.hasError())
        return false;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // One pass, so a decoded "%" is not read again: "%250A" gives "%0A". Near the end the view
        // is shorter and matches no escape.
        const QStringView escape = QStringView(text).mid(i, 3);
        if (c == QLatin1Char('\\') && i + 1 < text.size() &&
            (text.at(i + 1) == QLatin1Char('\\') || text.at(i + 1) == QLatin1Char('"'))) {
            out += text.at(++i);
        } else if (escape.compare(QLatin1String("%25"), Qt::CaseInsensitive) == 0) {
            out += QLatin1Char('%');
            i += 2;
        } else if (escape.compare(QLatin1String("%0D"), Qt::CaseInsensitive) == 0) {
            out += QLatin1Char('\r');
            i += 2;
        } else if (escape.compare(QLatin1String("%0A"), Qt::CaseInsensitive) == 0) {
            out += QLatin1Char('\n');
            i += 2;
        } else {
            out += c;
        }
    }
    *name = out;
    return true;
}

bool IsControl(QChar c) {
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

bool HasControl(const QString& text) {
    return std::any_of(text.begin(), text.end(), IsControl);
}

// A tab stays; ESC becomes "\x1b" and U+2028 becomes "\x2028".
QString Visible(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else if (c != QLatin1Char('\t') && IsControl(c))
            out += QStringLiteral("\\x%1").arg(int(c.unicode()), c.unicode() < 0x100 ? 2 : 4, 16,
                                               QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace formname
