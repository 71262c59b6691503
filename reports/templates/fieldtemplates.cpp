/*
 * Reads and writes the ModGeneal rows behind the field template window. The store methods build a
 * query on the store's connection, bind the values and return plain data; a failed statement goes
 * through one helper that logs it and fills the caller's error text. Reading runs from classes to
 * the templates of one class to one record, and RefreshFieldTemplates makes that walk in a single
 * call. The last two functions need no database: they work out the text to write and check the
 * order number.
 */
#include "reports/templates/fieldtemplates.h"

#include "core/daylog.h"

#include <QRegularExpression>
#include <QSqlError>
#include "core/db/query.h"
#include <QVariant>

namespace {

// Serves the log lines; the SQL itself gets its values by binding. Inner quotes are doubled as in
// an SQL literal: it's becomes 'it''s'.
QString quoted(const QString& s) {
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// An empty box is an empty text, never NULL: "= :mclass" must find what was stored.
QString text(const QString& s) {
    // Qt binds a null QString as SQL NULL, and a comparison with NULL matches no row.
    return s.isNull() ? QStringLiteral("") : s;
}

// Returns false in all cases, so callers can write exec() || failed(...) and get the outcome in
// one expression. The error pointer may be null; the log gets the message either way.
bool failed(QString* error, const DbQuery& q) {
    if (error)
        *error = q.lastError().text();
    DayLogWrite(QStringLiteral("模板语句失败:") + q.lastError().text());
    return false;
}

} // namespace

QStringList FieldTemplateStore::LoadFieldTemplateClasses(const FieldTemplateKey& key, bool* ok,
                                                         QString* error) const {
    // GROUP BY gives each class once however many templates share it: rows of classes A, A, B give
    // A and B.
    const QString sql =
        QStringLiteral("SELECT mclass FROM ModGeneal WHERE mtype = :mtype AND mfield = :mfield GROUP BY mclass");
    DbQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(sql);
    q.bindValue(QStringLiteral(":mtype"), text(key.examType));
    q.bindValue(QStringLiteral(":mfield"), text(key.field));
    DayLogWrite(sql);
    DayLogWrite(QStringLiteral("sql参数:mtype=") + quoted(key.examType) + QStringLiteral(",mfield=") +
                quoted(key.field));
    QStringList out;
    const bool done = q.exec() || failed(error, q);
    while (done && q.next())
        out << q.value(0).toString();
    if (done)
        DayLogWrite(QStringLiteral("检索到模板分类记录数量:=") + QString::number(out.size()));
    // An empty list can mean no classes or a failed statement; ok tells them apart.
    if (ok)
        *ok = done;
    return out;
}

QList<FieldTemplateRow> FieldTemplateStore::LoadFieldTemplates(const FieldTemplateKey& key, const QString& cls,
                                                               bool* ok, QString* error) const {
    const QString sql = QStringLiteral("SELECT mGuid, MTitle, MDisplayIndex FROM ModGeneal WHERE mtype = :mtype "
                                       "AND mfield = :mfield AND mclass = :mclass ORDER BY MDisplayIndex");
    DbQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(sql);
    q.bindValue(QStringLiteral(":mtype"), text(key.examType));
    q.bindValue(QStringLiteral(":mfield"), text(key.field));
    q.bindValue(QStringLiteral(":mclass"), text(cls));
    DayLogWrite(sql);
    DayLogWrite(QStringLiteral("sql参数:mtype=") + quoted(key.examType) + QStringLiteral(",mfield=") +
                quoted(key.field) + QStringLiteral(",mclass=") + cls);
    QList<FieldTemplateRow> out;
    const bool done = q.exec() || failed(error, q);
    while (done && q.next())
        out << FieldTemplateRow{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt()};
    if (done)
        DayLogWrite(QStringLiteral("检索到模板记录数量:=") + QString::number(out.size()));
    if (ok)
        *ok = done;
    return out;
}

// A missing row and a failed statement both give an empty result, but error is written only for
// the failure, so callers pass in an empty string to tell them apart.
std::optional<FieldTemplateRecord> FieldTemplateStore::ReadFieldTemplate(const QString& guid,
                                                                         QString* error) const {
    const QString sql =
        QStringLiteral("SELECT MTitle, MValue, MDisplayIndex, mclass FROM ModGeneal WHERE mGuid = :guid");
    DayLogWrite(QStringLiteral("取得模板内容:") + sql);
    DbQuery q(m_db);
    q.prepare(sql);
    q.bindValue(QStringLiteral(":guid"), guid);
    std::optional<FieldTemplateRecord> r;
    // The record is filled by position, in another order than the SELECT: column 3 (mclass) goes
    // in before column 2 (MDisplayIndex).
    if (!q.exec())
        failed(error, q);
    else if (q.next())
        r = FieldTemplateRecord{guid, q.value(0).toString(), q.value(1).toString(), q.value(3).toString(),
                                q.value(2).toInt()};
    DayLogWrite(QStringLiteral(" 得模板内容:=") + (r ? r->value : QString()));
    return r;
}

QString FieldTemplateStore::InsertFieldTemplate(const FieldTemplateKey& key, const QString& cls,
                                                const QString& title, int order, const QString& value,
                                                QString* error) const {
    DbQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO ModGeneal (MTitle, MValue, MClass, MDisplayIndex, MField, MType) "
                             "VALUES (?, ?, ?, ?, ?, ?) RETURNING mGuid"));
    // Placeholders are filled by position, so this list must keep the column order of the
    // statement.
    for (const QVariant& v : QVariantList{text(title), text(value), text(cls), order, text(key.field), text(key.examType)})
        q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        failed(error, q);
        return QString();
    }
    const QString guid = q.value(0).toString();
    // SQLite keeps its write lock until a RETURNING statement is finished.
    q.finish();
    return guid;
}

bool FieldTemplateStore::UpdateFieldTemplate(const QString& guid, const FieldTemplateKey& key,
                                             const QString& cls, int order, const QString& value,
                                             const QString& title, bool* changed, QString* error) const {
    DbQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE ModGeneal SET MTitle = ?, MValue = ?, MClass = ?, MDisplayIndex = ?, "
                             "MField = ?, MType = ? WHERE mGuid = ?"));
    for (const QVariant& v :
         QVariantList{text(title), text(value), text(cls), order, text(key.field), text(key.examType), guid})
        q.addBindValue(v);
    if (!q.exec())
        return failed(error, q);
    // A guid that matches no row is still a successful statement, with 0 rows affected and changed
    // false. After a failed statement changed is not touched.
    if (changed)
        *changed = q.numRowsAffected() > 0;
    return true;
}

bool FieldTemplateStore::DeleteFieldTemplate(const QString& guid, QString* error) const {
    if (guid.isEmpty())
        return true;
    DbQuery q(m_db);
    q.prepare(QStringLiteral("DELETE FROM ModGeneal WHERE mGuid = ?"));
    q.addBindValue(guid);
    return q.exec() || failed(error, q);
}

// Stops at the first step that fails or finds nothing and returns what it has: if the template
// query fails, the classes and currentClass are still filled.
FieldTemplateView RefreshFieldTemplates(const FieldTemplateStore& store, const FieldTemplateKey& key,
                                        QString* error) {
    FieldTemplateView v;
    bool ok = false;
    v.classes = store.LoadFieldTemplateClasses(key, &ok, error);
    if (!ok || v.classes.isEmpty())
        return v;
    // The class list ends on its last row, so that class's templates are listed.
    v.currentClass = v.classes.last();
    v.templates = store.LoadFieldTemplates(key, v.currentClass, &ok, error);
    if (ok && !v.templates.isEmpty())
        v.first = store.ReadFieldTemplate(v.templates.first().guid, error);
    return v;
}

QString FieldTemplateResult(bool append, const QString& current, const QString& pad) {
    // With the field "ab" and the pad "cd", append gives "abcd", otherwise "cd".
    return append ? current + pad : pad;
}

std::optional<int> ParseFieldTemplateOrder(const QString& text) {
    // Nine digits at most keep the value inside an int (999999999 is below 2147483647), so toInt
    // cannot overflow. " -7 " gives -7; "1.5" and a ten-digit number give none.
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?\\d{1,9}\\s*$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    return text.trimmed().toInt();
}
