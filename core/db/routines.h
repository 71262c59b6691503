// The shared database's procedures and scalar function, as program code with the routines' own
// names: one code path for both engines, run on the connection given (mainConnection). Each is one
// atomic statement or one short transaction, so rooms working at once never see half an effect.
// A failure returns false (or an empty text) with *error set; the caller reports it.
#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

class DbQuery;

// Prepares sql on q, binds the values in order and runs it; false with the driver's text in *error.
bool ExecBound(DbQuery& q, const QString& sql, const QVariantList& values, QString* error = nullptr);

// The reason a mark is refused: another room holds the examination.
QString MarkHeldText(const QString& room);

// The two marks are taken only when no other room holds the examination (LastEditRoom another room
// with either mark 1); the check and the change are one statement. A refusal returns false with
// *error = MarkHeldText(that room). An unknown number changes nothing and is no error.
//
// The examination accnu is this room's capture examination: capReportstatus = 1, LastEditRoom =
// the room, LastEditDate = now; the room's capture mark on any other examination goes in the same
// transaction. *CurrentCapPath receives its ImageDir.
bool sp_work_SetCapStatus(QSqlDatabase db, const QString& accnu, const QString& WorkRoome,
                          QString* CurrentCapPath = nullptr, QString* error = nullptr);
// WeriteReportStatus = 1 and LastEditRoom = the room; the room's write mark on any other examination
// goes in the same transaction (a room writes one examination, the one in hand).
bool sp_work_SetWriteStatus(QSqlDatabase db, const QString& accnu, const QString& WorkRoome,
                            QString* error = nullptr);
// No examination of the room keeps either mark.
bool sp_cleareCapAndWriteStatus(QSqlDatabase db, const QString& RoomName, QString* error = nullptr);
// The routines below that change an examination row run inside WriteStudy (core/examinhand.h),
// which claims the row for this room first.
//
// The examination's patient source (病人来源) is the number class given ("门诊号", "住院号", ...).
bool sp_changePateintSource(QSqlDatabase db, int studyid, const QString& source, QString* error = nullptr);
// Inteface_item holds the item of requisition HisPid / hbSqdId for examination accnu (created, or
// taken over when it exists), so v_SQD_Items lists it. Name, amount and order come from 脏器列表.
bool sp_CreateSelfSqd(QSqlDatabase db, const QString& itemId, const QString& HisPid, const QString& accnu,
                      const QString& hbSqdId, QString* error = nullptr);

struct ExamLogEntry {
    QString Accnu, pName;
    int pAge = 0;
    QString pSex;
    QDateTime pExamDate;
    QString pExamSuoJian, pExamJieLun, pExamJianYi, pExamDoctor, pReportDoctor, patientID;
    QString StudyID; // the requisition number (His_pid)
    QString SubImgPath;
};
// Appends the save to the examination log.
bool sp_ExamLog(QSqlDatabase db, const ExamLogEntry& entry, QString* error = nullptr);

// The queue entry's PDStatite is st. "受理" takes the entry for room roomId: it fails (and changes
// nothing) unless the entry is waiting ("排队中") and no other room is calling it, and stamps
// LastEditDate.
bool sp_Queue_Change_PaiDuiStatus(QSqlDatabase db, const QString& st, int zdid, QString* error = nullptr,
                                  int roomId = 0);
// The queue entry has the priority named Yxstr (or, when no priority has that full name, the part
// after its first "-").
bool sp_queue_ChangYouXianJI(QSqlDatabase db, const QString& Yxstr, int tdlid, QString* error = nullptr);
// The report state: with state 1 the report is printed (ReportState = 1) and PrintedCount grows by
// one; with 0 ReportState is cleared. The last two values are kept for the callers' argument list.
bool sp_ChangeReportState(QSqlDatabase db, int StudyID, int state = 1, int reserved1 = 0, int reserved2 = 0,
                          QString* error = nullptr);

struct PathologyRequisition {
    QString sAccnu, Name, Sex, Age, AgeUnit, MenZhenHao, ZhuYuanHao, TiJIanHao, BingQu, BedNum;
    QString LinChuangKeShi, LinChuangKeShiCode, SongJianKeShi, SongJianKeShiCode, SongJianDoctor,
        SongJianDoctorCode;
    QString BiaoBenName, BiaoBenCont;
    QDateTime SongJianDate;
    int SongJianTag = 1;
    QString Itemid, LinChuangZhenDuan;
};
// Records the requisition sent to the pathology department.
bool sp_Submit_BLSQD(QSqlDatabase db, const PathologyRequisition& r, QString* error = nullptr);

// Draws the day's next pathology serial and saves it for the examination in the same transaction,
// so two rooms never get the same one. Empty on failure.
QString Fn_GetBLSQDLiuShuiNo(QSqlDatabase db, const QString& accnu, QString* error = nullptr);
// 病理申请单当日流水 holds serial (possibly blank) for the examination.
bool sp_SaveBingLiSQDLiuShuiNO(QSqlDatabase db, const QString& serial, const QString& accnu,
                               QString* error = nullptr);
