/*
 * Formats each message and writes it to standard output and to the day's log file, both governed
 * by one process-wide state. Setup must run first: until it has opened the file and turned the
 * console on, messages go nowhere. The level functions hand text and call site to Output, which
 * sets the prefix and then writes. Fatal bypasses that state and ends the process, so Setup can
 * use it while no log is open.
 */
#include "logging.h"

#include "fsutil.h"

#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace logging {

namespace {

// Indexed by the numeric value of Level, so the order must match that enum.
const char* const levelFlags[] = {"DEBUG", "INFO", "WARN", "ERROR", "FATAL"};

struct Logger {
    int fd = -1;
    bool bPrintToConsole = false;
    QByteArray logPrefix = LogSettings::DefaultPrefix;
};

Logger& logger() {
    static Logger l;
    return l;
}

QByteArray Stamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss ")).toLatin1();
}

void setPrefix(Level level, const SourceLocation& where) {
    const char* name = levelFlags[int(level)];
    QByteArray file = where.file_name();
    file = file.mid(file.lastIndexOf('/') + 1);
    if (file.isEmpty() || where.line() == 0)
        logger().logPrefix = QByteArray("[") + name + "]";
    else
        logger().logPrefix =
            QByteArray("[") + name + "][" + file + ":" + QByteArray::number(where.line()) + "]";
}

void Output(Level level, const QString& message, const SourceLocation& where) {
    setPrefix(level, where);
    const QByteArray text = "[" + message.toUtf8() + "]\n";
    if (logger().bPrintToConsole)
        fsutil::WriteAll(STDOUT_FILENO, text);
    if (logger().fd >= 0)
        fsutil::WriteAll(logger().fd, logger().logPrefix + Stamp() + text); // a failed write is not reported
}

} // namespace

// Relative to the working directory; 29 September 2020 gives "runtime/logs/log20200929.log".
QString getLogFileFullPath(const QDate& day) {
    return QString::fromLatin1(LogSettings::LogSavePath) + QString::fromLatin1(LogSettings::LogSaveName) +
           day.toString(QString::fromLatin1(LogSettings::TimeFormat)) + QLatin1Char('.') +
           QString::fromLatin1(LogSettings::LogFileExt);
}

// The day is taken once, so a run that passes midnight keeps writing to the file it opened.
void Setup() {
    const QString path = getLogFileFullPath(QDate::currentDate());
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        // Copied at once, because later calls may overwrite errno.
        const int err = errno;
        if (err == EACCES)
            Fatal(QStringLiteral("Permission :") + fsutil::ErrnoText("stat", path, err));
        if (err == ENOENT) {
            QString error;
            if (!fsutil::MakePath(QString::fromLatin1(LogSettings::LogSavePath), fsutil::Modes::Folder,
                                  &error))
                Fatal(QStringLiteral("Fail to create the log folder :") + error);
        }
    }
    // A stat error other than EACCES or ENOENT is left for this open to meet.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, fsutil::Modes::File);
    if (fd < 0)
        Fatal(QStringLiteral("Fail to OpenFile :") + fsutil::ErrnoText("open", path, errno));
    logger().fd = fd;
    logger().bPrintToConsole = true;
}

void Debug(const QString& message, SourceLocation where) {
    Output(Level::Debug, message, where);
}
void Info(const QString& message, SourceLocation where) {
    Output(Level::Info, message, where);
}
void Error(const QString& message, SourceLocation where) {
    Output(Level::Error, message, where);
}

void Fatal(const QString& message) {
    const QByteArray line = Stamp() + message.toUtf8() + "\n";
    fsutil::WriteAll(STDERR_FILENO, line);
    std::exit(1);
}

} // namespace logging
