// The four places where the program meets the operator, the clock, other programs and time.
// Production code calls these; tests install their own implementations.
#pragma once

#include <QDateTime>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace sd {

// Every message box, input box and file dialog goes through here.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                                const QString& text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) = 0;
    // Returns false when the operator cancels; value holds the initial text and receives the answer.
    virtual bool input(QWidget* parent, const QString& caption, const QString& prompt, QString& value,
                       bool password) = 0;
    virtual QString openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) = 0;
    // Several files at once; by default the single-file dialog.
    virtual QStringList openFiles(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter) {
        const QString one = openFile(parent, caption, dir, filter);
        return one.isEmpty() ? QStringList() : QStringList{one};
    }
    virtual QString saveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QString folder(QWidget* parent, const QString& caption, const QString& dir) = 0;
    // A save dialog for pictures that previews the highlighted file; by default the plain one.
    virtual QString savePictureFile(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter) {
        return saveFile(parent, caption, dir, filter);
    }
};

Prompts& prompts();
// Installs p (not owned); nullptr restores the real dialogs.
void setPrompts(Prompts* p);

// Short forms of the common boxes.
void ShowMessage(const QString& text, QWidget* parent = nullptr);
void ShowError(const QString& text, const QString& caption = QString(), QWidget* parent = nullptr);
void ShowInfo(const QString& text, const QString& caption = QString(), QWidget* parent = nullptr);
void ShowWarning(const QString& text, const QString& caption = QString(), QWidget* parent = nullptr);
bool AskYesNo(const QString& text, const QString& caption = QString(), QWidget* parent = nullptr,
              QMessageBox::Icon icon = QMessageBox::Question);
// The application's standard error message, used where a creation handler or command fails.
void ShowStandardError(const QString& text, QWidget* parent = nullptr);

// The current date-time and the millisecond tick count.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() = 0;
    virtual qint64 tickMs() = 0;
};
Clock& clock();
void setClock(Clock* c);
inline QDateTime Now() { return clock().now(); }

// Starting and ending other programs.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts program with an argument list, never a joined command line; returns false when it did not start.
    virtual bool startDetached(const QString& program, const QStringList& args, const QString& workDir,
                               bool hidden) = 0;
    // Opens a document or address with the desktop's handler.
    virtual bool openDocument(const QString& pathOrUrl) = 0;
};
Launcher& launcher();
void setLauncher(Launcher* l);

// Waits that keep the window responsive. Tests may shorten or record them.
using WaitHook = std::function<void(int ms)>;
void setWaitHook(WaitHook hook);
// Waits ms milliseconds while events keep being processed (through the hook when one is set).
void WaitWithEvents(int ms);
// The splash pauses: blocks for ms milliseconds (through the hook when one is set).
void PauseBlocking(int ms);

} // namespace sd
