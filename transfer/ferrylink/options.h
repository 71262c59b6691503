// The command line: single-dash options -s, -f, -o (value as the next argument or after "="),
// the switch -v and -h / -help. Parsing stops at the first argument that is not an option.
#pragma once

#include <QString>
#include <QStringList>

// Fixed when the program is built; shown by -v and in the log.
struct BuildInfo {
    static constexpr const char* GitTag = "2020.09.29.release";
    static constexpr const char* BuildTime = "2020-09-29T00:00:00+0800";
};

struct FerrylinkOptions {
    QString subpath;  // -s: the examination folder relative to the image roots
    QString ufiles;   // -f: upload list separated by ",", or the one file to delete
    QString opDelete; // -o: "u" or empty upload, "d" delete, "p" download
    bool version = false;
};

struct ParseResult {
    enum Outcome { Run, Help, Bad } outcome = Run;
    QString message; // the parser's message for Bad
};

// args without the program name.
ParseResult ParseCommandLine(const QStringList& args, FerrylinkOptions& options);
// The option summary printed on the error output on every run.
QString OptionSummary();
