// The fixed files of video capture below the program folder.
#pragma once

#include <QString>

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

// folder/stem + extension, or, when that file exists (a recording started within the same second),
// folder/stem_2 + extension, stem_3, ...: a new recording never takes an existing one's name.
QString FreeRecordingFile(const QString& folder, const QString& stem, const QString& extension);

// Copies from over to (replacing it); false when from is missing or the copy fails.
bool CopyFileOver(const QString& from, const QString& to);
