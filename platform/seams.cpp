/*
 * Supplies the real dialogs, clock and program launcher, and lets each be swapped at run time. The
 * accessors prompts(), clock() and launcher() return the installed object if there is one and the
 * built-in one otherwise. The Show and Ask helpers all go through prompts(), so one replacement
 * catches every box they open. The two waits go to the hook when one is set; without it,
 * WaitWithEvents measures time through clock() and PauseBlocking simply sleeps.
 */
#include "platform/seams.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QInputDialog>
#include <QLabel>
#include <QProcess>
#include <QThread>
#include <QUrl>

namespace sd {
namespace {

// The built-in Prompts, made of modal Qt dialogs: each method returns only after the operator has
// answered. The file and folder methods return an empty result on cancel.
class DialogPrompts : public Prompts {
public:
    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override {
        QMessageBox box(icon, caption, text, buttons, parent);
        box.setDefaultButton(defaultButton);
        // "Discard" answers a save question: the program's word for it, whatever the translation.
        if (QAbstractButton* discard = box.button(QMessageBox::Discard))
            discard->setText(QStringLiteral("不保存"));
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }
    bool input(QWidget* parent, const QString& caption, const QString& prompt, QString& value,
               bool password) override {
        bool ok = false;
        // The answer goes into a separate string so that a cancelled box leaves the caller's value
        // as it was.
        QString v = QInputDialog::getText(parent, caption, prompt, password ? QLineEdit::Password : QLineEdit::Normal,
                                          value, &ok);
        if (ok)
            value = v;
        return ok;
    }
    QString openFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, caption, dir, filter);
    }
    QStringList openFiles(QWidget* parent, const QString& caption, const QString& dir,
                          const QString& filter) override {
        return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
    }
    QString saveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    }
    QString folder(QWidget* parent, const QString& caption, const QString& dir) override {
        return QFileDialog::getExistingDirectory(parent, caption, dir);
    }
    QString savePictureFile(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) override {
        // The platform dialog takes no side widget, so this one is Qt's own.
        QFileDialog dlg(parent, caption, dir, filter);
        // Has to be set before layout() is used below, because the grid belongs to Qt's own
        // dialog.
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        // Added when the typed name has no suffix: "scan" becomes "scan.jpg".
        dlg.setDefaultSuffix(QStringLiteral("jpg"));
        // The dialog is the label's parent and deletes it when dlg goes out of scope.
        auto* preview = new QLabel(&dlg);
        preview->setObjectName(QStringLiteral("PicturePreview"));
        preview->setFixedSize(200, 160);
        preview->setAlignment(Qt::AlignCenter);
        preview->setFrameShape(QFrame::StyledPanel);
        // columnCount() is one past the last column, so with columns 0 to 3 the preview lands in a
        // new column 4, beside the file list.
        if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout()))
            grid->addWidget(preview, 1, grid->columnCount(), 1, 1, Qt::AlignTop);
        QObject::connect(&dlg, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
            QImageReader reader(path);
            // Set before read() so that the image is produced at preview size. The proportions are
            // kept: 4000x3000 becomes 200x150 in the 200x160 label.
            reader.setScaledSize(reader.size().scaled(preview->size(), Qt::KeepAspectRatio));
            // A folder or unreadable file gives a null image, which clears the previous preview.
            const QImage img = QFileInfo(path).isFile() ? reader.read() : QImage();
            preview->setPixmap(img.isNull() ? QPixmap() : QPixmap::fromImage(img));
        });
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return {};
        return dlg.selectedFiles().first();
    }
};

class SystemClock : public Clock {
public:
    QDateTime now() override { return QDateTime::currentDateTime(); }
    qint64 tickMs() override {
        // The timer starts on the first call, so ticks count from then and only differences
        // between them mean anything. Unlike now(), they do not follow changes to the system's
        // date and time.
        static QElapsedTimer t = [] {
            QElapsedTimer e;
            e.start();
            return e;
        }();
        return t.elapsed();
    }
};

class ProcessLauncher : public Launcher {
public:
    bool startDetached(const QString& program, const QStringList& args, const QString& workDir, bool) override {
        // The static startDetached() cannot redirect the streams, so an object is set up instead.
        // It may be destroyed right after the start, since the detached program does not depend on
        // it.
        QProcess p;
        p.setProgram(program);
        p.setArguments(args);
        if (!workDir.isEmpty())
            p.setWorkingDirectory(workDir);
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        return p.startDetached();
    }
    bool openDocument(const QString& pathOrUrl) override {
        // An existing path must be turned into a file URL: parsed as a URL it would lack a scheme,
        // and a "#" in the name would cut it short.
        QUrl url = QFileInfo::exists(pathOrUrl) ? QUrl::fromLocalFile(pathOrUrl) : QUrl(pathOrUrl);
        return QDesktopServices::openUrl(url);
    }
};

DialogPrompts g_dialogs;
SystemClock g_systemClock;
ProcessLauncher g_processLauncher;
// Null selects the built-in object. An installed one stays the caller's property and must remain
// alive until it is replaced or reset.
Prompts* g_prompts = nullptr;
Clock* g_clock = nullptr;
Launcher* g_launcher = nullptr;
WaitHook g_waitHook;

} // namespace

// The choice is made on each call, so a replacement takes effect at once, but a reference kept
// from earlier still points to the old object.
Prompts& prompts() { return g_prompts ? *g_prompts : static_cast<Prompts&>(g_dialogs); }
void setPrompts(Prompts* p) { g_prompts = p; }
Clock& clock() { return g_clock ? *g_clock : static_cast<Clock&>(g_systemClock); }
void setClock(Clock* c) { g_clock = c; }
Launcher& launcher() { return g_launcher ? *g_launcher : static_cast<Launcher&>(g_processLauncher); }
void setLauncher(Launcher* l) { g_launcher = l; }
void setWaitHook(WaitHook hook) { g_waitHook = std::move(hook); }

// The fixed fallback keeps a box from appearing without a caption.
static QString appTitle() {
    QString t = QApplication::applicationDisplayName();
    return t.isEmpty() ? QStringLiteral("Lumidesk") : t;
}

void ShowMessage(const QString& text, QWidget* parent) {
    prompts().message(parent, QMessageBox::NoIcon, appTitle(), text, QMessageBox::Ok, QMessageBox::Ok);
}
void ShowError(const QString& text, const QString& caption, QWidget* parent) {
    prompts().message(parent, QMessageBox::Critical, caption.isEmpty() ? appTitle() : caption, text,
                      QMessageBox::Ok, QMessageBox::Ok);
}
void ShowInfo(const QString& text, const QString& caption, QWidget* parent) {
    prompts().message(parent, QMessageBox::Information, caption.isEmpty() ? appTitle() : caption, text,
                      QMessageBox::Ok, QMessageBox::Ok);
}
void ShowWarning(const QString& text, const QString& caption, QWidget* parent) {
    prompts().message(parent, QMessageBox::Warning, caption.isEmpty() ? appTitle() : caption, text,
                      QMessageBox::Ok, QMessageBox::Ok);
}
// No is the default button, and closing the box also counts as no: only an explicit Yes returns
// true.
bool AskYesNo(const QString& text, const QString& caption, QWidget* parent, QMessageBox::Icon icon) {
    return prompts().message(parent, icon, caption.isEmpty() ? appTitle() : caption, text,
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}
void ShowStandardError(const QString& text, QWidget* parent) {
    prompts().message(parent, QMessageBox::Critical, appTitle(), text, QMessageBox::Ok, QMessageBox::Ok);
}

// Event handlers run during the wait, so callers must expect their state to have changed on
// return. Events are processed at least once, even for 0 ms, and a slow handler can stretch the
// wait beyond ms.
void WaitWithEvents(int ms) {
    if (g_waitHook) {
        g_waitHook(ms);
        return;
    }
    const qint64 start = clock().tickMs();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const qint64 t = clock().tickMs();
        // Leaves as well when the tick falls below the start, as can happen if another clock is
        // installed during the wait. A clock that stands still would never end the loop, so such a
        // clock needs a wait hook too.
        if (t < start || t - start >= ms)
            break;
        // Gives up the processor briefly so that an idle wait does not spin.
        QThread::msleep(1);
    }
}

void PauseBlocking(int ms) {
    if (g_waitHook) {
        g_waitHook(ms);
        return;
    }
    // No events are processed here, so windows do not repaint. ms must not be negative, because
    // the conversion to unsigned would make it huge.
    QThread::msleep(static_cast<unsigned long>(ms));
}

} // namespace sd
