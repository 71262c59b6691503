/*
 * Runs three settings pages: the hospital links, the registration with its calling screens, and
 * the display. Single choices are saved as they are clicked: the key is written first and the
 * value in mainSettings() follows. Values that belong together wait for a save button, whose
 * handler parses any numbers, writes the keys in one WriteSetupKeys call and only then updates
 * mainSettings(), so a failed write leaves the running values alone. The show methods fill the
 * controls from mainSettings(), apart from the web service address, which is read from the file.
 */
#include "shell/setup/setuplinks.h"

#include "core/mainvalues.h"
#include "core/setupchecks.h"
#include "platform/seams.h"
#include "shell/setup/setupcontrols.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// These section names are part of the stored file. Changing one would send the writes to a new
// section and leave the values saved before behind in the old one.
const QString kRegistration = QStringLiteral("登记");
const QString kRoom = QStringLiteral("RoomScreen");
const QString kZoom = QStringLiteral("动态放大");

// The grid must already be set on a widget, because the caption takes that widget as its parent.
// The field may still belong to the page: adding it to the grid moves it to the grid's widget.
void addRow(QGridLayout* g, int row, const QString& caption, QWidget* field) {
    g->addWidget(new QLabel(caption, g->parentWidget()), row, 0);
    g->addWidget(field, row, 1);
}

} // namespace

// ---- PACS ----

TPacsPage::TPacsPage(TSystemSetUpForm* form) : SetupPage(form, QStringLiteral("TabSheet4")) {
    // The lambdas below run long after this constructor has returned. Capturing s by reference
    // works because it refers to the object that mainSettings() returns; a local copy would be
    // gone by then.
    MainSettings& s = mainSettings();
    Memo_Ris_WebService = SetupTextEdit(this, "Memo_Ris_WebService", QStringLiteral("WebService接口地址:"));
    RzBitBtn25 = SetupButton(this, "RzBitBtn25", QStringLiteral("保存"));
    // The lambda runs only after the key is written, so the value in force never gets ahead of the
    // file. The same holds for the three boxes below.
    Check_AfterPrint_SendData = SettingCheckBox(
        this, "Check_AfterPrint_SendData", QStringLiteral("打印时调用webservices上传数据"), QStringLiteral("PACS"),
        QStringLiteral("AfterPrint_SendData"), [&s](bool on) { s.AfterPrintSendData = on; });
    Check_UseHisPort = SettingCheckBox(this, "Check_UseHisPort", QStringLiteral("启用HIS接口"), QStringLiteral("His"),
                                       QStringLiteral("UseHisPort"), [&s](bool on) { s.UseHisPort = on; });
    Check_B_useTiJIan_Return =
        SettingCheckBox(this, "Check_B_useTiJIan_Return", QStringLiteral("启用体检结果回传接口"), QStringLiteral("His"),
                        QStringLiteral("B_TiJian_Return"), [&s](bool on) { s.HealthCheckReturn = on; });
    Check_B_His_Return =
        SettingCheckBox(this, "Check_B_His_Return", QStringLiteral("启用检查结果回传到HIS接口"), QStringLiteral("His"),
                        QStringLiteral("B_his_Return"), [&s](bool on) { s.HisReturn = on; });

    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("WebService接口地址:"), this));
    v->addWidget(Memo_Ris_WebService);
    auto* keys = new QHBoxLayout;
    keys->addStretch(1);
    keys->addWidget(RzBitBtn25);
    v->addLayout(keys);
    v->addWidget(Check_AfterPrint_SendData);
    v->addWidget(Check_UseHisPort);
    v->addWidget(Check_B_useTiJIan_Return);
    v->addWidget(Check_B_His_Return);
    v->addStretch(1);

    connect(RzBitBtn25, &QPushButton::clicked, this, &TPacsPage::RzBitBtn25Click);
}

// Text typed but not saved is replaced here by the stored values. The boxes are set through
// ShowChecked because a plain setChecked would write their keys back to the file.
void TPacsPage::TabSheet4Show() {
    const MainSettings& s = mainSettings();
    // The address is kept for the hospital's RIS and read by nothing in force, so it comes from the file.
    Memo_Ris_WebService->setPlainText(
        GlobalConfig().ReadString(QStringLiteral("PACS"), QStringLiteral("Ris_SendAddress"), QString()));
    ShowChecked(Check_AfterPrint_SendData, s.AfterPrintSendData);
    ShowChecked(Check_UseHisPort, s.UseHisPort);
    ShowChecked(Check_B_useTiJIan_Return, s.HealthCheckReturn);
    ShowChecked(Check_B_His_Return, s.HisReturn);
}

// No value in mainSettings() has to follow this write, since TabSheet4Show reads the address from
// the file again. The success message depends on the result because WriteSetupKeys has already
// shown a failure.
void TPacsPage::RzBitBtn25Click() {
    const QString address = Memo_Ris_WebService->toPlainText();
    if (WriteSetupKeys(this, [&](const TpubConfig& c) {
            c.WriteString(QStringLiteral("PACS"), QStringLiteral("Ris_SendAddress"), address);
        }))
        sd::ShowMessage(QStringLiteral("保存成功!"), this);
}

// ---- 登记设置 ----

TRegistrationPage::TRegistrationPage(TSystemSetUpForm* form) : SetupPage(form, QStringLiteral("Tab_DengjI")) {
    RB_useHJ_Self = new QRadioButton(QStringLiteral("使用内部集成叫号"), this);
    RB_useHJ_Self->setObjectName(QStringLiteral("RB_useHJ_Self"));
    RB_useHJ_Vistarc = new QRadioButton(QStringLiteral("使用Vistarc登记系统"), this);
    RB_useHJ_Vistarc->setObjectName(QStringLiteral("RB_useHJ_Vistarc"));
    // Makes the two buttons exclusive, so checking one clears the other. Tab_DengjIShow depends on
    // this, as it only ever checks one of them.
    auto* pair = new QButtonGroup(this);
    pair->addButton(RB_useHJ_Self);
    pair->addButton(RB_useHJ_Vistarc);
    Edt_hjScreenIP = SetupLineEdit(this, "Edt_hjScreenIP", QStringLiteral("叫号屏IP"));
    Edt_HJScreenPort = SetupLineEdit(this, "Edt_HJScreenPort", QStringLiteral("叫号屏端口"));
    // A plain box, not a SettingCheckBox: its state is saved by Button3 together with the address
    // and port it belongs to. Check_UseRoomScreen waits for RzBitBtn32 in the same way.
    Check_UseHJScreen = new QCheckBox(QStringLiteral("系统启动时自动连接叫号屏"), this);
    Check_UseHJScreen->setObjectName(QStringLiteral("Check_UseHJScreen"));
    Button3 = SetupButton(this, "Button3", QStringLiteral("保存"));
    Check_UseRoomScreen = new QCheckBox(QStringLiteral("启用诊室门前小屏"), this);
    Check_UseRoomScreen->setObjectName(QStringLiteral("Check_UseRoomScreen"));
    Edt_RoomSreenIP = SetupLineEdit(this, "Edt_RoomSreenIP", QStringLiteral("小屏IP"));
    Edt_RoomScreenPort = SetupLineEdit(this, "Edt_RoomScreenPort", QStringLiteral("小屏端口"));
    M_RoomScreenFmt = SetupTextEdit(this, "M_RoomScreenFmt", QStringLiteral("小屏通讯格式字串Fmt"));
    M_RoomScreenTips = SetupTextEdit(this, "M_RoomScreenTips", QStringLiteral("小屏通讯格式字串Tips"));
    m_roomScreenHint = SetupTextEdit(this, "m_roomScreenHint", QStringLiteral("提示语"));
    RzBitBtn32 = SetupButton(this, "RzBitBtn32", QStringLiteral("保存"));

    auto* source = new QGroupBox(QStringLiteral("登记/排队叫号系统"), this);
    auto* sv = new QVBoxLayout(source);
    sv->addWidget(RB_useHJ_Self);
    sv->addWidget(RB_useHJ_Vistarc);
    auto* calling = new QGroupBox(QStringLiteral("叫号系统显示屏"), this);
    auto* cg = new QGridLayout(calling);
    addRow(cg, 0, QStringLiteral("IP:"), Edt_hjScreenIP);
    addRow(cg, 1, QStringLiteral("端口："), Edt_HJScreenPort);
    cg->addWidget(Check_UseHJScreen, 2, 0, 1, 2);
    cg->addWidget(Button3, 3, 1, Qt::AlignRight);
    auto* room = new QGroupBox(QStringLiteral("诊室门前小屏配置参数"), this);
    auto* rg = new QGridLayout(room);
    rg->addWidget(Check_UseRoomScreen, 0, 0, 1, 2);
    addRow(rg, 1, QStringLiteral("小屏IP:"), Edt_RoomSreenIP);
    addRow(rg, 2, QStringLiteral("端口："), Edt_RoomScreenPort);
    addRow(rg, 3, QStringLiteral("小屏通讯格式字串Fmt"), M_RoomScreenFmt);
    addRow(rg, 4, QStringLiteral("小屏通讯格式字串Tips"), M_RoomScreenTips);
    addRow(rg, 5, QStringLiteral("提示语"), m_roomScreenHint);
    rg->addWidget(RzBitBtn32, 6, 1, Qt::AlignRight);

    auto* left = new QVBoxLayout;
    left->addWidget(source);
    left->addWidget(calling);
    left->addStretch(1);
    auto* h = new QHBoxLayout(this);
    h->addLayout(left, 1);
    h->addWidget(room, 1);

    // Both buttons share one handler, which asks which of them is checked. With toggled in place
    // of clicked, one switch would run it twice, once for each button that changes.
    connect(RB_useHJ_Self, &QRadioButton::clicked, this, &TRegistrationPage::RB_useHJ_SelfClick);
    connect(RB_useHJ_Vistarc, &QRadioButton::clicked, this, &TRegistrationPage::RB_useHJ_SelfClick);
    connect(Button3, &QPushButton::clicked, this, &TRegistrationPage::Button3Click);
    connect(RzBitBtn32, &QPushButton::clicked, this, &TRegistrationPage::RzBitBtn32Click);
}

void TRegistrationPage::Tab_DengjIShow() {
    const MainSettings& s = mainSettings();
    // Only the value 1 selects Vistarc; any other number, such as 0 or 2, shows the built-in
    // calling system.
    ShowChecked((s.RegistrationModule == 1 ? RB_useHJ_Vistarc : RB_useHJ_Self), true);
    Edt_hjScreenIP->setText(s.CallingServerHost);
    Edt_HJScreenPort->setText(QString::number(s.CallingServerPort));
    ShowChecked(Check_UseHJScreen, s.CallingScreenEnabled);
    ShowChecked(Check_UseRoomScreen, s.UseRoomScreen);
    Edt_RoomSreenIP->setText(s.RoomScreenHost);
    Edt_RoomScreenPort->setText(QString::number(s.RoomScreenPort));
    M_RoomScreenFmt->setPlainText(s.RoomScreenMask);
    M_RoomScreenTips->setPlainText(s.RoomScreenMaskTips);
    m_roomScreenHint->setPlainText(s.RoomScreenHint);
}

void TRegistrationPage::RB_useHJ_SelfClick() {
    // The stored numbers are 0 for the built-in system and 1 for Vistarc, the same 1 that
    // Tab_DengjIShow tests for.
    const int module = RB_useHJ_Self->isChecked() ? 0 : 1;
    if (WriteSetupKeys(this, [&](const TpubConfig& c) { c.WriteInteger(kRegistration, QStringLiteral("登记模块"), module); }))
        mainSettings().RegistrationModule = module;
}

void TRegistrationPage::Button3Click() {
    QString message;
    // The port is parsed before anything is written, so a bad number leaves both the file and the
    // running values as they were. One text goes in, so a result holds one number, read with
    // at(0).
    const std::optional<QList<int>> port = WholeNumbers({Edt_HJScreenPort->text()}, &message);
    if (!port) {
        sd::ShowError(message, QStringLiteral("叫号系统显示屏"), this);
        return;
    }
    const QString host = Edt_hjScreenIP->text();
    const bool use = Check_UseHJScreen->isChecked();
    // A ConfigWriteError from any of the three writes skips the ones after it and ends the handler
    // before mainSettings() is touched.
    if (!WriteSetupKeys(this, [&](const TpubConfig& c) {
            c.WriteString(kRegistration, QStringLiteral("叫号屏ip"), host);
            c.WriteInteger(kRegistration, QStringLiteral("叫号屏port"), port->at(0));
            c.WriteBool(kRegistration, QStringLiteral("叫号屏启用"), use);
        }))
        return;
    MainSettings& s = mainSettings();
    s.CallingServerHost = host;
    s.CallingServerPort = port->at(0);
    s.CallingScreenEnabled = use;
    sd::ShowMessage(QStringLiteral("保存成功"), this);
    // Comes last, when the new address and port are already in force. The timer is switched on or
    // off at once, so the box takes effect without a restart.
    form()->host().SetCallingTimerActive(use);
}

void TRegistrationPage::RzBitBtn32Click() {
    QString message;
    // Works as in Button3Click: no valid port, no write.
    const std::optional<QList<int>> port = WholeNumbers({Edt_RoomScreenPort->text()}, &message);
    if (!port) {
        sd::ShowError(message, QStringLiteral("诊室门前小屏配置参数"), this);
        return;
    }
    // The controls are read once into locals, so the file and mainSettings() receive exactly the
    // same values.
    const bool use = Check_UseRoomScreen->isChecked();
    const QString host = Edt_RoomSreenIP->text();
    const QString mask = M_RoomScreenFmt->toPlainText();
    const QString tips = M_RoomScreenTips->toPlainText();
    const QString hint = m_roomScreenHint->toPlainText();
    if (!WriteSetupKeys(this, [&](const TpubConfig& c) {
            c.WriteBool(kRoom, QStringLiteral("B_useRoomScreen"), use);
            c.WriteString(kRoom, QStringLiteral("S_RoomScreenIp"), host);
            c.WriteInteger(kRoom, QStringLiteral("I_RoomScreenPort"), port->at(0));
            c.WriteString(kRoom, QStringLiteral("s_RoomScreenMask"), mask);
            c.WriteString(kRoom, QStringLiteral("S_RoomScreenMask_Tips"), tips);
            c.WriteString(kRoom, QStringLiteral("S_RoomScreenHint"), hint);
        }))
        return;
    // Reached only when all six keys are written; the assignments mirror the keys one for one, so
    // a new key needs a line in both places and in Tab_DengjIShow.
    MainSettings& s = mainSettings();
    s.UseRoomScreen = use;
    s.RoomScreenHost = host;
    s.RoomScreenPort = port->at(0);
    s.RoomScreenMask = mask;
    s.RoomScreenMaskTips = tips;
    s.RoomScreenHint = hint;
}

// ---- 界面显示 ----

TDisplayPage::TDisplayPage(TSystemSetUpForm* form) : SetupPage(form, QStringLiteral("ts_ui")) {
    // Captured by reference in the box handlers below, so it has to stay a reference to the shared
    // settings.
    MainSettings& s = mainSettings();
    const QString ui = QStringLiteral("UI");
    // The value must be stored before showToolbarButtons runs, because that method reads the flags
    // from mainSettings() and not from the boxes. In the other order the toolbar would show the
    // state before the click. The next two boxes follow the same order.
    Check_displayHistoryButton =
        SettingCheckBox(this, "Check_displayHistoryButton", QStringLiteral("显示历史病例按钮"), ui,
                        QStringLiteral("B_ShowHistoryButton"), [this, &s](bool on) {
                            s.ShowHistoryButton = on;
                            showToolbarButtons();
                        });
    Check_displayDengJiButton =
        SettingCheckBox(this, "Check_displayDengJiButton", QStringLiteral("显示登记列表按钮"), ui,
                        QStringLiteral("B_ShowDengJiListButton"), [this, &s](bool on) {
                            s.ShowDengJiListButton = on;
                            showToolbarButtons();
                        });
    Check_displaySQDButton = SettingCheckBox(this, "Check_displaySQDButton", QStringLiteral("显示申请单按钮"), ui,
                                             QStringLiteral("B_ShowSqdButton"), [this, &s](bool on) {
                                                 s.ShowSqdButton = on;
                                                 showToolbarButtons();
                                             });
    // The two zoom boxes and the four numbers form one set, which bt_SaveDtfd saves together;
    // clicking a box alone writes nothing.
    Check_useDTFD = new QCheckBox(QStringLiteral("启用图像动态放大功能"), this);
    Check_useDTFD->setObjectName(QStringLiteral("Check_useDTFD"));
    Check_DTfd_useStaticPostion = new QCheckBox(QStringLiteral("固定位置进行动态放大"), this);
    Check_DTfd_useStaticPostion->setObjectName(QStringLiteral("Check_DTfd_useStaticPostion"));
    Edt_dtfd_left = SetupLineEdit(this, "Edt_dtfd_left", QStringLiteral("左边距"));
    Edt_dtfd_top = SetupLineEdit(this, "Edt_dtfd_top", QStringLiteral("上边距"));
    Edt_dtfd_width = SetupLineEdit(this, "Edt_dtfd_width", QStringLiteral("宽度"));
    Edt_dtfd_Height = SetupLineEdit(this, "Edt_dtfd_Height", QStringLiteral("高度"));
    bt_SaveDtfd = SetupButton(this, "bt_SaveDtfd", QStringLiteral("保存"));

    auto* buttons = new QGroupBox(QStringLiteral("工具栏按钮"), this);
    auto* bv = new QVBoxLayout(buttons);
    bv->addWidget(Check_displayHistoryButton);
    bv->addWidget(Check_displayDengJiButton);
    bv->addWidget(Check_displaySQDButton);
    auto* zoom = new QGroupBox(QStringLiteral("图像动态放大"), this);
    auto* zg = new QGridLayout(zoom);
    zg->addWidget(Check_useDTFD, 0, 0, 1, 2);
    zg->addWidget(Check_DTfd_useStaticPostion, 1, 0, 1, 2);
    addRow(zg, 2, QStringLiteral("左边距"), Edt_dtfd_left);
    addRow(zg, 3, QStringLiteral("上边距"), Edt_dtfd_top);
    addRow(zg, 4, QStringLiteral("宽度"), Edt_dtfd_width);
    addRow(zg, 5, QStringLiteral("高度"), Edt_dtfd_Height);
    zg->addWidget(bt_SaveDtfd, 6, 1, Qt::AlignRight);
    auto* h = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(buttons);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(zoom);
    right->addStretch(1);
    h->addLayout(left, 1);
    h->addLayout(right, 1);

    connect(bt_SaveDtfd, &QPushButton::clicked, this, &TDisplayPage::bt_SaveDtfdClick);
}

// The host takes all three flags in one call, so a change to one button passes the current state
// of the other two along with it.
void TDisplayPage::showToolbarButtons() {
    const MainSettings& s = mainSettings();
    form()->host().SetToolbarButtonsVisible(s.ShowHistoryButton, s.ShowDengJiListButton, s.ShowSqdButton);
}

// Shows the values in force, so numbers typed and never saved are dropped. ShowChecked also keeps
// the three toolbar boxes from writing their keys and calling the host while they are being
// filled.
void TDisplayPage::ts_uiShow() {
    const MainSettings& s = mainSettings();
    ShowChecked(Check_displayHistoryButton, s.ShowHistoryButton);
    ShowChecked(Check_displayDengJiButton, s.ShowDengJiListButton);
    ShowChecked(Check_displaySQDButton, s.ShowSqdButton);
    ShowChecked(Check_useDTFD, s.DynamicsViewFormUsed);
    ShowChecked(Check_DTfd_useStaticPostion, s.DynamicsViewFormUseStaticPostion);
    Edt_dtfd_left->setText(QString::number(s.DynamicsViewFormLeft));
    Edt_dtfd_top->setText(QString::number(s.DynamicsViewFormTop));
    Edt_dtfd_width->setText(QString::number(s.DynamicsViewFormWidth));
    Edt_dtfd_Height->setText(QString::number(s.DynamicsViewFormHeight));
}

void TDisplayPage::bt_SaveDtfdClick() {
    QString message;
    // The results keep the order of the texts: left, top, width, height. With 10, 20, 400 and 300
    // typed, at(0) is the left edge 10 and at(2) the width 400. One text that fails rejects all
    // four.
    const std::optional<QList<int>> n = WholeNumbers(
        {Edt_dtfd_left->text(), Edt_dtfd_top->text(), Edt_dtfd_width->text(), Edt_dtfd_Height->text()}, &message);
    if (!n) {
        sd::ShowError(message, QStringLiteral("图像动态放大"), this);
        return;
    }
    const bool use = Check_useDTFD->isChecked();
    const bool fixed = Check_DTfd_useStaticPostion->isChecked();
    // The indexes must match the order of the texts given to WholeNumbers above; the assignments
    // to mainSettings() below use the same ones.
    if (!WriteSetupKeys(this, [&](const TpubConfig& c) {
            c.WriteBool(kZoom, QStringLiteral("B_Dtfd_use"), use);
            c.WriteBool(kZoom, QStringLiteral("B_dtfd_StaticPostion"), fixed);
            c.WriteInteger(kZoom, QStringLiteral("i_Dtfd_left"), n->at(0));
            c.WriteInteger(kZoom, QStringLiteral("i_Dtfd_Top"), n->at(1));
            c.WriteInteger(kZoom, QStringLiteral("i_dtfd_Width"), n->at(2));
            c.WriteInteger(kZoom, QStringLiteral("i_Dtfd_Height"), n->at(3));
        }))
        return;
    MainSettings& s = mainSettings();
    s.DynamicsViewFormUsed = use;
    s.DynamicsViewFormUseStaticPostion = fixed;
    s.DynamicsViewFormLeft = n->at(0);
    s.DynamicsViewFormTop = n->at(1);
    s.DynamicsViewFormWidth = n->at(2);
    s.DynamicsViewFormHeight = n->at(3);
    // Unlike the toolbar boxes, this handler does not call the host: as the message says, the new
    // values show after a restart or when the images are loaded again.
    sd::ShowMessage(QStringLiteral("保存成功！重新启动，或重新加载图像生效！"), this);
}

SetupPage* BuildRegistrationPage(TSystemSetUpForm* form) {
    return new TRegistrationPage(form);
}

SetupPage* BuildPacsPage(TSystemSetUpForm* form) {
    return new TPacsPage(form);
}

SetupPage* BuildDisplayPage(TSystemSetUpForm* form) {
    return new TDisplayPage(form);
}
