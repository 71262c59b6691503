// The examination in hand (the one open for work in this room) and the room's capture examination:
// each has exactly one holder, keyed by StudyId. Windows read them and keep no copy of their own.
// The marks are taken here with one conditional statement, so two rooms opening one examination at
// once can never both hold it; every later write checks that this room still holds the row at the
// version it loaded.
#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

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

    // The examination in hand's holder tells ExamInHandChanges() when the StudyId changes.
    void Hold(const HeldExam& exam);
    void Release();
    void SetVersion(qint64 v) { m_held.Version = v; }
    void SetFolder(const QString& folder) { m_held.Folder = folder; }
    void SetPatientName(const QString& name) { m_held.PatientName = name; }
    // The examination was renumbered (a confirmed save moved it and its rows to the new number);
    // the examination in hand's holder tells ExamInHandChanges().renumbered().
    void SetAccession(const QString& accession);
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

// ---- windows and actions bound to one examination ----
//
// A window or action that files, prints, marks, records or uploads for an examination binds to the
// examination in hand when it is opened or prepared and keeps that binding: everything it writes
// goes there. When another examination comes into hand (an opening, a registration, a take-over) or
// none is in hand any more, the window is closed or its action refused with a message naming the
// patient; it is never silently redirected to what the main window shows now.

struct BoundStudy {
    int StudyId = -1;
    QString Accession;
    QString PatientName;
    QString Folder;
    qint64 Version = 0; // the holder's version at the binding

    bool IsEmpty() const { return StudyId < 0; }
};

// The examination in hand now, as a window opened for it keeps it (empty when none is in hand).
BoundStudy BindToExamInHand();

// True when bound is still the examination in hand and no opening runs; else false with *refusal
// naming the bound patient and, when there is one, the examination in hand now.
bool BoundStudyStands(const BoundStudy& bound, QString* refusal = nullptr);
QString BoundStudyGoneText(const BoundStudy& bound);
// The bound patient as the messages name it: the name and, when there is one, the number in brackets.
QString BoundStudyLabel(const BoundStudy& bound);

// Announces every change of the examination in hand's StudyId (previous, now; -1 for none).
class ExamInHandNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed(int previousStudyId, int studyId);
    // The examination in hand (still studyId) now has the number to: windows bound to it follow.
    void renumbered(int studyId, const QString& from, const QString& to);
};
ExamInHandNotifier& ExamInHandChanges();

// Calls leave once, in context, when the examination in hand stops being studyId (another one comes
// into hand or it is released). The connection ends with context or after the call.
void WhenExamInHandLeaves(QObject* context, int studyId, std::function<void()> leave);

// What an opening waits for while it runs (the still's refusal text).
inline const QString kOpeningBusyText = QStringLiteral("正在打开病例，请稍候...");
// The refusal of a save whose row another room took, or which changed since it was loaded.
QString StaleSaveText(const QString& holderRoom);

// Takes this room's marks on examination studyId in one transaction: the update is conditional on
// no other room holding it (LastEditRoom another room with either mark 1), stamps LastEditRoom and
// LastEditDate, and lets the room's same marks on every other examination go (ReleaseOtherMarks), so
// the room has one capture examination and one write mark, on its examination in hand. On success
// *held gets the row's number, folder, site, the marks now held and its version. Refused: false with
// *error = MarkHeldText(that room); a row that is gone: false with "没有找到要打开的病例。".
bool TakeStudyMarks(QSqlDatabase db, int studyId, const QString& room, bool capture, bool write,
                    HeldExam* held, QString* error);
// Inside the caller's transaction, after it took a mark on keptStudyId: clears the room's capture
// mark (with capture) and write mark (with write) on every other examination. Rows another room holds
// are never touched (LastEditRoom names the holder).
bool ReleaseOtherMarks(QSqlDatabase db, const QString& room, int keptStudyId, bool capture, bool write,
                       QString* error);

// Clears this room's marks on examination studyId: both, or with capture false the write mark
// alone. A row another room holds is not touched: false with MarkHeldText(that room). A row that is
// gone or holds no mark is no error.
bool ReleaseStudyMarks(QSqlDatabase db, int studyId, const QString& room, bool capture,
                       QString* error = nullptr);

// The StudyId of the examination numbered accnu; -1 when there is none (or on error, *error set).
int StudyIdOfAccession(QSqlDatabase db, const QString& accnu, QString* error = nullptr);

// Which room holds examination studyId (either mark set): empty when none or the row is gone.
QString StudyHolderRoom(QSqlDatabase db, int studyId, QString* error = nullptr);

// ---- every write to an examination ----
//
// A write to an examination row (检查信息 by StudyId, and the patient row that comes with it) goes
// through WriteStudy with a claim: what the writer knows of the row. The claim is checked and the
// row's RowVersion bumped in one conditional statement inside the write's transaction, so of two
// writers at once only one passes, and a window that loaded an older version never writes over a
// newer one. The marks themselves (taking, clearing, the last-edit stamp) are the hold, not data:
// they do not go through here.

struct StudyClaim {
    int studyId = -1;
    QString room;        // this room (ThisRoomName)
    qint64 version = -1; // the version the writer loaded; -1: it loaded none
    // The writer holds the row in hand: LastEditRoom must be this room and the version the held one.
    // Otherwise no other room may hold the row (either mark with LastEditRoom another room).
    bool held = false;
    QString refusal; // set: the write is refused with this text before anything is tried
    // Columns of 检查信息 (names from the caller's fixed lists, never outside text) written by the
    // claiming statement itself, with their values: a write of the row costs one statement.
    QStringList columns;
    QVariantList values;
};

// The claim of a write to the examination in hand (the record save, the patient form's correction,
// printing, the report state, the default requisition): held, at the holder's version. A studyId
// the holder does not hold gives a claim that is refused.
StudyClaim InHandClaim(int studyId, const QString& room, const ExamHolder& holder = ExamInHand());
// The claim of a write from a window that lists several examinations (day list, case archive) or
// follows a registration: when one of this room's holders holds studyId it is that holder's claim
// (and a version the window loaded must be the held one); else the row must be free of other rooms
// and, with loadedVersion >= 0, still at that version.
StudyClaim RowClaim(int studyId, const QString& room, qint64 loadedVersion = -1);

// The refusal of a write to an examination the window shows but this room does not hold in hand.
inline const QString kNotInHandText =
    QStringLiteral("窗口显示的病例不是当前打开的病例，请重新打开病例后再保存。");

// The claim's condition checked without writing (before a save writes its files): true when the
// write would pass now; else false with the reason WriteStudy would give.
bool StudyClaimStands(QSqlDatabase db, const StudyClaim& claim, QString* error = nullptr);

// True when this room no longer holds the examination in hand at the version it loaded (another
// room took it, or it changed or went since): its unsaved changes can never be written there, and
// *why gets the refusal a save would give. False while the hold stands, when nothing is in hand and
// when the check itself failed (a database error proves nothing about the hold).
bool InHandHoldLost(QSqlDatabase db, const QString& room, QString* why = nullptr);

// Claims the row inside the caller's transaction: one update bumps RowVersion (and writes the
// claim's columns) where the claim holds. Refused (nothing changed): a held claim with StaleSaveText (naming the room that holds the
// row now, if another does), a free-row claim with MarkHeldText(that room) or, when only the
// version moved on, StaleSaveText(""); a row that is gone with "检查记录不存在: <id>"; a failed
// statement with the driver's text. *newVersion is the bumped version; *refused (when given) tells
// a refusal from a failed statement.
bool ClaimStudyRow(QSqlDatabase db, const StudyClaim& claim, qint64* newVersion, QString* error,
                   bool* refused = nullptr);

// The one way a write reaches an examination: a transaction in which the row is claimed and write
// runs (its statements on db). A refusal or a failing write rolls all of it back, so the caller
// keeps what the operator typed and can try again. After the commit every holder of this room that
// holds the row follows the new version (*newVersion). A dropped connection is opened again first.
// *refused (when given) is true when the claim did not hold, so nothing of the write was tried.
bool WriteStudy(QSqlDatabase db, const StudyClaim& claim, const std::function<bool(QString* error)>& write,
                QString* error = nullptr, qint64* newVersion = nullptr, bool* refused = nullptr);

// WriteStudy of columns of 检查信息 (names from the caller's fixed list, never outside text).
bool WriteStudyColumns(QSqlDatabase db, const StudyClaim& claim, const QStringList& columns,
                       const QVariantList& values, QString* error = nullptr, qint64* newVersion = nullptr);

// Columns of examination studyId and its version read in one statement, for a window that writes
// them back later (the case archive's texts). False when the row is gone or on error (*error set).
bool ReadStudyColumns(QSqlDatabase db, int studyId, const QStringList& columns, QVariantList* values,
                      qint64* version, QString* error = nullptr);
