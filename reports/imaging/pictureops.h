// Picture operations of the image view, on plain QImages: rotation, grey, gamma, crop, the adjust
// dialog's arithmetic, the magic wand, the undo history, and loading and saving by extension.
#pragma once

#include "reports/imaging/annotation.h"

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPoint>
#include <QString>

namespace imaging {

QImage Rotate90(const QImage& img, bool clockwise);
QImage Grey(const QImage& img);
// Gamma correction of the red, green and blue channels; values above 1 brighten the mid-tones.
QImage Gamma(const QImage& img, double gamma);
// The part of img inside the selection's bounding rectangle, limited to the picture; a null image
// when the selection lies outside it.
QImage CropToSelection(const QImage& img, const QPainterPath& selection);

// The adjust dialog's settings. Brightness and contrast -100..100, saturation -100..100 (-100 grey),
// gamma 0.1..5 (1 leaves the picture).
struct Adjustment {
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    double gamma = 1.0;
    bool isIdentity() const { return brightness == 0 && contrast == 0 && saturation == 0 && gamma == 1.0; }
};
QImage Adjust(const QImage& img, const Adjustment& a);

// The connected region (4-neighbours) around seed whose pixels differ from the seed's colour by at
// most tolerance in each of red, green and blue. The mask is a Format_Grayscale8 image of img's size,
// 255 inside; empty when seed lies outside the picture.
QImage MagicWandMask(const QImage& img, QPoint seed, int tolerance);
// The outline of a mask's set pixels as a path in picture pixels.
QPainterPath MaskToPath(const QImage& mask);

// One undo step: the picture and the objects above it as they were.
struct PictureState {
    QImage picture;
    QList<ObjectState> objects;
};

// The undo copies of the picture with its objects. Copies share their pixels with the picture until
// either is changed, so a copy at every mouse press costs nothing while the picture stays the same.
// A step is undone by picture operations only: the objects ride along with the picture they sat on.
class PictureHistory {
public:
    explicit PictureHistory(int depth = 20) : m_depth(depth) {}
    // Keeps a copy of current; when the last copy is already this picture, only its objects are
    // brought up to date (the objects of the picture just before it changes are the ones to restore).
    void push(const PictureState& current);
    // The last copy whose picture differs from current's; current itself when there is none.
    PictureState undo(const PictureState& current);
    bool canUndo(const QImage& current) const;
    void clear() { m_copies.clear(); }
    int size() const { return int(m_copies.size()); }

private:
    int m_depth;
    QList<PictureState> m_copies;
};

// The file dialogs' filters of the picture formats this build reads and writes.
QString PictureOpenFilter();
QString PictureSaveFilter();
// The largest picture LoadPicture decodes, in megabytes of decoded pixels: room for a 16384 × 16384
// still at four bytes a pixel, so every frame a card delivers (8K and more) opens.
constexpr int kPictureAllocationLimitMb = 1024;
// Loads a picture; error receives the message, naming the cause, when it fails.
QImage LoadPicture(const QString& path, QString* error);
// The JPEG quality (1..100) the luminance table of a JPEG file corresponds to; -1 when the data is
// no JPEG or carries no table.
int JpegQuality(const QByteArray& data);
int JpegQualityOfFile(const QString& path);
// The quality of the workstation's own stills, used when a JPEG is written without a known one.
constexpr int kStillJpegQuality = 90;
// Saves in the format of path's extension through the whole-file helper, so a failed save leaves the
// old file as it was. A JPEG is written at jpegQuality (kStillJpegQuality when not 1..100).
bool SavePicture(const QImage& img, const QString& path, QString* error, int jpegQuality = -1);

} // namespace imaging
