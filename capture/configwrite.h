#pragma once

#include "core/daylog.h"
#include "core/pubconfig.h"
#include "platform/seams.h"

#include <QString>

class QWidget;

// Writes settings through `write(cfg)`; a write that fails is logged and told, and the caller
// learns it from the result (what was changed stays in force for this run).
template <class F> bool WriteConfigOrWarn(F write, QWidget* parent, const QString& caption = QString()) {
    try {
        write(GlobalConfig());
        return true;
    } catch (const ConfigWriteError& e) {
        const QString text = QStringLiteral("设置无法保存: ") + QString::fromUtf8(e.what());
        DayLogWrite(text);
        sd::ShowWarning(text, caption, parent);
        return false;
    }
}
