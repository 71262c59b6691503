// Controls the settings pages of VQset.ini build alike: a check box that writes its key when it is
// clicked and sets the value in force, named edits, and the one way their writes report a failure.
#pragma once

#include "core/pubconfig.h"

#include <QString>
#include <functional>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// Runs write on the program folder's VQset.ini. A file that cannot be written is shown (the page's
// values then stay as they were) and gives false.
bool WriteSetupKeys(QWidget* parent, const std::function<void(const TpubConfig&)>& write);

// A check box whose change by the operator (click, key or screen reader) writes [section] key as a
// Boolean and then calls apply with the new state (the value in force, and what the main window
// shows at once). A failed write puts the box back. The show handlers set boxes with ShowChecked,
// which writes nothing.
QCheckBox* SettingCheckBox(QWidget* parent, const char* objectName, const QString& text, const QString& section,
                           const QString& key, std::function<void(bool)> apply);

// Sets a box (or radio button) from the values in force without running its handler.
void ShowChecked(QAbstractButton* box, bool on);

QLineEdit* SetupLineEdit(QWidget* parent, const char* objectName, const QString& accessibleName);
QPlainTextEdit* SetupTextEdit(QWidget* parent, const char* objectName, const QString& accessibleName);
