/*
 * Reads examination types, scope models, doctors, departments and workstation rows from the
 * database, and the HP list from a text file. The database readers go through run, which turns a
 * failed prepare or execution into a LookupError, so an empty result means that no row matched.
 * Columns are then fetched by name through field, text and flag. Nothing is cached: each call
 * queries or reads again.
 */
#include "shell/mainwindow/examtypes.h"

#include "core/db/schema.h"
#include "core/paths.h"
#include "core/workstation.h"

#include "core/db/query.h"
#include "core/textencoding.h"
#include <QFile>
#include <QSqlError>
#include <QSqlRecord>
#include <QVariant>
#include <stdexcept>

namespace {

DbQuery run(QSqlDatabase db, const QString& sql, const QVariantList& values = {}) {
    // Forward-only has to be set before the query is executed. The values are bound in the order
    // of the question marks in the statement.
    DbQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw LookupError(q.errorText().toStdString());
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw LookupError(q.errorText().toStdString());
    return q;
}

// Field lookups ignore case: PostgreSQL folds the ASCII letters of unquoted names.
QVariant field(const DbQuery& q, const QString& name) {
    // A column the table lacks gives an invalid value, which text turns into an empty string and
    // flag into false, so a SELECT * on a table without that column still works.
    const int i = FieldIndex(q.record(), name);
    return i < 0 ? QVariant() : q.value(i);
}

QString text(const DbQuery& q, const char* name) {
    return field(q, QString::fromUtf8(name)).toString();
}
bool flag(const DbQuery& q, const char* name) {
    const QVariant v = field(q, QString::fromUtf8(name));
    return !v.isNull() && v.toInt() != 0;
}

// Keeps the first occurrence, so the list stays in row order; the comparison is case-sensitive.
void appendDistinct(QStringList& list, const QString& value) {
    if (!value.isEmpty() && !list.contains(value))
        list << value;
}

} // namespace

ExamTypeRow ReadExamTypeRow(QSqlDatabase db, const QString& type) {
    ExamTypeRow row;
    DbQuery q =
        run(db, QStringLiteral("SELECT * FROM 检查类型 WHERE 检查类型 = ? ORDER BY jid LIMIT 1"), {type});
    // Without a matching row the defaults go back with found still false; callers have to test it.
    if (!q.next())
        return row;
    row.found = true;
    row.name = text(q, "检查类型").trimmed();
    row.defaultModel = text(q, "默认仪器");
    row.archivePrefix = text(q, "档案号前缀");
    row.reportTitle = text(q, "报告单标题");
    row.diagramPicture = text(q, "标注图片");
    row.modality = text(q, "modality");
    row.useGrid = flag(q, "UseGrid");
    row.useDiagram = flag(q, "UseBiaoZhuImg");
    row.useStopwatch = flag(q, "UseCapTimer");
    return row;
}

QList<ExamTypeMenuEntry> ListExamTypeMenuEntries(QSqlDatabase db) {
    QList<ExamTypeMenuEntry> entries;
    DbQuery q = run(db, QStringLiteral("SELECT 检查类型, 默认仪器 FROM 检查类型 ORDER BY jid"));
    int position = 0;
    while (q.next()) {
        const QString name = q.value(0).toString().trimmed();
        if (!name.isEmpty() && IsSafeExamTypeName(name))
            entries.append({name, position});
        // Counted for skipped rows too, so a tag is the row's place in the query: names A, empty,
        // B give A tag 0 and B tag 2.
        ++position;
    }
    return entries;
}

ScopeModelList ListScopeModels(QSqlDatabase db, const QString& type) {
    ScopeModelList list;
    DbQuery q = run(db, QStringLiteral("SELECT * FROM 设备类型 WHERE 检查类型 = ?"), {type});
    bool defaultTaken = false;
    while (q.next()) {
        appendDistinct(list.models, text(q, "仪器类别").trimmed());
        // Only the first matching row supplies the default. If its value is empty the default
        // stays empty, and later rows do not fill it in.
        if (!defaultTaken && text(q, "检查类型").startsWith(type)) {
            defaultTaken = true;
            list.defaultModel = text(q, "默认仪器").trimmed();
        }
    }
    return list;
}

QStringList ListDoctors(QSqlDatabase db, const QString& department) {
    QStringList doctors;
    DbQuery q = run(db, QStringLiteral("SELECT 医生 FROM 科室 WHERE 科室 = ?"), {department});
    while (q.next())
        appendDistinct(doctors, q.value(0).toString().trimmed());
    return doctors;
}

QStringList ListDepartments(QSqlDatabase db) {
    QStringList departments;
    // Left untrimmed, unlike the doctors, so that a name from this list still equals the stored
    // value that ListDoctors compares with.
    DbQuery q = run(db, QStringLiteral("SELECT 科室 FROM 科室"));
    while (q.next())
        appendDistinct(departments, q.value(0).toString());
    return departments;
}

bool IsSafeExamTypeName(const QString& name) {
    // Two dots are refused anywhere, so "a..b" fails as well. An empty name passes, which is why
    // the callers here test for that themselves.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

QString ExamTypeCaption(const QString& type, const QString& room) {
    return type + QStringLiteral("工作站") + QStringLiteral("-----") + room;
}

StationRow ReadStationRow(QSqlDatabase db, const QString& roomName) {
    StationRow row;
    // The room's first row by id, the one the workstation lookups read too.
    DbQuery q =
        run(db, QStringLiteral("SELECT * FROM 系统设置 WHERE 机器名称 = ? ORDER BY id LIMIT 1"), {roomName});
    if (!q.next())
        return row;
    row.found = true;
    row.department = text(q, "科室名称").trimmed();
    row.defaultType = text(q, "默认检查类型").trimmed();
    row.title = text(q, "程序标题").trimmed();
    row.enabledTypes = text(q, "enableJianChaItem");
    return row;
}

QStringList ReadHpList(const QString& appDir, const QString& type) {
    // The type becomes part of a path, so it is checked before any file is looked up.
    if (type.isEmpty() || !IsSafeExamTypeName(type))
        return {};
    QFile f(FindNoCase(appDir, QStringLiteral("mod/") + type + QStringLiteral("-HP.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Read as the phrase tree that writes this file reads it.
    const QString text = DecodeTextFile(f.readAll()).text;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        l.remove(QLatin1Char('\r'));
    // Only empty lines at the end are dropped; those between entries keep their place: "a", "",
    // "b", "" becomes "a", "", "b".
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
