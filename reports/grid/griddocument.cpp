/*
 * Keeps the sheet with a revision number that tells each state apart. apply() and commit() go
 * through push(), which stores the old sheet and its number for undo and empties the redo list;
 * undo() and redo() move states between the two lists. save() records the current number and
 * modified() compares with it, so undoing back to the saved state makes the document unmodified
 * again.
 */
#include "reports/grid/griddocument.h"

#include "reports/grid/gridfile.h"

#include <QFileInfo>

namespace gridsheet {

bool GridDocument::open(const QString& file, QString* error) {
    GridSheet sheet(10, 6);
    QByteArray bytes;
    FileStamp stamp;
    if (!ReadGridFile(file, &bytes, &stamp, error) || (stamp.exists && !ReadGridXml(bytes, file, &sheet, error)))
        return false;
    m_file = file;
    m_loaded = stamp;
    m_sheet = sheet;
    m_undo.clear();
    m_redo.clear();
    m_revision = m_savedRevision = 0;
    // A new file is unsaved until its first save.
    if (!stamp.exists)
        m_revision = m_nextRevision++;
    return true;
}

bool GridDocument::save(QString* error) {
    if (!SaveWholeFileIfUnchanged(m_file, WriteGridXml(m_sheet), m_loaded, error, &m_loaded))
        return false;
    m_savedRevision = m_revision;
    return true;
}

void GridDocument::push(const GridSheet& next) {
    m_undo.append({m_sheet, m_revision});
    m_redo.clear();
    m_sheet = next;
    // Numbers are not reused: saving at revision 2, undoing to 1 and editing gives 3, so the new
    // sheet still counts as modified.
    m_revision = m_nextRevision++;
}

bool GridDocument::apply(const std::function<bool(GridSheet&)>& edit) {
    GridSheet copy = m_sheet;
    if (!edit(copy))
        return false;
    if (copy != m_sheet)
        push(copy);
    return true;
}

bool GridDocument::commit(const GridSheet& edited) {
    if (edited == m_sheet)
        return false;
    push(edited);
    return true;
}

bool GridDocument::undo() {
    if (m_undo.isEmpty())
        return false;
    m_redo.append({m_sheet, m_revision});
    const State s = m_undo.takeLast();
    m_sheet = s.sheet;
    m_revision = s.revision;
    return true;
}

bool GridDocument::redo() {
    if (m_redo.isEmpty())
        return false;
    m_undo.append({m_sheet, m_revision});
    const State s = m_redo.takeLast();
    m_sheet = s.sheet;
    m_revision = s.revision;
    return true;
}

} // namespace gridsheet
