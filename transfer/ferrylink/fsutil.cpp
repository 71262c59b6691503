/*
 * Wraps POSIX calls for folders, free space and full writes; failure comes back in the return
 * value, and after a failed WriteAll errno is still set for the caller's ErrnoText.
 */
#include "fsutil.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fsutil {

QString ErrnoText(const char* op, const QString& path, int err) {
    return QString::fromLatin1(op) + QLatin1Char(' ') + path + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(err));
}

bool MakePath(const QString& path, mode_t mode, QString* error) {
    const QByteArray p = QFile::encodeName(path);
    // Each prefix that ends before a "/" or at the end is made in turn: "/a//b/" gives "/a", then
    // "/a//b"; an empty path succeeds with nothing made.
    for (qsizetype i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p.at(i) != '/')
            continue;
        if (p.at(i - 1) == '/')
            continue; // doubled separator, or the root
        const QByteArray part = p.left(i);
        if (::mkdir(part.constData(), mode) == 0)
            continue;
        // Saved first, since the stat below can overwrite errno.
        const int err = errno;
        struct stat st {};
        if (err == EEXIST && ::stat(part.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        if (error)
            *error = ErrnoText("mkdir", QFile::decodeName(part), err == EEXIST ? ENOTDIR : err);
        return false;
    }
    return true;
}

qint64 FreeBytes(const QString& path) {
    struct statvfs vfs {};
    // On -1 DeCompress skips its free-space test.
    if (::statvfs(QFile::encodeName(path).constData(), &vfs) != 0)
        return -1;
    return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
}

bool WriteAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take only part: with 60 of 100 bytes taken, the next turn sends the other
        // 40.
        data += n;
        size -= n;
    }
    return true;
}

} // namespace fsutil
