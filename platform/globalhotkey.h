// The capture hot key as a system-wide key: under X11 a passive grab of the key on every root
// window, seen through the application's native event filter, so the key works while another
// program has the focus. Where the window system has no global keys (Wayland) a local socket takes
// the command "capture" instead, for a desktop shortcut to send.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>
#include <QVector>
#include <cstdint>

class QLocalServer;

namespace sd {

// The X keysym of a Windows virtual-key code (F1 to F24, digits, letters, space); 0 when unknown.
uint32_t KeySymFromVirtualKey(int vk);

class GlobalHotKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit GlobalHotKey(QObject* parent = nullptr);
    ~GlobalHotKey() override;

    // Registers vk with no modifier keys, replacing an earlier key. False with the reason when the
    // key is unknown, the window system has no global keys, or another program holds the key.
    bool Register(int vk, QString* error = nullptr);
    void Unregister();
    bool IsRegistered() const { return m_keycode != 0 || m_server; }

    // The local socket's name for the "capture" command of a window system without global keys.
    static QString CommandServerName();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    void activated();

private:
    bool registerX11(uint32_t keysym, QString* error);
    bool listenForCommands(QString* error);

    uint8_t m_keycode = 0;
    QVector<uint32_t> m_roots;
    bool m_filterInstalled = false;
    QLocalServer* m_server = nullptr;
};

} // namespace sd
