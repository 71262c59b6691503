// The picture adjust dialog: brightness, contrast, saturation and gamma with a preview of the
// picture before and after.
#pragma once

#include "reports/imaging/pictureops.h"

#include <QDialog>
#include <QImage>

class QLabel;
class QSlider;

namespace imaging {

class AdjustDialog : public QDialog {
    Q_OBJECT
public:
    AdjustDialog(const QImage& picture, QWidget* parent = nullptr);
    Adjustment adjustment() const;
    void setAdjustment(const Adjustment& a);

private:
    void updatePreview();

    QImage m_small; // the picture scaled down once, so the preview follows the sliders at once
    QLabel* m_before;
    QLabel* m_after;
    QSlider* m_brightness;
    QSlider* m_contrast;
    QSlider* m_saturation;
    QSlider* m_gamma; // tenths
};

} // namespace imaging
