// The record search of the main window, without widgets: the configured columns (GridShow), the
// statement for the chosen type, period and column conditions, the remembered conditions in
// VQset.ini and the period choices.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class TpubConfig;

// One configured column of the hits.
struct TFieldsExt {
    QString fieldName;
    QString alias;
    int displayWidth = 0; // characters
    bool show = true;
    int displayOrder = 0;
};

struct RecordSearchColumns {
    QList<TFieldsExt> fields;
    QString list; // the names separated by ","; empty on an error or without a configured column
};
// The shown GridShow rows of "检查记录" in their order, each step written to the day log. A row whose
// field name is not a column of 检查档案 is logged and left out (the names go into the statement).
RecordSearchColumns ReadRecordSearchColumns(QSqlDatabase db);

// The columns a condition may name (those of the 70 listed that the view 检查档案 has; a condition
// on any other name is refused), and the seven operators.
const QStringList& RecordSearchKeyColumns();
const QStringList& RecordSearchOperators();

struct RecordSearchCondition {
    bool used = false;
    QString column;
    QString op;
    QString value;
};

struct RecordSearchRequest {
    QString columns; // the configured list; empty takes every column
    QString examType;
    QString timeType;
    QDate from;
    QDate to;
    RecordSearchCondition first;
    RecordSearchCondition second;
    QString room; // this room: a range that takes in today also lists what it holds
    QDate today;
};

struct RecordSearchStatement {
    QString sql;
    QVariantList values;
    QString logText; // the statement with its values, for the day log
};
// Conditions: the type unless empty or "不限"; the period on LastEditDate for "最后修改时间" and on
// 检查日期 for any other time type but an empty one or "不限", from the first day's start to the last
// day's end (a period that takes in today also takes in the examinations room still holds, by
// either mark); each used condition whose column is one of the 70 and whose operator one of the
// seven (both compared without regard to case), its value bound as typed ("Like": "%value%",
// compared without regard to case). Any other condition never reaches the statement;
// RecordSearchConditionProblem refuses the search before.
RecordSearchStatement MakeRecordSearchStatement(const RecordSearchRequest& r);
// Why a ticked condition cannot run, naming it ("关键字1", "关键字2"): its column is not one offered
// (a name typed by hand, one the view lacks), its operator is not one of the seven, or its value
// cannot be compared with its column (a number or date-time column and a value that is none,
// except with "Like"). Empty when every condition can run; a ticked condition whose column is empty
// or "不限" asks for nothing.
QString RecordSearchConditionProblem(const RecordSearchRequest& r);

// "共检索到了N条记录"
QString RecordSearchCountText(int hits);

// "当天", "三天", "一周", "一月": the range ending now; false for any other text.
bool RecordSearchPeriod(const QString& choice, const QDateTime& now, QDate* from, QDate* to);

// The controls' values as [检查记录查询] keeps them.
struct RecordSearchSettings {
    QString examType;
    QString timeType = QStringLiteral("检查日期");
    QString period = QStringLiteral("当天");
    RecordSearchCondition first{false, QStringLiteral("档案号"), QStringLiteral("="), QString()};
    RecordSearchCondition second{false, QStringLiteral("姓名"), QStringLiteral("="), QString()};
};
// The keys of [检查记录查询]; examType is the default of 检查类型.
RecordSearchSettings ReadRecordSearchSettings(const TpubConfig& cfg, const QString& examType);
// Throws ConfigWriteError when the file cannot be written.
void WriteRecordSearchSettings(const TpubConfig& cfg, const RecordSearchSettings& s);

// The order of two hit values for sorting: numbers and date-times by value, texts as texts, an
// empty value first.
int CompareHitValues(const QVariant& a, const QVariant& b);
