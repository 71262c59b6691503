#include "capture/capturefiles.h"

#include "core/paths.h"
#include "core/pubconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Found without regard to case, as the names were on Windows ("Demo.avi", "resource").
QString CaptureFiles::Resource(const QString& name) {
    return AppPath(QStringLiteral("resource/") + name);
}

QString CaptureFiles::DgcBatchStill(int n) {
    return AppPath(QStringLiteral("dgc133tmp/RGBCAPT%1.BMP").arg(n));
}

QString FreeRecordingFile(const QString& folder, const QString& stem, const QString& extension) {
    const QDir dir(folder);
    QString file = dir.filePath(stem + extension);
    for (int n = 2; QFileInfo::exists(file); ++n)
        file = dir.filePath(QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(extension));
    return file;
}

bool CopyFileOver(const QString& from, const QString& to) {
    if (!QFileInfo::exists(from))
        return false;
    QDir().mkpath(QFileInfo(to).absolutePath());
    // Copy beside the target first, so that a failed copy leaves no half-written file behind.
    const QString part = to + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(from, part))
        return false;
    QFile::remove(to);
    if (!QFile::rename(part, to)) {
        QFile::remove(part);
        return false;
    }
    return true;
}
