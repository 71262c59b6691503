/*
 * Builds and runs the query behind a room's day list, decides titles, colours and pictures for its
 * cells, and clears the marks of one examination. OpenRoomTodayList ties the query side together:
 * the configured column list is checked and rebuilt, the fixed condition with its placeholders is
 * appended, and the text is logged before the record set opens. The display functions work on the
 * values handed to them and touch neither database nor widget. Failures to read optional settings
 * fall back to built-in columns or field names, whereas a failed list query or mark update is
 * reported to the caller.
 */
#include "patients/daylist.h"

#include "core/daylog.h"
#include "core/db/record.h"
#include "core/db/routines.h"
#include "core/db/schema.h"
#include "core/db/seed.h"
#include "core/db/serverconfig.h"

#include <QRegularExpression>
#include <algorithm>
#include <QSqlError>
#include "core/db/query.h"

QString StatementWithValues(const QString& sql, const QVariantList& values) {
    QStringList texts;
    // Meant for reading: the question marks stay in the statement, values are not quoted, and a
    // null appears as empty text between the commas.
    for (const QVariant& v : values)
        texts << v.toString();
    return sql + QStringLiteral(" [") + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

namespace {
// One item of the select list: a column of 检查档案, optionally followed by "as" and a plain name. The
// list is rebuilt from the checked names, so nothing of the stored text but identifiers reaches SQL.
bool TodayListItem(const QString& item, QString* out, QString* reason) {
    // Group 1 is the column, group 2 the optional alias: "姓名 as xm" gives 姓名 and xm. Group 1
    // accepts any run without blanks, even an expression, so the column lookup below is what
    // really decides. The alias is limited to letters, digits and underscores because it is copied
    // into the SQL as written.
    static const QRegularExpression shape(
        QStringLiteral("^(\\S+|\"初/复诊\")(?:\\s+as\\s+([\\p{L}_][\\p{L}\\p{N}_]*))?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = shape.match(item.trimmed());
    if (!m.hasMatch()) {
        *reason = QStringLiteral("列表项不是字段名: ") + item.trimmed();
        return false;
    }
    QString name = m.captured(1);
    if (name.startsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    // The index leads back to the column table, and the name put into the SQL is taken from there,
    // not from the configured text.
    const int i = StudyViewColumnIndex(name);
    if (i < 0) {
        *reason = QStringLiteral("检查档案中没有字段 ") + name;
        return false;
    }
    *out = SqlName(StudyViewColumns()[i].name);
    if (!m.captured(2).isEmpty()) {
        // A column renamed to the name of another would be read as that one: the list's keys
        // (studyid, 档案号) open and mark examinations.
        if (StudyViewColumnIndex(m.captured(2)) >= 0) {
            *reason = QStringLiteral("别名不能是检查档案的字段名: ") + m.captured(2);
            return false;
        }
        *out += QStringLiteral(" as ") + m.captured(2);
    }
    return true;
}

// The list's keys are always there under their own names (no alias can take them).
void addKeys(QStringList& items) {
    // Case is ignored, so STUDYID counts as present. An item such as "studyid as nr" does not
    // match, and the plain key is added beside it.
    for (const QString& key : {QStringLiteral("studyid"), QStringLiteral("档案号")})
        if (!std::any_of(items.cbegin(), items.cend(),
                         [&](const QString& i) { return i.compare(key, Qt::CaseInsensitive) == 0; }))
            items << key;
}
} // namespace

QString UsableTodayListClause(const QString& configured, QString* why) {
    const QString c = configured.trimmed();
    QString reason;
    // A blank setting is a normal case: *why stays untouched, so the caller has nothing to report.
    if (c.isEmpty())
        return DefaultTodayListClause();
    QStringList items;
    // The length is tested before at(6) is read, since a bare "select" has no seventh character.
    // The blank is required so that "selectx" is not taken for the keyword.
    if (!c.startsWith(QStringLiteral("select"), Qt::CaseInsensitive) || c.size() < 7 || !c.at(6).isSpace()) {
        reason = QStringLiteral("列表不以 select 开头");
    } else {
        // One bad item sets the whole clause aside, not just that item. An empty part, as in
        // "select 姓名,,性别", fails the name pattern and has the same effect.
        for (const QString& item : c.mid(7).split(QLatin1Char(','))) {
            QString checked;
            if (!TodayListItem(item, &checked, &reason))
                break;
            items << checked;
        }
    }
    // An empty reason is the sign of success here; each failing path above has filled it.
    if (reason.isEmpty()) {
        addKeys(items);
        return QStringLiteral("select ") + items.join(QStringLiteral(", "));
    }
    if (why)
        *why = reason;
    return DefaultTodayListClause();
}

TodayListStatement MakeTodayListStatement(const QString& clause, const QString& room, const QString& examType,
                                          const QDate& day) {
    TodayListStatement s;
    // A bound day range in place of comparing the date part as text: the index on
    // (LastEditRoom, LastEditDate) then serves the day's rows, and the indexes of the marks the few
    // the room still holds from before (an examination begun before midnight and not let go), so
    // each branch costs what it finds.
    s.sql = clause +
            QStringLiteral(" FROM 检查档案 WHERE 检查类型 = ? AND ((LastEditRoom = ? AND LastEditDate >= ? "
                           "AND LastEditDate < ?) OR (LastEditRoom = ? AND capReportstatus = 1) OR "
                           "(LastEditRoom = ? AND WeriteReportStatus = 1)) ORDER BY studyid DESC");
    // Placeholders are positional, so these six values must keep the order of the question marks,
    // with room bound once for each of the three branches. The day range is half open: midnight of
    // day belongs to it, midnight of the next day does not.
    s.values = {examType, room, DbDateTime(day.startOfDay()), DbDateTime(day.addDays(1).startOfDay()),
                room,     room};
    s.logText = StatementWithValues(s.sql, s.values);
    return s;
}

bool OpenRoomTodayList(RecordSet& set, QSqlDatabase db, const QString& room, const QString& examType,
                       const QDate& day, QString* error) {
    QString why;
    const QString configured = ReadServerConfigValue(db, QStringLiteral("当日列表-列头部份"));
    const QString clause = UsableTodayListClause(configured, &why);
    // why is filled just when a non-blank clause was refused. The list still opens, with the
    // built-in columns, and the log keeps the refused text and the reason.
    if (!why.isEmpty())
        DayLogWrite(QStringLiteral("当日列表-列头部份 未使用(") + why + QStringLiteral("):") + configured);
    const TodayListStatement s = MakeTodayListStatement(clause, room, examType, day);
    DayLogWrite(QStringLiteral("查询当日列表:") + s.logText);
    return set.Open(s.sql, s.values, error);
}

const QList<DayListColumn>& DayListColumnDisplay() {
    static const QList<DayListColumn> columns = {
        {QStringLiteral("姓名"), 6, QString()},
        {QStringLiteral("档案号"), 13, QStringLiteral("检查号")},
        {QStringLiteral("ReportState"), 6, QStringLiteral("已报告")},
        {QStringLiteral("内部编号"), 4, QString()},
        {QStringLiteral("性别"), 2, QString()},
        {QStringLiteral("年龄"), 2, QString()},
        {QStringLiteral("检查日期"), 12, QString()},
        {QStringLiteral("studyid"), 8, QString()},
    };
    return columns;
}

const DayListColumn* DayListColumnFor(const QString& field) {
    // The pointer returned refers to an element of the static list, so it stays valid after the
    // call and must not be deleted.
    for (const DayListColumn& c : DayListColumnDisplay())
        if (c.field.compare(field, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QList<QPair<QString, QString>> ReadColumnTitles(QSqlDatabase db, const QString& list) {
    QList<QPair<QString, QString>> titles;
    DbQuery q(db);
    q.setForwardOnly(true);
    QString error;
    if (!ExecBound(q,
                   QStringLiteral(
                       "SELECT FieldName, Alias FROM GridShow WHERE ClassTitle = ? ORDER BY DisplayOrder"),
                   {list}, &error)) {
        // An empty result is enough for DayListTitle to go on with the field names, so the error
        // is logged and not passed up.
        DayLogWrite(QStringLiteral("读取列标题出错(") + list + QStringLiteral("):") + error);
        return titles;
    }
    while (q.next()) {
        const QString field = q.value(0).toString().trimmed(), title = q.value(1).toString().trimmed();
        // A row with a blank field or title is skipped; otherwise the column would get an empty
        // heading instead of its field name.
        if (!field.isEmpty() && !title.isEmpty())
            titles.append({field, title});
    }
    return titles;
}

QString DayListTitle(const QString& field, const QList<QPair<QString, QString>>& siteTitles) {
    // An entry with an empty title does not end the search: 档案号 is fixed as 检查号, while 姓名 has a
    // width but no title and so takes the site's. If a site lists a field twice, the row first in
    // DisplayOrder wins.
    if (const DayListColumn* c = DayListColumnFor(field); c && !c->title.isEmpty())
        return c->title;
    for (const auto& [name, title] : siteTitles)
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            return title;
    return field;
}

QString TodayCountText(int rows) {
    return QStringLiteral("今日已检 ") + QString::number(rows) + QStringLiteral(" 例");
}

bool MarkIsSet(const QVariant& mark) {
    bool ok = false;
    // ok is tested last because toInt sets it. The text "1" counts as set; text that is no number
    // does not.
    return !mark.isNull() && mark.toInt(&ok) == 1 && ok;
}

MarkPicture MarkPictureOf(const QVariant& mark) {
    // This test must come before isNull: an invalid QVariant is null as well, and a missing column
    // would otherwise get the grey picture of a clear mark.
    if (!mark.isValid())
        return MarkPicture::None; // the list has no such column
    if (mark.isNull())
        return MarkPicture::Clear;
    bool ok = false;
    const int v = mark.toInt(&ok);
    if (!ok)
        return MarkPicture::None;
    return v == 1 ? MarkPicture::Set : v == 0 ? MarkPicture::Clear : MarkPicture::None;
}

DayListCellStyle DayListCellStyleFor(int column, bool isName, const QVariant& printCount, const QVariant& cap,
                                     const QVariant& write, bool selected) {
    static const QColor navy(0, 0, 128), white(255, 255, 255);
    DayListCellStyle st;
    // A missing, null or non-numeric print count is treated as not printed.
    const bool printed = printCount.isValid() && !printCount.isNull() && printCount.toInt() != 0;
    if (selected) {
        st.background = QColor(58, 158, 94);
        st.text = white;
    } else {
        st.background = printed ? QColor(228, 231, 252) : QColor(244, 240, 151);
        st.text = navy;
    }
    // The first two columns keep the grid's own drawing unless one of them shows the name; the
    // colours are filled in all the same.
    st.repaint = column >= 2;
    // The name cell replaces the background chosen above, even in the selected row, so the marks
    // stay visible there. With cap 1 and write 0 it is blue with white text; with neither set it
    // is yellow with navy text, selected or not.
    if (isName) {
        const bool c = MarkIsSet(cap), w = MarkIsSet(write);
        st.repaint = true;
        if (c && w)
            st.background = QColor(244, 85, 32);
        else if (c)
            st.background = QColor(0, 0, 255);
        else if (w)
            st.background = QColor(255, 0, 0);
        else
            st.background = QColor(244, 240, 151);
        st.text = (c || w) ? white : navy;
        st.namePictures = column == 1;
        if (st.namePictures) {
            st.capture = MarkPictureOf(cap);
            st.write = MarkPictureOf(write);
        }
    }
    return st;
}

bool ClearStudyMarksOf(QSqlDatabase db, const QString& accnu, const QString& room, QString* error) {
    // The row is changed when this room or no room is entered, or when neither mark is set.
    // coalesce is needed because a null mark compared with <> 1 gives unknown, which would keep an
    // unmarked row of another room from matching. A row of room B with a write mark is left alone
    // when room A asks.
    const QString sql =
        QStringLiteral("UPDATE 检查信息 SET capReportstatus = 0, WeriteReportStatus = 0 WHERE 档案号 = ? AND "
                       "(LastEditRoom = ? OR LastEditRoom IS NULL OR (coalesce(capReportstatus, 0) <> 1 AND "
                       "coalesce(WeriteReportStatus, 0) <> 1))");
    const QVariantList values{accnu, room};
    DayLogWrite(QStringLiteral("设当前病人为非写非采状态:") + StatementWithValues(sql, values));
    DbQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    if (q.numRowsAffected() > 0)
        return true;
    // Nothing changed: refused when another room holds the examination, else there was nothing to do.
    DbQuery h(db);
    // Tells the two reasons for zero changed rows apart. A row found here is held by another room
    // and the call is refused with that room's name; no row, as for an unknown 档案号, counts as
    // success.
    h.prepare(QStringLiteral("SELECT LastEditRoom FROM 检查信息 WHERE 档案号 = ? AND LastEditRoom <> ? AND "
                             "(capReportstatus = 1 OR WeriteReportStatus = 1) LIMIT 1"));
    h.addBindValue(accnu);
    h.addBindValue(room);
    if (!h.exec()) {
        if (error)
            *error = h.lastError().text();
        return false;
    }
    if (!h.next())
        return true;
    if (error)
        *error = MarkHeldText(h.value(0).toString().trimmed());
    return false;
}
