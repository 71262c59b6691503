// scopedesk-fakepeer [port] [--ack]: a stand-in calling server or door screen for trying the
// workstation by hand. Prints every text it receives (decoded from GBK), one line per arrival;
// with --ack it answers each arrival with "OK".
#include "fakes/textpeer.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    quint16 port = 8190;
    bool ack = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--ack"))
            ack = true;
        else
            port = quint16(a.toUInt());
    }
    sdtest::FakeTextPeer peer(port);
    if (ack)
        peer.acknowledgement = "OK\r\n";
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
