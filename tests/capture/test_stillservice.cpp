#include "capture/capturefiles.h"
#include "capture/stillfiles.h"
#include "capture/stillservice.h"
#include "core/capturepatient.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The main window as the service sees it: a strip that only counts, a stopwatch text, a folder.
class FakeHost : public StillHost {
public:
    QString shown = QStringLiteral("NJ001");
    QString stopwatch;
    int capacity = 70;
    QString root;
    QString folder = QStringLiteral("\\2024\\03\\05\\080709123");
    QString prefix = QStringLiteral(" NJ01 ");
    bool quitting = false;
    QStringList tiles; // "file|caption"
    QList<int> tones;
    int counted = 0;
    QImage lastThumbnail;

    QString ShownArchiveNo() const override { return shown; }
    QString StopwatchText() const override { return stopwatch; }
    int StripTileCount() const override { return int(tiles.size()); }
    int StillCapacity() const override { return capacity; }
    QString LocalImageRoot() const override { return root; }
    QString StudyFolder() const override { return folder; }
    QString ArchivePrefix() const override { return prefix.trimmed(); }
    bool QuitConfirmed() const override { return quitting; }
    bool ShowStill(const QString& file, const QString& caption, const QSize& pictureSize,
                   const QImage& thumbnail) override {
        if (pictureSize.isEmpty() || thumbnail.isNull())
            return false;
        lastThumbnail = thumbnail;
        tiles << file + QLatin1Char('|') + caption;
        return true;
    }
    void Tone(int hz, int ms) override { tones << hz << ms; }
    void StillSound() override {}
    void CapturePatientCounted() override { ++counted; }
    int stripStudy = -1;
    bool opening = false;
    int StripStudyId() const override { return stripStudy; }
    bool OpeningInProgress() const override { return opening; }
};

struct Bench {
    Bench() : service(host) {
        host.root = pf.file("images");
        pf.write("Ferrylink/Ferrylink", "#!/bin/sh\n");
        QFile::setPermissions(pf.file("Ferrylink/Ferrylink"), QFile::ReadOwner | QFile::ExeOwner);
        QDir().mkpath(pf.file("resource"));
        service.setGrab([this] { return grab(); }, 0);
        TcurrentCapPatientInfo& cap = CurrentCapPatient();
        cap = TcurrentCapPatientInfo();
        cap.archiveNo = QStringLiteral("NJ001");
        cap.name = QStringLiteral("张三");
        cap.imageFolder = host.root + "/2024/03/05/080709123";
        clock.current = QDateTime(QDate(2024, 3, 5), QTime(8, 7, 9));
        clock.ticks = 100000;
    }
    ~Bench() { CurrentCapPatient() = TcurrentCapPatientInfo(); }
    bool grab() {
        ++grabs;
        if (failGrab)
            return false;
        QImage frame(640, 480, QImage::Format_RGB888);
        frame.fill(Qt::darkCyan);
        return frame.save(CaptureFiles::StillWorkFile(), "BMP");
    }
    StillService::Outcome trigger() {
        QSignalSpy spy(&service, &StillService::finished);
        service.Trigger();
        if (spy.isEmpty() && !spy.wait(2000))
            return StillService::Outcome::Refused;
        return spy.takeFirst().at(0).value<StillService::Outcome>();
    }
    QStringList stills(const QString& folder) const {
        return QDir(folder).entryList({"*.jpg"}, QDir::Files, QDir::Name);
    }
    QString ownFolder() const { return host.root + "/2024/03/05/080709123"; }

    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    sdtest::RecordingLauncher launcher;
    sdtest::FakeClock clock;
    FakeHost host;
    StillService service;
    int grabs = 0;
    bool failGrab = false;
};

using O = StillService::Outcome;

} // namespace

class TestStillService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stillIsNamedSavedShownAndUploaded();
    void numberedStillsAndTwoInOneSecond();
    void fullStripRefusesAndWritesNothing();
    void secondStillWithinIntervalIsDropped();
    void otherRoomsPatientGetsTheStillWithoutTile();
    void noCapturePatientBeepsAndTells();
    void triggerWhileSettlingIsRefused();
    void frameHandedOverIsSavedNotTheWorkFile();
    void failedSaveOrGrabShowsNoTile();
    void examinationIsPinnedAtTheTrigger();
};

// While an opening runs no still is taken; once taken, a still belongs to the examination and the
// frame of its trigger, whatever is opened or written to the work file afterwards.
void TestStillService::examinationIsPinnedAtTheTrigger() {
    Bench b;
    b.host.stripStudy = 7;
    b.host.opening = true;
    QCOMPARE(b.trigger(), O::Refused);
    QCOMPARE(b.grabs, 0);
    QCOMPARE(b.host.tones.size(), 2);
    QCOMPARE(b.prompts.texts().last(), QStringLiteral("正在打开病例，请稍候..."));
    b.host.opening = false;

    // The work file is rewritten (a playback still, the crop editor) as soon as the trigger returns.
    QSignalSpy done(&b.service, &StillService::finished);
    b.service.Trigger();
    QImage other(640, 480, QImage::Format_RGB888);
    other.fill(Qt::red);
    QVERIFY(other.save(CaptureFiles::StillWorkFile(), "BMP"));
    QVERIFY(done.wait(5000));
    QCOMPARE(done.takeFirst().at(0).value<O>(), O::Saved);
    QCOMPARE(b.host.tiles.size(), 1);
    const QColor filed = QImage(b.host.tiles[0].section(QLatin1Char('|'), 0, 0)).pixelColor(320, 240);
    QVERIFY2(qAbs(filed.red() - QColor(Qt::darkCyan).red()) < 40 && filed.green() > 80,
             qPrintable(filed.name()));

    // A card with a settle time: the frame filed is the one of the grab, not what the work file
    // holds at the end of the wait.
    b.service.setSettings({false, 500, false, {}});
    b.service.setGrab([&b] { return b.grab(); }, 30);
    b.service.Trigger();
    QCOMPARE(b.service.state(), StillService::State::Settling);
    QVERIFY(other.save(CaptureFiles::StillWorkFile(), "BMP"));
    QVERIFY(done.wait(5000));
    QCOMPARE(done.takeFirst().at(0).value<O>(), O::Saved);
    QCOMPARE(b.host.tiles.size(), 2);
    const QColor settled = QImage(b.host.tiles[1].section(QLatin1Char('|'), 0, 0)).pixelColor(320, 240);
    QVERIFY2(qAbs(settled.red() - QColor(Qt::darkCyan).red()) < 40 && settled.green() > 80,
             qPrintable(settled.name()));

    // Another examination opens during the settle wait: the still goes to the one of the trigger,
    // and no tile of it enters the new strip.
    b.service.Trigger();
    b.host.folder = QStringLiteral("\\2024\\03\\05\\OTHER");
    b.host.stripStudy = 8;
    QVERIFY(done.wait(5000));
    QCOMPARE(done.takeFirst().at(0).value<O>(), O::Saved);
    QCOMPARE(b.host.tiles.size(), 2);
    QCOMPARE(b.stills(b.ownFolder()).size(), 3);
    QVERIFY(!QDir(b.host.root + "/2024/03/05/OTHER").exists());
}

void TestStillService::stillIsNamedSavedShownAndUploaded() {
    Bench b;
    b.host.stopwatch = "00:05:07";
    QCOMPARE(b.trigger(), O::Saved);
    const QString file = b.ownFolder() + "/NJ0120240305080709[t00_05_07].jpg";
    QVERIFY(QFileInfo::exists(file));
    QCOMPARE(b.host.tiles, QStringList{file + "|00:05:07"});
    QCOMPARE(b.launcher.started.size(), 1);
    QCOMPARE(b.launcher.started[0].args, (QStringList{"-s", b.host.folder, "-f", file}));
    QVERIFY(b.launcher.started[0].hidden);
}

void TestStillService::numberedStillsAndTwoInOneSecond() {
    Bench b;
    b.host.tiles = {"a|1", "b|2", "c|3"};
    QCOMPARE(b.trigger(), O::Saved);
    QVERIFY(b.host.tiles.last().endsWith("20240305080709[n4].jpg|4"));
    // The fifth in the same second with the stopwatch, twice: two files, neither overwritten.
    b.host.stopwatch = "00:01:00";
    b.service.setSettings({false, 500, false, {}});
    QCOMPARE(b.trigger(), O::Saved);
    QCOMPARE(b.trigger(), O::Saved);
    QCOMPARE(b.stills(b.ownFolder()),
             (QStringList{"NJ0120240305080709[n4].jpg", "NJ0120240305080709[t00_01_00].jpg",
                          "NJ0120240305080709[t00_01_00]_2.jpg"}));
    QCOMPARE(b.launcher.started.size(), 3);
    // The count beside the capture patient's name follows the folder, whatever the prefix.
    QCOMPARE(CurrentCapPatient().pictureCount, 3);
    QCOMPARE(b.host.counted, 3);
}

void TestStillService::fullStripRefusesAndWritesNothing() {
    Bench b;
    b.host.capacity = 3;
    b.host.tiles = {"a|1", "b|2", "c|3"};
    QCOMPARE(b.trigger(), O::StripFull);
    QVERIFY(b.prompts.sawText("图像采集已满"));
    QVERIFY(b.stills(b.ownFolder()).isEmpty());
    QVERIFY(b.launcher.started.isEmpty());
}

void TestStillService::secondStillWithinIntervalIsDropped() {
    Bench b;
    QCOMPARE(b.trigger(), O::Saved);
    b.clock.advanceMs(500); // exactly the interval is still too soon
    QCOMPARE(b.trigger(), O::TooSoon);
    QCOMPARE(b.grabs, 2); // the grab is made, nothing is saved
    QVERIFY(b.prompts.shown.isEmpty());
    b.clock.advanceMs(1);
    QCOMPARE(b.trigger(), O::Saved);
    QCOMPARE(b.host.tiles.size(), 2);
}

void TestStillService::otherRoomsPatientGetsTheStillWithoutTile() {
    Bench b;
    b.host.shown = "NJ999"; // the record shown is not the one this room captures
    const QString other = b.host.root + "/2024/03/04/111111111";
    CurrentCapPatient().imageFolder = other;
    CurrentCapPatient().imageDir = "\\2024\\03\\04\\111111111";
    QCOMPARE(b.trigger(), O::SavedForCapturePatient);
    const QStringList files = b.stills(other);
    QCOMPARE(files.size(), 1);
    QVERIFY2(QRegularExpression("^NJ01(\\d+)\\[n\\1\\]\\.jpg$").match(files[0]).hasMatch(),
             qPrintable(files[0]));
    QVERIFY(b.host.tiles.isEmpty());
    QVERIFY(b.launcher.started.isEmpty());
    QCOMPARE(b.host.counted, 1);
    QCOMPARE(CurrentCapPatient().pictureCount, 1);

    // A capture examination without a folder of its own, or whose folder text names none (the root,
    // a parent, a day folder): refused with the reason, nothing lands in the image root.
    const QStringList rootFiles = QDir(b.host.root).entryList(QDir::Files);
    for (const QString& text :
         {QString(), QString("\\"), QString("."), QString(".."), QString("\\.."), QString("\\2024\\03"),
          QString("\\2024\\03\\05\\.."), QString("\\2024\\03\\05\\.")}) {
        b.clock.advanceMs(600);
        b.prompts.shown.clear();
        CurrentCapPatient().imageDir = text;
        // Whether the load kept the root as the folder or named none.
        for (const QString& folder : {b.host.root, QString()}) {
            CurrentCapPatient().imageFolder = folder;
            QCOMPARE(b.trigger(), O::SaveFailed);
            QVERIFY2(b.prompts.sawText("当前采集的检查没有有效的图像文件夹"), qPrintable(text));
            QCOMPARE(QDir(b.host.root).entryList(QDir::Files), rootFiles);
        }
    }
    QCOMPARE(b.stills(other).size(), 1);
}

void TestStillService::noCapturePatientBeepsAndTells() {
    Bench b;
    CurrentCapPatient() = TcurrentCapPatientInfo();
    for (const QString& shown : {QString("NJ001"), QString()}) {
        b.host.shown = shown;
        b.prompts.shown.clear();
        b.host.tones.clear();
        QCOMPARE(b.trigger(), O::NoCapturePatient);
        QVERIFY(b.prompts.sawText("当前无正在采集的状态记录，放弃采图"));
        QCOMPARE(b.host.tones, (QList<int>{2100, 2000}));
    }
    QCOMPARE(b.grabs, 0);
}

void TestStillService::frameHandedOverIsSavedNotTheWorkFile() {
    Bench b;
    QImage workFile(640, 480, QImage::Format_RGB888);
    workFile.fill(Qt::darkCyan);
    QVERIFY(workFile.save(CaptureFiles::StillWorkFile(), "BMP"));
    b.service.setSettings({false, 500, false, CropRectangle{0, 0, 320, 240}});
    // Kept over the settle wait: the frame of the trigger, not one of the wait.
    b.service.setFrameGrab(
        [&b](QImage& frame) {
            ++b.grabs;
            frame = QImage(320, 240, QImage::Format_RGB32);
            frame.fill(Qt::magenta);
            return true;
        },
        30);
    QCOMPARE(b.trigger(), O::Saved);
    const QImage saved(b.service.LastFile(), "JPG");
    QCOMPARE(saved.size(), QSize(320, 240));
    const QColor c = saved.pixelColor(160, 120);
    QVERIFY2(c.red() > 200 && c.blue() > 200 && c.green() < 60, qPrintable(c.name()));
    QCOMPARE(b.host.lastThumbnail.pixelColor(5, 5), QColor(Qt::magenta));
    QVERIFY(b.service.LastTimings().fromMemory);
    // A grab that hands nothing over has written the work file, which is then saved.
    b.clock.advanceMs(1000);
    b.service.setFrameGrab(
        [](QImage& frame) {
            frame = QImage();
            return true;
        },
        0);
    QCOMPARE(b.trigger(), O::Saved);
    const QColor w = QImage(b.service.LastFile(), "JPG").pixelColor(160, 120);
    QVERIFY2(w.red() < 60 && w.green() > 100 && w.blue() > 100, qPrintable(w.name()));
    QVERIFY(!b.service.LastTimings().fromMemory);
}

void TestStillService::triggerWhileSettlingIsRefused() {
    Bench b;
    b.service.setGrab([&b] { return b.grab(); }, 50);
    QSignalSpy spy(&b.service, &StillService::finished);
    b.service.Trigger();
    QVERIFY(b.service.Busy());
    QCOMPARE(b.service.state(), StillService::State::Settling);
    b.service.Trigger(); // the foot switch again while the first one settles
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.takeFirst().at(0).value<O>(), O::Refused);
    QVERIFY(spy.wait(2000));
    QCOMPARE(spy.takeFirst().at(0).value<O>(), O::Saved);
    QVERIFY(!b.service.Busy());
    QCOMPARE(b.grabs, 1);
    QCOMPARE(b.host.tiles.size(), 1);
}

void TestStillService::failedSaveOrGrabShowsNoTile() {
    Bench b;
    // The examination folder cannot be made: a file stands in its place.
    QDir().mkpath(b.host.root + "/2024/03/05");
    QFile blocker(b.ownFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QCOMPARE(b.trigger(), O::SaveFailed);
    QVERIFY(b.prompts.sawText("图像保存失败"));
    QVERIFY(b.host.tiles.isEmpty());
    QVERIFY(b.launcher.started.isEmpty());

    b.host.folder.clear(); // no folder at all: nothing goes to the image root
    b.clock.advanceMs(1000);
    QCOMPARE(b.trigger(), O::SaveFailed);
    QVERIFY(b.stills(b.host.root).isEmpty());

    b.failGrab = true;
    b.prompts.shown.clear();
    b.clock.advanceMs(1000);
    QCOMPARE(b.trigger(), O::GrabFailed);
    QVERIFY(b.prompts.shown.isEmpty());
    QVERIFY(!b.service.Busy());
}

QTEST_MAIN(TestStillService)
#include "test_stillservice.moc"
