/*
 * Shows the start-up splash and translates the colour texts used for it. The constructor takes
 * places and colours from ReadLogoLayout, which falls back to the design values. BeginLoading,
 * SetLoadStep and FinishLoading each set text and gauge, then go through ShowAndPause, which
 * paints at once and blocks the calling thread, so progress shows without a running event loop.
 */
#include "shell/startup/logoform.h"

#include "platform/seams.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/routines.h"
#include "shell/startup/startup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>

QColor ColorFromText(const QString& text, const QColor& def) {
    // These values are laid out 0xRRGGBB, the reverse of the numeric texts: 0xFF0000 here is red,
    // while "$00FF0000" is blue. Keys must be lower case, as the lookup lowers its text.
    static const QHash<QString, QRgb> names = {
        {"clblack", 0x000000},  {"clmaroon", 0x800000},  {"clgreen", 0x008000},      {"clolive", 0x808000},
        {"clnavy", 0x000080},   {"clpurple", 0x800080},  {"clteal", 0x008080},       {"clgray", 0x808080},
        {"clsilver", 0xC0C0C0}, {"clred", 0xFF0000},     {"cllime", 0x00FF00},       {"clyellow", 0xFFFF00},
        {"clblue", 0x0000FF},   {"clfuchsia", 0xFF00FF}, {"claqua", 0x00FFFF},       {"clwhite", 0xFFFFFF},
        {"clltgray", 0xC0C0C0}, {"cldkgray", 0x808080},  {"clmoneygreen", 0xC0DCC0}, {"clskyblue", 0xA6CAF0},
        {"clcream", 0xFFFBF0},  {"clmedgray", 0xA0A0A4},
    };
    const QString t = text.trimmed();
    // A text starting with "cl" is settled here: an unknown name gives def and is not tried as a
    // number.
    if (t.startsWith(QLatin1String("cl"), Qt::CaseInsensitive)) {
        auto it = names.constFind(t.toLower());
        return it != names.constEnd() ? QColor::fromRgb(*it) : def;
    }
    bool ok = false;
    const int v = TpubConfig::ParseInteger(t, &ok);
    if (!ok || v < 0 || v > 0xFFFFFF)
        return def; // system colours (high byte set) have no fixed value
    // Red sits in the lowest byte: "$00C68755" gives red 0x55, green 0x87, blue 0xC6.
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// Packs the bytes the way ColorFromText unpacks them, so pure red becomes "$000000FF". Alpha is
// dropped.
QString ColorToText(const QColor& c) {
    const int v = c.red() | (c.green() << 8) | (c.blue() << 16);
    return QStringLiteral("$%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

LogoLayout ReadLogoLayout(const QString& iniPath) {
    LogoLayout l;
    if (!QFileInfo::exists(iniPath))
        return l;
    const TpubConfig c(iniPath);
    // Each of the four numbers has its own default, so a section may override just one of them.
    auto rect = [&](const QString& s, const QRect& d) {
        return QRect(c.ReadInteger(s, QStringLiteral("left"), d.left()),
                     c.ReadInteger(s, QStringLiteral("top"), d.top()),
                     c.ReadInteger(s, QStringLiteral("width"), d.width()),
                     c.ReadInteger(s, QStringLiteral("height"), d.height()));
    };
    l.gauge = rect(QStringLiteral("gauge"), l.gauge);
    l.label = rect(QStringLiteral("label"), l.label);
    // The literal repeats the default in LogoLayout; change both together. It stands in for a
    // missing key, while l.gaugeBack covers a text that is no colour.
    l.gaugeBack = ColorFromText(
        c.ReadString(QStringLiteral("gauge"), QStringLiteral("backcolor"), QStringLiteral("$00C68755")),
        l.gaugeBack);
    l.gaugeFore = ColorFromText(
        c.ReadString(QStringLiteral("gauge"), QStringLiteral("forecolor"), QStringLiteral("$00D6A883")),
        l.gaugeFore);
    return l;
}

Tlogoform::Tlogoform(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::SplashScreen) {
    setObjectName(QStringLiteral("logoform"));
    setWindowTitle(QStringLiteral("logoform"));
    setFixedSize(461, 411);

    // Created first so that the status label and the gauge, later siblings, lie above the picture.
    logopic = new QLabel(this);
    logopic->setObjectName(QStringLiteral("logopic"));
    logopic->setGeometry(rect());
    logopic->setScaledContents(true);
    const QString pic = AppPath(QStringLiteral("resource/logo.jpg"));
    if (QFileInfo::exists(pic))
        logopic->setPixmap(QPixmap(pic));

    const LogoLayout layout = ReadLogoLayout(AppPath(QStringLiteral("logo.ini")));

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(layout.label);
    lblStatus->setAttribute(Qt::WA_TranslucentBackground);
    lblStatus->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    QFont f;
    f.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("WenQuanYi Micro Hei")});
    f.setPixelSize(13);
    lblStatus->setFont(f);
    lblStatus->clear(); // the design text "正在载入...." is not shown

    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setGeometry(layout.gauge);
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setTextVisible(false);
    Gauge1->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: %1; }"
                                         "QProgressBar::chunk { background: %2; }")
                              .arg(layout.gaugeBack.name(), layout.gaugeFore.name()));

    // Uses the fixed size set above: on a 1920x1080 screen at the origin the window goes to (959 -
    // 230, 539 - 205) = (729, 334).
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
}

QString Tlogoform::status() const {
    return lblStatus->text();
}
int Tlogoform::gauge() const {
    return Gauge1->value();
}

// show() alone would leave painting to later events, so repaint() forces it. User input is
// excluded from the event pass, so no click is handled in the middle of start-up.
void Tlogoform::ShowAndPause() {
    show();
    repaint();
    // Let the window system take the painted frame before the thread blocks.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sd::PauseBlocking(kPauseMs);
}

void Tlogoform::BeginLoading() {
    lblStatus->setText(QStringLiteral("正在装载……"));
    Gauge1->setValue(0);
    ShowAndPause();
}

// The value must lie within 0 to 100; QProgressBar ignores one outside its range and the bar would
// keep its old position.
void Tlogoform::SetLoadStep(const QString& text, int value) {
    lblStatus->setText(text);
    Gauge1->setValue(value);
    ShowAndPause();
}

// Leftovers are ended first and the new helper is started last; in the other order the clean-up
// could hit the program just started.
void Tlogoform::FinishLoading() {
    KillHelperProcesses();
    lblStatus->setText(QStringLiteral("装载完毕"));
    Gauge1->setValue(100);
    ShowAndPause();
    StartImageServiceHelper();
}
