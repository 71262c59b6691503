// The print step of the report preview and its two upload steps, as sequences over the pieces they
// touch (PrintJobPeers), so the order and the refusals can be checked with fakes.
//
// The print step asks for the printer and prints before anything else changes: a cancelled dialog
// or a failed print leaves the examination as it was. The files of the print (report XML, page
// images retried while page 1 is missing, the copy of page 1, the saved report) are then written
// into a staging folder beside the examination's files, and the examination is marked printed; only
// after the mark are they moved into place and handed on (the export program, the image service
// status, the uploads, the fee-control text, the returns), and editing ends. A program killed on
// the way leaves either the row unmarked and the folder as before (the staging is dropped at the
// next opening), or the row marked and the files staged: the next opening moves them in and makes
// the uploads. The upload steps stage their page images the same way. A picture sheet is printed
// and nothing else.
#pragma once

#include "core/reporthost.h"

#include <QString>

class PrintJobPeers {
public:
    virtual ~PrintJobPeers() = default;
    virtual QString HisItemIdText() = 0;
    virtual void EnsureDefaultRequisition() = 0;
    virtual void ExportReportXml(const QString& archiveNumber, const QString& folder) = 0;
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
    virtual ReturnOutcome ReturnResultToHis() = 0;
    virtual ReturnOutcome ReturnResultToHealthCheck() = 0;
    virtual bool MarkReportPrinted(int studyId, QString* error) = 0;
    virtual void EndEditing() = 0;
    virtual void CloseWindow() = 0;

    // The staging of a print's files for the examination folder (see PrintStagingFolder).
    virtual bool OpenStaging(const QString& folder, QString* error) = 0;
    // The staged files are complete; the examination's printed count before the mark is kept with
    // them, so that the next opening can tell whether the mark was made.
    virtual bool SealStaging(const QString& folder, int studyId, QString* error) = 0;
    virtual bool CommitStaging(const QString& folder, QString* error) = 0;
    virtual void DropStaging(const QString& folder) = 0;
    // The export program on the report XML now in place.
    virtual void StartXmlExport(const QString& file) = 0;
    // The preview still stands for the examination it was prepared for (still in hand, unchanged);
    // else false with the refusal naming the patient.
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
    int studyId = 0;
    QString feePatientText; // the fee-control patient text
};

enum class PrintOutcome { Printed, Refused, Cancelled, Failed };

// The texts the refusals show.
extern const QString kFeeNotConfirmed;
extern const QString kReportNotFilled;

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
// Marks the staged files complete, with the examination's printed count before its mark.
bool SealPrintStaging(const QString& folder, int printedCountBefore, QString* error);
// Moves every staged file over its namesake in the folder (an atomic rename each), then removes the
// staging folder; a second run after a crash moves what is left.
bool CommitPrintStaging(const QString& folder, QStringList* moved, QString* error);
void DropPrintStaging(const QString& folder);

// What the next opening of an examination did with a staging left by a print that was cut short.
enum class StagingRecovery {
    None,      // nothing staged
    Dropped,   // not marked printed: the staged files are gone, the folder is as before the print
    Completed, // marked printed: the staged files are in place now
    Failed,    // marked printed, but the files could not be moved (*error says why; tried again later)
};
// printedCountNow: the examination's PrintedCount now. Sealed with a smaller count means the mark
// was made.
StagingRecovery RecoverInterruptedPrint(const QString& folder, int printedCountNow, QStringList* moved,
                                        QString* error);

enum class UploadTarget { HealthCheck, His };
// The upload step of one button; returns the message it showed.
QString RunUploadStep(PrintJobPeers& peers, const PrintJobInputs& in, UploadTarget target);
