// Controls the account dialogs build alike.
#pragma once

#include <QString>

class QComboBox;
class QWidget;

// An editable list whose typed text is never added to its items (Enter only confirms it).
QComboBox* NewEditableList(const QString& objectName, QWidget* parent);
