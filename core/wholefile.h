// Every file the program writes goes through here: all bytes reach the disk, or the call fails
// naming the file and the system's reason, and the old file stays exactly as it was.
#pragma once

#include <QByteArray>
#include <QString>

// Writes `data` to a temporary file beside `path`, flushes it to the disk and only then renames it
// over `path`. A short write (a full disk, a file-size limit) or any other failure removes the
// temporary file and leaves `path` untouched; `error` then reads "无法写入文件 <path>: <reason>".
bool SaveWholeFile(const QString& path, const QByteArray& data, QString* error = nullptr);
