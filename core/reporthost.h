// What the report preview needs of the main window: a few of its fields, and the steps of other
// features of the workstation that printing a report calls in (requisition, image-service status, the
// fee-control program, the end of editing); the returns to the hospital systems go out with the
// values of the examination the report was prepared for, not the window's. The main window
// installs its implementation; until then a host that does nothing and says so stands in.
#pragma once

#include <QString>

// What a return to a hospital system did.
struct ReturnOutcome {
    enum State { Sent, Off, Failed } state = Off;
    QString detail; // the reason of a failure
};

class ReportHost {
public:
    virtual ~ReportHost() = default;
    // The text of the main window's field of column (档案号, 姓名, 性别, HisItemId); empty without one.
    virtual QString FieldText(const QString& column) const = 0;
    // The findings memo N_sj.
    virtual QString FindingsText() const = 0;
    // The check box "打印图像标注".
    virtual bool PrintImageCaptions() const = 0;
    // The caption of the panel JCP_His.
    virtual QString HisPanelCaption() const = 0;

    // False with *error when the requisition could not be stored (nothing is shown).
    virtual bool EnsureDefaultRequisition(QString* error) = 0;
    virtual void ReportRequisitionStatus(const QString& archiveNumber, const QString& status) = 0;
    // False when the text could not be sent (the host has told the operator).
    virtual bool Send_LouFeiData(const QString& text) = 0;
    virtual void EnableEditing(bool value) = 0;
};

// The installed host, or one that does nothing.
ReportHost& reportHost();
// Installs host (not owned); nullptr restores the one that does nothing.
void SetReportHost(ReportHost* host);
