// Examination types (table 检查类型): the rows behind the menu "检查设置" and the values applying a type
// brings. Plain functions on a connection, so the main window only wires them to its controls.
// Every one that reads the database throws LookupError (core/workstation.h) on a database error.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// One row of 检查类型, read whole: null texts are empty, null Booleans false.
struct ExamTypeRow {
    bool found = false;
    QString name;
    QString defaultModel;   // 默认仪器
    QString archivePrefix;  // 档案号前缀 as stored
    QString reportTitle;    // 报告单标题
    QString diagramPicture; // 标注图片
    QString modality;
    bool useGrid = false;
    bool useDiagram = false;
    bool useStopwatch = false;
};

// The first row whose 检查类型 equals type; found=false when there is none. Throws LookupError
// with the driver's text on a database error.
ExamTypeRow ReadExamTypeRow(QSqlDatabase db, const QString& type);

struct ExamTypeMenuEntry {
    QString name; // trimmed
    int tag = 0;  // position of the row in the query, rows with empty names counted
};
// One entry per row with a non-empty trimmed name that is usable in file names.
QList<ExamTypeMenuEntry> ListExamTypeMenuEntries(QSqlDatabase db);

struct ScopeModelList {
    QStringList models;   // distinct trimmed 仪器类别
    QString defaultModel; // trimmed 默认仪器 of the first row whose type begins with the type; may be empty
};
ScopeModelList ListScopeModels(QSqlDatabase db, const QString& type);

// Distinct trimmed 医生 of one department (in the query's order), or distinct 科室 of all when dept is null.
QStringList ListDoctors(QSqlDatabase db, const QString& department);
QStringList ListDepartments(QSqlDatabase db);

// A type name builds file names (mod/<type>-HP.txt, the phrase trees, report templates); one holding a
// path separator or ".." would reach outside its folder and is refused.
bool IsSafeExamTypeName(const QString& name);

// "<type>工作站-----<room>"
QString ExamTypeCaption(const QString& type, const QString& room);

// The row of 系统设置 of a workstation.
struct StationRow {
    bool found = false;
    QString department;   // 科室名称, trimmed
    QString defaultType;  // 默认检查类型, trimmed
    QString title;        // 程序标题, trimmed
    QString enabledTypes; // enableJianChaItem
};
StationRow ReadStationRow(QSqlDatabase db, const QString& roomName);

// The lines of the HP list file mod/<type>-HP.txt below the program folder (empty when missing or unsafe).
QStringList ReadHpList(const QString& appDir, const QString& type);
