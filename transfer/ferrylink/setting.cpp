/*
 * Reads conf/app.ini into sections of key-value pairs and turns section app into a
 * FerrylinkSettings. LoadSettings drives it: Load reads the file whole and passes it to Parse,
 * then empty text keys take their defaults and the numeric keys go through two helpers that bound
 * them. Malformed syntax goes to the fatal path, while a bad number costs only an ERROR line and a
 * replacement value.
 */
#include "setting.h"

#include "logging.h"
#include "zulog.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

// On Linux /proc/self/exe links to the running executable, so this folder does not depend on the
// working folder, as the relative ConfigPath does.
QString FerrylinkSettings::DefaultLocalRootDir() {
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).path() + "/images";
}

bool IniFile::Parse(const QByteArray& text, QString* error) {
    QByteArray body = text;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    QString section; // keys before the first section header
    for (const QByteArray& raw : body.split('\n')) {
        // Trimming also takes the "\r" that a CRLF file leaves at the end of each piece.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) {
                *error = QStringLiteral("unclosed section: ") + line;
                return false;
            }
            section = line.mid(1, line.size() - 2).trimmed();
            // Indexing creates the section even if no key follows, so HasSection finds an empty
            // "[app]".
            m_sections[section];
            continue;
        }
        // Only the first "=" splits the line, so a value may hold more of them; a position of 0
        // means an empty key and is refused like a missing "=".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            *error = QStringLiteral("key-value delimiter not found: ") + line;
            return false;
        }
        QString value = line.mid(eq + 1).trimmed();
        // One pair of quotes comes off after the trimming, which lets a quoted value keep spaces
        // at its ends. The size check stops a lone quote from counting as both opening and
        // closing.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // A key given twice keeps its last value, and a section header given twice adds to the
        // same section.
        m_sections[section][line.left(eq).trimmed()] = value;
    }
    return true;
}

bool IniFile::Load(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("open ") + path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return Parse(f.readAll(), error);
}

namespace {

// A count of seconds of section app: missing or empty gives the default; not a whole number or not
// above 0 gives the default, and more than a day gives a day, each with an ERROR line.
int SecondsSetting(const IniFile& Cfg, const char* key, int fallback) {
    const QString text = Cfg.Value("app", key);
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (ok && v > 0 && v <= FerrylinkSettings::MaxSeconds)
        return int(v);
    const bool tooLarge = ok && v > FerrylinkSettings::MaxSeconds;
    // A number too large for toLongLong is still a number.
    const bool digits =
        !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
    // With the limit of 86400, "90000" and a run of digits too long for qlonglong both give 86400,
    // while "0", "-5" and "10s" give the fallback.
    const int used = tooLarge || (!ok && digits) ? FerrylinkSettings::MaxSeconds : fallback;
    zulog::Error(QStringLiteral("%1 = %2: 应为 1 到 %3 之间的秒数, 改用 %4")
                     .arg(QLatin1String(key), text)
                     .arg(FerrylinkSettings::MaxSeconds)
                     .arg(used));
    return used;
}

// A size in megabytes of section app: missing or empty gives the default; anything but a whole number
// from least on gives the default, and more than MaxMegabytes gives that, each with an ERROR line.
qint64 MegabytesSetting(const IniFile& Cfg, const char* key, int fallback, int least) {
    const QString text = Cfg.Value("app", key);
    // The value is widened before the shift because the result can exceed 32 bits: 16384 megabytes
    // are 2^34 bytes.
    if (text.isEmpty())
        return qint64(fallback) << 20;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (ok && v >= least && v <= FerrylinkSettings::MaxMegabytes)
        return qint64(v) << 20;
    const bool digits = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
    const qint64 used = (ok && v > FerrylinkSettings::MaxMegabytes) || (!ok && digits)
                            ? FerrylinkSettings::MaxMegabytes
                            : fallback;
    zulog::Error(QStringLiteral("%1 = %2: 应为 %3 到 %4 之间的兆字节数, 改用 %5")
                     .arg(QLatin1String(key), text)
                     .arg(least)
                     .arg(FerrylinkSettings::MaxMegabytes)
                     .arg(used));
    // Even the cap fits: 2^30 megabytes shifted by 20 are 2^50 bytes.
    return used << 20;
}

} // namespace

FerrylinkSettings LoadSettings() {
    const QString path = QString::fromLatin1(FerrylinkSettings::ConfigPath);
    IniFile Cfg;
    QString error;
    if (!Cfg.Load(path, &error))
        logging::Fatal(QStringLiteral("Fail to parse '%1': %2").arg(path, error));
    if (!Cfg.HasSection(QStringLiteral("app")))
        logging::Fatal(QStringLiteral("Fail to get section 'app': section \"app\" does not exist"));

    FerrylinkSettings s;
    // Value gives an empty string for a missing key, so a missing key and an empty one are treated
    // alike.
    s.ApiAddress = Cfg.Value("app", "apiAddress");
    if (s.ApiAddress.isEmpty())
        s.ApiAddress = QString::fromLatin1(FerrylinkSettings::DefaultApiAddress);
    s.LocalRootDir = Cfg.Value("app", "localRootDir");
    if (s.LocalRootDir.isEmpty())
        s.LocalRootDir = FerrylinkSettings::DefaultLocalRootDir();
    s.TimeoutSeconds = SecondsSetting(Cfg, "timeoutSeconds", FerrylinkSettings::DefaultTimeoutSeconds);
    s.DeadlineSeconds = SecondsSetting(Cfg, "deadlineSeconds", FerrylinkSettings::DefaultDeadlineSeconds);
    s.MaxUnpackBytes =
        MegabytesSetting(Cfg, "maxUnpackMegabytes", FerrylinkSettings::DefaultMaxUnpackMegabytes, 1);
    // The least value of 0 lets a reserve of 0 stand, whereas an unpack limit of 0 is replaced by
    // its default.
    s.ReserveBytes = MegabytesSetting(Cfg, "reserveMegabytes", FerrylinkSettings::DefaultReserveMegabytes, 0);
    return s;
}
