// Reads a recording back to the end: whether it decodes, its frames and its length.
#pragma once

#include <QSize>
#include <QString>

namespace sdtest {

struct MediaInfo {
    bool ok = false;
    int frames = 0;
    double seconds = 0; // last frame's time stamp minus the first's, plus one frame
    QSize size;
    QString error;
};

MediaInfo ProbeRecording(const QString& path);

// The raw format the file's video decodes to as its decoder gives it ("I420" for 4:2:0, "Y444"
// for 4:4:4); empty when it does not decode.
QString DecodedVideoFormat(const QString& path);

// Seeks the paused file to seconds; the time stamp of the first frame shown there (-1 when the
// seek or the frame failed).
double FrameTimeAfterSeek(const QString& path, double seconds);

// A short clip of frames pictures of size from the test source, H.264 in Matroska.
bool WriteTestClip(const QString& path, int frames, const QSize& size);

} // namespace sdtest
