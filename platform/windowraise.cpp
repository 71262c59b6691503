/*
 * Brings another program's top-level window to the front by its title. A request goes to a
 * replaceable callback when one is set, and otherwise to the X server behind the running Qt
 * application. There the client list on each screen's root window is walked, each window's title
 * is compared with the wanted one, and the first exact match gets an activation message. Built
 * without the xcb headers, the X11 part just answers false.
 */
#include "platform/windowraise.h"

#include <QByteArray>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define SD_HAVE_XCB 1
#endif

namespace sd {

namespace {

WindowRaiser& raiser() {
    static WindowRaiser r;
    return r;
}

#ifdef SD_HAVE_XCB
template <class T> using Reply = std::unique_ptr<T, decltype(&free)>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    // The 0 asks the server to create a missing atom, so XCB_ATOM_NONE comes back only when there
    // is no reply. xcb replies are allocated with malloc, hence free as the deleter.
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr), &free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window's title: _NET_WM_NAME (UTF-8), else WM_NAME.
QString titleOf(xcb_connection_t* c, xcb_window_t w, xcb_atom_t netName, xcb_atom_t utf8) {
    for (const auto& [property, type] :
         {std::pair{netName, utf8}, std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
        // The length counts 4-byte units, so at most 4096 bytes of title are read. A property of
        // another type yields an empty value, which sends the loop on to the next pair.
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr), &free);
        if (r && xcb_get_property_value_length(r.get()) > 0)
            return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r.get())),
                                     xcb_get_property_value_length(r.get()));
    }
    return {};
}
#endif

bool raiseOnX11(const QString& title) {
#ifdef SD_HAVE_XCB
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    const xcb_atom_t clientList = atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW");
    const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    if (clientList == XCB_ATOM_NONE || active == XCB_ATOM_NONE)
        return false;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
        const xcb_window_t root = it.data->root;
        Reply<xcb_get_property_reply_t> list(
            xcb_get_property_reply(c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096),
                                   nullptr),
            &free);
        if (!list)
            continue;
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
        // The value length is in bytes: 12 bytes are three window ids.
        const int count = xcb_get_property_value_length(list.get()) / int(sizeof(xcb_window_t));
        for (int i = 0; i < count; ++i) {
            if (titleOf(c, windows[i], netName, utf8) != title)
                continue;
            // Source indication 2: a pager or task bar, which window managers obey without question.
            xcb_client_message_event_t ev{};
            ev.response_type = XCB_CLIENT_MESSAGE;
            ev.format = 32;
            ev.window = windows[i];
            ev.type = active;
            ev.data.data32[0] = 2;
            ev.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(c, 0, root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&ev));
            // xcb only queues requests; without the flush the message could stay in the buffer.
            // True therefore means that the request was sent, not that the window manager has
            // acted on it.
            xcb_flush(c);
            return true;
        }
    }
#else
    Q_UNUSED(title);
#endif
    return false;
}

} // namespace

bool RaiseWindowTitled(const QString& title) {
    if (raiser())
        return raiser()(title);
    return raiseOnX11(title);
}

void setWindowRaiser(WindowRaiser r) {
    raiser() = std::move(r);
}

} // namespace sd
