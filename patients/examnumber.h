// The examination number: the type's prefix, today's date in a configured pattern and a serial drawn
// from the type's counter 检查类型.lastNo, which every workstation of the site shares.
#pragma once

#include "core/examinhand.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <stdexcept>

class ExamNumberError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The counter value with at least four digits; a negative value keeps its sign in front: -1 gives -0001.
QString FormatExamSerial(qint64 counter);
// Date in a pattern of YYYY, MM and DD (either case); every other character stays as it is.
QString FormatExamDate(const QDate& date, const QString& pattern);
QString MakeExamNumber(const QString& prefix, const QDate& date, const QString& pattern,
                       const QString& serial);

// Returns the counter of the type as a serial and leaves it one higher, in one statement, so that
// workstations drawing at the same moment never get the same serial. Without a row: "0", nothing changes.
// Database errors throw ExamNumberError with the driver's text.
QString NextExamSerial(QSqlDatabase db, const QString& examType);
// One draw for a registration: the serial and the prefix of the same 检查类型 row, taken in one
// statement, so a type renamed by another room meanwhile can never give a number of one row's
// prefix and another's serial. nullopt when no row has that name (renamed or deleted since the
// room read its list); database errors throw ExamNumberError.
struct ExamDraw {
    QString serial;
    QString prefix; // 档案号前缀 trimmed
};
std::optional<ExamDraw> DrawExamSerial(QSqlDatabase db, const QString& examType);
// The refusal of a registration whose type is no longer in 检查类型.
QString ExamTypeGoneText(const QString& examType);
// The counter's plain value; nullopt when the type has no row.
std::optional<qint64> ReadExamCounter(QSqlDatabase db, const QString& examType);
// Counter + delta (one statement, no bounds); false when the type has no row.
bool ChangeExamCounter(QSqlDatabase db, const QString& examType, qint64 delta);
// Counter := value; false when the type has no row.
bool SetExamCounter(QSqlDatabase db, const QString& examType, qint64 value);
// 档案号前缀 of the type as stored (not trimmed); empty without a row.
QString ReadArchivePrefix(QSqlDatabase db, const QString& examType);
// The number the next registration of the type would get, without touching the counter.
QString PreviewExamNumber(QSqlDatabase db, const QString& prefix, const QString& examType, const QDate& date,
                          const QString& pattern);

// "内部编号减1" of the day list: the examination's 内部编号 one lower, in one statement relative to
// the stored value (copied to sql.txt in the program folder first), through the examination write
// gate. False with the reason when the row is gone or another room holds it.
bool DecrementInternalNumber(QSqlDatabase db, const StudyClaim& claim, QString* error = nullptr);

// ---- renumbering an examination ----
//
// An examination's identity is its StudyId; its number changes only by a save the operator
// confirmed, and then every row that belongs to the examination by its number moves with it in the
// save's transaction.

// The tables whose rows belong to an examination by its number, with that column and what the
// operator calls them.
struct AccessionKeyedTable {
    const char* table;
    const char* column;
    const char* what;
};
const QList<AccessionKeyedTable>& AccessionKeyedTables();

// A number an operator may type: letters, digits, "-" and "_", as long as the column holds.
bool IsValidAccessionText(const QString& accnu);

// Why examination studyId cannot take the number to (empty when it can): not a number one may type,
// another examination has it (named by patient, room and date), or rows of a deleted examination
// still carry it. A failed lookup is a refusal too (*failed set), never a silent pass.
QString RenumberRefusal(QSqlDatabase db, int studyId, const QString& to, bool* failed = nullptr);

// The question of a save that renumbers the patient's examination from one number to another.
QString RenumberQuestion(const QString& patient, const QString& from, const QString& to);

// Moves every row keyed by from to to, inside the caller's transaction; false with the reason.
bool MoveAccessionRows(QSqlDatabase db, const QString& from, const QString& to, QString* error);
