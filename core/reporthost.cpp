/*
 * Keeps one pointer to the installed host and answers with a do-nothing host while it is null, so
 * callers use the reference unchecked; an installed host must be uninstalled before it is
 * destroyed.
 */
#include "core/reporthost.h"

namespace {

class NoHost : public ReportHost {
public:
    bool PrintImageCaptions() const override { return true; }
    QString HisPanelCaption() const override { return QStringLiteral("危机值"); }
    bool EnsureDefaultRequisition(QString*) override { return true; }
    void ReportRequisitionStatus(const QString&, const QString&) override {}
    bool Send_LouFeiData(const QString&) override { return false; }
    void EnableEditing(bool) override {}
};

NoHost g_none;
ReportHost* g_host = nullptr;

} // namespace

ReportHost& reportHost() {
    return g_host ? *g_host : g_none;
}

void SetReportHost(ReportHost* host) {
    g_host = host;
}
