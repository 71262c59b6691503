#include "wholefile.h"

#include "core/jpegwriter.h"
#include "core/picturenotice.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QLockFile>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThreadPool>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <utility>
#include <sys/stat.h>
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

bool savePart(const QString& path, const QByteArray& data, bool flush, QString* error);
bool isLink(const QString& path);
QByteArray partName(const QByteArray& target);

// A picture file now under its name is announced (NotePictureFileSaved).
void noteSaved(const QString& path)
{
    if (IsPictureFileName(path))
        NotePictureFileSaved(path);
}

// Renames `part` over `target`; 0, or the system's error. `old` is the file replaced, when there is
// one: it stays open over the rename and is let go on another thread, since freeing its blocks
// costs the file system a good part of a millisecond a file, which the caller (sixteen report
// pictures in a row) need not wait for.
int renameOver(const QByteArray& part, const QByteArray& target, const struct stat* old)
{
    const int replaced =
        old && S_ISREG(old->st_mode) ? ::open(target.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (::rename(part.constData(), target.constData()) != 0) {
        const int err = errno;
        if (replaced >= 0)
            ::close(replaced);
        return err;
    }
    if (replaced >= 0)
        QThreadPool::globalInstance()->start([replaced] { ::close(replaced); });
    return 0;
}

bool save(const QString& path, const QByteArray& data, bool ownerOnly, WholeFileSync sync, QString* error)
{
    // A file that may hold a password, and a link (whose target is what gets replaced), go through
    // QSaveFile; every other file through a part of its own beside the name, which lets the replaced
    // file go on another thread rather than inside the rename.
    if (!ownerOnly && !isLink(path)) {
        if (!savePart(path, data, sync == WholeFileSync::ToDisk, error))
            return false;
        noteSaved(path);
        return true;
    }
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
    // The commit flushes the bytes to the disk before the rename and fails when that flush does,
    // so a save to the disk is synced once, there.
    if (!f.commit())
        return fail(error, path, f.errorString());
    noteSaved(path);
    return true;
}

// Writes `data` into a new file beside `target`, flushed to the disk when `flush` says so; its name
// in *part. A file it will replace lends the new one its rights, as QSaveFile does. 0, or the
// system's error (and nothing left behind).
int writePart(const QByteArray& target, const QByteArray& data, QByteArray* part, bool flush)
{
    struct stat old {};
    const bool replaces = ::stat(target.constData(), &old) == 0;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        *part = partName(target);
        fd = ::open(part->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return errno;
    auto abandon = [&](int err, bool open) {
        if (open)
            ::close(fd);
        ::unlink(part->constData());
        return err;
    };
    if (replaces)
        (void)::fchmod(fd, old.st_mode & 07777);
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return abandon(n < 0 ? errno : ENOSPC, true);
        done += n;
    }
    if (flush && ::fdatasync(fd) != 0)
        return abandon(errno, true);
    if (::close(fd) != 0)
        return abandon(errno, false);
    return 0;
}

// Puts the written part under its name; 0, or the system's error (and the part removed).
int putPart(const QByteArray& part, const QByteArray& target)
{
    struct stat old {};
    const bool replaces = ::stat(target.constData(), &old) == 0;
    if (const int err = renameOver(part, target, replaces ? &old : nullptr)) {
        ::unlink(part.constData());
        return err;
    }
    return 0;
}

// What a QSaveFile does, with the flush only when asked for (QSaveFile flushes at every commit):
// the bytes go into a new file beside the target, which is then renamed over it.
bool savePart(const QString& path, const QByteArray& data, bool flush, QString* error)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray part;
    if (int err = writePart(target, data, &part, flush); err || (err = putPart(part, target)))
        return fail(error, path, systemReason(err));
    return true;
}

bool isLink(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A fresh name beside `target` for the file that will replace it.
QByteArray partName(const QByteArray& target)
{
    return target + ".part" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
}

QString readFailure(const QString& path, const QString& reason) {
    return QStringLiteral("无法读取文件 %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

bool SaveWholeFile(const QString& path, const QByteArray& data, QString* error, WholeFileSync sync) {
    return save(path, data, false, sync, error);
}

bool SaveWholePrivateFile(const QString& path, const QByteArray& data, QString* error)
{
    return save(path, data, true, WholeFileSync::ToDisk, error);
}

bool EncodeWholeImage(const QImage& image, const char* format, int quality, QByteArray* out, QString* reason)
{
    out->clear();
    const QByteArray kind = QByteArray(format).toUpper();
    if ((kind == "JPG" || kind == "JPEG") && JpegWriterTakes(image)) {
        // The same bytes QImage's writer makes, in less time.
        QString why;
        if (EncodeJpegImage(image, quality, out, &why))
            return true;
        if (reason)
            *reason = QStringLiteral("图像无法编码为 %1: %2").arg(QString::fromLatin1(format), why);
        return false;
    }
    QBuffer buffer(out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.isNull() && image.save(&buffer, format, quality))
        return true;
    out->clear();
    if (reason)
        *reason = QStringLiteral("图像无法编码为 %1").arg(QString::fromLatin1(format));
    return false;
}

bool SaveWholeImage(const QString& path, const QImage& image, const char* format, int quality, QString* error,
                    WholeFileSync sync)
{
    QByteArray bytes;
    QString why;
    if (!EncodeWholeImage(image, format, quality, &bytes, &why))
        return fail(error, path, why);
    return save(path, bytes, false, sync, error);
}

PendingWholeFile::~PendingWholeFile()
{
    if (!m_part.isEmpty())
        ::unlink(m_part.constData());
}

PendingWholeFile::PendingWholeFile(PendingWholeFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_part(std::move(other.m_part))
{
    other.m_part.clear();
}

bool PendingWholeFile::Write(const QString& path, const QByteArray& data, QString* error)
{
    if (!m_part.isEmpty())
        ::unlink(m_part.constData());
    m_part.clear();
    m_path = path;
    QByteArray part;
    if (const int err = writePart(QFile::encodeName(path), data, &part, false))
        return fail(error, path, systemReason(err));
    m_part = part;
    return true;
}

bool PendingWholeFile::Put(QString* error)
{
    if (m_part.isEmpty())
        return fail(error, m_path, systemReason(ENOENT));
    const QByteArray part = std::exchange(m_part, QByteArray());
    if (const int err = putPart(part, QFile::encodeName(m_path)))
        return fail(error, m_path, systemReason(err));
    noteSaved(m_path);
    return true;
}

bool CopyWholeFile(const QString& from, const QString& to, QString* error)
{
    QFile in(from);
    if (in.open(QIODevice::ReadOnly)) {
        const QByteArray data = in.readAll();
        if (in.error() == QFileDevice::NoError)
            return SaveWholeFile(to, data, error);
    }
    if (error)
        *error = readFailure(from, in.errorString());
    return false;
}

FileStamp StampOfBytes(const QByteArray& content)
{
    return FileStamp{true, QCryptographicHash::hash(content, QCryptographicHash::Sha256)};
}

FileStamp StampOfFile(const QString& path, bool* readable)
{
    if (readable)
        *readable = true;
    QFile f(path);
    if (!f.exists())
        return FileStamp();
    if (!f.open(QIODevice::ReadOnly)) {
        if (readable)
            *readable = false;
        // Readable or not, it is there: never equal to "absent".
        return FileStamp{true, QByteArray()};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f) || f.error() != QFileDevice::NoError) {
        if (readable)
            *readable = false;
        return FileStamp{true, QByteArray()};
    }
    return FileStamp{true, hash.result()};
}

bool ReadWholeFile(const QString& path, QByteArray* data, FileStamp* stamp, QString* error)
{
    data->clear();
    *stamp = FileStamp();
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = readFailure(path, f.errorString());
        return false;
    }
    *data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = readFailure(path, f.errorString());
        data->clear();
        return false;
    }
    *stamp = StampOfBytes(*data);
    return true;
}

QString FileChangedElsewhereText(const QString& path)
{
    return QStringLiteral("文件 %1 在打开之后已被别处（另一窗口或另一诊室）修改，为了不覆盖那边的修改，"
                          "这次没有保存。请关闭后重新打开，再做修改。")
        .arg(QDir::toNativeSeparators(path));
}

bool SaveWholeFileIfUnchanged(const QString& path, const QByteArray& data, const FileStamp& loaded,
                              QString* error, FileStamp* saved, bool* changedElsewhere)
{
    if (changedElsewhere)
        *changedElsewhere = false;
    // The lock stands beside the file, so every room that reaches the file through the same folder
    // takes the same one; the check and the rename happen inside it.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(30 * 1000);
    if (!lock.tryLock(10 * 1000)) {
        const QString reason = lock.error() == QLockFile::LockFailedError
                                   ? QStringLiteral("文件正被别处保存")
                                   : QStringLiteral("无法建立锁文件 %1.lock").arg(QDir::toNativeSeparators(path));
        return fail(error, path, reason);
    }
    bool readable = true;
    const FileStamp now = StampOfFile(path, &readable);
    if (!readable) {
        if (error)
            *error = readFailure(path, QStringLiteral("无法读取当前内容，没有保存"));
        return false;
    }
    if (!(now == loaded)) {
        if (changedElsewhere)
            *changedElsewhere = true;
        if (error)
            *error = FileChangedElsewhereText(path);
        return false;
    }
    if (!SaveWholeFile(path, data, error))
        return false;
    if (saved)
        *saved = StampOfBytes(data);
    return true;
}
