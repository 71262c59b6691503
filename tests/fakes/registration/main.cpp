// scopedesk-fakeregistration ID [--store FILE]: plays the outside registration system once for trying
// the workstation by hand. Writes jhid=ID into the hand-over store (default
// $XDG_CONFIG_HOME/ZodidAzuvEze.ini, else ~/.config/ZodidAzuvEze.ini) and sends the call message to the
// window the store names; the workstation then opens its registration list on registration ID.
#include "fakes/registrationsystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString id, store;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--store") && i + 1 < args.size())
            store = args[++i];
        else
            id = args[i];
    }
    QTextStream err(stderr);
    if (id.isEmpty()) {
        err << "usage: scopedesk-fakeregistration ID [--store FILE]" << Qt::endl;
        return 2;
    }
    if (store.isEmpty()) {
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (config.isEmpty())
            config = QDir::homePath() + QStringLiteral("/.config");
        store = config + QStringLiteral("/ZodidAzuvEze.ini");
    }
    const sdtest::FakeRegistrationSystem peer(store);
    QString error;
    if (!peer.Call(id, &error)) {
        err << "call failed: " << error << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "called registration " << id << " at " << peer.ServerName() << Qt::endl;
    return 0;
}
