// Recordings cut off by a crash, and recordings that hit a full disk. The crash is real: a child
// process records from the test source and is killed with SIGKILL.
#include "capture/recordfiles.h"
#include "capture/wdm/wdmbackend.h"
#include "capture/capturefiles.h"
#include "mediaprobe.h"
#include "platform/gst/gstgrabber.h"
#include "platform/gst/videosurface.h"
#include "testsupport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {

// The simulated source at 25 frames/s, marked as simulated.
sd::GrabberSource testSource(const char* pattern, int width, int height) {
    sd::GrabberSource src;
    src.testPattern = QString::fromLatin1(pattern);
    src.mark = QStringLiteral("test");
    src.width = width;
    src.height = height;
    src.fps = 25;
    return src;
}

// The child: records the test source into file and prints, at every frame, the stream time the
// recording holds so far, until it is killed.
int recordUntilKilled(const QString& file) {
    sd::GstGrabber g;
    QString error;
    if (!g.start(testSource("ball", 320, 240), &error) || !g.startRecording(file, &error)) {
        std::fprintf(stdout, "error %s\n", qPrintable(error));
        return 1;
    }
    const qint64 startPts = g.latestFrame().ptsNs;
    qint64 seen = g.framesReceived();
    for (;;) {
        g.waitForFrame(2000, seen);
        seen = g.framesReceived();
        std::fprintf(stdout, "recorded %.3f\n", (g.latestFrame().ptsNs - startPts) / 1e9);
        std::fflush(stdout);
    }
}

} // namespace

class TestRecordingCrash : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void killedRecordingIsMendedAtTheNextStart_data();
    void killedRecordingIsMendedAtTheNextStart();
    void everyCardRecordsFourTwoZero_data();
    void everyCardRecordsFourTwoZero();
    void fullDiskEndsTheRecordingAndKeepsThePreview();
    void freeSpaceBelowTheMinimumIsNamed();
};

void TestRecordingCrash::killedRecordingIsMendedAtTheNextStart_data() {
    QTest::addColumn<QString>("extension");
    // .wmv: cards 0, 4, 5; .avi: cards 1, 3; .mp4: card 6; .mkv: the WDM card.
    for (const char* ext : {"wmv", "avi", "mp4", "mkv"})
        QTest::newRow(ext) << QString::fromLatin1(ext);
}

void TestRecordingCrash::killedRecordingIsMendedAtTheNextStart() {
    QFETCH(QString, extension);
    sdtest::ProgramFolder pf;
    const QString file = pf.file(QStringLiteral("images/rec.") + extension);
    QDir().mkpath(QFileInfo(file).absolutePath());
    NoteRecordingStarted(file);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SD_RECORD_UNTIL_KILLED"), file);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    double recorded = 0;
    QByteArray pending;
    // About 4 s of stream time, however long the machine takes to make it.
    while (recorded < 4.0) {
        QVERIFY2(child.state() == QProcess::Running || child.bytesAvailable() > 0, "the recorder ended");
        if (!child.canReadLine() && !child.waitForReadyRead(30000))
            QFAIL("the recorder reports nothing");
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            QVERIFY2(!line.startsWith("error"), line.constData());
            if (line.startsWith("recorded "))
                recorded = line.mid(9).toDouble();
        }
    }
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(30000));
    while (child.canReadLine()) {
        const QByteArray line = child.readLine().trimmed();
        if (line.startsWith("recorded "))
            recorded = line.mid(9).toDouble();
    }
    QVERIFY(QFileInfo(file).size() > 0);

    // The next start finds it on the list and mends it in place.
    QCOMPARE(UnfinishedRecordings(), QStringList{file});
    const QStringList outcome = RepairUnfinishedRecordings();
    QVERIFY2(outcome.value(0).startsWith(QStringLiteral("未完成的录像已修复")), qPrintable(outcome.join('\n')));
    QVERIFY(UnfinishedRecordings().isEmpty());
    QVERIFY(!QFileInfo::exists(file + QStringLiteral(".unfinished")));
    QVERIFY(!QFileInfo::exists(file + QStringLiteral(".repair")));

    const sdtest::MediaInfo m = sdtest::ProbeRecording(file);
    QVERIFY2(m.ok, qPrintable(m.error));
    // A crash loses at most about the last second.
    QVERIFY2(m.seconds > recorded - 1.3 && m.seconds < recorded + 0.5,
             qPrintable(QStringLiteral("%1 s of %2 s").arg(m.seconds).arg(recorded)));
    const double middle = m.seconds / 2;
    const double at = sdtest::FrameTimeAfterSeek(file, middle);
    QVERIFY2(at >= 0 && qAbs(at - middle) < 0.6, qPrintable(QStringLiteral("%1 for %2").arg(at).arg(middle)));
}

void TestRecordingCrash::everyCardRecordsFourTwoZero_data() {
    QTest::addColumn<int>("card");
    for (int card : {0, 1, 2, 3, 4, 5, 6})
        QTest::newRow(qPrintable(QString::number(card))) << card;
}

void TestRecordingCrash::everyCardRecordsFourTwoZero() {
    QFETCH(int, card);
    QTemporaryDir out;
    const QString ext = card == 2 ? QStringLiteral(".mkv") : RecordingExtensionForCard(card);
    const QString file = out.filePath(QStringLiteral("rec") + ext);
    sd::GstGrabber g;
    QVERIFY(g.start(testSource("smpte", 320, 240)));
    QVERIFY(g.startRecording(file));
    QVERIFY(g.waitForFrame(10000, g.framesReceived() + 10));
    QVERIFY(g.stopRecording());
    QVERIFY(g.waitForRecordingsFinished(10000));
    QCOMPARE(sdtest::DecodedVideoFormat(file), QStringLiteral("I420"));
}

void TestRecordingCrash::fullDiskEndsTheRecordingAndKeepsThePreview() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    QWidget panel;
    WdmBackEnd be(CaptureSettings{2, false, 0}, &panel);
    be.setSourceOverride(testSource("snow", 640, 480)); // noise: the file grows fast
    be.Prepare();
    be.Open();
    QVERIFY(be.IsOpen());
    sd::GstGrabber& g = be.grabber();
    QSignalSpy failed(&g, &sd::GstGrabber::recordingFailed);

    // The disk is full once the file passes 2 MB: the limit stands for a small filesystem.
    const QString file = pf.file(QStringLiteral("rec.mkv"));
    struct rlimit before {};
    getrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 2 * 1024 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    QVERIFY(be.StartRecording(file));
    QTRY_VERIFY_WITH_TIMEOUT(failed.size() == 1, 60000);
    setrlimit(RLIMIT_FSIZE, &before);

    // The reason is named, the branch is gone, the preview goes on and stills work.
    QCOMPARE(failed.first().at(0).toString(), file);
    QVERIFY2(be.RecordingError().contains(QStringLiteral("File too large")), qPrintable(be.RecordingError()));
    QVERIFY(!g.isRecording());
    QVERIFY(g.isRunning());
    QVERIFY(g.waitForFrame(10000, g.framesReceived() + 25));
    QVERIFY(be.GrabStill());
    QVERIFY(QFileInfo(CaptureFiles::StillWorkFile()).size() > 0);
    QVERIFY(g.waitForRecordingsFinished(10000));
    QVERIFY(g.isRunning());
    // A new recording on a disk with room works again.
    be.StopRecording();
    QVERIFY(be.StartRecording(pf.file(QStringLiteral("again.mkv"))));
    QVERIFY(g.waitForFrame(10000, g.framesReceived() + 10));
    QVERIFY(be.StopRecording());
    QVERIFY(g.waitForRecordingsFinished(10000));
    QVERIFY(sdtest::ProbeRecording(pf.file(QStringLiteral("again.mkv"))).ok);
    be.Release();
}

void TestRecordingCrash::freeSpaceBelowTheMinimumIsNamed() {
    QTemporaryDir dir;
    const qint64 kept = RecordingMinimumFreeBytes();
    SetRecordingMinimumFreeBytes(0);
    QVERIFY(RecordingSpaceShortage(dir.path()).isEmpty());
    SetRecordingMinimumFreeBytes(std::numeric_limits<qint64>::max());
    const QString text = RecordingSpaceShortage(dir.filePath(QStringLiteral("not/yet/made")));
    SetRecordingMinimumFreeBytes(kept);
    QVERIFY2(text.startsWith(QStringLiteral("磁盘剩余空间不足")), qPrintable(text));
}

int main(int argc, char** argv) {
    const QByteArray child = qgetenv("SD_RECORD_UNTIL_KILLED");
    if (!child.isEmpty()) {
        QCoreApplication app(argc, argv);
        return recordUntilKilled(QString::fromLocal8Bit(child));
    }
    QApplication app(argc, argv);
    TestRecordingCrash t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_recordingcrash.moc"
