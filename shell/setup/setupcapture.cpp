/*
 * Provides the settings page for image capture and recording: foot switch ports, the capture hot
 * key, image count, timing and sounds. Showing the page fills the controls partly from the stored
 * configuration and partly from the running program's mainSettings(). Saving goes the other way:
 * handlers write their keys through WriteSetupKeys and change mainSettings() only after that
 * succeeded, so that running and stored values agree. The ports and the image count go to the
 * configuration alone. THotKeyEdit supplies the key combination, which is checked for use as a
 * capture key only when it is saved.
 */
#include "shell/setup/setupcapture.h"
#include "core/editablecombo.h"

#include "core/mainvalues.h"
#include "core/paths.h"
#include "core/setupchecks.h"
#include "platform/seams.h"
#include "platform/tones.h"
#include "shell/mainwindow/footswitch.h"
#include "shell/mainwindow/mainform.h"
#include "shell/setup/setupcontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The section name as it is stored. Respelling it would cut the page off from the values it has
// already written there.
const QString kFoot = QStringLiteral("FootSwich");

// The save buttons share their caption and hint; each tells a screen reader what it saves.
QToolButton* saveButton(QWidget* parent, const char* name, const QString& saves) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setText(QStringLiteral("保存"));
    b->setToolTip(QStringLiteral("保存快捷键"));
    b->setAccessibleName(QStringLiteral("保存") + saves);
    return b;
}

QToolButton* testButton(QWidget* parent, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setText(QStringLiteral("测试"));
    return b;
}

// Editable, so a port that is not present at the moment can still be typed. NoInsert keeps such
// text from becoming a list entry when Enter is pressed.
QComboBox* portList(QWidget* parent, const char* name, const QString& caption) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromUtf8(name));
    MakeComboEditable(c);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setAccessibleName(caption);
    return c;
}

// The ports listed, with the stored text kept as it is ("COM1" from an older station included).
void fillPorts(QComboBox* list, const QStringList& ports, const QString& stored) {
    list->clear();
    list->addItems(ports);
    // Has to come last: adding items to an empty combo box makes the first one current and puts
    // its text into the edit. With COM1 and COM3 listed and COM7 stored, the field shows COM7.
    list->setEditText(stored);
}

// The stored form of a port's check box, read back through IsOpenText when the page is shown.
QString openText(const QCheckBox* box) {
    return box->isChecked() ? QStringLiteral("open") : QStringLiteral("close");
}

} // namespace

// ---- hot-key field ----

THotKeyEdit::THotKeyEdit(QWidget* parent) : QLineEdit(parent) {
    // Keeps ordinary typing and pasting out of the field; its text is set by setKey alone, and an
    // empty text lets the placeholder show.
    setReadOnly(true);
    setPlaceholderText(QStringLiteral("无"));
}

// A default QKeyCombination carries Key_unknown, and an unset key may also be 0; both are shown as
// an empty field. Others appear in the platform's notation, such as Ctrl+F2.
void THotKeyEdit::setKey(QKeyCombination key) {
    m_key = key;
    setText(key.key() == Qt::Key_unknown || key.key() == Qt::Key(0)
                ? QString()
                : QKeySequence(key).toString(QKeySequence::NativeText));
}

void THotKeyEdit::keyPressEvent(QKeyEvent* e) {
    const int k = e->key();
    // Without the keypad flag a digit on the number pad counts as the same key as the one in the
    // top row.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    // Tab and Shift+Tab go to the base class and are not recorded as hot keys. With another
    // modifier, such as Ctrl, the key carries on to the code below.
    if ((k == Qt::Key_Tab || k == Qt::Key_Backtab) && !(mods & ~Qt::ShiftModifier)) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    // Marks the key as handled, so that Escape or Enter pressed here does not travel on to the
    // dialog around it.
    e->accept();
    // Only the bare keys clear the field; Ctrl+Delete is recorded like another combination.
    if ((k == Qt::Key_Backspace || k == Qt::Key_Delete) && mods == Qt::NoModifier) {
        setKey(QKeyCombination());
        return;
    }
    // A modifier alone is not a key yet.
    if (k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta ||
        k == Qt::Key_AltGr || k == Qt::Key_unknown)
        return;
    // Any remaining combination is taken. Whether it can serve as the capture key is decided by
    // CaptureHotKeyCode on saving.
    setKey(QKeyCombination(mods, Qt::Key(k)));
}

// ---- the page ----

TCapturePage::TCapturePage(TSystemSetUpForm* form) : SetupPage(form, QStringLiteral("TabSheet2")) {
    // The setters passed to SettingCheckBox below hold this reference, so the settings object has
    // to outlive the page.
    MainSettings& s = mainSettings();

    FootCombox = portList(this, "FootCombox", QStringLiteral("脚踏开关端口"));
    FootCheck = new QCheckBox(QStringLiteral("打开"), this);
    FootCheck->setObjectName(QStringLiteral("FootCheck"));
    SpeedButton4 = saveButton(this, "SpeedButton4", QStringLiteral("脚踏开关端口"));
    RecordFootSwich = portList(this, "RecordFootSwich", QStringLiteral("录像脚踏开关端口"));
    Check_recordFootSwich = new QCheckBox(QStringLiteral("打开"), this);
    Check_recordFootSwich->setObjectName(QStringLiteral("Check_recordFootSwich"));
    sb_RecordFootSwichSave = saveButton(this, "sb_RecordFootSwichSave", QStringLiteral("录像脚踏开关端口"));

    HotKey1 = new THotKeyEdit(this);
    HotKey1->setObjectName(QStringLiteral("HotKey1"));
    HotKey1->setAccessibleName(QStringLiteral("采集图像快捷键"));
    SpeedButton2 = saveButton(this, "SpeedButton2", QStringLiteral("采集图像快捷键"));
    CapCountEdit = new QSpinBox(this);
    CapCountEdit->setObjectName(QStringLiteral("CapCountEdit"));
    CapCountEdit->setAccessibleName(QStringLiteral("单病人采集图像数目"));
    // The spin box clamps what it is given: a stored count of 20000 would be shown, and saved
    // again, as 9999.
    CapCountEdit->setRange(0, 9999);
    SpeedButton3 = saveButton(this, "SpeedButton3", QStringLiteral("单病人采集图像数目"));

    Check_FootRecord = new QCheckBox(QStringLiteral("启用脚踏开关录像功能"), this);
    Check_FootRecord->setObjectName(QStringLiteral("Check_FootRecord"));
    Edt_FSDownTime = SetupLineEdit(this, "Edt_FSDownTime", QStringLiteral("脚踏开关踏下秒数"));
    // This box receives its section, its key and the setter for the running value at creation, so
    // it has no handler of its own among the connections below. The other SettingCheckBox calls
    // work alike.
    Check_CapBeep = SettingCheckBox(this, "Check_CapBeep", QStringLiteral("采集图像时启用峰鸣器提示"),
                                    QStringLiteral("Alarm"), QStringLiteral("CapBeep"),
                                    [&s](bool on) { s.CapBeep = on; });
    // Radio buttons under one parent exclude each other. The layout puts both into the sound
    // group, so choosing speech switches the beep off and the reverse.
    Check_RecordSpeaker = new QRadioButton(QStringLiteral("开始/停止录像时启用语音提醒!"), this);
    Check_RecordSpeaker->setObjectName(QStringLiteral("Check_RecordSpeaker"));
    Check_RecordBeep = new QRadioButton(QStringLiteral("开始/停止录像时启用蜂鸣器提醒!"), this);
    Check_RecordBeep->setObjectName(QStringLiteral("Check_RecordBeep"));
    Check_CapTimeControl = new QCheckBox(QStringLiteral("采集前判断时间间隔，是否充许采图"), this);
    Check_CapTimeControl->setObjectName(QStringLiteral("Check_CapTimeControl"));
    Edt_CapJianGe = SetupLineEdit(this, "Edt_CapJianGe", QStringLiteral("连续两次采集图像的时间间隔（毫秒）"));
    edt_g_nDelay = SetupLineEdit(this, "edt_g_nDelay", QStringLiteral("采集图像后延时裁剪和显示时间"));
    RzBitBtn24 = SetupButton(this, "RzBitBtn24", QStringLiteral("设定"));
    Check_ReInitDGC133 = SettingCheckBox(
        this, "Check_ReInitDGC133", QStringLiteral("新病人时重新初始化DGC133采集卡(仅对DGC133高清采集卡有效)"),
        QStringLiteral("DGc133"), QStringLiteral("Reinit"), [&s](bool on) { s.Dgc133Reinit = on; });
    Check_AutoDisplayCapedFDfomrWhennewpatient =
        SettingCheckBox(this, "Check_AutoDisplayCapedFDfomrWhennewpatient",
                        QStringLiteral("新建病例时自动显示采集放大窗口"), QStringLiteral("cap"),
                        QStringLiteral("AutoDisplayCapedFangdaFormWhenNewPatient"),
                        [&s](bool on) { s.AutoShowEnlargedStill = on; });
    Check_useImageTag = SettingCheckBox(this, "Check_useImageTag", QStringLiteral("使用图像标注"),
                                        QStringLiteral("Image"), QStringLiteral("B_ImgTag"),
                                        [&s](bool on) { s.StillStamp = on; });
    SpeedButton6 = testButton(this, "SpeedButton6");
    SpeedButton8 = testButton(this, "SpeedButton8");
    SpeedButton7 = testButton(this, "SpeedButton7");

    // ---- layout ----
    auto* ports = new QGroupBox(QStringLiteral("脚踏开关"), this);
    auto* pg = new QGridLayout(ports);
    pg->addWidget(new QLabel(QStringLiteral("采集图像端口:"), ports), 0, 0);
    pg->addWidget(FootCombox, 0, 1);
    pg->addWidget(FootCheck, 0, 2);
    pg->addWidget(SpeedButton4, 0, 3);
    auto* record = new QGroupBox(QStringLiteral("录像控制"), this);
    auto* rg = new QGridLayout(record);
    rg->addWidget(new QLabel(QStringLiteral("录像端口:"), record), 0, 0);
    rg->addWidget(RecordFootSwich, 0, 1);
    rg->addWidget(Check_recordFootSwich, 0, 2);
    rg->addWidget(sb_RecordFootSwichSave, 0, 3);
    rg->addWidget(Check_FootRecord, 1, 0, 1, 4);
    // Edt_FSDownTime lives in a row that stays hidden. It is still filled and connected, and the
    // seconds are also written by Check_FootRecordClick from the running settings.
    auto* hidden = new QWidget(record);
    auto* hl = new QHBoxLayout(hidden);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->addWidget(new QLabel(QStringLiteral("脚踏开关踏下"), hidden));
    hl->addWidget(Edt_FSDownTime);
    hl->addWidget(new QLabel(QStringLiteral("秒后，开始录像，脚踏开关抬起时，停止录像!"), hidden));
    hidden->hide();
    rg->addWidget(hidden, 2, 0, 1, 4);

    auto* still = new QGroupBox(QStringLiteral("图像采集"), this);
    auto* sg = new QGridLayout(still);
    sg->addWidget(new QLabel(QStringLiteral("采集图像快捷键:"), still), 0, 0);
    sg->addWidget(HotKey1, 0, 1);
    sg->addWidget(SpeedButton2, 0, 2);
    sg->addWidget(new QLabel(QStringLiteral("单病人采集图像数目:"), still), 1, 0);
    sg->addWidget(CapCountEdit, 1, 1);
    sg->addWidget(SpeedButton3, 1, 2);
    sg->addWidget(Check_CapTimeControl, 2, 0, 1, 3);
    // Label and screen reader name come from one text, so they cannot drift apart.
    sg->addWidget(new QLabel(Edt_CapJianGe->accessibleName() + QLatin1Char(':'), still), 3, 0);
    sg->addWidget(Edt_CapJianGe, 3, 1);
    sg->addWidget(new QLabel(edt_g_nDelay->accessibleName() + QLatin1Char(':'), still), 4, 0);
    sg->addWidget(edt_g_nDelay, 4, 1);
    sg->addWidget(RzBitBtn24, 4, 2);

    auto* sound = new QGroupBox(QStringLiteral("声音提示"), this);
    auto* ag = new QGridLayout(sound);
    ag->addWidget(Check_CapBeep, 0, 0);
    ag->addWidget(SpeedButton6, 0, 1);
    ag->addWidget(Check_RecordBeep, 1, 0);
    ag->addWidget(SpeedButton8, 1, 1);
    ag->addWidget(Check_RecordSpeaker, 2, 0);
    ag->addWidget(SpeedButton7, 2, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(ports);
    left->addWidget(record);
    left->addWidget(sound);
    auto* right = new QVBoxLayout;
    right->addWidget(still);
    right->addWidget(Check_ReInitDGC133);
    right->addWidget(Check_AutoDisplayCapedFDfomrWhennewpatient);
    right->addWidget(Check_useImageTag);
    right->addStretch(1);
    auto* h = new QHBoxLayout(this);
    h->addLayout(left, 1);
    h->addLayout(right, 1);

    connect(SpeedButton2, &QToolButton::clicked, this, &TCapturePage::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TCapturePage::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TCapturePage::SpeedButton4Click);
    connect(sb_RecordFootSwichSave, &QToolButton::clicked, this, &TCapturePage::sb_RecordFootSwichSaveClick);
    // toggled, unlike clicked, also fires when code changes the box. Code that only displays a
    // value uses ShowChecked instead of calling setChecked here.
    connect(Check_FootRecord, &QCheckBox::toggled, this, &TCapturePage::Check_FootRecordClick);
    // Both radio buttons lead to one handler through clicked. One click changes both of them, so
    // toggled would run the handler twice.
    connect(Check_RecordSpeaker, &QRadioButton::clicked, this, &TCapturePage::Check_RecordSpeakerClick);
    connect(Check_RecordBeep, &QRadioButton::clicked, this, &TCapturePage::Check_RecordSpeakerClick);
    connect(RzBitBtn24, &QPushButton::clicked, this, &TCapturePage::RzBitBtn24Click);
    // textEdited fires for typing only; the setText in TabSheet2Show therefore does not cause a
    // write.
    connect(Edt_FSDownTime, &QLineEdit::textEdited, this, &TCapturePage::Edt_FSDownTimeChange);
    connect(SpeedButton6, &QToolButton::clicked, this, &TCapturePage::SpeedButton6Click);
    connect(SpeedButton8, &QToolButton::clicked, this, &TCapturePage::SpeedButton8Click);
    connect(SpeedButton7, &QToolButton::clicked, this, &TCapturePage::SpeedButton7Click);
}

// The hot key, the image count and the foot switch ports are read from the configuration, the
// remaining controls from mainSettings(). Edits that were not saved are overwritten each time the
// page is shown.
void TCapturePage::TabSheet2Show() {
    const TpubConfig cfg = GlobalConfig();
    const MainSettings& s = mainSettings();
    const FootSwitchSettings fs = ReadFootSwitchSettings(cfg);
    const QKeySequence key = KeyFromVirtualKey(cfg.ReadInteger(QStringLiteral("caphotkey"), QStringLiteral("key"), 113));
    // A code without a matching key gives an empty sequence, which has no first element to take;
    // the default combination then shows as an empty field.
    HotKey1->setKey(key.isEmpty() ? QKeyCombination() : key[0]);
    CapCountEdit->setValue(cfg.ReadInteger(QStringLiteral("CapCount"), QStringLiteral("count"), 70));
    ShowChecked(FootCheck, IsOpenText(fs.Opening));
    ShowChecked(Check_recordFootSwich, IsOpenText(fs.OpeningRecord));
    ShowChecked(Check_FootRecord, s.FootRecord);
    Edt_FSDownTime->setText(QString::number(s.RecordTimerSeconds));
    ShowChecked(Check_CapBeep, s.CapBeep);
    ShowChecked(Check_RecordSpeaker, s.RecordSpeaker);
    ShowChecked(Check_RecordBeep, s.RecordBeep);
    ShowChecked(Check_CapTimeControl, s.UseCaptureInterval);
    Edt_CapJianGe->setText(QString::number(s.CaptureIntervalMs));
    edt_g_nDelay->setText(QString::number(s.CaptureSettleMs));
    ShowChecked(Check_ReInitDGC133, s.Dgc133Reinit);
    ShowChecked(Check_AutoDisplayCapedFDfomrWhennewpatient, s.AutoShowEnlargedStill);
    ShowChecked(Check_useImageTag, s.StillStamp);
    // The ports are listed once so that both combo boxes offer the same choice.
    const QStringList listed = FootSwitches::ListPorts();
    fillPorts(FootCombox, listed, fs.Port);
    fillPorts(RecordFootSwich, listed, fs.RecordPort);
}

void TCapturePage::SpeedButton2Click() {
    // An unsuitable key ends here, before the present key is released, so the old one goes on
    // working.
    const std::optional<int> vk = CaptureHotKeyCode(HotKey1->key());
    if (!vk) {
        sd::ShowMessage(QStringLiteral("功能键设置失败,请设置F1-F12之间的功能键!"), this);
        return;
    }
    // The key held before goes first, so that only the new one captures from now on.
    SetupHost& host = form()->host();
    host.ReleaseCaptureKey();
    QString error;
    const bool grabbed = host.RegisterCaptureKey(*vk, &error);
    // Written even when the grab failed: the next start tries the key again.
    if (!WriteSetupKeys(this, [&](const TpubConfig& c) {
            c.WriteInteger(QStringLiteral("caphotkey"), QStringLiteral("key"), *vk);
        }))
        return;
    // Changed only after the key was stored; a failed write leaves the running setting at its old
    // value.
    mainSettings().CaptureHotKey = *vk;
    // Both branches mean that the key was saved. They differ only in whether the global
    // registration succeeded.
    if (grabbed)
        sd::ShowMessage(QStringLiteral("功能键设置成功!"), this);
    else
        sd::ShowWarning(QStringLiteral("功能键已保存，但无法注册为全局快捷键（%1），其它程序获得焦点时不能用它采集图像。")
                            .arg(error),
                        QStringLiteral("采集图像快捷键"), this);
}

// Goes to the configuration only, which is also where TabSheet2Show reads the count from.
void TCapturePage::SpeedButton3Click() {
    const int count = CapCountEdit->value();
    WriteSetupKeys(this, [&](const TpubConfig& c) {
        c.WriteInteger(QStringLiteral("CapCount"), QStringLiteral("count"), count);
    });
}

// Shared by the two foot switches, which differ only in their controls and key names. The port is
// the text in the edit, listed or not, and is written in one WriteSetupKeys call with its open
// state. The success message appears only when that call reports success.
void TCapturePage::savePort(QComboBox* list, QCheckBox* open, const QString& portKey, const QString& openKey) {
    const QString port = list->currentText();
    const QString opening = openText(open);
    if (WriteSetupKeys(this, [&](const TpubConfig& c) {
            c.WriteString(kFoot, portKey, port);
            c.WriteString(kFoot, openKey, opening);
        }))
        sd::ShowMessage(QStringLiteral("保存成功"), this);
}

void TCapturePage::SpeedButton4Click() {
    savePort(FootCombox, FootCheck, QStringLiteral("port"), QStringLiteral("opening"));
}

void TCapturePage::sb_RecordFootSwichSaveClick() {
    savePort(RecordFootSwich, Check_recordFootSwich, QStringLiteral("RecordPort"), QStringLiteral("openingRecord"));
}

// The box has already changed when this runs, so a failed write has to turn it back to !on. Flag
// and hold time are written together, the time being the running value rather than the text of the
// edit.
void TCapturePage::Check_FootRecordClick() {
    MainSettings& s = mainSettings();
    const bool on = Check_FootRecord->isChecked();
    if (!WriteSetupKeys(this, [&](const TpubConfig& c) {
            c.WriteBool(kFoot, QStringLiteral("Record"), on);
            c.WriteInteger(kFoot, QStringLiteral("DownTime_Start"), s.RecordTimerSeconds);
        })) {
        // Through ShowChecked, since a plain setChecked would emit toggled and enter this handler
        // again.
        ShowChecked(Check_FootRecord, !on);
        return;
    }
    s.FootRecord = on;
}

// Both flags are written together because choosing one button clears the other: a click on speech
// stores RecordSpeaker true and RecordBeep false. If the write fails, the running settings keep
// the former pair.
void TCapturePage::Check_RecordSpeakerClick() {
    const bool speaker = Check_RecordSpeaker->isChecked();
    const bool beep = Check_RecordBeep->isChecked();
    if (!WriteSetupKeys(this, [&](const TpubConfig& c) {
            c.WriteBool(QStringLiteral("Alarm"), QStringLiteral("RecordSpeaker"), speaker);
            c.WriteBool(QStringLiteral("Alarm"), QStringLiteral("RecordBeep"), beep);
        }))
        return;
    mainSettings().RecordSpeaker = speaker;
    mainSettings().RecordBeep = beep;
}

void TCapturePage::RzBitBtn24Click() {
    // Both numbers first: a bad one leaves all three keys as they were.
    QString message;
    // The results keep the order of the texts. With 500 and 200 entered, at(0) is the interval of
    // 500 for cap_TimeJG and at(1) the delay of 200 for CapDelay.
    const std::optional<QList<int>> n = WholeNumbers({Edt_CapJianGe->text(), edt_g_nDelay->text()}, &message);
    if (!n) {
        sd::ShowError(message, QStringLiteral("设定"), this);
        return;
    }
    const bool use = Check_CapTimeControl->isChecked();
    if (!WriteSetupKeys(this, [&](const TpubConfig& c) {
            c.WriteBool(QStringLiteral("Cap"), QStringLiteral("UseTimeJG"), use);
            c.WriteInteger(QStringLiteral("cap"), QStringLiteral("cap_TimeJG"), n->at(0));
            c.WriteInteger(QStringLiteral("sdk3000"), QStringLiteral("CapDelay"), n->at(1));
        }))
        return;
    // The three running values change together, after the keys have been written.
    MainSettings& s = mainSettings();
    s.UseCaptureInterval = use;
    s.CaptureIntervalMs = n->at(0);
    s.CaptureSettleMs = n->at(1);
}

// Runs on each edit, not on leaving the field: typing 12 stores 1 and then 12. Text that is no
// whole number is passed over without a message, since it may be half typed, and the last good
// value remains.
void TCapturePage::Edt_FSDownTimeChange() {
    const std::optional<int> seconds = WholeNumber(Edt_FSDownTime->text());
    if (!seconds)
        return;
    if (WriteSetupKeys(this, [&](const TpubConfig& c) {
            c.WriteInteger(kFoot, QStringLiteral("DownTime_Start"), *seconds);
        }))
        mainSettings().RecordTimerSeconds = *seconds;
}

// The three test buttons play regardless of which sound options are ticked, so a sound can be
// heard before it is chosen.
void TCapturePage::SpeedButton6Click() {
    sd::tones().play({{2100, 300}});
}

void TCapturePage::SpeedButton8Click() {
    sd::tones().play({{1800, 1000}, {0, 1000}, {1800, 200}});
}

void TCapturePage::SpeedButton7Click() {
    // Nothing waits here: the second half follows on a timer, and the button stays off meanwhile so
    // that the two halves of two tests do not mix. A missing file is a silent half.
    SpeedButton7->setEnabled(false);
    const QString start = AppPath(QStringLiteral("start.wav"));
    if (QFileInfo(start).isFile())
        sd::tones().playSound(start, kStartSoundMs);
    // The wait is the same whether or not start.wav exists. With the page as the timer's context,
    // the call is dropped if the page is destroyed in the meantime.
    QTimer::singleShot(kStartSoundMs + kSoundPauseMs, this, [this] {
        const QString stop = AppPath(QStringLiteral("stop.wav"));
        if (QFileInfo(stop).isFile())
            sd::tones().playSound(stop, kStopSoundMs);
        // Counted from the start of the second sound, so the button returns only after the time
        // allotted to it.
        QTimer::singleShot(kStopSoundMs, this, [this] { SpeedButton7->setEnabled(true); });
    });
}

// The constructor creates and connects the controls but loads no values; TabSheet2Show has to run
// before they mean anything.
SetupPage* BuildCapturePage(TSystemSetUpForm* form) {
    return new TCapturePage(form);
}
