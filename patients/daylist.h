// The room's day list and the marks on its examinations, without widgets: the statement, the column
// display, the colours and pictures of a cell, and clearing one examination's marks.
#pragma once

#include <QColor>
#include <QDate>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

class RecordSet;

// The configured select clause when it is usable, else the built-in one (DefaultTodayListClause). Usable: it
// begins with "select" and lists columns of 检查档案 only, each optionally renamed with "as" (the text comes
// from a table every workstation can write, and the rest of the statement is appended to it); no alias
// may name a column of 检查档案, so the keys studyid and 档案号, which are added when the list lacks them,
// are always the examination's own. The clause returned is rebuilt from the checked names. *why
// receives the reason a non-empty clause was set aside.
QString UsableTodayListClause(const QString& configured, QString* why = nullptr);

// The statement followed by its bound values in brackets, for the day log.
QString StatementWithValues(const QString& sql, const QVariantList& values);

struct TodayListStatement {
    QString sql;
    QVariantList values;
    QString logText; // the statement with its values, for the day log
};
// The room's examinations of the type whose last change lies on day, and those of the type it still
// holds (a capture or write mark) from an earlier day, newest first.
TodayListStatement MakeTodayListStatement(const QString& clause, const QString& room, const QString& examType,
                                          const QDate& day);

// Reopens set (the day list) for the room and type with ServerConfig's clause, writing "查询当日列表:"
// and the statement to the day log first. False with *error when the query fails.
bool OpenRoomTodayList(RecordSet& set, QSqlDatabase db, const QString& room, const QString& examType,
                       const QDate& day, QString* error = nullptr);

// How one column of the day list is shown: width in characters, and its title (empty: the field name).
struct DayListColumn {
    QString field;
    int width;
    QString title;
};
const QList<DayListColumn>& DayListColumnDisplay();
// The display of a field, nullptr for a column the list leaves as it comes.
const DayListColumn* DayListColumnFor(const QString& field);

// The titles a site gives the columns of one of its lists: the GridShow rows of that ClassTitle
// ("当日列表", "病案管理") with an Alias, as (field, title). Empty when none can be read.
QList<QPair<QString, QString>> ReadColumnTitles(QSqlDatabase db, const QString& list);
// The title of a day-list column: the fixed display's title, else the site's, else the field name.
QString DayListTitle(const QString& field, const QList<QPair<QString, QString>>& siteTitles);

// "今日已检 N 例"
QString TodayCountText(int rows);

// A status picture: the grey one for a clear mark, the red one for a set mark, none for any other value.
enum class MarkPicture { None, Clear, Set };
MarkPicture MarkPictureOf(const QVariant& mark);
// 1 is set; 0, null or anything else is not.
bool MarkIsSet(const QVariant& mark);

struct DayListCellStyle {
    bool repaint = false; // false: the grid's own drawing stands
    QColor background;
    QColor text;
    bool namePictures = false; // the 姓名 cell as second column: narrowed text and the two pictures
    MarkPicture capture = MarkPicture::None;
    MarkPicture write = MarkPicture::None;
};
// The colours of one cell. column is the cell's position, isName whether it shows 姓名; printCount,
// cap and write the row's 打印次数, capReportstatus and WeriteReportStatus (invalid when the list
// lacks the column).
DayListCellStyle DayListCellStyleFor(int column, bool isName, const QVariant& printCount, const QVariant& cap,
                                     const QVariant& write, bool selected);

// Both marks of the examination cleared ("非采写"); an examination another room holds keeps its
// marks (false, *error = MarkHeldText). The statement (with its values) is written to the day log
// after "设当前病人为非写非采状态:". False with *error on a database error.
bool ClearStudyMarksOf(QSqlDatabase db, const QString& accnu, const QString& room, QString* error = nullptr);
