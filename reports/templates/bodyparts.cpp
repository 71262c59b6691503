/*
 * Loads, checks and writes the rows of 脏器列表 and converts between the typed or stored texts and the
 * values used. A write goes through checkInput first, which turns the typed fee and order into
 * normalised values before a statement is prepared. The loaders and DeleteBodyPart go straight to
 * the database. Nothing is kept between calls: each function works on the connection it is given
 * and reports trouble through its result and the optional error text. The name and code helpers
 * touch no database, so they can be called with plain lists.
 */
#include "reports/templates/bodyparts.h"

#include <QRegularExpression>
#include <QSqlError>
#include "core/db/query.h"
#include <QVariant>

namespace {

// Returns false in every case, so a caller can write "q.exec() || failed(error, q)" and get both
// the result and the error text from one expression. A null error is allowed.
bool failed(QString* error, const DbQuery& q) {
    if (error)
        *error = q.lastError().text();
    return false;
}

bool refuse(QString* error, const QString& text) {
    if (error)
        *error = text;
    return false;
}

// A stored fee as text with two decimals; the query hands it over as text, so nothing is rounded
// through a double.
QString feeText(const QVariant& v) {
    if (v.isNull())
        return QString();
    QString t = v.toString().trimmed();
    if (t.isEmpty())
        return t;
    const int dot = t.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return t + QStringLiteral(".00");
    // Counts the digits after the point: "12.5" has size 4 and its point at 2, which gives 1, so
    // one zero is added and the result is "12.50". "12." gives 0 and gets two zeros.
    const int places = int(t.size()) - dot - 1;
    if (places < 2)
        return t + QString(2 - places, QLatin1Char('0'));
    // numeric(18,2) gives two places already; more come only from a hand-written row.
    while (t.size() - dot - 1 > 2 && t.endsWith(QLatin1Char('0')))
        t.chop(1);
    // Only zeros beyond the second place were cut: "3.5000" becomes "3.50", while "3.125" stays as
    // stored rather than being rounded.
    return t;
}

// Fills *fee and *order only when every test has passed; fee and order must not be null, error may
// be. The name and the code are not changed here, so the writers trim them when binding.
bool checkInput(const BodyPartInput& in, QString* fee, int* order, QString* error) {
    if (in.name.trimmed().isEmpty() || in.fee.trimmed().isEmpty())
        return refuse(error, QStringLiteral("请输入脏器名称和费用"));
    const std::optional<QString> f = ParseBodyPartFee(in.fee);
    if (!f)
        return refuse(error, QStringLiteral("'%1' 不是有效的费用").arg(in.fee));
    const std::optional<int> o = ParseBodyPartOrder(in.order);
    if (!o)
        return refuse(error, QStringLiteral("'%1' 不是有效的整数").arg(in.order));
    *fee = *f;
    *order = *o;
    return true;
}

} // namespace

QString BodyPartFilterValue(bool on) {
    return on ? QStringLiteral("是") : QStringLiteral("否");
}

QStringList LoadBodyParts(QSqlDatabase db, bool filter, const QString& examType, bool* ok, QString* error) {
    DbQuery q(db);
    q.setForwardOnly(true);
    q.prepare(filter ? QStringLiteral("SELECT 脏器 FROM 脏器列表 WHERE 检查类型 = ? ORDER BY DisPlayIndex, id")
                     : QStringLiteral("SELECT 脏器 FROM 脏器列表 ORDER BY DisPlayIndex, id"));
    if (filter)
        q.addBindValue(examType);
    QStringList out;
    const bool done = q.exec() || failed(error, q);
    // After a failed statement the loop is skipped and the list is empty, which only ok tells
    // apart from a table without rows.
    while (done && q.next()) {
        const QString name = q.value(0).toString();
        // The first row in display order decides the spelling that is kept when names differ only
        // in letter case.
        if (!name.isEmpty() && !out.contains(name, Qt::CaseInsensitive))
            out << name;
    }
    if (ok)
        *ok = done;
    return out;
}

// For example "肝| 胆 ||" gives "肝" and "胆".
QStringList BodyPartNamesOf(const QString& text) {
    QStringList out;
    for (const QString& piece : text.split(QLatin1Char('|'))) {
        const QString name = piece.trimmed();
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

// Walks the items rather than the wanted names, so the indexes come out ascending and without
// repeats, and a name missing from the items is dropped silently. The item itself is not trimmed
// before the comparison.
QList<int> CheckPartsByName(const QStringList& items, const QString& names) {
    const QStringList wanted = BodyPartNamesOf(names);
    QList<int> out;
    for (int i = 0; i < items.size(); ++i)
        if (wanted.contains(items.at(i), Qt::CaseInsensitive))
            out << i;
    return out;
}

// Dropping empty codes breaks the pairing by position: three names with the codes "1", "" and "3"
// give three names but "1|3", so the second code belongs to the third name.
PickedBodyParts JoinPickedBodyParts(const QStringList& names, const QStringList& codes) {
    PickedBodyParts p;
    p.names = names.join(QLatin1Char('|'));
    QStringList given;
    for (const QString& c : codes)
        if (!c.trimmed().isEmpty())
            given << c.trimmed();
    p.codes = given.join(QLatin1Char('|'));
    return p;
}

QList<BodyPartRecord> LoadBodyPartRows(QSqlDatabase db, bool filter, const QString& examType, bool* ok,
                                       QString* error) {
    DbQuery q(db);
    q.setForwardOnly(true);
    // Must be set before the statement runs; it makes the driver deliver the fee as a string,
    // which feeText depends on.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    // The column order is fixed by the aggregate built below, which reads the values by index.
    const QString columns = QStringLiteral("SELECT id, 脏器, 费用, 检查类型, icode, DisPlayIndex FROM 脏器列表");
    q.prepare(filter ? columns + QStringLiteral(" WHERE 检查类型 = ? ORDER BY DisPlayIndex, id")
                     : columns + QStringLiteral(" ORDER BY id"));
    if (filter)
        q.addBindValue(examType);
    QList<BodyPartRecord> out;
    const bool done = q.exec() || failed(error, q);
    while (done && q.next())
        out << BodyPartRecord{q.value(0).toInt(),    q.value(1).toString(), feeText(q.value(2)),
                              q.value(3).toString(), q.value(4).toString(), q.value(5).toInt()};
    if (ok)
        *ok = done;
    return out;
}

std::optional<QString> ParseBodyPartFee(const QString& text) {
    // At least one digit is needed before the point, and no sign is accepted: ".5" and "-1" are
    // refused. Fifteen digits fit a 64-bit integer, so the conversion below cannot overflow.
    static const QRegularExpression decimal(QStringLiteral("^(\\d{1,15})(?:\\.(\\d{0,2}))?$"));
    const QRegularExpressionMatch m = decimal.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    QString places = m.captured(2);
    places += QString(2 - places.size(), QLatin1Char('0'));
    // Going through the number drops leading zeros: "007.5" becomes "7.50", and "12" becomes
    // "12.00".
    return QString::number(m.captured(1).toLongLong()) + QLatin1Char('.') + places;
}

std::optional<int> ParseBodyPartOrder(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    // Nine digits stay below the int limit of 2147483647, so toInt cannot fail on a matching text.
    static const QRegularExpression whole(QStringLiteral("^[+-]?\\d{1,9}$"));
    if (!whole.match(t).hasMatch())
        return std::nullopt;
    return t.toInt();
}

int AddBodyPart(QSqlDatabase db, const BodyPartInput& in, const QString& examType, QString* error) {
    QString fee;
    int order = 0;
    if (!checkInput(in, &fee, &order, error))
        return 0;
    DbQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO 脏器列表 (脏器, 费用, 检查类型, icode, DisPlayIndex) "
                             "VALUES (?, ?, ?, ?, ?) RETURNING id"));
    // The values are bound by position and must keep the order of the column list above.
    for (const QVariant& v : QVariantList{in.name.trimmed(), fee, examType, in.code.trimmed(), order})
        q.addBindValue(v);
    // The new id arrives as a result row, so the insert counts as done only when that row can be
    // read.
    if (!q.exec() || !q.next()) {
        failed(error, q);
        return 0;
    }
    const int id = q.value(0).toInt();
    q.finish();
    return id;
}

bool UpdateBodyPart(QSqlDatabase db, int id, const BodyPartInput& in, const QString& examType, QString* error) {
    QString fee;
    int order = 0;
    if (!checkInput(in, &fee, &order, error))
        return false;
    DbQuery q(db);
    q.prepare(QStringLiteral("UPDATE 脏器列表 SET 脏器 = ?, 费用 = ?, 检查类型 = ?, icode = ?, DisPlayIndex = ? "
                             "WHERE id = ?"));
    for (const QVariant& v : QVariantList{in.name.trimmed(), fee, examType, in.code.trimmed(), order, id})
        q.addBindValue(v);
    if (!q.exec())
        return failed(error, q);
    // The statement can succeed without finding the id, for instance when another user deleted the
    // row after it was loaded.
    if (q.numRowsAffected() == 0)
        return refuse(error, QStringLiteral("该检查部位已被删除"));
    return true;
}

// Success means the statement ran; an id that no longer exists also gives true.
bool DeleteBodyPart(QSqlDatabase db, int id, QString* error) {
    DbQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM 脏器列表 WHERE id = ?"));
    q.addBindValue(id);
    return q.exec() || failed(error, q);
}
