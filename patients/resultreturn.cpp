/*
 * Returns a printed examination's results to two outside systems and builds the picture list they
 * receive. Each return checks its own switch and the master switch before anything else, then
 * answers Off, Sent or Failed with the reason.
 */
#include "patients/resultreturn.h"

#include "core/daylog.h"
#include "core/mainvalues.h"
#include "patients/healthcheck.h"
#include "patients/hisbridge.h"

#include <QFileInfo>

ResultReturnSwitches ReturnSwitchesFromSettings() {
    const MainSettings& s = mainSettings();
    return {s.HisReturn, s.HealthCheckReturn, s.AfterPrintSendData};
}

QString PrintImageList(const QList<bool>& filled) {
    QStringList names;
    // Numbers follow tile positions and gaps are not closed up: tiles 1 and 3 filled gives
    // "rpt1.jpg;rpt3.jpg". A list shorter than eight ends the loop early.
    for (int n = 1; n <= 8 && n <= filled.size(); ++n)
        if (filled.at(n - 1))
            names << QStringLiteral("rpt%1.jpg").arg(n);
    return names.join(QLatin1Char(';'));
}

QString FolderPrintImageList(const QString& folder) {
    QList<bool> filled;
    // An empty folder is tested first, since "/RPT1.jpg" would otherwise be looked up at the file
    // system's root.
    for (int n = 1; n <= 8; ++n)
        filled << (!folder.isEmpty() && QFileInfo(folder + QStringLiteral("/RPT%1.jpg").arg(n)).isFile());
    return PrintImageList(filled);
}

ReturnOutcome ReturnResultToHis(HisBridge& bridge, const ResultReturnSwitches& on,
                                const ResultReturnValues& v, const QDateTime& now) {
    if (!on.HisReturn || !on.AfterPrintSendData)
        return {ReturnOutcome::Off, {}};
    // Doubles as the failure flag: while it is empty the steps go on, so a failed initialisation
    // skips the send and goes straight to the log.
    QString why;
    // The bridge is started once per run; the first return may be the first use of it.
    if (!bridge.IsInitialised() && !bridge.HisInit(HisConfigPath(), nullptr, nullptr))
        why = QStringLiteral("HIS接口初始化失败");
    if (why.isEmpty()) {
        // The values arrive const, so a copy takes the two times, both set to the moment of the
        // return.
        HisExamReturn exam = v;
        exam.ReportTime = exam.ExamTime = now;
        if (bridge.Return_to_HisExam(exam, &why))
            return {ReturnOutcome::Sent, {}};
        // The bridge may fail without giving a reason; this text keeps the log entry and the
        // outcome from being blank.
        if (why.isEmpty())
            why = QStringLiteral("Return_to_HisExam failed");
    }
    DayLogWrite(HisBridgeNames::ReturnFailedPrefix + why);
    return {ReturnOutcome::Failed, why};
}

ReturnOutcome ReturnResultToHealthCheck(TCallWebServices* service, const ResultReturnSwitches& on,
                                        const ResultReturnValues& v, const QDateTime& now) {
    if (!on.HealthCheckReturn || !on.AfterPrintSendData)
        return {ReturnOutcome::Off, {}};
    // Logged here because without a service there is no call that could log the failure itself.
    if (!service) {
        const QString why = QStringLiteral("体检接口尚未创建(请重新启动程序)");
        DayLogWrite(HealthCheckNames::ReturnFailedPrefix + why);
        return {ReturnOutcome::Failed, why};
    }
    QString answer, why;
    if (service->CallReturnExamResult(v.RisPatientId, v.HisPid, v.HisItemId, v.ArchiveNo, v.ReportDoctor,
                                      v.ExamDoctor, v.Findings, v.Diagnosis, v.ServerFolder, v.PictureList,
                                      now, now, answer, &why))
        return {ReturnOutcome::Sent, {}};
    return {ReturnOutcome::Failed, why};
}
