// The tool's daily log: one file per day below the working folder, every message echoed on
// standard output. Each line reaches the file with one appending write, so runs that overlap
// in time add whole lines to the same file.
#pragma once

#include <QDate>
#include <QString>

namespace logging {

// Where a message was written: the call site of the level function, as SourceLocation gives
// it (built on what every compiler of the project offers, also those without that class).
class SourceLocation {
public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            unsigned line = __builtin_LINE()) {
        return SourceLocation(file, line);
    }
    constexpr const char* file_name() const { return m_file; }
    constexpr unsigned line() const { return m_line; }

private:
    constexpr SourceLocation(const char* file, unsigned line) : m_file(file), m_line(line) {}
    const char* m_file;
    unsigned m_line;
};

// Fixed values of the log.
struct LogSettings {
    static constexpr const char* LogSavePath = "runtime/logs/";
    static constexpr const char* LogSaveName = "log";
    static constexpr const char* LogFileExt = "log";
    static constexpr const char* TimeFormat = "yyyyMMdd";
    static constexpr const char* DefaultPrefix = "";
};

enum class Level { Debug = 0, Info = 1, Warn = 2, Error = 3, Fatal = 4 };

QString getLogFileFullPath(const QDate& day);
// Opens the day's log file; a log that cannot be opened ends the run through Fatal.
void Setup();

void Debug(const QString& message, SourceLocation where = SourceLocation::current());
void Info(const QString& message, SourceLocation where = SourceLocation::current());
void Error(const QString& message, SourceLocation where = SourceLocation::current());

// The fatal path of start-up: date, time and message on the error output (not in the log), status 1.
[[noreturn]] void Fatal(const QString& message);

} // namespace logging
