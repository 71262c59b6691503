/*
 * Lets the operator tune the open board and store the result. The constructor builds the controls,
 * connects them and fills them from the library and the card's settings; after that each control
 * calls its own handler. Size, progressive scan and sharpness go into the card's settings as well
 * as to the board, while colours, source and standard go only to the board until saving collects
 * them. While m_filling is set, a change made by the code itself is not sent back to the board.
 */
#include "capture/cards/vt220dialog.h"

#include "capture/cards/videosize.h"
#include "capture/cards/vt220backend.h"
#include "platform/seams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
// The names become parts of object names such as ScrollBar_Bright and Lbl_Bright. Their order
// follows Vt220ColourIndex, because the row number is passed on as the colour index.
const char* const kColourNames[4] = {"Bright", "Contrast", "Hue", "Saturation"};
const char* const kColourCaptions[4] = {"亮度", "对比度", "色调", "饱和度"};
const char* const kSourceNames[3] = {"AV1", "AV2", "S_Video"};

QPushButton* button(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}
} // namespace

Tvideoset_form::Tvideoset_form(Vt220BackEnd& card, QWidget* parent) : QDialog(parent), m_card(card) {
    setObjectName(QStringLiteral("Tvideoset_form"));
    setWindowTitle(QStringLiteral("视频设置"));
    // The dialog is a local variable in RegisterVt220SettingsDialog, so Qt must not delete it on
    // closing.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* top = new QVBoxLayout(this);

    auto* colours = new QGroupBox(QStringLiteral("颜色"), this);
    auto* grid = new QGridLayout(colours);
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(kColourCaptions[i]), colours), i, 0);
        m_bars[i] = new QScrollBar(Qt::Horizontal, colours);
        m_bars[i]->setObjectName(QStringLiteral("ScrollBar_%1").arg(QLatin1String(kColourNames[i])));
        m_bars[i]->setMinimumWidth(220);
        m_labels[i] = new QLabel(QStringLiteral("0"), colours);
        m_labels[i]->setObjectName(QStringLiteral("Lbl_%1").arg(QLatin1String(kColourNames[i])));
        m_labels[i]->setMinimumWidth(40);
        grid->addWidget(m_bars[i], i, 1);
        grid->addWidget(m_labels[i], i, 2);
        // The row number is captured by value, so one handler serves all four bars and still knows
        // which colour moved.
        connect(m_bars[i], &QScrollBar::valueChanged, this, [this, i](int v) { colourMoved(i, v); });
    }
    top->addWidget(colours);

    auto* sourceBox = new QGroupBox(QStringLiteral("视频源"), this);
    auto* sourceRow = new QHBoxLayout(sourceBox);
    for (int i = 0; i < 3; ++i) {
        m_sources[i] = new QRadioButton(QLatin1String(kSourceNames[i]), sourceBox);
        m_sources[i]->setObjectName(QStringLiteral("RB_%1").arg(QLatin1String(kSourceNames[i])));
        sourceRow->addWidget(m_sources[i]);
        // clicked comes only from the operator, not from setChecked. FillFromBoard can therefore
        // check a button without calling sourceChosen, which itself calls FillFromBoard.
        connect(m_sources[i], &QRadioButton::clicked, this, [this, i] { sourceChosen(i); });
    }
    top->addWidget(sourceBox);

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("视频制式"), this), 0, 0);
    m_standard = new QComboBox(this);
    m_standard->setObjectName(QStringLiteral("CB_VideoStandard"));
    // The row number doubles as the standard's code, so the list is added unsorted and unfiltered.
    m_standard->addItems(Vt220Standards());
    form->addWidget(m_standard, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("视频宽高"), this), 1, 0);
    m_size = new QComboBox(this);
    m_size->setObjectName(QStringLiteral("CB_VideoSize"));
    m_size->addItems(Vt220VideoSizes());
    form->addWidget(m_size, 1, 1);
    QPushButton* custom = button("BTN_CustomSize", QStringLiteral("自定义视频宽高"), this);
    form->addWidget(custom, 1, 2);
    m_progressive = new QCheckBox(QStringLiteral("逐行扫描"), this);
    m_progressive->setObjectName(QStringLiteral("CHK_Progressive"));
    form->addWidget(m_progressive, 2, 0, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("锐度"), this), 3, 0);
    auto* sharpRow = new QHBoxLayout;
    m_sharp = new QLineEdit(this);
    m_sharp->setObjectName(QStringLiteral("Edt_VtSharp"));
    // The text is only a display. The value changes through the two step buttons, which keep it in
    // range.
    m_sharp->setReadOnly(true);
    m_sharp->setMaximumWidth(60);
    // The left button raises, the right one lowers, as on the board's own tool.
    QPushButton* raise = button("BTN_SharpUp", QStringLiteral("+"), this);
    QPushButton* lower = button("BTN_SharpDown", QStringLiteral("-"), this);
    raise->setMaximumWidth(32);
    lower->setMaximumWidth(32);
    sharpRow->addWidget(m_sharp);
    sharpRow->addWidget(raise);
    sharpRow->addWidget(lower);
    sharpRow->addStretch();
    form->addLayout(sharpRow, 3, 1);
    top->addLayout(form);

    auto* buttons = new QHBoxLayout;
    QPushButton* dx = button("BTN_DxSet", QStringLiteral("DX设置"), this);
    QPushButton* defaults = button("BTN_Default", QStringLiteral("默认"), this);
    defaults->setToolTip(QStringLiteral("将当前端口的设置为系统因载时的默认值."));
    QPushButton* saveButton = button("BTN_Save", QStringLiteral("保存"), this);
    saveButton->setToolTip(QStringLiteral("保存当前端口的参数设置"));
    QPushButton* back = button("BTN_Return", QStringLiteral("返回"), this);
    for (QPushButton* b : {dx, defaults, saveButton, back})
        buttons->addWidget(b);
    top->addLayout(buttons);

    // Connected only after the lists are filled: adding the first items to an empty combo box
    // selects row 0 and emits this signal, which would send standard 0 to an open board.
    connect(m_standard, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &Tvideoset_form::standardChosen);
    connect(m_size, qOverload<int>(&QComboBox::currentIndexChanged), this, &Tvideoset_form::sizeChosen);
    connect(m_progressive, &QCheckBox::toggled, this, &Tvideoset_form::progressiveToggled);
    connect(raise, &QPushButton::clicked, this, [this] { stepSharpness(+1); });
    connect(lower, &QPushButton::clicked, this, [this] { stepSharpness(-1); });
    connect(custom, &QPushButton::clicked, this, &Tvideoset_form::addCustomSize);
    connect(dx, &QPushButton::clicked, this, [this] {
        if (m_card.BoardOpen())
            m_card.api().VT_VideoPropertyDlg();
    });
    connect(defaults, &QPushButton::clicked, this, &Tvideoset_form::restoreDefaults);
    connect(saveButton, &QPushButton::clicked, this, &Tvideoset_form::save);
    connect(back, &QPushButton::clicked, this, &QDialog::close);

    // Comes last because it writes to all the controls created above and relies on the handlers
    // being in place.
    FillFromBoard();
}

void Tvideoset_form::FillFromBoard() {
    const Vt220Settings& s = m_card.config();
    // Set even when the board is closed, so that sizeChosen has a text to name and go back to.
    m_appliedSize = QStringLiteral("%1 X %2").arg(s.Width).arg(s.Height);
    if (!m_card.BoardOpen())
        return;
    // Stays set until the end of the fill. Without it, each setRange, setValue or setCurrentIndex
    // below could send a half-filled state to the board.
    m_filling = true;
    VtImageApi& api = m_card.api();
    // The size comes from the library, not from the settings. 720 by 576 gives "720 X 576", which
    // the list already has; 704 by 576 would be added as a new row.
    const QString size = QStringLiteral("%1 X %2").arg(api.VT_GetImageWidth()).arg(api.VT_GetImageHeight());
    if (m_size->findText(size) < 0)
        m_size->addItem(size);
    m_size->setCurrentIndex(m_size->findText(size));
    m_appliedSize = size;
    const int source = api.VT_GetVideoSource();
    // A source number outside the three buttons leaves the selection as it is.
    if (source >= 0 && source < 3)
        m_sources[source]->setChecked(true);
    // The standard is taken from the settings, not asked of the library. A number beyond the list
    // leaves the current row.
    if (s.VideoStandard >= 0 && s.VideoStandard < m_standard->count())
        m_standard->setCurrentIndex(s.VideoStandard);
    for (int i = 0; i < 4; ++i) {
        const Vt220Colour c = m_card.queryColour(i);
        // The range must be set before the value, which setValue would otherwise clamp to the old
        // range.
        m_bars[i]->setRange(c.minimum, c.maximum);
        m_bars[i]->setValue(c.value);
        m_labels[i]->setText(QString::number(c.value));
        // Hue and saturation are remembered at each fill, because restoreDefaults returns to these
        // two values.
        if (i == Vt220Hue)
            m_filledHue = c.value;
        if (i == Vt220Saturation)
            m_filledSaturation = c.value;
    }
    m_progressive->setChecked(s.Progressive);
    m_sharp->setText(QString::number(s.Sharpness));
    m_filling = false;
}

void Tvideoset_form::colourMoved(int which, int position) {
    m_labels[which]->setText(QString::number(position));
    // During a fill only the label follows. The value has just come from the library and need not
    // go back.
    if (!m_filling)
        m_card.setColour(which, position);
}

void Tvideoset_form::sourceChosen(int source) {
    if (!m_card.BoardOpen())
        return;
    m_card.api().VT_SetVideoSource(source);
    // The colours and size are read again after the switch, so the dialog shows what the library
    // reports for the new source. This also renews the remembered hue and saturation.
    FillFromBoard();
}

void Tvideoset_form::standardChosen(int index) {
    // A combo box reports -1 when it has no current row, and that is no standard code.
    if (m_filling || !m_card.BoardOpen() || index < 0)
        return;
    m_card.api().VT_SetVideoStandard(index);
}

void Tvideoset_form::sizeChosen() {
    if (m_filling)
        return;
    // A reference into the card: the parsed size is stored there directly, also when the board is
    // closed.
    Vt220Settings& s = m_card.config();
    if (!ParseVideoSizeText(m_size->currentText(), s.Width, s.Height)) {
        sd::ShowWarning(
            QStringLiteral("视频宽高 \"%1\" 无法识别, 仍用 %2.").arg(m_size->currentText(), m_appliedSize),
            windowTitle(), this);
        // Going back to the former row would otherwise emit the signal and enter this method
        // again.
        const QSignalBlocker block(m_size);
        m_size->setCurrentIndex(m_size->findText(m_appliedSize));
        return;
    }
    // Moved on only after the text has parsed, so it always names a size that can be restored.
    m_appliedSize = m_size->currentText();
    if (!m_card.BoardOpen())
        return;
    bool scale = true;
    m_card.api().VT_SetVideoRevolution(s.Width, s.Height);
    // The picture is scaled to the window again after the new size has been set.
    m_card.api().VT_ScaleToWindow(&scale);
}

void Tvideoset_form::progressiveToggled(bool on) {
    if (m_filling)
        return;
    m_card.config().Progressive = on;
    if (m_card.BoardOpen())
        m_card.api().VT_SetProgressive(on);
}

void Tvideoset_form::stepSharpness(int delta) {
    // A reference, so the step changes the card's settings even with the board closed, and saving
    // writes the new value.
    int& sharp = m_card.config().Sharpness;
    sharp = StepVt220Sharpness(sharp, delta);
    m_sharp->setText(QString::number(sharp));
    if (!m_card.BoardOpen())
        return;
    bool scale = true;
    m_card.api().VT_SetVtSharpness(sharp);
    m_card.api().VT_ScaleToWindow(&scale);
}

void Tvideoset_form::restoreDefaults() {
    if (!m_card.BoardOpen())
        return;
    m_card.setColour(Vt220Bright, m_card.queryColour(Vt220Bright).deflt);
    m_card.setColour(Vt220Contrast, m_card.queryColour(Vt220Contrast).deflt);
    // Brightness and contrast take the library's defaults, but hue and saturation return to their
    // values at the last fill. If the dialog opened with hue 10 and it was moved to 40, this sets
    // 10.
    m_card.setColour(Vt220Hue, m_filledHue);
    m_card.setColour(Vt220Saturation, m_filledSaturation);
    // Reads the values back, so the bars show what the library now reports and not what was asked
    // for.
    showColours();
}

// Refreshes only the colour rows. Unlike FillFromBoard it leaves the remembered hue and saturation
// alone, so the defaults button can be used again with the same result.
void Tvideoset_form::showColours() {
    // Keeps colourMoved from sending the values to the board again while the bars are set.
    m_filling = true;
    for (int i = 0; i < 4; ++i) {
        const Vt220Colour c = m_card.queryColour(i);
        m_bars[i]->setRange(c.minimum, c.maximum);
        m_bars[i]->setValue(c.value);
        m_labels[i]->setText(QString::number(c.value));
    }
    m_filling = false;
}

void Tvideoset_form::addCustomSize() {
    const QString caption = QStringLiteral("视频宽高自定义      ");
    QString width = QStringLiteral("720");
    if (!sd::prompts().input(this, caption, QStringLiteral("请输入视频宽度     "), width, false))
        return;
    QString height = QStringLiteral("528");
    if (!sd::prompts().input(this, caption, QStringLiteral("请输入视频高度     "), height, false))
        return;
    // Joined in the form of the other list entries: " 704 " and "576" become "704 X 576".
    const QString text = width.trimmed() + QStringLiteral(" X ") + height.trimmed();
    int w = 0, h = 0;
    // Parsed into local variables only to test the text; the card's settings are not touched.
    if (!ParseVideoSizeText(text, w, h)) {
        sd::ShowWarning(QStringLiteral("视频宽高必须是正整数."), caption, this);
        return;
    }
    // Applied only by a later choice in the list or by saving.
    const QSignalBlocker block(m_size);
    m_size->addItem(text);
    m_size->setCurrentIndex(m_size->count() - 1);
}

void Tvideoset_form::save() {
    Vt220Settings& s = m_card.config();
    if (!ParseVideoSizeText(m_size->currentText(), s.Width, s.Height))
        sd::ShowWarning(QStringLiteral("视频宽高 \"%1\" 无法识别, 仍用 %2 X %3.")
                            .arg(m_size->currentText())
                            .arg(s.Width)
                            .arg(s.Height),
                        windowTitle(), this);
    s.VideoStandard = m_standard->currentIndex();
    // With no button checked the source is 0. When the board is open, SaveVt220Config replaces
    // this with the source the library reports, so the choice made here counts only for a closed
    // board.
    s.VideoSource = m_sources[2]->isChecked() ? 2 : m_sources[1]->isChecked() ? 1 : 0;
    try {
        m_card.SaveVt220Config();
    } catch (const ConfigWriteError& e) {
        sd::ShowError(QString::fromUtf8(e.what()), windowTitle(), this);
        // Leaves before the success message. The settings in memory keep the values set above, so
        // saving can be tried again.
        return;
    }
    sd::ShowInfo(QStringLiteral("保存完成!"), windowTitle(), this);
}

void RegisterVt220SettingsDialog() {
    SetCaptureSettingsDialog(0, [](CaptureBackEnd& backEnd, QWidget* parent) {
        auto* card = dynamic_cast<Vt220BackEnd*>(&backEnd);
        if (!card)
            return;
        // A new dialog on every opening.
        Tvideoset_form dialog(*card, parent);
        // Returns only when the dialog is closed. Size, progressive scan and sharpness chosen
        // without saving stay in the card's settings, as the dialog worked on them by reference.
        dialog.exec();
    });
}
