#include "operations.h"

#include "filetools.h"
#include "fsutil.h"
#include "syncrecord.h"
#include "transfer/common/formname.h"
#include "zulog.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int TimeoutMs(const FerrylinkSettings& cfg) {
    return cfg.TimeoutSeconds * 1000;
}

QString StatusError(int status) {
    return QStringLiteral("HTTP status %1").arg(status);
}

// Upload and delete: send, then log status, header and body; a status outside 2xx adds an ERROR line.
// True when the service answered with 2xx.
bool SendAndLog(const FerrylinkSettings& cfg, bool built, FileRequest request, const QString& buildError) {
    if (!built) {
        zulog::Error(buildError);
        return false;
    }
    HttpExchange x(std::move(request), TimeoutMs(cfg));
    if (!x.Send()) {
        zulog::Error(x.error());
        return false;
    }
    QString readError;
    const QByteArray body = x.ReadAll(&readError);
    if (!readError.isEmpty())
        zulog::Error(readError);
    const int status = x.status();
    const QString header = x.HeaderDump();
    x.Close();
    zulog::Info(QString::number(status));
    zulog::Info(header);
    zulog::Info(QString::fromUtf8(body));
    if (status < 200 || status > 299) {
        zulog::Error(StatusError(status));
        return false;
    }
    return true;
}

// After an upload the service holds the files as they were read: each is noted beside its folder as
// what this room last had of the service's copy, so a later download may replace it while it stays
// so, and keeps it once it is edited here.
void NoteUploaded(const QList<QPair<QString, LocalFileState>>& sources) {
    QMap<QString, QMap<QString, SyncedFile>> byFolder;
    for (const auto& [path, state] : sources) {
        const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
        const QString name = path.mid(cut + 1);
        if (cut < 0 || name != BaseName(path)) // the service files it under another name
            continue;
        byFolder[path.left(cut)].insert(name, SyncedFile{state, std::nullopt});
    }
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it) {
        QString error;
        if (!SyncRecord::Update(it.key(), it.value(), &error))
            zulog::Error(QStringLiteral("无法记下上传的文件:") + error);
    }
}

bool MakeTempDir(QString& dir, QString* error) {
    const QString base = QDir::tempPath() + QStringLiteral("/zuFileDown");
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const QString candidate = base + QString::number(QRandomGenerator::global()->generate());
        if (::mkdir(QFile::encodeName(candidate).constData(), 0700) == 0) {
            dir = candidate;
            return true;
        }
        if (errno != EEXIST) {
            *error = fsutil::ErrnoText("mkdir", candidate, errno);
            return false;
        }
    }
    *error = fsutil::ErrnoText("mkdir", base, EEXIST);
    return false;
}

// The temporary folder of one download, removed with everything in it at the end.
struct TempFolder {
    QString path;
    ~TempFolder() {
        if (!path.isEmpty())
            QDir(path).removeRecursively();
    }
};

} // namespace

void go_upLoadFile(const FerrylinkSettings& cfg, const FerrylinkOptions& opt) {
    if (!IsSafeSubPath(opt.subpath)) {
        zulog::Error(QStringLiteral("非法的上传目录:") + opt.subpath);
        return;
    }
    FileRequest request;
    QString error;
    const bool built = FilesUploadRequestEx(cfg.ApiAddress + ServicePaths::Upload, {{"subPath", opt.subpath}},
                                            QStringLiteral("files"), opt.ufiles, request, &error);
    const auto sources = request.sources;
    if (SendAndLog(cfg, built, std::move(request), error))
        NoteUploaded(sources);
}

void go_deleteFile(const FerrylinkSettings& cfg, const FerrylinkOptions& opt) {
    if (!IsSafeSubPath(opt.subpath)) {
        zulog::Error(QStringLiteral("非法的删除目录:") + opt.subpath);
        return;
    }
    FileRequest request;
    QString error;
    const bool built = FilesDeleteFile(cfg.ApiAddress + ServicePaths::Delete,
                                       {{"subPath", opt.subpath}, {"fileName", opt.ufiles}}, request, &error);
    SendAndLog(cfg, built, std::move(request), error);
}

QString DownloadTarget(const QString& localRootDir, const QString& subPath) {
    return localRootDir + QLatin1Char('/') + QString(subPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool IsSafeSubPath(const QString& subPath) {
    const QString s = QString(subPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (s.size() >= 2 && s.at(1) == QLatin1Char(':') && s.at(0).isLetter() && s.at(0).unicode() < 128)
        return false;
    return !s.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

void go_downLoadDir(const FerrylinkSettings& cfg, const FerrylinkOptions& opt) {
    if (!IsSafeSubPath(opt.subpath)) {
        zulog::Error(QStringLiteral("非法的下载目录:") + opt.subpath);
        return;
    }
    // What this room had of the folder before the service was asked: a file edited here while the
    // archive is on its way is not the copy this room last had, and stays.
    const QString target = DownloadTarget(cfg.LocalRootDir, opt.subpath);
    const SyncRecord known = SyncRecord::Load(target);
    FileRequest request;
    QString error;
    if (!FilesDownDir(cfg.ApiAddress + ServicePaths::Download, {{"subPath", opt.subpath}}, request, &error)) {
        zulog::Error(error);
        return;
    }
    HttpExchange x(std::move(request), TimeoutMs(cfg));
    if (!x.Send()) {
        zulog::Error(x.error());
        return;
    }
    if (x.status() != 200) {
        QString readError;
        const QByteArray body = x.ReadAll(&readError, 2000);
        zulog::Error(StatusError(x.status()) +
                     (body.isEmpty() ? QString() : QStringLiteral(" ") + QString::fromUtf8(body)));
        return;
    }

    // An archive the limit or the disk cannot take is not fetched at all.
    const QByteArray lengthText = x.Header("Content-Length");
    bool lengthKnown = false;
    const qint64 length = lengthText.toLongLong(&lengthKnown);
    if (lengthKnown) {
        const qint64 free = fsutil::FreeBytes(QDir::tempPath());
        QString refusal;
        if (length > cfg.MaxUnpackBytes)
            refusal = QStringLiteral("压缩包 %1 字节, 超过上限 %2 字节").arg(length).arg(cfg.MaxUnpackBytes);
        else if (free >= 0 && length > free - cfg.ReserveBytes)
            refusal = QStringLiteral("压缩包 %1 字节, 临时目录所在磁盘只剩 %2 字节 (须留 %3 字节)")
                          .arg(length)
                          .arg(free)
                          .arg(cfg.ReserveBytes);
        if (!refusal.isEmpty()) {
            zulog::Error(QStringLiteral("下载被拒绝:") + refusal);
            return;
        }
    }

    QString zipName;
    const QByteArray disposition = x.Header("Content-Disposition");
    if (!disposition.isEmpty()) {
        QString mediaType;
        QMap<QString, QString> params;
        if (!ParseMediaType(disposition, mediaType, params, &error)) {
            zulog::Debug(QStringLiteral("http request error,") + error);
            return;
        }
        if (!params.contains(QStringLiteral("filename"))) {
            zulog::Debug(QStringLiteral("filename parameter not exist"));
            return;
        }
        zipName = BaseName(params.value(QStringLiteral("filename")));
        if (zipName == QLatin1String(".") || zipName == QLatin1String(".."))
            zipName.clear(); // no usable name: the archive cannot be stored, as without the header
    }

    TempFolder tmp;
    if (!MakeTempDir(tmp.path, &error)) {
        zulog::Error(QStringLiteral("Cannot create temporary file ") + error);
        return;
    }
    zulog::Info(QStringLiteral("tmpDir name:%1").arg(tmp.path));
    CreateDistDir(tmp.path);
    const QString tmpZipFn = tmp.path + QLatin1Char('/') + zipName;
    zulog::Info(QStringLiteral("tmpZipFn:%1").arg(tmpZipFn));

    // The archive goes to disk as it arrives. A file that cannot be created is found out when it is
    // opened for unpacking; a failed write (a full disk, a file-size limit) stops the reading and
    // ends the operation here, and the temporary folder goes with what it holds.
    const int fd = ::open(QFile::encodeName(tmpZipFn).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                          fsutil::Modes::File);
    QString writeError;
    QString readError;
    qint64 received = 0;
    x.ReadBody(
        [&](const char* data, qsizetype size) {
            if (fd < 0)
                return false; // nothing to keep it in: the unpacking names the archive it cannot open
            received += size;
            if (received > cfg.MaxUnpackBytes) {
                writeError = QStringLiteral("压缩包超过上限 %1 字节, 已停止").arg(cfg.MaxUnpackBytes);
                return false;
            }
            if (!fsutil::WriteAll(fd, data, size)) {
                writeError = fsutil::ErrnoText("write", tmpZipFn, errno);
                return false;
            }
            return true;
        },
        &readError);
    if (fd >= 0 && ::close(fd) != 0 && writeError.isEmpty())
        writeError = fsutil::ErrnoText("write", tmpZipFn, errno);
    x.Close();
    if (!readError.isEmpty() || !writeError.isEmpty()) {
        zulog::Error(QStringLiteral("下载失败:") + (writeError.isEmpty() ? readError : writeError));
        return;
    }

    zulog::Info(QStringLiteral("解压目录:%1").arg(target));
    CreateDistDir(target);
    const UnpackResult unpacked =
        DeCompress(tmpZipFn, target + QLatin1Char('/'), {cfg.MaxUnpackBytes, cfg.ReserveBytes}, known);
    QFile::remove(tmpZipFn);
    if (!unpacked.refused.isEmpty())
        zulog::Error(QStringLiteral("解压被拒绝:") + unpacked.refused);
    // Every entry that failed, once the others are in place.
    for (const UnpackFailure& f : unpacked.failures)
        zulog::Error(QStringLiteral("解压失败:%1:%2").arg(formname::Visible(f.entry), f.error));
    if (unpacked.ok())
        zulog::Info(QStringLiteral("下载并解压完成:%1").arg(target));
}
