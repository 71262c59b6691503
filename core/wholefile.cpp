#include "wholefile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

bool fail(QString* error, const QString& path, const QString& reason)
{
    if (error)
        *error = QStringLiteral("无法写入文件 %1: %2").arg(QDir::toNativeSeparators(path), reason);
    return false;
}

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

bool save(const QString& path, const QByteArray& data, bool ownerOnly, WholeFileSync sync, QString* error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(error, path, f.errorString());
    if (ownerOnly && !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString reason = f.errorString();
        f.cancelWriting();
        return fail(error, path, reason);
    }
    // Unbuffered, so each write reaches the system at once and a short count shows up here
    // rather than at a flush whose result nothing checks.
    qint64 done = 0;
    while (done < data.size()) {
        errno = 0;
        const qint64 n = f.write(data.constData() + done, data.size() - done);
        if (n <= 0) {
            const int err = errno;
            const QString reason = f.error() != QFileDevice::NoError ? f.errorString()
                                                                      : systemReason(err ? err : ENOSPC);
            f.cancelWriting();
            return fail(error, path, reason);
        }
        done += n;
    }
    if (sync == WholeFileSync::ToDisk && ::fsync(f.handle()) != 0) {
        const QString reason = systemReason(errno);
        f.cancelWriting();
        return fail(error, path, reason);
    }
    if (!f.commit())
        return fail(error, path, f.errorString());
    return true;
}

} // namespace

bool SaveWholeFile(const QString& path, const QByteArray& data, QString* error)
{
    return save(path, data, false, WholeFileSync::ToDisk, error);
}

bool SaveWholePrivateFile(const QString& path, const QByteArray& data, QString* error)
{
    return save(path, data, true, WholeFileSync::ToDisk, error);
}

bool SaveWholeImage(const QString& path, const QImage& image, const char* format, int quality, QString* error,
                    WholeFileSync sync)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, format, quality))
        return fail(error, path, QStringLiteral("图像无法编码为 %1").arg(QString::fromLatin1(format)));
    return save(path, bytes, false, sync, error);
}

bool CopyWholeFile(const QString& from, const QString& to, QString* error)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法读取文件 %1: %2").arg(QDir::toNativeSeparators(from), in.errorString());
        return false;
    }
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("无法读取文件 %1: %2").arg(QDir::toNativeSeparators(from), in.errorString());
        return false;
    }
    return SaveWholeFile(to, data, error);
}
