// Examination types and their scope models as the settings dialog keeps them (tables 检查类型 and
// 仪器类别), and the files a type's name makes in the program folder: its report templates
// (ReportFormat/<type><paper>.fr3) and its grid forms (grid/<type>_Info.tab, _Print.tab), with the
// grid designer that edits the latter. Statements run on the connection given with bound values and
// throw LookupError (core/workstation.h) on a database error.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

// One row of 检查类型 as the page edits it; null texts read as empty, null Booleans as false.
struct ExamTypeFields {
    QString name;           // 检查类型
    QString reportTitle;    // 报告单标题
    QString archivePrefix;  // 档案号前缀
    QString diagramPicture; // 标注图片
    QString defaultModel;   // 默认仪器; not written when empty
    QString modality;       // Modality
    bool useGrid = false;
    bool useDiagram = false;   // UseBiaoZhuImg
    bool useStopwatch = false; // UseCapTimer
};

// Every type name, trimmed, once, in the table's order.
QStringList ListExamTypeNames(const QSqlDatabase& db);
// The first row whose trimmed name is name, its texts trimmed.
std::optional<ExamTypeFields> ReadExamTypeFields(const QSqlDatabase& db, const QString& name);
// jid of the first row whose trimmed name is name; -1 for an empty name or without a row.
int FindExamTypeId(const QSqlDatabase& db, const QString& name);
// The rows named name other than jid (a rename or delete leaves the name's template root to them).
int CountOtherExamTypesNamed(const QSqlDatabase& db, const QString& name, int jid);
// A new row with every column of fields and 档案号增量 1; returns its jid.
int AddExamType(const QSqlDatabase& db, const ExamTypeFields& fields);
// Rewrites row jid the same way (默认仪器 kept when fields leave it empty).
void UpdateExamType(const QSqlDatabase& db, int jid, const ExamTypeFields& fields);
// Deletes row jid; its scope models stay in 仪器类别.
void DeleteExamType(const QSqlDatabase& db, int jid);

// The scope models of type jid, trimmed, once, in the table's order.
QStringList ListScopeModelNames(const QSqlDatabase& db, int jid);
// id of the first model named model (trimmed) of type jid; -1 when jid is -1, model empty or no row.
int FindScopeModelId(const QSqlDatabase& db, int jid, const QString& model);
void AddScopeModel(const QSqlDatabase& db, int jid, const QString& model);
void UpdateScopeModel(const QSqlDatabase& db, int id, const QString& model, int jid);
void DeleteScopeModel(const QSqlDatabase& db, int id);

// A type's name makes file names below ReportFormat/, grid/ and mod/: the message that refuses a
// name holding "/", "\", "..", a control character or blanks at either end; empty for a usable name.
// The longest 档案号前缀 the settings take: it begins every still's file name and every examination number.
inline constexpr int kArchivePrefixMaxLength = 10;
// What an examination number may hold: letters, digits, "-" and "_". It can be typed back, begins
// file names and travels in peer texts without an escape.
bool IsAccessionCharacter(QChar c);
// The refusal of a 档案号前缀 that cannot begin an examination number: any character but letters,
// digits, "-" and "_" (a separator, "%", a blank inside, a control character), or more than
// kArchivePrefixMaxLength characters; empty when it may be stored. Blanks around it do not count.
QString ArchivePrefixFault(const QString& prefix);
QString ExamTypeNameFault(const QString& name);

// The papers of the report templates, in the order they are made.
const QStringList& ReportPapers();
// ReportFormat/<type><paper>.fr3 below appDir for each paper.
QStringList ReportFormatFiles(const QString& appDir, const QString& type);

// Files made from patterns: the ones made, and "无法写入文件 ..." for each that failed.
struct PatternCopies {
    QStringList made;
    QStringList errors;
};
// Copies ReportFormat/A4.fr3, B5.fr3 and 16K.fr3 (found without regard to case) to the type's
// templates. A template that exists is never overwritten; a missing pattern makes nothing. Nothing
// for an empty (trimmed) or refused name.
PatternCopies CopyReportFormats(const QString& appDir, const QString& type);

// grid/<type>_Info.tab and grid/<type>_Print.tab below appDir.
QStringList GridFormFiles(const QString& appDir, const QString& type);
// Makes each of the type's grid files that is missing from its pattern, grid/mod/Info.tab and
// grid/mod/Print.tab. A missing pattern is written to the day log.
PatternCopies PrepareGridForms(const QString& appDir, const QString& type);

// The grid designer: VQset.ini [grid] designer (a relative name is below the program folder); by
// default the project's own designer beside this program.
QString GridDesignerPath();
inline QString GridDesignerProgramName() {
    return QStringLiteral("scopedesk-griddesigner");
}
// Starts the designer on file (one argument), not waited for. A designer that is missing or does not
// start is written to the day log; false then.
bool StartGridDesigner(const QString& file);
