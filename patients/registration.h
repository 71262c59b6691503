// Registering a patient and an examination, without widgets: what the patient form holds, the lists
// it offers, its checks, the ward word list, loading a registration and writing one, and the save
// in the three new-case modes. Every database write of one save runs in one transaction.
#pragma once

#include "core/examinhand.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QtCore/qnamespace.h>
#include <stdexcept>

// The fields of the patient form, by what they hold.
struct RegistrationForm {
    // visible panel
    QString name, sex = QStringLiteral("男"), age = QStringLiteral("0"), ageUnit = QStringLiteral("岁");
    QString phone, address, complaint;                             // 主诉
    QString outpatientNo, inpatientNo, healthCheckNo, insuranceNo; // 门诊号 住院号 体检号 医保卡号
    QString patientId, hisPid, itemId, otherId,
        combinedRequisition; // PatientID 申请单号 项目编号 其它号码 合并申请单号
    QString ward, bed, clinicalDiagnosis, department, requestingDoctor;
    QString examType, model, examDoctor, reportDoctor;
    // panel beyond the window's edge
    int height = 0, weight = 0, bodySurface = 0;
    QString idNumber, occupation, workUnit, history, surgeryPathology, intern;
    double fee = 0;
    QString feeType, yiJiNo;                // 医技号 as loaded (never stored)
    QString visit = QStringLiteral("初诊"); // 初复诊
    QString caseNo;                         // 病例号
    QByteArray photo;                       // the picture file's bytes; empty: no picture
    QString photoFile;                      // the file last chosen with "照片"
    // the query area
    QString numberClass = QStringLiteral("门诊号");
    QString hisQueryNo; // Edt_hisID
};

// Raised for a save that cannot go on; the text is shown as it stands.
class RegistrationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- lists ----

// The entries the examination-type box offers: every type of 检查类型 (table order, each once) that
// is one of the permitted types (compared as whole items).
QStringList PermittedExamTypes(QSqlDatabase db, const QStringList& permitted);
// Trimmed 科室 values except "实习医生", each once.
QStringList RequestingDepartments(QSqlDatabase db);
// Trimmed 医生 values of the department, each once.
QStringList DepartmentDoctors(QSqlDatabase db, const QString& department);
// Trimmed 收费类型 values, each once.
QStringList FeeTypes(QSqlDatabase db);
struct ModelChoice {
    QStringList models;   // trimmed 仪器类别 of 设备类型 for the type, each once
    QString defaultModel; // trimmed 默认仪器 of the first row whose type begins with the type
};
ModelChoice ModelsOfType(QSqlDatabase db, const QString& type);

// ---- ward word list (mod/<type>-病区.txt) ----

QString WardListFile(const QString& examType);
// The file's lines; empty when it is missing or the type would leave the folder.
QStringList LoadWardList(const QString& examType);
// Appends ward when that exact line is not in the file yet (an empty text too) and writes it back.
void SaveWardItem(const QString& examType, const QString& ward);

// ---- checks ----

// The first failing check of the save, in the save's order (after the name the ward is added to
// its list); empty when all pass. examTypes is the type box's list, visits the 初复诊 box's.
QString CheckName(const RegistrationForm& f);
QString CheckChoices(const RegistrationForm& f, const QStringList& examTypes, const QStringList& visits);

// The form's texts that are stored in a sized column: the control, the label the form shows and
// the column whose size limits it (StudyColumnTextLimit), the field of the record that holds it.
struct RegistrationTextField {
    const char* control;
    const char* label;
    const char* column;
    QString RegistrationForm::*member;
};
const QList<RegistrationTextField>& RegistrationTextFields();
// Every text longer than its column holds, named as the form labels it ("姓名（最多50个字，现有69个
// 字）"); empty when all fit. The save refuses such a form: nothing stored is ever cut short.
QString CheckTextLengths(const RegistrationForm& f);

// ---- age ----

// The age field takes digits only: the text typed filtered to digits (backspace and Enter are keys,
// not characters, and pass the field's own handling).
bool AgeKeyAccepted(QChar c);
// A key press the age fields discard: one that would type a printable character other than a
// digit. Keys that carry a control character (Tab, Escape) or no text (arrows), and commands with
// Ctrl (Ctrl+A, Ctrl+V, which type nothing), keep their usual work, so the field can be left and
// the window closed from it.
bool AgeKeyDiscarded(const QString& keyText, Qt::KeyboardModifiers modifiers = {});
// The age stored: an empty field is 0; a text that is not a whole number is refused.
int AgeForStore(const QString& text);

// ---- fee ----

// The fee amount as the form shows it: "￥" and the whole amount ("￥120").
QString FeeAmountText(double amount);
// The amount of a text the field holds, with or without "￥" and group separators; 0 when none.
double ParseFeeAmount(const QString& text);

// ---- loading and writing ----

// The patient fields of the form from the patient row pid (name, sex, age and unit, body measures,
// phone, identity and insurance numbers, work unit, address, photo); the others keep base's values.
RegistrationForm LoadPatientIntoForm(QSqlDatabase db, int patientId, const RegistrationForm& base);
// The form's fields from the patient row pid and the study row studyid (a null column gives an empty
// text or 0; 初/复诊 and 检查类型 only when not empty, else they keep base's values).
RegistrationForm LoadStudyIntoForm(QSqlDatabase db, int studyId, int patientId, const RegistrationForm& base);

// 复诊: what the form would change of the picked patient's identity. A field (name, sex, ID number)
// counts when the row holds a value and the form's differs from it (trimmed): filling in what the
// row lacks renames nobody. Throws RegistrationError on a database error.
struct PickedPatientCheck {
    bool found = false;  // the row is still there
    QString storedName;  // its 姓名
    QStringList changes; // "姓名：王建国 → 王建民", one per field that differs
};
PickedPatientCheck CheckPickedPatient(QSqlDatabase db, int patientId, const RegistrationForm& f);

enum class FormWriteKind {
    NewCase,   // dates and times of the examination become now
    Correction // the examination's date and operation times stay as they are
};
// Writes the fields into the patient row (when pid > 0) and the study row, without transaction
// control (the save holds one). The report doctor goes to 打印者. Throws RegistrationError.
void WriteFormToStudy(QSqlDatabase db, int studyId, int patientId, const RegistrationForm& f,
                      FormWriteKind kind, const QString& room, const QDateTime& now);

// ---- the save ----

enum RegistrationModes { CaptureAndWrite = 0, CaptureOnly = 1, WriteOnly = 2 };

struct RegistrationContext {
    int mode = CaptureAndWrite;
    bool correction = false; // form tag 1 (mode 0 only)
    // The open examination: its row is written only while this room holds it at the version
    // the claim names (InHandClaim of the examination in hand).
    StudyClaim correctionClaim;
    int pickedPatientId = 0; // 复诊: the patient chosen in the returning-visit picker
    QString room;            // ThisRoomName
    QString dateFormat = QStringLiteral("YYYYMM");
    QString localRoot; // the local image root
    QDateTime now;
};

struct RegistrationResult {
    int patientId = 0;
    int studyId = 0;
    QString archiveNo; // 档案号
    QString imageDir;  // "\yyyy\mm\dd\hhmmsszzz_<StudyId>"
    QString modality;
};

// The relative folder of the examination studyId made at t: "\yyyy\mm\dd\hhmmsszzz_<StudyId>"
// (NewStudyFolderName); the registration takes the first attempt whose folder no other row names
// and that does not exist on disk yet.
QString StudyFolderName(const QDateTime& t, int studyId, int attempt = 1);

// Writes the registration: a new patient row (初诊) or, in every mode, the picked patient's row with
// the form's patient fields (复诊; refused without a pick in this showing or when that row is gone);
// in mode 0 (new case) a reserved study row that gets its number, the form's fields and its folder;
// in modes 1 and 2 one study row with its number and folder; in a correction the form's fields,
// through the examination write gate (refused, with nothing written, unless the claim stands).
// The number is the chosen type's 档案号前缀, the date and a serial drawn from that type's counter.
// All of it in one transaction: a failure leaves no row, no drawn serial and no new folder behind,
// and throws RegistrationError (or ExamNumberError) with the reason. The marks are not touched.
RegistrationResult SaveRegistration(QSqlDatabase db, const RegistrationForm& f,
                                    const RegistrationContext& ctx);

// The main window's values an examination type brings (ApplyExamTypeRow): CurrentExamType,
// ArchivePrefix and NumberPrefix, the report title, the diagram picture and the three switches,
// and the current model (the form's model box). Throws RegistrationError on a database error.
void ApplyExamTypeRow(QSqlDatabase db, const QString& type, const QString& model);

// Program-wide values of the registration.
struct RegistrationValues {
    int RegPatientId = 0;
    int RegStudyId = 0;
    int RegistrationMode = CaptureAndWrite;
    QString LastChosenModel;
    QString CurrentModality;
    // The registration the outside registration system called last (its vDengJi id); emptied when
    // the registration list is created.
    QString CalledRegistrationId;
};
RegistrationValues& registrationValues();
