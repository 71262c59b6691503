#include "reports/templatetree.h"

#include <QSqlError>
#include "core/db/query.h"
#include <QVariant>

namespace {

bool failed(QString* error, const DbQuery& q) {
    if (error)
        *error = q.lastError().text();
    return false;
}

const char* const kColumns = "modid, fid, 名称, 内容A, 内容B, 检查类型";

TemplateNodeRecord readNode(const DbQuery& q) {
    TemplateNodeRecord n;
    n.modid = q.value(0).toInt();
    n.fid = q.value(1).toInt();
    n.title = q.value(2).toString();
    n.contentA = q.value(3).toString();
    n.contentB = q.value(4).toString();
    n.typeRoot = q.value(5).toInt() != 0;
    return n;
}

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
    // (another room may have deleted it since this tree was loaded), in the same statement.
    DbQuery q(m_db);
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
    return id;
}

bool TemplateTreeStore::UpdateNode(int modid, const QString& title, const QString& contentA,
                                   const QString& contentB, QString* error) const {
    DbQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE 模板 SET 名称 = ?, 内容A = ?, 内容B = ? WHERE modid = ?"));
    q.addBindValue(title);
    q.addBindValue(contentA);
    q.addBindValue(contentB);
    q.addBindValue(modid);
    if (!q.exec())
        return failed(error, q);
    if (q.numRowsAffected() > 0)
        return true;
    // Another room deleted the row since this tree was loaded: nothing was written.
    if (error)
        *error = TemplateGoneText();
    return false;
}

TemplateDeleteResult TemplateTreeStore::DeleteLeaf(int modid, QString* error) const {
    // One statement: a child added by another room in the meantime still keeps its parent.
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
        return TemplateDeleteResult::Deleted;
    return Row(modid, error) ? TemplateDeleteResult::HasChildren : TemplateDeleteResult::Failed;
}

TemplateRootResult TemplateTreeStore::AddTemplateRoot(const QString& examType, QString* error) const {
    DbQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO 模板 (fid, 名称, 检查类型) SELECT 0, ?, 1 WHERE NOT EXISTS "
                             "(SELECT 1 FROM 模板 r WHERE r.名称 = ? AND r.检查类型 = 1)"));
    q.addBindValue(examType.trimmed());
    q.addBindValue(examType);
    if (!q.exec()) {
        failed(error, q);
        return TemplateRootResult::Failed;
    }
    return q.numRowsAffected() > 0 ? TemplateRootResult::Added : TemplateRootResult::Exists;
}

bool TemplateTreeStore::DeleteTemplateRoot(const QString& examType, QString* error) const {
    DbQuery q(m_db);
    q.prepare(QStringLiteral("DELETE FROM 模板 WHERE 名称 = ? AND 检查类型 = 1"));
    q.addBindValue(examType);
    return q.exec() || failed(error, q);
}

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
    if (!q.exec())
        return failed(error, q);
    if (moved)
        *moved = q.numRowsAffected() > 0;
    return true;
}

TemplateTexts InsertTemplateTexts(bool append, const TemplateTexts& current, const TemplateNodeRecord& node) {
    TemplateTexts out;
    if (append)
        out = current;
    out.findings += node.contentA;
    out.diagnosis += node.contentB;
    return out;
}

TextRange DictionaryLookupRange(int caret) {
    const int c = std::max(caret, 0);
    const int start = std::max(c - 4, 0);
    return {start, c - start};
}
