/*
 * Tracks which examinations this room works on, both in memory and as marks on rows of 检查信息, and
 * makes a data write depend on the two agreeing. TakeStudyMarks marks a row and fills a HeldExam
 * for a holder; changes of the examination in hand go out through ExamInHandChanges. For a save,
 * the holder's StudyId and version become a StudyClaim, claimCondition turns that into SQL, and
 * ClaimStudyRow updates the row under it inside WriteStudy's transaction. When no row matches,
 * claimRefusal reads the row to word the reason. After the commit WriteStudy passes the new
 * version to the holders, ready for the next claim.
 */
#include "core/examinhand.h"

#include "core/db/routines.h"
#include "core/db/schema.h"
#include "platform/seams.h"

#include <QSqlError>
#include "core/db/query.h"
#include <memory>

ExamHolder& ExamInHand() {
    static ExamHolder h;
    return h;
}

ExamHolder& CaptureExam() {
    static ExamHolder h;
    return h;
}

// Release comes first so that listeners hear of the change while the holder is still in use.
// Assigning a fresh holder then also sets the count of running openings to zero, which Release
// leaves alone.
void ResetExamHolders() {
    ExamInHand().Release();
    ExamInHand() = ExamHolder();
    CaptureExam() = ExamHolder();
}

void ExamHolder::Hold(const HeldExam& exam) {
    // The old id is saved and m_held replaced before the signal goes out, so a slot that reads
    // ExamInHand() already sees the new examination. Holding the same StudyId again, for instance
    // with fresher fields, emits nothing, and the capture holder is silent.
    const int previous = m_held.StudyId;
    m_held = exam;
    if (this == &ExamInHand() && previous != exam.StudyId)
        Q_EMIT ExamInHandChanges().changed(previous, exam.StudyId);
}

void ExamHolder::SetAccession(const QString& accession) {
    // The old number is copied first because the signal carries both numbers. Nothing is emitted
    // when the holder is empty or the number is the same.
    const QString from = m_held.Accession;
    m_held.Accession = accession;
    if (this == &ExamInHand() && !m_held.IsEmpty() && from != accession)
        Q_EMIT ExamInHandChanges().renumbered(m_held.StudyId, from, accession);
}

void ExamHolder::Release() {
    // Releasing an empty holder emits nothing, since previous is then -1. m_opening is not
    // touched, so an opening may release the old examination and still count as running.
    const int previous = m_held.StudyId;
    m_held = HeldExam();
    if (this == &ExamInHand() && previous >= 0)
        Q_EMIT ExamInHandChanges().changed(previous, -1);
}

ExamInHandNotifier& ExamInHandChanges() {
    static ExamInHandNotifier n;
    return n;
}

// Copies the fields, so the binding keeps its values when the holder later moves on, is renumbered
// or gets a new version.
BoundStudy BindToExamInHand() {
    BoundStudy b;
    const HeldExam& h = ExamInHand().Held();
    if (h.IsEmpty())
        return b;
    b.StudyId = h.StudyId;
    b.Accession = h.Accession;
    b.PatientName = h.PatientName;
    b.Folder = h.Folder;
    b.Version = h.Version;
    return b;
}

// A blank name gives (无姓名), and a blank number drops the brackets: name "X" with number "12" gives
// "X（12）", without a number just "X".
static QString PatientLabel(const QString& name, const QString& accession) {
    QString s = name.trimmed().isEmpty() ? QStringLiteral("(无姓名)") : name.trimmed();
    if (!accession.trimmed().isEmpty())
        s += QStringLiteral("（") + accession.trimmed() + QStringLiteral("）");
    return s;
}

QString BoundStudyLabel(const BoundStudy& bound) {
    return PatientLabel(bound.PatientName, bound.Accession);
}

QString BoundStudyGoneText(const BoundStudy& bound) {
    QString text = QStringLiteral("本窗口是为病人") + PatientLabel(bound.PatientName, bound.Accession) +
                   QStringLiteral("打开的");
    const HeldExam& now = ExamInHand().Held();
    // Opening is asked first because the holder may be empty or still hold the old examination
    // while an opening runs, and either of the other texts would then mislead.
    if (ExamInHand().Opening())
        text += QStringLiteral("，正在打开另一病例");
    else if (now.IsEmpty())
        text += QStringLiteral("，该病例已不是当前打开的病例");
    else
        text += QStringLiteral("，当前打开的已是病人") + PatientLabel(now.PatientName, now.Accession);
    return text + QStringLiteral("，本次操作未执行。");
}

bool BoundStudyStands(const BoundStudy& bound, QString* refusal) {
    // An opening refuses even the examination that is still held. An empty binding gets the
    // general text, as it has no patient to name.
    if (!bound.IsEmpty() && ExamInHand().Holds(bound.StudyId) && !ExamInHand().Opening())
        return true;
    if (refusal)
        *refusal = bound.IsEmpty() ? QString(kNotInHandText) : BoundStudyGoneText(bound);
    return false;
}

void WhenExamInHandLeaves(QObject* context, int studyId, std::function<void()> leave) {
    // The slot must disconnect itself, but its connection exists only once connect has returned.
    // The shared pointer is captured empty and filled by the assignment, so the slot finds the
    // connection in it when it runs.
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = QObject::connect(&ExamInHandChanges(), &ExamInHandNotifier::changed, context,
                             [conn, studyId, leave = std::move(leave)](int, int now) {
                                 // With studyId 7, changed(-1, 7) is passed over and the
                                 // connection stays, while changed(7, 9) and changed(7, -1) go on
                                 // to leave.
                                 if (now == studyId)
                                     return;
                                 // Disconnected before the call, so a leave that itself changes
                                 // the examination in hand does not run a second time.
                                 QObject::disconnect(*conn);
                                 leave();
                             });
}

QString StaleSaveText(const QString& holderRoom) {
    return holderRoom.isEmpty()
               ? QStringLiteral("病例已被其他诊室修改或已不再由本诊室打开，本次保存未写入，请重新打开病例后再保存。")
               : QStringLiteral("病例正在被") + holderRoom +
                     QStringLiteral("编辑，本次保存未写入，所填内容仍保留在窗口中。");
}

namespace {

// Returns false in every case, so a caller can set the text and leave in one statement; error may
// be null.
bool fail(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// The row is free for room: no other room holds either mark on it.
const char kFree[] = " AND (LastEditRoom = ? OR LastEditRoom IS NULL OR (coalesce(capReportstatus, 0) <> 1 AND "
                     "coalesce(WeriteReportStatus, 0) <> 1))";

} // namespace

// An empty result can mean no mark, no row or a failed query. A caller that must tell a failure
// apart passes error and looks at it, as ReleaseStudyMarks does.
QString StudyHolderRoom(QSqlDatabase db, int studyId, QString* error) {
    DbQuery q(db);
    if (!ExecBound(q,
                   QStringLiteral("SELECT LastEditRoom FROM 检查信息 WHERE StudyId = ? AND "
                                  "(capReportstatus = 1 OR WeriteReportStatus = 1)"),
                   {studyId}, error))
        return QString();
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

// A blank number gives -1 without a query and without an error text. If several rows carry the
// number, the lowest StudyId is taken.
int StudyIdOfAccession(QSqlDatabase db, const QString& accnu, QString* error) {
    DbQuery q(db);
    if (accnu.trimmed().isEmpty() ||
        !ExecBound(q, QStringLiteral("SELECT StudyId FROM 检查信息 WHERE 档案号 = ? ORDER BY StudyId LIMIT 1"),
                   {accnu.trimmed()}, error))
        return -1;
    return q.next() ? q.value(0).toInt() : -1;
}

bool ReleaseOtherMarks(QSqlDatabase db, const QString& room, int keptStudyId, bool capture, bool write,
                       QString* error) {
    DbQuery q(db);
    // Each mark has its own update, since one row may carry the capture mark and another the write
    // mark. LastEditRoom stays as it is; a row with neither mark at 1 counts as free whatever room
    // it names.
    if (capture &&
        !ExecBound(q,
                   QStringLiteral("UPDATE 检查信息 SET capReportstatus = 0 WHERE LastEditRoom = ? AND "
                                  "capReportstatus = 1 AND StudyId <> ?"),
                   {room, keptStudyId}, error))
        return false;
    return !write ||
           ExecBound(q,
                     QStringLiteral("UPDATE 检查信息 SET WeriteReportStatus = 0 WHERE LastEditRoom = ? AND "
                                    "WeriteReportStatus = 1 AND StudyId <> ?"),
                     {room, keptStudyId}, error);
}

bool TakeStudyMarks(QSqlDatabase db, int studyId, const QString& room, bool capture, bool write,
                    HeldExam* held, QString* error) {
    // Refused before the transaction begins, so there is nothing to roll back.
    if (studyId < 0)
        return fail(error, QStringLiteral("没有找到要打开的病例。"));
    QString txError;
    if (!DbBegin(db, &txError))
        return fail(error, txError);
    auto rollback = [&](const QString& text) {
        DbRollback(db);
        return fail(error, text);
    };
    // Only the marks asked for are set. One that is not asked for keeps its value, and RETURNING
    // reports both as they stand after the update.
    QString marks;
    if (capture)
        marks += QStringLiteral(", capReportstatus = 1");
    if (write)
        marks += QStringLiteral(", WeriteReportStatus = 1");
    DbQuery q(db);
    QString e;
    // The room is bound twice: first as the new LastEditRoom, last for the comparison in kFree,
    // which sees the row's old value. RowVersion is read but not raised, because taking a mark
    // changes no data that a save would compare.
    if (!ExecBound(q,
                   QStringLiteral("UPDATE 检查信息 SET LastEditRoom = ?, LastEditDate = ?") + marks +
                       QStringLiteral(" WHERE StudyId = ?") + QLatin1String(kFree) +
                       QStringLiteral(" RETURNING 档案号, ImageDir, 站点标识, coalesce(capReportstatus, 0), "
                                      "coalesce(WeriteReportStatus, 0), coalesce(RowVersion, 0)"),
                   {room, DbDateTime(sd::Now()), studyId, room}, &e))
        return rollback(e);
    // Filled from the RETURNING columns in their order. PatientName and NumberPrefix are not among
    // them and stay empty here.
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
        // No updated row means either that another room holds it or that it does not exist; this
        // lookup tells the two apart for the message.
        DbQuery c(db);
        if (!ExecBound(c, QStringLiteral("SELECT LastEditRoom FROM 检查信息 WHERE StudyId = ?"), {studyId}, &e))
            return rollback(e);
        const bool exists = c.next();
        const QString holder = exists ? c.value(0).toString().trimmed() : QString();
        c.finish();
        return rollback(exists ? MarkHeldText(holder) : QStringLiteral("没有找到要打开的病例。"));
    }
    // The room captures into one examination and writes one, the examination in hand: the marks it
    // held elsewhere go in the same transaction, so another room may open them at once.
    if (!ReleaseOtherMarks(db, room, studyId, capture, write, &e))
        return rollback(e);
    if (!DbCommit(db, &txError))
        return rollback(txError);
    // The caller's struct is written only after the commit, so a failed call leaves it unchanged.
    if (held)
        *held = h;
    return true;
}

bool ReleaseStudyMarks(QSqlDatabase db, int studyId, const QString& room, bool capture, QString* error) {
    DbQuery q(db);
    const QString marks = capture ? QStringLiteral("capReportstatus = 0, WeriteReportStatus = 0")
                                  : QStringLiteral("WeriteReportStatus = 0");
    // The update also matches a free row whose marks are already 0, so clearing twice succeeds.
    if (!ExecBound(q,
                   QStringLiteral("UPDATE 检查信息 SET ") + marks + QStringLiteral(" WHERE StudyId = ?") +
                       QLatin1String(kFree),
                   {studyId, room}, error))
        return false;
    if (q.numRowsAffected() > 0)
        return true;
    // No row matched: it is gone or another room holds it. A local error text is needed because
    // StudyHolderRoom returns an empty string both for no holder and for a failed query.
    QString e;
    const QString holder = StudyHolderRoom(db, studyId, &e);
    if (!e.isEmpty())
        return fail(error, e);
    // Gone, or nothing to clear: either way this room holds nothing there.
    return holder.isEmpty() || holder == room || fail(error, MarkHeldText(holder));
}

// When the holder has moved on, the claim carries a refusal and its version stays -1.
// StudyClaimStands, ClaimStudyRow and WriteStudy return that refusal before they touch the
// database.
StudyClaim InHandClaim(int studyId, const QString& room, const ExamHolder& holder) {
    StudyClaim c;
    c.studyId = studyId;
    c.room = room;
    c.held = true;
    if (!holder.Holds(studyId))
        c.refusal = kNotInHandText;
    else
        c.version = holder.Held().Version;
    return c;
}

StudyClaim RowClaim(int studyId, const QString& room, qint64 loadedVersion) {
    // The examination in hand is asked before the capture examination, and the first holder with
    // this id decides. If it holds version 5 and the window loaded 4, the claim is refused; a
    // loadedVersion of -1 skips that comparison.
    for (const ExamHolder* h : {&ExamInHand(), &CaptureExam()})
        if (h->Holds(studyId)) {
            StudyClaim c = InHandClaim(studyId, room, *h);
            // The window's copy is older than the one this room holds.
            if (loadedVersion >= 0 && loadedVersion != c.version)
                c.refusal = StaleSaveText(QString());
            return c;
        }
    // Neither holder has the row, so the claim is a free one: held stays false, and the version is
    // checked only when the caller loaded one.
    StudyClaim c;
    c.studyId = studyId;
    c.room = room;
    c.version = loadedVersion;
    return c;
}

namespace {

// The claim as a condition on 检查信息, with its values in order.
QString claimCondition(const StudyClaim& c, QVariantList* values) {
    *values = {c.studyId, c.room};
    // A held claim needs LastEditRoom to be this room whatever the marks say; a free claim also
    // passes on a row that no room has marked.
    QString sql = c.held ? QStringLiteral(" WHERE StudyId = ? AND LastEditRoom = ?")
                         : QStringLiteral(" WHERE StudyId = ? AND (coalesce(LastEditRoom, '') = ? OR "
                                          "(coalesce(capReportstatus, 0) <> 1 AND "
                                          "coalesce(WeriteReportStatus, 0) <> 1))");
    // The values must follow the placeholders: studyId, room, then the version if it is compared.
    // A null RowVersion counts as 0, so a row never saved through a claim matches a loaded version
    // of 0.
    if (c.held || c.version >= 0) {
        sql += QStringLiteral(" AND coalesce(RowVersion, 0) = ?");
        *values << c.version;
    }
    return sql;
}

// Why the claim does not hold on the row as it is now.
QString claimRefusal(QSqlDatabase db, const StudyClaim& c) {
    // Reads the row without the claim's condition to see which part failed. If this read fails as
    // well, the database's text becomes the reason.
    DbQuery q(db);
    QString e;
    if (!ExecBound(q,
                   QStringLiteral("SELECT LastEditRoom, coalesce(capReportstatus, 0), "
                                  "coalesce(WeriteReportStatus, 0) FROM 检查信息 WHERE StudyId = ?"),
                   {c.studyId}, &e))
        return e;
    if (!q.next())
        return QStringLiteral("检查记录不存在: ") + QString::number(c.studyId);
    const QString room = q.value(0).toString().trimmed();
    const bool marked = q.value(1).toInt() == 1 || q.value(2).toInt() == 1;
    // A room name counts only while a mark is set and the room is not this one; otherwise
    // LastEditRoom is just the last editor. With no other holder the reason falls to
    // StaleSaveText, the row having changed or been let go.
    const QString other = marked && room != c.room ? room : QString();
    if (!c.held && !other.isEmpty())
        return MarkHeldText(other);
    return StaleSaveText(other);
}

} // namespace

// Uses the same condition as the write but reserves nothing. The row may change right after, so
// WriteStudy still makes its own check.
bool StudyClaimStands(QSqlDatabase db, const StudyClaim& claim, QString* error) {
    if (!claim.refusal.isEmpty())
        return fail(error, claim.refusal);
    QVariantList values;
    const QString where = claimCondition(claim, &values);
    DbQuery q(db);
    QString e;
    if (!ExecBound(q, QStringLiteral("SELECT 1 FROM 检查信息") + where, values, &e))
        return fail(error, e);
    const bool stands = q.next();
    q.finish();
    return stands || fail(error, claimRefusal(db, claim));
}

bool InHandHoldLost(QSqlDatabase db, const QString& room, QString* why) {
    const ExamHolder& hand = ExamInHand();
    if (hand.Held().IsEmpty())
        return false;
    // The id comes from the holder itself, so this claim never carries a refusal and the answer
    // rests on the row alone.
    const StudyClaim claim = InHandClaim(hand.StudyId(), room, hand);
    QVariantList values;
    const QString where = claimCondition(claim, &values);
    DbQuery q(db);
    QString e;
    if (!ExecBound(q, QStringLiteral("SELECT 1 FROM 检查信息") + where, values, &e))
        return false;
    const bool stands = q.next();
    q.finish();
    if (stands)
        return false;
    if (why)
        *why = claimRefusal(db, claim);
    return true;
}

bool ClaimStudyRow(QSqlDatabase db, const StudyClaim& claim, qint64* newVersion, QString* error,
                   bool* refused) {
    if (refused)
        *refused = !claim.refusal.isEmpty();
    if (!claim.refusal.isEmpty())
        return fail(error, claim.refusal);
    // Unequal lists would shift the bound values against the placeholders and put them into the
    // wrong columns.
    if (claim.columns.size() != claim.values.size())
        return fail(error, QStringLiteral("写入病例的字段与取值数目不符"));
    // The assignments come before the condition, and so do their values: two columns bind as value
    // 1, value 2, studyId, room, version. Once a writer has raised version 4 to 5, a second claim
    // on 4 matches no row.
    QString sets = QStringLiteral("RowVersion = coalesce(RowVersion, 0) + 1");
    for (const QString& c : claim.columns)
        sets += QStringLiteral(", ") + SqlName(c) + QStringLiteral(" = ?");
    QVariantList values;
    const QString where = claimCondition(claim, &values);
    DbQuery q(db);
    if (!ExecBound(q,
                   QStringLiteral("UPDATE 检查信息 SET ") + sets + where + QStringLiteral(" RETURNING RowVersion"),
                   QVariantList(claim.values) << values, error))
        return false;
    const bool claimed = q.next();
    const qint64 v = claimed ? q.value(0).toLongLong() : 0;
    q.finish();
    // The statement ran but matched nothing, which is a refusal; a statement that failed has
    // already returned with refused left false.
    if (!claimed) {
        if (refused)
            *refused = true;
        return fail(error, claimRefusal(db, claim));
    }
    if (newVersion)
        *newVersion = v;
    return true;
}

bool WriteStudy(QSqlDatabase db, const StudyClaim& claim, const std::function<bool(QString*)>& write,
                QString* error, qint64* newVersion, bool* refused) {
    if (refused)
        *refused = !claim.refusal.isEmpty();
    if (!claim.refusal.isEmpty())
        return fail(error, claim.refusal);
    QString e;
    // The connection is restored before the transaction begins, as one lost inside it would take
    // the earlier statements with it.
    if (!EnsureDbConnection(db, &e))
        return fail(error, e);
    QString txError;
    if (!DbBegin(db, &txError))
        return fail(error, txError);
    qint64 version = 0;
    // The claim runs first, so write is called only on a row that has passed. If write then fails,
    // the rollback also undoes the version bump, and refused stays false.
    if (!ClaimStudyRow(db, claim, &version, &e, refused) || (write && !write(&e))) {
        DbRollback(db);
        return fail(error, e.isEmpty() ? QStringLiteral("写入病例失败") : e);
    }
    if (!DbCommit(db, &txError)) {
        e = txError;
        DbRollback(db);
        return fail(error, e);
    }
    // Done only after the commit. A holder moved to a version that was rolled back would have its
    // next save refused. Both holders are checked, since they may hold the same examination.
    for (ExamHolder* h : {&ExamInHand(), &CaptureExam()})
        if (h->Holds(claim.studyId))
            h->SetVersion(version);
    if (newVersion)
        *newVersion = version;
    return true;
}

bool WriteStudyColumns(QSqlDatabase db, const StudyClaim& claim, const QStringList& columns,
                       const QVariantList& values, QString* error, qint64* newVersion) {
    // The columns go with the claim: one statement.
    StudyClaim withColumns = claim;
    // Added after any columns the claim already carries. With no write function, the claiming
    // update is the whole write.
    withColumns.columns << columns;
    withColumns.values << values;
    return WriteStudy(db, withColumns, nullptr, error, newVersion);
}

bool ReadStudyColumns(QSqlDatabase db, int studyId, const QStringList& columns, QVariantList* values,
                      qint64* version, QString* error) {
    QStringList names;
    for (const QString& c : columns)
        names << SqlName(c);
    // The version goes last, so it sits at index columns.size(): with two columns the values are 0
    // and 1 and the version is 2.
    names << QStringLiteral("coalesce(RowVersion, 0)");
    DbQuery q(db);
    if (!ExecBound(q,
                   QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) +
                       QStringLiteral(" FROM 检查信息 WHERE StudyId = ?"),
                   {studyId}, error))
        return false;
    if (!q.next())
        return fail(error, QStringLiteral("检查记录不存在: ") + QString::number(studyId));
    // Cleared only once the row is found, so a failed read leaves the caller's list as it was.
    // values must not be null, while version may be.
    values->clear();
    for (int i = 0; i < columns.size(); ++i)
        values->append(q.value(i));
    if (version)
        *version = q.value(int(columns.size())).toLongLong();
    return true;
}
