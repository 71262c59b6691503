/*
 * Builds the settings pages' shared controls and sends their writes to the configuration file
 * through one error path. A check box from SettingCheckBox writes its key with WriteSetupKeys and
 * then runs apply; if the write fails, ShowChecked turns the box back without starting that path
 * again.
 */
#include "shell/setup/setupcontrols.h"

#include "platform/seams.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

bool WriteSetupKeys(QWidget* parent, const std::function<void(const TpubConfig&)>& write) {
    try {
        write(GlobalConfig());
        return true;
    } catch (const ConfigWriteError& e) {
        // Only ConfigWriteError ends here; any other exception from write goes on to the caller.
        sd::ShowError(QString::fromUtf8(e.what()), QStringLiteral("系统设置"), parent);
        return false;
    }
}

QCheckBox* SettingCheckBox(QWidget* parent, const char* objectName, const QString& text, const QString& section,
                           const QString& key, std::function<void(bool)> apply) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromUtf8(objectName));
    QObject::connect(box, &QCheckBox::toggled, box, [box, section, key, apply = std::move(apply)](bool on) {
        if (!WriteSetupKeys(box, [&](const TpubConfig& c) { c.WriteBool(section, key, on); })) {
            // With signals on, putting the box back would run this handler again and try a second
            // write.
            ShowChecked(box, !on);
            return;
        }
        if (apply)
            apply(on);
    });
    return box;
}

void ShowChecked(QAbstractButton* box, bool on) {
    const QSignalBlocker quiet(box);
    box->setChecked(on);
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
    // Tab moves on to the next control instead of typing a tab character.
    e->setTabChangesFocus(true);
    return e;
}
