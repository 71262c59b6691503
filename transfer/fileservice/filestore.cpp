#include "filestore.h"

#include "zipwriter.h"

#include "transfer/common/formname.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace fileservice {

namespace {

StoreResult Refused(int status, const QString& message) {
    return {status, message};
}

bool hasControl(const QString& s) {
    return formname::HasControl(s);
}

// A name fit for the Content-Disposition header without quoting rules of its own.
QString ArchiveName(const QString& relativeFolder) {
    const QString last = relativeFolder.section(QLatin1Char('/'), -1);
    for (QChar c : last)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_') &&
            c != QLatin1Char('.'))
            return QStringLiteral("folder.zip");
    return last + QStringLiteral(".zip");
}

// Where an upload is written before it takes its name: short, so that a name as long as the folder
// allows still has room for the temporary one, and hidden from the folder's download.
const QString kPartPrefix = QStringLiteral(".fsupload-");

// Writes content to folder/name whole: into a temporary file beside it, flushed, then renamed over
// the name. Readers and a second upload of the same name see the old file or the new one, never a
// part; a failure leaves no temporary file behind.
bool SaveWhole(const QString& folder, const QString& name, const QByteArray& content, QString* error) {
    QTemporaryFile part(folder + QLatin1Char('/') + kPartPrefix + QStringLiteral("XXXXXX"));
    part.setAutoRemove(true);
    if (!part.open() || part.write(content) != content.size() || !part.flush() ||
        ::fsync(part.handle()) != 0) {
        *error = part.errorString();
        return false;
    }
    part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    const QByteArray to = QFile::encodeName(folder + QLatin1Char('/') + name);
    if (::rename(QFile::encodeName(part.fileName()).constData(), to.constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    part.setAutoRemove(false); // it is the file now
    return true;
}

} // namespace

FileStore::FileStore(const QString& root)
    : m_root(QDir(root).absolutePath()), m_canonicalRoot(QFileInfo(m_root).canonicalFilePath()) {
    if (m_canonicalRoot.isEmpty())
        m_canonicalRoot = m_root;
}

bool FileStore::RelativeFolder(const QString& subPath, QString* relative, QString* error) {
    const QString s = QString(subPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool drive =
        s.size() >= 2 && s.at(1) == QLatin1Char(':') && s.at(0).unicode() < 128 && s.at(0).isLetter();
    const QStringList pieces = s.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (drive || hasControl(s) || pieces.contains(QStringLiteral(".."))) {
        *error = QStringLiteral("非法路径: ") + subPath;
        return false;
    }
    QStringList parts;
    for (const QString& p : pieces)
        if (p != QLatin1String("."))
            parts << p;
    if (parts.isEmpty()) {
        *error = QStringLiteral("缺少目录 subPath");
        return false;
    }
    *relative = parts.join(QLatin1Char('/'));
    return true;
}

QString FileStore::BaseName(const QString& name) {
    const qsizetype cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString base = name.mid(cut + 1);
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..") || hasControl(base))
        return {};
    return base;
}

bool FileStore::IsExaminationFolder(const QString& subPath) {
    if (hasControl(subPath))
        return false;
    const QStringList p = QString(subPath)
                              .replace(QLatin1Char('\\'), QLatin1Char('/'))
                              .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (p.size() < 4)
        return false;
    const int widths[] = {4, 2, 2};
    for (int i = 0; i < 3; ++i) {
        if (p[i].size() != widths[i])
            return false;
        for (QChar c : p[i])
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
    }
    for (int i = 3; i < p.size(); ++i)
        if (p[i].trimmed().isEmpty() || p[i] == QLatin1String(".") || p[i] == QLatin1String(".."))
            return false;
    return true;
}

bool FileStore::DecodeFileName(const QByteArray& raw, QString* name) {
    return formname::Decode(raw, name);
}

QString FileStore::LogText(const QString& text) {
    return formname::Visible(text);
}

// True when path, or the nearest of its parents that exists, lies below the root once symbolic
// links are resolved: a link inside the root must not lead a write out of it.
bool FileStore::insideRoot(const QString& path) const {
    QString p = path;
    while (!QFileInfo::exists(p)) {
        const QString up = QFileInfo(p).path();
        if (up == p)
            return false;
        p = up;
    }
    const QString c = QFileInfo(p).canonicalFilePath();
    return c == m_canonicalRoot || c.startsWith(m_canonicalRoot + QLatin1Char('/'));
}

bool FileStore::folderFor(const QString& subPath, QString* folder, StoreResult* refusal) const {
    QString rel, error;
    if (!RelativeFolder(subPath, &rel, &error)) {
        *refusal = Refused(400, error);
        return false;
    }
    *folder = m_root + QLatin1Char('/') + rel;
    if (!insideRoot(*folder)) {
        *refusal = Refused(400, QStringLiteral("非法路径: ") + subPath);
        return false;
    }
    return true;
}

StoreResult FileStore::Upload(const QString& subPath, const QList<UploadedFile>& files) const {
    StoreResult r;
    QString folder;
    if (!folderFor(subPath, &folder, &r))
        return r;
    if (files.isEmpty())
        return Refused(400, QStringLiteral("没有文件: ") + subPath);
    // Every name is checked before anything is written.
    QStringList names;
    for (const UploadedFile& f : files) {
        const QString base = BaseName(f.name);
        if (base.isEmpty())
            return Refused(400, QStringLiteral("非法文件名: ") + f.name);
        if (QFileInfo(folder + QLatin1Char('/') + base).isSymLink())
            return Refused(400, QStringLiteral("非法路径: ") + base);
        names << base;
    }
    if (!QDir().mkpath(folder) || !insideRoot(folder))
        return Refused(500, QStringLiteral("无法创建目录: ") + subPath);
    for (int i = 0; i < files.size(); ++i) {
        QString error;
        if (!SaveWhole(folder, names[i], files[i].content, &error))
            return Refused(500, QStringLiteral("写入失败: %1: %2").arg(names[i], error));
    }
    return {200, QStringLiteral("已保存 %1: %2").arg(subPath, names.join(QLatin1Char(',')))};
}

StoreResult FileStore::Delete(const QString& subPath, const QString& fileName) const {
    StoreResult r;
    QString folder;
    if (!folderFor(subPath, &folder, &r))
        return r;
    // Only a file of one examination's folder: never one of the root or of a folder above.
    if (!IsExaminationFolder(subPath))
        return Refused(400, QStringLiteral("不是检查目录: ") + subPath);
    const QString base = BaseName(fileName);
    if (base.isEmpty())
        return Refused(400, QStringLiteral("非法文件名: ") + fileName);
    const QFileInfo target(folder + QLatin1Char('/') + base);
    if (!target.exists() && !target.isSymLink())
        return Refused(404, QStringLiteral("文件不存在: %1 %2").arg(subPath, base));
    if (target.isDir())
        return Refused(400, QStringLiteral("不是文件: %1 %2").arg(subPath, base));
    if (!QFile::remove(target.filePath()))
        return Refused(500, QStringLiteral("删除失败: %1 %2").arg(subPath, base));
    return {200, QStringLiteral("已删除 %1: %2").arg(subPath, base)};
}

StoreResult FileStore::Download(const QString& subPath, const QString& archivePath, QString* zipName) const {
    StoreResult r;
    QString folder;
    if (!folderFor(subPath, &folder, &r))
        return r;
    if (!QFileInfo(folder).isDir())
        return Refused(404, QStringLiteral("目录不存在: ") + subPath);
    // Files only: an unpacker that meets a folder entry stops there. Links are not followed.
    QList<ZipItem> items;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().startsWith(kPartPrefix))
            continue; // an upload under way
        items.append({QDir(folder).relativeFilePath(path).toUtf8(), {}, path});
    }
    std::sort(items.begin(), items.end(), [](const ZipItem& a, const ZipItem& b) { return a.name < b.name; });
    QString error;
    if (!WriteZip(archivePath, items, &error))
        return Refused(500, QStringLiteral("打包失败: %1: %2").arg(subPath, error));
    *zipName = ArchiveName(QDir(m_root).relativeFilePath(folder));
    return {200, QStringLiteral("已打包 %1: %2 个文件").arg(subPath).arg(items.size())};
}

} // namespace fileservice
