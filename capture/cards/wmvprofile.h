// The encoding profile of the DGC133 card's recorder ([wmv] prxfile): a profile file of the
// Windows Media format ("*.prx", XML, often UTF-16) of which the recorder takes the first video
// stream's size, frame rate and bit rate. A site brings its profile over from its old workstation.
#pragma once

#include <QByteArray>
#include <QString>

struct WmvProfile {
    QString name;               // the profile's name, when it has one
    int width = 0, height = 0;  // 0: the card's own size
    int fpsNum = 0, fpsDen = 1; // 0: the card's own rate
    int bitrate = 0;            // bits per second; 0: the recorder's default
};

// The profile in bytes; false with *error (the program's words) when it is no profile, holds no
// video stream, or asks for a frame rate or size no recorder takes (an odd side, a side over 8192
// pixels, more than 240 frames a second).
bool ParseWmvProfile(const QByteArray& bytes, WmvProfile* profile, QString* error);
// The profile file: a relative name lies in the program folder. An empty name is the recorder's
// default profile (the card's frames as they come, 25 frames a second, 4 Mbit/s). False with
// *error naming the file when it is missing, cannot be read or is no profile.
bool ReadWmvProfile(const QString& file, WmvProfile* profile, QString* error);
// The default profile, when [wmv] prxfile names none.
WmvProfile DefaultWmvProfile();
