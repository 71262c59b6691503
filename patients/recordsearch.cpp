/*
 * Turns the search conditions for examination records into a select on 检查档案 with bound values, and
 * supplies what surrounds it: the columns to show, the remembered settings, the period choices and
 * the ordering of hits. Column names and operators of the two key conditions reach the SQL only in
 * the spelling of the fixed lists here. RecordSearchConditionProblem has to be asked before
 * MakeRecordSearchStatement, because the latter drops a condition it cannot apply without any
 * notice. The column list from ReadRecordSearchColumns has the form that the request's columns
 * expect.
 */
#include "patients/recordsearch.h"

#include "core/daylog.h"
#include "core/db/routines.h"
#include "core/db/schema.h"
#include "core/pubconfig.h"
#include "patients/daylist.h"

#include <QSqlError>
#include "core/db/query.h"

RecordSearchColumns ReadRecordSearchColumns(QSqlDatabase db) {
    RecordSearchColumns out;
    DayLogWrite(QStringLiteral("准备\"检查记录\"查询的列头信息，查询表GridShow中的配置"));
    const QString sql = QStringLiteral("SELECT FieldName, Alias, DisplayWidth, DisplayOrder, Show FROM GridShow "
                                       "WHERE Show = 1 AND ClassTitle = ? ORDER BY DisplayOrder");
    DayLogWrite(QStringLiteral("sql:\n") + StatementWithValues(sql, {QStringLiteral("检查记录")}));
    DbQuery q(db);
    q.setForwardOnly(true);
    QString error;
    // A failed read gives an empty result; its empty list, used as the request's columns, makes
    // the search select " * ".
    if (!ExecBound(q, sql, {QStringLiteral("检查记录")}, &error)) {
        DayLogWrite(QStringLiteral("执行PatientRecord_GetSelectedHead出错:") + error);
        return {};
    }
    QList<TFieldsExt> rows;
    while (q.next()) {
        TFieldsExt f;
        f.fieldName = q.value(0).toString().trimmed();
        f.alias = q.value(1).toString().trimmed();
        f.displayWidth = q.value(2).toInt();
        f.displayOrder = q.value(3).toInt();
        f.show = q.value(4).toInt() != 0;
        rows << f;
    }
    DayLogWrite(QStringLiteral("\"检查记录\"查询共显示:") + QString::number(rows.size()) + QStringLiteral("个字段"));
    QStringList names;
    for (const TFieldsExt& f : rows) {
        DayLogWrite(QStringLiteral("取得字段名:") + f.fieldName);
        DayLogWrite(QStringLiteral("取得字段显示名称:") + f.alias);
        DayLogWrite(QStringLiteral("字段显示宽度:") + QString::number(f.displayWidth));
        DayLogWrite(QStringLiteral("显示顺序:") + QString::number(f.displayOrder));
        DayLogWrite(QStringLiteral("是否显示:") + QString::fromLatin1(f.show ? "-1" : "0"));
        // The names become the statement's select list: only the view's own columns go in.
        const int i = StudyViewColumnIndex(f.fieldName);
        // One unknown name costs only its own column; the other configured columns are still
        // shown.
        if (i < 0) {
            DayLogWrite(QStringLiteral("执行PatientRecord_GetSelectedHead出错:检查档案中没有字段 ") + f.fieldName);
            continue;
        }
        // Fields and names grow together, so entry n of out.fields describes column n of out.list.
        // The SQL name is taken from the view's definition, not from the configured spelling.
        out.fields << f;
        names << SqlName(StudyViewColumns()[i].name);
    }
    out.list = names.join(QLatin1Char(','));
    DayLogWrite(QStringLiteral("\"检查记录\"查询sql语句列头准备完成:\n") + out.list);
    return out;
}

// The list is built once, on the first call, and the returned reference stays valid from then on.
const QStringList& RecordSearchKeyColumns() {
    static const QStringList names = [] {
        QStringList out;
        for (const QString& name : QStringLiteral(
                                         "姓名,档案号,性别,年龄,电话,身份证,单位,门诊号,住院号,体检号,床位号,病区号,"
                                         "主诉,病历号,站点标识,医技号,仪器型号,送检科室,送检医生,检查类型,检查医生,"
                                         "实习医生,手术病理,检查部位,检查日期,内镜所见,镜下诊断,活检部位,病理诊断,"
                                         "病理号,HP,打印者,医生建议,报告格式,临床诊断,治疗,His_pid,HisItemId,DjAccnu,"
                                         "ReportState,state,Ris_PatientId,UpToRis,Modality,科室,卡号,检查方法,手术者,"
                                         "麻醉师,洗手护士,记录者,手术开始日期,手术开始时间,手术结束日期,手术结束时间,"
                                         "主管医师,助手,术前诊断,是否送检,化验,病人来源,hbSQDid,DocGH,PrintedCount,"
                                         "术前用药,LastEditRoom,LastEditDate,UptoZJK,birthday,大体所见")
                                         .split(QLatin1Char(',')))
            // Only the view's own columns: a condition on any other would make every search fail.
            if (StudyViewColumnIndex(name) >= 0)
                out << name;
        return out;
    }();
    return names;
}

const QStringList& RecordSearchOperators() {
    static const QStringList ops = {QStringLiteral("="),  QStringLiteral("Like"), QStringLiteral(">"),
                                    QStringLiteral("<"),  QStringLiteral(">="),   QStringLiteral("<="),
                                    QStringLiteral("<>")};
    return ops;
}

namespace {

// Returns the list's own spelling, or an empty string when nothing matches: " like " comes back as
// "Like". Callers rely on this twice, for their exact comparison with "Like" and for putting the
// result into the SQL.
QString listed(const QStringList& list, const QString& text) {
    for (const QString& s : list)
        if (s.compare(text.trimmed(), Qt::CaseInsensitive) == 0)
            return s;
    return {};
}

// A blank choice and "不限" both mean that no condition is wanted.
bool chosen(const QString& text) {
    return !text.trimmed().isEmpty() && text.trimmed() != QStringLiteral("不限");
}

// Each placeholder added to sql gets its value appended in the same step, since the values are
// bound by position. "不限" as the column ends here as well, because it is not among the key
// columns.
void addCondition(const RecordSearchCondition& c, QString& sql, QVariantList& values) {
    if (!c.used)
        return;
    const QString column = listed(RecordSearchKeyColumns(), c.column);
    const QString op = listed(RecordSearchOperators(), c.op);
    if (column.isEmpty() || op.isEmpty())
        return;
    if (op == QStringLiteral("Like")) {
        // Compared as text and without regard to case on both engines, as the hospital's server does.
        sql += QStringLiteral(" and LOWER(CAST(") + SqlName(column) + QStringLiteral(" AS TEXT)) LIKE LOWER(?)");
        // The value may stand anywhere in the column. An empty value becomes "%%", which matches
        // every row where the column is not null.
        values << QStringLiteral("%") + c.value + QStringLiteral("%");
    } else {
        sql += QStringLiteral(" and ") + SqlName(column) + QLatin1Char(' ') + op + QStringLiteral(" ?");
        values << c.value;
    }
}

} // namespace

// Returns the message for the first condition that cannot be used, or an empty string when both
// can be applied or are not wanted. It uses the same lists as addCondition, so a change to what
// one accepts must be made in the other.
QString RecordSearchConditionProblem(const RecordSearchRequest& r) {
    const QPair<const RecordSearchCondition*, QString> conditions[] = {
        {&r.first, QStringLiteral("关键字1")}, {&r.second, QStringLiteral("关键字2")}};
    for (const auto& [c, key] : conditions) {
        if (!c->used || !chosen(c->column))
            continue;
        const QString column = listed(RecordSearchKeyColumns(), c->column);
        const QString op = listed(RecordSearchOperators(), c->op);
        // A ticked condition that cannot be applied is never left out silently: the hits would be
        // taken for what it asked.
        if (column.isEmpty())
            return QStringLiteral(
                       "%1的列“%2”不是能查询的列，这个条件无法使用。请在列表中另选一列，或不勾选%1。")
                .arg(key, c->column.trimmed());
        if (op.isEmpty())
            return QStringLiteral("%1的条件“%2”不是能用的比较 (%3)，请另选，或不勾选%1。")
                .arg(key, c->op.trimmed(), RecordSearchOperators().join(QStringLiteral(" ")));
        // Like compares the column as text, so a value of any form will do whatever the column's
        // type.
        if (op == QStringLiteral("Like"))
            continue;
        const int i = StudyViewColumnIndex(column);
        // The type decides what the value must look like; a text column leaves ok true and accepts
        // anything.
        const ColType type = i >= 0 ? StudyViewColumns()[i].type : ColType::Text;
        const QString v = c->value.trimmed();
        bool ok = true;
        QString kind;
        if (type == ColType::Integer || type == ColType::Bool || type == ColType::Money ||
            type == ColType::Identity) {
            // Only ok matters here, the number itself is dropped: "12.5" passes, while "12a" and
            // an empty value are reported.
            v.toDouble(&ok);
            kind = QStringLiteral("数字");
        } else if (type == ColType::DateTime) {
            ok = DateTimeFromDb(v).isValid();
            kind = QStringLiteral("日期时间");
        }
        if (!ok)
            return QStringLiteral("“%1”的值“%2”不是%3，无法比较，请改正查询条件。")
                .arg(column, c->value, kind);
    }
    return QString();
}

RecordSearchStatement MakeRecordSearchStatement(const RecordSearchRequest& r) {
    RecordSearchStatement s;
    const QString columns = r.columns.trimmed().isEmpty() ? QStringLiteral(" * ") : r.columns;
    // The constant "1=1" lets every later condition begin with " and ", whichever of them come
    // first.
    s.sql = QStringLiteral("select ") + columns + QStringLiteral(" from 检查档案 where 1=1");
    if (chosen(r.examType)) {
        s.sql += QStringLiteral(" and 检查类型=?");
        s.values << r.examType;
    }
    if (chosen(r.timeType)) {
        // Every chosen time type other than "最后修改时间" searches by the examination date.
        const QString column = r.timeType == QStringLiteral("最后修改时间") ? QStringLiteral("LastEditDate")
                                                                            : QStringLiteral("检查日期");
        // The last day up to its end, fractions of a second included.
        const QString range = column + QStringLiteral(">=? and ") + column + QStringLiteral("<?");
        // With from and to both the 3rd, the bounds are the 3rd at 0:00 and the 4th at 0:00. These
        // two values must come before the room's, as their placeholders do.
        s.values << DbDateTime(r.from.startOfDay()) << DbDateTime(r.to.addDays(1).startOfDay());
        // A range that takes in today takes in the room's work in hand: an examination begun before
        // midnight that the room still holds is today's work until it is let go.
        if (!r.room.isEmpty() && r.today.isValid() && r.from <= r.today && r.today <= r.to) {
            // The outer parentheses keep the "or" inside this one condition. Without them a record
            // held by the room would be found whatever its examination type or the key conditions.
            s.sql += QStringLiteral(" and ((") + range +
                     QStringLiteral(
                         ") or (LastEditRoom = ? and (capReportstatus = 1 or WeriteReportStatus = 1)))");
            s.values << r.room;
        } else {
            s.sql += QStringLiteral(" and ") + range;
        }
    }
    // Both key conditions are joined with "and", so a hit has to meet the two of them.
    addCondition(r.first, s.sql, s.values);
    addCondition(r.second, s.sql, s.values);
    s.logText = StatementWithValues(s.sql, s.values);
    return s;
}

QString RecordSearchCountText(int hits) {
    return QStringLiteral("共检索到了") + QString::number(hits) + QStringLiteral("条记录");
}

// Counts back from the date of now, and both ends belong to the period: on the 10th, "三天" gives
// the 7th to the 10th and "当天" the 10th alone. For any other choice it returns false and leaves
// from and to untouched, so dates picked by hand survive. Both pointers must be valid.
bool RecordSearchPeriod(const QString& choice, const QDateTime& now, QDate* from, QDate* to) {
    int days = -1;
    if (choice == QStringLiteral("当天"))
        days = 0;
    else if (choice == QStringLiteral("三天"))
        days = 3;
    else if (choice == QStringLiteral("一周"))
        days = 7;
    else if (choice == QStringLiteral("一月"))
        days = 30;
    if (days < 0)
        return false;
    *from = now.date().addDays(-days);
    *to = now.date();
    return true;
}

namespace {
// Shared by reading and writing; the key names in the two functions below must also stay the same
// pair by pair, or a setting is saved and not found again.
const QString kSection = QStringLiteral("检查记录查询");
}

// The defaults handed to the reads are the struct's own initial values, except for the examination
// type, where the caller gives it. Nothing is checked here: a stored column or operator that is no
// longer listed is reported by RecordSearchConditionProblem.
RecordSearchSettings ReadRecordSearchSettings(const TpubConfig& cfg, const QString& examType) {
    RecordSearchSettings s;
    s.examType = cfg.ReadString(kSection, QStringLiteral("检查类型"), examType);
    s.timeType = cfg.ReadString(kSection, QStringLiteral("时间类型"), s.timeType);
    s.period = cfg.ReadString(kSection, QStringLiteral("时间分段"), s.period);
    s.first.used = cfg.ReadBool(kSection, QStringLiteral("使用关键字"), false);
    s.first.column = cfg.ReadString(kSection, QStringLiteral("关键字"), s.first.column);
    s.first.op = cfg.ReadString(kSection, QStringLiteral("条件"), s.first.op);
    s.first.value = cfg.ReadString(kSection, QStringLiteral("值"), QString());
    // The second condition's keys end in "1". The key "关键字1" thus belongs to the second condition,
    // although the problem messages use that name for the first.
    s.second.used = cfg.ReadBool(kSection, QStringLiteral("使用关键字1"), false);
    s.second.column = cfg.ReadString(kSection, QStringLiteral("关键字1"), s.second.column);
    s.second.op = cfg.ReadString(kSection, QStringLiteral("条件1"), s.second.op);
    s.second.value = cfg.ReadString(kSection, QStringLiteral("值1"), QString());
    return s;
}

// Column, operator and value are stored even when the condition is not ticked, so they are there
// again when the user ticks it later.
void WriteRecordSearchSettings(const TpubConfig& cfg, const RecordSearchSettings& s) {
    cfg.WriteString(kSection, QStringLiteral("检查类型"), s.examType);
    cfg.WriteString(kSection, QStringLiteral("时间类型"), s.timeType);
    cfg.WriteString(kSection, QStringLiteral("时间分段"), s.period);
    cfg.WriteBool(kSection, QStringLiteral("使用关键字"), s.first.used);
    cfg.WriteString(kSection, QStringLiteral("关键字"), s.first.column);
    cfg.WriteString(kSection, QStringLiteral("条件"), s.first.op);
    cfg.WriteString(kSection, QStringLiteral("值"), s.first.value);
    cfg.WriteBool(kSection, QStringLiteral("使用关键字1"), s.second.used);
    cfg.WriteString(kSection, QStringLiteral("关键字1"), s.second.column);
    cfg.WriteString(kSection, QStringLiteral("条件1"), s.second.op);
    cfg.WriteString(kSection, QStringLiteral("值1"), s.second.value);
}

namespace {
// Goes by the stored type, not by the content: the text "12" is not a number here, while a Bool is
// and compares as 0 or 1.
bool isNumber(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}
} // namespace

// Gives a negative, zero or positive result for a before, equal to or after b, as needed for
// sorting hits in ascending order.
int CompareHitValues(const QVariant& a, const QVariant& b) {
    const bool emptyA = a.isNull() || a.toString().isEmpty();
    const bool emptyB = b.isNull() || b.toString().isEmpty();
    // Null and empty text count as the same and come first: with only a empty the result is 0 - 1
    // = -1, with both empty it is 0.
    if (emptyA || emptyB)
        return int(emptyB) - int(emptyA);
    // Both sides must be numeric, which puts 9 before 10; as text "10" would come before "9". A
    // number paired with a text is compared as text.
    if (isNumber(a) && isNumber(b)) {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.metaType().id() == QMetaType::QDateTime && b.metaType().id() == QMetaType::QDateTime)
        return a.toDateTime() < b.toDateTime() ? -1 : (b.toDateTime() < a.toDateTime() ? 1 : 0);
    // Date-times from SQLite are texts in sortable form; everything else sorts as text.
    return a.toString().compare(b.toString());
}
