// The rules of the full template tree editor on 模板 that need no widget: where an added node is
// filed, where a dropped node goes, and the move of a row below another one.
#pragma once

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

// The three places a dragged node can be dropped, relative to the node under the cursor.
enum class TemplateDropPlace {
    None,
    AsLastChild,   // on the node's item or to the right of it
    AsLastSibling, // on the empty space below the nodes (the last node is the target)
    BeforeTarget,  // on the indent left of the node
};

// The parent row a dropped node is filed under: the target for a child, the target's parent for
// either sibling place (0 at the top level), so the tree and the table agree after reopening.
int TemplateDropParent(TemplateDropPlace place, int targetModid, int targetParentModid);

enum class TemplateMoveResult { Moved, IntoOwnSubtree, Failed };
// Files the row modid below newParent (0: the top level). Refused when newParent is the row itself
// or lies below it, as the table has it now.
TemplateMoveResult MoveTemplateRow(QSqlDatabase db, int modid, int newParent, QString* error = nullptr);

// Which of the rows have rows below them (so the tree shows them as expandable before they are
// loaded). *ok false on a failed statement.
QSet<int> TemplateRowsWithChildren(QSqlDatabase db, const QList<int>& modids, bool* ok = nullptr);
