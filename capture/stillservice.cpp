#include "capture/stillservice.h"

#include "capture/backend.h"
#include "capture/capturefiles.h"
#include "capture/stillfiles.h"
#include "core/capturepatient.h"
#include "core/daylog.h"
#include "core/examinhand.h"
#include "core/paths.h"
#include "core/routines.h"
#include "platform/seams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <memory>

namespace {
// The saves run one after the other on a thread of their own, kept for the program's life: the
// stamp's font and glyphs are made once on it, not again on whichever shared thread is free.
QThreadPool& stillSaver() {
    static SerialWorker pool;
    return pool;
}
} // namespace

StillService::StillService(StillHost& host, QObject* parent) : QObject(parent), m_host(host) {}

void StillService::setGrab(std::function<bool()> grab, int settleMs) {
    if (!grab) {
        setFrameGrab(nullptr, settleMs);
        return;
    }
    setFrameGrab(
        [grab = std::move(grab)](QImage& frame) {
            frame = QImage();
            return grab();
        },
        settleMs);
}

void StillService::setSettings(const StillSettings& s) {
    m_settings = s;
}

void StillService::setFrameGrab(std::function<bool(QImage&)> grab, int settleMs) {
    m_grab = std::move(grab);
    m_settleMs = std::max(0, settleMs);
}

void StillService::useBackEnd(CaptureBackEnd* backEnd) {
    if (!backEnd) {
        setGrab(nullptr, 0);
        return;
    }
    // The settle wait on this service's timer; the demo pictures need none.
    setFrameGrab([backEnd](QImage& frame) { return backEnd->GrabStillFrame(frame); },
                 backEnd->DemoMode() ? 0 : backEnd->CaptureSettleMs());
}

void StillService::Trigger() {
    if (m_busy) {
        emit finished(Outcome::Refused);
        return;
    }
    if (m_host.OpeningInProgress()) {
        m_host.Tone(2100, 500);
        sd::ShowMessage(kOpeningBusyText);
        emit finished(Outcome::Refused);
        return;
    }
    m_clock.start();
    m_timings = Timings();
    const TcurrentCapPatientInfo& cap = CurrentCapPatient();
    // Without a capture patient no still is filed anywhere, also when the record shown has no
    // number either: it would land in the image root, belonging to no examination.
    if (cap.IsEmpty()) {
        const QString text = QStringLiteral("当前无正在采集的状态记录，放弃采图");
        m_host.Tone(2100, 2000);
        DayLogWrite(text);
        sd::ShowMessage(text + QLatin1Char('\n') + NoCapturePatientReason());
        emit finished(Outcome::NoCapturePatient);
        return;
    }
    // The strip's examination and the capture examination compared by key where both are known.
    const bool other = m_host.StripStudyId() >= 0 && cap.studyId >= 0
                           ? m_host.StripStudyId() != cap.studyId
                           : m_host.ShownArchiveNo().trimmed() != cap.archiveNo.trimmed();
    if (other) {
        // A capture examination without a folder of its own, or whose folder text names none (the
        // root, a parent, a day folder), would file the still in the image root or beside it.
        if (!IsStudyFolderText(cap.imageDir) || cap.imageFolder.isEmpty()) {
            const QString text =
                QStringLiteral("图像保存失败：%1\n当前采集的检查没有有效的图像文件夹").arg(cap.name);
            DayLogWrite(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
            sd::ShowWarning(text);
            emit finished(Outcome::SaveFailed);
            return;
        }
        grabForCapturePatient(cap.imageFolder);
        return;
    }
    if (m_host.QuitConfirmed()) {
        emit finished(Outcome::Quitting);
        return;
    }
    // The examination is fixed now: an opening during the settle wait or the save changes nothing.
    m_pinnedFolder = m_host.StudyFolder();
    m_pinnedPrefix = m_host.ArchivePrefix();
    m_pinnedStudy = m_host.StripStudyId();
    grabThen(&StillService::saveForStrip);
}

void StillService::CaptureToCapturePatient(const QString& folder) {
    if (m_busy) {
        emit finished(Outcome::Refused);
        return;
    }
    m_clock.start();
    m_timings = Timings();
    grabForCapturePatient(folder);
}

void StillService::grabForCapturePatient(const QString& folder) {
    m_otherFolder = folder;
    grabThen(&StillService::saveForCapturePatient);
}

void StillService::grabThen(void (StillService::*next)()) {
    m_busy = true;
    bool ok = false;
    m_frame = QImage();
    try {
        ok = m_grab && m_grab(m_frame);
    } catch (const std::exception& e) {
        DayLogWrite(QStringLiteral("采集图像失败: ") + QString::fromUtf8(e.what()));
    }
    m_timings.grabbed = m_clock.nsecsElapsed();
    m_timings.fromMemory = !m_frame.isNull();
    m_frameBytes.clear();
    // A card that wrote the shared work file: its bytes are taken now, at the grab. During the
    // settle wait a playback still, the background capture or the crop editor may write it again.
    if (ok && m_frame.isNull()) {
        QFile work(CaptureFiles::StillWorkFile());
        if (work.open(QIODevice::ReadOnly))
            m_frameBytes = work.readAll();
    }
    if (!ok) {
        m_frame = QImage();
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
    // The folder pinned at the trigger is the one the still is filed and uploaded under.
    const QString rel = m_pinnedFolder;
    const QString folder = StudyFolderPath(m_host.LocalImageRoot(), rel);
    const int i = m_host.StripTileCount();
    const StillLabel label = MakeStillLabel(m_host.StopwatchText(), QString::number(i + 1));
    // Without a folder of its own the still would land in the image root, filed to no examination.
    const QString file = rel.trimmed().isEmpty() || folder.isEmpty()
                             ? QString()
                             : UniqueStillPath(folder, m_pinnedPrefix, stamp, label.bracket);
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
    saveThen(file, label.stamp, [this, file, rel, folder, label](const SavedStill& saved) {
        if (!saved.ok) {
            finish(Outcome::SaveFailed);
            return;
        }
        m_file = file;
        // Another examination was opened meanwhile: the still stays filed where it was taken, and
        // the strip (whose "delete" acts on its tiles) never shows it.
        if (m_host.StripStudyId() != m_pinnedStudy)
            DayLogWrite(QStringLiteral("图像已保存到原检查，图像栏已换为另一检查: ") + file);
        else if (!m_host.ShowStill(file, label.tileCaption, saved.size, saved.thumbnail))
            DayLogWrite(QStringLiteral("图像已保存，但未能加入图像栏: ") + file);
        m_timings.shown = m_clock.nsecsElapsed();
        // The examination shown is the capture patient's: its count beside the name follows.
        CurrentCapPatient().pictureCount = CountStillFiles(folder);
        m_host.CapturePatientCounted();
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
    // The frame in memory when the card handed it over, else the bytes of the work file it wrote,
    // as read at the grab.
    const QImage frame = std::exchange(m_frame, QImage());
    const QByteArray bytes = std::exchange(m_frameBytes, QByteArray());
    const QString source = frame.isNull() ? CaptureFiles::StillWorkFile() : QString();
    const StillSettings settings = m_settings;
    auto promise = std::make_shared<QPromise<SavedStill>>();
    QFuture<SavedStill> future = promise->future();
    promise->start();
    delete m_watcher;
    m_watcher = new QFutureWatcher<SavedStill>(this);
    connect(m_watcher, &QFutureWatcher<SavedStill>::finished, this, [this, file, done = std::move(done)] {
        m_timings.resultHere = m_clock.nsecsElapsed();
        const SavedStill saved = m_watcher->future().result();
        const qint64 start = m_timings.jobStarted = saved.startedNs;
        m_timings.read = saved.readNs ? start + saved.readNs : 0;
        m_timings.stamped = start + saved.stampedNs;
        m_timings.written = start + saved.writtenNs;
        m_timings.thumbnailed = saved.thumbnailNs ? start + saved.thumbnailNs : 0;
        if (!saved.ok) {
            const QString text = QStringLiteral("图像保存失败：%1\n%2").arg(file, saved.error);
            DayLogWrite(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
            sd::ShowWarning(text);
        }
        done(saved);
    });
    m_watcher->setFuture(future);
    const QElapsedTimer clock = m_clock;
    stillSaver().start([promise, frame, bytes, source, settings, stamp, file, clock] {
        const qint64 started = clock.nsecsElapsed();
        SavedStill r;
        if (source.isEmpty()) {
            r = SaveCroppedStillJob(frame, settings.Crop, stamp, settings.Stamp, file);
        } else {
            const QImage read = QImage::fromData(bytes);
            const qint64 readNs = clock.nsecsElapsed() - started;
            if (read.isNull()) {
                r.error = QStringLiteral("无法读取 ") + source;
            } else {
                r = SaveCroppedStillJob(read, settings.Crop, stamp, settings.Stamp, file);
                r.readNs = readNs;
                for (qint64* n : {&r.stampedNs, &r.writtenNs, &r.thumbnailNs})
                    *n += readNs;
            }
        }
        r.startedNs = started;
        promise->addResult(std::move(r));
        promise->finish();
    });
}

void StillService::finish(Outcome o) {
    m_timings.finished = m_clock.nsecsElapsed();
    // The work file owed by a card that handed the frame over, now that the still is done.
    WriteHeldStillWorkFile();
    m_state = State::Idle;
    m_busy = false;
    emit finished(o);
}
