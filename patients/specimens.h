// The specimens an examination sends to pathology, their templates per examination type and the
// examination's pathology serial of the day: the statements of the specimen window, without widgets.
// Every value is bound; each statement goes to the day log with its prefix before it runs, and a
// failure is logged with its own prefix and returned (the window goes on).
#pragma once

#include "core/examinhand.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

class RecordSet;

// The examination handed to the specimen window: the examination in hand when the window was
// opened (its number is Accnu), and the texts it shows.
struct SpecimenStudy {
    QString Accnu, Name, ExamType, Age, Sex;
    BoundStudy Exam;
};

// One row of 送检标本 as the entry fields hold it.
struct Specimen {
    int id = -1;
    QString number; // 标本编号
    QString name;   // 标本名称
    QString part;   // 采取部位
    int count = 0;  // 数量
    QString unit;   // 单位
};

// One row of 送检标本模板 of the type.
struct SpecimenTemplate {
    int id = -1;
    QString part, name, unit;
    int count = 1;
    // As the template list shows it: name-part-unit.
    QString ListText() const;
};

// The specimens of the examination into set (Qry_BiaoBen), in id order; nothing while db is closed.
bool ReloadSpecimens(RecordSet& set, const QString& accnu, QString* error = nullptr);
// The rows of an open specimen set, from the first.
QList<Specimen> SpecimensOf(const RecordSet& set);

bool AddSpecimen(QSqlDatabase db, const QString& accnu, const Specimen& s, QString* error = nullptr);
bool UpdateSpecimen(QSqlDatabase db, int id, const Specimen& s, QString* error = nullptr);
bool DeleteSpecimen(QSqlDatabase db, int id, QString* error = nullptr);

// The templates of the examination type, in id order.
QList<SpecimenTemplate> ListSpecimenTemplates(QSqlDatabase db, const QString& examType,
                                              QString* error = nullptr);
// A template of the type with quantity 1.
bool SaveSpecimenTemplate(QSqlDatabase db, const QString& examType, const QString& part, const QString& name,
                          const QString& unit, QString* error = nullptr);
// The templates of the type with the chosen one's name and part: a template saved twice goes at once.
bool DeleteSpecimenTemplate(QSqlDatabase db, const QString& examType, const QString& name,
                            const QString& part, QString* error = nullptr);

// The serial saved for the examination, trimmed; empty when there is none or on failure.
QString ReadSavedSerial(QSqlDatabase db, const QString& accnu, QString* error = nullptr);
// A new serial of the day, reserved for the examination as it is drawn; empty on failure.
QString DrawSerial(QSqlDatabase db, const QString& accnu, QString* error = nullptr);
// The serial field's text stored for the examination.
bool StoreSerial(QSqlDatabase db, const QString& serial, const QString& accnu, QString* error = nullptr);

// The one-line summary of the specimens: 采取部位, 数量 and 单位 of each row, rows and values each
// separated by one blank ("胃窦 1 块 胃体 2 块"); empty for none.
QString SpecimenSummary(const QList<Specimen>& rows);

// Whether closing writes the summary into 活检部位: when there are specimens, or when the window
// deleted the last ones. With none and none deleted a text typed into 活检部位 stays.
bool SummaryReplacesBiopsySites(int specimenCount, bool deletedAny);

// 活检部位 of examination studyId, written as this room's examination in hand (claimed at the held
// version): refused when the room no longer holds it, or another room took it. The edit-allowed
// flag plays no part.
bool WriteBiopsySites(QSqlDatabase db, int studyId, const QString& room, const QString& text,
                      QString* error = nullptr);
// What closing the window writes, in one transaction: the serial of accnu and, with summary, the
// summary text into 活检部位 (claimed as WriteBiopsySites claims it). Both or neither.
bool StoreSpecimensClosing(QSqlDatabase db, int studyId, const QString& room, const QString& accnu,
                           const QString& serial, bool summary, const QString& text,
                           QString* error = nullptr);
