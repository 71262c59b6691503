// The rows of a record set copied into a table model, so that painting and sorting never move the
// record set's position. The day list and the record search's hits show their rows through it.
#pragma once

#include "core/db/record.h"
#include "core/db/schema.h"
#include "patients/recordsearch.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariant>
#include <algorithm>

class RowCopyModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_fields.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return cellText(index.column(), m_rows[index.row()][index.column()]);
    }

    bool isOpen() const { return m_open; }
    QStringList fields() const { return m_fields; }
    int fieldIndex(const QString& name) const {
        for (int i = 0; i < m_fields.size(); ++i)
            if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    // The row's value of a field; invalid when the rows have no such column.
    QVariant value(int row, const QString& field) const {
        const int i = fieldIndex(field);
        return row >= 0 && row < m_rows.size() && i >= 0 ? m_rows[row][i] : QVariant();
    }
    int rowOf(const QString& field, const QString& text) const {
        for (int r = 0; r < m_rows.size(); ++r)
            if (value(r, field).toString().trimmed() == text)
                return r;
        return -1;
    }

protected:
    // Copies the set's rows; the caller wraps it in beginResetModel / endResetModel.
    void copyRows(RecordSet& set) {
        m_fields = set.IsOpen() ? set.FieldNames() : QStringList();
        m_rows.clear();
        if (set.IsOpen() && set.First())
            do {
                QVariantList row;
                for (int i = 0; i < m_fields.size(); ++i)
                    row << set.Value(i);
                m_rows << row;
            } while (set.Next());
        m_open = set.IsOpen();
    }
    // Date-times to the minute (they come as text from SQLite), everything else trimmed.
    virtual QVariant cellText(int column, const QVariant& v) const {
        Q_UNUSED(column);
        if (v.metaType().id() == QMetaType::QDateTime)
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        if (v.metaType().id() == QMetaType::QString) {
            const QDateTime t = DateTimeFromDb(v);
            if (t.isValid() && v.toString().size() >= 16)
                return t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        }
        return v.toString().trimmed();
    }

    QStringList m_fields;
    QList<QVariantList> m_rows;
    bool m_open = false;
};

// Rows with titles a click sorts in memory: a new column ascending, the column last sorted turned
// around; the sorted title carries "↑" or "↓". A new load forgets the sort.
class TitledRowCopyModel : public RowCopyModel {
public:
    using RowCopyModel::RowCopyModel;

    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole || section >= m_titles.size())
            return {};
        return m_titles[section];
    }
    void sortByTitle(int column) {
        if (column < 0 || column >= m_fields.size())
            return;
        for (QString& t : m_titles)
            t = t.remove(QStringLiteral("↑")).remove(QStringLiteral("↓")).trimmed();
        m_ascending = column == m_sorted ? !m_ascending : true;
        m_sorted = column;
        m_titles[column] += m_ascending ? QStringLiteral("↑") : QStringLiteral("↓");
        beginResetModel();
        std::stable_sort(m_rows.begin(), m_rows.end(), [&](const QVariantList& a, const QVariantList& b) {
            const int c = CompareHitValues(a[column], b[column]);
            return m_ascending ? c < 0 : c > 0;
        });
        endResetModel();
    }

protected:
    // Copies the rows with their field names as titles; the caller wraps it in a model reset.
    void copyTitledRows(RecordSet& set) {
        copyRows(set);
        m_titles = m_fields;
        m_sorted = -1;
    }

    QStringList m_titles;
    int m_sorted = -1;
    bool m_ascending = true;
};

// Titled rows loaded whole from a set, a field's title replaced by its caption where one is given
// (fields compared without regard to case).
class CaptionedRowCopyModel : public TitledRowCopyModel {
public:
    using TitledRowCopyModel::TitledRowCopyModel;

    void load(RecordSet& set, const QList<QPair<QString, QString>>& captions = {}) {
        beginResetModel();
        copyTitledRows(set);
        for (const auto& [field, caption] : captions)
            if (const int i = fieldIndex(field); i >= 0)
                m_titles[i] = caption;
        endResetModel();
    }
    void clear() {
        beginResetModel();
        m_fields.clear();
        m_rows.clear();
        m_titles.clear();
        m_open = false;
        endResetModel();
    }
};
