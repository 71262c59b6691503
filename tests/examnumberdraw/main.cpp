// sd-examnumber-draw <data-link file> <examination type> <count>
// Waits for a line on standard input (so that every process starts drawing at once), then prints
// <count> serials, one per line. Exit status 1 on a failed connection or draw.
#include "patients/examnumber.h"
#include "core/datalink.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    QString error;
    if (!OpenDataLink(ReadDataLinkFile(args.at(1)), QStringLiteral("draw"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    char go[16];
    if (!std::fgets(go, sizeof go, stdin))
        return 2;
    QTextStream out(stdout);
    const int count = args.at(3).toInt();
    try {
        for (int i = 0; i < count; ++i)
            out << NextExamSerial(QSqlDatabase::database(QStringLiteral("draw")), args.at(2)) << '\n';
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
