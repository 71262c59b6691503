/*
 * Chooses the place and name of a recording, lists a folder's recordings, checks free disk space
 * and keeps a journal of recordings still being written. A path enters the journal through
 * NoteRecordingStarted and leaves through NoteRecordingEnded; what a crash or a failed write
 * leaves behind goes to RepairUnfinishedRecordings. A mutex guards the journal and an atomic holds
 * the space limit, so threads can share both.
 */
#include "capture/recordfiles.h"

#include "capture/capturefiles.h"
#include "capture/stillfiles.h"
#include "core/paths.h"
#include "core/pubconfig.h"
#include "core/wholefile.h"
#include "platform/gst/gstrepair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStorageInfo>
#include <algorithm>
#include <atomic>
#include <limits>

QString RecordingFolder(const QString& localRoot, const QString& studyFolder) {
    if (NativeRelative(studyFolder).isEmpty())
        return QString();
    return StudyFolderPath(localRoot, studyFolder);
}

QString RecordingExtensionForCard(int cardType) {
    switch (cardType) {
    case 0:
    case 4:
    case 5:
        return QStringLiteral(".wmv");
    case 1:
    case 3:
        return QStringLiteral(".avi");
    case 6:
        return QStringLiteral(".mp4");
    default:
        return QString();
    }
}

QString NewRecordingFile(const QString& folder, const QDateTime& start, const QString& extension) {
    return FreeFileName(folder, start.time().toString(QStringLiteral("hhmmss")), extension);
}

QString RecordingElapsedText(const QDateTime& start, const QDateTime& now) {
    // A clock set back gives 0. 3725 seconds become 1, 3725 / 60 % 60 = 2 and 5, so 01:02:05; the
    // width of 2 is a minimum, so 100 hours show as 100:00:00.
    const qint64 secs = qMax<qint64>(0, start.secsTo(now));
    return QStringLiteral("%1:%2:%3")
        .arg(secs / 3600, 2, 10, QLatin1Char('0'))
        .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

const QStringList& RecordingListExtensions() {
    static const QStringList exts = {QStringLiteral("avi"), QStringLiteral("wmv"), QStringLiteral("mp4"),
                                     QStringLiteral("mkv")};
    return exts;
}

QStringList ListRecordings(const QString& folder) {
    // QDir takes an empty path as the current directory, so without this check an empty result of
    // RecordingFolder would list unrelated files.
    if (folder.isEmpty())
        return {};
    QStringList out;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : entries)
        if (RecordingListExtensions().contains(fi.suffix().toLower()))
            out << fi.absoluteFilePath();
    return out;
}

QString RecordingFileFilter() {
    // The patterns repeat RecordingListExtensions by hand; an extension added there has to be
    // added here too.
    return QStringLiteral("录像文件 (*.avi *.wmv *.mp4 *.mkv);;*.wmv (*.wmv);;*.mp4 (*.mp4);;*.mkv (*.mkv);;"
                          "所有文件 (*)");
}

namespace {
std::atomic<qint64> g_minimumFree{qint64(256) * 1024 * 1024};
} // namespace

qint64 RecordingMinimumFreeBytes() {
    return g_minimumFree.load();
}

void SetRecordingMinimumFreeBytes(qint64 bytes) {
    g_minimumFree = bytes;
}

QString RecordingSpaceShortage(const QString& folder) {
    QString dir = folder;
    // The folder may not exist yet, so this climbs to the nearest directory that does. It ends at
    // the root, whose absolutePath is itself.
    while (!dir.isEmpty() && !QFileInfo(dir).isDir() && QFileInfo(dir).absolutePath() != dir)
        dir = QFileInfo(dir).absolutePath();
    const QStorageInfo disk(dir);
    if (!disk.isValid() || !disk.isReady())
        return QString();
    const qint64 free = disk.bytesAvailable();
    // A negative value means the space is unknown, which does not block a recording. With the
    // default of 256 MB, exactly 256 MB free is enough.
    if (free < 0 || free >= RecordingMinimumFreeBytes())
        return QString();
    return QStringLiteral("磁盘剩余空间不足（剩余 %1 MB，录像至少需要 %2 MB）: %3")
        .arg(free / (1024 * 1024))
        .arg(RecordingMinimumFreeBytes() / (1024 * 1024))
        .arg(QDir::toNativeSeparators(disk.rootPath()));
}

namespace {

QMutex g_journalLock;

QString journalFile() {
    return AppDir() + QStringLiteral("/resource/recordings.open");
}

QStringList readJournal() {
    QFile f(journalFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            files << QString::fromUtf8(line.trimmed());
    return files;
}

void writeJournal(const QStringList& files) {
    QString error;
    // An empty list is stored as no file at all, which readJournal reads back as an empty list.
    if (files.isEmpty()) {
        QFile::remove(journalFile());
        return;
    }
    QDir().mkpath(QFileInfo(journalFile()).absolutePath());
    if (!SaveWholeFile(journalFile(), (files.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), &error))
        qWarning("%s", qPrintable(error));
}

} // namespace

void NoteRecordingStarted(const QString& file) {
    // The lock spans reading and writing, or two threads could each write back a list lacking the
    // other's entry.
    QMutexLocker lock(&g_journalLock);
    QStringList files = readJournal();
    if (!files.contains(file)) {
        files << file;
        writeJournal(files);
    }
}

void NoteRecordingEnded(const QString& file) {
    QMutexLocker lock(&g_journalLock);
    QStringList files = readJournal();
    if (files.removeAll(file) > 0)
        writeJournal(files);
}

// Takes no lock itself: the functions it calls lock g_journalLock, and a QMutex is not recursive,
// so holding it here would deadlock.
void NoteRecordingUnfinished(const QString& file) {
    // Only a file can be mended (a device such as /dev/full is not one).
    if (!QFileInfo(file).isFile())
        return NoteRecordingEnded(file);
    NoteRecordingStarted(file);
}

QStringList UnfinishedRecordings() {
    QMutexLocker lock(&g_journalLock);
    return readJournal();
}

QStringList RepairUnfinishedRecordings() {
    QStringList outcome;
    // UnfinishedRecordings returns a copy and drops the lock, so a long repair does not hold up a
    // recording noting its start, and NoteRecordingEnded can change the journal inside the loop.
    for (const QString& file : UnfinishedRecordings()) {
        const QFileInfo fi(file);
        // The room needed is the file's size plus the minimum: 700 MB and 256 MB make 956 MB. The
        // std::min keeps the sum from overflowing when a huge minimum is set.
        if (!fi.isFile() || fi.size() == 0) {
            outcome << QStringLiteral("未完成的录像不存在或为空: ") + file;
        } else if (const qint64 free = QStorageInfo(fi.absolutePath()).bytesAvailable(),
                   needed = fi.size() + std::min(RecordingMinimumFreeBytes(),
                                                 std::numeric_limits<qint64>::max() - fi.size());
                   free >= 0 && free < needed) {
            // The mended copy is written beside the original and must leave a recording its room:
            // on a disk still that full the file waits for a start with space.
            outcome << QStringLiteral("未完成的录像暂不修复, 磁盘剩余空间不足 (剩余 %1 MB, 需要 %2 MB): %3")
                           .arg(free / (1024 * 1024))
                           .arg(needed / (1024 * 1024))
                           .arg(file);
            continue;
        } else {
            const sd::RepairResult r = sd::RepairRecording(file);
            outcome << (r.ok ? QStringLiteral("未完成的录像已修复 (%1 秒): %2").arg(r.seconds, 0, 'f', 1).arg(file)
                             : QStringLiteral("未完成的录像未能修复: ") + r.error);
        }
        // Reached after a failed repair too, so such a file is not tried again at the next start.
        NoteRecordingEnded(file);
    }
    return outcome;
}
