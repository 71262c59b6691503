#include "core/capturepatient.h"

#include "core/db/schema.h"
#include "core/paths.h"
#include "core/routines.h"
#include "core/workstation.h"

#include <QDir>
#include "core/db/query.h"
#include <QTime>

TcurrentCapPatientInfo& CurrentCapPatient()
{
    static TcurrentCapPatientInfo info;
    return info;
}

QString CapturePatientStatement()
{
    return QStringLiteral("SELECT 档案号, 姓名, ImageDir, studyid FROM 检查档案 WHERE LastEditRoom = ? AND LastEditDate >= ? "
                          "AND LastEditDate <= ? AND capReportstatus = 1 ORDER BY LastEditDate DESC, StudyId DESC "
                          "LIMIT 1");
}

TcurrentCapPatientInfo LoadCapturePatient(const QSqlDatabase& db, const QString& room, const QDate& from,
                                          const QDate& to, const QString& localRoot)
{
    TcurrentCapPatientInfo info;
    info.imageFolder = QDir::toNativeSeparators(localRoot);
    DbQuery q = RunLookup(db, CapturePatientStatement(),
                            {room, DbDateTime(QDateTime(from, QTime(0, 0))),
                             DbDateTime(QDateTime(to, QTime(23, 59, 59, 999)))});
    if (q.next()) {
        info.archiveNo = q.value(0).toString().trimmed();
        info.name = q.value(1).toString().trimmed();
        info.imageDir = q.value(2).toString().trimmed();
        info.studyId = q.value(3).toInt();
        if (!info.imageDir.isEmpty()) {
            const QString folder = StudyFolderPath(localRoot, info.imageDir);
            if (!folder.isEmpty())
                info.imageFolder = folder;
        }
    }
    // With no capture examination the count is that of the root itself, as the label shows it.
    info.pictureCount = CountStillFiles(info.imageFolder);
    return info;
}
