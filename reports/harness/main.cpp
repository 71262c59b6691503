// imaging-harness [--viewer] [--editing] <program folder> <picture>
// Opens the image editor (or the full-screen viewer) on the picture as the main window would;
// --editing allows saving over the picture. Prints the path each time the editor saves.
#include "core/pubconfig.h"
#include "core/rights.h"
#include "reports/imagedisposalform.h"
#include "reports/picbigviewform.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({QStringLiteral("viewer"), QStringLiteral("the full-screen viewer instead of the editor")});
    p.addOption({QStringLiteral("editing"), QStringLiteral("editing allowed (saving enabled)")});
    p.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("program folder"));
    p.addPositionalArgument(QStringLiteral("picture"), QStringLiteral("picture file"));
    p.process(app);
    if (p.positionalArguments().size() != 2)
        p.showHelp(2);
    SetAppDir(p.positionalArguments().at(0));
    const QString picture = p.positionalArguments().at(1);
    if (p.isSet(QStringLiteral("viewer"))) {
        ShowPictureViewer(picture);
        return app.exec();
    }
    if (p.isSet(QStringLiteral("editing")))
        SetEditAllowed();
    QObject::connect(imagedisposalform(), &Timagedisposalform::imageFileSaved, [](const QString& path) {
        std::printf("saved %s\n", qPrintable(path));
        std::fflush(stdout);
    });
    OpenImageEditor(picture);
    return 0;
}
