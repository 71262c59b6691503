/*
 * Changes examination, queue and pathology rows through parameterised SQL, with values passed by
 * position and failures handed back as text. Most routines are a single statement sent through the
 * run helpers, which end in ExecBound. Taking a capture or write mark and drawing a pathology
 * serial need two dependent steps, so those open a transaction themselves and must not be called
 * inside one already begun on the same connection. Where another room may compete for a row, the
 * condition sits in the UPDATE itself, and the returned row or the affected-row count tells
 * whether it was won.
 */
#include "core/db/routines.h"

#include "core/db/schema.h"
#include "core/examinhand.h"
#include "platform/seams.h"

#include <QSqlError>
#include "core/db/query.h"
#include <QVariantList>

namespace {

// The result is false in every case, so a caller can store the reason and leave in one return
// statement. A null error pointer only drops the text.
bool failWith(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// Used where the caller still needs the query afterwards, to read returned rows or the
// affected-row count.
bool run(DbQuery& q, const QString& sql, const QVariantList& values, QString* error) {
    return ExecBound(q, sql, values, error);
}

// The query lives only for this call, so any result rows are lost. It suits statements where
// success or failure is all that matters.
bool run(QSqlDatabase& db, const QString& sql, const QVariantList& values, QString* error) {
    DbQuery q(db);
    return run(q, sql, values, error);
}

// The day comes from the program's clock through sd::Now(), not from the database server. Its text
// form is the key of the daily serial counter, so the format must stay the same wherever that key
// is written.
QString today() {
    return sd::Now().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Qt binds a null QString as SQL NULL. NULLs do not equal each other in a unique key, so ON
// CONFLICT would miss the existing row and a second one would be added; an empty but non-null text
// does match.
QVariant text(const QString& s) {
    return s.isNull() ? QString(QLatin1String("")) : s;
}

} // namespace

// Binding is by position: the list needs one value for each question mark, in the order of the SQL
// text, and a value used in two places must be listed twice.
bool ExecBound(DbQuery& q, const QString& sql, const QVariantList& values, QString* error) {
    if (!q.prepare(sql))
        return failWith(error, q.lastError().text());
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        return failWith(error, q.lastError().text());
    return true;
}


QString MarkHeldText(const QString& room) {
    return QStringLiteral("要打开的病人正在被") + room + QStringLiteral("编辑,无法打开!");
}

namespace {

// A mark is taken only where no other room holds one: the condition is part of the update, so two
// rooms trying at once cannot both succeed (the second update sees the first one's row).
const char kFreeForRoom[] =
    " AND (LastEditRoom = ? OR LastEditRoom IS NULL OR (coalesce(capReportstatus, 0) <> 1 AND "
    "coalesce(WeriteReportStatus, 0) <> 1))";

// After an update that changed nothing: the room holding the examination, empty when none does
// (the number is unknown, which is no error).
QString holderOf(QSqlDatabase& db, const QString& accnu, const QString& room, QString* error) {
    // LastEditRoom alone does not mean the examination is held, as it stays filled after the marks
    // are cleared; one of the two marks must also be 1. A row with a NULL room fails the <>
    // comparison and is not reported.
    DbQuery q(db);
    if (!run(q,
             QStringLiteral("SELECT LastEditRoom FROM 检查信息 WHERE 档案号 = ? AND LastEditRoom <> ? AND "
                            "(capReportstatus = 1 OR WeriteReportStatus = 1) LIMIT 1"),
             {accnu, room}, error))
        return QString();
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

bool refuseHeld(QSqlDatabase& db, const QString& accnu, const QString& room, QString* error) {
    // An empty holder can mean either that nobody holds the examination or that the lookup failed.
    // The local error text tells the two apart.
    QString e;
    const QString holder = holderOf(db, accnu, room, &e);
    if (!e.isEmpty())
        return failWith(error, e);
    if (holder.isEmpty())
        return true;
    return failWith(error, MarkHeldText(holder));
}

} // namespace

namespace {

// One mark taken by number, in one transaction with the release of the room's same mark on every
// other examination: a room captures into one examination and writes one.
bool takeMarkByNumber(QSqlDatabase& db, const QString& accnu, const QString& room, bool capture,
                      QString* imageDir, QString* error) {
    // The mark is taken first and the room's other marks are released after it, so a refusal
    // leaves the room's earlier mark in place. Whichever step fails, the rollback undoes both.
    QString txError;
    if (!DbBegin(db, &txError))
        return failWith(error, txError);
    DbQuery q(db);
    const QString set = capture ? QStringLiteral("capReportstatus = 1, LastEditRoom = ?, LastEditDate = ?")
                                : QStringLiteral("WeriteReportStatus = 1, LastEditRoom = ?");
    QVariantList values{room};
    if (capture)
        values << DbDateTime(sd::Now());
    // The values must follow the question marks: for capture they are room, time, number, room;
    // for writing they are room, number, room. The last one belongs to kFreeForRoom. For example,
    // a row last edited by room B with capReportstatus 1 is refused to room A, but is free once
    // both marks are 0 or NULL.
    values << accnu << room;
    if (!run(q,
             QStringLiteral("UPDATE 检查信息 SET ") + set + QStringLiteral(" WHERE 档案号 = ?") +
                 QLatin1String(kFreeForRoom) + QStringLiteral(" RETURNING StudyId, ImageDir"),
             values, error)) {
        DbRollback(db);
        return false;
    }
    // RETURNING yields a row only if the update changed one, so this one read shows whether the
    // mark was won and also gives the StudyId needed for the release below.
    const bool taken = q.next();
    const int studyId = taken ? q.value(0).toInt() : -1;
    if (imageDir)
        *imageDir = taken ? q.value(1).toString() : QString();
    // The values are already copied out, so the statement is closed before the same connection
    // runs more SQL or ends the transaction.
    q.finish();
    // No row means either an unknown number or a holder in another room. The transaction is ended
    // first, then refuseHeld looks up which it was: the unknown number gives true, the holder
    // gives false with its name.
    if (!taken) {
        DbRollback(db);
        return refuseHeld(db, accnu, room, error);
    }
    if (!ReleaseOtherMarks(db, room, studyId, capture, !capture, error)) {
        DbRollback(db);
        return false;
    }
    if (!DbCommit(db, &txError)) {
        DbRollback(db);
        return failWith(error, txError);
    }
    return true;
}

} // namespace

bool sp_work_SetCapStatus(QSqlDatabase db, const QString& accnu, const QString& WorkRoome,
                          QString* CurrentCapPath, QString* error) {
    QString path;
    const bool ok = takeMarkByNumber(db, accnu, WorkRoome, true, &path, error);
    // The path is read before the release and the commit, so it may be filled although a later
    // step failed. The caller gets it only on success, and an empty text otherwise.
    if (CurrentCapPath)
        *CurrentCapPath = ok ? path : QString();
    return ok;
}

bool sp_work_SetWriteStatus(QSqlDatabase db, const QString& accnu, const QString& WorkRoome, QString* error) {
    return takeMarkByNumber(db, accnu, WorkRoome, false, nullptr, error);
}

bool sp_cleareCapAndWriteStatus(QSqlDatabase db, const QString& RoomName, QString* error) {
    // Only the marks are reset; LastEditRoom keeps the room's name. The second condition leaves
    // out rows whose marks are both 0 or NULL already, so they are not rewritten.
    return run(db,
               QStringLiteral(
                   "UPDATE 检查信息 SET capReportstatus = 0, WeriteReportStatus = 0 WHERE LastEditRoom = ? "
                   "AND (coalesce(capReportstatus, 0) <> 0 OR coalesce(WeriteReportStatus, 0) <> 0)"),
               {RoomName}, error);
}

bool sp_changePateintSource(QSqlDatabase db, int studyid, const QString& source, QString* error) {
    return run(db, QStringLiteral("UPDATE 检查信息 SET 病人来源 = ? WHERE StudyId = ?"), {source, studyid},
               error);
}

bool sp_CreateSelfSqd(QSqlDatabase db, const QString& itemId, const QString& HisPid, const QString& accnu,
                      const QString& hbSqdId, QString* error) {
    // One statement: two saves of the same examination at once end with one row.
    return run(
        db,
        QStringLiteral(
            "INSERT INTO Inteface_item (accnu, studyid, itemid, hbSQDid, itemname, feetag, displayindex, "
            "smoney) "
            "VALUES (?, ?, ?, ?, coalesce((SELECT 脏器 FROM 脏器列表 WHERE icode = ? ORDER BY id LIMIT 1), "
            "?), "
            "'false', coalesce((SELECT DisPlayIndex FROM 脏器列表 WHERE icode = ? ORDER BY id LIMIT 1), 0), "
            "coalesce((SELECT 费用 FROM 脏器列表 WHERE icode = ? ORDER BY id LIMIT 1), 0)) "
            "ON CONFLICT (studyid, itemid, hbSQDid) DO UPDATE SET accnu = excluded.accnu"),
        {text(accnu), text(HisPid), text(itemId), text(hbSqdId), text(itemId), text(itemId), text(itemId),
         text(itemId)},
        error);
}

bool sp_ExamLog(QSqlDatabase db, const ExamLogEntry& e, QString* error) {
    // A plain insert with no conflict clause: saving the same examination twice leaves two log
    // rows.
    return run(db,
               QStringLiteral(
                   "INSERT INTO 检查日志 (记录时间, Accnu, pName, pAge, pSex, pExamDate, pExamSuoJian, "
                   "pExamJieLun, pExamJianYi, pExamDoctor, pReportDoctor, patientID, StudyID, SubImgPath) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {DbDateTime(sd::Now()), e.Accnu, e.pName, e.pAge, e.pSex, DbDateTime(e.pExamDate),
                e.pExamSuoJian, e.pExamJieLun, e.pExamJianYi, e.pExamDoctor, e.pReportDoctor, e.patientID,
                e.StudyID, e.SubImgPath},
               error);
}

bool sp_Queue_Change_PaiDuiStatus(QSqlDatabase db, const QString& st, int zdid, QString* error,
                                  int roomId) {
    // Every other state is written without a condition, whatever the entry's present state is.
    if (st != QStringLiteral("受理"))
        return run(db, QStringLiteral("UPDATE Queue_ZiDuiLie SET PDStatite = ? WHERE zdlid = ?"), {st, zdid},
                   error);
    // Accepting takes the entry for one room, in the one statement: a second room's acceptance, a
    // list that still shows an entry deleted or paused since, or an entry another room is calling
    // changes no row.
    DbQuery q(db);
    // With roomId 3, a waiting entry with hjstate 1 and lastRoomId 5 is refused, while lastRoomId
    // 3, 0 or NULL is accepted. When hjstate is not 1, lastRoomId does not matter.
    if (!run(q,
             QStringLiteral("UPDATE Queue_ZiDuiLie SET PDStatite = ?, LastEditDate = ? WHERE zdlid = ? "
                            "AND PDStatite = ? "
                            "AND NOT (coalesce(hjstate, 0) = 1 AND coalesce(lastRoomId, 0) NOT IN (0, ?))"),
             {st, DbDateTime(sd::Now()), zdid, QStringLiteral("排队中"), roomId}, error))
        return false;
    // The statement succeeds even when its condition matches nothing, so the affected-row count is
    // the only sign that the entry was not taken.
    if (q.numRowsAffected() == 0)
        return failWith(error, QStringLiteral("该病人已被受理或已不在排队中"));
    return true;
}

bool sp_queue_ChangYouXianJI(QSqlDatabase db, const QString& Yxstr, int tdlid, QString* error) {
    // Only the first dash splits the name: "A-B-C" gives "B-C". Without a dash both lookups use
    // the same text.
    const QString shortName = Yxstr.contains(QLatin1Char('-')) ? Yxstr.section(QLatin1Char('-'), 1) : Yxstr;
    DbQuery q(db);
    // The full name first, then the part after the first "-" (the name the caller checked).
    if (!run(q,
             QStringLiteral(
                 "UPDATE Queue_ZiDuiLie SET yxid = coalesce("
                 "(SELECT yxid FROM Queue_YouXianJi WHERE yxjName = ? ORDER BY yxid LIMIT 1), "
                 "(SELECT yxid FROM Queue_YouXianJi WHERE yxjName = ? ORDER BY yxid LIMIT 1)) "
                 "WHERE zdlid = ? AND EXISTS (SELECT 1 FROM Queue_YouXianJi WHERE yxjName IN (?, ?))"),
             {Yxstr, shortName, tdlid, Yxstr, shortName}, error))
        return false;
    // The EXISTS condition keeps yxid from being set to NULL when neither name is known, and then
    // no row changes. An unknown tdlid gives the same zero count, so the names are looked up again
    // and the error is set only when they are what is missing.
    if (q.numRowsAffected() == 0) {
        DbQuery c(db);
        c.prepare(QStringLiteral("SELECT 1 FROM Queue_YouXianJi WHERE yxjName IN (?, ?)"));
        c.addBindValue(Yxstr);
        c.addBindValue(shortName);
        if (c.exec() && !c.next())
            return failWith(error, QStringLiteral("优先级名不存在"));
    }
    return true;
}

bool sp_ChangeReportState(QSqlDatabase db, int StudyID, int state, int, int, QString* error) {
    // Any state other than 0 counts as a printing, so a repeated call raises the count again: NULL
    // becomes 1, and 2 becomes 3.
    if (state != 0)
        return run(db,
                   QStringLiteral(
                       "UPDATE 检查信息 SET ReportState = 1, PrintedCount = coalesce(PrintedCount, 0) + 1 "
                       "WHERE StudyId = ?"),
                   {StudyID}, error);
    // PrintedCount is left as it is, so the number of earlier printings survives the reset.
    return run(db, QStringLiteral("UPDATE 检查信息 SET ReportState = 0 WHERE StudyId = ?"), {StudyID}, error);
}

bool sp_Submit_BLSQD(QSqlDatabase db, const PathologyRequisition& r, QString* error) {
    // Columns, question marks and values are matched by position alone. A new field has to be
    // added at the same place in all three lists.
    return run(
        db,
        QStringLiteral(
            "INSERT INTO 病理申请单 (sAccnu, Name, Sex, Age, AgeUnit, MenZhenHao, ZhuYuanHao, TiJIanHao, "
            "BingQu, BedNum, LinChuangKeShi, LinChuangKeShiCode, SongJianKeShi, SongJianKeShiCode, "
            "SongJianDoctor, SongJianDoctorCode, BiaoBenName, BiaoBenCont, SongJianDate, SongJianTag, "
            "Itemid, LinChuangZhenDuan) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?)"),
        {r.sAccnu,
         r.Name,
         r.Sex,
         r.Age,
         r.AgeUnit,
         r.MenZhenHao,
         r.ZhuYuanHao,
         r.TiJIanHao,
         r.BingQu,
         r.BedNum,
         r.LinChuangKeShi,
         r.LinChuangKeShiCode,
         r.SongJianKeShi,
         r.SongJianKeShiCode,
         r.SongJianDoctor,
         r.SongJianDoctorCode,
         r.BiaoBenName,
         r.BiaoBenCont,
         DbDateTime(r.SongJianDate),
         r.SongJianTag,
         r.Itemid,
         r.LinChuangZhenDuan},
        error);
}

QString Fn_GetBLSQDLiuShuiNo(QSqlDatabase db, const QString& accnu, QString* error) {
    QString txError;
    if (!DbBegin(db, &txError)) {
        failWith(error, txError);
        return QString();
    }
    // Read once and used for both statements, so the counter and the saved serial carry the same
    // date even if midnight passes between them.
    const QString day = today();
    DbQuery q(db);
    // The counter row of the day is created or increased in one statement, which PostgreSQL
    // serialises on the row and SQLite under its write lock.
    bool ok =
        run(q,
            QStringLiteral("INSERT INTO 病理流水计数 (流水日期, lastNo) VALUES (?, 1) ON CONFLICT (流水日期) "
                           "DO UPDATE SET lastNo = 病理流水计数.lastNo + 1 RETURNING lastNo"),
            {day}, error) &&
        q.next();
    // The first draw of a day inserts 1 and returns "1"; the next raises the row to 2 and returns
    // "2".
    const QString serial = ok ? QString::number(q.value(0).toInt()) : QString();
    q.finish();
    // An examination has one row here: drawing again replaces its serial and date, while the day's
    // counter still moves on.
    ok = ok &&
         run(db,
             QStringLiteral(
                 "INSERT INTO 病理申请单当日流水 (档案号, 流水号, 流水日期) VALUES (?, ?, ?) "
                 "ON CONFLICT (档案号) DO UPDATE SET 流水号 = excluded.流水号, 流水日期 = excluded.流水日期"),
             {accnu, serial, day}, error);
    // If ok is still true here, it was the commit that failed and its text has yet to be passed
    // on; otherwise error belongs to the earlier step. The rollback also takes back the counter's
    // increase, so the number can be drawn again.
    if (!ok || !DbCommit(db, &txError)) {
        if (ok)
            failWith(error, txError);
        DbRollback(db);
        return QString();
    }
    return serial;
}

bool sp_SaveBingLiSQDLiuShuiNO(QSqlDatabase db, const QString& serial, const QString& accnu, QString* error) {
    // Unlike the drawing of a serial, a conflict here replaces only the number: an existing row
    // keeps its 流水日期, and today's date is used only for a new row. The daily counter is not
    // touched.
    return run(db,
               QStringLiteral("INSERT INTO 病理申请单当日流水 (档案号, 流水号, 流水日期) VALUES (?, ?, ?) "
                              "ON CONFLICT (档案号) DO UPDATE SET 流水号 = excluded.流水号"),
               {accnu, serial.trimmed(), today()}, error);
}
