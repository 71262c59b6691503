/*
 * Appends time-stamped lines to one log file per day in a folder set at run time. DayLogWrite()
 * creates the folder, asks DayLogFileName() for the current file and passes the text to
 * AppendLogLine(), which escapes it and throws if the line cannot be written. The folder kept by
 * SetDayLogDir() is also the switch: while it is empty, DayLogWrite() does nothing.
 */
#include "core/daylog.h"

#include "platform/seams.h"
#include "core/pubconfig.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>
#include <stdexcept>

namespace {
QString g_dayLogDir;
}

QString DayLogDir() { return g_dayLogDir; }
void SetDayLogDir(const QString& dir) { g_dayLogDir = dir; }

QString MapLogDir(const QString& configured) {
    QString p = configured.trimmed();
    if (p.isEmpty())
        return QString();
    // A drive path is moved below the program folder: "D:\logs\a" becomes logs/a under AppDir(),
    // and a bare "D:\" becomes AppDir() itself.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]?"));
    if (drive.match(p).hasMatch()) {
        p.remove(drive);
        p.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return p.isEmpty() ? AppDir() : AppDir() + QLatin1Char('/') + p;
    }
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::isAbsolutePath(p) ? QDir::cleanPath(p) : AppDir() + QLatin1Char('/') + p;
}

QString DayLogFileName() {
    // The name is built afresh on each call, so the first line after midnight starts a new file.
    return g_dayLogDir + QStringLiteral("/NJ") + sd::Now().toString(QStringLiteral("yyyyMMdd")) +
           QStringLiteral(".log");
}

QString EscapeLogText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Tabs pass unchanged; other control characters and the two Unicode line separators are
        // escaped, so one text cannot spread over several log lines.
        if (u == u'\t' || (c.category() != QChar::Other_Control && u != 0x2028 && u != 0x2029)) {
            out += c;
        } else if (u == u'\n') {
            out += QLatin1String("\\n");
        } else if (u == u'\r') {
            out += QLatin1String("\\r");
        } else if (u < 0x100) {
            // The escape character, for instance, becomes \x1b.
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

void AppendLogLine(bool raw, const QString& fileName, const QString& text) {
    // raw leaves out only the time stamp; the text is escaped either way.
    const QString safe = EscapeLogText(text);
    QString line = raw ? safe : sd::Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') + safe;
    QByteArray bytes = line.toUtf8() + '\n';
    QFile f(fileName);
    // One write of the whole line with O_APPEND keeps lines of several processes apart. Unbuffered,
    // so the count tells whether the line reached the file (a buffered write only fills the buffer,
    // and its flush on closing reports nothing).
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered) || f.write(bytes) != bytes.size())
        throw std::runtime_error(QStringLiteral("无法写入日志 %1: %2").arg(fileName, f.errorString()).toStdString());
}

void DayLogWrite(const QString& text) {
    if (g_dayLogDir.isEmpty())
        return;
    try {
        QDir().mkpath(g_dayLogDir);
        AppendLogLine(false, DayLogFileName(), text);
    } catch (const std::exception& e) {
        // A failed log write goes to stderr and does not interrupt the caller's work.
        std::fprintf(stderr, "%s\n", e.what());
    }
}
