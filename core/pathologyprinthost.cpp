/*
 * Keeps one process-wide pointer to the print host and hands out a static fallback while none is
 * installed, so callers need no null test.
 */
#include "core/pathologyprinthost.h"

namespace {

class NoHost : public PathologyPrintHost {
public:
    bool ShowPathologyPrint(const QString&, QWidget*, QString* error) override {
        if (error)
            *error = QStringLiteral("病理申请单打印预览不可用");
        return false;
    }
    void DesignPathologyTemplate(QWidget*, bool) override {}
};

NoHost g_none;
PathologyPrintHost* g_host = nullptr;

} // namespace

PathologyPrintHost& pathologyPrintHost() {
    return g_host ? *g_host : g_none;
}

void SetPathologyPrintHost(PathologyPrintHost* host) {
    g_host = host;
}
