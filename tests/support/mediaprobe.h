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

} // namespace sdtest
