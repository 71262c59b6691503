/*
 * Shows a picture beside an adjusted preview of it while four sliders set the correction. The
 * constructor shrinks the picture once into a small copy; after that every slider change collects
 * all four values through adjustment() and runs Adjust on that copy. The full picture is never
 * touched here, so a caller gets only the numbers back.
 */
#include "reports/imaging/adjustdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace imaging {
namespace {

QSlider* slider(QWidget* parent, const char* name, int min, int max, int value) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, max);
    s->setValue(value);
    s->setMinimumWidth(240);
    return s;
}

} // namespace

AdjustDialog::AdjustDialog(const QImage& picture, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AdjustDialog"));
    setWindowTitle(QStringLiteral("调整图像"));
    // Fits the copy into 320 by 240 with its proportions kept: 1600 by 900 becomes 320 by 180. A
    // null picture stays null, and updatePreview() then does nothing.
    m_small =
        picture.isNull() ? QImage() : picture.scaled(320, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_before = new QLabel(this);
    m_after = new QLabel(this);
    m_after->setObjectName(QStringLiteral("AdjustPreview"));
    for (QLabel* l : {m_before, m_after}) {
        l->setFixedSize(320, 240);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("QLabel { background: #808080; }"));
    }
    m_before->setPixmap(QPixmap::fromImage(m_small));
    m_brightness = slider(this, "Brightness", -100, 100, 0);
    m_contrast = slider(this, "Contrast", -100, 100, 0);
    m_saturation = slider(this, "Saturation", -100, 100, 0);
    // Sliders hold whole numbers, so this one counts tenths: 1 to 50 means 0.1 to 5.0, and the
    // start value 10 means 1.0. Zero is out of reach.
    m_gamma = slider(this, "GammaValue", 1, 50, 10);

    auto* previews = new QHBoxLayout;
    auto* col1 = new QVBoxLayout;
    col1->addWidget(new QLabel(QStringLiteral("原图"), this));
    col1->addWidget(m_before);
    auto* col2 = new QVBoxLayout;
    col2->addWidget(new QLabel(QStringLiteral("预览"), this));
    col2->addWidget(m_after);
    previews->addLayout(col1);
    previews->addLayout(col2);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("亮度"), m_brightness);
    form->addRow(QStringLiteral("对比度"), m_contrast);
    form->addRow(QStringLiteral("饱和度"), m_saturation);
    form->addRow(QStringLiteral("伽玛"), m_gamma);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Reset), &QPushButton::clicked, this,
            [this] { setAdjustment(Adjustment()); });

    auto* v = new QVBoxLayout(this);
    v->addLayout(previews);
    v->addLayout(form);
    v->addWidget(buttons);
    // Connected only now, after the start values are set, so the first preview needs the explicit
    // call below.
    for (QSlider* s : {m_brightness, m_contrast, m_saturation, m_gamma})
        connect(s, &QSlider::valueChanged, this, &AdjustDialog::updatePreview);
    updatePreview();
}

Adjustment AdjustDialog::adjustment() const {
    Adjustment a;
    a.brightness = m_brightness->value();
    a.contrast = m_contrast->value();
    a.saturation = m_saturation->value();
    a.gamma = m_gamma->value() / 10.0;
    return a;
}

// Works through the sliders, so each value that really changes redraws the preview by its signal.
// Gamma is rounded to tenths: 1.26 sets 13 and reads back as 1.3.
void AdjustDialog::setAdjustment(const Adjustment& a) {
    m_brightness->setValue(a.brightness);
    m_contrast->setValue(a.contrast);
    m_saturation->setValue(a.saturation);
    m_gamma->setValue(qRound(a.gamma * 10));
}

void AdjustDialog::updatePreview() {
    if (m_small.isNull())
        return;
    m_after->setPixmap(QPixmap::fromImage(Adjust(m_small, adjustment())));
}

} // namespace imaging
