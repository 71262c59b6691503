// Site-wide name/value pairs in ServerConfig (one row per name).
#pragma once

#include <QSqlDatabase>
#include <QString>

// The value of the row whose name equals name (trimmed); empty when there is none or the connection
// is closed.
QString ReadServerConfigValue(QSqlDatabase db, const QString& name);
// The same, telling a failed statement (false, with *error) from a missing row (true, empty value).
bool ReadServerConfigValue(QSqlDatabase db, const QString& name, QString* value, QString* error);
// Updates the row of that name, or inserts it when there is none. False with *error on failure.
bool WriteServerConfigValue(QSqlDatabase db, const QString& name, const QString& value,
                            QString* error = nullptr);
