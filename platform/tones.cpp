/*
 * Turns tone steps into PCM samples and plays them, or a looped wav file, through the default
 * audio output. Callers reach a ToneSink through tones(), which gives the sink installed by
 * setTones() or else the built-in AudioTones. Playback goes on after the call returns, so the
 * objects it reads from are held as members rather than locals.
 */
#include "platform/tones.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <QtMath>
#include <memory>

namespace sd {

QByteArray TonePcm(const QList<Tone>& steps, int sampleRate) {
    QByteArray pcm;
    for (const Tone& t : steps) {
        // The product is taken in 64 bits so that long steps do not overflow it. 100 ms at 22050
        // Hz gives 2205 samples; a negative duration gives none.
        const int n = qMax(0, int(qint64(t.ms) * sampleRate / 1000));
        // At 22050 Hz this is 110 samples. The n / 2 bound keeps the two ramps of a short tone
        // from overlapping, and with n = 1 the fade is 0, so neither division below is reached.
        const int fade = qMin(n / 2, sampleRate / 200); // 5 ms
        const int start = pcm.size();
        pcm.resize(start + n * 2);
        auto* out = reinterpret_cast<qint16*>(pcm.data() + start);
        for (int i = 0; i < n; ++i) {
            double v = 0;
            // A pause still writes its n samples, all zero, which is what gives it its length.
            if (t.hz > 0) {
                double gain = 0.5;
                if (i < fade)
                    gain *= double(i) / fade;
                else if (i >= n - fade)
                    gain *= double(n - 1 - i) / fade;
                v = gain * qSin(2 * M_PI * t.hz * i / sampleRate);
            }
            // With a gain of at most 0.5 the peak is about 16383, well inside 16 bits.
            out[i] = qint16(v * 32767);
        }
    }
    return pcm;
}

namespace {

// The default audio output. Without one (a machine without sound) the desktop's bell stands in.
class AudioTones : public ToneSink {
public:
    void play(const QList<Tone>& steps) override {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        QAudioFormat format;
        format.setSampleRate(22050);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (device.isNull() || !device.isFormatSupported(format)) {
            // beep() needs the widget application; under a plain QCoreApplication the call stays
            // silent.
            if (qobject_cast<QApplication*>(QCoreApplication::instance()))
                QApplication::beep();
            return;
        }
        // The old sink still reads from the old buffer, so it must stop before the buffer is
        // replaced.
        if (m_sink)
            m_sink->stop();
        m_buffer = std::make_unique<QBuffer>();
        m_buffer->setData(TonePcm(steps, format.sampleRate()));
        m_buffer->open(QIODevice::ReadOnly);
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_sink->start(m_buffer.get());
    }

    bool playSound(const QString& wavFile, int ms) override {
        if (!QFileInfo(wavFile).isFile() || QMediaDevices::defaultAudioOutput().isNull())
            return false;
        // The application owns the effect, and the QPointer turns null when it is deleted.
        if (!m_effect)
            m_effect = new QSoundEffect(qApp);
        m_effect->stop();
        m_effect->setSource(QUrl::fromLocalFile(wavFile));
        m_effect->setLoopCount(QSoundEffect::Infinite);
        m_effect->play();
        QTimer::singleShot(ms, m_effect, [effect = QPointer<QSoundEffect>(m_effect)] {
            if (effect)
                effect->stop();
        });
        return true;
    }

private:
    std::unique_ptr<QBuffer> m_buffer;
    // Declared after m_buffer so that it is destroyed first, while the buffer it reads from still
    // exists.
    std::unique_ptr<QAudioSink> m_sink;
    QPointer<QSoundEffect> m_effect;
};

ToneSink* g_tones = nullptr;

} // namespace

ToneSink& tones() {
    static AudioTones audio;
    return g_tones ? *g_tones : audio;
}

// The pointer is kept as it is, so the sink must outlive its use here or be replaced with nullptr
// before it goes.
void setTones(ToneSink* sink) {
    g_tones = sink;
}

} // namespace sd
