#include "capture/capturefiles.h"

#include "shell/pubconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString CaptureFiles::Resource(const QString& name) { return AppDir() + QStringLiteral("/resource/") + name; }

QString CaptureFiles::DgcBatchStill(int n) {
    return AppDir() + QStringLiteral("/dgc133tmp/RGBCAPT%1.BMP").arg(n);
}

QString CaptureFiles::DgcBatchFile() { return AppDir() + QStringLiteral("/cap"); }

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
