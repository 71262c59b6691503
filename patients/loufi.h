// Patient data from the fee-control program: "LouFi#xm_<name>#xb_<sex>#nl_<age>#kdys_<doctor>
// #sfls_<number>#jcbj_<class>". Items are split at "#" only, so a name with a blank stays whole;
// the number goes to the outpatient field for class "mz" (and for any class but "zy"), to the
// inpatient field for "zy".
#pragma once

#include <QString>
#include <optional>

struct LouFiFields {
    // Set only when the text carries the item; the form's other fields are left alone.
    std::optional<QString> name, sex, age, doctor;
    // Always set (empty without a number).
    QString outpatientNumber, inpatientNumber;
};

// False for an empty text (nothing is to change).
bool ParseLouFi(const QString& text, LouFiFields* fields);
