// One running copy per user: a lock file in the user's runtime folder, held while the process lives,
// and a local server on which a second start asks the running copy to come to the front.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace sd {

class SingleCopy : public QObject {
    Q_OBJECT
public:
    explicit SingleCopy(const QString& name, QObject* parent = nullptr);
    ~SingleCopy() override;

    // Takes the lock without waiting. False when another copy holds it. Needs no application object.
    bool acquire();
    // Starts answering second starts (needs the application object and its event loop).
    bool listen();
    // A second start: asks the running copy to come to the front; false when none answered.
    bool activateRunningCopy(int timeoutMs = 1000) const;

    QString lockPath() const;
    QString serverName() const;

Q_SIGNALS:
    void activateRequested();

private:
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace sd
