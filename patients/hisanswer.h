// The bridge's answer file HisPatient.ini and the query text the bridge is asked with.
#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One key of the answer file and the patient-form control it fills.
struct HisAnswerField {
    QString section;
    QString key;
    QString control; // objectName of the control
    QString def;     // value when the key is missing
    bool trim;       // blanks removed at both ends
};

struct HisAnswerNames {
    static inline const QString AnswerFile = QStringLiteral("HisPatient.ini");
    static inline const QString NoBirthDay = QStringLiteral("1899-12-30");
    static inline const QString AgeControl = QStringLiteral("ageedt");
};

// The keys in the order they are applied.
const QList<HisAnswerField>& HisAnswerFields();

struct HisAge {
    int value = 0;
    QString unit; // "岁", "月" or "天"
};
// Age on today of a birthDay text: a text starting "1899" (no birth date) or one that cannot be read
// gives 0 岁; under a year gives months, under a month days.
HisAge HisAgeFromBirthDay(const QString& birthDay, const QDate& today);

struct HisPatientAnswer {
    // Every control of HisAnswerFields with its text, in that order; the age control holds the age.
    QList<QPair<QString, QString>> fields;
    QString ageUnit;
    QString value(const QString& control) const;
};

// AppDir/HisPatient.ini.
QString HisPatientIniPath();
// Empties the answer file before a query, creating it when missing; false with the reason when it
// cannot be written, and then no query is to be sent.
bool EmptyHisPatientIni(QString* error = nullptr);
// Reads an answer file; missing keys give their defaults, a missing file gives every default.
HisPatientAnswer ReadHisPatientIni(const QString& path, const QDate& today);

// The number classes in list order and the letter each starts the query with.
QStringList HisNumberClasses();
// The letter of the class followed by the number with blanks removed at both ends; 绿色通道 (and an
// unknown class) sends the number alone.
QString HisQueryText(const QString& numberClass, const QString& number);
