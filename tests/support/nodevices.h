// Every test program starts with the machine's devices out of reach: no serial port is listed or
// opened and tones are silent, so a test passes whatever another program on this machine holds.
#pragma once

#include "platform/tones.h"

#include <QFileInfo>
#include <QList>
#include <QStringList>

namespace sdtest {

// Puts the foot switches back on the inert ports every test program starts with (after a test
// installed its own).
void UseNoDevices();

// The speaker and the sound files, as heard; the sink before it comes back when it goes.
class HeardTones : public sd::ToneSink {
public:
    HeardTones() : m_before(&sd::tones()) { sd::setTones(this); }
    ~HeardTones() override { sd::setTones(m_before); }
    void play(const QList<sd::Tone>& steps) override { tones << steps; }
    bool playSound(const QString& wav, int ms) override {
        sounds << QStringLiteral("%1 %2").arg(QFileInfo(wav).fileName()).arg(ms);
        return true;
    }
    QList<QList<sd::Tone>> tones;
    QStringList sounds;

private:
    sd::ToneSink* m_before;
};

} // namespace sdtest
