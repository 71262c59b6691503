#include "core/picturenotice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

PictureFileNotices& PictureNotices() {
    // Made by the first view or the first notice, both on the application's thread; kept for the
    // program's life, as views may still disconnect from it while the program ends.
    static PictureFileNotices* notices = new PictureFileNotices;
    return *notices;
}

bool IsPictureFileName(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("bmp") ||
           suffix == QLatin1String("png");
}

QString PictureNoticePath(const QString& path) {
    if (path.isEmpty())
        return QString();
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void NotePictureFileSaved(const QString& path) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || path.isEmpty())
        return;
    // Queued even on the application's thread: the saver finishes what it does with its own views
    // (a tile told where its picture now lives) before any view looks at the file.
    QMetaObject::invokeMethod(
        app, [p = PictureNoticePath(path)] { Q_EMIT PictureNotices().saved(p); }, Qt::QueuedConnection);
}
