#include "capture/stillservice.h"

#include "capture/backend.h"
#include "capture/capturefiles.h"
#include "capture/stillfiles.h"
#include "core/capturepatient.h"
#include "core/daylog.h"
#include "core/paths.h"
#include "core/routines.h"
#include "platform/seams.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <memory>

StillService::StillService(StillHost& host, QObject* parent) : QObject(parent), m_host(host) {}

void StillService::setGrab(std::function<bool()> grab, int settleMs) {
    m_grab = std::move(grab);
    m_settleMs = std::max(0, settleMs);
}

void StillService::useBackEnd(CaptureBackEnd* backEnd) {
    if (!backEnd) {
        setGrab(nullptr, 0);
        return;
    }
    setGrab([backEnd] { return backEnd->GrabStill(); }, 0);
}

void StillService::Trigger() {
    if (m_busy) {
        emit finished(Outcome::Refused);
        return;
    }
    const TcurrentCapPatientInfo& cap = CurrentCapPatient();
    // Without a capture patient no still is filed anywhere, also when the record shown has no
    // number either: it would land in the image root, belonging to no examination.
    if (cap.IsEmpty()) {
        const QString text = QStringLiteral("当前无正在采集的状态记录，放弃采图");
        m_host.Tone(2100, 2000);
        DayLogWrite(text);
        sd::ShowMessage(text);
        emit finished(Outcome::NoCapturePatient);
        return;
    }
    if (m_host.ShownArchiveNo().trimmed() != cap.archiveNo.trimmed()) {
        CaptureToCapturePatient(cap.imageFolder);
        return;
    }
    if (m_host.QuitConfirmed()) {
        emit finished(Outcome::Quitting);
        return;
    }
    grabThen(&StillService::saveForStrip);
}

void StillService::CaptureToCapturePatient(const QString& folder) {
    if (m_busy) {
        emit finished(Outcome::Refused);
        return;
    }
    m_otherFolder = folder;
    grabThen(&StillService::saveForCapturePatient);
}

void StillService::grabThen(void (StillService::*next)()) {
    m_busy = true;
    bool ok = false;
    try {
        ok = m_grab && m_grab();
    } catch (const std::exception& e) {
        DayLogWrite(QStringLiteral("采集图像失败: ") + QString::fromUtf8(e.what()));
    }
    if (!ok) {
        finish(Outcome::GrabFailed);
        return;
    }
    if (m_settleMs == 0) {
        (this->*next)();
        return;
    }
    m_state = State::Settling;
    QTimer::singleShot(m_settleMs, this, next);
}

void StillService::saveForStrip() {
    m_state = State::Idle;
    if (m_settings.UseInterval) {
        const qint64 now = sd::clock().tickMs();
        if (m_haveLast && now - m_lastAccepted <= m_settings.IntervalMs) {
            finish(Outcome::TooSoon);
            return;
        }
        m_haveLast = true;
        m_lastAccepted = now;
    }
    if (m_host.StripTileCount() >= m_host.StillCapacity()) {
        sd::ShowInfo(QStringLiteral("图像采集已满"));
        finish(Outcome::StripFull);
        return;
    }
    const QString stamp = StillTimeStamp(sd::Now());
    // The folder in force now is the one the still is filed and uploaded under.
    const QString rel = m_host.StudyFolder();
    const QString folder = StudyFolderPath(m_host.LocalImageRoot(), rel);
    const int i = m_host.StripTileCount();
    const StillLabel label = MakeStillLabel(m_host.StopwatchText(), QString::number(i + 1));
    // Without a folder of its own the still would land in the image root, filed to no examination.
    const QString file = rel.trimmed().isEmpty() || folder.isEmpty()
                             ? QString()
                             : UniqueStillPath(folder, m_host.ArchivePrefix(), stamp, label.bracket);
    if (file.isEmpty() || !QDir().mkpath(folder)) {
        const QString text = QStringLiteral("图像保存失败：%1\n%2")
                                 .arg(file.isEmpty() ? rel : file,
                                      file.isEmpty() ? QStringLiteral("当前检查没有有效的图像文件夹")
                                                     : QStringLiteral("无法创建图像文件夹"));
        DayLogWrite(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        sd::ShowWarning(text);
        finish(Outcome::SaveFailed);
        return;
    }
    saveThen(file, label.stamp, [this, file, rel, label](const SavedStill& saved) {
        if (!saved.ok) {
            finish(Outcome::SaveFailed);
            return;
        }
        m_file = file;
        if (!m_host.ShowStill(file, label.tileCaption, saved.picture, saved.thumbnail))
            DayLogWrite(QStringLiteral("图像已保存，但未能加入图像栏: ") + file);
        m_host.StillSound();
        RunFerrylinkUpload(rel, file);
        m_host.ShowOnSecondScreen(file);
        finish(Outcome::Saved);
    });
}

void StillService::saveForCapturePatient() {
    m_state = State::Idle;
    const QString folder = m_otherFolder;
    const QString stamp = NewStillStamp();
    const StillLabel label = MakeStillLabel(m_host.StopwatchText(), stamp);
    const QString file = UniqueStillPath(folder, m_host.ArchivePrefix(), stamp, label.bracket);
    saveThen(file, label.stamp, [this, folder, file](const SavedStill& saved) {
        if (!saved.ok) {
            finish(Outcome::SaveFailed);
            return;
        }
        m_file = file;
        TcurrentCapPatientInfo& cap = CurrentCapPatient();
        cap.pictureCount = CountStillFiles(folder);
        m_host.CapturePatientCounted();
        finish(Outcome::SavedForCapturePatient);
    });
}

void StillService::saveThen(const QString& file, const QString& stamp,
                            std::function<void(const SavedStill&)> done) {
    m_state = State::Saving;
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QString source = CaptureFiles::StillWorkFile();
    const StillSettings settings = m_settings;
    auto promise = std::make_shared<QPromise<SavedStill>>();
    QFuture<SavedStill> future = promise->future();
    promise->start();
    delete m_watcher;
    m_watcher = new QFutureWatcher<SavedStill>(this);
    connect(m_watcher, &QFutureWatcher<SavedStill>::finished, this, [this, file, done = std::move(done)] {
        const SavedStill saved = m_watcher->future().result();
        if (!saved.ok) {
            const QString text = QStringLiteral("图像保存失败：%1\n%2").arg(file, saved.error);
            DayLogWrite(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
            sd::ShowWarning(text);
        }
        done(saved);
    });
    m_watcher->setFuture(future);
    QThreadPool::globalInstance()->start([promise, source, settings, stamp, file] {
        promise->addResult(SaveCroppedStillJob(source, settings.Crop, stamp, settings.Stamp, file));
        promise->finish();
    });
}

void StillService::finish(Outcome o) {
    m_state = State::Idle;
    m_busy = false;
    emit finished(o);
}
