// The registration list of the outside registration system, without widgets: the search over the
// view vDengJi (endoscopy rows only), the department list, the called registration and the columns a
// taken-over registration fills in the patient form.
#pragma once

#include "patients/registration.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>

struct RegistrationListNames {
    // The entry of a criterion box that adds no condition.
    static inline const QString Any = QStringLiteral("不限");
    static inline const QString Modality = QStringLiteral("ES");
    // The copy of the last search for diagnosis, in the program folder.
    static inline const QString StatementCopy = QStringLiteral("登记组合查询.sql");
};

// The state box's entries in order, and the 检查状态 code of each (-1 for "不限").
QStringList RegistrationStates();
int RegistrationStateCode(const QString& state);
// The state's name of a code ("登记", "预约", "检查"); the code itself as text for any other value.
QString RegistrationStateName(const QVariant& code);

// What the list's boxes hold. A box's text that is empty (no entry chosen) or "不限" adds no
// condition; so does an empty text box.
struct RegistrationSearch {
    QDate from, to; // whole days: from 00:00 up to the end of to
    QString department; // ksmc
    QString name;       // a part of brxm
    QString sex;
    QString age;
    QString ageUnit;
    QString outpatientNo; // menzhenhao
    QString inpatientNo;  // ZhuYuanHao
    QString state;        // "登记", "预约", "检查" or "不限"
};

struct RegistrationStatement {
    QString sql;
    QVariantList values;
};

// The search: every value bound; the name part matched anywhere in brxm, "%" and "_" as they stand,
// without regard to case.
RegistrationStatement MakeRegistrationSearch(const RegistrationSearch& s);
// The registration handed over by the outside system. An id that is no whole number matches no row.
RegistrationStatement MakeCalledRegistration(const QString& id);

// "不限" followed by each distinct trimmed ksmc of today's endoscopy registrations; empty when there
// are none. Throws RegistrationError on a database error.
QStringList RegistrationDepartments(QSqlDatabase db, const QDate& today);

// The columns the grid shows, in order, each with its caption.
struct RegistrationColumn {
    QString field;
    QString caption;
};
const QList<RegistrationColumn>& RegistrationListColumns();

// The patient form's fields from a registration (value gives a column's value of the row; columns
// are found without regard to case). Twenty fields are set, 初复诊 to "初诊"; the others stay.
void ApplyRegistrationRow(const std::function<QVariant(const QString& column)>& value, RegistrationForm& f);
