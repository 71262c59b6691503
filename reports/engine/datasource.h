// Data sources: named row sets a report reads fields from. Field names are compared without regard
// to case (PostgreSQL reports the view's mixed-case names in lower case).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class RecordSet;

namespace rpt {

class DataSource {
public:
    virtual ~DataSource() = default;
    // Moves to the first row; false when there is none.
    virtual bool first() = 0;
    // Moves to the next row; false past the last.
    virtual bool next() = 0;
    virtual int rowCount() const = 0;
    virtual QStringList fields() const = 0;
    // The current row's value; *found false when the field does not exist.
    virtual QVariant value(const QString& field, bool* found) const = 0;
};

// Rows held in memory (tests, grid and list reports); past the last row it stays on the last.
class ListSource : public DataSource {
public:
    ListSource(QStringList fields, QList<QVariantList> rows)
        : m_fields(std::move(fields)), m_rows(std::move(rows)) {}
    bool first() override;
    bool next() override;
    int rowCount() const override { return int(m_rows.size()); }
    QStringList fields() const override { return m_fields; }
    QVariant value(const QString& field, bool* found) const override;

private:
    QStringList m_fields;
    QList<QVariantList> m_rows;
    int m_row = 0;
};

// A record set of the data module. currentOnly: just its current row, where it stands (the report's
// "db" set: the current examination). Otherwise every row from the first; the set's position is
// left on the last row read, as a report walking it would.
class RecordSetSource : public DataSource {
public:
    RecordSetSource(const RecordSet* set, bool currentOnly) : m_set(set), m_currentOnly(currentOnly) {}
    bool first() override;
    bool next() override;
    int rowCount() const override;
    QStringList fields() const override;
    QVariant value(const QString& field, bool* found) const override;

private:
    const RecordSet* m_set;
    bool m_currentOnly;
    bool m_done = false;
};

} // namespace rpt
