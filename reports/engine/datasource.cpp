#include "reports/engine/datasource.h"

#include "core/db/record.h"
#include "core/db/schema.h"

namespace rpt {

bool ListSource::first() {
    m_row = 0;
    return !m_rows.isEmpty();
}

bool ListSource::next() {
    // Stays on the last row, as a record set does, so a page footer after the rows still reads it.
    if (m_row + 1 >= m_rows.size())
        return false;
    ++m_row;
    return true;
}

QVariant ListSource::value(const QString& field, bool* found) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0) {
            *found = true;
            return m_row < m_rows.size() && i < m_rows[m_row].size() ? m_rows[m_row][i] : QVariant();
        }
    *found = false;
    return QVariant();
}

bool RecordSetSource::first() {
    m_done = false;
    if (!m_set || m_set->IsEmpty())
        return false;
    if (!m_currentOnly)
        const_cast<RecordSet*>(m_set)->First();
    return true;
}

bool RecordSetSource::next() {
    if (!m_set || m_currentOnly) {
        m_done = true;
        return false;
    }
    auto* set = const_cast<RecordSet*>(m_set);
    if (set->RecNo() + 1 >= set->RecordCount())
        return false;
    set->Next();
    return true;
}

int RecordSetSource::rowCount() const {
    if (!m_set)
        return 0;
    return m_currentOnly ? (m_set->IsEmpty() ? 0 : 1) : m_set->RecordCount();
}

QStringList RecordSetSource::fields() const {
    return m_set ? m_set->FieldNames() : QStringList();
}

QVariant RecordSetSource::value(const QString& field, bool* found) const {
    *found = m_set && m_set->HasField(field);
    if (!*found)
        return QVariant();
    // The view's date-time columns arrive as text on SQLite: give the report a date-time.
    const int col = StudyViewColumnIndex(field);
    if (col >= 0 && StudyViewColumns()[col].type == ColType::DateTime)
        return DateTimeFromDb(m_set->Value(field));
    return m_set->Value(field);
}

} // namespace rpt
