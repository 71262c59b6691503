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
    QString sql;         // every field: "SELECT * FROM 检查档案" + where + order
    QVariantList values; // bound in order
    QString where;       // " WHERE ..." (empty without a criterion)
    QString order;       // " ORDER BY ..."
    bool dated = false;  // the where holds a period: every case found has its 检查日期
};

// The search: every column and operator is fixed here, every value a bound parameter.
CaseArchiveStatement MakeCaseArchiveStatement(const CaseArchiveCriteria& c, CaseArchiveKey key,
                                              bool ascending);

// The columns the archive's list shows: the archive's fields without the photo, the picture and
// marking columns and the three report texts (内镜所见, 镜下诊断, 病理诊断), which are read for the
// row chosen. Loading fewer columns per case keeps a year of cases small.
const QStringList& CaseArchiveListColumns();
// At most this many cases are listed (and printed in the list report): the newest of the search (by
// 检查日期, then StudyId), shown in the search's order; the count line names how many were found.
inline constexpr int kCaseArchiveRowLimit = 5000;
// The search's rows with the given columns: the newest limit cases, in the search's order. The
// order's keys (studyid, 档案号) follow the columns when they are not among them.
QString CaseArchiveRowsSql(const CaseArchiveStatement& st, const QStringList& columns, int limit);
// The listed cases (their StudyIds) with every field, in the search's order: what the list shows,
// read again whole by the primary key.
QString CaseArchiveListedRowsSql(const CaseArchiveStatement& st, const QList<int>& studyIds);
// The number of cases the search finds.
QString CaseArchiveCountSql(const CaseArchiveStatement& st);

// "共查询到 N 例符合条件的病例"; when fewer are listed, "，列出其中最近的 M 例，请缩小查询条件" follows.
QString CaseArchiveCountText(int rows, int listed = -1);
// Writes the search statement with its values to sql.txt in the program folder (a diagnostic copy;
// a failure goes to the day log).
void SaveCaseArchiveStatement(const CaseArchiveStatement& st);

// The listed cases, compact: each row one block of UTF-8 texts with their offsets, a value shown as
// text (date-times "yyyy-MM-dd HH:mm:ss", Booleans 0 or 1, null as empty). A case takes a few
// hundred bytes, whatever the view holds beside the listed columns.
class CaseArchiveRows {
public:
    // The search's listed columns, at most limit rows; the count is read only when the limit was
    // reached. False with *error (the rows then empty) when a statement failed.
    bool Load(QSqlDatabase db, const CaseArchiveStatement& st, int limit, QString* error);
    void Clear();

    int Found() const { return m_found; } // cases the search found
    int Count() const { return int(m_rows.size()); }
    const QStringList& Fields() const { return m_fields; }
    // Without regard to case; -1 when the list has no such column.
    int FieldIndex(const QString& name) const;
    QString Text(int row, int field) const;
    void SetText(int row, int field, const QString& text);
    // Sorted in memory by one column: numbers by value, texts as texts, an empty value first.
    void Sort(int field, bool ascending);
    // The StudyIds of the rows, as listed.
    QList<int> StudyIds() const;
    // The bytes the rows take (for the benchmark).
    qint64 Bytes() const;

private:
    QStringList m_fields;
    QList<bool> m_numeric;
    QList<QByteArray> m_rows;
    int m_found = 0;
};
// A database value as CaseArchiveRows keeps it, for a column of that name of 检查档案.
QString CaseArchiveCellText(const QString& column, const QVariant& v);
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

// The delete question, naming the case: "真的要删除此病例吗?" and the case's number, name and day.
QString DeleteCaseQuestion(const QString& accnu, const QString& name, const QString& examDate);
// The question after the archive's text edit was refused because another room saved the case since it
// was read: the stored texts beside the typed ones; Yes writes the typed texts over the stored ones,
// No takes the stored ones, Cancel keeps editing.
QString StaleTextsQuestion(const QString& storedFindings, const QString& storedDiagnosis,
                           const QString& typedFindings, const QString& typedDiagnosis);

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
// The same with the rows given one at a time: next fills the row and returns true while there is
// one (false at the end, or with *error set when reading failed). The rows are written as they come
// and never held together. progress(rows written) follows every row.
bool ExportRowsToWorkbook(const QString& file, const QStringList& titles,
                          const std::function<bool(QStringList* row, QString* error)>& next, QString* error,
                          const std::function<void(int)>& progress = {});
// Every row of the search (at most the sheet's limit) with the given columns, read one at a time
// into the workbook, for a result larger than the list holds.
bool ExportSearchToWorkbook(QSqlDatabase db, const CaseArchiveStatement& st, const QStringList& columns,
                            const QString& file, const QStringList& titles, QString* error,
                            const std::function<void(int)>& progress = {});
// The file name the workbook is saved under: ".xlsx" appended unless the name ends with it.
QString WorkbookFileName(const QString& chosen);
