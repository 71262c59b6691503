// JPEG encoding straight through libjpeg-turbo. For the 32-bit and 24-bit pictures the program
// writes it produces the very bytes QImage's own writer does (same tables, same JFIF header), but
// reads 32-bit lines as they lie in memory, skips the writer's copy of every line, and can take the
// lines from anywhere: a still is encoded from the card's frame without copying the frame first.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QImage;

enum class JpegPixels {
    Bgrx32, // QImage's RGB32 and ARGB32 lines: blue, green, red, unused (the alpha is dropped)
    Rgb24,  // QImage's RGB888 lines
};

struct JpegLayout {
    int width = 0;
    int height = 0;
    JpegPixels pixels = JpegPixels::Bgrx32;
    // Written to the JFIF header as dots per inch, rounded as QImage's writer rounds them (3780 is
    // 96 dots per inch).
    int dotsPerMeterX = 3780;
    int dotsPerMeterY = 3780;
};

// Line y (0 at the top) of the picture: at least width pixels of the layout's kind. Called once per
// line, in order, on the calling thread.
using JpegLineSource = std::function<const uchar*(int y)>;

// Encodes the lines at quality (-1 is the usual default, 75; above 100 is 100) into *out. False with
// *error naming the encoder's reason for a picture it refuses (no lines, beyond the format's size).
bool EncodeJpegLines(const JpegLayout& layout, const JpegLineSource& line, int quality, QByteArray* out,
                     QString* error = nullptr);

// Whether EncodeJpegImage takes the image: RGB32, ARGB32 (premultiplied too) and RGB888, without
// text keys or a colour space that QImage's writer would add to the file.
bool JpegWriterTakes(const QImage& image);
// The image encoded as QImage::save(device, "JPG", quality) would, when JpegWriterTakes(image).
bool EncodeJpegImage(const QImage& image, int quality, QByteArray* out, QString* error = nullptr);
