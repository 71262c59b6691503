#include "reports/templates/templateeditor.h"
#include "reports/templatetree.h"

#include <QSqlError>
#include "core/db/query.h"
#include <QVariant>

int TemplateDropParent(TemplateDropPlace place, int targetModid, int targetParentModid) {
    switch (place) {
    case TemplateDropPlace::AsLastChild:
        return targetModid;
    case TemplateDropPlace::AsLastSibling:
    case TemplateDropPlace::BeforeTarget:
        return targetParentModid;
    case TemplateDropPlace::None:
        break;
    }
    return -1;
}

TemplateMoveResult MoveTemplateRow(QSqlDatabase db, int modid, int newParent, QString* error) {
    // Alone across rooms: the new parent is still there when the row is filed below it, and two
    // moves at once cannot hang two rows below each other.
    TemplateTreeChange change(db);
    if (!change.Begin(error))
        return TemplateMoveResult::Failed;
    // Walk up from the new parent: meeting the moved row means it would hang below itself. The walk
    // is bounded, so a table that already holds a circle cannot hold it up.
    int at = newParent;
    for (int steps = 0; at != 0 && steps < 100000; ++steps) {
        if (at == modid)
            return TemplateMoveResult::IntoOwnSubtree;
        DbQuery q(db);
        q.prepare(QStringLiteral("SELECT fid FROM 模板 WHERE modid = ?"));
        q.addBindValue(at);
        if (!q.exec()) {
            if (error)
                *error = q.lastError().text();
            return TemplateMoveResult::Failed;
        }
        if (!q.next()) {
            if (error)
                *error = TemplateGoneText();
            return TemplateMoveResult::Failed;
        }
        at = q.value(0).toInt();
    }
    DbQuery q(db);
    q.prepare(QStringLiteral("UPDATE 模板 SET fid = ? WHERE modid = ?"));
    q.addBindValue(newParent);
    q.addBindValue(modid);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return TemplateMoveResult::Failed;
    }
    if (q.numRowsAffected() == 0) {
        if (error)
            *error = TemplateGoneText();
        return TemplateMoveResult::Failed;
    }
    return change.Commit(error) ? TemplateMoveResult::Moved : TemplateMoveResult::Failed;
}

QSet<int> TemplateRowsWithChildren(QSqlDatabase db, const QList<int>& modids, bool* ok) {
    QSet<int> out;
    if (ok)
        *ok = true;
    // In slices, so the statement's parameter count stays small on either engine.
    constexpr int kSlice = 200;
    for (int from = 0; from < modids.size(); from += kSlice) {
        const QList<int> slice = modids.mid(from, kSlice);
        QStringList marks;
        for (int i = 0; i < slice.size(); ++i)
            marks << QStringLiteral("?");
        DbQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT DISTINCT fid FROM 模板 WHERE fid IN (%1)").arg(marks.join(QLatin1Char(','))));
        for (int id : slice)
            q.addBindValue(id);
        if (!q.exec()) {
            if (ok)
                *ok = false;
            return out;
        }
        while (q.next())
            out.insert(q.value(0).toInt());
    }
    return out;
}
