// capture-harness [--card N] [--demo] [--seconds S] [--grab] <program folder>
// Shows a window whose live panel runs the chosen back end, as the main window would, for S seconds
// (default 5); --grab takes a still into the folder's resource/temp.bmp before quitting.
#include "capture/backend.h"
#include "core/pubconfig.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption(
        {QStringLiteral("card"), QStringLiteral("card type"), QStringLiteral("n"), QStringLiteral("2")});
    p.addOption({QStringLiteral("demo"), QStringLiteral("demo mode")});
    p.addOption({QStringLiteral("grab"), QStringLiteral("take a still at the end")});
    p.addOption(
        {QStringLiteral("seconds"), QStringLiteral("run time"), QStringLiteral("s"), QStringLiteral("5")});
    p.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("program folder"));
    p.process(app);
    if (p.positionalArguments().size() != 1)
        p.showHelp(2);
    SetAppDir(p.positionalArguments().first());

    QWidget window;
    window.setWindowTitle(QStringLiteral("capture harness"));
    window.resize(1000, 760);
    auto* layout = new QVBoxLayout(&window);
    auto* VTpanel = new QWidget;
    VTpanel->setObjectName(QStringLiteral("VTpanel"));
    VTpanel->setStyleSheet(QStringLiteral("background: black"));
    VTpanel->setAttribute(Qt::WA_StyledBackground);
    layout->addWidget(VTpanel);

    const CaptureSettings s{p.value(QStringLiteral("card")).toInt(), p.isSet(QStringLiteral("demo")), 500};
    auto be = MakeCaptureBackEnd(s, VTpanel);
    be->Prepare();
    window.show();
    be->Open();
    be->FitLivePanel();
    int rc = 0;
    QTimer::singleShot(p.value(QStringLiteral("seconds")).toInt() * 1000, [&] {
        if (p.isSet(QStringLiteral("grab")) && !be->GrabStill())
            rc = 1;
        be->Close();
        be->Release();
        app.quit();
    });
    app.exec();
    return rc;
}
