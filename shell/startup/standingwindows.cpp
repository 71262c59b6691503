#include "shell/startup/standingwindows.h"

#include "core/dm.h"
#include "reports/imagedisposalform.h"
#include "reports/repinit.h"
#include "reports/templates/wordpopups.h"
#include "reports/casearchiveform.h"
#include "shell/mainwindow/mainform.h"

#include <QPointer>
#include <QWidget>
#include <array>

namespace {

// One line per standing window, in creation order.
const std::array kSteps = std::to_array<StandingWindowStep>({
    {"Tmainform", []() -> QObject* { return new Tmainform; }, nullptr, 0},
    {"TSecondVideoScreen", nullptr, u"正在载入启动参数", 10},
    {"Tdm", CreateDataModule, u"正在载入数据...20%", 20},
    {"TPatientForm", nullptr, u"载入其他数据...40%", 40},
    {"Tvideorecord", nullptr, u"开始装载数据...60%", 60},
    {"Tbingliselectform", CreateCaseArchiveWindow, u"开始装载数据...70%", 70},
    {"Trepform", CreateReportPreview, u"开始装载数据...80%", 75},
    {"Timagedisposalform", CreateImageEditor, u"开始装载数据...90%", 80},
    {"TSelectForm", CreateWordPopup, u"开始装载数据...95%", 85},
    {"Tcikuform", CreateDictionaryPopup, u"开始装载数据...100%", 90},
    {"TSystemSetUpForm", nullptr, u"开始装载数据...100%", 95},
    {"TCapedImgFangdaForm", nullptr, nullptr, 0},
    {"TProcessForm", nullptr, nullptr, 0},
});

QList<QPointer<QObject>> g_windows;
QPointer<QWidget> g_main;

} // namespace

std::span<const StandingWindowStep> StandingWindowSteps() {
    return kSteps;
}

namespace StandingWindows {

void Add(QObject* window) {
    if (!window)
        return;
    g_windows << window;
    if (!g_main)
        if (auto* w = qobject_cast<QWidget*>(window))
            g_main = w;
}

QWidget* MainWindow() {
    return g_main;
}
QList<QObject*> All() {
    QList<QObject*> out;
    for (const QPointer<QObject>& p : g_windows)
        if (p)
            out << p.data();
    return out;
}

void DestroyAll() {
    // The data module goes last: the windows (the main window among them) keep handles of its
    // connections until they are gone, and a connection is removed only when no handle is left.
    QPointer<QObject> dataModule;
    while (!g_windows.isEmpty()) {
        QPointer<QObject> w = g_windows.takeLast();
        if (w && w->inherits("Tdm"))
            dataModule = w;
        else
            delete w.data();
    }
    delete dataModule.data();
    g_main = nullptr;
}

} // namespace StandingWindows
