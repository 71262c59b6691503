// scopedesk-fakepeer [port]: a stand-in calling server or door screen for trying the workstation
// by hand. Prints every text it receives (decoded from GBK), one line per arrival.
#include "fakes/textpeer.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const quint16 port = argc > 1 ? quint16(QString::fromLocal8Bit(argv[1]).toUInt()) : 8190;
    sdtest::FakeTextPeer peer(port);
    QTextStream out(stdout);
    if (!peer.listening()) {
        QTextStream(stderr) << "cannot listen on port " << port << Qt::endl;
        return 1;
    }
    out << "listening on 127.0.0.1:" << peer.port() << Qt::endl;
    QObject::connect(&peer, &sdtest::FakeTextPeer::textArrived, &app,
                     [&out](const QString& text) { out << "received: " << text << Qt::endl; });
    return app.exec();
}
