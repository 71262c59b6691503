/*
 * Plays the fee-control program over a local socket. The bytes of each connection gather in a
 * buffer of its own, whole window messages are taken out of it, and their texts are stored,
 * signalled and, for a fee check, answered. Texts to the workstation go out by its window title.
 */
#include "fakes/feeprogram.h"

#include "platform/windowmessages.h"

#include <QLocalSocket>
#include <memory>

namespace sdtest {

namespace {
// The title the workstation's main window listens as.
const QString kWorkstationTitle = QStringLiteral("Tmainform");
const QString kFeeTitle = QStringLiteral("防漏费系统接口");
} // namespace

FakeFeeProgram::FakeFeeProgram(QObject* parent) : QObject(parent) {
    // A socket file left by a run that ended abruptly would make listen fail on Unix.
    QLocalServer::removeServer(sd::WindowServerName(kFeeTitle));
    m_server.listen(sd::WindowServerName(kFeeTitle));
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            auto read = [this, s, buffer] {
                buffer->append(s->readAll());
                for (const sd::WindowMessage& m : sd::TakeWindowMessages(*buffer)) {
                    const QString text = sd::CopyDataTextOf(m.data);
                    texts << text;
                    emit textArrived(text);
                    if (!answerToCheck.isEmpty() && text.startsWith(QStringLiteral("YZP")))
                        SendToWorkstation(answerToCheck);
                }
            };
            connect(s, &QLocalSocket::readyRead, this, read);
            // Reads once more at the close, into the same shared buffer, so bytes that came with
            // it still count.
            connect(s, &QLocalSocket::disconnected, this, read);
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

FakeFeeProgram::~FakeFeeProgram() {
    m_server.close();
}

bool FakeFeeProgram::SendToWorkstation(const QString& text) {
    return sd::SendCopyDataText(kWorkstationTitle, text);
}

} // namespace sdtest
