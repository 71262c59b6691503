// The shared database: one schema for SQLite and PostgreSQL, generated from the tables below.
//
// Rules every statement of the program follows:
// - identifiers are written unquoted, except "初/复诊"; PostgreSQL folds their ASCII letters to lower
//   case, so code compares field names without regard to case (FieldIndex);
// - Boolean ("bit") columns are integers 0/1 on both engines, so "= 1" works everywhere;
// - date-times are bound through DbDateTime() and read through DateTimeFromDb().
#pragma once

#include "core/db/query.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

enum class DbEngine { SQLite, PostgreSQL, Other };
DbEngine EngineOf(const QSqlDatabase& db);

enum class ColType {
    Text,     // Unicode text of up to size characters
    LongText, // memo
    Integer,
    Bool, // integer 0/1
    DateTime,
    Money, // decimal amount, two places
    Blob,
    Identity // integer key assigned by the database on insert
};

struct ColumnDef {
    const char* name;
    ColType type;
    int size = 0;
    const char* defaultValue = nullptr; // SQL literal, the same on both engines
};

// One column of the view 检查档案, in the view's order.
struct ViewColumn {
    QString name;
    ColType type;
    int size;
    bool patient;   // a column of 病人信息; all others belong to 检查信息
    bool archive;   // reachable through the case archive's field list
    bool pathology; // reachable through the pathology list's field list
};

// The 140 columns of 检查档案 in order: the one list the view, the upkeep, the record layer and the
// report export read.
const QList<ViewColumn>& StudyViewColumns();
QStringList StudyViewColumnNames();
// Index in StudyViewColumns() of name, compared without regard to case; -1 when absent.
int StudyViewColumnIndex(const QString& name);

// The column as it is written in SQL ("初/复诊" quoted, everything else as it stands).
QString SqlName(const QString& column);
// The engine's column type for a definition (with its default).
QString ColumnTypeSql(DbEngine engine, ColType type, int size, const char* defaultValue = nullptr);

// The statement that (re)defines 检查档案 from StudyViewColumns().
QString StudyViewSql();

// Columns of 检查信息 that the start-up upkeep adds when a database lacks them, in their order.
QStringList UpkeepColumns();
// The type of a 检查信息 column as the upkeep adds it.
QString UpkeepColumnSql(DbEngine engine, const QString& column);

// Creates every table, view and index of an empty database in one transaction.
bool CreateSchema(QSqlDatabase db, QString* error);

// Adds the missing upkeep columns to 检查信息 and re-creates the view, in one transaction that is
// serialised between rooms starting together. When viewCopyFile is not empty the view statement is
// saved there first; a failure to save it is logged and ignored. *added receives the columns added.
bool UpgradeStudySchemaOn(QSqlDatabase db, const QString& viewCopyFile, QStringList* added, QString* error);

// Gives an older database the unique index on 系统设置 (机器名称, 科室名称) that enrolment needs;
// nothing when it is there. False with *error when the table already holds a room twice.
// The examination numbers that more than one examination carries (blank numbers left out).
QStringList DuplicateAccessions(QSqlDatabase db, QString* error = nullptr);
// The unique index on 检查信息.档案号. When numbers repeat it is not made: false, the numbers in
// *duplicates and a text naming them in *error, so the site can clean them up; nothing is changed.
bool EnsureUniqueAccession(QSqlDatabase db, QStringList* duplicates, QString* error);
// The image folders that more than one examination names (empty texts left out).
QStringList SharedImageDirs(QSqlDatabase db, QString* error = nullptr);
// The unique index on 检查信息.ImageDir, as EnsureUniqueAccession: when folders are shared it is not
// made, the folders go to *shared and a text naming them to *error; nothing is changed.
bool EnsureUniqueImageDir(QSqlDatabase db, QStringList* shared, QString* error);
// The most characters a text column of 检查档案 holds; 0 when it is no sized text column.
int StudyColumnTextLimit(const QString& column);
bool EnsureStationIndex(QSqlDatabase db, QString* error);
// The index of the capture marks (an older database gets it at start).
bool EnsureCaptureMarkIndex(QSqlDatabase db, QString* error);

// Field names of a table or view as the engine reports them.
QStringList TableColumns(QSqlDatabase db, const QString& table);

// Date-times as bound parameters: the text "yyyy-MM-dd HH:mm:ss.zzz" on both engines (SQLite stores
// it as it stands and compares it as text; PostgreSQL casts it to its timestamp). Null when invalid.
QVariant DbDateTime(const QDateTime& t);
QDateTime DateTimeFromDb(const QVariant& v);

// Index of a field in a record without regard to case; -1 when absent.
int FieldIndex(const QSqlRecord& rec, const QString& name);
