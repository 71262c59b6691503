// A fake fee-control program: listens as the window "防漏费系统接口" (in the message folder in use),
// keeps every text the workstation sends it, and sends texts back to the workstation's main window
// as that program does.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

namespace sdtest {

class FakeFeeProgram : public QObject {
    Q_OBJECT
public:
    explicit FakeFeeProgram(QObject* parent = nullptr);
    ~FakeFeeProgram() override;
    bool listening() const { return m_server.isListening(); }
    QStringList texts;
    // When set, every "YZP" text is answered with it at once (as the program answers a fee check).
    QString answerToCheck;
    // A copy-data text to the workstation's main window; false when it does not listen.
    static bool SendToWorkstation(const QString& text);

signals:
    void textArrived(const QString& text);

private:
    QLocalServer m_server;
};

} // namespace sdtest
