/*
 * Runs one grabber with a test pattern and shows it in up to two windows, the host's panel and a
 * full-screen one. Both windows read from the grabber, so it must outlive them. They are held in
 * QPointers, which become null when Qt deletes a window along with its parent.
 */
#include "platform/simcard/simboard.h"

#include "platform/gst/videosurface.h"

#include <QFile>
#include <QMutex>
#include <QTextStream>

namespace simcard {

void LogCall(const char* name, const QString& args) {
    static QMutex lock;
    const QString path = qEnvironmentVariable("SCOPEDESK_SIMCARD_LOG");
    if (path.isEmpty())
        return;
    // Serialises writers, since calls may come from several threads.
    QMutexLocker l(&lock);
    QFile f(path);
    if (f.open(QIODevice::Append | QIODevice::Text))
        f.write(QStringLiteral("%1(%2)\n").arg(QLatin1String(name), args).toUtf8());
}

bool BoardAbsent() {
    return qEnvironmentVariable("SCOPEDESK_SIMCARD_ABSENT") == QLatin1String("1");
}

QString Win(const void* window) {
    return window ? QStringLiteral("window") : QStringLiteral("0");
}
QString Str(const char* text) {
    return text ? QString::fromUtf8(text) : QStringLiteral("null");
}

SimBoard::SimBoard(QString cardName, QSize size, int fps)
    : m_card(std::move(cardName)), m_size(size), m_fps(fps) {}

SimBoard::~SimBoard() {
    // The windows go first because they hold a pointer to the grabber.
    delete m_fullScreen.data();
    delete m_surface.data();
    m_grabber.stop();
}

bool SimBoard::start() {
    if (m_grabber.isRunning())
        return true;
    sd::GrabberSource src;
    src.testPattern = QStringLiteral("ball");
    src.width = m_size.width();
    src.height = m_size.height();
    src.fps = m_fps;
    src.mark = QStringLiteral("模拟 ") + m_card;
    return m_grabber.start(src);
}

void SimBoard::stop() {
    closeFullScreen();
    m_grabber.stop();
    if (m_surface)
        m_surface->update();
}

void SimBoard::setSize(QSize size) {
    if (size == m_size || size.isEmpty())
        return;
    m_size = size;
    // A running source takes the new size only through a restart, which is not done during a
    // recording.
    if (m_grabber.isRunning() && !m_grabber.isRecording()) {
        m_grabber.stop();
        start();
    }
}

void SimBoard::showIn(void* window) {
    auto* parent = static_cast<QWidget*>(window);
    // Repeated calls with the same window keep the existing surface.
    if (m_surface && m_surface->parentWidget() == parent)
        return;
    delete m_surface.data();
    if (!parent)
        return;
    auto* s = new sd::VideoSurface(&m_grabber, parent);
    s->setObjectName(QStringLiteral("SimCardDisplay"));
    s->show();
    m_surface = s;
}

void SimBoard::fullScreen() {
    if (m_fullScreen) {
        m_fullScreen->raise();
        m_fullScreen->activateWindow();
        return;
    }
    m_fullScreen = sd::ShowFullScreenVideo(&m_grabber, m_surface);
}

void SimBoard::closeFullScreen() {
    if (m_fullScreen)
        m_fullScreen->close();
}

bool SimBoard::saveBmp(const QString& file) {
    if (!m_grabber.isRunning() || !m_grabber.waitForRecentFrame())
        return false;
    return sd::SaveBitmap24(m_grabber.latestFrame().image, file);
}

bool SimBoard::startRecording(const QString& file) {
    return m_grabber.startRecording(file);
}
bool SimBoard::stopRecording() {
    // The wait is skipped when stopping fails.
    return m_grabber.stopRecording() && m_grabber.waitForRecordingsFinished(8000);
}

} // namespace simcard
