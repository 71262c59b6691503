// The examination in hand (the one open for work in this room) and the room's capture examination:
// each has exactly one holder, keyed by StudyId. Windows read them and keep no copy of their own.
// The marks are taken here with one conditional statement, so two rooms opening one examination at
// once can never both hold it; every later write checks that this room still holds the row at the
// version it loaded.
#pragma once

#include <QSqlDatabase>
#include <QString>

struct HeldExam {
    int StudyId = -1;
    QString Accession;    // 档案号
    QString PatientName;  // 姓名
    QString Folder;       // ImageDir as stored, "\yyyy\mm\dd\hhmmsszzz"
    QString NumberPrefix; // the examination type's 档案号前缀
    QString Site;         // 站点标识
    bool WriteMark = false;
    bool CaptureMark = false;
    qint64 Version = 0; // 检查信息.RowVersion when loaded or last saved here

    bool IsEmpty() const { return StudyId < 0; }
};

class ExamHolder {
public:
    const HeldExam& Held() const { return m_held; }
    int StudyId() const { return m_held.StudyId; }
    QString Folder() const { return m_held.Folder; }
    bool Holds(int studyId) const { return studyId >= 0 && m_held.StudyId == studyId; }

    void Hold(const HeldExam& exam) { m_held = exam; }
    void Release() { m_held = HeldExam(); }
    void SetVersion(qint64 v) { m_held.Version = v; }
    void SetFolder(const QString& folder) { m_held.Folder = folder; }
    void SetPatientName(const QString& name) { m_held.PatientName = name; }
    void SetNumberPrefix(const QString& prefix) { m_held.NumberPrefix = prefix; }

    // An opening runs: editing, saving and stills wait for it.
    bool Opening() const { return m_opening > 0; }
    void BeginOpening() { ++m_opening; }
    void EndOpening() {
        if (m_opening > 0)
            --m_opening;
    }

private:
    HeldExam m_held;
    int m_opening = 0;
};

// The examination open for work in this window.
ExamHolder& ExamInHand();
// The room's capture examination (the one holding this room's capture mark).
ExamHolder& CaptureExam();
// Both empty again (tests, log-off).
void ResetExamHolders();

// What an opening waits for while it runs (the still's refusal text).
inline const QString kOpeningBusyText = QStringLiteral("正在打开病例，请稍候...");
// The refusal of a save whose row another room took, or which changed since it was loaded.
QString StaleSaveText(const QString& holderRoom);

// Takes this room's marks on examination studyId in one transaction: the update is conditional on
// no other room holding it (LastEditRoom another room with either mark 1), stamps LastEditRoom and
// LastEditDate, and with capture clears the room's capture mark on every other examination, so the
// room has one capture examination. On success *held gets the row's number, folder, site, the marks
// now held and its version. Refused: false with *error = MarkHeldText(that room); a row that is gone:
// false with "没有找到要打开的病例。".
bool TakeStudyMarks(QSqlDatabase db, int studyId, const QString& room, bool capture, bool write,
                    HeldExam* held, QString* error);

// The StudyId of the examination numbered accnu; -1 when there is none (or on error, *error set).
int StudyIdOfAccession(QSqlDatabase db, const QString& accnu, QString* error = nullptr);

// Which room holds examination studyId (either mark set): empty when none or the row is gone.
QString StudyHolderRoom(QSqlDatabase db, int studyId, QString* error = nullptr);

// Claims the row for a save: bumps RowVersion when this room holds it (LastEditRoom = room, no
// other room marked) at version; false otherwise with StaleSaveText or the driver's text. Run inside
// the save's transaction, so a failed save leaves the version as it was. *newVersion is the bumped one.
bool ClaimStudyRowForSave(QSqlDatabase db, int studyId, const QString& room, qint64 version,
                          qint64* newVersion, QString* error);
