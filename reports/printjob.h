// The print step of the report preview and its two upload steps, as sequences over the pieces they
// touch (PrintJobPeers), so the order and the refusals can be checked with fakes.
//
// The print step asks for the printer and prints before anything else changes: a cancelled dialog
// or a failed print leaves the examination as it was. Only then come the report XML, the image
// service status, the page images (retried while page 1 is missing), the uploads, the saved report,
// the fee-control text, the returns, the printed mark and the end of editing. A picture sheet is
// printed and nothing else.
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

enum class UploadTarget { HealthCheck, His };
// The upload step of one button; returns the message it showed.
QString RunUploadStep(PrintJobPeers& peers, const PrintJobInputs& in, UploadTarget target);
