/*
 * Works on QImages by value: colour operations return a changed picture, the wand grows a mask
 * from a seed and turns it into an outline, and the history keeps earlier pictures with their
 * objects. Pixel loops first bring the picture to a 32-bit format through toRgb32, so a row can be
 * read as QRgb. Loading explains a failure by its likeliest cause. The quality functions read a
 * JPEG's quantisation table and search for the quality that reproduces it, a number SavePicture
 * accepts when a JPEG is written again.
 */
#include "reports/imaging/pictureops.h"

#include "core/wholefile.h"

#include <QBitmap>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace imaging {
namespace {

// Guarantees four bytes a pixel with colours not multiplied by alpha, which the row casts and
// channel arithmetic below rely on. A picture already in such a format is returned as it is,
// sharing its pixels.
QImage toRgb32(const QImage& img) {
    return img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_ARGB32
               ? img
               : img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// Applies a per-channel lookup table to red, green and blue.
QImage mapChannels(const QImage& src, const std::array<uchar, 256>& lut) {
    QImage out = toRgb32(src).copy();
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(lut[qRed(p)], lut[qGreen(p)], lut[qBlue(p)], qAlpha(p));
        }
    }
    return out;
}

// Rounds before limiting: 254.6 becomes 255 and -3.2 becomes 0. A plain cast to uchar would cut
// off fractions.
uchar clampByte(double v) {
    return uchar(std::clamp(int(std::lround(v)), 0, 255));
}

} // namespace

// A positive angle turns clockwise because the picture's y axis points down. Width and height
// change places.
QImage Rotate90(const QImage& img, bool clockwise) {
    return img.transformed(QTransform().rotate(clockwise ? 90 : -90));
}

QImage Grey(const QImage& img) {
    // Kept in a colour format so later annotations can still be drawn in colour.
    return img.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
}

// Raises the channel value, scaled to 0..1, to 1/gamma. With gamma 2, 64 becomes 255 × √(64/255),
// about 128, while 0 and 255 stay where they are. Unlike Adjust, it does not limit gamma, so the
// caller must pass a value above 0.
QImage Gamma(const QImage& img, double gamma) {
    std::array<uchar, 256> lut{};
    for (int i = 0; i < 256; ++i)
        lut[i] = clampByte(255.0 * std::pow(i / 255.0, 1.0 / gamma));
    return mapChannels(img, lut);
}

QImage CropToSelection(const QImage& img, const QPainterPath& selection) {
    // toAlignedRect widens to whole pixels: a selection from 10.4 to 20.6 takes pixels 10 to 20.
    const QRect r = selection.boundingRect().toAlignedRect().intersected(img.rect());
    if (r.isEmpty())
        return {};
    return img.copy(r);
}

// Brightness, contrast and gamma treat the channels alike and fit in one table. Saturation mixes
// the three channels of a pixel, so it needs a second pass over the already adjusted colours.
// Settings outside their ranges are limited here.
QImage Adjust(const QImage& img, const Adjustment& a) {
    std::array<uchar, 256> lut{};
    // A factor from 0 to 2 around the middle value 127.5; at 0 the whole picture falls to one
    // level before brightness is added.
    const double c = (100.0 + std::clamp(a.contrast, -100, 100)) / 100.0;
    const double b = std::clamp(a.brightness, -100, 100) * 255.0 / 100.0;
    const double g = std::clamp(a.gamma, 0.1, 5.0);
    for (int i = 0; i < 256; ++i) {
        // With contrast 50 and brightness 20, c is 1.5 and b is 51, so level 100 becomes -27.5 ×
        // 1.5 + 127.5 + 51 = 137.25.
        double v = (i - 127.5) * c + 127.5 + b;
        // Must come before the power: a negative base with a fractional exponent gives NaN.
        v = std::clamp(v, 0.0, 255.0);
        lut[i] = clampByte(255.0 * std::pow(v / 255.0, 1.0 / g));
    }
    QImage out = mapChannels(img, lut);
    const double s = (100.0 + std::clamp(a.saturation, -100, 100)) / 100.0;
    if (s != 1.0) {
        for (int y = 0; y < out.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x) {
                const QRgb p = line[x];
                // The weights add up to 1, so a grey pixel keeps its value. At s = 0 the channels
                // collapse onto this grey; at s = 2 their distance from it doubles.
                const double grey = 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
                line[x] =
                    qRgba(clampByte(grey + (qRed(p) - grey) * s), clampByte(grey + (qGreen(p) - grey) * s),
                          clampByte(grey + (qBlue(p) - grey) * s), qAlpha(p));
            }
        }
    }
    return out;
}

// The mask is both the result and the record of visited pixels. A seed that is not skipped sets at
// least its own pixel, so the fill ends.
QImage MagicWandMask(const QImage& img, QPoint seed, int tolerance) {
    if (!img.rect().contains(seed))
        return {};
    const QImage src = toRgb32(img);
    const int w = src.width();
    const int h = src.height();
    QImage mask(w, h, QImage::Format_Grayscale8);
    mask.fill(0);
    const QRgb ref = src.pixel(seed);
    // Compares with the seed's colour and not with the neighbour's, so a slow gradient cannot
    // carry the region ever further from the colour that was picked.
    auto near = [&](QRgb p) {
        return std::abs(qRed(p) - qRed(ref)) <= tolerance && std::abs(qGreen(p) - qGreen(ref)) <= tolerance &&
               std::abs(qBlue(p) - qBlue(ref)) <= tolerance;
    };
    // Scan-line fill: an explicit stack of seeds, each filled left and right along its row.
    std::vector<QPoint> stack{seed};
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        const auto* row = reinterpret_cast<const QRgb*>(src.constScanLine(p.y()));
        uchar* mrow = mask.scanLine(p.y());
        // A pixel may be pushed from the row above and from the row below, or be filled by another
        // seed's run before its turn; by then there is nothing left to do.
        if (mrow[p.x()] || !near(row[p.x()]))
            continue;
        int left = p.x();
        while (left > 0 && !mrow[left - 1] && near(row[left - 1]))
            --left;
        int right = p.x();
        while (right < w - 1 && !mrow[right + 1] && near(row[right + 1]))
            ++right;
        std::fill(mrow + left, mrow + right + 1, uchar(255));
        for (int dy : {-1, 1}) {
            const int y = p.y() + dy;
            if (y < 0 || y >= h)
                continue;
            const auto* nrow = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            const uchar* nmask = mask.constScanLine(y);
            bool inRun = false;
            for (int x = left; x <= right; ++x) {
                // One seed for a run of open pixels is enough, since it spreads along its row when
                // popped. If columns 3, 4, 5 and 8 are open, 3 and 8 are pushed. The run may then
                // reach beyond left and right.
                const bool open = !nmask[x] && near(nrow[x]);
                if (open && !inRun)
                    stack.push_back(QPoint(x, y));
                inRun = open;
            }
        }
    }
    return mask;
}

QPainterPath MaskToPath(const QImage& mask) {
    QPainterPath path;
    if (mask.isNull())
        return path;
    // QBitmap takes the dark pixels as set, so the mask is inverted first.
    QImage inv = mask;
    inv.invertPixels();
    // Threshold instead of the default error diffusion, which could scatter dots. The region
    // consists of rectangles; simplified() merges them into an outline.
    path.addRegion(QRegion(QBitmap::fromImage(inv, Qt::ThresholdDither)));
    return path.simplified();
}

// Call before the picture changes. Equal cache keys mean the same unchanged pixel data; changing
// the pixels gives a new key.
void PictureHistory::push(const PictureState& current) {
    if (current.picture.isNull())
        return;
    if (!m_copies.isEmpty() && m_copies.last().picture.cacheKey() == current.picture.cacheKey()) {
        m_copies.last().objects = current.objects;
        return;
    }
    m_copies.append(current);
    // The oldest copies go first.
    while (m_copies.size() > m_depth)
        m_copies.removeFirst();
}

// Copies of the picture on view are dropped first, as restoring one would change nothing visible.
// With copies A and B and B on view, B is discarded and A returned. The returned copy leaves the
// list too, so it cannot be undone to twice.
PictureState PictureHistory::undo(const PictureState& current) {
    while (!m_copies.isEmpty() && m_copies.last().picture.cacheKey() == current.picture.cacheKey())
        m_copies.removeLast();
    if (m_copies.isEmpty())
        return current;
    return m_copies.takeLast();
}

// Looks through the whole list because undo skips copies of the current picture; one different
// copy anywhere is enough for undo to find.
bool PictureHistory::canUndo(const QImage& current) const {
    for (const PictureState& c : m_copies)
        if (c.picture.cacheKey() != current.cacheKey())
            return true;
    return false;
}

QString PictureOpenFilter() {
    QStringList patterns;
    for (const QByteArray& f : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(f);
    return QStringLiteral("图像文件 (%1);;所有文件 (*)").arg(patterns.join(QLatin1Char(' ')));
}

QString PictureSaveFilter() {
    return QStringLiteral("JPEG (*.jpg *.jpeg);;Bitmap (*.bmp);;PNG (*.png)");
}

QImage LoadPicture(const QString& path, QString* error) {
    // A static setting of QImageReader: it holds for later readers in the whole process too.
    QImageReader::setAllocationLimit(kPictureAllocationLimitMb);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Asked before decoding, so the dimensions can be named even when the picture is refused. The
    // size is invalid if the header does not give one.
    const QSize declared = reader.size();
    QImage img = reader.read();
    if (img.isNull() && error) {
        QString why;
        // In 64 bits, since 20000 × 20000 × 4 is 1.6 billion and larger pictures would overflow an
        // int. The size test below comes before the damage tests, because a refused large picture
        // also has a valid declared size.
        const qint64 bytes = qint64(declared.width()) * declared.height() * 4;
        if (!QFileInfo(path).isFile())
            why = QStringLiteral("文件不存在");
        else if (declared.isValid() && bytes > qint64(kPictureAllocationLimitMb) * 1024 * 1024)
            why = QStringLiteral("图像太大 (%1 × %2 像素)，超过可载入的 %3 MB")
                      .arg(declared.width())
                      .arg(declared.height())
                      .arg(kPictureAllocationLimitMb);
        else if (reader.error() == QImageReader::UnsupportedFormatError)
            why = QStringLiteral("不是可识别的图像文件");
        else if (reader.error() == QImageReader::InvalidDataError || declared.isValid())
            why = QStringLiteral("图像数据损坏或文件不完整");
        else
            why = reader.errorString();
        *error = QStringLiteral("无法打开图像文件 %1: %2").arg(path, why);
    }
    return img;
}

namespace {

// The example luminance table of the JPEG standard, in the zig-zag order a DQT segment stores it.
constexpr std::array<int, 64> kLuminanceZigZag = {
    16, 11,  12, 14, 12, 10, 16,  14,  13,  14, 18, 17,  16,  19,  24,  40,  26, 24,  22,  22, 24, 49,
    35, 37,  29, 40, 58, 51, 61,  60,  57,  51, 56, 55,  64,  72,  92,  78,  64, 68,  87,  69, 55, 56,
    80, 109, 81, 87, 95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92, 101, 103, 99};

// The first luminance (id 0) table of a JPEG, in stored order; empty when there is none.
QList<int> luminanceTable(const QByteArray& d) {
    // Through uchar, because a signed char would never compare equal to 0xFF.
    const auto at = [&](qsizetype i) { return int(uchar(d.at(i))); };
    if (d.size() < 4 || at(0) != 0xFF || at(1) != 0xD8)
        return {};
    qsizetype i = 2;
    while (i + 4 <= d.size()) {
        if (at(i) != 0xFF)
            return {};
        const int marker = at(i + 1);
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) // end of image, start of scan: no table before it
            return {};
        // Big-endian, counting its own two bytes but not the marker's. A segment with one 8-bit
        // table has 2 + 1 + 64 = 67, and the next marker stands at i + 2 + length.
        const int length = (at(i + 2) << 8) | at(i + 3);
        if (length < 2 || i + 2 + length > d.size())
            return {};
        if (marker == 0xDB) {
            qsizetype p = i + 4;
            const qsizetype end = i + 2 + length;
            // One segment may hold several tables, each led by a byte with the precision in its
            // high half and the id in its low half. Tables with another id are stepped over.
            while (p < end) {
                const int precision = at(p) >> 4;
                const int id = at(p) & 0x0F;
                const int size = precision ? 128 : 64;
                if (p + 1 + size > end)
                    return {};
                if (id == 0) {
                    QList<int> t;
                    for (int k = 0; k < 64; ++k)
                        t << (precision ? (at(p + 1 + 2 * k) << 8) | at(p + 2 + 2 * k) : at(p + 1 + k));
                    return t;
                }
                p += 1 + size;
            }
        }
        i += 2 + length;
    }
    return {};
}

} // namespace

int JpegQuality(const QByteArray& data) {
    const QList<int> table = luminanceTable(data);
    if (table.size() != 64)
        return -1;
    // The quality whose scaled table (as the JPEG library scales it, baseline) is nearest.
    int best = -1;
    qint64 bestDiff = std::numeric_limits<qint64>::max();
    for (int q = 1; q <= 100; ++q) {
        // Quality 25 gives 200 percent, 50 gives 100, 75 gives 50 and 100 gives 0. The first
        // entry, 16, becomes (16 × 50 + 50) / 100 = 8 at quality 75; at 100 the clamp lifts it
        // from 0 to 1.
        const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
        qint64 diff = 0;
        for (int k = 0; k < 64; ++k) {
            const int v = std::clamp((kLuminanceZigZag[size_t(k)] * scale + 50) / 100, 1, 255);
            diff += std::abs(v - table.at(k));
        }
        // Strictly smaller, so the lowest quality wins a tie.
        if (diff < bestDiff) {
            bestDiff = diff;
            best = q;
        }
    }
    return best;
}

int JpegQualityOfFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The tables stand before the scan, within the first few kilobytes (after any Exif block).
    return JpegQuality(f.read(256 * 1024));
}

bool SavePicture(const QImage& img, const QString& path, QString* error, int jpegQuality) {
    // The extension alone picks the format, in lower case so that "JPG" matches too.
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("无法保存图像文件 %1: %2").arg(path, why);
        return false;
    };
    if (img.isNull())
        return fail(QStringLiteral("没有图像"));
    if (!QImageWriter::supportedImageFormats().contains(format == "jpg" ? QByteArray("jpeg") : format))
        return fail(QStringLiteral("不支持的格式"));
    // An unusable quality falls back to kStillJpegQuality; the other formats get -1.
    const bool jpeg = format == "jpg" || format == "jpeg";
    return SaveWholeImage(path, img, format.constData(),
                          jpeg ? (jpegQuality >= 1 && jpegQuality <= 100 ? jpegQuality : kStillJpegQuality) : -1,
                          error);
}

} // namespace imaging
