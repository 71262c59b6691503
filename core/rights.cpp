/*
 * Answers what the operator may do and puts the editing state on screen. Rights are read from a
 * database row, and commands ask HasRight or CheckRight, which look at the one OperatorState. The
 * edit-allowed flag is separate and lives in sessionValues(); setting or clearing it touches no
 * control, so the controls have to be switched as well, as TakeEditRight does. Registered controls
 * sit in one shared list of weak pointers, so a window can be destroyed without taking its
 * controls out first.
 */
#include "core/rights.h"

#include "core/mainvalues.h"
#include "platform/seams.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlRecord>
#include <QTextEdit>
#include <QWidget>

namespace {

QList<EditingControl>& registered() {
    static QList<EditingControl> list;
    return list;
}

// Drivers may hand a Boolean over as text or as a number. Text is trimmed and compared without
// case, so " T " is true and "yes" is false; a number is true unless it is 0.
bool columnTrue(const QSqlRecord& row, const QString& name) {
    int i = row.indexOf(name);
    if (i < 0 || row.isNull(i))
        return false;
    const QVariant v = row.value(i);
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t");
    }
    return v.toInt() != 0;
}

// A read-only field is drawn on the ground of a disabled one: white would say that it takes text.
void showReadOnly(QWidget* w, bool readOnly) {
    // The colours come from the application's palette for this kind of widget, because the
    // widget's own may already carry the grey of an earlier call. That is how the normal ground
    // returns when the field is unlocked.
    const QPalette app = QApplication::palette(w);
    QPalette p = w->palette();
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        p.setBrush(g, QPalette::Base, app.brush(readOnly ? QPalette::Disabled : g, QPalette::Base));
    w->setPalette(p);
}

void setReadOnly(QObject* o, bool readOnly) {
    if (auto* w = qobject_cast<QWidget*>(o))
        showReadOnly(w, readOnly);
    if (auto* t = qobject_cast<QTextEdit*>(o))
        t->setReadOnly(readOnly);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(o))
        p->setReadOnly(readOnly);
    else if (auto* l = qobject_cast<QLineEdit*>(o))
        l->setReadOnly(readOnly);
    else if (auto* s = qobject_cast<QAbstractSpinBox*>(o))
        s->setReadOnly(readOnly);
    else if (auto* c = qobject_cast<QComboBox*>(o)) {
        // A combo box has no read-only state of its own: lock its line edit and its list.
        if (c->lineEdit())
            c->lineEdit()->setReadOnly(readOnly);
        c->setProperty("readOnly", readOnly);
        // Without focus the keyboard cannot change the choice, and with mouse events passed
        // through, neither a click nor the wheel can. Unlocking sets StrongFocus whatever policy
        // the box had before.
        c->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
        c->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
    }
}

} // namespace

TDoctorRights RightsFromRecord(const QSqlRecord& row) {
    // All positions start as false, so the unused position 3 stays false and two records can be
    // compared byte by byte.
    TDoctorRights r;
    r.set(Right::Browse, columnTrue(row, QStringLiteral("浏览")));
    r.set(Right::Delete, columnTrue(row, QStringLiteral("删除")));
    r.set(Right::Add, columnTrue(row, QStringLiteral("增加")));
    r.set(Right::Settings, columnTrue(row, QStringLiteral("设置")));
    r.set(Right::Print, columnTrue(row, QStringLiteral("打印")));
    r.set(Right::Capture, columnTrue(row, QStringLiteral("采集")));
    r.set(Right::Record, columnTrue(row, QStringLiteral("录像")));
    return r;
}

OperatorState& Operator() {
    static OperatorState state;
    return state;
}

bool HasRight(Right r) {
    return Operator().Rights.has(r);
}

bool CheckRight(Right r, QWidget* parent) {
    if (HasRight(r))
        return true;
    sd::ShowMessage(kNoRightMessage, parent);
    return false;
}

bool EditAllowed() {
    return sessionValues().EditAllowed;
}
void SetEditAllowed() {
    sessionValues().EditAllowed = true;
}
void ClearEditAllowed() {
    sessionValues().EditAllowed = false;
}

void SetControlsEnabled(const QList<EditingControl>& controls, bool value) {
    for (const EditingControl& c : controls) {
        QObject* o = c.control.data();
        if (!o)
            continue;
        if (c.mode == EditingMode::ReadOnly) {
            // Enabled in both states, since a disabled memo could not be scrolled nor its text
            // selected; the lock comes from the read-only state alone.
            if (auto* w = qobject_cast<QWidget*>(o))
                w->setEnabled(true);
            setReadOnly(o, !value);
        } else if (c.mode == EditingMode::OffOnly) {
            // Enabling leaves the control as it is, so a save action that is off stays off until
            // its own event turns it on.
            if (value)
                continue;
            if (auto* a = qobject_cast<QAction*>(o))
                a->setEnabled(false);
            else if (auto* w = qobject_cast<QWidget*>(o))
                w->setEnabled(false);
        } else if (auto* a = qobject_cast<QAction*>(o)) {
            a->setEnabled(value);
        } else if (auto* w = qobject_cast<QWidget*>(o)) {
            w->setEnabled(value);
        }
    }
}

// Each object is given mode Enable, so a text field passed this way is greyed out as a whole and
// does not become read-only.
void SetControlsEnabled(const QList<QObject*>& controls, bool value) {
    QList<EditingControl> list;
    for (QObject* o : controls)
        list.append({o, EditingMode::Enable});
    SetControlsEnabled(list, value);
}

void RegisterEditingControl(QObject* control, EditingMode mode) {
    if (!control)
        return;
    QList<EditingControl>& list = registered();
    // Entries of destroyed controls are dropped here, so the list does not grow as windows come
    // and go.
    list.removeIf([](const EditingControl& c) { return c.control.isNull(); });
    for (EditingControl& c : list) {
        // Registering a control again changes its mode and adds no second entry; with two entries
        // of different modes the later one would undo the earlier.
        if (c.control == control) {
            c.mode = mode;
            return;
        }
    }
    list.append({control, mode});
}

QList<EditingControl> EditingControls() {
    registered().removeIf([](const EditingControl& c) { return c.control.isNull(); });
    // The caller gets a copy, so a control registered while the caller walks the list does not
    // disturb the loop.
    return registered();
}

void ApplyEditingControls(bool value) {
    SetControlsEnabled(EditingControls(), value);
}

void TakeEditRight(QWidget* parent, const std::function<void(bool)>& enableEditing) {
    // The flag is set before the controls are switched, so an enableEditing that reads
    // EditAllowed() already finds it true.
    SetEditAllowed();
    if (enableEditing)
        enableEditing(true);
    else
        ApplyEditingControls(true);
    sd::ShowMessage(QStringLiteral("已取得修改权限"), parent);
}

QStringList InstalledInputMethods() {
    // The platform input methods the session announces; there is no system list of them to read.
    QStringList names;
    // Blank and repeated names are dropped and the first place is kept: fcitx, @im=fcitx and ibus
    // in the three variables give fcitx, ibus.
    auto add = [&names](QString n) {
        n = n.trimmed();
        if (!n.isEmpty() && !names.contains(n))
            names << n;
    };
    add(qEnvironmentVariable("QT_IM_MODULE"));
    const QString xmod = qEnvironmentVariable("XMODIFIERS");
    if (xmod.startsWith(QLatin1String("@im=")))
        add(xmod.mid(4));
    add(qEnvironmentVariable("GTK_IM_MODULE"));
    return names;
}

void ApplyImeToEditors(const QList<QWidget*>& roots) {
    const QString name = Operator().OperatorImeName;
    for (QWidget* root : roots) {
        if (!root)
            continue;
        QList<QWidget*> editors;
        // The search covers all levels below the root but not the root itself. Editors created
        // later carry no name until this runs again.
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
                qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QComboBox*>(w))
                editors << w;
        }
        for (QWidget* w : editors)
            w->setProperty("imeName", name);
    }
}
