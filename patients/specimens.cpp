/*
 * Holds the SQL and the text rules behind the specimen window: reading and changing specimens and
 * templates, and handling the serial. Most statements run through runLogged, which binds the
 * values, logs and passes back the reason of a failure; the specimen list goes through a
 * RecordSet, and serials through two database routines. On closing, SummaryReplacesBiopsySites
 * decides whether SpecimenSummary's text is due, and StoreSpecimensClosing writes it together with
 * the serial. The functions keep no state of their own, so connection, keys and error target come
 * from the caller.
 */
#include "patients/specimens.h"

#include "core/daylog.h"
#include "core/db/record.h"
#include "core/db/routines.h"
#include "core/examinhand.h"
#include "patients/daylist.h"

#include "core/db/query.h"
#include <QVariantList>

namespace {

// Logs the statement under prefix, runs it and logs a failure under failurePrefix.
bool runLogged(DbQuery& q, const QString& prefix, const QString& failurePrefix, const QString& sql,
               const QVariantList& values, QString* error) {
    DayLogWrite(prefix + StatementWithValues(sql, values));
    // Collected locally so the reason can be logged even when the caller passes no error pointer.
    // The caller's string is touched only on failure, which lets callers read a still empty string
    // as success.
    QString e;
    if (ExecBound(q, sql, values, &e))
        return true;
    if (!failurePrefix.isEmpty())
        DayLogWrite(failurePrefix + e);
    if (error)
        *error = e;
    return false;
}

bool runLogged(QSqlDatabase db, const QString& prefix, const QString& failurePrefix, const QString& sql,
               const QVariantList& values, QString* error) {
    // The query ends with this call, so this form suits statements that return no rows. Readers
    // pass their own DbQuery to the other overload and fetch from it afterwards.
    DbQuery q(db);
    return runLogged(q, prefix, failurePrefix, sql, values, error);
}

// Qt binds a null QString as SQL NULL. Turning it into an empty string keeps NULL out of the
// stored columns and keeps the = comparisons working, since a comparison with NULL matches no row.
QVariant text(const QString& s) {
    return s.isNull() ? QString(QLatin1String("")) : s;
}

} // namespace

QString SpecimenTemplate::ListText() const {
    return name + QLatin1Char('-') + part + QLatin1Char('-') + unit;
}

bool ReloadSpecimens(RecordSet& set, const QString& accnu, QString* error) {
    if (!DbReady(set.connection(), error)) {
        // Closing the set keeps rows of a previously loaded examination from being taken for this
        // one's.
        set.Close();
        return false;
    }
    const QString sql =
        QStringLiteral("SELECT id, 标本编号, 采取部位, 标本名称, 数量, 单位, 档案号 FROM 送检标本 "
                       "WHERE 档案号 = ? ORDER BY id");
    DayLogWrite(QStringLiteral("刷新活检部位sql:") + StatementWithValues(sql, {accnu}));
    return set.Open(sql, {accnu}, error);
}

QList<Specimen> SpecimensOf(const RecordSet& set) {
    QList<Specimen> out;
    // The set is const to the caller, yet reading means moving its cursor. The position is noted
    // first and restored after the loop, so the set looks unchanged from outside.
    auto& walk = const_cast<RecordSet&>(set);
    const int keep = walk.RecNo();
    for (bool more = walk.First(); more; more = walk.Next()) {
        Specimen s;
        s.id = walk.AsInteger(QStringLiteral("id"));
        s.number = walk.AsString(QStringLiteral("标本编号"));
        s.name = walk.AsString(QStringLiteral("标本名称"));
        s.part = walk.AsString(QStringLiteral("采取部位"));
        s.count = walk.AsInteger(QStringLiteral("数量"));
        s.unit = walk.AsString(QStringLiteral("单位"));
        out << s;
    }
    // A negative record number means there was no position to return to.
    if (keep >= 0)
        walk.MoveTo(keep);
    return out;
}

bool AddSpecimen(QSqlDatabase db, const QString& accnu, const Specimen& s, QString* error) {
    // Values are bound by position, so this list must follow the column list of the statement. The
    // id is not given, and the window learns it from the reload after the insert.
    return runLogged(db, QStringLiteral("增加活检部位sql:"), QStringLiteral("增加活检部位时出错:"),
                     QStringLiteral("INSERT INTO 送检标本 (标本编号, 标本名称, 采取部位, 数量, 单位, 档案号) "
                                    "VALUES (?, ?, ?, ?, ?, ?)"),
                     {text(s.number), text(s.name), text(s.part), s.count, text(s.unit), text(accnu)}, error);
}

bool UpdateSpecimen(QSqlDatabase db, int id, const Specimen& s, QString* error) {
    return runLogged(
        db, QStringLiteral("修改活检部位sql:"), QStringLiteral("修改活检部位时出错:"),
        QStringLiteral("UPDATE 送检标本 SET 标本编号 = ?, 采取部位 = ?, 标本名称 = ?, 数量 = ?, 单位 = ? "
                       "WHERE id = ?"),
        {text(s.number), text(s.part), text(s.name), s.count, text(s.unit), id}, error);
}

bool DeleteSpecimen(QSqlDatabase db, int id, QString* error) {
    DayLogWrite(QStringLiteral("删除当前id:") + QString::number(id));
    return runLogged(db, QStringLiteral("删除活检部位sql:"), QStringLiteral("删除活检部位时出错:"),
                     QStringLiteral("DELETE FROM 送检标本 WHERE id = ?"), {id}, error);
}

QList<SpecimenTemplate> ListSpecimenTemplates(QSqlDatabase db, const QString& examType, QString* error) {
    QList<SpecimenTemplate> out;
    DbQuery q(db);
    if (!runLogged(
            q, QStringLiteral("查询送检标本模板sql:"), QStringLiteral("取得模板列表时出错:"),
            QStringLiteral("SELECT id, 采取部位, 标本名称, 数量, 单位 FROM 送检标本模板 WHERE 项目分类 = ? "
                           "ORDER BY id"),
            {text(examType)}, error))
        return out;
    while (q.next()) {
        SpecimenTemplate t;
        // Columns are read by position, so the indexes depend on the order in the SELECT above: 1
        // is the part and 2 the name.
        t.id = q.value(0).toInt();
        t.part = q.value(1).toString();
        t.name = q.value(2).toString();
        // A template stored without a quantity counts as one piece, not as the 0 that toInt would
        // give for NULL.
        t.count = q.value(3).isNull() ? 1 : q.value(3).toInt();
        t.unit = q.value(4).toString();
        out << t;
    }
    return out;
}

bool SaveSpecimenTemplate(QSqlDatabase db, const QString& examType, const QString& part, const QString& name,
                          const QString& unit, QString* error) {
    return runLogged(db, QStringLiteral("保存送检标本模板sql:"), QStringLiteral("保到模板时出错:"),
                     QStringLiteral("INSERT INTO 送检标本模板 (采取部位, 标本名称, 数量, 单位, 项目分类) "
                                    "VALUES (?, ?, 1, ?, ?)"),
                     {text(part), text(name), text(unit), text(examType)}, error);
}

// Deletes by type, name and part and not by id, so the unit plays no role: two templates that
// differ only in unit both go.
bool DeleteSpecimenTemplate(QSqlDatabase db, const QString& examType, const QString& name,
                            const QString& part, QString* error) {
    return runLogged(
        db, QStringLiteral("删除送检标本模板sql:"), QStringLiteral("删除模板时出错:"),
        QStringLiteral("DELETE FROM 送检标本模板 WHERE 项目分类 = ? AND 标本名称 = ? AND 采取部位 = ?"),
        {text(examType), text(name), text(part)}, error);
}

QString ReadSavedSerial(QSqlDatabase db, const QString& accnu, QString* error) {
    DbQuery q(db);
    if (!runLogged(q, QStringLiteral("查询已保存的病理申请单流水号 sql :"),
                   QStringLiteral("查询已保存的病理申请单流水号出错:"),
                   QStringLiteral("SELECT 流水号 FROM 病理申请单当日流水 WHERE 档案号 = ?"), {text(accnu)},
                   error))
        return QString();
    // No row is a normal result: the serial is empty and error stays untouched, which is how
    // FormShow tells "none saved" from a failed read.
    const QString serial = q.next() ? q.value(0).toString().trimmed() : QString();
    DayLogWrite(QStringLiteral("查询到已存的病理申请单号为:") + serial);
    return serial;
}

QString DrawSerial(QSqlDatabase db, const QString& accnu, QString* error) {
    DayLogWrite(QStringLiteral("查询病理申请单自动流水号 sql :Fn_GetBLSQDLiuShuiNo [") + accnu +
                QLatin1Char(']'));
    QString e;
    const QString serial = Fn_GetBLSQDLiuShuiNo(db, accnu, &e).trimmed();
    // Success is judged by the trimmed text alone, so a result of blanks counts as a failure too.
    if (serial.isEmpty()) {
        DayLogWrite(QStringLiteral("查询病理申请单自动流水号出错:") + e);
        if (error)
            *error = e;
    }
    return serial;
}

// Passes the serial on as given, without trimming or a check for empty. It also serves as the
// inner step of StoreSpecimensClosing.
bool StoreSerial(QSqlDatabase db, const QString& serial, const QString& accnu, QString* error) {
    DayLogWrite(QStringLiteral("保存病理申请单流水号 sql :sp_SaveBingLiSQDLiuShuiNO [") + serial +
                QStringLiteral(", ") + accnu + QLatin1Char(']'));
    QString e;
    if (sp_SaveBingLiSQDLiuShuiNO(db, serial, accnu, &e))
        return true;
    DayLogWrite(QStringLiteral("保存病理申请单流水号出错:") + e);
    if (error)
        *error = e;
    return false;
}

// A row with part 胃窦, count 2 and unit 块 gives "胃窦 2 块". An empty part or unit still leaves its
// blank, so the text cannot be split back into fields reliably.
QString SpecimenSummary(const QList<Specimen>& rows) {
    QStringList parts;
    for (const Specimen& s : rows)
        parts << s.part + QLatin1Char(' ') + QString::number(s.count) + QLatin1Char(' ') + s.unit;
    return parts.join(QLatin1Char(' '));
}

// With 0 specimens and a deletion the result is true and the empty summary overwrites the old
// text; with 0 and no deletion it is false.
bool SummaryReplacesBiopsySites(int specimenCount, bool deletedAny) {
    return specimenCount > 0 || deletedAny;
}

bool WriteBiopsySites(QSqlDatabase db, int studyId, const QString& room, const QString& text,
                      QString* error) {
    DayLogWrite(QStringLiteral("写入活检部位:") + QString::number(studyId) + QLatin1Char(' ') + text);
    // Columns and values are parallel lists and must stay the same length. The parameter text
    // hides the helper function of that name here.
    return WriteStudyColumns(db, InHandClaim(studyId, room), {QStringLiteral("活检部位")}, {text}, error);
}

bool StoreSpecimensClosing(QSqlDatabase db, int studyId, const QString& room, const QString& accnu,
                           const QString& serial, bool summary, const QString& text, QString* error) {
    // Without a summary the examination's record is not touched, so no claim is made and the
    // serial is stored alone.
    if (!summary)
        return StoreSerial(db, serial, accnu, error);
    DayLogWrite(QStringLiteral("写入活检部位:") + QString::number(studyId) + QLatin1Char(' ') + text);
    StudyClaim claim = InHandClaim(studyId, room);
    claim.columns << QStringLiteral("活检部位");
    claim.values << text;
    // The serial is stored from inside WriteStudy, through the callback, so that a failure of
    // either part undoes both. Calling StoreSerial before or after it would allow one to be saved
    // without the other.
    return WriteStudy(
        db, claim, [&](QString* e) { return StoreSerial(db, serial, accnu, e); }, error);
}
