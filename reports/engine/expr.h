// Memo expressions and the visibility rule.
//
// Memo text holds expressions in square brackets: [db."姓名"] or [db.姓名] (a field of a data
// source, names compared without regard to case), optionally with a display format after " #"
// ([db."检查日期" #yyyy年MM月dd日]); [Date], [Time], [Page#], [TotalPages#] and [Count(name)], the
// number of rows of the data source name (a list's total in its footer). A bracket that is
// none of these stays as written, so a misspelt name is visible on the page.
//
// The visibility rule of a band or object decides whether it is printed. It is one or more clauses
// joined by "and":
//   tag(Name)=n, tag(Name)<>n   the Tag of the band or object Name (0 when there is none)
//   filled(Name), not filled(Name)   the picture Name holds a picture
//   notEmpty(text), empty(text)      the text, with its expressions, is not empty after trimming
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>

namespace rpt {

struct ExprContext {
    // The field's value; *found false when the data source or field does not exist.
    std::function<QVariant(const QString& dataset, const QString& field, bool* found)> field;
    // The rows of a data source; -1 when there is no such source.
    std::function<int(const QString& dataset)> rowCount;
    QDateTime now;
    int page = 1;
    // TotalPages# is not known while laying out: it is written as this marker and replaced at the end.
    QString totalPagesMarker = QStringLiteral("\x01TotalPages\x01");
};

// The text of a value as a report shows it: date-times as yyyy-MM-dd (with HH:mm when the time is not
// midnight), Booleans 是/否, numbers as plain decimals; with a format, date-times use it.
QString ValueText(const QVariant& v, const QString& format = QString());

QString ExpandText(const QString& text, const ExprContext& ctx);

// True when text names a checked state: "1", "true", "是", "√", "y", "yes" (case-blind), or a number != 0.
bool IsTruthy(const QString& text);

struct VisibilityInputs {
    std::function<int(const QString& name)> tagOf;
    std::function<bool(const QString& name)> filled;
    std::function<QString(const QString& text)> expand;
};

// Checks the syntax of a rule; *why names the fault.
bool CheckVisibilityRule(const QString& rule, QString* why);
// An empty rule is visible; a rule that does not parse is visible too (templates are checked at load).
bool EvaluateVisibility(const QString& rule, const VisibilityInputs& in);

} // namespace rpt
