// sd-register-draw <data-link file> <local image root> <room> <count>
// Connects, prints "ready", waits for a line on standard input (so that every process starts at
// once), then registers <count>
// examinations of the type 胃镜, alternating the capture-and-write and the capture-only save, all at
// one fixed moment, and prints "<StudyId> <ImageDir>" for each. Exit status 1 on a failed
// connection or save.
#include "core/datalink.h"
#include "patients/registration.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    QString error;
    if (!OpenDataLink(ReadDataLinkFile(args.at(1)), QStringLiteral("register"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char go[16];
    if (!std::fgets(go, sizeof go, stdin))
        return 2;
    RegistrationForm f;
    f.name = QStringLiteral("同时登记");
    f.examType = QStringLiteral("胃镜");
    f.model = QStringLiteral("GIF-Q260");
    RegistrationContext ctx;
    ctx.room = args.at(3);
    ctx.localRoot = args.at(2);
    ctx.now = QDateTime(QDate(2026, 12, 17), QTime(10, 30, 15, 123));
    QTextStream out(stdout);
    const int count = args.at(4).toInt();
    try {
        for (int i = 0; i < count; ++i) {
            ctx.mode = i % 2 == 0 ? CaptureAndWrite : CaptureOnly;
            const RegistrationResult r = SaveRegistration(QSqlDatabase::database(QStringLiteral("register")), f, ctx);
            out << r.studyId << ' ' << r.imageDir << '\n';
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
