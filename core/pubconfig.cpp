/*
 * Reads and writes single values in a settings text file. A read goes through lookup, which loads
 * and scans the file, and then through the parser for its type; the caller's default is returned
 * when the key is missing or the text does not parse. A write goes through store, which changes or
 * adds the key's line in the loaded text and saves the whole file in the encoding it was read
 * with. No file content is kept between calls; the program folder is the only cached state.
 */
#include "core/pubconfig.h"

#include "core/textencoding.h"
#include "core/wholefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringList>

namespace {

struct IniText {
    QStringList lines;
    TextFileEncoding encoding = TextFileEncoding::Utf8;
    QString eol = QStringLiteral("\n");
};

constexpr int kMaxText = 2047;

// The profile functions strip spaces and tabs only; other blanks (the ideographic space U+3000 that
// indents Chinese texts) belong to the value.
QStringView trimBlanks(QStringView s) {
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype b = 0, e = s.size();
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// Line breaks are taken off here and put back by encode(). A missing file gives no lines, which
// lets store() build a new one.
IniText load(const QString& fileName) {
    IniText t;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return t;
    DecodedTextFile decoded = DecodeTextFile(f.readAll());
    t.encoding = decoded.encoding;
    QString text = std::move(decoded.text);
    // One CRLF anywhere makes the whole file CRLF when it is written back.
    if (text.contains(QLatin1String("\r\n")))
        t.eol = QStringLiteral("\r\n");
    // CRLF goes first, or the next replacement would turn its carriage return into a second line
    // break.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.lines = text.split(QLatin1Char('\n'));
    // Text that ends in a line break splits into one extra empty line; encode() adds that break
    // again.
    if (!t.lines.isEmpty() && t.lines.last().isEmpty())
        t.lines.removeLast();
    return t;
}

QByteArray encode(const IniText& t) {
    QString text = t.lines.join(t.eol);
    if (!t.lines.isEmpty())
        text += t.eol;
    return EncodeTextFile(text, t.encoding);
}

// A section line runs from "[" to the last "]" on the line, so "[a]b]" names the section "a]b".
bool sectionName(const QString& line, QString* name) {
    const QStringView s = trimBlanks(line);
    if (!s.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = s.lastIndexOf(QLatin1Char(']'));
    if (close < 1)
        return false;
    *name = trimBlanks(s.mid(1, close - 1)).toString();
    return true;
}

// Splits at the first "=", so "a=b=c" is key a with value b=c. Blank lines, ";" comments and lines
// with nothing before the "=" are no key lines. value may be null when just the name matters.
bool keyLine(const QString& line, QString* key, QString* value) {
    const QStringView s = trimBlanks(line);
    if (s.isEmpty() || s.startsWith(QLatin1Char(';')))
        return false;
    const qsizetype eq = s.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    *key = trimBlanks(s.left(eq)).toString();
    if (value)
        *value = trimBlanks(s.mid(eq + 1)).toString();
    return true;
}

bool same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Finds the raw value; false when the section or key is missing. Like the profile functions, only
// the first section of a name is searched: a key that stands only in a later copy stays unread.
bool lookup(const QString& fileName, const QString& section, const QString& key, QString* value) {
    IniText t = load(fileName);
    bool inSection = false;
    for (const QString& line : t.lines) {
        QString name;
        if (sectionName(line, &name)) {
            // The next section header ends the search, even when it repeats the same name.
            if (inSection)
                return false;
            inSection = same(name, section);
            continue;
        }
        QString k, v;
        if (inSection && keyLine(line, &k, &v) && same(k, key)) {
            // One matching outer pair of quotes comes off, which is how a value keeps blanks at
            // its ends. The length check stops a lone quote from counting as both ends.
            if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) ||
                                  (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
                v = v.mid(1, v.size() - 2);
            *value = v.left(kMaxText);
            return true;
        }
    }
    return false;
}

void store(const QString& fileName, const QString& section, const QString& key, const QString& value) {
    IniText t = load(fileName);
    int sectionLine = -1;
    int lastInSection = -1;
    bool inSection = false;
    for (int i = 0; i < t.lines.size(); ++i) {
        QString name;
        if (sectionName(t.lines[i], &name)) {
            if (inSection)
                break; // only the first section of that name is written
            inSection = same(name, section);
            if (inSection) {
                sectionLine = i;
                lastInSection = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        QString k;
        if (keyLine(t.lines[i], &k, nullptr) && same(k, key)) {
            // The whole line is rebuilt, so the key takes the caller's spelling and quotes around
            // the old value go.
            t.lines[i] = key + QLatin1Char('=') + value;
            goto write;
        }
        // Remembers the last line with text, so that a new key lands before the blank lines that
        // part this section from the next. With "[a]", "x=1", "" and "[b]", a new key of a is
        // inserted at index 2.
        if (!t.lines[i].trimmed().isEmpty())
            lastInSection = i;
    }
    if (sectionLine < 0) {
        if (!t.lines.isEmpty() && !t.lines.last().trimmed().isEmpty())
            t.lines << QString();
        t.lines << QLatin1Char('[') + section + QLatin1Char(']');
        t.lines << key + QLatin1Char('=') + value;
    } else {
        t.lines.insert(lastInSection + 1, key + QLatin1Char('=') + value);
    }
write : {
    QString error;
    if (!SaveWholeFile(fileName, encode(t), &error))
        throw ConfigWriteError(error.toStdString());
}
}

} // namespace

// The sign comes before the prefix, so "-$10" is -16. What is left after sign and prefix must be
// digits of the base, and the result must fit an int; otherwise ok is false and the result is 0.
int TpubConfig::ParseInteger(const QString& text, bool* ok) {
    // Leading spaces are skipped, trailing ones make the text no integer ("12 " inside quotes).
    QString s = text;
    while (s.startsWith(QLatin1Char(' ')))
        s.remove(0, 1);
    bool neg = false;
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
        neg = s.startsWith(QLatin1Char('-'));
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(QLatin1Char('$'))) {
        base = 16;
        s = s.mid(1);
    } else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        s = s.mid(2);
    }
    bool good = !s.isEmpty();
    // Checked by hand because toLongLong accepts a sign of its own, which would let "--5" through.
    for (QChar c : s)
        if (!(c.isDigit() || (base == 16 && QStringLiteral("abcdefABCDEF").contains(c)))) {
            good = false;
            break;
        }
    qlonglong v = good ? s.toLongLong(&good, base) : 0;
    if (neg)
        v = -v;
    // Hexadecimal texts may name the full 32-bit pattern ($FFFFFFFF is -1).
    if (good && base == 16 && !neg && v > 0x7FFFFFFFLL && v <= 0xFFFFFFFFLL)
        v = static_cast<qint32>(static_cast<quint32>(v));
    if (good && (v < INT_MIN || v > INT_MAX))
        good = false;
    if (ok)
        *ok = good;
    return good ? static_cast<int>(v) : 0;
}

QDateTime TpubConfig::ParseDate(const QString& text, bool* ok) {
    const QString s = text.trimmed();
    QDateTime dt;
    // The first form that fits the whole text wins; the forms without a time give midnight.
    for (const char* fmt : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "yyyy-M-d H:mm:ss",
                            "yyyy-M-d", "yyyy/M/d H:mm:ss", "yyyy/M/d"}) {
        dt = QDateTime::fromString(s, QLatin1String(fmt));
        if (dt.isValid())
            break;
    }
    if (!dt.isValid()) {
        QDate d = QLocale::system().toDate(s, QLocale::ShortFormat);
        if (!d.isValid())
            d = QLocale().toDate(s, QLocale::ShortFormat);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    if (ok)
        *ok = dt.isValid();
    return dt;
}

bool TpubConfig::ReadBool(const QString& section, const QString& key, bool def) const {
    // Any integer but 0 is true; text that is no integer, such as "true", gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

int TpubConfig::ReadInteger(const QString& section, const QString& key, int def) const {
    QString v;
    if (!lookup(m_fileName, section, key, &v))
        return def;
    bool ok = false;
    int n = ParseInteger(v, &ok);
    return ok ? n : def;
}

QString TpubConfig::ReadString(const QString& section, const QString& key, const QString& def) const {
    QString v;
    return lookup(m_fileName, section, key, &v) ? v : def;
}

QDateTime TpubConfig::ReadDate(const QString& section, const QString& key, const QDateTime& def) const {
    QString v;
    if (!lookup(m_fileName, section, key, &v))
        return def;
    bool ok = false;
    QDateTime d = ParseDate(v, &ok);
    return ok ? d : def;
}

bool TpubConfig::HasKey(const QString& section, const QString& key) const {
    QString v;
    return lookup(m_fileName, section, key, &v);
}

void TpubConfig::WriteBool(const QString& section, const QString& key, bool value) const {
    store(m_fileName, section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
// Stores the day alone: the time of value is dropped, and ReadDate gives midnight back.
void TpubConfig::WriteDate(const QString& section, const QString& key, const QDateTime& value) const {
    store(m_fileName, section, key, value.date().toString(Qt::ISODate));
}
void TpubConfig::WriteInteger(const QString& section, const QString& key, int value) const {
    store(m_fileName, section, key, QString::number(value));
}
void TpubConfig::WriteString(const QString& section, const QString& key, const QString& value) const {
    QString v = value;
    // A line break inside the value would end its line and start another in the file, so each
    // break character becomes a space.
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    store(m_fileName, section, key, v);
}

namespace {
QString g_appDir;
}

QString AppDir() {
    // Settled once and kept: a later change of the environment or the working folder has no
    // effect. Without an application object the current folder stands in.
    if (g_appDir.isEmpty()) {
        QString env = qEnvironmentVariable("SCOPEDESK_HOME");
        QString dir = !env.isEmpty()                 ? env
                      : QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                     : QDir::currentPath();
        g_appDir = QDir(dir).absolutePath();
    }
    return g_appDir;
}

void SetAppDir(const QString& dir) {
    // An empty dir makes the next AppDir() call work the folder out again.
    g_appDir = dir.isEmpty() ? QString() : QDir(dir).absolutePath();
}

TpubConfig GlobalConfig() {
    return TpubConfig(AppDir() + QStringLiteral("/VQset.ini"));
}
