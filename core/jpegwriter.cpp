/*
 * Compresses a picture line by line with libjpeg into the caller's QByteArray. EncodeJpegImage
 * turns a QImage into a layout and a line source; EncodeJpegLines sizes the array and encode()
 * runs the library. The library writes through the three destination functions, which grow the
 * array and finally cut it to the bytes used. A fatal error jumps from onError back into encode(),
 * which frees the compressor, empties the array and returns false.
 */
#include "core/jpegwriter.h"

#include <QColorSpace>
#include <QImage>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

// libjpeg reports a fatal error by calling error_exit, which by default ends the process; here it
// jumps back to the encode, which then fails with the library's text.
struct ErrorManager {
    // Must stay the first member: the library knows only a pointer to base, and onError casts that
    // to the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf back;
    char text[JMSG_LENGTH_MAX];
};

// The library does not expect error_exit to return, hence the jump. The text is formatted before
// it, into a struct that lives in encode()'s frame.
void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->text);
    std::longjmp(err->back, 1);
}

// Replaces the default, which prints the library's messages to stderr.
void onMessage(j_common_ptr) {}

// The compressed bytes go straight into a QByteArray that doubles as it fills.
struct Destination {
    // First member as well, for the casts from cinfo->dest.
    jpeg_destination_mgr base;
    QByteArray* out;
};

void initDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->base.next_output_byte = reinterpret_cast<JOCTET*>(d->out->data());
    d->base.free_in_buffer = size_t(d->out->size());
}

boolean emptyBuffer(j_compress_ptr cinfo) {
    // Called with the whole buffer full, whatever free_in_buffer says.
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    const qsizetype used = d->out->size();
    // With 4096 bytes full the array grows to 8192, and writing goes on at offset 4096 with 4096
    // free. resize() may move the data, so the pointer is taken anew. Doubling needs a size above
    // zero, which EncodeJpegLines provides.
    d->out->resize(used * 2);
    d->base.next_output_byte = reinterpret_cast<JOCTET*>(d->out->data()) + used;
    d->base.free_in_buffer = size_t(d->out->size() - used);
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    // The unused tail goes: 8192 bytes with 3000 free become 5192.
    d->out->resize(d->out->size() - qsizetype(d->base.free_in_buffer));
}

// Dots per metre to dots per inch: 3780 gives 96.012, so 96; 11811 gives 299.9994, so 300.
int densityOf(int dotsPerMeter) {
    return qRound(dotsPerMeter * 2.54 / 100);
}

// Only plain locals between the setjmp and any jump back to it.
bool encode(const JpegLayout& layout, const JpegLineSource& line, int quality, QByteArray* out,
            QString* error) {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    err.base.output_message = onMessage;
    err.text[0] = 0;
    Destination dest;
    dest.out = out;
    dest.base.init_destination = initDestination;
    dest.base.empty_output_buffer = emptyBuffer;
    dest.base.term_destination = termDestination;
    // Set before the compressor is created, so that a failure there lands here too. The first pass
    // returns 0 and goes on; a jump from onError returns 1 and enters this branch.
    if (setjmp(err.back)) {
        jpeg_destroy_compress(&cinfo);
        out->clear();
        if (error)
            *error = QString::fromLocal8Bit(err.text);
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.base;
    cinfo.image_width = JDIMENSION(layout.width);
    cinfo.image_height = JDIMENSION(layout.height);
    if (layout.pixels == JpegPixels::Bgrx32) {
        cinfo.input_components = 4;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        // A pixel is one 32-bit number, so blue comes first in memory on a little-endian machine
        // and the unused byte first on a big-endian one.
        cinfo.in_color_space = JCS_EXT_BGRX;
#else
        cinfo.in_color_space = JCS_EXT_XRGB;
#endif
    } else {
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
    }
    // Needs in_color_space already set, and overwrites density and quality, so those have to
    // follow it.
    jpeg_set_defaults(&cinfo);
    cinfo.density_unit = 1; // dots per inch
    cinfo.X_density = UINT16(densityOf(layout.dotsPerMeterX));
    cinfo.Y_density = UINT16(densityOf(layout.dotsPerMeterY));
    // Every negative quality becomes 75, not only -1. TRUE holds the table entries to the 8-bit
    // range of baseline JPEG.
    jpeg_set_quality(&cinfo, quality < 0 ? 75 : (quality > 100 ? 100 : quality), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what asks line() for 0, 1 and so on up
    // to height - 1.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(line(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

bool EncodeJpegLines(const JpegLayout& layout, const JpegLineSource& line, int quality, QByteArray* out,
                     QString* error) {
    // Cleared before the size check, so a refused picture leaves no old bytes behind.
    out->clear();
    if (layout.width <= 0 || layout.height <= 0) {
        if (error)
            *error = QStringLiteral("图像为空");
        return false;
    }
    // A still of quality 90 takes about a tenth of its 24-bit size; the buffer doubles when short.
    out->resize(std::max<qsizetype>(4096, qsizetype(layout.width) * layout.height / 4));
    return encode(layout, line, quality, out, error);
}

bool JpegWriterTakes(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB888:
        break;
    default:
        return false;
    }
    return !image.isNull() && image.textKeys().isEmpty() && !image.colorSpace().isValid();
}

bool EncodeJpegImage(const QImage& image, int quality, QByteArray* out, QString* error) {
    if (!JpegWriterTakes(image)) {
        out->clear();
        if (error)
            *error = QStringLiteral("图像格式不受支持");
        return false;
    }
    JpegLayout layout;
    layout.width = image.width();
    layout.height = image.height();
    layout.pixels = image.format() == QImage::Format_RGB888 ? JpegPixels::Rgb24 : JpegPixels::Bgrx32;
    layout.dotsPerMeterX = image.dotsPerMeterX();
    layout.dotsPerMeterY = image.dotsPerMeterY();
    // The lambda may hold image by reference because encoding ends before this call returns.
    // constScanLine reads the pixels without detaching the image.
    return EncodeJpegLines(
        layout, [&image](int y) { return image.constScanLine(y); }, quality, out, error);
}
