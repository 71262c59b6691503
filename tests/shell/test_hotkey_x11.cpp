// The capture hot key on a real X server: a private Xvfb, another client's window with the focus,
// and the key sent through the XTEST extension (xdotool), as a keyboard would.
#include "capture/stillservice.h"
#include "core/examinhand.h"
#include "core/capturepatient.h"
#include "core/mainvalues.h"
#include "platform/globalhotkey.h"
#include "shell/mainwindow/mainform.h"
#include "shell/mainwindow/mainpeers.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

// POSIX leaves this declaration to the program. posix_spawn gets it below, so Xvfb inherits the
// test's environment.
extern char** environ;

namespace {

// Filled once by main() before the tests run. Empty means that no server came up, and init() then
// skips the tests.
QString g_display;

// A window of another program that takes the keyboard focus.
struct ForeignWindow {
    // A connection of its own makes this window another client to the X server, although it lives
    // in the same process. Its grabs therefore conflict with those of the program.
    ForeignWindow() {
        c = xcb_connect(qPrintable(g_display), nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 200, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, w);
        // xcb keeps requests in a buffer; without the flush the window might not be mapped while
        // focus() waits for it.
        xcb_flush(c);
    }
    // Closing the connection makes the server drop the window and any key this client has grabbed.
    ~ForeignWindow() { xcb_disconnect(c); }
    // True when the window holds the focus.
    bool focus() {
        // The server refuses the focus to a window that is not viewable yet, so the request is
        // repeated and the answer read back, up to 50 times 20 ms apart, about one second.
        for (int i = 0; i < 50; ++i) {
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
            // Replies of xcb come from malloc and belong to the caller, hence free as the deleter.
            std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&free)> r(
                xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &free);
            if (r && r->focus == w)
                return true;
            QTest::qWait(20);
        }
        return false;
    }
    xcb_connection_t* c = nullptr;
    xcb_window_t w = 0;
};

bool sendKey(const QString& key) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", g_display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
    // False when xdotool does not finish within 5 seconds or reports an error, so a key that was
    // not sent is not taken for a hot key that did not work.
    return p.waitForFinished(5000) && p.exitCode() == 0;
}

} // namespace

class TestHotKeyX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        if (g_display.isEmpty())
            QSKIP("no Xvfb or xdotool on this machine");
    }
    void hotKeyWithAnotherWindowInFrontTakesAStill();
    void keyHeldByAnotherProgramIsRefused();
};

void TestHotKeyX11::hotKeyWithAnotherWindowInFrontTakesAStill() {
    sdtest::ProgramFolder pf;
    sdtest::RecordingLauncher launcher;
    sdtest::ScriptedPrompts prompts;
    ResetMainValues();
    // 113 is 0x71, the code that the end of keyHeldByAnotherProgramIsRefused maps to F2, the key
    // sent below.
    pf.write("VQset.ini", "[默认]\ndemo=1\n[log]\npath=log\n[caphotkey]\nkey=113\n");
    QDir().mkpath(pf.file("resource"));
    QImage demo(320, 240, QImage::Format_RGB888);
    demo.fill(Qt::darkGreen);
    demo.save(pf.file("resource/demo.bmp"), "BMP");
    demo.save(pf.file("resource/demox.bmp"), "BMP");
    MainWindowPeers peers;
    auto form = std::make_unique<Tmainform>(nullptr, &peers);
    stationValues().TSavePath.local = pf.file("images");
    // The folder is held with backslashes; the still is looked for below under
    // images/2026/12/16/090000000, with the separators of this platform.
    ExamInHand().SetFolder("\\2026\\12\\16\\090000000");
    examTypeValues().ArchivePrefix = "W";
    CurrentCapPatient() = TcurrentCapPatientInfo();
    CurrentCapPatient().archiveNo = "W001";
    qobject_cast<QLineEdit*>(form->fieldForColumn("档案号"))->setText("W001");
    form->ActCapImage->setEnabled(true);
    auto* key = form->findChild<sd::GlobalHotKey*>("GlobalCaptureKey");
    QVERIFY(key && key->IsRegistered());

    ForeignWindow other;
    QVERIFY(other.focus());
    // The spy has to exist before the key is sent, or a quick still could finish unseen.
    QSignalSpy done(form->Stills, &StillService::finished);
    QVERIFY(sendKey("F2"));
    QVERIFY(done.wait(5000));
    QCOMPARE(done.takeFirst().at(0).value<StillService::Outcome>(), StillService::Outcome::Saved);
    QCOMPARE(QDir(pf.file("images/2026/12/16/090000000")).entryList({"*.jpg"}).size(), 1);

    // Another key does nothing; after quitting the key is free again.
    QVERIFY(sendKey("F3"));
    // Waits 400 ms for a signal that must not come, so this line costs that time in a good run.
    QVERIFY(!done.wait(400));
    // The form goes first and takes its GlobalHotKey with it; the registration below is then made
    // by an object that has nothing to do with the form.
    form.reset();
    CurrentCapPatient() = TcurrentCapPatientInfo();
    sd::GlobalHotKey again;
    QVERIFY(again.Register(113));
}

void TestHotKeyX11::keyHeldByAnotherProgramIsRefused() {
    ForeignWindow other;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other.c)).data;
    // The other program grabs F11 with no modifiers first.
    const xcb_setup_t* setup = xcb_get_setup(other.c);
    // The table covers the key codes from the smallest to the largest, both included, hence the +
    // 1: with 8 and 255 that makes 248.
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&free)> map(
        xcb_get_keyboard_mapping_reply(other.c,
                                       xcb_get_keyboard_mapping(other.c, setup->min_keycode,
                                                                setup->max_keycode - setup->min_keycode + 1),
                                       nullptr),
        &free);
    QVERIFY(map);
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    xcb_keycode_t code = 0;
    // Every key code has keysyms_per_keycode entries in a row, and the first is the symbol without
    // modifiers. The loop stops at the first match, since code is then no longer 0, which is no
    // valid key code.
    for (int k = 0; !code && k <= setup->max_keycode - setup->min_keycode; ++k)
        if (syms[k * map->keysyms_per_keycode] == 0xffc8)
            code = xcb_keycode_t(setup->min_keycode + k);
    QVERIFY(code);
    // The checked form waits for the server's answer, so the grab is in place before Register()
    // tries the same key. No error object means success.
    QVERIFY(!xcb_request_check(other.c, xcb_grab_key_checked(other.c, 1, screen->root, 0, code,
                                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    sd::GlobalHotKey key;
    QString error;
    // 0x7a is nine above the 0x71 of F2, and the symbol sought above, 0xffc8, is nine above
    // 0xffbf, so both sides mean F11.
    QVERIFY(!key.Register(0x7a, &error));
    QVERIFY(!key.IsRegistered());
    QVERIFY(error.contains("占用"));
    QCOMPARE(sd::KeySymFromVirtualKey(0x71), 0xffbfu); // F2
    QCOMPARE(sd::KeySymFromVirtualKey(0x41), 0x61u);   // A as the unshifted a
    // A code without a key symbol gives 0 rather than some other key.
    QCOMPARE(sd::KeySymFromVirtualKey(0x07), 0u);
}

// A main of its own instead of QTEST_MAIN, because the server must run and the environment must be
// set before QApplication is built.
int main(int argc, char** argv) {
    // The key goes through a real X server, so this test brings its own; Xvfb picks a free display
    // and writes its number to the pipe.
    pid_t server = 0;
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    int fds[2];
    if (!xvfb.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() &&
        pipe(fds) == 0) {
        const QByteArray program = xvfb.toLocal8Bit();
        // The write end of the pipe is passed by its number; the child inherits it because pipe()
        // does not mark it to be closed on exec.
        const QByteArray fd = QByteArray::number(fds[1]);
        const char* args[] = {program.constData(), "-displayfd", fd.constData(), "-screen", "0",
                              "800x600x24",        "-nolisten",  "tcp",          nullptr};
        if (posix_spawn(&server, program.constData(), nullptr, nullptr, const_cast<char* const*>(args),
                        environ) != 0)
            server = 0;
        // The parent's copy of the write end must go. With it open, the read below would not see
        // the end of the pipe if Xvfb stopped without writing, and would wait for good.
        close(fds[1]);
        QByteArray number;
        char c;
        // Reads byte by byte up to the line break or the end of the pipe. The digits 99, for
        // example, become the display ":99".
        while (server && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.isEmpty())
            g_display = QStringLiteral(":") + QString::fromLatin1(number);
    }
    if (!g_display.isEmpty()) {
        // QApplication picks its platform and connects while it is constructed, so both variables
        // have to be set by then.
        qputenv("DISPLAY", g_display.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int rc = 0;
    {
        // The inner block ends the application, and with it the connection to the X server, before
        // the server is stopped; Qt would take a lost connection as fatal.
        QApplication app(argc, argv);
        TestHotKeyX11 t;
        rc = QTest::qExec(&t, argc, argv);
    }
    if (server) {
        kill(server, SIGTERM);
        // Collects the ended server, so that no dead process stays in the table.
        waitpid(server, nullptr, 0);
    }
    return rc;
}

#include "test_hotkey_x11.moc"
