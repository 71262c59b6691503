// What the report preview needs of the main window: two of its controls, and the steps of other
// features of the workstation that printing a report calls in (requisition, image-service status, the
// fee-control program, the end of editing). No field's text: the report, the picture sheet and the
// returns to the hospital systems take the values of the examination they were prepared for. The main window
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
