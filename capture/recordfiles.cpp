#include "capture/recordfiles.h"

#include "capture/capturefiles.h"
#include "capture/stillfiles.h"
#include "core/paths.h"

#include <QDir>
#include <QFileInfo>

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
    return QStringLiteral("录像文件 (*.avi *.wmv *.mp4 *.mkv);;*.wmv (*.wmv);;*.mp4 (*.mp4);;*.mkv (*.mkv);;"
                          "所有文件 (*)");
}

QString PlaybackStillFile(const QString& folder, const QString& prefix, const QDateTime& now) {
    return FreeFileName(folder, prefix.trimmed() + StillTimeStamp(now), QStringLiteral(".jpg"));
}
