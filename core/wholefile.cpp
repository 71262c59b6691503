#include "wholefile.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

bool fail(QString* error, const QString& path, const QString& reason)
{
    if (error)
        *error = QStringLiteral("无法写入文件 %1: %2").arg(path, reason);
    return false;
}

} // namespace

bool SaveWholeFile(const QString& path, const QByteArray& data, QString* error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(error, path, f.errorString());
    // Unbuffered, so each write reaches the system at once and a short count shows up here
    // rather than at a flush whose result nothing checks.
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 n = f.write(data.constData() + done, data.size() - done);
        if (n <= 0) {
            const QString reason = f.error() != QFileDevice::NoError
                                       ? f.errorString()
                                       : QString::fromLocal8Bit(std::strerror(errno ? errno : ENOSPC));
            f.cancelWriting();
            return fail(error, path, reason);
        }
        done += n;
    }
    if (::fsync(f.handle()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        f.cancelWriting();
        return fail(error, path, reason);
    }
    if (!f.commit())
        return fail(error, path, f.errorString());
    return true;
}
