// The operator's rights, the edit-allowed flag and the input method: the operator state that
// decides what the main window allows.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class QObject;
class QSqlRecord;
class QWidget;

// Positions in the rights record as the accounts table stores them; position 3 is unused.
enum class Right { Browse = 0, Delete = 1, Add = 2, Print = 4, Capture = 5, Record = 6, Settings = 7 };

// Eight Boolean bytes: 浏览 删除 增加 - 打印 采集 录像 设置.
struct TDoctorRights {
    std::array<bool, 8> bytes{};
    bool has(Right r) const { return bytes[static_cast<int>(r)]; }
    void set(Right r, bool on) { bytes[static_cast<int>(r)] = on; }
    bool operator==(const TDoctorRights&) const = default;
};

// The rights columns of one 科室 row; a null or missing column gives false.
TDoctorRights RightsFromRecord(const QSqlRecord& row);

// Who is logged in, fixed for the whole run by the login.
struct OperatorState {
    QString OperatorName;
    QString OperatorShortName;
    QString OperatorImeName;
    TDoctorRights Rights;
};
OperatorState& Operator();

// The message every refused command shows.
inline const QString kNoRightMessage = QStringLiteral("你没有权限执行此操作");

bool HasRight(Right r);
// True when the operator has r; otherwise shows "你没有权限执行此操作" and returns false.
bool CheckRight(Right r, QWidget* parent = nullptr);

// The edit-allowed flag (held in sessionValues().EditAllowed). Set on a creation, an opening for
// work and the take-edit-right command; cleared at the first showing, after printing and at the
// start of a read-only opening.
bool EditAllowed();
void SetEditAllowed();
void ClearEditAllowed();

// How a control follows the editing state: disabled, or kept enabled but read-only (the memos).
// Enable: enabled and disabled with editing. ReadOnly: see below. OffOnly: disabled with editing but
// never enabled by it; it comes on by its own event (the save action: on once something was changed).
enum class EditingMode { Enable, ReadOnly, OffOnly };

struct EditingControl {
    QPointer<QObject> control;
    EditingMode mode = EditingMode::Enable;
};

// Sets every control of the list to value: widgets and actions are enabled or disabled; controls of
// mode ReadOnly (text edits, line edits, combo boxes) stay enabled and become read-only when value
// is false, drawn on the ground of a disabled field while they are. Controls that were destroyed
// are skipped.
void SetControlsEnabled(const QList<EditingControl>& controls, bool value);
void SetControlsEnabled(const QList<QObject*>& controls, bool value);

// The program-wide list of the examination's editing controls. Windows add their controls when
// they build them (the main window's fields, the recording control's button, the image editor's
// save button); Tmainform.EnableEditing applies ApplyEditingControls.
void RegisterEditingControl(QObject* control, EditingMode mode = EditingMode::Enable);
QList<EditingControl> EditingControls();
void ApplyEditingControls(bool value);

// The take-edit-right command: sets the flag, enables editing (through enableEditing, normally
// Tmainform.EnableEditing; without it the registered controls) and shows "已取得修改权限". No right
// is needed.
void TakeEditRight(QWidget* parent = nullptr, const std::function<void(bool)>& enableEditing = {});

// Input methods. Qt on Linux has no per-widget input-method choice: the name the operator chose is
// kept on every editor (property "imeName") and the platform's own input method stays in charge.
QStringList InstalledInputMethods();
// Marks every line edit, text edit and combo box below each root with OperatorImeName.
void ApplyImeToEditors(const QList<QWidget*>& roots);
