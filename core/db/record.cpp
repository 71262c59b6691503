/*
 * Holds the result of one query in memory as an editable set with a current row, and writes
 * changed fields back to the tables behind it. load reads the rows into m_rows and a second copy,
 * m_original, which supplies the keys for updates and the values for Cancel. SetValue touches
 * memory alone; Post, WriteChanges or moving off the row turns the changed fields into one
 * statement per target table. Just the current row can have unsaved changes, so m_changed holds
 * field indexes and no row numbers.
 */
#include "core/db/record.h"

#include "core/db/schema.h"

#include "core/db/query.h"
#include <QSqlError>
#include <QSqlField>
#include <algorithm>
#include <list>

// The order matters: targetOf takes the first target that has the column, so patient columns go to
// 病人信息 before 检查信息 is looked at. The empty list makes load ask the database for that table's
// columns.
QList<RecordTarget> StudyViewTargets() {
    QStringList patient;
    for (const ViewColumn& c : StudyViewColumns())
        if (c.patient)
            patient << c.name;
    // Patient columns by the view's pid (检查信息.pid, equal to 病人信息.pid through the join); every
    // other column, also one added to 检查信息 later, by StudyId.
    return {{QStringLiteral("病人信息"), QStringLiteral("pid"), QStringLiteral("pid"), patient},
            {QStringLiteral("检查信息"), QStringLiteral("StudyId"), QStringLiteral("StudyId"), {}}};
}

RecordSet::RecordSet(QString connectionName, QList<RecordTarget> targets, QObject* parent)
    : QObject(parent), m_connection(std::move(connectionName)), m_targets(std::move(targets)) {}

QSqlDatabase RecordSet::connection() const {
    // Looked up by name at each use, so no handle is held between calls. The false keeps Qt from
    // opening the connection here; load and DbReady do that with error handling.
    return QSqlDatabase::database(m_connection, false);
}

bool RecordSet::fail(QString* error, const QString& text) {
    m_lastError = text;
    if (error)
        *error = text;
    return false;
}

bool RecordSet::Open(const QString& sql, const QVariantList& values, QString* error) {
    // Unsaved changes of the previous rows are dropped without being posted.
    Close();
    m_sql = sql;
    m_values = values;
    return load(error);
}

// Runs the stored statement with the stored values again, which also works after Close, since that
// keeps both. Unsaved changes are lost.
bool RecordSet::Refresh(QString* error) {
    if (m_sql.isEmpty())
        return fail(error, QStringLiteral("数据集没有打开"));
    const int row = m_row;
    m_open = false;
    if (!load(error))
        return false;
    // The row is restored by position and not by key. If row 5 was current and three rows come
    // back, the set stays on row 0, where load put it.
    if (row >= 0 && row < m_rows.size())
        m_row = row;
    m_eof = m_rows.isEmpty();
    return true;
}

bool RecordSet::load(QString* error) {
    QSqlDatabase db = connection();
    // A refresh that brings the same fields keeps the columns of its targets: the tables are asked
    // again only when the statement's fields changed.
    const QStringList fieldsBefore = m_fields;
    clearRows();
    DbQuery q(db);
    auto run = [&] {
        // A new query object for each try, so the second starts without the state or error of the
        // first.
        q = DbQuery(db);
        // The rows are read once from first to last into m_rows, so the driver need not keep them
        // for moving backwards.
        q.setForwardOnly(true);
        if (!q.prepare(m_sql))
            return false;
        for (const QVariant& v : m_values)
            q.addBindValue(v);
        return q.exec();
    };
    if (!run()) {
        // A dropped connection is opened again before the statement is reported as failed.
        const QString first = db.isOpen() ? q.lastError().text() : QStringLiteral("数据库没有连接");
        QString down;
        // A server still away is said as such, also after the first failed re-open closed the
        // connection.
        if (!EnsureDbConnection(db, &down))
            return fail(error, down.isEmpty() ? first : down);
        if (!run())
            return fail(error, q.lastError().isValid() ? q.lastError().text() : first);
    }
    const QSqlRecord rec = q.record();
    QList<bool> isDate;
    QList<int> columns; // statement columns the set exposes
    for (int i = 0; i < rec.count(); ++i) {
        // An empty m_fieldList exposes all columns; otherwise the others are left out, and columns
        // maps the set's index to the statement's. From a, b, c with a and c listed, columns is
        // {0, 2} and field 1 reads value 2.
        if (!m_fieldList.isEmpty() && !m_fieldList.contains(rec.fieldName(i), Qt::CaseInsensitive))
            continue;
        const int v = StudyViewColumnIndex(rec.fieldName(i));
        // A known view column takes the view's spelling, so the names do not depend on how the
        // engine returns them.
        m_fields << (v >= 0 ? StudyViewColumns()[v].name : rec.fieldName(i));
        isDate << (v >= 0 && StudyViewColumns()[v].type == ColType::DateTime);
        columns << i;
    }
    while (q.next()) {
        QVariantList row;
        row.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i) {
            QVariant v = q.value(columns[i]);
            // SQLite keeps date-times as text: every date column reads as a date-time on both engines.
            if (isDate[i] && !v.isNull() && v.metaType().id() != QMetaType::QDateTime)
                v = DateTimeFromDb(v);
            row << v;
        }
        m_rows << row;
    }
    q.finish();
    // From here on m_rows and m_original have the same length and order; code that adds or removes
    // a row has to do it in both.
    m_original = m_rows;

    // An empty column list is also a reason to ask again, so that a lookup that brought nothing is
    // not kept for good.
    if (fieldsBefore.isEmpty() || fieldsBefore != m_fields || m_targetColumns.size() != m_targets.size() ||
        std::any_of(m_targetColumns.begin(), m_targetColumns.end(),
                    [](const QStringList& c) { return c.isEmpty(); })) {
        m_targetColumns.clear();
        for (const RecordTarget& t : m_targets)
            m_targetColumns << (t.columns.isEmpty() ? TableColumns(db, t.table) : t.columns);
    }

    m_open = true;
    // m_row is -1 exactly when there is no row to stand on, and the value readers test for that.
    m_row = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
    m_lastError.clear();
    Q_EMIT Opened();
    return true;
}

void RecordSet::Close() {
    m_open = false;
    clearRows();
}

void RecordSet::clearRows() {
    m_rows.clear();
    m_original.clear();
    m_changed.clear();
    m_fields.clear();
    m_row = -1;
    m_appended = -1;
    m_eof = true;
}

void RecordSet::setCurrent(int row) {
    m_row = row;
    Q_EMIT Scrolled();
}

// Every move goes through here, so edits are saved in one place. A row out of range or a failed
// post returns false and leaves the current row as it was; moving to the same row neither posts
// nor signals.
bool RecordSet::MoveTo(int row) {
    if (row < 0 || row >= m_rows.size())
        return false;
    if (row == m_row)
        return true;
    // Leaving a changed row posts it, as a dataset does on scrolling.
    if (Modified() && !Post())
        return false;
    if (m_appended >= 0 && m_appended == m_row)
        m_appended = -1;
    setCurrent(row);
    m_eof = false;
    return true;
}

bool RecordSet::First() {
    return MoveTo(0);
}
bool RecordSet::Last() {
    return MoveTo(int(m_rows.size()) - 1);
}
bool RecordSet::Prior() {
    return MoveTo(m_row - 1);
}

// At the last row m_eof is set but the row stays: with 3 rows, Next on row 2 finds 3 >= 3 and
// returns false. A loop that runs until m_eof thus sees each row once.
bool RecordSet::Next() {
    if (m_row + 1 >= m_rows.size()) {
        m_eof = true;
        return false;
    }
    return MoveTo(m_row + 1);
}

bool RecordSet::Locate(const QString& field, const QVariant& value) {
    const int f = FieldIndex(field);
    if (f < 0)
        return false;
    // Compared as trimmed text, so the number 7 finds a stored "7 ". The first match wins.
    const QString wanted = value.toString().trimmed();
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows[r][f].toString().trimmed() == wanted)
            return MoveTo(r);
    return false;
}

int RecordSet::FieldIndex(const QString& name) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Gives a null value for an unknown field or without a current row, so AsString and its siblings
// fall back to "", 0 or false. A misspelt name therefore raises no error here.
QVariant RecordSet::Value(int field) const {
    if (m_row < 0 || field < 0 || field >= m_fields.size())
        return QVariant();
    return m_rows[m_row][field];
}

QVariant RecordSet::Value(const QString& name) const {
    return Value(FieldIndex(name));
}
// The value as last loaded or posted, ahead of unsaved edits.
QVariant RecordSet::StoredValue(const QString& name) const {
    const int field = FieldIndex(name);
    if (m_row < 0 || field < 0 || m_row >= m_original.size() || field >= m_original[m_row].size())
        return QVariant();
    return m_original[m_row][field];
}

QString RecordSet::AsString(const QString& name) const {
    const QVariant v = Value(name);
    // A fixed format, so the text does not vary with the locale or with how the engine stores
    // dates.
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return v.toString();
}
int RecordSet::AsInteger(const QString& name) const {
    return Value(name).toInt();
}
double RecordSet::AsFloat(const QString& name) const {
    return Value(name).toDouble();
}
bool RecordSet::AsBoolean(const QString& name) const {
    const QVariant v = Value(name);
    // Text counts as true when it reads "true" in any case or is a number other than 0: "1" and
    // "-1" are true, while "0", "" and "yes" are false.
    if (v.metaType().id() == QMetaType::QString)
        return v.toString().trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 ||
               v.toString().trimmed().toInt() != 0;
    return v.toInt() != 0;
}
QDateTime RecordSet::AsDateTime(const QString& name) const {
    return DateTimeFromDb(Value(name));
}
bool RecordSet::IsNull(const QString& name) const {
    return Value(name).isNull();
}

bool RecordSet::SetValue(const QString& name, const QVariant& value) {
    const int f = FieldIndex(name);
    if (f < 0 || m_row < 0) {
        m_lastError = QStringLiteral("没有字段 ") + name;
        return false;
    }
    // Edited is sent for the first change since the last load, post or cancel, and not again for
    // further fields.
    const bool first = m_changed.isEmpty();
    m_rows[m_row][f] = value;
    // Each field is listed once, so that no column appears twice in the statement. Setting an
    // equal value still marks the field as changed.
    if (!m_changed.contains(f))
        m_changed << f;
    if (first)
        Q_EMIT Edited();
    return true;
}

QStringList RecordSet::ChangedFields() const {
    QStringList n;
    for (int f : m_changed)
        n << m_fields[f];
    return n;
}

void RecordSet::Append() {
    if (!m_open)
        return;
    // A changed current row is saved first; if that fails, nothing is appended and the edits stay.
    if (Modified() && !Post())
        return;
    QVariantList row;
    for (int i = 0; i < m_fields.size(); ++i)
        row << QVariant();
    m_rows << row;
    m_original << row;
    // Marks the row as not yet in the database, which makes writeRow insert it. Set before
    // setCurrent, so listeners to Scrolled already find it.
    m_appended = int(m_rows.size()) - 1;
    m_eof = false;
    setCurrent(m_appended);
}

// The index of the table a field is written to, or -1 when no target has it. pid shows the key
// rule: it is skipped as the key of 病人信息, so a changed pid is written to 检查信息 if that table lists
// it.
int RecordSet::targetOf(const QString& field) const {
    for (int t = 0; t < m_targets.size(); ++t) {
        if (m_targets[t].keyColumn.compare(field, Qt::CaseInsensitive) == 0 &&
            m_targets[t].keyField.compare(field, Qt::CaseInsensitive) == 0)
            continue; // a target's own key is never rewritten
        for (const QString& c : m_targetColumns.value(t))
            if (c.compare(field, Qt::CaseInsensitive) == 0)
                return t;
    }
    return -1;
}

namespace {

// Brings values into the form the tables store: dates go through DbDateTime, a plain date as the
// start of its day, and a bool becomes 1 or 0.
QVariant bindable(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        return DbDateTime(v.toDateTime());
    case QMetaType::QDate:
        return DbDateTime(v.toDate().startOfDay());
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default:
        return v;
    }
}

} // namespace

// Opens no transaction of its own, so it can be one step of the caller's. With accept false the
// fields stay marked as changed; the caller calls AcceptChanges after its commit, and a failed
// commit then loses no edits.
bool RecordSet::WriteChanges(QString* error, bool accept, const QString& leftToCaller) {
    std::list<DbQuery> queries;
    if (!writeRow(error, queries, leftToCaller))
        return false;
    if (accept)
        AcceptChanges();
    return true;
}

void RecordSet::AcceptChanges() {
    // Without changes nothing happens, so Posted is not sent for a row that was not written.
    if (m_row >= 0 && !m_changed.isEmpty())
        markPosted();
}

// The counterpart of leftToCaller: the columns and ready-to-bind values that writeRow skips for
// that table, in matching order. An appended row gives empty lists, because writeRow inserts it
// itself even when its table is left to the caller.
void RecordSet::PendingChanges(const QString& table, QStringList* columns, QVariantList* values) const {
    columns->clear();
    values->clear();
    if (m_row < 0 || m_appended == m_row)
        return;
    for (int f : m_changed) {
        const int t = targetOf(m_fields[f]);
        if (t >= 0 && m_targets[t].table.compare(table, Qt::CaseInsensitive) == 0) {
            *columns << m_fields[f];
            *values << bindable(m_rows[m_row][f]);
        }
    }
}

// Writes the current row's changed fields, one statement per table. It neither commits nor rolls
// back and leaves the change marks alone; the caller settles both after success or failure.
bool RecordSet::writeRow(QString* error, std::list<DbQuery>& queries, const QString& leftToCaller) {
    if (m_row < 0 || m_changed.isEmpty())
        return true;
    QSqlDatabase db = connection();
    if (QString e; !DbReady(db, &e))
        return fail(error, e);
    QList<QList<int>> byTarget(m_targets.size());
    // Sorts the fields by table before the first statement, so a field that belongs nowhere stops
    // the save with nothing written.
    for (int f : m_changed) {
        const int t = targetOf(m_fields[f]);
        if (t < 0)
            return fail(error, QStringLiteral("字段 %1 无法保存").arg(m_fields[f]));
        byTarget[t] << f;
    }
    const bool inserting = m_appended == m_row;
    if (inserting &&
        std::count_if(byTarget.begin(), byTarget.end(), [](const QList<int>& l) { return !l.isEmpty(); }) > 1)
        return fail(error, QStringLiteral("新记录只能写入一个表"));
    QVariantList& row = m_rows[m_row];
    for (int t = 0; t < m_targets.size(); ++t) {
        if (byTarget[t].isEmpty() || (!inserting && !leftToCaller.isEmpty() &&
                                      m_targets[t].table.compare(leftToCaller, Qt::CaseInsensitive) == 0))
            continue;
        const RecordTarget& target = m_targets[t];
        // The caller owns the queries and decides how long they live. A std::list keeps q valid,
        // since its elements do not move.
        DbQuery& q = queries.emplace_back(db);
        QStringList cols;
        for (int f : byTarget[t])
            cols << SqlName(m_fields[f]);
        const int keyField = FieldIndex(target.keyField);
        if (inserting) {
            QStringList marks;
            for (int i = 0; i < cols.size(); ++i)
                marks << QStringLiteral("?");
            // RETURNING brings back the key the database gave the new record, without a second
            // query.
            q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                          .arg(target.table, cols.join(QStringLiteral(", ")),
                               marks.join(QStringLiteral(", ")), target.keyColumn));
            for (int f : byTarget[t])
                q.addBindValue(bindable(row[f]));
            if (!q.exec())
                return fail(error, q.lastError().text());
            // Puts the key into the row; markPosted copies it to m_original, where the next update
            // of this row looks for it.
            if (q.next() && keyField >= 0)
                row[keyField] = q.value(0);
            q.finish();
            continue;
        }
        // The key comes from m_original and not from the edited row: if pid was changed from 10 to
        // 11, the record is still found under 10. A null key could match no record, so the save
        // stops here.
        if (keyField < 0 || m_original[m_row][keyField].isNull())
            return fail(error, QStringLiteral("记录没有 %1，无法保存").arg(target.keyField));
        QStringList sets;
        for (const QString& c : cols)
            sets << c + QStringLiteral(" = ?");
        q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                      .arg(target.table, sets.join(QStringLiteral(", ")), target.keyColumn));
        for (int f : byTarget[t])
            q.addBindValue(bindable(row[f]));
        // Bound last because its mark stands in the WHERE, after those of the SET list.
        q.addBindValue(m_original[m_row][keyField]);
        if (!q.exec())
            return fail(error, q.lastError().text());
        // No row matched, so the record was removed since it was loaded. Reporting this as a
        // failure lets Post undo what the other table already received.
        if (q.numRowsAffected() == 0)
            return fail(error, QStringLiteral("要保存的记录已不存在 (%1 = %2)")
                                   .arg(target.keyColumn, m_original[m_row][keyField].toString()));
    }
    return true;
}

// Call it once the data is surely stored: it makes the edited values the new originals, after
// which Cancel cannot bring the old ones back.
void RecordSet::markPosted() {
    m_original[m_row] = m_rows[m_row];
    m_changed.clear();
    if (m_appended == m_row)
        m_appended = -1;
    Q_EMIT Posted();
}

// Begin, write, commit, then mark as posted. A failure on the way leaves m_changed filled, so the
// operator can correct the row and post again, or cancel.
bool RecordSet::Post(QString* error) {
    if (m_row < 0 || m_changed.isEmpty())
        return true;
    QSqlDatabase db = connection();
    if (QString e; !DbBegin(db, &e))
        return fail(error, e);
    // The statements outlive the rollback: PostgreSQL cannot free them inside a failed transaction.
    std::list<DbQuery> queries;
    if (!writeRow(error, queries)) {
        DbRollback(db);
        return false;
    }
    if (QString e; !DbCommit(db, &e))
        return fail(error, e);
    markPosted();
    return true;
}

// Undoes the edits in memory without touching the database.
void RecordSet::Cancel() {
    if (m_row < 0)
        return;
    // An appended row is not stored yet, so it is removed from both lists and the last remaining
    // row becomes current, or -1 when none is left.
    if (m_appended == m_row) {
        m_rows.removeAt(m_row);
        m_original.removeAt(m_row);
        m_appended = -1;
        m_changed.clear();
        m_eof = m_rows.isEmpty();
        setCurrent(m_rows.isEmpty() ? -1 : int(m_rows.size()) - 1);
        return;
    }
    // An existing row gets its loaded values back and stays current; no signal is sent.
    m_rows[m_row] = m_original[m_row];
    m_changed.clear();
}
