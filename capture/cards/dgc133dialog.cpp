/*
 * Lets the operator change the recorder's device, the encoder profile, the capture log and the way
 * stills are taken. Each showing reloads the fields, device and profile from the running card and
 * the two switches from the settings file. "确定" writes the file first and then hands the values to
 * the card, while the log switch and the card reset act at once. The registered function for card
 * type 5 makes the dialog on first use and keeps it.
 */
#include "capture/cards/dgc133dialog.h"
#include "core/editablecombo.h"

#include "capture/backend.h"
#include "capture/cards/dgc133card.h"
#include "capture/configwrite.h"
#include "core/daylog.h"
#include "core/pubconfig.h"
#include "platform/seams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

TVideoSet_DGC133::TVideoSet_DGC133(Dgc133Card& card, QWidget* parent) : QDialog(parent), m_card(card) {
    setObjectName(QStringLiteral("TVideoSet_DGC133"));
    setWindowTitle(QStringLiteral("视频设置_DGC133"));
    m_devices = new QComboBox;
    m_devices->setObjectName(QStringLiteral("CBX_CapDevLst"));
    MakeComboEditable(m_devices);
    // The list is filled only here; showEvent renews the chosen device but not the names offered,
    // as long as the dialog is kept.
    m_devices->addItems(card.EncoderDevices());
    m_devices->setEditText(card.EncoderDevice());
    m_profile = new QLineEdit(card.Profile());
    m_profile->setObjectName(QStringLiteral("EDT_prx"));
    m_log = new QCheckBox(QStringLiteral("采集图像时启用日志!"));
    m_log->setObjectName(QStringLiteral("Check_CapLog"));
    m_builtIn = new QCheckBox(QStringLiteral("使用内置函数进行视频采集!"));
    m_builtIn->setObjectName(QStringLiteral("Check_UseNeiFunc"));
    auto* reset = new QPushButton(QStringLiteral("重置视频卡"));
    reset->setObjectName(QStringLiteral("BTN_Reset"));
    auto* ok = new QPushButton(QStringLiteral("确定"));
    ok->setObjectName(QStringLiteral("BTN_OK"));
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("BTN_Cancel"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("录像设备:")), 0, 0);
    grid->addWidget(m_devices, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("编码配置文件:")), 1, 0);
    grid->addWidget(m_profile, 1, 1, 1, 2);
    grid->addWidget(m_log, 2, 0, 1, 3);
    grid->addWidget(m_builtIn, 3, 0, 1, 3);
    grid->addWidget(reset, 4, 0);
    grid->addWidget(ok, 4, 1);
    grid->addWidget(cancel, 4, 2);

    // Either box writes the log switch at once (the still path waits for "确定").
    for (QCheckBox* box : {m_log, m_builtIn})
        connect(box, &QCheckBox::clicked, this, [this] {
            // The clicked signal comes from the operator and not from setChecked, so loading the
            // boxes in showEvent writes nothing.
            WriteConfigOrWarn(
                [this](const TpubConfig& cfg) {
                    cfg.WriteBool(QStringLiteral("cap"), QStringLiteral("dgc133capLog"), m_log->isChecked());
                },
                this);
        });
    connect(reset, &QPushButton::clicked, this, [this] {
        if (!m_card.ReopenCaptureInput())
            DayLogWrite(QStringLiteral("DGC133: 采集窗口的视频输入无法重新打开"));
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        // When the settings cannot be written the dialog stays open with the entries as typed.
        if (OkClick())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TVideoSet_DGC133::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // What "取消" left in the boxes last time is not shown again: the stored profile and device are.
    m_profile->setText(m_card.Profile());
    m_devices->setEditText(m_card.EncoderDevice());
    const TpubConfig cfg = GlobalConfig();
    m_log->setChecked(cfg.ReadBool(QStringLiteral("cap"), QStringLiteral("dgc133capLog"), false));
    m_builtIn->setChecked(cfg.ReadBool(QStringLiteral("cap"), QStringLiteral("dgc133cap_useNeiFunc"), true));
}

bool TVideoSet_DGC133::OkClick() {
    const QString profile = m_profile->text();
    const QString device = m_devices->currentText().trimmed();
    const bool log = m_log->isChecked();
    const bool builtIn = m_builtIn->isChecked();
    // The card takes the new values only once the file has them; after a failed write it keeps
    // running with its old ones.
    if (!WriteConfigOrWarn(
            [&](const TpubConfig& cfg) {
                cfg.WriteString(QStringLiteral("wmv"), QStringLiteral("prxfile"), profile);
                cfg.WriteString(QStringLiteral("wmv"), QStringLiteral("usedDevice"), device);
                cfg.WriteBool(QStringLiteral("cap"), QStringLiteral("dgc133capLog"), log);
                cfg.WriteBool(QStringLiteral("cap"), QStringLiteral("dgc133cap_useNeiFunc"), builtIn);
            },
            this))
        return false;
    m_card.SetProfile(profile);
    m_card.SetEncoderDevice(device);
    m_card.SetUseBuiltIn(builtIn);
    return true;
}

void RegisterDgc133SettingsDialog() {
    SetCaptureSettingsDialog(5, [](CaptureBackEnd& backEnd, QWidget* parent) {
        // A cast across two unrelated bases of the DGC133 back end; it gives null for a back end
        // that is not a Dgc133Card, and then no dialog appears.
        auto* card = dynamic_cast<Dgc133Card*>(&backEnd);
        if (!card)
            return;
        // Made once and kept, as long as the same card runs.
        static QPointer<TVideoSet_DGC133> dialog;
        static Dgc133Card* owner = nullptr;
        // The dialog holds a reference to its card, so one made for another card must go. Deleting
        // it empties the QPointer, which makes the next test build a new one.
        if (dialog && owner != card)
            delete dialog.data();
        // Empty on first use, after the delete above, or when the parent has destroyed the dialog
        // with itself.
        if (!dialog) {
            dialog = new TVideoSet_DGC133(*card, parent);
            owner = card;
        }
        dialog->exec();
    });
}
