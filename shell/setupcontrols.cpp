/*
 * Supplies the controls the settings pages share and one route for writing configuration keys. A
 * check box made here saves its own key through WriteSetupKeys when clicked, and that function
 * shows a write error and reports it as false.
 */
#include "shell/setupcontrols.h"

#include "platform/seams.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

// Only ConfigWriteError is handled; any other exception from the callback reaches the caller.
bool WriteSetupKeys(QWidget* parent, const std::function<void(const TpubConfig&)>& write) {
    try {
        write(GlobalConfig());
        return true;
    } catch (const ConfigWriteError& e) {
        sd::ShowError(QString::fromUtf8(e.what()), QStringLiteral("系统设置"), parent);
        return false;
    }
}

QCheckBox* SettingCheckBox(QWidget* parent, const char* objectName, const QString& text, const QString& section,
                           const QString& key, std::function<void(bool)> apply) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromUtf8(objectName));
    // Listens to clicked, not toggled, so filling the box with setChecked writes nothing, and
    // neither does the step back after a failed write. apply runs only once the key is stored.
    QObject::connect(box, &QCheckBox::clicked, box, [box, section, key, apply = std::move(apply)](bool on) {
        if (!WriteSetupKeys(box, [&](const TpubConfig& c) { c.WriteBool(section, key, on); })) {
            box->setChecked(!on);
            return;
        }
        if (apply)
            apply(on);
    });
    return box;
}

QLineEdit* SetupLineEdit(QWidget* parent, const char* objectName, const QString& accessibleName) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromUtf8(objectName));
    e->setAccessibleName(accessibleName);
    return e;
}

QPlainTextEdit* SetupTextEdit(QWidget* parent, const char* objectName, const QString& accessibleName) {
    auto* e = new QPlainTextEdit(parent);
    e->setObjectName(QString::fromUtf8(objectName));
    e->setAccessibleName(accessibleName);
    e->setTabChangesFocus(true);
    return e;
}
