#include "capture/capturefiles.h"

#include "core/daylog.h"
#include "core/paths.h"
#include "core/pubconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThreadPool>
#include <atomic>

// Found without regard to case, as the names were on Windows ("Demo.avi", "resource").
QString CaptureFiles::Resource(const QString& name) {
    return AppPath(QStringLiteral("resource/") + name);
}

QString CaptureFiles::DgcBatchStill(int n) {
    return AppPath(QStringLiteral("dgc133tmp/RGBCAPT%1.BMP").arg(n));
}

QString FreeFileName(const QString& folder, const QString& stem, const QString& extension) {
    const QDir dir(folder);
    QString file = dir.filePath(stem + extension);
    // Joined, never through .arg: a "%" in the stem (the type's prefix) would be taken for a marker.
    for (int n = 2; QFileInfo::exists(file); ++n)
        file = dir.filePath(stem + QLatin1Char('_') + QString::number(n) + extension);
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

bool SaveWorkBitmap(const QImage& frame, const QString& file, QString* error, WholeFileSync sync) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The bitmap encoder makes 24-bit files from 32-bit pictures itself; a 24-bit picture it would
    // first widen again.
    const QImage rgb32 =
        frame.isNull() || frame.format() == QImage::Format_RGB32 ? frame : frame.convertToFormat(QImage::Format_RGB32);
    return SaveWholeImage(file, rgb32, "BMP", -1, error, sync);
}

namespace {
// One thread: the writes keep their order.
QThreadPool& workFileWriter() {
    static SerialWorker pool;
    return pool;
}
QMutex g_heldLock;
QImage g_held; // the frame the work file is owed, until its write starts
// Set by a failed write, told (day log) by the next FinishStillWorkFile on the caller's thread.
std::atomic<bool> g_workFileFailed{false};

void writeWorkFile(const QImage& frame) {
    const QString file = CaptureFiles::StillWorkFile();
    // The save replaces the file in one rename; a short write leaves the old one, which goes too.
    if (!SaveWorkBitmap(frame, file, nullptr, WholeFileSync::Later)) {
        QFile::remove(file);
        g_workFileFailed = true;
    }
}

QImage takeHeld() {
    QMutexLocker lock(&g_heldLock);
    return std::exchange(g_held, QImage());
}
} // namespace

void HoldStillWorkFile(const QImage& frame) {
    QMutexLocker lock(&g_heldLock);
    g_held = frame;
}

void WriteHeldStillWorkFile() {
    const QImage frame = takeHeld();
    if (!frame.isNull())
        workFileWriter().start([frame] { writeWorkFile(frame); });
}

bool FinishStillWorkFile() {
    workFileWriter().waitForDone();
    const QImage frame = takeHeld();
    if (!frame.isNull())
        writeWorkFile(frame);
    if (!g_workFileFailed.exchange(false))
        return true;
    DayLogWrite(QStringLiteral("采集图像: 无法写出 ") + CaptureFiles::StillWorkFile());
    return false;
}
