// The tool's daily log: one file per day below the working folder, every message echoed on
// standard output. Each line reaches the file with one appending write, so runs that overlap
// in time add whole lines to the same file.
#pragma once

#include <QDate>
#include <QString>
#include <source_location>

namespace logging {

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

void Debug(const QString& message, std::source_location where = std::source_location::current());
void Info(const QString& message, std::source_location where = std::source_location::current());
void Error(const QString& message, std::source_location where = std::source_location::current());

// The fatal path of start-up: date, time and message on the error output (not in the log), status 1.
[[noreturn]] void Fatal(const QString& message);

} // namespace logging
