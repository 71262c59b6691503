// Workstation enrolment without its dialog: the checks, the lists and the row written.
#pragma once

#include "core/workstation.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

struct EnrolmentFields {
    QString hospitalName;
    QString department;
    QString roomName; // the workstation's 机器名称
    QString computerName;
    QString ip;
    QString appTitle;
    QString defaultExamType;
    QString allowedExamTypes; // comma-separated
};

// The message of the first empty field, in the dialog's order of checks; empty when all are filled.
QString EnrolmentFieldError(const EnrolmentFields& f);

// Allowed types are compared as whole comma-separated items: 胃镜 is added beside 胃镜检查.
QStringList SplitAllowedTypes(const QString& text);
QString AddAllowedType(const QString& text, const QString& type);

// The distinct examination types in the order the table returns them.
QStringList ListExamTypes(const QSqlDatabase& db = MainDb());
// The departments that have enrolled workstations, and the rooms of one department.
QStringList ListEnrolledDepartments(const QSqlDatabase& db = MainDb());
QStringList ListDepartmentRooms(const QString& department, const QSqlDatabase& db = MainDb());

// Appends the row of room and department, or updates the one that exists (its key stays). With
// updateHospital the site's ServerConfig 医院名称 follows when that row exists. One transaction;
// throws LookupError on a database error, and then nothing is written.
void SaveEnrolment(const EnrolmentFields& f, bool updateHospital, const QSqlDatabase& db = MainDb());
