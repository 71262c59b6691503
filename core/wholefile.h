// Every file the program writes goes through here: all bytes reach the disk, or the call fails
// naming the file and the system's reason, and the old file stays exactly as it was.
#pragma once

#include <QByteArray>
#include <QString>

class QImage;

// Writes `data` to a temporary file beside `path`, flushes it to the disk and only then renames it
// over `path`. A short write (a full disk, a file-size limit) or any other failure removes the
// temporary file and leaves `path` untouched; `error` then reads "无法写入文件 <path>: <reason>".
bool SaveWholeFile(const QString& path, const QByteArray& data, QString* error = nullptr);

// The same for a file that may hold a password: readable and writable by the owner only, from the
// first byte on, also when it replaces a file with wider rights.
bool SaveWholePrivateFile(const QString& path, const QByteArray& data, QString* error = nullptr);

// Whether the bytes are flushed to the disk before the rename. A still on the capture path skips it
// (a sync can cost hundreds of milliseconds on a busy disk); a short write is refused either way.
enum class WholeFileSync { ToDisk, Later };

// Encodes `image` in memory in `format` ("JPG", "PNG", "BMP"; quality -1 is the encoder's default)
// and saves the bytes as above; an image that cannot be encoded fails the same way.
bool SaveWholeImage(const QString& path, const QImage& image, const char* format, int quality = -1,
                    QString* error = nullptr, WholeFileSync sync = WholeFileSync::ToDisk);

// A whole copy of `from` over `to`: the source is read first, so an unreadable source leaves `to`
// as it was too.
bool CopyWholeFile(const QString& from, const QString& to, QString* error = nullptr);
