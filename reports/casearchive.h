// The case archive without its window: the search statement built from the criteria, the lists the
// criteria offer, the lock test before a case is opened, deleting a case with its picture folder,
// the pathology diagnosis and the export of the listed cases to a workbook.
#pragma once

#include "core/examinhand.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

class QWidget;

// The criteria as the window's controls hold them. An empty text adds no test.
struct CaseArchiveCriteria {
    QString archiveNo; // 档案号 contains the trimmed text
    QString name;      // 姓名 contains the text as typed
    QString site;      // 站点标识 equals; "全部" means no test
    QString sex;       // 性别
    QString source;    // 病人来源
    QString ageMin;    // 年龄 between ageMin and ageMax, only when both are given
    QString ageMax;
    QString department;    // 送检科室
    QString bedNo;         // 床位号
    QString outpatientNo;  // 门诊号
    QString inpatientNo;   // 住院号
    QString wardNo;        // 病区号
    QString sendingDoctor; // 送检医生
    QString examType;      // 检查类型; "不限" means no test
    QString model;         // 仪器型号
    QString examDoctor;    // 检查医生
    QString findings;      // 内镜所见 contains
    QString diagnosis;     // 镜下诊断 contains
    QString pathology;     // 病理诊断 contains
    QDate from;            // 检查日期, whole days from..to
    QDate to;
};

enum class CaseArchiveKey { StudyId = 0, ArchiveNo = 1 };

struct CaseArchiveStatement {
    QString sql;
    QVariantList values; // bound in order
};

// The search: every column and operator is fixed here, every value a bound parameter.
CaseArchiveStatement MakeCaseArchiveStatement(const CaseArchiveCriteria& c, CaseArchiveKey key,
                                              bool ascending);
// "共查询到 N 例符合条件的病例"
QString CaseArchiveCountText(int rows);
// The date presets "当天", "三天", "七天", "一月", "三月", "半年", "一年": from today minus the
// preset's days to today. False (nothing set) for any other text.
bool CaseArchivePresetRange(const QString& preset, const QDate& today, QDate* from, QDate* to);
QStringList CaseArchivePresets();

// The lists of the criteria. A failed query leaves its list empty.
struct CaseArchiveLists {
    QStringList examTypes;   // "不限" first
    QStringList departments; // 科室 without "实习医生"
    QStringList examDoctors; // the doctors of this workstation's department
    QStringList feeTypes;
    QStringList sites; // "全部" last
};
// At the creation: every examination type, every site.
CaseArchiveLists ReadCaseArchiveLists(QSqlDatabase db, const QString& department);
// At each showing: the types this workstation enables (enabledTypes is its enableJianChaItem text)
// and the sites of its department; the other lists stay as they were.
void ReadCaseArchiveShowLists(QSqlDatabase db, const QString& department, const QString& enabledTypes,
                              CaseArchiveLists& lists);
// The referring doctors of one department.
QStringList ReadDepartmentDoctors(QSqlDatabase db, const QString& department);
// The enableJianChaItem text of the workstation row named station.
QString ReadEnabledExamTypes(QSqlDatabase db, const QString& station);

// [sort] orderby of VQset.ini: 0 studyid, 1 档案号.
CaseArchiveKey ReadCaseArchiveSortKey();
void WriteCaseArchiveSortKey(CaseArchiveKey key);

// Locked when another room than room was the last to edit the examination and the capture or the
// write mark is set. No row: free. A database error counts as locked, with the error as the reason,
// so that a failed check never lets two rooms write one report.
bool IsLockedByOtherRoom(QSqlDatabase db, const QString& room, int studyId, QString* reason);

// What deleting a case removes besides its 检查信息 row.
struct CaseFolderDeletion {
    bool deleteFolder = true; // the picture folder goes with the case
    QString localRoot;        // the local image root
    // The file service's delete of one file (subPath, fileName); Ferrylink's by default.
    std::function<bool(const QString&, const QString&)> remoteDelete;
    // This room: an examination another room holds (either mark) is not deleted.
    QString room;
};
// Deletes the 检查信息 row of studyId (the patient's 病人信息 row stays) in one transaction. Only
// when that succeeded and deletion.deleteFolder is set, the files of the folder imageDir are
// deleted on the file service and the local folder goes (DeleteFolderSilently, which reports its
// own failure). False with *error when the database refused; then nothing was removed. An imageDir
// that is no examination folder (IsStudyFolderText: the root "\\", ".", "..") deletes no file at all,
// here or on the file service: the row still goes, and *folderRefusal says why.
bool DeleteArchivedCase(QSqlDatabase db, int studyId, const QString& imageDir,
                        const CaseFolderDeletion& deletion, QWidget* owner, QString* error,
                        QString* folderRefusal = nullptr);

// Writes the pathology diagnosis of the claimed examination through the examination write gate
// (refused while another room holds it, or when the row moved on from the version the archive read).
// Nothing (true) for the ids 0 and -1.
bool SavePathologyDiagnosis(QSqlDatabase db, const StudyClaim& claim, const QString& text, QString* error,
                            qint64* newVersion = nullptr);

// The workbook rows: one title row, at most this many rows in all.
inline constexpr int kWorkbookRowLimit = 65536;
// Writes titles in row 1 and the rows below them, every value as text, into an .xlsx file; rows past
// the sheet's limit are left out. An existing file is replaced. False with *error on failure.
bool ExportRowsToWorkbook(const QString& file, const QStringList& titles, const QList<QStringList>& rows,
                          QString* error);
// The file name the workbook is saved under: ".xlsx" appended unless the name ends with it.
QString WorkbookFileName(const QString& chosen);
