// The history viewer, a companion program in the program folder that shows the patient's earlier
// examinations. Contract: the program "Bramley" (started as "Bramley.exe" is named) receives two
// arguments, a backslash before the name and a backslash before the sex of the examination in hand;
// while it runs, a second press ends its helper process "PBramley" and brings its window titled
// "历史病例" forward instead of starting another copy.
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/routines.h"
#include "platform/seams.h"
#include "platform/windowraise.h"
#include "shell/mainwindow/mainform.h"

bool Tmainform::ProcessRunsExactName(const QString& name) const {
    return IsProcessRunning(name, false) || (name.contains(QLatin1Char('/')) && IsProcessRunning(name, true));
}

int Tmainform::KillProcessExactName(const QString& name) {
    return KillProcessByName(name, Qt::CaseInsensitive);
}

void Tmainform::TB_HistoryClick() {
    const QString program = ProgramFile(AppDir(), QStringLiteral("Bramley.exe"));
    if (program.isEmpty())
        return;
    if (ProcessRunsExactName(QStringLiteral("Bramley.exe"))) {
        KillProcessExactName(QStringLiteral("PBramley.exe"));
        sd::RaiseWindowTitled(QStringLiteral("历史病例"));
        return;
    }
    // The patient of the examination in hand as its row holds him.
    QStringList patient;
    if (!InHandValues({QStringLiteral("姓名"), QStringLiteral("性别")}, &patient))
        return;
    sd::launcher().startDetached(program,
                                 {QStringLiteral("\\") + patient.at(0), QStringLiteral("\\") + patient.at(1)},
                                 QString(), false);
}
