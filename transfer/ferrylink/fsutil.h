// Small file-system helpers with the error texts the tool logs ("op path: reason").
#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace fsutil {

// Modes of everything the tool creates; the umask still applies.
struct Modes {
    static constexpr mode_t Folder = 0755;
    static constexpr mode_t File = 0644;
};

QString ErrnoText(const char* op, const QString& path, int err);
// Creates path and its missing parents with mode. Returns false with the error text on failure.
bool MakePath(const QString& path, mode_t mode, QString* error);
// Free bytes on the disk that holds path (for a writer without privileges), or -1 when unknown.
qint64 FreeBytes(const QString& path);
// Writes the whole buffer, retrying short writes. Returns false with errno set on failure.
bool WriteAll(int fd, const char* data, qint64 size);
inline bool WriteAll(int fd, const QByteArray& b) {
    return WriteAll(fd, b.constData(), b.size());
}

} // namespace fsutil
