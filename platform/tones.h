// The speaker tones and the short sound files of the workstation. Tones are generated (a sine
// burst played through the default audio output), so no file has to exist for them; the sound files
// are played looped and stopped after a given time. Nothing here waits: a sequence of tones is one
// generated buffer, and a sound is stopped by a timer, so a foot switch can never re-enter a caller
// from inside a wait.
#pragma once

#include <QList>
#include <QString>

namespace sd {

// One step of a tone sequence; hz 0 is a pause.
struct Tone {
    int hz = 0;
    int ms = 0;
    bool operator==(const Tone&) const = default;
};

class ToneSink {
public:
    virtual ~ToneSink() = default;
    // Plays the steps one after another without blocking; a new sequence replaces one still playing.
    virtual void play(const QList<Tone>& steps) = 0;
    // Plays the wav file looped for ms milliseconds, without blocking. False (silence) when the file
    // cannot be played.
    virtual bool playSound(const QString& wavFile, int ms) = 0;
};

ToneSink& tones();
// Installs sink (not owned); nullptr restores the audio output.
void setTones(ToneSink* sink);

// The speaker tone of hz for ms milliseconds.
inline void Beep(int hz, int ms) {
    tones().play({{hz, ms}});
}

// 16-bit mono PCM of the steps at sampleRate, with a few milliseconds of fade at each edge so that a
// tone does not click.
QByteArray TonePcm(const QList<Tone>& steps, int sampleRate);

} // namespace sd
