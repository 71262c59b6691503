/*
 * Turns the search criteria into SQL over the view vDengJi and copies a registration's columns
 * into the patient form. The two statement builders touch no database: they return text with
 * positional placeholders plus the values, so each condition and its value must be appended in the
 * same order. The department lookup runs its own query and throws when that fails. State names and
 * their numeric codes come from one ordered list, shared by the box entries, the search and the
 * display.
 */
#include "patients/registrationlist.h"

#include "core/db/schema.h"

#include <QSqlError>
#include "core/db/query.h"

namespace {

// The position in this list is the code compared with JCState (登记 0, 预约 1, 检查 2), so reordering or
// inserting an entry changes what existing rows mean.
const QStringList& stateNames() {
    static const QStringList names = {QStringLiteral("登记"), QStringLiteral("预约"), QStringLiteral("检查")};
    return names;
}

bool given(const QString& boxText) {
    const QString t = boxText.trimmed();
    return !t.isEmpty() && t != RegistrationListNames::Any;
}

// A text matched anywhere: its own "%", "_" and escape character stand for themselves.
QString containsPattern(const QString& part) {
    // The backslash is doubled first; done later, it would also double the ones added before "%"
    // and "_". For example "A_1" becomes "%a\_1%". The lower case matches the LOWER(brxm) of the
    // condition that uses the pattern.
    QString p = part.toLower();
    p.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    p.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    p.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + p + QLatin1Char('%');
}

QVariant dayStart(const QDate& d) {
    return DbDateTime(QDateTime(d, QTime(0, 0)));
}

} // namespace

QStringList RegistrationStates() {
    return QStringList(stateNames()) << RegistrationListNames::Any;
}

// indexOf yields -1 for "不限", an empty text or an unknown state, and the search then adds no state
// condition.
int RegistrationStateCode(const QString& state) {
    return int(stateNames().indexOf(state.trimmed()));
}

QString RegistrationStateName(const QVariant& code) {
    // A value that is not a number, or a number outside the list such as 7, falls through to its
    // own text, so an unexpected code stays visible.
    bool ok = false;
    const int c = code.toInt(&ok);
    return ok && c >= 0 && c < stateNames().size() ? stateNames().at(c) : code.toString();
}

RegistrationStatement MakeRegistrationSearch(const RegistrationSearch& s) {
    RegistrationStatement st;
    // The upper bound is exclusive and one day later: from 1 March to 3 March gives >= 1 March
    // 00:00 and < 4 March 00:00, which keeps every time on the last day.
    QStringList where = {QStringLiteral("modality = ?"), QStringLiteral("DJ_date >= ?"),
                         QStringLiteral("DJ_date < ?")};
    st.values << RegistrationListNames::Modality << dayStart(s.from) << dayStart(s.to.addDays(1));
    // Adds condition and value together so the placeholders stay aligned. The column name goes
    // into the SQL text unbound, so it must come from a literal, as in the calls below, and not
    // from input.
    auto equal = [&](const char* column, const QString& value) {
        where << QString::fromLatin1(column) + QStringLiteral(" = ?");
        st.values << value.trimmed();
    };
    if (given(s.department))
        equal("ksmc", s.department);
    if (!s.name.trimmed().isEmpty()) {
        where << QStringLiteral("LOWER(brxm) LIKE ? ESCAPE '\\'");
        st.values << containsPattern(s.name.trimmed());
    }
    if (given(s.sex))
        equal("sex", s.sex);
    if (!s.age.trimmed().isEmpty())
        equal("Age", s.age);
    if (given(s.ageUnit))
        equal("AgeUnit", s.ageUnit);
    if (!s.outpatientNo.trimmed().isEmpty())
        equal("menzhenhao", s.outpatientNo);
    if (!s.inpatientNo.trimmed().isEmpty())
        equal("ZhuYuanHao", s.inpatientNo);
    // Code 0 is a real state, hence the test for >= 0 rather than for non-zero.
    if (const int code = RegistrationStateCode(s.state); code >= 0) {
        where << QStringLiteral("JCState = ?");
        st.values << code;
    }
    // The id breaks ties between equal dates, so the order of rows is stable from one search to
    // the next.
    st.sql = QStringLiteral("SELECT * FROM vDengJi WHERE ") + where.join(QStringLiteral(" AND ")) +
             QStringLiteral(" ORDER BY DJ_date, id");
    return st;
}

RegistrationStatement MakeCalledRegistration(const QString& id) {
    bool ok = false;
    const qlonglong n = id.trimmed().toLongLong(&ok);
    // An empty id lands here too. The statement still runs normally and returns no rows, so the
    // caller needs no special case.
    if (!ok)
        return {QStringLiteral("SELECT * FROM vDengJi WHERE 1 = 0"), {}};
    return {QStringLiteral("SELECT * FROM vDengJi WHERE id = ?"), {n}};
}

QStringList RegistrationDepartments(QSqlDatabase db, const QDate& today) {
    DbQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT DISTINCT ksmc FROM vDengJi WHERE modality = ? AND DJ_date >= ? "
                                  "AND DJ_date < ?")))
        throw RegistrationError(q.lastError().text().toStdString());
    q.addBindValue(RegistrationListNames::Modality);
    q.addBindValue(dayStart(today));
    q.addBindValue(dayStart(today.addDays(1)));
    if (!q.exec())
        throw RegistrationError(q.lastError().text().toStdString());
    QStringList out;
    while (q.next()) {
        const QString v = q.value(0).toString().trimmed();
        // DISTINCT compares the untrimmed values, so "内科" and "内科 " can both arrive; the second
        // check after trimming drops the repeat.
        if (!v.isEmpty() && !out.contains(v))
            out << v;
    }
    // Sorted here: the engines order Chinese text by different collations.
    out.sort();
    // Added after the sort so that "不限" stays the first entry.
    if (!out.isEmpty())
        out.prepend(RegistrationListNames::Any);
    return out;
}

const QList<RegistrationColumn>& RegistrationListColumns() {
    static const QList<RegistrationColumn> columns = [] {
        const char* const c[][2] = {
            {"id", "序号"},           {"Accnu", "登记号"},       {"brxm", "姓名"},
            {"sex", "性别"},          {"Age", "年龄"},           {"AgeUnit", "年龄单位"},
            {"BingQu", "病区"},       {"Bed_Hao", "床号"},       {"HisItemName", "检查项目"},
            {"menzhenhao", "门诊号"}, {"ZhuYuanHao", "住院号"},  {"blCardid", "病历卡号"},
            {"MoneyS", "费用"},       {"HisSQDNo", "申请单号"},  {"Doctor", "登记医师"},
            {"CheckPart", "检查部位"}, {"PatientFrom", "病人来源"}, {"Lczd", "临床诊断"},
            {"FeiBie", "费别"},       {"jzClass", "就诊类别"},   {"jzCardid", "就诊卡号"},
            {"sq_date", "申请日期"},  {"DJ_date", "登记日期"},   {"yu_date", "预约日期"},
            {"yy_time", "预约时间"},  {"PatientID", "PatientID"}, {"JCState", "检查状态"},
            {"ExamClass", "检查类别"},
        };
        QList<RegistrationColumn> out;
        for (const auto& pair : c)
            out.append({QString::fromLatin1(pair[0]), QString::fromUtf8(pair[1])});
        return out;
    }();
    return columns;
}

void ApplyRegistrationRow(const std::function<QVariant(const QString& column)>& value, RegistrationForm& f) {
    // A column for which the callback gives an invalid value becomes an empty text, and that
    // overwrites what the form held.
    auto t = [&value](const char* column) { return value(QString::fromLatin1(column)).toString().trimmed(); };
    f.patientId = t("PatientID");
    f.hisPid = t("FullHisNo");
    f.name = t("brxm");
    f.sex = t("sex");
    f.age = t("Age");
    f.ageUnit = t("ageunit");
    f.phone = t("phone");
    f.insuranceNo = t("ybkh");
    f.address = t("Address");
    f.complaint = t("lczz");
    f.outpatientNo = t("menzhenhao");
    f.caseNo = t("idcardno");
    f.visit = QStringLiteral("初诊");
    f.inpatientNo = t("ZhuYuanHao");
    f.ward = t("BingQu");
    f.bed = t("Bed_Hao");
    f.feeType = t("FeiBie");
    f.department = t("sq_keshi");
    f.requestingDoctor = t("sq_doctor");
    f.clinicalDiagnosis = t("Lczd");
}
