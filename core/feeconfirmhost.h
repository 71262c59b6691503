// What the fee-confirmation window "报告确认状态查询" asks of the main window: a site setting of
// ServerConfig and the requisition-status texts to the image service. The main window implements
// it and hands itself to the window.
#pragma once

#include <QString>

// What a run of requisition-status texts did: the rows found, the texts that went out, and the
// reason of the first failure (a failed query, a text that could not be built or sent).
struct StatusSendOutcome {
    int rows = 0;
    int sent = 0;
    QString error;
    bool complete() const { return error.isEmpty() && sent == rows; }
};

class FeeConfirmHost {
public:
    virtual ~FeeConfirmHost() = default;
    // The value of Name in ServerConfig; false (the reason shown) when it cannot be read.
    virtual bool ReadServerConfigValue(const QString& Name, QString& Value) = 0;
    // The status texts of the examination archiveNo, or of its one requisition item itemId.
    virtual StatusSendOutcome ReportRequisitionStatus(const QString& archiveNo, const QString& status) = 0;
    virtual StatusSendOutcome ReportItemStatus(const QString& accnu, const QString& status, const QString& itemId) = 0;
};
