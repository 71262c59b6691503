/*
 * Watches for one key and emits activated() when it is pressed, also while another program has the
 * focus. Register drops the earlier registration, turns the virtual key code into an X keysym and
 * then goes by the Qt platform. On xcb it grabs the key on the root windows, and the native event
 * filter picks the key out of the event stream. On Wayland it listens on a local socket for the
 * line "capture", and the key code plays no further part. Unregister undoes both ways and is also
 * run by the destructor.
 */
#include "platform/globalhotkey.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <memory>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define SD_HAVE_XCB 1
#endif

namespace sd {

namespace {

#ifdef SD_HAVE_XCB
// The grab is made for each state of Caps Lock and Num Lock, so the key works whatever they show.
constexpr uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// Caps Lock and Mod2 are left out to match kLockMasks: a press with Num Lock on carries the Mod2
// bit, which masks to 0 here, so it still counts as the bare key.
constexpr uint16_t kRealModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                    XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The first keycode that carries keysym in the server's keyboard map; 0 when none.
uint8_t keycodeFor(xcb_connection_t* c, uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    // Both ends of the range are valid keycodes, hence the + 1: 8 to 255 makes 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&free)> map(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr),
        &free);
    if (!map)
        return 0;
    // The reply is one flat table with per entries for each keycode. With per = 7, the keycode at
    // k = 2 owns entries 14 to 20, and a match in any of them counts.
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int per = map->keysyms_per_keycode;
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < per; ++i)
            if (syms[k * per + i] == keysym)
                return uint8_t(setup->min_keycode + k);
    return 0;
}
#endif

} // namespace

uint32_t KeySymFromVirtualKey(int vk) {
    // Function keys run in the same order in both sets, so an offset is enough: 0x78 is 8 past
    // 0x70 and gives 0xffc6, XK_F9.
    if (vk >= 0x70 && vk <= 0x87)
        return 0xffbe + uint32_t(vk - 0x70); // XK_F1 ...
    if ((vk >= 0x30 && vk <= 0x39) || vk == 0x20)
        return uint32_t(vk);
    // The lower-case keysym is used, as the code stands for the key and not for a shifted letter:
    // 0x41 becomes 0x61.
    if (vk >= 0x41 && vk <= 0x5a)
        return uint32_t(vk + 0x20); // XK_a ...
    return 0;
}

GlobalHotKey::GlobalHotKey(QObject* parent) : QObject(parent) {}

GlobalHotKey::~GlobalHotKey() {
    Unregister();
}

QString GlobalHotKey::CommandServerName() {
    return QStringLiteral("scopedesk-capture-") + qEnvironmentVariable("USER", QStringLiteral("user"));
}

bool GlobalHotKey::Register(int vk, QString* error) {
    // Done before the new key is even checked, so a failed Register leaves no hotkey at all, not
    // the previous one.
    Unregister();
    const uint32_t keysym = KeySymFromVirtualKey(vk);
    if (!keysym) {
        if (error)
            *error = QStringLiteral("未知的键码 %1").arg(vk);
        return false;
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return registerX11(keysym, error);
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return listenForCommands(error);
    if (error)
        *error = QStringLiteral("窗口系统 %1 没有全局热键").arg(QGuiApplication::platformName());
    return false;
}

bool GlobalHotKey::registerX11(uint32_t keysym, QString* error) {
#ifdef SD_HAVE_XCB
    xcb_connection_t* c = x11Connection();
    if (!c) {
        if (error)
            *error = QStringLiteral("没有 X11 连接");
        return false;
    }
    const uint8_t keycode = keycodeFor(c, keysym);
    if (!keycode) {
        if (error)
            *error = QStringLiteral("键盘上没有键 0x%1").arg(keysym, 0, 16);
        return false;
    }
    QVector<uint32_t> roots;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
        roots << it.data->root;
    bool held = false;
    QVector<uint32_t> grabbed;
    for (uint32_t root : roots) {
        bool rootOk = true;
        for (uint16_t mask : kLockMasks) {
            // The checked request waits for the server's answer, so a refused grab is known here
            // at once. The error is heap memory that the caller has to free.
            xcb_generic_error_t* e = xcb_request_check(
                c, xcb_grab_key_checked(c, 1, root, mask, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            if (e) {
                held = true;
                rootOk = false;
                free(e);
            }
        }
        if (rootOk)
            grabbed << root;
    }
    // One refused lock state on one root fails the whole registration. Ungrabbing what was not
    // obtained has no effect, as the server releases only this client's own grabs.
    if (held) {
        // Another program holds the key: leave nothing half grabbed.
        for (uint32_t root : roots)
            for (uint16_t mask : kLockMasks)
                xcb_ungrab_key(c, keycode, root, mask);
        xcb_flush(c);
        if (error)
            *error = QStringLiteral("热键已被其他程序占用");
        return false;
    }
    // Set only after all grabs succeeded; a non-zero m_keycode is what tells Unregister and the
    // event filter that a grab is held.
    m_keycode = keycode;
    m_roots = grabbed;
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    return true;
#else
    Q_UNUSED(keysym);
    if (error)
        *error = QStringLiteral("程序没有 X11 支持");
    return false;
#endif
}

bool GlobalHotKey::listenForCommands(QString* error) {
    m_server = new QLocalServer(this);
    // A socket file left by a run that ended abruptly would make listen() fail.
    QLocalServer::removeServer(CommandServerName());
    if (!m_server->listen(CommandServerName())) {
        if (error)
            *error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                // Data may arrive in pieces or several lines at once, so only complete lines are
                // taken: "capture" without its line end waits in the buffer.
                while (s->canReadLine())
                    if (s->readLine().trimmed() == "capture")
                        Q_EMIT activated();
            });
        }
    });
    return true;
}

void GlobalHotKey::Unregister() {
#ifdef SD_HAVE_XCB
    if (m_keycode) {
        // During shutdown the application object may be gone already, and then there is no
        // connection left to ungrab on.
        if (xcb_connection_t* c = x11Connection()) {
            for (uint32_t root : m_roots)
                for (uint16_t mask : kLockMasks)
                    xcb_ungrab_key(c, m_keycode, root, mask);
            xcb_flush(c);
        }
    }
#endif
    m_keycode = 0;
    m_roots.clear();
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    m_filterInstalled = false;
    delete m_server;
    m_server = nullptr;
}

bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
    Q_UNUSED(result);
#ifdef SD_HAVE_XCB
    if (!m_keycode || eventType != "xcb_generic_event_t")
        return false;
    auto* ev = static_cast<xcb_generic_event_t*>(message);
    const uint8_t type = ev->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(ev);
    // With Shift held and Num Lock on, the Shift bit survives the mask and the event goes on to Qt
    // as an ordinary key.
    if (key->detail != m_keycode || (key->state & kRealModifiers))
        return false;
    // The press triggers; the release is swallowed too, so no window sees half a key.
    if (type == XCB_KEY_PRESS)
        Q_EMIT activated();
    return true;
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    return false;
#endif
}

} // namespace sd
