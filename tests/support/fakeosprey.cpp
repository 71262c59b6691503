/*
 * Listens under the server name made from the capture window's title and turns the bytes of a
 * connection into texts. The constructor switches the message folder before it listens, and the
 * destructor puts the former folder back.
 */
#include "fakeosprey.h"

#include "capture/osprey.h"
#include "platform/windowmessages.h"

#include <QLocalSocket>
#include <memory>

namespace sdtest {

FakeOsprey::FakeOsprey() : m_previousFolder(sd::WindowMessageFolder()) {
    sd::SetWindowMessageFolder(m_folder.path());
    m_server.listen(sd::WindowServerName(kOspreyWindowTitle));
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server.nextPendingConnection()) {
            // Shared by both copies of read below, so they append to the same bytes.
            auto buffer = std::make_shared<QByteArray>();
            auto read = [this, s, buffer] {
                buffer->append(s->readAll());
                for (const sd::WindowMessage& m : sd::TakeWindowMessages(*buffer))
                    texts << sd::CopyDataTextOf(m.data);
            };
            connect(s, &QLocalSocket::readyRead, this, read);
            // Bytes still unread at the disconnect are taken before deleteLater runs.
            connect(s, &QLocalSocket::disconnected, this, read);
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

FakeOsprey::~FakeOsprey() {
    m_server.close();
    sd::SetWindowMessageFolder(m_previousFolder);
}

} // namespace sdtest
