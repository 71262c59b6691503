// Every picture file written through the whole-file helper is announced here, so each window that
// shows that file (the strip, the print tiles, the image print box, the viewers) shows what is on
// disk now, wherever the picture was saved from.
#pragma once

#include <QObject>
#include <QString>

class PictureFileNotices : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // path: the file's absolute, cleaned path. Always delivered on the application's thread, after
    // the code that saved the file has returned to the event loop.
    void saved(const QString& path);
};

// The one announcer; lives on the application's thread.
PictureFileNotices& PictureNotices();

// Announces that path (a picture file) was written. Safe from any thread; nothing happens without
// an application object.
void NotePictureFileSaved(const QString& path);

// Whether a file name is one of the picture kinds the program writes (jpg, jpeg, bmp, png).
bool IsPictureFileName(const QString& path);

// The form NotePictureFileSaved hands out, to compare a view's own path with.
QString PictureNoticePath(const QString& path);
