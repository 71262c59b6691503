// The fixed files of video capture below the program folder.
#pragma once

#include "core/wholefile.h"

#include <QImage>
#include <QString>
#include <QThreadPool>

struct CaptureFiles {
    static QString Resource(const QString& name); // AppDir/resource/<name>
    static QString StillWorkFile() { return Resource(QStringLiteral("temp.bmp")); }
    static QString DemoLive() { return Resource(QStringLiteral("demo.bmp")); }
    static QString DemoStill() { return Resource(QStringLiteral("demox.bmp")); }
    static QString DemoRecording() { return Resource(QStringLiteral("Demo.avi")); }
    static QString NoPicture576() { return Resource(QStringLiteral("768576tmp.bmp")); }
    static QString NoPicture1080() { return Resource(QStringLiteral("1080ptmp.bmp")); }
    static QString DgcCallbackFile() { return Resource(QStringLiteral("temp1.bmp")); }
    static QString DgcBatchStill(int n); // dgc133tmp/RGBCAPT<n>.BMP
};

// A pool whose jobs run one after the other on one thread, kept for the program's life.
class SerialWorker : public QThreadPool {
public:
    SerialWorker() {
        setMaxThreadCount(1);
        setExpiryTimeout(-1);
    }
};

// folder/stem + extension, or, when that file exists (a recording or still of the same second),
// folder/stem_2 + extension, stem_3, ...: a new file never takes an existing one's name.
QString FreeFileName(const QString& folder, const QString& stem, const QString& extension);

// Copies from over to (replacing it); false when from is missing or the copy fails.
bool CopyFileOver(const QString& from, const QString& to);

// Writes frame as a 24-bit bitmap, the work file's format, whole or not at all (a short write fails
// and leaves the old file); the still path passes WholeFileSync::Later.
bool SaveWorkBitmap(const QImage& frame, const QString& file, QString* error = nullptr,
                    WholeFileSync sync = WholeFileSync::ToDisk);

// The still work file of a card that hands the still over in memory: the still is made from the
// frame at once, and the file follows for the readers of the work file (the crop editor, the
// recording form), written off the user-interface thread once the still is done, so the two never
// compete. Each write replaces the file in one rename, so a reader finds the previous frame or the
// new one, never part of one; a write that fails removes the file, so an earlier frame is not taken
// for this one.
// Holds frame as the work file's next content.
void HoldStillWorkFile(const QImage& frame);
// Starts writing the held frame off this thread (nothing when none is held).
void WriteHeldStillWorkFile();
// Makes the work file current: waits for a write under way, or writes a held frame here. False
// when that write failed. Everything that writes or reads the work file itself calls this first.
bool FinishStillWorkFile();
