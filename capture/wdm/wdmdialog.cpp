/*
 * Builds the settings window of the live card and passes what the operator picks to a
 * WdmGrabberKit, which changes the card's settings and live video at once. After a change of
 * source, the dependent lists and the quality page are filled again from the kit, so the widgets
 * follow the card and not the reverse. Filling the quality page moves sliders, and m_filling keeps
 * those moves from being sent to the device as if the operator had made them. Saving is a separate
 * step that writes the settings to the file. The dialog is reached through a callback registered
 * for card 2.
 */
#include "capture/wdm/wdmdialog.h"

#include "capture/wdm/wdmbackend.h"
#include "capture/wdm/wdmpages.h"
#include "core/pubconfig.h"
#include "platform/gst/videosurface.h"
#include "platform/seams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// The page shows the properties in this order; the numbers are the property indexes.
const int kQualityOrder[kWdmQualityCount] = {0, 1, 2, 3, 4, 5, 7, 9, 8, 6};
// Captions go by row, not by property index: row 6 shows "色彩" and drives property 7, because
// kQualityOrder[6] is 7. Reorder both arrays together.
const char* const kQualityCaptions[kWdmQualityCount] = {"亮度",  "对比度", "色度",   "饱合度",   "锐化",
                                                        "gamma", "色彩",   "白平衡", "背光补偿", "增益"};

// Returns the widget with its own type, so it can be created, named and stored in one expression.
template <class W> W* named(W* w, const QString& name) {
    w->setObjectName(name);
    return w;
}
} // namespace

// The kit keeps a reference to the card, so the card must outlive the dialog.
TVideoSetForm_WDM::TVideoSetForm_WDM(WdmBackEnd& card, QWidget* parent) : QDialog(parent), m_kit(card) {
    setObjectName(QStringLiteral("TVideoSetForm_WDM"));
    setWindowTitle(QStringLiteral("视频设置(WDM)"));
    auto* top = new QVBoxLayout(this);
    auto* pages = named(new QTabWidget(this), QStringLiteral("PageControl"));
    top->addWidget(pages);

    auto* source = new QWidget;
    auto* grid = new QGridLayout(source);
    // Adds one captioned row and returns its list. It captures the constructor's locals by
    // reference, so it must not be kept for use after the constructor.
    auto addList = [&](int row, const QString& caption, const QString& name) {
        grid->addWidget(new QLabel(caption, source), row, 0);
        auto* list = named(new QComboBox(source), name);
        list->setMinimumWidth(300);
        grid->addWidget(list, row, 1);
        return list;
    };
    m_devices = addList(0, QStringLiteral("视频设备"), QStringLiteral("CBX_SysDEV"));
    m_sizes = addList(1, QStringLiteral("视频大小"), QStringLiteral("CBX_VideoSize"));
    m_inputs = addList(2, QStringLiteral("视频输入"), QStringLiteral("CBX_VideoInput"));
    m_standards = addList(3, QStringLiteral("视频制式"), QStringLiteral("CBX_VideoStandard"));
    m_compressors = addList(4, QStringLiteral("视频压缩"), QStringLiteral("CBX_VideoCompressor"));
    m_renderer = addList(5, QStringLiteral("显示模式"), QStringLiteral("CBX_DisplayMode"));
    m_renderer->addItems(WdmGrabberKit::Renderers());
    auto* kitButtons = new QHBoxLayout;
    auto* settings = named(new QPushButton(QStringLiteral("设置"), source), QStringLiteral("BTN_Setting"));
    m_tuner = named(new QPushButton(QStringLiteral("TV Tuner"), source), QStringLiteral("BTN_TVTuner"));
    auto* properties =
        named(new QPushButton(QStringLiteral("设备视频属性"), source), QStringLiteral("BTN_DevProperty"));
    for (QPushButton* b : {settings, m_tuner, properties})
        kitButtons->addWidget(b);
    grid->addLayout(kitButtons, 6, 0, 1, 2);
    grid->setRowStretch(7, 1);
    pages->addTab(source, QStringLiteral("视频源"));

    auto* quality = new QWidget;
    auto* qgrid = new QGridLayout(quality);
    for (int row = 0; row < kWdmQualityCount; ++row) {
        const int i = kQualityOrder[row];
        const QString key = WdmQualityKey(i);
        qgrid->addWidget(new QLabel(QString::fromUtf8(kQualityCaptions[row]), quality), row, 0);
        // Stored by property index rather than by row, so FillQualityPage and qualityChanged need
        // no knowledge of the display order.
        QualityRow& r = m_quality[i];
        r.bar = named(new QSlider(Qt::Horizontal, quality), QStringLiteral("TB_") + key);
        r.bar->setMinimumWidth(260);
        r.automatic =
            named(new QCheckBox(QStringLiteral("自动"), quality), QStringLiteral("CHK_%1Auto").arg(key));
        r.deflt =
            named(new QPushButton(QStringLiteral("默认"), quality), QStringLiteral("BTN_%1Default").arg(key));
        qgrid->addWidget(r.bar, row, 1);
        qgrid->addWidget(r.automatic, row, 2);
        qgrid->addWidget(r.deflt, row, 3);
        // valueChanged also fires when code moves the slider, which is why qualityChanged tests
        // m_filling. The check box uses clicked, which setChecked does not emit.
        connect(r.bar, &QSlider::valueChanged, this, [this, i] { qualityChanged(i); });
        connect(r.automatic, &QCheckBox::clicked, this, [this, i] { qualityChanged(i); });
    }
    pages->addTab(quality, QStringLiteral("视频质量"));

    auto* buttons = new QHBoxLayout;
    auto* previewOn =
        named(new QPushButton(QStringLiteral("打开预览"), this), QStringLiteral("BTN_PreviewOn"));
    auto* previewOff =
        named(new QPushButton(QStringLiteral("关闭预览"), this), QStringLiteral("BTN_PreviewOff"));
    auto* save = named(new QPushButton(QStringLiteral("保存"), this), QStringLiteral("BTN_Save"));
    auto* close = named(new QPushButton(QStringLiteral("关闭"), this), QStringLiteral("BTN_Close"));
    buttons->addWidget(previewOn);
    buttons->addWidget(previewOff);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    top->addLayout(buttons);

    // activated comes from the operator's choice and not from setCurrentIndex, so filling the
    // lists does not restart the video.
    connect(m_devices, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        if (!m_kit.SetDevice(i))
            sd::ShowWarning(QStringLiteral("视频设备无法打开或正在录像, 设置在下次启动时生效."),
                            windowTitle(), this);
        // Runs after a failure too: SetDevice may have stored the new device although the restart
        // was refused, and the lists must then describe that device.
        CBX_SysDEVChange();
        FillQualityPage();
    });
    connect(m_sizes, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        m_kit.SetSize(i);
        // The size change may have opened the source again, so the quality values are read afresh.
        FillQualityPage();
    });
    connect(m_inputs, qOverload<int>(&QComboBox::activated), this, [this](int i) { m_kit.SetInput(i); });
    connect(m_standards, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { m_kit.SetStandard(i); });
    connect(m_compressors, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { m_kit.SetCompressor(i); });
    connect(m_renderer, qOverload<int>(&QComboBox::activated), this, [this](int i) { m_kit.SetRenderer(i); });
    // The device's own pages: its further controls, its tuner and its facts.
    for (QPushButton* b : {settings, m_tuner, properties})
        connect(b, &QPushButton::clicked, this, [this, b] {
            // Opened for this click and held until the modal page has returned, since the pages
            // keep a reference to it. It is null for a test source, which ShowWdmDevicePage
            // answers with a message.
            const std::unique_ptr<V4l2Access> device = m_kit.DeviceAccess();
            // The button's text selects the page, so a caption changed here must also be changed
            // in ShowWdmDevicePage.
            ShowWdmDevicePage(b->text(), device.get(), [this] { m_kit.RestartLive(); }, this);
            FillQualityPage();
        });
    // Only the button that changes something is enabled; a failed start or a running recording says so.
    auto followPreview = [this, previewOn, previewOff] {
        // Asks the kit for the real state instead of assuming the click worked; after a failed
        // start the open button therefore stays enabled.
        const bool running = m_kit.PreviewRunning();
        previewOn->setEnabled(!running);
        previewOff->setEnabled(running);
    };
    connect(previewOn, &QPushButton::clicked, this, [this, followPreview] {
        if (!m_kit.StartPreview())
            sd::ShowWarning(QStringLiteral("视频预览无法打开，请检查视频设备。"), windowTitle(), this);
        followPreview();
        FillQualityPage();
    });
    connect(previewOff, &QPushButton::clicked, this, [this, followPreview] {
        // StopPreview would end a running recording itself, so the refusal has to come before it.
        if (m_kit.Recording()) {
            sd::ShowWarning(QStringLiteral("正在录像，请先停止录像再关闭预览。"), windowTitle(), this);
            return;
        }
        m_kit.StopPreview();
        followPreview();
        FillQualityPage();
    });
    followPreview();
    connect(save, &QPushButton::clicked, this, &TVideoSetForm_WDM::Save);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    // Showing: device and compressor lists, the device change once, then the quality page.
    m_filling = true;
    // Entries go in before selectIndex, which checks the index against the list's count and would
    // select nothing in an empty list.
    m_devices->addItems(m_kit.Devices());
    selectIndex(m_devices, m_kit.CurrentDevice());
    m_compressors->addItems(m_kit.Compressors());
    selectIndex(m_compressors, card.config().Videocompresser);
    selectIndex(m_renderer, card.config().RenderIndex);
    m_filling = false;
    // Reads the card's settings, not the device list's selection, so it also works when no device
    // is selected.
    CBX_SysDEVChange();
    FillQualityPage();
}

// An index outside the list clears the selection: 7 in a list of six gives -1. A stored VideoSize
// of -1, the source's own size, likewise shows as no choice.
void TVideoSetForm_WDM::selectIndex(QComboBox* list, int index) {
    const QSignalBlocker block(list);
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

void TVideoSetForm_WDM::CBX_SysDEVChange() {
    m_sizes->clear();
    m_sizes->addItems(m_kit.Sizes());
    m_inputs->clear();
    m_inputs->addItems(m_kit.Inputs());
    m_tuner->setEnabled(m_kit.HasTuner());
    // Without standards the list stays empty and disabled, and Save relies on that emptiness to
    // keep the stored value.
    const bool standards = m_kit.SupportsStandards();
    m_standards->clear();
    if (standards)
        m_standards->addItems(m_kit.Standards());
    m_standards->setEnabled(standards);
    // Stored indexes beyond the lists select nothing.
    const WdmSettings& s = m_kit.Config();
    selectIndex(m_sizes, s.VideoSize);
    selectIndex(m_inputs, s.VideoInput);
    selectIndex(m_standards, s.VideoStandard);
}

void TVideoSetForm_WDM::FillQualityPage() {
    // setRange and setValue below emit valueChanged. Without the flag, half-filled rows would be
    // written to the device while they are being read from it.
    m_filling = true;
    for (int i = 0; i < kWdmQualityCount; ++i) {
        QualityRow& r = m_quality[i];
        const WdmQuality q = m_kit.Property(i);
        if (!q.available) {
            // A property the source lacks gets a dummy range with the handle at its right end, and
            // its row is disabled.
            r.bar->setRange(0, 1);
            r.bar->setValue(1);
            r.bar->setEnabled(false);
            r.automatic->setChecked(false);
            r.automatic->setEnabled(false);
            r.deflt->setEnabled(false);
            continue;
        }
        r.automatic->setEnabled(q.canAuto);
        r.automatic->setChecked(q.automatic);
        // The range must come before the value: with the dummy range 0 to 1 still set, a value of
        // 128 would be cut to 1.
        r.bar->setRange(q.minimum, q.maximum);
        r.bar->setSingleStep(q.step);
        // A tenth of the range, but at least one step: 0 to 255 with step 1 gives 25, while 0 to 7
        // gives 0 and so falls back to 1.
        r.bar->setPageStep(qMax(q.step, (q.maximum - q.minimum) / 10));
        r.bar->setValue(q.value);
        r.bar->setEnabled(!q.automatic);
        r.deflt->setEnabled(!q.automatic);
    }
    m_filling = false;
}

// Slider and check box both end here, so the automatic flag and the value go to the source
// together whichever of them changed.
void TVideoSetForm_WDM::qualityChanged(int index) {
    if (m_filling)
        return;
    QualityRow& r = m_quality[index];
    const bool automatic = r.automatic->isChecked();
    m_kit.SetProperty(index, automatic, r.bar->value());
    // While the source regulates the property itself, the slider is locked; clearing the check box
    // frees it again.
    r.bar->setEnabled(!automatic);
    r.deflt->setEnabled(!automatic);
}

void TVideoSetForm_WDM::Save() {
    try {
        // A list the device leaves empty (no standards on a camera) keeps the stored choice.
        const WdmSettings& c = m_kit.Config();
        // For a filled list the current index is taken even when it is -1, so "nothing selected"
        // is saved as such; the stored value is used only for an empty list.
        auto chosen = [](QComboBox* list, int stored) {
            return list->count() ? list->currentIndex() : stored;
        };
        // The compressor is not passed because SetCompressor has already put it into the card's
        // settings, which Save writes out.
        m_kit.Save(m_devices->currentIndex(), chosen(m_sizes, c.VideoSize), chosen(m_inputs, c.VideoInput),
                   chosen(m_standards, c.VideoStandard), m_renderer->currentIndex());
    } catch (const ConfigWriteError& e) {
        // A failed write is reported and the dialog stays open, so the operator can try again.
        sd::ShowError(QString::fromUtf8(e.what()), windowTitle(), this);
        return;
    }
    sd::ShowInfo(QStringLiteral("保存成功"), windowTitle(), this);
}

void RegisterWdmSettingsDialog() {
    SetCaptureSettingsDialog(2, [](CaptureBackEnd& backEnd, QWidget* parent) {
        // The callback receives the general back end type; a card of another class is ignored
        // without a message.
        auto* card = dynamic_cast<WdmBackEnd*>(&backEnd);
        if (!card)
            return;
        TVideoSetForm_WDM dialog(*card, parent);
        // exec blocks until the dialog closes, so the dialog can live on the stack and the
        // reference to the card stays valid.
        dialog.exec();
    });
}
