#include "core/capturepatient.h"

#include "core/db/schema.h"
#include "core/paths.h"
#include "core/routines.h"
#include "core/workstation.h"

#include "core/db/query.h"
#include <QDir>

TcurrentCapPatientInfo& CurrentCapPatient() {
    static TcurrentCapPatientInfo info;
    return info;
}

QString CapturePatientStatement() {
    // The partial index on the capture mark serves it: the room holds one such row, whatever the
    // size of the table.
    return QStringLiteral("SELECT 档案号, 姓名, ImageDir, studyid FROM 检查档案 WHERE LastEditRoom = ? AND "
                          "capReportstatus = 1 ORDER BY LastEditDate DESC, StudyId DESC LIMIT 1");
}

TcurrentCapPatientInfo LoadCapturePatient(const QSqlDatabase& db, const QString& room,
                                          const QString& localRoot) {
    TcurrentCapPatientInfo info;
    info.imageFolder = QDir::toNativeSeparators(localRoot);
    DbQuery q = RunLookup(db, CapturePatientStatement(), {room});
    if (q.next()) {
        info.archiveNo = q.value(0).toString().trimmed();
        info.name = q.value(1).toString().trimmed();
        info.imageDir = q.value(2).toString().trimmed();
        info.studyId = q.value(3).toInt();
        // Only an examination folder is the capture examination's: a folder text that names none
        // (empty, the root, a parent) leaves it without one, never the root's stills for its own.
        info.imageFolder = StudyFolderPath(localRoot, info.imageDir);
    }
    // With no capture examination the count is that of the root itself, as the label shows it.
    info.pictureCount = CountStillFiles(info.imageFolder);
    return info;
}

QString NoCapturePatientReason() {
    return QStringLiteral("本诊室没有标记为“采”的检查：请先登记新病人，或在“当日列表”中选中病人后按“采”。");
}
