/*
 * Expands the bracketed expressions of a text and decides from a rule whether something is
 * printed. ExpandText finds each bracket pair and hands the inside to evaluate, which asks the
 * callbacks of ExprContext and shows field values through ValueText. Rules take a second path:
 * parseRule turns them into Clause entries, which EvaluateVisibility tests through the callbacks
 * of VisibilityInputs. CheckVisibilityRule runs the same parser and drops the clauses, so a rule
 * it accepts is one EvaluateVisibility can read.
 */
#include "reports/engine/expr.h"

#include <QRegularExpression>
#include <QStringList>
#include <optional>

namespace rpt {

namespace {

// One expression inside brackets: the expanded text, or nothing when it is not an expression.
std::optional<QString> evaluate(const QString& inner, const ExprContext& ctx) {
    QString body = inner.trimmed();
    QString format;
    // The blank before # is what marks a format, so Page# and TotalPages# keep their own #. For
    // db.x #yyyy the body becomes db.x and the format yyyy.
    const int hash = body.indexOf(QLatin1String(" #"));
    if (hash > 0) {
        format = body.mid(hash + 2).trimmed();
        body = body.left(hash).trimmed();
    }
    if (body.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0)
        return ctx.now.date().toString(format.isEmpty() ? QStringLiteral("yyyy-MM-dd") : format);
    if (body.compare(QLatin1String("Time"), Qt::CaseInsensitive) == 0)
        return ctx.now.time().toString(format.isEmpty() ? QStringLiteral("HH:mm:ss") : format);
    if (body.compare(QLatin1String("Page#"), Qt::CaseInsensitive) == 0)
        return QString::number(ctx.page);
    if (body.compare(QLatin1String("TotalPages#"), Qt::CaseInsensitive) == 0)
        return ctx.totalPagesMarker;
    // "Count(" is 6 characters and the closing parenthesis 1, so Count(list), 11 long, gives
    // mid(6, 4), the name list. A negative count, or no rowCount callback, leaves the bracket as
    // written.
    if (body.startsWith(QLatin1String("Count("), Qt::CaseInsensitive) && body.endsWith(QLatin1Char(')'))) {
        const int rows = ctx.rowCount ? ctx.rowCount(body.mid(6, body.size() - 7).trimmed()) : -1;
        if (rows < 0)
            return std::nullopt;
        return QString::number(rows);
    }
    // The first dot ends the data set's name, so a field name may hold further dots.
    const int dot = body.indexOf(QLatin1Char('.'));
    if (dot <= 0 || !ctx.field)
        return std::nullopt;
    const QString dataset = body.left(dot).trimmed();
    QString field = body.mid(dot + 1).trimmed();
    if (field.size() >= 2 && field.startsWith(QLatin1Char('"')) && field.endsWith(QLatin1Char('"')))
        field = field.mid(1, field.size() - 2);
    bool found = false;
    const QVariant v = ctx.field(dataset, field, &found);
    if (!found)
        return std::nullopt;
    return ValueText(v, format);
}

// One test of a rule. arg is the name or text between the parentheses; value matters to the two
// tag kinds only.
struct Clause {
    enum Kind { TagEq, TagNe, Filled, NotFilled, NotEmpty, Empty } kind;
    QString arg;
    int value = 0;
};

// One part that fits none of the patterns fails the whole rule, and out may then already hold the
// clauses before it. An empty rule fails too, so EvaluateVisibility tests for it first. why may be
// null.
bool parseRule(const QString& rule, QList<Clause>* out, QString* why) {
    static const QRegularExpression andSplit(QStringLiteral("\\s+and\\s+"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tagRe(QStringLiteral("^tag\\(\\s*([^)]+?)\\s*\\)\\s*(=|<>)\\s*(-?\\d+)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression filledRe(QStringLiteral("^(not\\s+)?filled\\(\\s*([^)]+?)\\s*\\)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The greedy (.*) runs to the last parenthesis, so the text may hold parentheses itself:
    // notEmpty(a(b)) gives a(b).
    static const QRegularExpression textRe(QStringLiteral("^(notEmpty|empty)\\((.*)\\)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (const QString& part : rule.split(andSplit)) {
        const QString c = part.trimmed();
        QRegularExpressionMatch m;
        if ((m = tagRe.match(c)).hasMatch()) {
            out->append({m.captured(2) == QLatin1String("=") ? Clause::TagEq : Clause::TagNe, m.captured(1),
                         m.captured(3).toInt()});
        } else if ((m = filledRe.match(c)).hasMatch()) {
            out->append({m.captured(1).isEmpty() ? Clause::Filled : Clause::NotFilled, m.captured(2), 0});
        } else if ((m = textRe.match(c)).hasMatch()) {
            out->append({m.captured(1).compare(QLatin1String("empty"), Qt::CaseInsensitive) == 0
                             ? Clause::Empty
                             : Clause::NotEmpty,
                         m.captured(2), 0});
        } else {
            if (why)
                *why = QStringLiteral("显示条件无法识别: %1").arg(rule);
            return false;
        }
    }
    return true;
}

} // namespace

QString ValueText(const QVariant& v, const QString& format) {
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        if (!format.isEmpty())
            return t.toString(format);
        return t.time() == QTime(0, 0) ? t.toString(QStringLiteral("yyyy-MM-dd"))
                                       : t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    case QMetaType::QDate:
        return v.toDate().toString(format.isEmpty() ? QStringLiteral("yyyy-MM-dd") : format);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3, not
        // 0.30000000000000004.
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

QString ExpandText(const QString& text, const ExprContext& ctx) {
    if (!text.contains(QLatin1Char('[')))
        return text;
    QString out;
    out.reserve(text.size());
    int i = 0;
    while (i < text.size()) {
        const int open = text.indexOf(QLatin1Char('['), i);
        if (open < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, open - i);
        // The closing bracket outside a quoted field name.
        int close = -1;
        bool quoted = false;
        // Quotes toggle, so a ] inside a quoted field name does not end the expression.
        for (int k = open + 1; k < text.size(); ++k) {
            if (text[k] == QLatin1Char('"'))
                quoted = !quoted;
            else if (text[k] == QLatin1Char(']') && !quoted) {
                close = k;
                break;
            }
        }
        // With no closing bracket, or a quote left open, the rest is copied as it stands and the
        // scan ends.
        if (close < 0) {
            out += QStringView(text).mid(open);
            break;
        }
        const std::optional<QString> v = evaluate(text.mid(open + 1, close - open - 1), ctx);
        out += v ? *v : text.mid(open, close - open + 1);
        // The scan goes on in the source text, so brackets within an inserted value are not
        // expanded again.
        i = close + 1;
    }
    return out;
}

bool IsTruthy(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (const char* yes : {"1", "true", "yes", "y"})
        if (t.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0)
            return true;
    if (t == QStringLiteral("是") || t == QStringLiteral("√"))
        return true;
    // Any other number counts by its value: 2 and -0.5 are checked, 0.0 is not.
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok && d != 0;
}

bool CheckVisibilityRule(const QString& rule, QString* why) {
    QList<Clause> c;
    return parseRule(rule, &c, why);
}

bool EvaluateVisibility(const QString& rule, const VisibilityInputs& in) {
    if (rule.trimmed().isEmpty())
        return true;
    QList<Clause> clauses;
    if (!parseRule(rule, &clauses, nullptr))
        return true;
    // Every clause must hold; the first that fails hides the item. Without its callback a Tag
    // reads as 0, a picture as absent, and a text is tested unexpanded.
    for (const Clause& c : clauses) {
        bool ok = true;
        switch (c.kind) {
        case Clause::TagEq:
            ok = (in.tagOf ? in.tagOf(c.arg) : 0) == c.value;
            break;
        case Clause::TagNe:
            ok = (in.tagOf ? in.tagOf(c.arg) : 0) != c.value;
            break;
        case Clause::Filled:
        case Clause::NotFilled:
            // One comparison serves both kinds: without a picture, Filled gives false == true and
            // fails, NotFilled gives false == false and holds.
            ok = (in.filled && in.filled(c.arg)) == (c.kind == Clause::Filled);
            break;
        case Clause::NotEmpty:
        case Clause::Empty: {
            const QString t = (in.expand ? in.expand(c.arg) : c.arg).trimmed();
            ok = t.isEmpty() == (c.kind == Clause::Empty);
            break;
        }
        }
        if (!ok)
            return false;
    }
    return true;
}

} // namespace rpt
