// Fonts of the templates. Templates name Windows fonts (宋体, SimSun, 黑体, 微软雅黑 ...); they are
// mapped to the CJK font the system installs, so Chinese text never falls back to empty boxes.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace rpt {

// The installed family the Windows names map to.
QString CjkFamily();
// Registers the substitutions once per process (called by every layout and render).
void InstallFontSubstitutions();
// The Windows names that are mapped.
QStringList WindowsFontNames();

} // namespace rpt
