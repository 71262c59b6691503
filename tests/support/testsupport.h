// Shared helpers of the tests: a temporary program folder per case and scripted seams.
#pragma once

#include "platform/seams.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>

namespace sdtest {

// A fresh program folder; AppDir points at it while the object lives.
class ProgramFolder {
public:
    ProgramFolder();
    ~ProgramFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString& rel) const { return m_dir.path() + QLatin1Char('/') + rel; }
    void write(const QString& rel, const QByteArray& content) const;
    QByteArray read(const QString& rel) const;

private:
    QTemporaryDir m_dir;
};

// Writes a fixture file, its folder made first; a short write fails the running test.
void WriteFixture(const QString& path, const QByteArray& bytes);

// One message box, input box or file dialog as the code asked for it.
struct Prompt {
    QString kind; // "message", "input", "open", "save", "folder"
    int icon = 0;
    QString caption;
    QString text;
};

// Records every prompt and answers from a script (default: the default button, cancel for inputs).
class ScriptedPrompts : public sd::Prompts {
public:
    ScriptedPrompts() { sd::setPrompts(this); }
    ~ScriptedPrompts() override { sd::setPrompts(nullptr); }

    QList<Prompt> shown;
    QList<QMessageBox::StandardButton> buttonAnswers; // taken in order by message()
    QStringList textAnswers;                          // taken in order by input() and the file dialogs
    // Called while a prompt is shown, e.g. to change state; may be empty.
    std::function<void(const Prompt&)> onPrompt;

    QStringList texts() const;
    bool sawText(const QString& part) const;

    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon icon, const QString& caption,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    bool input(QWidget*, const QString& caption, const QString& prompt, QString& value, bool password) override;
    QString openFile(QWidget*, const QString& caption, const QString&, const QString&) override;
    QString saveFile(QWidget*, const QString& caption, const QString&, const QString&) override;
    QString folder(QWidget*, const QString& caption, const QString&) override;
};

class FakeClock : public sd::Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2024, 3, 5), QTime(8, 7, 9)));
    ~FakeClock() override;
    QDateTime current;
    qint64 ticks = 0;
    QDateTime now() override { return current; }
    qint64 tickMs() override { return ticks; }
    void advanceMs(qint64 ms) {
        ticks += ms;
        current = current.addMSecs(ms);
    }
};

struct Launch {
    QString program;
    QStringList args;
    QString workDir;
    bool hidden = false;
};

class RecordingLauncher : public sd::Launcher {
public:
    RecordingLauncher() { sd::setLauncher(this); }
    ~RecordingLauncher() override { sd::setLauncher(nullptr); }
    QList<Launch> started;
    QStringList opened;
    bool result = true;
    bool startDetached(const QString& program, const QStringList& args, const QString& workDir,
                       bool hidden) override {
        started.append({program, args, workDir, hidden});
        return result;
    }
    bool openDocument(const QString& pathOrUrl) override {
        opened << pathOrUrl;
        return result;
    }
};

// Makes every wait instant and records the requested durations.
class InstantWaits {
public:
    InstantWaits();
    ~InstantWaits();
    QList<int> waits;
};

// A file-size limit stands in for a full disk while the object lives: writes past it come back
// short and then fail with EFBIG, as they do with ENOSPC (SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = SIG_DFL;
};

// The build's program folder (Ferrylink, plugins, the workstation).
QString binDir();
// This process's resident size in bytes (/proc/self/status VmRSS); -1 when it cannot be read.
qint64 residentBytes();
// The source tree.
QString sourceDir();

} // namespace sdtest
