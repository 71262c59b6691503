// Actions whose window is not part of the program yet: each checks the right its window will need,
// then tells the operator that the function is not available yet. When the window lands, its one
// call here is replaced by the window's own handler.
#pragma once

#include "core/rights.h"

#include <QString>

class QWidget;

// The text the operator is shown for function (the action's caption).
QString NotAvailableText(const QString& function);
// Checks right (the rights message when it is missing), then shows NotAvailableText. False when the
// right is missing.
bool ShowNotAvailableYet(Right right, const QString& function, QWidget* parent = nullptr);
