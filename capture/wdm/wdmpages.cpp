/*
 * Shows modal pages for what a V4L2 device offers beyond the main settings: its further controls,
 * its tuner, and its facts with a choice of frame rate. ShowWdmDevicePage picks the page from the
 * caption of the pressed button, or shows a message when there is nothing to adjust. The pages
 * work on a V4l2Access owned by the caller, which must outlive them. A change goes straight to the
 * device; if the device refuses it, the page warns and returns the widget to a valid value. The
 * controls page reads that value back from the device, while the other two remember the last
 * accepted one.
 */
#include "capture/wdm/wdmpages.h"

#include "platform/seams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

// The object name is also the lookup key: showValue finds the widget of control 42 as "Ctl_42",
// and a slider's number label as "Ctl_42_Value".
QString controlName(quint32 id) {
    return QStringLiteral("Ctl_%1").arg(id);
}

// The audio modes of a tuner, by their V4L2 numbers.
const QPair<quint32, const char*> kAudioModes[] = {
    {0, "单声道"}, {1, "立体声"}, {3, "第一语言"}, {2, "第二语言"}, {4, "双语"}};

} // namespace

TWdmControlsPage::TWdmControlsPage(V4l2Access& device, const QList<V4l2ExtControl>& controls, QWidget* parent)
    : QDialog(parent), m_device(device) {
    setObjectName(QStringLiteral("TWdmControlsPage"));
    setWindowTitle(QStringLiteral("设置"));
    auto* form = new QFormLayout(this);
    for (const V4l2ExtControl& c : controls) {
        QWidget* w = nullptr;
        switch (c.kind) {
        case V4l2ExtControl::Integer: {
            auto* row = new QWidget(this);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            auto* s = new QSlider(Qt::Horizontal, row);
            s->setObjectName(controlName(c.id));
            // Control limits are 64-bit but a slider takes int, so a maximum of 4294967295 becomes
            // 2147483647.
            auto toInt = [](qint64 v) { return int(std::clamp<qint64>(v, INT_MIN, INT_MAX)); };
            s->setRange(toInt(c.minimum), toInt(c.maximum));
            s->setSingleStep(int(c.step));
            // Set before the signals are connected, so opening the page does not write the current
            // value back to the device.
            s->setValue(int(c.value));
            s->setMinimumWidth(240);
            auto* shown = new QLabel(QString::number(c.value), row);
            shown->setObjectName(controlName(c.id) + QStringLiteral("_Value"));
            h->addWidget(s, 1);
            h->addWidget(shown);
            // Set when the operator lets go or steps with the keys, not for every pixel of a drag.
            connect(s, &QSlider::valueChanged, this, [this, s, shown, id = c.id](int v) {
                // The number follows the handle during a drag, while the device is left alone
                // until sliderReleased sends the final position.
                shown->setText(QString::number(v));
                if (!s->isSliderDown())
                    apply(id, v);
            });
            connect(s, &QSlider::sliderReleased, this, [this, s, id = c.id] { apply(id, s->value()); });
            // Set on the slider and not on the row, so the number stays readable. The other kinds
            // are handled after the switch.
            s->setEnabled(!c.inactive && !c.readOnly);
            w = row;
            break;
        }
        case V4l2ExtControl::Boolean: {
            auto* b = new QCheckBox(this);
            b->setObjectName(controlName(c.id));
            b->setChecked(c.value != 0);
            // clicked reports the operator's action only, so setChecked in showValue cannot start
            // another write.
            connect(b, &QCheckBox::clicked, this, [this, id = c.id](bool on) { apply(id, on ? 1 : 0); });
            w = b;
            break;
        }
        case V4l2ExtControl::Menu: {
            auto* m = new QComboBox(this);
            m->setObjectName(controlName(c.id));
            for (const auto& [index, text] : c.items)
                m->addItem(text, index);
            // The menu index is kept as item data because rows and indexes can differ: with
            // entries 1 and 3, value 3 is row 1. An unknown value selects nothing.
            m->setCurrentIndex(m->findData(c.value));
            connect(m, qOverload<int>(&QComboBox::activated), this,
                    [this, m, id = c.id](int i) { apply(id, m->itemData(i).toLongLong()); });
            w = m;
            break;
        }
        case V4l2ExtControl::Button: {
            auto* b = new QPushButton(c.name, this);
            b->setObjectName(controlName(c.id));
            // A button control has no state to show; the 1 merely triggers it.
            connect(b, &QPushButton::clicked, this, [this, id = c.id] { apply(id, 1); });
            w = b;
            break;
        }
        case V4l2ExtControl::Other:
            // Continues the loop over the controls, so a kind without a widget gets no row and the
            // null w is not used below.
            continue;
        }
        if (c.kind != V4l2ExtControl::Integer)
            w->setEnabled(!c.inactive && !c.readOnly);
        // A button already carries the name on its face, so its caption stays empty.
        form->addRow(c.kind == V4l2ExtControl::Button ? QString() : c.name, w);
    }
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("BTN_Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    form->addRow(close);
}

// On success the widget already shows the right value. On failure the device is asked for its
// actual value, which also covers a control that changed in the meantime.
void TWdmControlsPage::apply(quint32 id, qint64 value) {
    QString error;
    if (m_device.SetControl(id, value, &error))
        return;
    sd::ShowWarning(error, windowTitle(), this);
    showValue(id, m_device.ControlValue(id));
}

void TWdmControlsPage::showValue(quint32 id, qint64 value) {
    QWidget* w = findChild<QWidget*>(controlName(id));
    // Without the block, setValue would emit valueChanged and call apply again with the value just
    // read.
    const QSignalBlocker block(w);
    if (auto* s = qobject_cast<QSlider*>(w)) {
        s->setValue(int(value));
        // The blocked signal would have updated this label, so it is set by hand.
        if (auto* shown = findChild<QLabel*>(controlName(id) + QStringLiteral("_Value")))
            shown->setText(QString::number(value));
    } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
        b->setChecked(value != 0);
    } else if (auto* m = qobject_cast<QComboBox*>(w)) {
        m->setCurrentIndex(m->findData(value));
    }
}

// m_tuner is the page's own copy and holds the last frequency and audio mode the device accepted,
// for going back after a refusal.
TWdmTunerPage::TWdmTunerPage(V4l2Access& device, const V4l2TunerState& tuner, QWidget* parent)
    : QDialog(parent), m_device(device), m_tuner(tuner) {
    setObjectName(QStringLiteral("TWdmTunerPage"));
    setWindowTitle(QStringLiteral("TV Tuner"));
    auto* form = new QFormLayout(this);
    const double low = TunerMHz(tuner.rangeLow, tuner.lowUnits),
                 high = TunerMHz(tuner.rangeHigh, tuner.lowUnits);
    auto* name = new QLabel(tuner.name, this);
    name->setObjectName(QStringLiteral("LBL_TunerName"));
    form->addRow(QStringLiteral("调谐器"), name);
    auto* range = new QLabel(QStringLiteral("%1 - %2 MHz").arg(low, 0, 'f', 3).arg(high, 0, 'f', 3), this);
    range->setObjectName(QStringLiteral("LBL_TunerRange"));
    form->addRow(QStringLiteral("频率范围"), range);
    m_frequency = new QDoubleSpinBox(this);
    m_frequency->setObjectName(QStringLiteral("Edt_Frequency"));
    // Four decimals are needed because a V4L2 tuner step can be 62.5 kHz, which is 0.0625 MHz.
    m_frequency->setDecimals(4);
    // Decimals, range and value go in this order: the box rounds the range to its decimals and
    // cuts the value to its range, whose default ends at 99.99.
    m_frequency->setRange(low, high);
    m_frequency->setSuffix(QStringLiteral(" MHz"));
    m_frequency->setValue(TunerMHz(tuner.frequency, tuner.lowUnits));
    auto* set = new QPushButton(QStringLiteral("设定"), this);
    set->setObjectName(QStringLiteral("BTN_SetFrequency"));
    auto* fr = new QHBoxLayout;
    fr->addWidget(m_frequency, 1);
    fr->addWidget(set);
    form->addRow(QStringLiteral("频率"), fr);
    auto* signal = new QProgressBar(this);
    signal->setObjectName(QStringLiteral("PB_Signal"));
    signal->setRange(0, 100);
    // Scales 0 to 65535 to percent: 32768 * 100 / 65535 gives 50. It is read once, when the page
    // opens.
    signal->setValue(tuner.signal * 100 / 65535);
    form->addRow(QStringLiteral("信号强度"), signal);
    m_audio = new QComboBox(this);
    m_audio->setObjectName(QStringLiteral("CBX_AudioMode"));
    for (const auto& [mode, text] : kAudioModes)
        m_audio->addItem(QString::fromUtf8(text), mode);
    // Found by mode number, not by row, since the list has its own order: mode 2 is in row 3.
    m_audio->setCurrentIndex(m_audio->findData(tuner.audioMode));
    form->addRow(QStringLiteral("伴音"), m_audio);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("BTN_Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    form->addRow(close);

    connect(set, &QPushButton::clicked, this, [this] {
        QString error;
        // The box works in MHz and the device in its own units; lowUnits must be the same flag
        // that was used to fill the box.
        const quint32 units = TunerUnits(m_frequency->value(), m_tuner.lowUnits);
        if (m_device.SetFrequency(units, &error)) {
            m_tuner.frequency = units;
            return;
        }
        sd::ShowWarning(error, windowTitle(), this);
        // Returns to the last accepted frequency. This sends nothing, because only the button
        // writes to the device.
        m_frequency->setValue(TunerMHz(m_tuner.frequency, m_tuner.lowUnits));
    });
    connect(m_audio, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        QString error;
        const quint32 mode = m_audio->itemData(i).toUInt();
        if (m_device.SetAudioMode(mode, &error)) {
            m_tuner.audioMode = mode;
            return;
        }
        sd::ShowWarning(error, windowTitle(), this);
        const QSignalBlocker block(m_audio);
        m_audio->setCurrentIndex(m_audio->findData(m_tuner.audioMode));
    });
}

// The facts are a copy, in which only the interval is updated later. The restart callback may be
// empty.
TWdmDevicePage::TWdmDevicePage(V4l2Access& device, const V4l2DeviceFacts& facts,
                               std::function<void()> restart, QWidget* parent)
    : QDialog(parent), m_device(device), m_facts(facts), m_restart(std::move(restart)) {
    setObjectName(QStringLiteral("TWdmDevicePage"));
    setWindowTitle(QStringLiteral("设备视频属性"));
    auto* form = new QFormLayout(this);
    auto fact = [&](const QString& caption, const QString& text, const char* name) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromUtf8(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(caption, l);
    };
    fact(QStringLiteral("驱动"), facts.driver, "LBL_Driver");
    fact(QStringLiteral("设备"), facts.card, "LBL_Card");
    fact(QStringLiteral("总线"), facts.bus, "LBL_Bus");
    fact(QStringLiteral("能力"), CapabilityTexts(facts.capabilities).join(QStringLiteral(", ")), "LBL_Caps");
    fact(QStringLiteral("输入"),
         facts.input + QStringLiteral(" (") + InputStatusText(facts.inputStatus) + QLatin1Char(')'),
         "LBL_Input");
    fact(QStringLiteral("大小"), QStringLiteral("%1x%2").arg(facts.size.width()).arg(facts.size.height()),
         "LBL_Size");
    QStringList formats;
    for (const V4l2PixelFormat& f : facts.formats) {
        QStringList rates;
        for (const V4l2Fraction& i : f.intervals) {
            rates << FrameRateText(i);
            // Formats often share rates, so an interval is added once, in order of first
            // appearance: 1/30 and 1/15, then 1/30 and 1/10, give 1/30, 1/15, 1/10.
            if (!m_intervals.contains(i))
                m_intervals << i;
        }
        formats << QStringLiteral("%1 %2: %3").arg(f.fourcc, f.description, rates.join(QStringLiteral(", ")));
    }
    fact(QStringLiteral("像素格式"), formats.join(QLatin1Char('\n')), "LBL_Formats");
    m_rates = new QComboBox(this);
    m_rates->setObjectName(QStringLiteral("CBX_FrameRate"));
    // Row i of the list is m_intervals[i], and the handler below depends on that, so the list must
    // not be sorted or filtered separately.
    for (const V4l2Fraction& i : m_intervals)
        m_rates->addItem(FrameRateText(i));
    // An interval that no format lists gives -1, and no rate is shown as selected.
    m_rates->setCurrentIndex(int(m_intervals.indexOf(facts.interval)));
    form->addRow(QStringLiteral("帧率"), m_rates);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("BTN_Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    form->addRow(close);
    connect(m_rates, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        QString error;
        if (i >= 0 && i < m_intervals.size() && m_device.SetFrameInterval(m_intervals[i], &error)) {
            // Recorded before the restart, so a later refusal returns to this rate. The live video
            // is then started again to run with it.
            m_facts.interval = m_intervals[i];
            if (m_restart)
                m_restart();
            return;
        }
        // The error is still empty when the index itself was out of range; the selection is then
        // put back without a message.
        if (!error.isEmpty())
            sd::ShowWarning(error, windowTitle(), this);
        const QSignalBlocker block(m_rates);
        m_rates->setCurrentIndex(int(m_intervals.indexOf(m_facts.interval)));
    });
}

void ShowWdmDevicePage(const QString& button, V4l2Access* device, const std::function<void()>& restart,
                       QWidget* parent) {
    auto nothing = [&] {
        sd::ShowInfo(NothingToAdjustText(button), QStringLiteral("视频设置(WDM)"), parent);
    };
    // Null stands for a test source or a device that could not be opened; neither has a page.
    if (!device)
        return nothing();
    if (button == QStringLiteral("TV Tuner")) {
        V4l2TunerState t;
        // A device without a readable tuner gets the same message instead of an empty page.
        if (!device->Tuner(&t))
            return nothing();
        TWdmTunerPage page(*device, t, parent);
        page.exec();
    } else if (button == QStringLiteral("设备视频属性")) {
        TWdmDevicePage page(*device, device->Facts(), restart, parent);
        // exec returns only when the page is closed, so the page's reference to the device does
        // not outlast this call.
        page.exec();
    } else {
        // Any other caption leads to the controls page, which "设置" relies on.
        QList<V4l2ExtControl> controls = device->Controls();
        // The quality properties have their own tab in the settings dialog. A device with no
        // controls besides those ends with an empty list and gets the message.
        controls.removeIf([](const V4l2ExtControl& c) { return IsQualityControl(c.id); });
        if (controls.isEmpty())
            return nothing();
        TWdmControlsPage page(*device, controls, parent);
        page.exec();
    }
}
