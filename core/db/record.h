// Editable datasets: the rows of one statement held in memory with a current row, whose changed
// fields are written back to the base tables they come from. The current examination record
// (PatiengQry, a row of the view 检查档案) writes patient columns to 病人信息 by pid and the others to
// 检查信息 by StudyId, in one transaction; views themselves are never written.
#pragma once

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include "core/db/query.h"
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <list>

// Where a dataset's fields are written: table, its key column and the dataset field holding the
// key. With an empty column list the target takes every column the table has (looked up at open),
// so columns added to the table later are written too. The first target that names a field wins.
struct RecordTarget {
    QString table;
    QString keyColumn;
    QString keyField;
    QStringList columns;
};

// The targets of a row of 检查档案.
QList<RecordTarget> StudyViewTargets();

class RecordSet : public QObject {
    Q_OBJECT
public:
    // connectionName is looked up at every use, so the set follows a connection re-opened later.
    RecordSet(QString connectionName, QList<RecordTarget> targets, QObject* parent = nullptr);

    QSqlDatabase connection() const;

    // Restricts the fields to a fixed list (compared without regard to case): columns outside it
    // are not reachable through the set. An empty list gives every column the statement delivers.
    void SetFieldList(const QStringList& fields) { m_fieldList = fields; }

    // Runs the statement (values bound in order) and loads its rows; the first row becomes current.
    bool Open(const QString& sql, const QVariantList& values = {}, QString* error = nullptr);
    // Runs the last statement again and keeps the current row position when it still exists.
    bool Refresh(QString* error = nullptr);
    void Close();
    bool IsOpen() const { return m_open; }
    QString Sql() const { return m_sql; }
    QString LastError() const { return m_lastError; }

    int RecordCount() const { return int(m_rows.size()); }
    bool IsEmpty() const { return m_rows.isEmpty(); }
    int RecNo() const { return m_row; } // 0-based; -1 when empty
    bool Eof() const { return m_eof; }
    bool First();
    bool Next();
    bool Prior();
    bool Last();
    bool MoveTo(int row);
    // Makes the first row whose field equals value (compared as text, trimmed) current.
    bool Locate(const QString& field, const QVariant& value);

    // Field names as the dataset reports them: the view's own spelling where it knows the column.
    QStringList FieldNames() const { return m_fields; }
    int FieldCount() const { return int(m_fields.size()); }
    // Field index without regard to case; -1 when absent.
    int FieldIndex(const QString& name) const;
    bool HasField(const QString& name) const { return FieldIndex(name) >= 0; }

    // Values of the current row; an unknown field or an empty set gives an invalid value.
    QVariant Value(const QString& name) const;
    // The field as the row was loaded or last written, whatever changes are pending.
    QVariant StoredValue(const QString& name) const;
    QVariant Value(int field) const;
    QString AsString(const QString& name) const;
    int AsInteger(const QString& name) const;
    double AsFloat(const QString& name) const;
    bool AsBoolean(const QString& name) const;
    QDateTime AsDateTime(const QString& name) const;
    bool IsNull(const QString& name) const;

    // Changes a field of the current row; the first change of a row emits Edited().
    // False for an unknown field or an empty set.
    bool SetValue(const QString& name, const QVariant& value);
    bool Modified() const { return !m_changed.isEmpty(); }
    QStringList ChangedFields() const;

    // Adds an empty row at the end and makes it current; its post inserts into the one target table.
    void Append();

    // Writes the changed fields of the current row in one transaction of its own.
    bool Post(QString* error = nullptr);
    // Writes them without transaction control, for a caller that holds a transaction already.
    // With accept false the changes stay pending until AcceptChanges(), so a caller whose
    // transaction is rolled back later still holds what was typed. A row's changes for the target
    // table leftToCaller are not written here: the caller writes them (PendingChanges) in a
    // statement of its own.
    bool WriteChanges(QString* error = nullptr, bool accept = true, const QString& leftToCaller = QString());
    // The changed fields of the current (not appended) row that go to target table: their column
    // names and the values to bind.
    void PendingChanges(const QString& table, QStringList* columns, QVariantList* values) const;
    void AcceptChanges();
    // Drops the changes of the current row (an appended row is removed).
    void Cancel();

Q_SIGNALS:
    void Opened();
    void Edited();
    void Posted();
    void Scrolled();

private:
    bool load(QString* error);
    // Forgets the rows, the pending changes and the position.
    void clearRows();
    bool writeRow(QString* error, std::list<DbQuery>& queries, const QString& leftToCaller = QString());
    void markPosted();
    bool fail(QString* error, const QString& text);
    int targetOf(const QString& field) const;
    void setCurrent(int row);

    QString m_connection;
    QList<RecordTarget> m_targets;
    QList<QStringList> m_targetColumns; // resolved at open
    QStringList m_fieldList;
    QString m_sql;
    QVariantList m_values;
    QStringList m_fields;
    QList<QVariantList> m_rows;
    QList<QVariantList> m_original; // rows as loaded
    QList<int> m_changed;           // changed fields of the current row
    int m_row = -1;
    int m_appended = -1; // index of a row added by Append and not yet posted
    bool m_eof = true;
    bool m_open = false;
    QString m_lastError;
};
