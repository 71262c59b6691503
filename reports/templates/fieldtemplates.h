// Field templates (table ModGeneal): texts kept per examination type and record field, grouped
// into classes, which the field template window writes into the main window's fields. The store
// holds no widget; the window only shows what it returns.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

struct FieldTemplateRow {
    QString guid; // mGuid, made by the database
    QString title;
    int order = 0; // MDisplayIndex
};

struct FieldTemplateRecord {
    QString guid;
    QString title;
    QString value;
    QString cls; // MClass
    int order = 0;
};

// What a template is filed under: the examination type and the record field it was opened for.
struct FieldTemplateKey {
    QString examType; // ModFormExamType
    QString field;    // ModFormField
};

class FieldTemplateStore {
public:
    explicit FieldTemplateStore(QSqlDatabase db) : m_db(std::move(db)) {}

    // The classes of the type's field, in the database's grouping order. Each statement and its
    // values, and the count found, go to the day log. *ok false (with *error) on a failed statement.
    QStringList LoadFieldTemplateClasses(const FieldTemplateKey& key, bool* ok = nullptr,
                                         QString* error = nullptr) const;
    // The templates of one class, by MDisplayIndex (rows of equal order in the database's order).
    QList<FieldTemplateRow> LoadFieldTemplates(const FieldTemplateKey& key, const QString& cls,
                                               bool* ok = nullptr, QString* error = nullptr) const;
    // The row of that mGuid; none when there is none (or the statement failed: *error).
    std::optional<FieldTemplateRecord> ReadFieldTemplate(const QString& guid, QString* error = nullptr) const;
    // A new template of the key; its mGuid, empty on failure.
    QString InsertFieldTemplate(const FieldTemplateKey& key, const QString& cls, const QString& title, int order,
                                const QString& value, QString* error = nullptr) const;
    // Rewrites the six columns of the row. False on a failed statement; *changed tells whether a
    // row of that mGuid was there.
    bool UpdateFieldTemplate(const QString& guid, const FieldTemplateKey& key, const QString& cls, int order,
                             const QString& value, const QString& title, bool* changed = nullptr,
                             QString* error = nullptr) const;
    // Deletes the row of that mGuid; an empty guid deletes nothing (and is no failure).
    bool DeleteFieldTemplate(const QString& guid, QString* error = nullptr) const;

private:
    QSqlDatabase m_db;
};

// What the window shows after "刷新": the classes, the templates of the class the class list ends
// on (the last one), and the first of them read into the editor (empty when there is none).
struct FieldTemplateView {
    QStringList classes;
    QString currentClass;
    QList<FieldTemplateRow> templates;
    std::optional<FieldTemplateRecord> first;
};
FieldTemplateView RefreshFieldTemplates(const FieldTemplateStore& store, const FieldTemplateKey& key,
                                        QString* error = nullptr);

// The field's text after "确定": appended directly (no separator) or replaced.
QString FieldTemplateResult(bool append, const QString& current, const QString& pad);

// The order box holds a whole number only ("" and blanks are no number).
std::optional<int> ParseFieldTemplateOrder(const QString& text);
