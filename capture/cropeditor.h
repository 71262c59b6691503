// The crop editor "视频裁剪": the operator marks on the last captured frame the area that shows the
// endoscope's picture; every later still, imported picture and crop-and-stamp uses it.
#pragma once

#include "core/mainvalues.h"

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QString>

class QLabel;
class QLineEdit;
class QScrollArea;
class TpubConfig;
class CropPictureView;
class CropRuler;

// The settings section of a card type's crop region ([Vt220_Cut] ... [vt-330_Cut]); empty for an
// unknown type.
QString CropSectionForCard(int cardType);

// The four edit texts as a region. All four must be whole numbers, top and left not negative, width
// and height above 0; otherwise false with the reason and out unchanged.
bool ParseCropFields(const QString& top, const QString& left, const QString& width, const QString& height,
                     CropRectangle* out, QString* error);

// Writes the region to [Cut] and to the card type's own section (throws ConfigWriteError).
void WriteCropRect(const TpubConfig& cfg, int cardType, const CropRectangle& r);

// The region of a selection on the picture (in picture pixels).
CropRectangle CropFromSelection(const QRect& selection);

// The rulers at a zoom (percent): dots per unit, tick and label steps.
struct RulerScale {
    double dotsPerUnit = 1.0;
    int tick = 10;
    int label = 100;
};
RulerScale RulerScaleForZoom(int zoom);

class TImageCutForm : public QDialog {
    Q_OBJECT
public:
    // crop is the program-wide region (CropRect), changed by "获取裁剪参数" and "保存裁剪设定".
    TImageCutForm(CropRectangle& crop, int cardType, QWidget* parent = nullptr);

    // "重新设置": the frame again, the region in force shown, no selection.
    void ResetClick();
    // "获取裁剪参数": the region from the operator's selection.
    void GetCropClick();
    // "保存裁剪设定": false when a field is refused or the file cannot be written (told).
    bool SaveClick();

    CropPictureView* view() const { return m_view; }
    void setZoom(int zoom);
    int zoom() const { return m_zoom; }

protected:
    void showEvent(QShowEvent* e) override;
    // Ctrl and the wheel zoom the frame.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadFrame();
    void showRegion(const CropRectangle& r);
    void updateRulers();

    CropRectangle& m_crop;
    int m_cardType;
    int m_zoom = 100;
    CropPictureView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    CropRuler* m_hRuler = nullptr;
    CropRuler* m_vRuler = nullptr;
    QLineEdit* m_top = nullptr;
    QLineEdit* m_left = nullptr;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    QList<QLabel*> m_panels;
};
