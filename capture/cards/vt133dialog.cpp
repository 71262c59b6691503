/*
 * Builds a read-only view of four colour values and registers it as the settings dialog of card 4.
 * The constructor creates one row of caption, bar and number for each colour, then asks the
 * board's library once for value and range and fills the rows. The card is used only during
 * construction and no reference to it is kept, so the numbers do not follow later changes on the
 * board.
 */
#include "capture/cards/vt133dialog.h"

#include "capture/cards/vt133backend.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

namespace {
// The order must match kCaptions and the getter table in the constructor, since one index serves
// all three.
const char* const kNames[4] = {"Bright", "Contrast", "Hue", "Saturation"};
const char* const kCaptions[4] = {"亮度", "对比度", "色调", "饱和度"};
} // namespace

TVideoSet_VT133Form::TVideoSet_VT133Form(Vt133BackEnd& card, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TVideoSet_VT133Form"));
    setWindowTitle(QStringLiteral("视频设置vt133"));
    auto* grid = new QGridLayout(this);
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(kCaptions[i]), this), i, 0);
        // The bars only show the values: moving one changes nothing on the board.
        m_bars[i] = new QScrollBar(Qt::Horizontal, this);
        m_bars[i]->setObjectName(QStringLiteral("ScrollBar_%1").arg(QLatin1String(kNames[i])));
        m_bars[i]->setMinimumWidth(220);
        m_labels[i] = new QLabel(QStringLiteral("0"), this);
        m_labels[i]->setObjectName(QStringLiteral("Lbl_%1").arg(QLatin1String(kNames[i])));
        grid->addWidget(m_bars[i], i, 1);
        grid->addWidget(m_labels[i], i, 2);
    }
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("BTN_Close"));
    grid->addWidget(close, 4, 2);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    // With the board closed the dialog still opens, with the bars at their initial range and the
    // labels at 0.
    if (!card.BoardOpen())
        return;
    using Get = int (*)(int, int*, int*, int*, int*);
    VtRgbApi& api = card.api();
    const Get get[4] = {api.VT_GetBrightness, api.VT_GetContrast, api.VT_GetHue, api.VT_GetSaturation};
    for (int i = 0; i < 4; ++i) {
        int value = 0, minimum = 0, maximum = 0, deflt = 0;
        get[i](0, &value, &minimum, &maximum, &deflt);
        // The range goes first because setValue clamps to it: a new bar ends at 99, so a value of
        // 128 would show as 99.
        m_bars[i]->setRange(minimum, maximum);
        m_bars[i]->setValue(value);
        m_labels[i]->setText(QString::number(value));
    }
}

void RegisterVt133SettingsDialog() {
    SetCaptureSettingsDialog(4, [](CaptureBackEnd& backEnd, QWidget* parent) {
        // The pointer form of the cast gives null for another kind of back end, and then no dialog
        // opens.
        auto* card = dynamic_cast<Vt133BackEnd*>(&backEnd);
        if (!card)
            return;
        TVideoSet_VT133Form dialog(*card, parent);
        dialog.exec();
    });
}
