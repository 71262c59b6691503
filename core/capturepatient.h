// The examination this room captures into: the one that holds the room's capture mark, whatever day
// it was registered or marked on (a workstation runs through midnight, and a night shift's
// examination registered at 23:50 is still captured at 00:10). Still capture files into its folder; the day
// list, the registration and the opening of an examination refresh it after each mark change.
#pragma once

#include <QSqlDatabase>
#include <QString>

struct TcurrentCapPatientInfo {
    QString archiveNo;    // 档案号
    QString name;         // 姓名
    QString imageDir;     // ImageDir as stored ("\yyyy\mm\dd\hhmmsszzz"); empty when there is none
    QString imageFolder;  // the local image root followed by imageDir, native; the root alone when there
                          // is no capture examination; empty for one whose imageDir names no folder
    int pictureCount = 0; // files "N*.jpg" in imageFolder
    int studyId = -1;     // the examination's StudyId; the key the stills compare

    bool IsEmpty() const { return archiveNo.isEmpty(); }
};

// The program-wide record (one per workstation).
TcurrentCapPatientInfo& CurrentCapPatient();

// The statement LoadCapturePatient runs (value: the room).
QString CapturePatientStatement();

// Reads the room's capture examination (LastEditRoom = room, capReportstatus = 1; the newest edit
// when an older database holds several) and counts its pictures below localRoot. No row gives an
// empty record whose folder is localRoot. Throws LookupError on a database error.
TcurrentCapPatientInfo LoadCapturePatient(const QSqlDatabase& db, const QString& room,
                                          const QString& localRoot);

// Why no still can be filed, said after "当前无正在采集的状态记录，放弃采图".
QString NoCapturePatientReason();
