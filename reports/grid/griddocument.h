// The grid designer's document: one template file, its sheet, and the edits made to it with undo
// and redo. Each edit keeps the whole sheet before it (templates are small), so undoing restores
// exactly what was there.
#pragma once

#include "core/wholefile.h"
#include "reports/grid/gridsheet.h"

#include <QList>
#include <QString>
#include <functional>

namespace gridsheet {

class GridDocument {
public:
    // Opens file; a file that does not exist yet is a new template of 10 rows and 6 columns.
    bool open(const QString& file, QString* error = nullptr);
    // Writes the sheet only while the file holds what was opened (or last saved) here: a template
    // another designer saved meanwhile is not overwritten (*error says so).
    bool save(QString* error = nullptr);

    const QString& file() const { return m_file; }
    const GridSheet& sheet() const { return m_sheet; }
    // Runs edit on a copy of the sheet; when it succeeds and changes something, the copy becomes the
    // sheet and the old one goes on the undo stack. False when the edit was refused.
    bool apply(const std::function<bool(GridSheet&)>& edit);
    // Takes a sheet edited elsewhere (the widget's typing) as one undoable edit.
    bool commit(const GridSheet& edited);

    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    bool undo();
    bool redo();
    bool modified() const { return m_revision != m_savedRevision; }

private:
    struct State {
        GridSheet sheet;
        quint64 revision = 0;
    };
    void push(const GridSheet& next);

    QString m_file;
    FileStamp m_loaded;
    GridSheet m_sheet;
    quint64 m_revision = 0;
    quint64 m_savedRevision = 0;
    quint64 m_nextRevision = 1;
    QList<State> m_undo;
    QList<State> m_redo;
};

} // namespace gridsheet
