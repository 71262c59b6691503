// The facade every message of the tool passes through, one function per level.
#pragma once

#include <QString>

namespace zulog {

void Debug(const QString& message);
void Info(const QString& message);
void Error(const QString& message);

} // namespace zulog
