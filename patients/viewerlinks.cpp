/*
 * Builds the addresses used to open other systems for an examination, and finds a visit number
 * through a query stored in the database. The three address builders work on strings alone: the
 * base or template goes in as it stands, and the inserted number is percent-encoded.
 * LookUpVisitNumber reads a link row, logs it, and runs the row's query only once singleSelect has
 * accepted it. Its result state tells a missing link row, a query without rows, a found value and
 * a failure apart.
 */
#include "patients/viewerlinks.h"

#include "core/daylog.h"
#include "patients/examitems.h"

#include <QSqlError>
#include "core/db/query.h"
#include <QUrl>

namespace {

QString encoded(const QString& value) {
    // Letters, digits and "-._~" stay as they are and the rest becomes %XX of its UTF-8 bytes, so
    // "A/1 2" gives "A%2F1%202".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The stored start is site SQL, completed here by one bound value: one select, nothing after it.
bool singleSelect(const QString& start) {
    const QString s = start.trimmed();
    // The blank after "select" is part of the test, and a semicolon or comment mark refuses the
    // text even inside a string literal.
    return s.startsWith(QLatin1String("select "), Qt::CaseInsensitive) && !s.contains(QLatin1Char(';')) &&
           !s.contains(QLatin1String("--")) && !s.contains(QLatin1String("/*"));
}

} // namespace

QString AppendedViewerAddress(const QString& base, const QString& number) {
    return base.isEmpty() ? QString() : base + encoded(number);
}

QString TemplateViewerAddress(const QString& tmpl, const QString& patientId, bool outpatient) {
    if (tmpl.isEmpty())
        return QString();
    QString a = tmpl;
    a.replace(QLatin1String("{%patientid%}"), encoded(patientId));
    a.replace(QLatin1String("{%mztag%}"), outpatient ? QLatin1String("2") : QLatin1String("1"));
    return a;
}

RequisitionPage RequisitionPageAddress(const QString& tmpl, const QString& hisPid) {
    RequisitionPage p;
    if (hisPid.trimmed().isEmpty()) {
        p.message = QStringLiteral("没有申请单信息");
        return p;
    }
    if (tmpl.trimmed().isEmpty()) {
        p.state = RequisitionPage::NoAddress;
        p.message = QStringLiteral("申请单访问Url地址设置不正确，请新设置");
        return p;
    }
    p.state = RequisitionPage::Open;
    p.address = tmpl;
    p.address.replace(QLatin1String("%sqd_id%"), encoded(hisPid));
    return p;
}

LookUpResult LookUpVisitNumber(QSqlDatabase db, const QString& linkName, const QString& visitNumber,
                               const QString& logPrefix, const QString& copyName, LookedUpLink* link) {
    LookUpResult r;
    auto failed = [&](const QString& why) {
        r.state = LookUpResult::Failed;
        r.error = why;
        DayLogWrite(logPrefix + why);
        return r;
    };
    DbQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT ExFieldItemName, ExFieldItemValues FROM ExFieldItemLst WHERE ExFieldName = ?"));
    q.addBindValue(linkName);
    if (!q.exec())
        return failed(q.lastError().text());
    // Without a link row the state stays NoLink and *link is left untouched.
    if (!q.next())
        return r;
    LookedUpLink l{linkName, q.value(0).toString(), q.value(1).toString()};
    q.finish();
    // Filled before the query is checked or run, so the caller has the link on NoRow and on later
    // failures too.
    if (link)
        *link = l;
    DayLogWrite(logPrefix + QStringLiteral("ExFieldItemName_sql:") + l.queryStart);
    DayLogWrite(logPrefix + QStringLiteral("ExFieldItemValues_url:") + l.target);

    // This quoted form goes only to the log and the copy; the query that runs gets the number as a
    // bound value.
    QString quoted = visitNumber;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    const QString shown = l.queryStart + QLatin1Char('\'') + quoted + QLatin1Char('\'');
    DayLogWrite(logPrefix + QStringLiteral("查询电子病调阅需要的就诊编号字段sq1:") + shown);
    SaveStatementCopy(QStringLiteral("sql/") + copyName, shown);
    if (!singleSelect(l.queryStart))
        return failed(
            QStringLiteral("ExFieldItemLst 中 %1 的查询不是单个 select 语句, 放弃执行").arg(linkName));

    DbQuery look(db);
    look.setForwardOnly(true);
    look.prepare(l.queryStart + QLatin1Char('?'));
    look.addBindValue(visitNumber);
    if (!look.exec())
        return failed(look.lastError().text());
    if (!look.next()) {
        DayLogWrite(logPrefix + QStringLiteral("查询电子病调阅需要的就诊编号记录为0,放弃执行"));
        r.state = LookUpResult::NoRow;
        return r;
    }
    r.state = LookUpResult::Found;
    r.value = look.value(0).toString();
    return r;
}
