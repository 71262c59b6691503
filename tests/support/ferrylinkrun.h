// Runs the real Ferrylink program in a temporary tool folder of its own.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QProcess;

namespace sdtest {

struct FerrylinkResult {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    qint64 elapsedMs = 0;
};

class FerrylinkFolder {
public:
    FerrylinkFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString& rel) const { return m_dir.path() + QLatin1Char('/') + rel; }
    void write(const QString& rel, const QByteArray& content) const;
    // conf/app.ini with apiAddress, localRootDir = localRoot() and timeoutSeconds, then the lines of
    // more ("key = value").
    void configure(const QString& apiAddress, int timeoutSeconds = 30, const QStringList& more = {}) const;
    // The runs' file-size limit (ulimit -f) in bytes; -1: the test's own.
    void setFileSizeLimit(qint64 bytes) { m_fileSizeLimit = bytes; }
    QString localRoot() const { return file("images"); }
    // The system temporary folder of the runs (TMPDIR), empty unless a download left something.
    QString tempDir() const { return file("tmp"); }
    FerrylinkResult run(const QStringList& args, int timeoutMs = 60000) const;
    // Sets p up for a run in this folder (environment, working folder, limits) and starts it.
    void start(QProcess& p, const QStringList& args) const;
    // Every log file of the folder, in name order.
    QString log() const;
    QStringList logFiles() const;

private:
    QTemporaryDir m_dir;
    qint64 m_fileSizeLimit = -1;
};

QString FerrylinkProgram();

// size bytes of a pattern that differs with seed, for files whose bytes must come back the same.
QByteArray Pattern(int size, int seed);
// The whole content of a file, or "<missing>".
QByteArray ReadFile(const QString& path);

// One message of the tool's log: the prefix, the stamp and the bracketed text (which may span lines).
struct FerrylinkLogEntry {
    QString level;
    QString source; // "file:line"
    QString stamp;  // "yyyy/MM/dd hh:mm:ss"
    QString message;
};
// Splits a log into its messages; a line that starts no message continues the one before it.
QList<FerrylinkLogEntry> ParseFerrylinkLog(const QString& text);
// The messages of one level, in order.
QStringList FerrylinkMessages(const QString& text, const QString& level);

} // namespace sdtest
