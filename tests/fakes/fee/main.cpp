// scopedesk-fakefee [--answer TEXT]: a stand-in fee-control program for trying the workstation by
// hand and for the walks. Prints every text the workstation sends it ("received: ..."); every line
// typed on standard input is sent to the workstation's main window as a copy-data text (for example
// "YYZ#TRUE" or "LouFi#xm_张三#xb_男#nl_45#kdys_李医生#sfls_0012345#jcbj_mz"). With --answer every fee
// check ("YZP...") is answered with TEXT at once.
#include "fakes/feeprogram.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    sdtest::FakeFeeProgram fee;
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--answer"))
            fee.answerToCheck = QString::fromLocal8Bit(argv[i + 1]);
    QTextStream out(stdout);
    if (!fee.listening()) {
        QTextStream(stderr) << "cannot listen as the fee-control window" << Qt::endl;
        return 1;
    }
    out << "listening as 防漏费系统接口" << Qt::endl;
    QObject::connect(&fee, &sdtest::FakeFeeProgram::textArrived, &app,
                     [&out](const QString& text) { out << "received: " << text << Qt::endl; });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buf, int(n));
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            if (line.isEmpty())
                continue;
            const bool sent = sdtest::FakeFeeProgram::SendToWorkstation(line);
            out << (sent ? "sent: " : "not sent (the workstation does not listen): ") << line << Qt::endl;
        }
    });
    return app.exec();
}
