/*
 * Shows the card's settings on three tabs and passes changes to the card, to its settings in
 * memory and to the settings file. Choices such as port, standard and size are written as they are
 * made, through writeSetting(), while the frame rate and the captions are written by Confirm().
 * The colour tab works on the connected card directly. While a page is being filled, m_filling
 * keeps slider moves from reaching the card and blocks settings writes. The dialog is reused
 * between openings, so pages are refilled from the settings when shown.
 */
#include "capture/cards/sdk3000dialog.h"

#include "capture/cards/sdk3000backend.h"
#include "capture/cards/videosize.h"
#include "core/pubconfig.h"
#include "platform/seams.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// The index is the port number that is stored and sent to the card, so the order must not change.
const char* const kPortNames[5] = {"AV1", "AV2", "AV3", "AV4", "S_VIDEO"};
// The index is the property number in the library's calls; the captions below and the values in
// propertyDefaults() follow the same order.
const char* const kPropertyNames[5] = {"Bright", "Contrast", "Hue", "Saturation", "Sharpness"};
const char* const kPropertyCaptions[5] = {"亮度", "对比度", "色调", "饱和度", "锐度"};

// Hands back the pointer with its own type, so a widget can be made, named and stored in one
// expression.
template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}
QLineEdit* numberEdit(const QString& name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaximumWidth(70);
    return e;
}
// Red sits in the low byte: 0xFF8000 is red 0, green 128, blue 255. The top byte is ignored.
QColor toQColor(uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
// The reverse of toQColor(): red 255, green 128, blue 0 gives 0x0080FF. Alpha is dropped.
uint32_t fromQColor(const QColor& c) {
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}
} // namespace

TVideoSetForm7134::TVideoSetForm7134(Sdk3000BackEnd& card, QWidget* parent) : QDialog(parent), m_card(card) {
    setObjectName(QStringLiteral("TVideoSetForm7134"));
    setWindowTitle(QStringLiteral("视频设置(SDK3000)"));
    auto* top = new QVBoxLayout(this);
    // Stays 0 when the library is not loaded, and the label then reports no cards.
    int count = 0;
    if (m_card.Loaded())
        m_card.api().VCAGetDevNum(&count);
    m_count =
        named(new QLabel(QStringLiteral("共检测到 %1 块SDK3000采集卡").arg(count), this), "lbl_cont_sdk300");
    top->addWidget(m_count);
    m_pages = named(new QTabWidget(this), "PageControl");
    m_pages->addTab(buildFormatPage(), QStringLiteral("视频格式"));
    m_pages->addTab(buildColourPage(), QStringLiteral("颜色"));
    m_pages->addTab(buildCaptionPage(), QStringLiteral("叠加"));
    top->addWidget(m_pages);
    // Connected after the tabs are in, because adding the first one already emits currentChanged.
    // From here on, each page is refilled as it comes to the front.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 0)
            ShowFormatPage();
        else if (page == 1)
            ShowColourPage();
        else
            ShowCaptionPage();
    });

    auto* buttons = new QHBoxLayout;
    auto* dshow = named(new QPushButton(QStringLiteral("属性(Dshow)"), this), "BTN_Dshow");
    auto* ok = named(new QPushButton(QStringLiteral("确定(&O)"), this), "BTN_OK");
    auto* cancel = named(new QPushButton(QStringLiteral("取消(&C)"), this), "BTN_Cancel");
    buttons->addWidget(dshow);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(dshow, &QPushButton::clicked, this, [this] {
        if (!m_card.Connected())
            return;
        // Six calls in a row, numbered 0 to 5, each for the current device.
        for (int n = 0; n <= 5; ++n)
            m_card.api().VCADisplayPropertyDialogs(m_card.config().Device, n, this, "属性");
    });
    // The dialog closes only when Confirm() succeeds, so a wrong number or a failed write leaves
    // it open with the entries in place.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (Confirm())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // No tab change announces the first page, so it is filled by hand.
    ShowFormatPage();
}

// Makes the controls; ShowFormatPage() fills them. The handlers hang on clicked and textActivated,
// which come from the user and not from setChecked or setCurrentIndex, so filling the page does
// not set them off.
QWidget* TVideoSetForm7134::buildFormatPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("默认采集卡"), page), 0, 0);
    m_defaultCard = numberEdit(QStringLiteral("Edt_DefaultCard"), page);
    grid->addWidget(m_defaultCard, 0, 1);
    auto* cardOk = named(new QPushButton(QStringLiteral("OK"), page), "BTN_DefaultCard");
    grid->addWidget(cardOk, 0, 2);
    connect(cardOk, &QPushButton::clicked, this, [this] {
        int device = 0;
        // Written to the file alone: config().Device stays as it is, because the calls to the
        // connected card go on using it.
        if (wholeNumber(m_defaultCard, m_card.config().Device, device))
            writeSetting([device] { Sdk3000WriteInteger(QStringLiteral("DefaultCard"), device); });
    });

    auto* ports = new QGroupBox(QStringLiteral("视频输入"), page);
    auto* portRow = new QHBoxLayout(ports);
    for (int i = 0; i < 5; ++i) {
        m_ports[i] = new QRadioButton(QLatin1String(kPortNames[i]), ports);
        m_ports[i]->setObjectName(QStringLiteral("RB_%1").arg(QLatin1String(kPortNames[i])));
        portRow->addWidget(m_ports[i]);
        // The index is captured by value, since the loop variable is gone by the time of a click.
        connect(m_ports[i], &QRadioButton::clicked, this, [this, i] { portChosen(i); });
    }
    grid->addWidget(ports, 1, 0, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("视频制式"), page), 2, 0);
    m_standard = named(new QComboBox(page), "CB_VideoStandard");
    m_standard->addItems(Sdk3000Standards());
    grid->addWidget(m_standard, 2, 1, 1, 2);
    connect(m_standard, &QComboBox::textActivated, this, &TVideoSetForm7134::standardChosen);

    grid->addWidget(new QLabel(QStringLiteral("视频压缩"), page), 3, 0);
    m_compressor = named(new QComboBox(page), "CB_VideoCompress");
    grid->addWidget(m_compressor, 3, 1, 1, 2);
    connect(m_compressor, &QComboBox::textActivated, this, [this](const QString& name) {
        m_card.config().Compressor = name;
        writeSetting([name] { Sdk3000WriteString(QStringLiteral("VideoCompress"), name); });
    });

    m_audio = named(new QComboBox(page), "CB_AudioDevice");
    m_audio->hide();
    m_recordAudio = named(new QCheckBox(QStringLiteral("录制音频"), page), "CHK_RecordAudio");
    m_recordAudio->hide();
    connect(m_recordAudio, &QCheckBox::clicked, this, [this](bool on) {
        writeSetting([on] { Sdk3000WriteBool(QStringLiteral("RecordAudio"), on); });
        // The setting is written either way; the card is told only when it reported an audio
        // device, with 0 for on and -1 for off.
        if (m_card.Connected() && !m_card.AudioDevices().isEmpty())
            m_card.api().VCASetCurrentAudioCompressorNum(m_card.config().Device, on ? 0 : -1);
    });

    grid->addWidget(new QLabel(QStringLiteral("视频大小"), page), 4, 0);
    m_size = named(new QComboBox(page), "CB_VideoSize");
    m_size->addItems(Sdk3000VideoSizes());
    grid->addWidget(m_size, 4, 1, 1, 2);
    connect(m_size, &QComboBox::textActivated, this, [this](const QString& text) {
        Sdk3000Settings& s = m_card.config();
        writeSetting([text] { Sdk3000WriteString(QStringLiteral("VideoSize"), text); });
        ParseVideoSizeText(text, s.Width, s.Height); // applied at the next connect
    });

    grid->addWidget(new QLabel(QStringLiteral("帧率"), page), 5, 0);
    m_frameRate = numberEdit(QStringLiteral("edt_FrameRate"), page);
    grid->addWidget(m_frameRate, 5, 1);

    m_autoStandard = named(new QCheckBox(QStringLiteral("系统自动适应视频制式"), page), "CHK_AutoStandard");
    grid->addWidget(m_autoStandard, 6, 0, 1, 3);
    connect(m_autoStandard, &QCheckBox::clicked, this, [this](bool on) {
        // Nothing is sent to the card here. The flag is read at the next connect and at the next
        // port change.
        m_card.config().AutoStandard = on;
        writeSetting([on] { Sdk3000WriteBool(QStringLiteral("AutoSelectVideoStandard"), on); });
    });
    m_overlay = named(new QCheckBox(QStringLiteral("启用Overlay模式"), page), "CHK_Overlay");
    grid->addWidget(m_overlay, 7, 0, 1, 3);
    connect(m_overlay, &QCheckBox::clicked, this, [this](bool on) {
        writeSetting([on] { Sdk3000WriteBool(QStringLiteral("UseOverlay"), on); });
        // Takes effect at once: the device is disconnected and connected again in the new mode.
        m_card.ReconnectWithOverlay(on);
    });
    grid->setRowStretch(8, 1);
    return page;
}

QWidget* TVideoSetForm7134::buildColourPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(kPropertyCaptions[i]), page), i, 0);
        m_bars[i] = new QSlider(Qt::Horizontal, page);
        m_bars[i]->setObjectName(QStringLiteral("TB_%1").arg(QLatin1String(kPropertyNames[i])));
        m_bars[i]->setTickPosition(QSlider::TicksBelow);
        m_bars[i]->setMinimumWidth(240);
        m_barLabels[i] = new QLabel(QStringLiteral("0"), page);
        m_barLabels[i]->setObjectName(QStringLiteral("Lbl_%1").arg(QLatin1String(kPropertyNames[i])));
        grid->addWidget(m_bars[i], i, 1);
        grid->addWidget(m_barLabels[i], i, 2);
        // Unlike clicked, valueChanged also fires when the program moves a slider, which is why
        // propertyMoved() tests m_filling.
        connect(m_bars[i], &QSlider::valueChanged, this, [this, i](int v) { propertyMoved(i, v); });
    }
    auto* defaults = named(new QPushButton(QStringLiteral("默认(D)"), page), "BTN_ColourDefault");
    grid->addWidget(defaults, 5, 1, Qt::AlignRight);
    connect(defaults, &QPushButton::clicked, this, &TVideoSetForm7134::propertyDefaults);
    grid->setRowStretch(6, 1);
    return page;
}

// Builds one caption's controls and leaves their pointers in e, from which showCaption() and
// takeCaption() work. The prefix keeps the object names of the two groups apart: "Edt_OsdTWidth"
// and "Edt_OsdDWidth". Without withText, e.text is not set, and both readers test for that.
QWidget* TVideoSetForm7134::buildCaptionGroup(const QString& title, const QString& prefix, bool withText,
                                              CaptionEdits& e, Sdk3000Caption& caption) {
    auto* box = new QGroupBox(title);
    auto* form = new QGridLayout(box);
    e.show = new QCheckBox(QStringLiteral("显示"), box);
    e.show->setObjectName(QStringLiteral("CHK_%1Show").arg(prefix));
    form->addWidget(e.show, 0, 0);
    e.transparent = new QCheckBox(QStringLiteral("透明背景"), box);
    e.transparent->setObjectName(QStringLiteral("CHK_%1Transparent").arg(prefix));
    form->addWidget(e.transparent, 0, 1);
    int row = 1;
    if (withText) {
        form->addWidget(new QLabel(QStringLiteral("文字"), box), row, 0);
        e.text = new QLineEdit(box);
        e.text->setObjectName(QStringLiteral("Edt_%1Text").arg(prefix));
        form->addWidget(e.text, row++, 1, 1, 3);
    }
    const std::pair<QLineEdit**, const char*> fields[] = {
        {&e.width, "宽"}, {&e.height, "高"}, {&e.spacing, "间距"}, {&e.x, "X"}, {&e.y, "Y"}};
    const char* const names[] = {"Width", "Height", "Spacing", "X", "Y"};
    // Two fields to a row, each a label and an edit: i = 3 lands one row down, with its label in
    // column 2 and its edit in column 3.
    for (int i = 0; i < 5; ++i) {
        form->addWidget(new QLabel(QString::fromUtf8(fields[i].second), box), row + i / 2, (i % 2) * 2);
        *fields[i].first = numberEdit(QStringLiteral("Edt_%1%2").arg(prefix, QLatin1String(names[i])), box);
        form->addWidget(*fields[i].first, row + i / 2, (i % 2) * 2 + 1);
    }
    // Five fields at two to a row take three rows.
    row += 3;
    auto* font = new QPushButton(QStringLiteral("字体"), box);
    font->setObjectName(QStringLiteral("BTN_%1Font").arg(prefix));
    auto* back = new QPushButton(QStringLiteral("背景色"), box);
    back->setObjectName(QStringLiteral("BTN_%1BkColor").arg(prefix));
    form->addWidget(font, row, 0);
    form->addWidget(back, row, 1);
    // The caption is captured by reference and must outlive the box; those passed in are members
    // of the card's settings.
    connect(font, &QPushButton::clicked, this, [this, &caption] { chooseFont(caption); });
    connect(back, &QPushButton::clicked, this, [this, &caption] { chooseBackground(caption); });
    return box;
}

QWidget* TVideoSetForm7134::buildCaptionPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    Sdk3000Settings& s = m_card.config();
    v->addWidget(
        buildCaptionGroup(QStringLiteral("文字叠加"), QStringLiteral("OsdT"), true, m_text, s.TextCaption));
    v->addWidget(buildCaptionGroup(QStringLiteral("日期时间叠加"), QStringLiteral("OsdD"), false, m_date,
                                   s.DateCaption));
    auto* preview = named(new QPushButton(QStringLiteral("预览(&P)"), page), "BTN_Preview");
    v->addWidget(preview, 0, Qt::AlignRight);
    connect(preview, &QPushButton::clicked, this, &TVideoSetForm7134::PreviewCaptions);
    return page;
}

// Fills the page from the settings and, with a connected card, from the standard and compressors
// the card reports.
void TVideoSetForm7134::ShowFormatPage() {
    const Sdk3000Settings& s = m_card.config();
    m_filling = true;
    m_defaultCard->setText(QString::number(s.Device));
    // A stored port outside 0 to 4 has no button; the selection is then left alone.
    if (s.Port >= 0 && s.Port < 5)
        m_ports[s.Port]->setChecked(true);
    if (m_card.Connected()) {
        int code = 0, reserved = 0;
        // The standard in force on the card is shown instead of the stored one; a name that is not
        // in the list changes nothing.
        if (m_card.api().VCAGetVideoStandard(s.Device, &code, &reserved) == 0) {
            const int at = m_standard->findText(Sdk3000StandardName(code));
            if (at >= 0)
                m_standard->setCurrentIndex(at);
        }
        char names[32][128] = {};
        int count = 0;
        m_card.api().VCAEnumVideoCompressor(s.Device, names, &count);
        m_compressor->clear();
        // The count is held to the 32 rows, and strnlen to the 128 bytes of each.
        for (int i = 0; i < qBound(0, count, 32); ++i)
            m_compressor->addItem(QString::fromLocal8Bit(names[i], qsizetype(strnlen(names[i], 128))));
    }
    // A stored compressor the card did not list is added, so the lookup below finds an entry.
    if (m_compressor->findText(s.Compressor) < 0)
        m_compressor->addItem(s.Compressor);
    m_compressor->setCurrentIndex(m_compressor->findText(s.Compressor));
    m_audio->clear();
    m_audio->addItems(m_card.AudioDevices());
    // Built in the list's own text form, such as "720 * 576"; a size missing from the list is
    // added, as with the compressor.
    const QString size = QStringLiteral("%1 * %2").arg(s.Width).arg(s.Height);
    if (m_size->findText(size) < 0)
        m_size->addItem(size);
    m_size->setCurrentIndex(m_size->findText(size));
    m_frameRate->setText(QString::number(s.FrameRate));
    m_autoStandard->setChecked(s.AutoStandard);
    m_overlay->setChecked(s.UseOverlay);
    m_filling = false;
}

// Takes each slider's range, step and value from the card. Without a connection the sliders keep
// what they show.
void TVideoSetForm7134::ShowColourPage() {
    if (!m_card.Connected())
        return;
    m_filling = true;
    for (int i = 0; i < 5; ++i) {
        // In order: value, lowest, highest, step. These defaults stand if the call fills nothing.
        int block[4] = {0, 0, 0, 1};
        m_card.api().VCAGetVideoPropertyValue(m_card.config().Device, i, block);
        // The range goes first, because a slider clamps its value to the range it has at that
        // moment.
        m_bars[i]->setRange(block[1], block[2]);
        m_bars[i]->setValue(block[0]);
        // A step of 0 or less from the card becomes 1.
        m_bars[i]->setTickInterval(qMax(1, block[3]));
        m_bars[i]->setSingleStep(qMax(1, block[3]));
        // Set directly, as a slider whose value does not change emits no signal to update its
        // label.
        m_barLabels[i]->setText(QString::number(block[0]));
    }
    m_filling = false;
}

void TVideoSetForm7134::showCaption(const CaptionEdits& e, const Sdk3000Caption& c) {
    e.show->setChecked(c.Show);
    if (e.text)
        e.text->setText(c.Text);
    e.width->setText(QString::number(c.Font.width));
    e.height->setText(QString::number(c.Font.height));
    e.spacing->setText(QString::number(c.Font.spacing));
    e.x->setText(QString::number(c.X));
    e.y->setText(QString::number(c.Y));
    e.transparent->setChecked(c.Transparent);
}

// The fields are filled from the settings, so entries not yet taken by a preview or by Confirm()
// give way to the kept values.
void TVideoSetForm7134::ShowCaptionPage() {
    showCaption(m_text, m_card.config().TextCaption);
    showCaption(m_date, m_card.config().DateCaption);
}

// Accepts a whole number with blanks around it: " 25 " gives 25. An empty field, "25.5" or a
// number too large for int brings a warning, puts the previous value back and moves the focus
// there, with value left untouched.
bool TVideoSetForm7134::wholeNumber(QLineEdit* edit, int previous, int& value) {
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    if (ok) {
        value = v;
        return true;
    }
    sd::ShowWarning(QStringLiteral("\"%1\" 不是整数, 仍用 %2.").arg(edit->text()).arg(previous),
                    windowTitle(), this);
    edit->setText(QString::number(previous));
    edit->setFocus();
    return false;
}

bool TVideoSetForm7134::takeCaption(const CaptionEdits& e, Sdk3000Caption& c) {
    // All fields are checked before any is taken.
    int width = 0, height = 0, spacing = 0, x = 0, y = 0;
    // The chain stops at the first wrong field, so the user gets one warning at a time and c is
    // unchanged.
    if (!wholeNumber(e.width, c.Font.width, width) || !wholeNumber(e.height, c.Font.height, height) ||
        !wholeNumber(e.spacing, c.Font.spacing, spacing) || !wholeNumber(e.x, c.X, x) ||
        !wholeNumber(e.y, c.Y, y))
        return false;
    c.Show = e.show->isChecked();
    if (e.text)
        c.Text = e.text->text();
    c.Font.width = width;
    c.Font.height = height;
    c.Font.spacing = spacing;
    c.X = x;
    c.Y = y;
    c.Transparent = e.transparent->isChecked();
    return true;
}

bool TVideoSetForm7134::PreviewCaptions() {
    Sdk3000Settings& s = m_card.config();
    // Works on copies, so a wrong field in either caption leaves both settings as they were. The
    // copies also carry the font style and colours, which have no field on the page.
    Sdk3000Caption text = s.TextCaption, date = s.DateCaption;
    if (!takeCaption(m_text, text) || !takeCaption(m_date, date))
        return false;
    // Stored before the calls below, which pass pointers to the fonts in the settings and not to
    // these local copies.
    s.TextCaption = text;
    s.DateCaption = date;
    // Without a card the captions are kept all the same, so this still counts as success for
    // Confirm().
    if (!m_card.Connected())
        return true;
    const QByteArray t = text.Text.toUtf8();
    m_card.api().VCASetTextOSD(s.Device, BoolToInt(text.Show), t.constData(), text.X, text.Y,
                               BoolToInt(text.Transparent), &s.TextCaption.Font, m_card.PreviewWindow());
    m_card.api().VCASetDateTimeOSD(s.Device, BoolToInt(date.Show), date.X, date.Y,
                                   BoolToInt(date.Transparent), &s.DateCaption.Font, m_card.PreviewWindow());
    return true;
}

// Checks the rate, then the captions, and only then applies and saves, so a wrong entry stops it
// before anything reaches the file.
bool TVideoSetForm7134::Confirm() {
    Sdk3000Settings& s = m_card.config();
    int rate = 0;
    if (!wholeNumber(m_frameRate, s.FrameRate, rate))
        return false;
    // What the caption page shows is what is kept, previewed or not.
    if (!PreviewCaptions())
        return false;
    // Taken only after the captions passed; a wrong caption field leaves the old rate in force.
    s.FrameRate = rate;
    if (m_card.Connected())
        m_card.api().VCASetFrameRate(s.Device, rate);
    try {
        Sdk3000WriteInteger(QStringLiteral("FramrRate"), rate);
        SaveOsdSettings(s);
    } catch (const ConfigWriteError& e) {
        // The settings in memory and the card already have the new values at this point; the
        // dialog stays open for another try.
        sd::ShowError(QString::fromUtf8(e.what()), windowTitle(), this);
        return false;
    }
    return true;
}

// Asks for the font and then for the text colour. Cancelling the first changes nothing; cancelling
// the second keeps the new font with the old colour. The result goes straight into the settings,
// and the card gets it with the next preview or confirmation. The size chosen in the font dialog
// is not used: width and height come from the page's fields.
void TVideoSetForm7134::chooseFont(Sdk3000Caption& c) {
    QFont start(OsdFaceName(c.Font));
    start.setItalic(c.Font.italic != 0);
    start.setStrikeOut(c.Font.strikeOut != 0);
    start.setUnderline(c.Font.underline != 0);
    // Only a weight of 700 counts as bold here; after OK, another weight is stored as 400.
    start.setBold(c.Font.weight == 700);
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, start, this, QStringLiteral("字体"));
    if (!ok)
        return;
    SetOsdFaceName(c.Font, f.family());
    // Set flags are stored as -1, while reading above takes any nonzero value as set.
    c.Font.italic = f.italic() ? -1 : 0;
    c.Font.strikeOut = f.strikeOut() ? -1 : 0;
    c.Font.underline = f.underline() ? -1 : 0;
    c.Font.weight = f.bold() ? 700 : 400;
    const QColor colour =
        QColorDialog::getColor(toQColor(c.Font.textColor), this, QStringLiteral("文字颜色"));
    if (colour.isValid())
        c.Font.textColor = fromQColor(colour);
}

void TVideoSetForm7134::chooseBackground(Sdk3000Caption& c) {
    const QColor colour = QColorDialog::getColor(toQColor(c.Font.bkColor), this, QStringLiteral("背景色"));
    // A cancelled colour dialog returns an invalid colour, and the old background stays.
    if (colour.isValid())
        c.Font.bkColor = fromQColor(colour);
}

// The port is kept even without a connection, and the next connect uses it.
void TVideoSetForm7134::portChosen(int port) {
    Sdk3000Settings& s = m_card.config();
    s.Port = port;
    writeSetting([port] { Sdk3000WriteInteger(QStringLiteral("VIDEO_IN_port"), port); });
    if (m_card.Connected())
        m_card.api().VCASwitchVideoSource(s.Device, port, BoolToInt(!s.AutoStandard));
}

void TVideoSetForm7134::standardChosen(const QString& name) {
    Sdk3000Settings& s = m_card.config();
    const int code = Sdk3000StandardCode(name);
    // A name without a code changes nothing in the settings, on the card or in the file.
    if (code < 0)
        return;
    s.StandardName = name;
    s.StandardCode = code;
    if (m_card.Connected())
        m_card.api().VCASetVideoStandard(s.Device, code);
    writeSetting([name] { Sdk3000WriteString(QStringLiteral("VideoStandard"), name); });
}

// The label follows every move, but the card is called only for moves made outside a fill.
void TVideoSetForm7134::propertyMoved(int property, int position) {
    m_barLabels[property]->setText(QString::number(position));
    if (!m_filling && m_card.Connected())
        m_card.api().VCASetVideoPropertyValue(m_card.config().Device, property, position);
}

void TVideoSetForm7134::propertyDefaults() {
    // Positions first, then the card in the order brightness, contrast, hue, saturation, sharpness.
    const int defaults[5] = {128, 68, 0, 64, -5};
    m_filling = true;
    for (int i = 0; i < 5; ++i) {
        // The slider clamps to its own range, so the value is read back for the label and for the
        // card: on a slider starting at 0, -5 becomes 0.
        m_bars[i]->setValue(defaults[i]);
        m_barLabels[i]->setText(QString::number(m_bars[i]->value()));
    }
    m_filling = false;
    if (!m_card.Connected())
        return;
    // The moves above were held back by m_filling, so each property is sent to the card once,
    // including those whose slider did not move.
    for (int i = 0; i < 5; ++i)
        m_card.api().VCASetVideoPropertyValue(m_card.config().Device, i, m_bars[i]->value());
}

// Runs one settings write and shows a failure as a message, because an exception must not pass
// through Qt's signal delivery. What the caller changed in memory or on the card stays changed.
void TVideoSetForm7134::writeSetting(const std::function<void()>& write) {
    if (m_filling)
        return;
    try {
        write();
    } catch (const ConfigWriteError& e) {
        sd::ShowError(QString::fromUtf8(e.what()), windowTitle(), this);
    }
}

void RegisterSdk3000SettingsDialog() {
    SetCaptureSettingsDialog(1, [](CaptureBackEnd& backEnd, QWidget* parent) {
        // A back end of another kind gives null, and no dialog opens.
        auto* card = dynamic_cast<Sdk3000BackEnd*>(&backEnd);
        if (!card)
            return;
        // One dialog for the run, made on first use.
        static QPointer<TVideoSetForm7134> dialog;
        // The dialog holds a reference to its card, so one made for another card or parent must
        // go. Deleting it clears the QPointer, and the next test makes a new one; the same happens
        // after the parent has deleted it.
        if (dialog && (&dialog->card() != card || dialog->parentWidget() != parent))
            delete dialog.data();
        if (!dialog)
            dialog = new TVideoSetForm7134(*card, parent);
        // Filled before each opening, as settings and card may have changed since the last one.
        dialog->ShowFormatPage();
        dialog->exec();
    });
}
