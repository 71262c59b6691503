// Body parts (table 脏器列表): the examination items of each examination type with their fee, code
// and order. The picker lists the names and hands the checked ones and their codes on; the editor
// keeps the table. Neither needs a widget for its rules, so they live here.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

struct BodyPartRecord {
    int id = 0;       // surrogate key of the row
    QString name;     // 脏器
    QString fee;      // 费用 as text with two decimals
    QString examType; // 检查类型
    QString code;     // icode
    int order = 0;    // DisPlayIndex
};

// The ServerConfig entry of the type filter and its two values.
inline const QString kBodyPartFilterName = QStringLiteral("检查项目关联检查类型");
QString BodyPartFilterValue(bool on);

// The distinct non-empty names in display order (only the type's rows with the filter on); a name
// repeated in another letter case is listed once. *ok false on a failed statement.
QStringList LoadBodyParts(QSqlDatabase db, bool filter, const QString& examType, bool* ok = nullptr,
                          QString* error = nullptr);
// The names a 检查部位 text holds: its pieces between "|", trimmed, empty ones left out (a name
// may hold blanks).
QStringList BodyPartNamesOf(const QString& text);
// Indexes of the list items the text names (letter case ignored).
QList<int> CheckPartsByName(const QStringList& items, const QString& names);

// The two texts the picker hands on: the checked names joined by "|", and their codes joined by
// "|" with the empty codes left out (so no empty item id is filed).
struct PickedBodyParts {
    QString names;
    QString codes;
};
PickedBodyParts JoinPickedBodyParts(const QStringList& names, const QStringList& codes);

// ---- the editor ----
// The rows of the table: the type's rows by display order with the filter on, else all of them.
QList<BodyPartRecord> LoadBodyPartRows(QSqlDatabase db, bool filter, const QString& examType,
                                       bool* ok = nullptr, QString* error = nullptr);
// A fee typed in the box: a decimal number with at most two places; none when it is no number.
std::optional<QString> ParseBodyPartFee(const QString& text);
// A display order typed in the box: a whole number; an empty box is 0.
std::optional<int> ParseBodyPartOrder(const QString& text);

// The fields of "增加" and "修改". Writes check the texts first: the name and the fee must be given,
// the fee a number, the order a whole number; *error says what is wrong and nothing is written.
struct BodyPartInput {
    QString name;
    QString fee;
    QString code;
    QString order;
};
// A new row of the examination type; its id, 0 on failure.
int AddBodyPart(QSqlDatabase db, const BodyPartInput& in, const QString& examType, QString* error = nullptr);
// Rewrites the row of that id (its type becomes examType). False on failure or when the row is gone.
bool UpdateBodyPart(QSqlDatabase db, int id, const BodyPartInput& in, const QString& examType,
                    QString* error = nullptr);
bool DeleteBodyPart(QSqlDatabase db, int id, QString* error = nullptr);
