// The external capture program's window as the tests see it: it listens where the workstation
// sends (in a folder of its own) and keeps the texts it was sent, in order.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

namespace sdtest {

class FakeOsprey : public QObject {
public:
    FakeOsprey();
    ~FakeOsprey() override;
    QStringList texts;

private:
    QTemporaryDir m_folder;
    QString m_previousFolder;
    QLocalServer m_server;
};

} // namespace sdtest
