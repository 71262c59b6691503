/*
 * Turns the criteria of the pathology list into bound statements, runs them, and carries the
 * listed rows on to the pathology department. Reading goes to 检查档案 and flag changes go to 检查信息;
 * the list search and the bulk flag change take their WHERE text from one shared builder, so a new
 * criterion has to be added in one place. The Make functions only compose text and values, with
 * the values in the order of the placeholders, and the running functions execute the result.
 * Submission and marking walk a record set that is already open from its first row and then put
 * its cursor back.
 */
#include "patients/pathologyrequests.h"

#include "core/daylog.h"
#include "core/db/record.h"
#include "core/db/routines.h"
#include "core/db/schema.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/wholefile.h"
#include "patients/daylist.h"

#include "core/db/query.h"

#include <QFileInfo>

namespace {

// The conditions the search and "全选" share; the values go to values in their order.
QString conditions(const PathologyCriteria& c, QVariantList& values) {
    // Every piece starts with AND, so callers put the text behind WHERE 1=1. Binding is by
    // position: a value must be appended in the same step as its question mark, or the later
    // values land on the wrong columns.
    QString where = QStringLiteral(" AND 检查日期 >= ? AND 检查日期 < ?");
    // The end is taken to its last second: an examination at 23:59:59.400 is still of the day.
    values << DbDateTime(c.from) << DbDateTime(c.to.addSecs(1));
    // Only the entry 不限 switches the type filter off. An empty type is not the same thing: it adds
    // the condition and compares with an empty text.
    if (c.examType.trimmed() != kAnyExamType) {
        where += QStringLiteral(" AND 检查类型 = ?");
        values << c.examType.trimmed();
    }
    where += c.sent ? QStringLiteral(" AND 是否送检 = 1") : QStringLiteral(" AND (是否送检 = 0 OR 是否送检 IS NULL)");
    // These match exactly, without wildcards, and one that is blank after trimming adds nothing.
    // With type 不限 and only the name filled in, values ends up as start, end, name.
    const QPair<const char*, QString> texts[] = {
        {" AND 姓名 = ?", c.name}, {" AND 门诊号 = ?", c.outpatientNo}, {" AND 住院号 = ?", c.inpatientNo}};
    for (const auto& [sql, value] : texts)
        if (!value.trimmed().isEmpty()) {
            where += QString::fromUtf8(sql);
            values << value.trimmed();
        }
    return where;
}

// Serves the day log only; the update itself binds its numbers. A quote inside an item is doubled,
// so A'1 becomes 'A''1'.
QString quotedList(const QStringList& items) {
    QStringList q;
    for (const QString& s : items)
        q << QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    return q.join(QLatin1Char(','));
}

} // namespace

QString PathologyListTemplate() {
    return AppPath(QStringLiteral("ReportFormat/病理送检.fr3"));
}

QString PathologyRequisitionTemplate() {
    return AppPath(QStringLiteral("ReportFormat/病理申请单.fr3"));
}

QString MissingPathologyTemplateText(const QString& file) {
    return QFileInfo(file).fileName() + QStringLiteral(" 不存在!");
}

// Both pointers are written without a test and must not be null. The end is 23:59:59, which
// conditions() turns into "before 00:00:00 of the next day".
void PathologyDayPeriod(const QDate& day, QDateTime* from, QDateTime* to) {
    *from = QDateTime(day, QTime(0, 0, 0));
    *to = QDateTime(day, QTime(23, 59, 59));
}

// The kept examination needs both a mode other than 0 and a number; then period, type, flag and
// names are ignored. If either is lacking, the ordinary search is built.
PathologyStatement MakePathologySearch(const PathologyCriteria& c) {
    PathologyStatement st;
    if (c.mode != 0 && !c.keptAccnu.isEmpty()) {
        st.sql = QStringLiteral("SELECT * FROM 检查档案 WHERE 档案号 = ?");
        st.values << c.keptAccnu;
        return st;
    }
    // StudyId settles the order of examinations with the same time, so repeated searches list them
    // alike.
    st.sql = QStringLiteral("SELECT * FROM 检查档案 WHERE 1=1") + conditions(c, st.values) +
             QStringLiteral(" ORDER BY 检查日期, StudyId");
    return st;
}

// The flag is the first value because its question mark stands before the subquery. Marking as
// sent with no type or text criteria gives 1, start, end.
PathologyStatement MakeSentFlagForSearch(const PathologyCriteria& c, bool sent) {
    PathologyStatement st;
    st.values << (sent ? 1 : 0);
    QVariantList where;
    st.sql = QStringLiteral("UPDATE 检查信息 SET 是否送检 = ? WHERE StudyId IN (SELECT StudyId FROM 检查档案 WHERE 1=1") +
             conditions(c, where) + QLatin1Char(')');
    st.values << where;
    return st;
}

QString PathologyStatementText(const PathologyStatement& st) {
    return StatementWithValues(st.sql, st.values);
}

void WritePathologySqlCopy(const QString& text) {
    QString e;
    if (!SaveWholeFile(AppDir() + QStringLiteral("/送检病理.sql"), text.toUtf8(), &e))
        DayLogWrite(QStringLiteral("送检病理.sql 无法写入: ") + e);
}

// The copy is written before the statement runs, so a statement the database refuses can still be
// read in the file.
bool SearchPathologyList(RecordSet& set, const PathologyCriteria& c, QString* error) {
    const PathologyStatement st = MakePathologySearch(c);
    WritePathologySqlCopy(PathologyStatementText(st));
    return set.Open(st.sql, st.values, error);
}

bool SetSentFlag(QSqlDatabase db, int studyId, bool sent, QString* error) {
    DbQuery q(db);
    return ExecBound(q, QStringLiteral("UPDATE 检查信息 SET 是否送检 = ? WHERE StudyId = ?"), {sent ? 1 : 0, studyId},
                     error);
}

// changed may be null, and it is written only after the update succeeded; on failure the caller's
// number stays as it was.
bool SetSentFlagForSearch(QSqlDatabase db, const PathologyCriteria& c, bool sent, int* changed, QString* error) {
    const PathologyStatement st = MakeSentFlagForSearch(c, sent);
    WritePathologySqlCopy(PathologyStatementText(st));
    DbQuery q(db);
    if (!ExecBound(q, st.sql, st.values, error))
        return false;
    if (changed)
        *changed = q.numRowsAffected();
    return true;
}

// A failing row does not stop the ones after it. Each row ends either in submitted or in failed,
// so rows equals submitted plus the size of failed. A closed list gives zero rows with connected
// still true, which SubmissionMessage reports as 0 例 and not as a lost connection.
SubmissionResult SubmitPathologyList(QSqlDatabase db, RecordSet& list, const SubmissionContext& ctx) {
    SubmissionResult r;
    if (!DbReady(db)) {
        r.connected = false;
        return r;
    }
    if (!list.IsOpen())
        return r;
    // The walk moves the cursor of the set the caller handed in; the row it stood on is remembered
    // and restored at the end.
    const int keep = list.RecNo();
    for (bool more = list.First(); more; more = list.Next()) {
        ++r.rows;
        const QString accnu = list.AsString(QStringLiteral("档案号"));
        const QString who = list.AsString(QStringLiteral("姓名")) + QLatin1Char('(') + accnu + QLatin1Char(')');
        if (!DbReady(db)) {
            r.failed << who + QStringLiteral(": 数据连接失败!");
            continue;
        }
        PathologyRequisition p;
        p.sAccnu = accnu;
        p.Name = list.AsString(QStringLiteral("姓名"));
        p.Sex = list.AsString(QStringLiteral("性别"));
        p.Age = list.AsString(QStringLiteral("年龄"));
        p.AgeUnit = list.AsString(QStringLiteral("年龄单位"));
        p.MenZhenHao = list.AsString(QStringLiteral("门诊号"));
        p.ZhuYuanHao = list.AsString(QStringLiteral("住院号"));
        p.TiJIanHao = list.AsString(QStringLiteral("体检号"));
        p.BingQu = list.AsString(QStringLiteral("病区号"));
        p.BedNum = list.AsString(QStringLiteral("床位号"));
        p.LinChuangKeShi = list.AsString(QStringLiteral("送检科室"));
        p.LinChuangKeShiCode = QString(QLatin1String(""));
        p.SongJianKeShi = ctx.deptName;
        p.SongJianKeShiCode = ctx.deptCode;
        p.SongJianDoctor = ctx.doctor;
        p.SongJianDoctorCode = QString(QLatin1String(""));
        p.BiaoBenName = list.AsString(QStringLiteral("活检部位"));
        p.BiaoBenCont = QStringLiteral("0");
        p.SongJianDate = ctx.now;
        p.SongJianTag = 1;
        p.Itemid = QString(QLatin1String(""));
        p.LinChuangZhenDuan = list.AsString(QStringLiteral("镜下诊断"));
        // The pointers lead into p itself, so the replacement changes what is submitted. Qt SQL
        // binds a null QString as NULL, so fields that came back null are given a non-null text
        // before the call.
        for (QString* s : {&p.Name, &p.Sex, &p.Age, &p.AgeUnit, &p.MenZhenHao, &p.ZhuYuanHao, &p.TiJIanHao,
                           &p.BingQu, &p.BedNum, &p.LinChuangKeShi, &p.SongJianKeShi, &p.SongJianKeShiCode,
                           &p.SongJianDoctor, &p.BiaoBenName, &p.LinChuangZhenDuan})
            if (s->isNull())
                *s = QString(QLatin1String(""));
        QString e;
        if (sp_Submit_BLSQD(db, p, &e)) {
            ++r.submitted;
        } else {
            DayLogWrite(QStringLiteral("提交病理申请单出错:") + who + QLatin1Char(' ') + e);
            r.failed << who + QStringLiteral(": ") + e;
        }
    }
    if (keep >= 0)
        list.MoveTo(keep);
    return r;
}

// The count is put in by arg() before the failure lines are appended, so a percent sign inside an
// error text is not taken for a place marker. Three rows with one failure read 共2例, then 以下 1
// 例未能提交 and that row.
QString SubmissionMessage(const SubmissionResult& r) {
    if (!r.connected)
        return QStringLiteral("数据连接失败!");
    QString text = QStringLiteral("共") + QString::number(r.submitted) + QStringLiteral("例 病理申请单已提交到病理科！");
    if (!r.failed.isEmpty())
        text += QStringLiteral("\n以下 %1 例未能提交:\n").arg(r.failed.size()) + r.failed.join(QLatin1Char('\n'));
    return text;
}

// The numbers are collected first and then changed by one statement. The test for an empty list
// also keeps an empty IN () from being built, which SQL does not accept.
bool MarkListSent(QSqlDatabase db, RecordSet& list) {
    if (!list.IsOpen() || list.IsEmpty())
        return false;
    QStringList numbers;
    const int keep = list.RecNo();
    for (bool more = list.First(); more; more = list.Next())
        numbers << list.AsString(QStringLiteral("档案号"));
    if (keep >= 0)
        list.MoveTo(keep);
    DayLogWrite(QStringLiteral("需要更改状态的档案号为:") + quotedList(numbers));
    // One question mark per number, so three rows give IN (?, ?, ?) with three values; both lists
    // must grow together.
    QStringList marks;
    QVariantList values;
    for (const QString& n : numbers) {
        marks << QStringLiteral("?");
        values << n;
    }
    const QString sql =
        QStringLiteral("UPDATE 检查信息 SET 是否送检 = 1 WHERE 档案号 IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    DayLogWrite(QStringLiteral("更改送检状态的sql为:") + StatementWithValues(sql, values));
    DbQuery q(db);
    QString e;
    if (!ExecBound(q, sql, values, &e)) {
        DayLogWrite(QStringLiteral("打印时更改送检状态出错:") + e);
        return false;
    }
    return true;
}
