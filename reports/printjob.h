// The print step of the report preview and its two upload steps, as sequences over the pieces they
// touch (PrintJobPeers), so the order and the refusals can be checked with fakes.
//
// Printing is one act: the paper, the printed mark, the files and the returns agree. Everything that
// can fail goes before the paper: after the printer choice the binding is checked, then the print's
// files (report XML, page images retried while page 1 is missing, the copy of page 1, the saved
// report) are written into a staging folder beside the examination's files and sealed, and the
// binding and the row are checked once more; only then are the pages sent. A full disk, a refused
// write or a lost examination stops there with nothing printed and the folder and the row as they
// were. Once the paper is out the seal says so, the row is marked printed with the print's own token,
// the files are moved into place and handed on (the export program, the image service status, the
// uploads, the fee-control text, the returns), and editing ends; what cannot be done then is told as
// left to do, and the next opening of the examination settles it (RecoverInterruptedPrint). The
// upload steps stage their page images the same way and check the binding once more before the
// image service status and the return leave; a return that went out stands for the paper (the
// staging is marked sent, and a mark that fails then is settled by the next opening). A picture
// sheet is printed and nothing else.
#pragma once

#include "core/reporthost.h"
#include "patients/resultreturn.h"

#include <QString>
#include <QStringList>
#include <functional>

// The seal of a print's staged files: which print they are, and what the print hands on once they
// are in place, so that the next opening can finish exactly this print.
struct PrintSeal {
    QString token;              // this print: the room and an id of its own; written with the mark
    int printedCountBefore = 0; // the examination's PrintedCount when sealed
    bool paper = true;          // a print (false: an upload step, which sends no paper)
    QString archiveNumber;      // the examination's 档案号, for the image service status
    QString subPath;            // its ImageDir, for the uploads
    ResultReturnValues returns; // as the paper shows them, under the examination's own numbers
};

// What the examination's row says of its printing.
struct PrintRowState {
    int printedCount = 0; // PrintedCount
    QString token;        // PrintToken: the print that made the last mark
};

class PrintJobPeers {
public:
    virtual ~PrintJobPeers() = default;
    virtual QString HisItemIdText() = 0;
    // False with *error when it could not be stored.
    virtual bool EnsureDefaultRequisition(QString* error) = 0;
    // Writes folder/report.xml of the examination as the report was prepared; false with *error.
    virtual bool ExportReportXml(const QString& archiveNumber, const QString& folder, QString* error) = 0;
    virtual void ReportRequisitionStatus(const QString& archiveNumber, const QString& status) = 0;
    // Writes the page images base.1.ext, base.2.ext ...; false with *error when one cannot be written.
    virtual bool ExportPageImages(const QString& base, QString* error) = 0;
    virtual bool FileExists(const QString& path) = 0;
    // A whole copy over `to`, or false with *error naming the file.
    virtual bool CopyReplacing(const QString& from, const QString& to, QString* error) = 0;
    virtual void Message(const QString& text, const QString& caption) = 0;
    virtual void FerrylinkUpload(const QString& subPath, const QString& file) = 0;
    // Chooses the printer (with the dialog when showDialog, or when no printer is installed); false on
    // cancel.
    virtual bool ChoosePrinter(bool showDialog) = 0;
    virtual bool Print(QString* error) = 0;
    virtual bool SavePrepared(const QString& file, QString* error) = 0;
    virtual void Pause(int ms) = 0;
    virtual void SetPrintEnabled(bool enabled) = 0;
    virtual bool Send_LouFeiData(const QString& text) = 0;
    // The values the returns send for the examination (read after the default requisition).
    virtual ResultReturnValues ReturnValues() = 0;
    virtual ReturnOutcome ReturnResultToHis(const ResultReturnValues& values) = 0;
    virtual ReturnOutcome ReturnResultToHealthCheck(const ResultReturnValues& values) = 0;
    // The printed mark, written with the print's token, while this room holds the examination at
    // the version the preview stands for.
    virtual bool MarkReportPrinted(int studyId, const QString& token, QString* error) = 0;
    virtual void EndEditing() = 0;
    virtual void CloseWindow() = 0;

    // The staging of a print's files for the examination folder (see PrintStagingFolder).
    virtual bool OpenStaging(const QString& folder, QString* error) = 0;
    // The staged files are complete: the seal is written with the examination's printed count now
    // (set into seal), so that the next opening can tell whose mark the row carries.
    virtual bool SealStaging(const QString& folder, int studyId, PrintSeal& seal, QString* error) = 0;
    // The paper was handed to the printer.
    virtual bool MarkSent(const QString& folder, QString* error) = 0;
    virtual bool CommitStaging(const QString& folder, QString* error) = 0;
    // Everything of the print is done: the staging goes.
    virtual void FinishStaging(const QString& folder) = 0;
    virtual void DropStaging(const QString& folder) = 0;
    // The report XML now in place: the day log's line and the export program.
    virtual void StartXmlExport(const QString& archiveNumber, const QString& file) = 0;
    // The preview still stands for the examination it was prepared for (still in hand, unchanged by
    // anyone but the preview itself, and this room's to write); else false with the refusal naming
    // the patient.
    virtual bool BoundStands(QString* refusal) = 0;
};

struct PrintJobInputs {
    int mode = 0;            // ReportPrintMode
    bool filled = false;     // prepared with the examination's content
    bool fromSaved = false;  // showing the saved report as printed
    bool feeUse = false;     // [FanLouFeiSys] Use
    bool feeAllowed = false; // FeePrintAllowed
    bool showDialog = false; // [Print] showDialog
    QString folder;          // the examination folder, absolute
    QString subPath;         // CurrentStudyFolder as stored
    QString archiveNumber;   // the record's 档案号
    QString room;            // ThisRoomName
    int studyId = 0;
    QString feePatientText; // the fee-control patient text
};

enum class PrintOutcome { Printed, Refused, Cancelled, Failed };

// The texts the refusals show.
extern const QString kFeeNotConfirmed;
extern const QString kReportNotFilled;
// Before the paper: what stopped the print opens with this (nothing was printed or changed).
extern const QString kReportNotPrinted;
// After the paper: the message of what is left to do opens with this.
extern const QString kReportPrinted;

// The fee-control patient text "#xm_..#xb_..#nl_..#kdys_..", each value trimmed; a "#" inside a
// value is written as "＃" so it cannot start a field.
QString FeePatientText(const QString& name, const QString& sex, const QString& age, const QString& doctor);

// *error receives what stopped the step (refusal or failure).
PrintOutcome RunPrintStep(PrintJobPeers& peers, const PrintJobInputs& in, QString* error = nullptr);

// ---- the staging of a print's files ----

// The folder the files of a print are written to first: ".printing" in the examination folder.
QString PrintStagingFolder(const QString& folder);
// Empties (or makes) the staging folder.
bool OpenPrintStaging(const QString& folder, QString* error);
// Marks the staged files complete with the seal (the paper not yet sent).
bool SealPrintStaging(const QString& folder, const PrintSeal& seal, QString* error);
// The paper of the sealed print was handed to the printer (a rename, which a full disk allows).
bool MarkPrintStagingSent(const QString& folder, QString* error);
// The seal of the staging; false when there is none or it cannot be read. *sent: the paper went.
bool ReadPrintSeal(const QString& folder, PrintSeal* seal, bool* sent);
// Moves every staged file over its namesake in the folder (an atomic rename each); the seal stays
// until FinishPrintStaging, so a second run after a crash moves what is left and hands on again.
bool CommitPrintStaging(const QString& folder, QStringList* moved, QString* error);
void FinishPrintStaging(const QString& folder);
void DropPrintStaging(const QString& folder);
// A token of a new print by room.
QString NewPrintToken(const QString& room);

// What the next opening of an examination did with a staging left by a print that was cut short.
enum class StagingRecovery {
    None,       // nothing staged
    Dropped,    // not printed (no seal, or sealed and the paper never sent): the folder is as before
    Superseded, // another print marked the row since the seal: the staging is gone, the folder and
                // the file service are left as that print made them
    Completed,  // the row carries this print's mark: the staged files are in place now
    Settled,    // the paper went out but the mark was not made: marked now, the files in place
    Failed,     // this print's, but the mark or the moves failed (*error says why; tried again later)
};
// row: the examination's printing now. mark makes the missing mark of a print whose paper went out
// (with its token). *seal receives the seal read; on Completed and Settled the caller hands the files
// on when seal->paper and then calls FinishPrintStaging.
StagingRecovery RecoverInterruptedPrint(const QString& folder, const PrintRowState& row,
                                        const std::function<bool(const QString& token, QString* error)>& mark,
                                        PrintSeal* seal, QStringList* moved, QString* error);

enum class UploadTarget { HealthCheck, His };
// The upload step of one button; returns the message it showed.
QString RunUploadStep(PrintJobPeers& peers, const PrintJobInputs& in, UploadTarget target);
