/*
 * Reads and changes the template tree kept in one table, where a row names its parent in fid and
 * top-level rows have fid 0. Adding a node and deleting a leaf run inside TemplateTreeChange, a
 * transaction that keeps the two from overlapping between rooms. An update relies on the row's
 * version instead, and changes to the type roots are single conditional statements. SQL errors
 * reach the caller through the return value, with the database's words in *error when one is
 * passed.
 */
#include "reports/templatetree.h"

#include "core/db/query.h"
#include "core/db/routines.h"
#include "core/db/schema.h"

#include <QSqlError>
#include <QVariant>

namespace {

bool failed(QString* error, const DbQuery& q) {
    if (error)
        *error = q.lastError().text();
    return false;
}

// readNode reads by position, so a column added or moved here has to change there too. A null
// RowVersion reads as 0, the same value UpdateNode compares with.
const char* const kColumns = "modid, fid, 名称, 内容A, 内容B, 检查类型, coalesce(RowVersion, 0)";

TemplateNodeRecord readNode(const DbQuery& q) {
    TemplateNodeRecord n;
    n.modid = q.value(0).toInt();
    n.fid = q.value(1).toInt();
    n.title = q.value(2).toString();
    n.contentA = q.value(3).toString();
    n.contentB = q.value(4).toString();
    n.typeRoot = q.value(5).toInt() != 0;
    n.version = q.value(6).toLongLong();
    return n;
}

// The where text goes into the SQL as it is, so it has to be fixed text with one ? for each value,
// in order. No row and a failed query both give nullopt; only the failure writes *error.
std::optional<TemplateNodeRecord> firstNode(QSqlDatabase db, const QString& where, const QVariantList& values,
                                            QString* error) {
    DbQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM 模板 WHERE %2 ORDER BY modid LIMIT 1")
                  .arg(QString::fromUtf8(kColumns), where));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        failed(error, q);
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return readNode(q);
}

} // namespace

QString TemplateGoneText() {
    return QStringLiteral("模板已被删除。");
}

QString TemplateParentGoneText() {
    return QStringLiteral("上级模板已被删除。");
}

QString TemplateChangedText(const TemplateNodeRecord& now) {
    return QStringLiteral("模板已被其他诊室修改，本次修改未保存。\n\n现在保存的内容：\n标题：") + now.title +
           QStringLiteral("\n内镜所见：") + now.contentA + QStringLiteral("\n镜下诊断：") + now.contentB +
           QStringLiteral("\n\n本窗口中的内容仍保留；再次点击“修改”将以本窗口中的内容覆盖。");
}

TemplateTreeChange::TemplateTreeChange(QSqlDatabase db) : m_db(std::move(db)) {}

// Rolls back a change left by an early return, as when AddNode finds no parent. The callers
// declare their query after the change object, so the query is destroyed before this rollback
// runs.
TemplateTreeChange::~TemplateTreeChange() {
    if (m_open)
        DbRollback(m_db);
}

// On PostgreSQL the transaction also waits for an advisory lock that lasts until commit or
// rollback, so changes made through this class run one at a time. If the lock fails, the
// transaction is ended here and the destructor has nothing left to do.
bool TemplateTreeChange::Begin(QString* error) {
    if (!DbBegin(m_db, error, true))
        return false;
    m_open = true;
    if (EngineOf(m_db) != DbEngine::PostgreSQL)
        return true;
    DbQuery q(m_db);
    const bool locked =
        ExecBound(q, QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {kTemplateTreeLock}, error);
    q.finish();
    if (!locked) {
        DbRollback(m_db);
        m_open = false;
    }
    return locked;
}

bool TemplateTreeChange::Commit(QString* error) {
    if (!m_open)
        return false;
    // Cleared first, so the destructor does not roll back a second time after a failed commit.
    m_open = false;
    if (DbCommit(m_db, error))
        return true;
    DbRollback(m_db);
    return false;
}

// Gives the root's modid, 0 when the type has no root, and -1 when the query failed.
int TemplateTreeStore::FindTemplateRoot(const QString& examType, QString* error) const {
    DbQuery q(m_db);
    q.prepare(
        QStringLiteral("SELECT modid FROM 模板 WHERE 名称 = ? AND 检查类型 = 1 ORDER BY modid LIMIT 1"));
    q.addBindValue(examType);
    if (!q.exec()) {
        failed(error, q);
        return -1;
    }
    return q.next() ? q.value(0).toInt() : 0;
}

// parentId 0 gives the top level. An empty list can mean no children or a failed query; *ok tells
// them apart.
QList<TemplateNodeRecord> TemplateTreeStore::Children(int parentId, bool* ok, QString* error) const {
    QList<TemplateNodeRecord> out;
    DbQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(
        QStringLiteral("SELECT %1 FROM 模板 WHERE fid = ? ORDER BY modid").arg(QString::fromUtf8(kColumns)));
    q.addBindValue(parentId);
    const bool done = q.exec() || failed(error, q);
    while (done && q.next())
        out << readNode(q);
    if (ok)
        *ok = done;
    return out;
}

std::optional<TemplateNodeRecord> TemplateTreeStore::Row(int modid, QString* error) const {
    return firstNode(m_db, QStringLiteral("modid = ?"), {modid}, error);
}

std::optional<TemplateNodeRecord> TemplateTreeStore::ChildByTitle(int fid, const QString& title,
                                                                  QString* error) const {
    return firstNode(m_db, QStringLiteral("fid = ? AND 名称 = ?"), {fid, title}, error);
}

int TemplateTreeStore::AddNode(int parentId, const QString& title, const QString& contentA,
                               const QString& contentB, QString* error) const {
    // The table is shared by every room: a node is added only while its parent row is still there
    // (another room may have deleted it since this tree was loaded), and no delete runs meanwhile.
    TemplateTreeChange change(m_db);
    if (!change.Begin(error))
        return 0;
    DbQuery q(m_db);
    // The parent test is part of the insert. With parentId 7 already deleted, 7 = 0 is false and
    // EXISTS finds nothing, so no row is inserted and next() below is false. parentId 0 passes
    // without a parent row.
    q.prepare(QStringLiteral(
        "INSERT INTO 模板 (fid, 名称, 内容A, 内容B, 检查类型) SELECT CAST(? AS INTEGER), ?, ?, ?, 0 "
        "WHERE CAST(? AS INTEGER) = 0 OR EXISTS (SELECT 1 FROM 模板 p WHERE p.modid = ?) RETURNING modid"));
    q.addBindValue(parentId);
    q.addBindValue(title);
    q.addBindValue(contentA);
    q.addBindValue(contentB);
    q.addBindValue(parentId);
    q.addBindValue(parentId);
    if (!q.exec()) {
        failed(error, q);
        return 0;
    }
    if (!q.next()) {
        q.finish();
        if (error)
            *error = TemplateParentGoneText();
        return 0;
    }
    const int id = q.value(0).toInt();
    // SQLite keeps its write lock until a RETURNING statement is finished.
    q.finish();
    return change.Commit(error) ? id : 0;
}

TemplateUpdateResult TemplateTreeStore::UpdateNode(int modid, qint64 version, const QString& title,
                                                   const QString& contentA, const QString& contentB,
                                                   qint64* newVersion, TemplateNodeRecord* now,
                                                   QString* error) const {
    // The version read is part of the condition: of two rooms saving one node, the second is told.
    DbQuery q(m_db);
    q.prepare(QStringLiteral(
        "UPDATE 模板 SET 名称 = ?, 内容A = ?, 内容B = ?, RowVersion = coalesce(RowVersion, 0) + 1 "
        "WHERE modid = ? AND coalesce(RowVersion, 0) = ? RETURNING RowVersion"));
    q.addBindValue(title);
    q.addBindValue(contentA);
    q.addBindValue(contentB);
    q.addBindValue(modid);
    q.addBindValue(version);
    if (!q.exec()) {
        failed(error, q);
        return TemplateUpdateResult::Failed;
    }
    // If two rooms both read version 3, the first save stores 4; the second still looks for 3,
    // matches no row and gets nothing from RETURNING. The new version is read before finish()
    // drops the result.
    const bool written = q.next();
    const qint64 v = written ? q.value(0).toLongLong() : 0;
    q.finish();
    if (written) {
        if (newVersion)
            *newVersion = v;
        return TemplateUpdateResult::Updated;
    }
    // No row written means gone or changed, so the row is read again. The local e separates a
    // missing row from a failed read even when the caller passes no error.
    QString e;
    const std::optional<TemplateNodeRecord> row = Row(modid, &e);
    if (!row) {
        if (error)
            *error = e.isEmpty() ? TemplateGoneText() : e;
        return e.isEmpty() ? TemplateUpdateResult::Gone : TemplateUpdateResult::Failed;
    }
    if (now)
        *now = *row;
    if (error)
        *error = TemplateChangedText(*row);
    return TemplateUpdateResult::Changed;
}

TemplateNodeSave SaveTemplateNode(QSqlDatabase db, int modid, qint64 version, const QString& title,
                                  const QString& contentA, const QString& contentB) {
    TemplateNodeSave out;
    TemplateNodeRecord now;
    QString error;
    switch (TemplateTreeStore(std::move(db))
                .UpdateNode(modid, version, title, contentA, contentB, &out.version, &now, &error)) {
    case TemplateUpdateResult::Updated:
        out.written = out.follow = true;
        out.title = title;
        break;
    case TemplateUpdateResult::Changed:
        // Hands back the stored version and title. If the save used version 3 and the row stands
        // at 4, a second save with out.version = 4 matches and overwrites, as the warning text
        // says.
        out.follow = true;
        out.version = now.version;
        out.title = now.title;
        out.warning = error;
        break;
    case TemplateUpdateResult::Gone:
    case TemplateUpdateResult::Failed:
        out.error = error;
        break;
    }
    return out;
}

TemplateDeleteResult TemplateTreeStore::DeleteLeaf(int modid, QString* error) const {
    // A child added by another room in the meantime still keeps its parent: no add runs meanwhile,
    // and the statement sees every one made before.
    TemplateTreeChange change(m_db);
    if (!change.Begin(error))
        return TemplateDeleteResult::Failed;
    DbQuery q(m_db);
    q.prepare(QStringLiteral(
        "DELETE FROM 模板 WHERE modid = ? AND NOT EXISTS (SELECT 1 FROM 模板 c WHERE c.fid = ?)"));
    q.addBindValue(modid);
    q.addBindValue(modid);
    if (!q.exec()) {
        failed(error, q);
        return TemplateDeleteResult::Failed;
    }
    if (q.numRowsAffected() > 0)
        return change.Commit(error) ? TemplateDeleteResult::Deleted : TemplateDeleteResult::Failed;
    // Nothing deleted means the row has children or is already gone, and this lookup decides
    // which. A missing row gives Failed, with *error written only if the lookup itself failed. The
    // destructor then ends the open transaction.
    return Row(modid, error) ? TemplateDeleteResult::HasChildren : TemplateDeleteResult::Failed;
}

TemplateRootResult TemplateTreeStore::AddTemplateRoot(const QString& examType, QString* error) const {
    // The unique key on the roots makes the second of two rooms adding it at once add nothing.
    DbQuery q(m_db);
    // NOT EXISTS covers a root that is already there, ON CONFLICT one that another room adds at
    // the same moment; either way no row is affected and the result is Exists.
    q.prepare(
        QStringLiteral("INSERT INTO 模板 (fid, 名称, 检查类型) SELECT 0, ?, 1 WHERE NOT EXISTS "
                       "(SELECT 1 FROM 模板 r WHERE r.名称 = ? AND r.检查类型 = 1) ON CONFLICT DO NOTHING"));
    q.addBindValue(examType.trimmed());
    q.addBindValue(examType.trimmed());
    if (!q.exec()) {
        failed(error, q);
        return TemplateRootResult::Failed;
    }
    return q.numRowsAffected() > 0 ? TemplateRootResult::Added : TemplateRootResult::Exists;
}

// Also true when there was no such root to delete.
bool TemplateTreeStore::DeleteTemplateRoot(const QString& examType, QString* error) const {
    DbQuery q(m_db);
    q.prepare(QStringLiteral("DELETE FROM 模板 WHERE 名称 = ? AND 检查类型 = 1"));
    q.addBindValue(examType);
    return q.exec() || failed(error, q);
}

// True does not mean renamed: when `from` has no root or `to` already has one, nothing changes and
// *moved stays false.
bool TemplateTreeStore::RenameTemplateRoot(const QString& from, const QString& to, bool* moved,
                                           QString* error) const {
    if (moved)
        *moved = false;
    DbQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE 模板 SET 名称 = ? WHERE 名称 = ? AND 检查类型 = 1 AND NOT EXISTS "
                             "(SELECT 1 FROM 模板 r WHERE r.名称 = ? AND r.检查类型 = 1)"));
    q.addBindValue(to.trimmed());
    q.addBindValue(from);
    q.addBindValue(to.trimmed());
    if (q.exec()) {
        if (moved)
            *moved = q.numRowsAffected() > 0;
        return true;
    }
    // Another room gave `to` its root at the same moment: the key refused this one, which stays.
    const QString why = q.lastError().text();
    q.finish();
    if (FindTemplateRoot(to.trimmed()) > 0)
        return true;
    if (error)
        *error = why;
    return false;
}

// The texts are joined without a separator: "A" and "B" give "AB". Without append, current is
// ignored and the node's texts stand alone.
TemplateTexts InsertTemplateTexts(bool append, const TemplateTexts& current, const TemplateNodeRecord& node) {
    TemplateTexts out;
    if (append)
        out = current;
    out.findings += node.contentA;
    out.diagnosis += node.contentB;
    return out;
}

// Covers up to four characters before the caret: caret 10 gives {6, 4}, caret 2 gives {0, 2}, and
// a negative caret counts as 0 and gives {0, 0}.
TextRange DictionaryLookupRange(int caret) {
    const int c = std::max(caret, 0);
    const int start = std::max(c - 4, 0);
    return {start, c - start};
}
