/*
 * Reads and writes single name/value rows of ServerConfig through bound statements on the
 * connection the caller passes in. Reading and writing both trim the name, so one written with
 * stray blanks is still found; the value is stored as given.
 */
#include "core/db/serverconfig.h"

#include <QSqlError>
#include "core/db/query.h"

QString ReadServerConfigValue(QSqlDatabase db, const QString& name) {
    QString value;
    // With no error pointer, a failed query and a missing row both come back as an empty string.
    ReadServerConfigValue(db, name, &value, nullptr);
    return value;
}

bool ReadServerConfigValue(QSqlDatabase db, const QString& name, QString* value, QString* error) {
    value->clear();
    if (!DbReady(db, error))
        return false;
    DbQuery q(db);
    q.prepare(QStringLiteral("SELECT cValues FROM ServerConfig WHERE cName = ? LIMIT 1"));
    q.addBindValue(name.trimmed());
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    if (q.next())
        *value = q.value(0).toString();
    return true;
}

bool WriteServerConfigValue(QSqlDatabase db, const QString& name, const QString& value, QString* error) {
    // One statement, so two rooms writing the same new name end with one row.
    DbQuery q(db);
    // ON CONFLICT (cName) needs a unique key on cName; without one the statement is refused.
    q.prepare(QStringLiteral("INSERT INTO ServerConfig (cName, cValues) VALUES (?, ?) "
                             "ON CONFLICT (cName) DO UPDATE SET cValues = excluded.cValues"));
    q.addBindValue(name.trimmed());
    q.addBindValue(value);
    if (q.exec())
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}
