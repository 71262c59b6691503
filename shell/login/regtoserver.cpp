/*
 * Gathers a workstation's enrolment data in one dialog and passes it to SaveEnrolment. The
 * constructor builds the widgets and loads the examination types and departments. setMode has to
 * come before the showing, because showEvent runs prefill, which branches on the stored mode. From
 * then on the boxes drive each other: the department decides the rooms offered, and the allowed
 * types decide the choices for the default type. RegButtonClick checks what fields() collects,
 * saves it, notes the room name in the local settings file and calls EndProgram.
 */
#include "shell/login/regtoserver.h"

#include "platform/seams.h"
#include "shell/login/accounts.h"
#include "shell/mainwindow/examtypes.h"
#include "shell/login/formparts.h"
#include "core/pubconfig.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

QLineEdit* edit(const QString& name, QWidget* parent, bool readOnly = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    return e;
}

// Replaces a combo box's list and keeps the text typed into it.
void setItemsKeepText(QComboBox* box, const QStringList& items) {
    // clear() empties the edit text and filling an empty box selects its first entry, so the text
    // is read beforehand and put back last. With "B" typed and the new items A and C, the box
    // would otherwise show A. The blocker keeps these passing values from reaching
    // currentTextChanged, which on the department box would query the rooms.
    const QSignalBlocker block(box);
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    box->setEditText(text);
}

} // namespace

TRegToServer::TRegToServer(const QSqlDatabase& db, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_connection(db.connectionName()) {
    setObjectName(QStringLiteral("TRegToServer"));
    setWindowTitle(QStringLiteral("注册"));

    Edt_hospitalName = edit(QStringLiteral("Edt_hospitalName"), this);
    Edt_keshiName = NewEditableList(QStringLiteral("Edt_keshiName"), this);
    Edt_ZhenShiName = NewEditableList(QStringLiteral("Edt_ZhenShiName"), this);
    // The computer name and the address are read from the machine at each showing, so the operator
    // can see them but not edit them.
    Edt_computername = edit(QStringLiteral("Edt_computername"), this, true);
    Edt_ip = edit(QStringLiteral("Edt_ip"), this, true);
    Edt_appTitle = edit(QStringLiteral("Edt_appTitle"), this);
    Cbx_DefaultJianCha = NewEditableList(QStringLiteral("Cbx_DefaultJianCha"), this);
    Edt_enableJianCha = edit(QStringLiteral("Edt_enableJianCha"), this);
    sb_displayAllJianCha = new QToolButton(this);
    sb_displayAllJianCha->setObjectName(QStringLiteral("sb_displayAllJianCha"));
    sb_displayAllJianCha->setText(QStringLiteral("..."));
    sb_displayAllJianCha->setCheckable(true);
    Cbx_AllJianCha = new QListWidget(this);
    Cbx_AllJianCha->setObjectName(QStringLiteral("Cbx_AllJianCha"));
    Cbx_AllJianCha->setVisible(false);
    Cbx_AllJianCha->setMaximumHeight(140);
    RegButton = new QPushButton(QStringLiteral("注册&R"), this);
    RegButton->setObjectName(QStringLiteral("RegButton"));

    auto* grid = new QGridLayout(this);
    int row = 0;
    // row is captured by reference, so the rows added by hand further down continue the same
    // count.
    auto addRow = [&](const QString& caption, QWidget* field) {
        grid->addWidget(new QLabel(caption, this), row, 0, Qt::AlignRight);
        grid->addWidget(field, row, 1);
        ++row;
    };
    addRow(QStringLiteral("医院名称:"), Edt_hospitalName);
    addRow(QStringLiteral("科室名称:"), Edt_keshiName);
    addRow(QStringLiteral("诊室名称:"), Edt_ZhenShiName);
    addRow(QStringLiteral("计算机名:"), Edt_computername);
    addRow(QStringLiteral("IP地址:"), Edt_ip);
    addRow(QStringLiteral("程序标题:"), Edt_appTitle);
    addRow(QStringLiteral("默认的检查类型"), Cbx_DefaultJianCha);
    auto* allowed = new QHBoxLayout;
    allowed->setContentsMargins(0, 0, 0, 0);
    allowed->addWidget(Edt_enableJianCha);
    allowed->addWidget(sb_displayAllJianCha);
    grid->addWidget(new QLabel(QStringLiteral("允许的检查类型"), this), row, 0, Qt::AlignRight);
    grid->addLayout(allowed, row, 1);
    ++row;
    grid->addWidget(Cbx_AllJianCha, row++, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(RegButton);
    grid->addLayout(buttons, row, 0, 1, 2);
    grid->setColumnMinimumWidth(1, 260);
    // The dialog follows its layout's size hint, so it grows when the type list is opened and
    // shrinks when it is hidden again.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // currentTextChanged fires for setEditText as well as for typing, so a department written by
    // prefill also loads its rooms.
    connect(Edt_keshiName, &QComboBox::currentTextChanged, this, &TRegToServer::Edt_keshiNameChange);
    connect(sb_displayAllJianCha, &QToolButton::toggled, Cbx_AllJianCha, &QWidget::setVisible);
    connect(Cbx_AllJianCha, &QListWidget::itemDoubleClicked, this, &TRegToServer::Cbx_AllJianChaDblClick);
    connect(RegButton, &QPushButton::clicked, this, &TRegToServer::RegButtonClick);

    try {
        Cbx_AllJianCha->addItems(ListExamTypes(database()));
        setItemsKeepText(Edt_keshiName, ListEnrolledDepartments(database()));
        Edt_keshiName->setEditText(QString());
    } catch (const std::exception& e) {
        sd::ShowStandardError(QString::fromStdString(e.what()), this);
    }
}

// Only stores the values. The fields change at the next showing, and a call without a prefill
// drops the one kept earlier.
void TRegToServer::setMode(int mode, const EnrolmentPrefill& prefill) {
    m_mode = mode;
    m_prefill = prefill;
}

EnrolmentFields TRegToServer::fields() const {
    EnrolmentFields f;
    f.hospitalName = Edt_hospitalName->text();
    f.department = Edt_keshiName->currentText();
    f.roomName = Edt_ZhenShiName->currentText();
    f.computerName = Edt_computername->text();
    f.ip = Edt_ip->text();
    f.appTitle = Edt_appTitle->text();
    f.defaultExamType = Cbx_DefaultJianCha->currentText();
    f.allowedExamTypes = Edt_enableJianCha->text();
    return f;
}

// Runs at every showing, so a dialog that is kept and shown again gets fresh values. The move
// centres it on the area free of task bars: for an area of 1920 by 1040 at the origin and a dialog
// of 400 by 300, (959, 519) minus (199, 149) gives (760, 370).
void TRegToServer::showEvent(QShowEvent* e) {
    prefill();
    QDialog::showEvent(e);
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TRegToServer::prefill() {
    const TregINfo host = ReadHostAddress();
    Edt_computername->setText(host.computerName);
    Edt_ip->setText(host.ip);
    try {
        if (m_mode == 1) {
            Edt_hospitalName->setText(m_prefill.hospitalName);
            const QString room = ReadHostMachineName();
            Edt_ZhenShiName->setEditText(room);
            // A changed department runs Edt_keshiNameChange at once, which replaces the room list
            // but keeps the room text set just above.
            Edt_keshiName->setEditText(m_prefill.department);
            const StationRow row = ReadStationRow(database(), room);
            // Without a stored row the title and the allowed types keep what the fields already
            // hold.
            if (row.found) {
                Edt_appTitle->setText(row.title);
                Edt_enableJianCha->setText(row.enabledTypes);
            }
            setItemsKeepText(Cbx_DefaultJianCha, SplitAllowedTypes(Edt_enableJianCha->text()));
            // Comes after the list is rebuilt, so the current type is shown even when the allowed
            // types do not contain it.
            Cbx_DefaultJianCha->setEditText(m_prefill.currentExamType);
        } else if (Edt_hospitalName->text().isEmpty()) {
            // Before any login the site's hospital name is offered, never changed (see RegButtonClick).
            Edt_hospitalName->setText(ReadHospitalName(database()));
        }
    } catch (const std::exception& err) {
        sd::ShowStandardError(QString::fromStdString(err.what()), this);
    }
}

// Runs on each keystroke in the department box, so the rooms are queried for partly typed names
// too. The room text survives.
void TRegToServer::Edt_keshiNameChange() {
    try {
        setItemsKeepText(Edt_ZhenShiName, ListDepartmentRooms(Edt_keshiName->currentText(), database()));
    } catch (const std::exception& e) {
        sd::ShowStandardError(QString::fromStdString(e.what()), this);
    }
}

void TRegToServer::Cbx_AllJianChaDblClick(QListWidgetItem* item) {
    if (!item)
        return;
    Edt_enableJianCha->setText(AddAllowedType(Edt_enableJianCha->text(), item->text()));
    setItemsKeepText(Cbx_DefaultJianCha, SplitAllowedTypes(Edt_enableJianCha->text()));
}

void TRegToServer::RegButtonClick() {
    const EnrolmentFields f = fields();
    const QString problem = EnrolmentFieldError(f);
    if (!problem.isEmpty()) {
        sd::ShowMessage(problem, this);
        return;
    }
    try {
        // The site-wide hospital name is changed only from the menu, which needs the right 设置;
        // the first showing's enrolment runs before anyone has logged in.
        SaveEnrolment(f, m_mode == 1, database());
        // Written only after SaveEnrolment has returned, so a failed save leaves the file
        // untouched. An exception from either step is shown and the dialog stays open for another
        // try.
        TpubConfig(AppDir() + QStringLiteral("/VQset.ini"))
            .WriteString(QStringLiteral("host"), QStringLiteral("机器名称"), f.roomName);
    } catch (const std::exception& e) { // the database, or the settings file
        sd::ShowStandardError(QString::fromStdString(e.what()), this);
        return;
    }
    sd::ShowMessage(QStringLiteral("注册成功!"), this);
    EndProgram();
    accept();
}
