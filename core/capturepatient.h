// The examination this room captures into: the one of today's examinations of the room that holds
// the room's capture mark. Still capture files into its folder; the day list, the registration and
// the opening of an examination refresh it after each mark change.
#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

struct TcurrentCapPatientInfo {
    QString archiveNo;   // 档案号
    QString name;        // 姓名
    QString imageDir;    // ImageDir as stored ("\yyyy\mm\dd\hhmmsszzz"); empty when there is none
    QString imageFolder; // the local image root followed by imageDir, native; the root alone when none
    int pictureCount = 0; // files "N*.jpg" in imageFolder
    int studyId = -1;     // the examination's StudyId; the key the stills compare

    bool IsEmpty() const { return archiveNo.isEmpty(); }
};

// The program-wide record (one per workstation).
TcurrentCapPatientInfo& CurrentCapPatient();

// The statement LoadCapturePatient runs (values: room, first moment, last moment).
QString CapturePatientStatement();

// Reads the room's capture examination between the two days (LastEditRoom = room, LastEditDate in
// the day range, capReportstatus = 1), newest edit first, and counts its pictures below localRoot.
// No row gives an empty record whose folder is localRoot. Throws LookupError on a database error.
TcurrentCapPatientInfo LoadCapturePatient(const QSqlDatabase& db, const QString& room, const QDate& from,
                                          const QDate& to, const QString& localRoot);
