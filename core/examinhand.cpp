#include "core/examinhand.h"

#include "core/db/routines.h"
#include "core/db/schema.h"
#include "platform/seams.h"

#include <QSqlError>
#include <QSqlQuery>

ExamHolder& ExamInHand() {
    static ExamHolder h;
    return h;
}

ExamHolder& CaptureExam() {
    static ExamHolder h;
    return h;
}

void ResetExamHolders() {
    ExamInHand() = ExamHolder();
    CaptureExam() = ExamHolder();
}

QString StaleSaveText(const QString& holderRoom) {
    return holderRoom.isEmpty()
               ? QStringLiteral("病例已被其他诊室修改或已不再由本诊室打开，本次保存未写入，请重新打开病例后再保存。")
               : QStringLiteral("病例正在被") + holderRoom +
                     QStringLiteral("编辑，本次保存未写入，所填内容仍保留在窗口中。");
}

namespace {

bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// The row is free for room: no other room holds either mark on it.
const char kFree[] = " AND (LastEditRoom = ? OR LastEditRoom IS NULL OR (coalesce(capReportstatus, 0) <> 1 AND "
                     "coalesce(WeriteReportStatus, 0) <> 1))";

} // namespace

QString StudyHolderRoom(QSqlDatabase db, int studyId, QString* error) {
    QSqlQuery q(db);
    if (!ExecBound(q,
                   QStringLiteral("SELECT LastEditRoom FROM 检查信息 WHERE StudyId = ? AND "
                                  "(capReportstatus = 1 OR WeriteReportStatus = 1)"),
                   {studyId}, error))
        return QString();
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

int StudyIdOfAccession(QSqlDatabase db, const QString& accnu, QString* error) {
    QSqlQuery q(db);
    if (accnu.trimmed().isEmpty() ||
        !ExecBound(q, QStringLiteral("SELECT StudyId FROM 检查信息 WHERE 档案号 = ? ORDER BY StudyId LIMIT 1"),
                   {accnu.trimmed()}, error))
        return -1;
    return q.next() ? q.value(0).toInt() : -1;
}

bool TakeStudyMarks(QSqlDatabase db, int studyId, const QString& room, bool capture, bool write,
                    HeldExam* held, QString* error) {
    if (studyId < 0)
        return fail(error, QStringLiteral("没有找到要打开的病例。"));
    if (!db.transaction())
        return fail(error, db.lastError().text());
    auto rollback = [&](const QString& text) {
        db.rollback();
        return fail(error, text);
    };
    QString marks;
    if (capture)
        marks += QStringLiteral(", capReportstatus = 1");
    if (write)
        marks += QStringLiteral(", WeriteReportStatus = 1");
    QSqlQuery q(db);
    QString e;
    if (!ExecBound(q,
                   QStringLiteral("UPDATE 检查信息 SET LastEditRoom = ?, LastEditDate = ?") + marks +
                       QStringLiteral(" WHERE StudyId = ?") + QLatin1String(kFree) +
                       QStringLiteral(" RETURNING 档案号, ImageDir, 站点标识, coalesce(capReportstatus, 0), "
                                      "coalesce(WeriteReportStatus, 0), coalesce(RowVersion, 0)"),
                   {room, DbDateTime(sd::Now()), studyId, room}, &e))
        return rollback(e);
    HeldExam h;
    const bool taken = q.next();
    if (taken) {
        h.StudyId = studyId;
        h.Accession = q.value(0).toString().trimmed();
        h.Folder = q.value(1).toString().trimmed();
        h.Site = q.value(2).toString().trimmed();
        h.CaptureMark = q.value(3).toInt() == 1;
        h.WriteMark = q.value(4).toInt() == 1;
        h.Version = q.value(5).toLongLong();
    }
    q.finish();
    if (!taken) {
        QSqlQuery c(db);
        if (!ExecBound(c, QStringLiteral("SELECT LastEditRoom FROM 检查信息 WHERE StudyId = ?"), {studyId}, &e))
            return rollback(e);
        const bool exists = c.next();
        const QString holder = exists ? c.value(0).toString().trimmed() : QString();
        c.finish();
        return rollback(exists ? MarkHeldText(holder) : QStringLiteral("没有找到要打开的病例。"));
    }
    // The room captures into one examination: its other capture marks go in the same transaction.
    if (capture && !ExecBound(q,
                              QStringLiteral("UPDATE 检查信息 SET capReportstatus = 0 WHERE LastEditRoom = ? AND "
                                             "capReportstatus = 1 AND StudyId <> ?"),
                              {room, studyId}, &e))
        return rollback(e);
    if (!db.commit())
        return rollback(db.lastError().text());
    if (held)
        *held = h;
    return true;
}

bool ClaimStudyRowForSave(QSqlDatabase db, int studyId, const QString& room, qint64 version,
                          qint64* newVersion, QString* error) {
    QSqlQuery q(db);
    if (!ExecBound(q,
                   QStringLiteral("UPDATE 检查信息 SET RowVersion = coalesce(RowVersion, 0) + 1 WHERE StudyId = ? "
                                  "AND LastEditRoom = ? AND coalesce(RowVersion, 0) = ? RETURNING RowVersion"),
                   {studyId, room, version}, error))
        return false;
    const bool claimed = q.next();
    const qint64 v = claimed ? q.value(0).toLongLong() : 0;
    q.finish();
    if (!claimed) {
        QString e;
        const QString holder = StudyHolderRoom(db, studyId, &e);
        return fail(error, StaleSaveText(holder == room ? QString() : holder));
    }
    if (newVersion)
        *newVersion = v;
    return true;
}
