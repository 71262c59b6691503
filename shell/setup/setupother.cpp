/*
 * Builds a settings page and carries values between its controls, the in-memory settings and the
 * configuration file. TabSheet3Show fills the controls from memory when the page is shown. Boxes
 * made by SettingCheckBox bring their own section, key and setter, while the other controls save
 * through slots that call WriteSetupKeys. SpeedButton10Click and RzBitBtn23Click change the
 * in-memory value after a successful write, so a failed write leaves the running program on the
 * old value. The input method goes the other way round: it is applied to the open windows first
 * and stored afterwards.
 */
#include "shell/setup/setupother.h"
#include "core/editablecombo.h"

#include "core/feecontrolpassword.h"
#include "core/mainvalues.h"
#include "core/paths.h"
#include "core/rights.h"
#include "platform/seams.h"
#include "shell/setup/setupcontrols.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Part of the stored format, not a display text: the demo, capture preview, examination number and
// date format entries are filed under it. Translating or renaming it would cut the program off
// from values already saved.
const QString kDefault = QStringLiteral("默认");

} // namespace

// Creates the controls, then the layouts, then the signal connections. Showing the stored values
// is left to TabSheet3Show, which PageShow calls.
TOtherPage::TOtherPage(TSystemSetUpForm* form) : SetupPage(form, QStringLiteral("TabSheet3")) {
    // The setters below keep this reference after the constructor has returned, so the settings
    // object has to outlive the page.
    MainSettings& s = mainSettings();
    Check_Demo = SettingCheckBox(this, "Check_Demo", QStringLiteral("程序以演示模式运行!"), kDefault,
                                 QStringLiteral("demo"), [&s](bool on) { s.DemoMode = on; });
    // Has no setter because no MainSettings field is involved: TabSheet3Show reads the state
    // straight from the configuration and Check_makWindowClick writes it as 0 or 1.
    Check_makWindow = new QCheckBox(QStringLiteral("程序启动时窗口自动最大化!"), this);
    Check_makWindow->setObjectName(QStringLiteral("Check_makWindow"));
    Check_FangLouFeiXitong =
        SettingCheckBox(this, "Check_FangLouFeiXitong", QStringLiteral("启用防漏费系统功能"),
                        QStringLiteral("FanLouFeiSys"), QStringLiteral("Use"), [&s](bool on) { s.FeeControlUsed = on; });
    // Starts locked. Within this class only RzBitBtn20Click enables it, once the typed password
    // matches.
    Check_FangLouFeiXitong->setEnabled(false);
    // Typed characters show as "#"; the sheet is set before the box has a parent, as on the
    // dialog's own password box.
    Edt_LouFeiMi = new QLineEdit;
    Edt_LouFeiMi->setObjectName(QStringLiteral("Edt_LouFeiMi"));
    Edt_LouFeiMi->setEchoMode(QLineEdit::Password);
    Edt_LouFeiMi->setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));
    Edt_LouFeiMi->setAccessibleName(QStringLiteral("防漏费系统密码"));
    Edt_LouFeiMi->setParent(this);
    RzBitBtn20 = SetupButton(this, "RzBitBtn20", QStringLiteral("验证密码(Y)"));
    RzBitBtn21 = SetupButton(this, "RzBitBtn21", QStringLiteral("修改密码(&X)"));
    auto* feeNote = new QLabel(QStringLiteral("  开启此功能后,建新病例是会启\r\n动漏费系统,并可从漏费系统中获\r\n"
                                              "取病人信息,打印前会再次检测此\r\n病人是否已收费否则不能打印!"),
                               this);
    feeNote->setObjectName(QStringLiteral("FeeControlNote"));
    feeNote->setStyleSheet(QStringLiteral("color: #a00000;"));

    Check_useskin = SettingCheckBox(this, "Check_useskin", QStringLiteral("使用皮肤文件"), QStringLiteral("skin"),
                                    QStringLiteral("use"), [&s](bool on) { s.SkinUse = on; });
    Edt_Skin = SetupLineEdit(this, "Edt_Skin", QStringLiteral("皮肤文件"));
    SpeedButton10 = new QToolButton(this);
    SpeedButton10->setObjectName(QStringLiteral("SpeedButton10"));
    SpeedButton10->setText(QStringLiteral("..."));
    SpeedButton10->setAccessibleName(QStringLiteral("选择皮肤文件"));
    BitBtn2 = SetupButton(this, "BitBtn2", QStringLiteral("预览"));
    Button1 = SetupButton(this, "Button1", QStringLiteral("保存当前视频分隔宽度"));

    Cbx_InPutIme = new QComboBox(this);
    Cbx_InPutIme->setObjectName(QStringLiteral("Cbx_InPutIme"));
    // The combo has to be editable, as TabSheet3Show puts the operator's input method in with
    // setEditText, which has no effect on a list-only combo.
    MakeComboEditable(Cbx_InPutIme);
    // Pressing Enter on a typed name must not add it to the list of installed input methods; the
    // typed text is still read through currentText.
    Cbx_InPutIme->setInsertPolicy(QComboBox::NoInsert);
    Cbx_InPutIme->setAccessibleName(QStringLiteral("默认输入法"));
    RzBitBtn22 = SetupButton(this, "RzBitBtn22", QStringLiteral("设为默认"));
    RzBitBtn1 = SetupButton(this, "RzBitBtn1", QStringLiteral("切换"));
    // Hidden, yet still laid out and connected, so making it visible is enough to bring the
    // session-only switch back.
    RzBitBtn1->hide();
    Edt_yymmdd = SetupLineEdit(this, "Edt_yymmdd", QStringLiteral("检查号中日期格式"));
    RzBitBtn23 = SetupButton(this, "RzBitBtn23", QStringLiteral("确定"));

    Check_DilplayCapPreView = SettingCheckBox(
        this, "Check_DilplayCapPreView", QStringLiteral("是否显示采集预览图"), kDefault,
        QStringLiteral("DisplayCapPreView"), [this, &s](bool on) {
            // Besides remembering the state, this setter shows or hides the preview in the main
            // window at once, without a restart.
            s.DisplayCapPreView = on;
            // The constructor's parameter is also called form and hides the member function, hence
            // the explicit this.
            this->form()->host().SetCapturePreviewVisible(on);
        });
    Check_TodayLst_DisableOPen =
        SettingCheckBox(this, "Check_TodayLst_DisableOPen", QStringLiteral("禁止修改当日列表中打开的病例"),
                        QStringLiteral("todaylst"), QStringLiteral("disableedit"),
                        [&s](bool on) { s.TodayListDisableEdit = on; });
    Check_UsejchAsmzh =
        SettingCheckBox(this, "Check_UsejchAsmzh", QStringLiteral("门/住号为空时,自动用检查号作为门/住号"), kDefault,
                        QStringLiteral("jchasmzh"), [&s](bool on) { s.ExamNumberAsOutpatient = on; });
    // The key's name says "disable", its value lets the operator type: ticked, the fields of a new
    // patient stay open.
    Check_DisableInputWhenNew =
        SettingCheckBox(this, "Check_DisableInputWhenNew", QStringLiteral("新病人时允许手工录入"),
                        QStringLiteral("NewPatient"), QStringLiteral("Disable_inputWhenNew"),
                        [&s](bool on) { s.DisableInputWhenNew = on; });
    Button2 = SetupButton(this, "Button2", QStringLiteral("去除配置文件的只读属性"));

    // ---- layout ----
    auto* fee = new QGroupBox(QStringLiteral("防漏费系统"), this);
    // Adding the controls to a group's layout moves them from the page to that group box, which
    // then owns them. The same happens in the three groups below.
    auto* fg = new QGridLayout(fee);
    fg->addWidget(Check_FangLouFeiXitong, 0, 0, 1, 3);
    fg->addWidget(new QLabel(QStringLiteral("密码:"), fee), 1, 0);
    fg->addWidget(Edt_LouFeiMi, 1, 1);
    fg->addWidget(RzBitBtn20, 1, 2);
    fg->addWidget(RzBitBtn21, 2, 2);
    fg->addWidget(feeNote, 3, 0, 1, 3);
    auto* skin = new QGroupBox(QStringLiteral("皮肤"), this);
    auto* kg = new QGridLayout(skin);
    kg->addWidget(Check_useskin, 0, 0, 1, 3);
    kg->addWidget(Edt_Skin, 1, 0);
    kg->addWidget(SpeedButton10, 1, 1);
    kg->addWidget(BitBtn2, 1, 2);
    auto* ime = new QGroupBox(QStringLiteral("默认输入法"), this);
    auto* ig = new QHBoxLayout(ime);
    ig->addWidget(Cbx_InPutIme, 1);
    ig->addWidget(RzBitBtn22);
    ig->addWidget(RzBitBtn1);
    auto* date = new QGroupBox(QStringLiteral("检查号中日期格式"), this);
    auto* dg = new QHBoxLayout(date);
    dg->addWidget(Edt_yymmdd, 1);
    dg->addWidget(RzBitBtn23);

    // Both columns are created without a parent; h takes ownership of them in the addLayout calls
    // below.
    auto* left = new QVBoxLayout;
    left->addWidget(Check_Demo);
    left->addWidget(Check_makWindow);
    left->addWidget(Check_DilplayCapPreView);
    left->addWidget(Check_TodayLst_DisableOPen);
    left->addWidget(Check_UsejchAsmzh);
    left->addWidget(Check_DisableInputWhenNew);
    left->addWidget(fee);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(skin);
    right->addWidget(ime);
    right->addWidget(date);
    right->addWidget(Button1);
    right->addWidget(Button2);
    right->addStretch(1);
    auto* h = new QHBoxLayout(this);
    h->addLayout(left, 1);
    h->addLayout(right, 1);

    // toggled also fires when code changes the box, unlike clicked. Filling the page must
    // therefore not use a bare setChecked, or showing a value could write it back.
    connect(Check_makWindow, &QCheckBox::toggled, this, &TOtherPage::Check_makWindowClick);
    connect(RzBitBtn20, &QPushButton::clicked, this, &TOtherPage::RzBitBtn20Click);
    // Enter in the password box does the same as the verify button.
    connect(Edt_LouFeiMi, &QLineEdit::returnPressed, this, &TOtherPage::RzBitBtn20Click);
    connect(RzBitBtn21, &QPushButton::clicked, this, &TOtherPage::RzBitBtn21Click);
    connect(SpeedButton10, &QToolButton::clicked, this, &TOtherPage::SpeedButton10Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TOtherPage::BitBtn2Click);
    connect(Button1, &QPushButton::clicked, this, &TOtherPage::Button1Click);
    connect(RzBitBtn22, &QPushButton::clicked, this, &TOtherPage::RzBitBtn22Click);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TOtherPage::RzBitBtn1Click);
    connect(RzBitBtn23, &QPushButton::clicked, this, &TOtherPage::RzBitBtn23Click);
    connect(Button2, &QPushButton::clicked, this, &TOtherPage::Button2Click);
}

// Runs at each showing of the page, so text typed but not saved is replaced by the values in
// force.
void TOtherPage::TabSheet3Show() {
    const MainSettings& s = mainSettings();
    ShowChecked(Check_Demo, s.DemoMode);
    // The window always opens maximised; the box shows what was stored.
    ShowChecked(Check_makWindow,
        GlobalConfig().ReadInteger(QStringLiteral("Window"), QStringLiteral("WindowState"), 0) == 1);
    ShowChecked(Check_FangLouFeiXitong, s.FeeControlUsed);
    ShowChecked(Check_useskin, s.SkinUse);
    Edt_Skin->setText(s.SkinFiles);
    // addItems appends, so without clearing first the list would grow by a full copy each time the
    // page is shown.
    Cbx_InPutIme->clear();
    Cbx_InPutIme->addItems(InstalledInputMethods());
    // Has to follow addItems: filling an empty combo selects its first entry and would overwrite
    // the text. Set last, the operator's name appears even if it is not among the installed
    // methods.
    Cbx_InPutIme->setEditText(Operator().OperatorImeName);
    Edt_yymmdd->setText(s.ExamNumberDateFormat);
    ShowChecked(Check_DilplayCapPreView, s.DisplayCapPreView);
    ShowChecked(Check_TodayLst_DisableOPen, s.TodayListDisableEdit);
    ShowChecked(Check_UsejchAsmzh, s.ExamNumberAsOutpatient);
    ShowChecked(Check_DisableInputWhenNew, s.DisableInputWhenNew);
}

// Writes the new state at once. If the write fails the box goes back to its former state, so it
// does not show a value that was not stored; a plain setChecked there would emit toggled and enter
// this slot again.
void TOtherPage::Check_makWindowClick() {
    const bool on = Check_makWindow->isChecked();
    if (!WriteSetupKeys(this, [&](const TpubConfig& c) {
            c.WriteInteger(QStringLiteral("Window"), QStringLiteral("WindowState"), on ? 1 : 0);
        }))
        ShowChecked(Check_makWindow, !on);
}

// Works in both directions: a matching password unlocks the fee-control box, and a later check
// with a wrong one locks it again. The box's tick and the stored setting stay as they are.
void TOtherPage::RzBitBtn20Click() {
    Check_FangLouFeiXitong->setEnabled(FeeControlPasswordMatches(Edt_LouFeiMi->text()));
}

// Passes the typed password and a prompt callback to ChangeFeeControlPassword, which asks its
// questions through the callback and reports the outcome.
void TOtherPage::RzBitBtn21Click() {
    FeePasswordChange outcome = FeePasswordChange::Cancelled;
    try {
        outcome = ChangeFeeControlPassword(Edt_LouFeiMi->text(), [this](const QString& prompt, QString& answer) {
            // Each question starts with an empty field, so an earlier answer is not offered again.
            answer.clear();
            return sd::prompts().input(this, QStringLiteral("修改密码"), prompt, answer, true);
        });
    } catch (const ConfigWriteError& e) {
        // The new password could not be stored; returning here keeps the outcome text below from
        // appearing after the error.
        sd::ShowError(QString::fromUtf8(e.what()), QStringLiteral("修改密码"), this);
        return;
    }
    const QString text = FeePasswordChangeText(outcome);
    // An outcome without a text ends silently.
    if (!text.isEmpty())
        sd::ShowMessage(text, this);
}

void TOtherPage::SpeedButton10Click() {
    const QString chosen = sd::prompts().openFile(this, QStringLiteral("请选择皮肤文件"), AppPath(QStringLiteral("skins")),
                                                  QStringLiteral("皮肤文件 (*.skn)"));
    if (!chosen.isEmpty())
        Edt_Skin->setText(QDir::toNativeSeparators(chosen));
    // Chosen or not, the edit's text is the skin file from now on.
    const QString file = Edt_Skin->text();
    // Memory follows only a successful write. After a failure the edit still holds the chosen path
    // until the next TabSheet3Show restores the one in force.
    if (WriteSetupKeys(this, [&](const TpubConfig& c) {
            c.WriteString(QStringLiteral("skin"), QStringLiteral("skinfiles"), file);
        }))
        mainSettings().SkinFiles = file;
}

// Puts the tick and the typed path into the in-memory settings and writes no key itself, so a path
// typed by hand reaches the file through SpeedButton10Click.
void TOtherPage::BitBtn2Click() {
    MainSettings& s = mainSettings();
    s.SkinUse = Check_useskin->isChecked();
    s.SkinFiles = Edt_Skin->text();
}

void TOtherPage::Button1Click() {
    const QList<int> p = form()->host().SplitterPositions();
    // Four positions are indexed below; with a shorter list nothing is written, rather than part
    // of the set.
    if (p.size() < 4)
        return;
    WriteSetupKeys(this, [&](const TpubConfig& c) {
        // Despite its name this variable holds the section shared by the four entries. Its
        // spelling, like that of the entries, is what stored files contain and must match the code
        // that reads them.
        const QString key = QStringLiteral("Postion");
        c.WriteInteger(QStringLiteral("Mlplter"), key, p[0]);
        c.WriteInteger(QStringLiteral("MTreeSpliter"), key, p[1]);
        c.WriteInteger(QStringLiteral("CiTiaoModSpliter"), key, p[2]);
        c.WriteInteger(QStringLiteral("SD_Spliter"), key, p[3]);
    });
}

// Shared by both input method buttons. It takes the trimmed name for the current operator, then
// hands over all top-level windows, so editors outside this dialog are reached too.
void TOtherPage::applyInputMethod() {
    Operator().OperatorImeName = Cbx_InPutIme->currentText().trimmed();
    ApplyImeToEditors(QApplication::topLevelWidgets());
}

void TOtherPage::RzBitBtn22Click() {
    applyInputMethod();
    // Read back after applyInputMethod so that the trimmed name is stored: " abc " in the combo is
    // saved as "abc".
    const QString name = Operator().OperatorImeName;
    WriteSetupKeys(this, [&](const TpubConfig& c) {
        c.WriteString(QStringLiteral("输入法"), QStringLiteral("ImeName"), name);
    });
}

// Switches for the running session and leaves the stored default alone.
void TOtherPage::RzBitBtn1Click() {
    applyInputMethod();
}

// Stores the format exactly as typed, spaces included; examination settings in memory change after
// the write has succeeded.
void TOtherPage::RzBitBtn23Click() {
    const QString format = Edt_yymmdd->text();
    if (WriteSetupKeys(this, [&](const TpubConfig& c) {
            c.WriteString(kDefault, QStringLiteral("检查号日期格式"), format);
        }))
        mainSettings().ExamNumberDateFormat = format;
}

void TOtherPage::Button2Click() {
    // The settings file of this workstation becomes writable for its owner; nothing else changes.
    const QString file = GlobalConfig().FileName();
    QFile f(file);
    if (!f.exists()) {
        sd::ShowMessage(QStringLiteral("配置文件不存在: ") + QDir::toNativeSeparators(file), this);
        return;
    }
    // A file whose owner may already write is reported as writable without being touched.
    // Otherwise the write flags are added to the existing permissions, so the read and execute
    // flags survive.
    if ((f.permissions() & QFile::WriteOwner) ||
        f.setPermissions(f.permissions() | QFile::WriteOwner | QFile::WriteUser))
        sd::ShowMessage(QStringLiteral("配置文件已可写: ") + QDir::toNativeSeparators(file), this);
    else
        sd::ShowError(QStringLiteral("无法去除配置文件的只读属性: ") + f.errorString(), QStringLiteral("配置文件"), this);
}

// Returns the base type, so the caller can show the page through the virtual PageShow without
// knowing TOtherPage.
SetupPage* BuildOtherPage(TSystemSetUpForm* form) {
    return new TOtherPage(form);
}
