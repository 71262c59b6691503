// Opening an examination for work: the other rooms' locks, the study a site writes today, the
// order of the opening's steps, and the wait for the folder download before the views are filled.
#include "core/db/record.h"
#include "core/examinhand.h"
#include "core/db/schema.h"
#include "core/mainvalues.h"
#include "core/rights.h"
#include "core/studyopenhost.h"
#include "dbfixture.h"
#include "patients/studyopen.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

namespace {

// Adds one study and returns its StudyId. The site S1, the request id HB1 and the folder are fixed
// here and the expected values below rely on them: M1 lies in \2024\03\05\M1 whatever date is
// passed. The marks are QVariants so that a case can store NULL instead of 0.
int addStudy(QSqlDatabase db, const QString& accnu, const QString& room, const QVariant& cap,
             const QVariant& write, const QString& type = QStringLiteral("肠镜"),
             const QDateTime& date = sd::Now()) {
    return sdtest::AddStudy(db, QStringLiteral("病人") + accnu,
                            {{QStringLiteral("档案号"), accnu},
                             {QStringLiteral("LastEditRoom"), room},
                             {QStringLiteral("capReportstatus"), cap},
                             {QStringLiteral("WeriteReportStatus"), write},
                             {QStringLiteral("检查类型"), type},
                             {QStringLiteral("站点标识"), QStringLiteral("S1")},
                             {QStringLiteral("检查日期"), date},
                             {QStringLiteral("ImageDir"), QStringLiteral("\\2024\\03\\05\\") + accnu},
                             {QStringLiteral("hbSQDid"), QStringLiteral("HB1")}});
}

// Writes down each call as text in one list, so a test can compare the whole order of an opening's
// steps. SlowDownload adds its own end to the same list, which puts the download and the host's
// steps on one time line.
class FakeHost : public StudyOpenHost {
public:
    QStringList calls;
    bool saveOk = true;
    // The answer comes from saveOk, so a test can make the save fail and see that nothing follows
    // it.
    bool SaveOpenStudyFirst() override {
        calls << QStringLiteral("save first");
        return saveOk;
    }
    void ShowOpenRefusal(const QString& text) override { calls << QStringLiteral("refused ") + text; }
    void ShowOpenedRecord() override { calls << QStringLiteral("record"); }
    void ApplyStudyType(const QString& type) override { calls << QStringLiteral("type ") + type; }
    void CopyFolderFromServer(const QString& folder) override { calls << QStringLiteral("copy ") + folder; }
    // How often progress is shown depends on timing, so an unbroken run of these calls leaves a
    // single entry. Another call in between starts a new one.
    void ShowDownloadProgress(int, int) override {
        if (!calls.endsWith(QStringLiteral("progress")))
            calls << QStringLiteral("progress");
    }
    void HideDownloadProgress() override { calls << QStringLiteral("progress off"); }
    void LoadExamTypeRow(const QString& type) override { calls << QStringLiteral("type row ") + type; }
    void FillStudyViews() override { calls << QStringLiteral("fill"); }
    // Keeps the part before the first '^', enough to tell which message was sent and in which
    // order; the rest of the text is dropped.
    void SendToExternalCapture(const QString& text) override {
        calls << QStringLiteral("send ") + text.section(QLatin1Char('^'), 0, 0);
    }
    void LoadRequisitionItems(const QString& id) override { calls << QStringLiteral("items ") + id; }
};

// Finishes after delayMs (never when negative).
class SlowDownload : public FolderDownload {
public:
    explicit SlowDownload(FakeHost& host, int delayMs) : m_host(host), m_delay(delayMs) {}
    QStringList started;
    bool abandoned = false;
    bool Start(const QString& folder) override {
        started << folder;
        // Even a delay of 0 fires from the event loop, so Finished is not emitted while Start is
        // still running. With this as the timer's context, nothing fires once the object is gone.
        if (m_delay >= 0)
            QTimer::singleShot(m_delay, this, [this] {
                // Logged before the signal, so whatever a directly connected receiver makes the
                // host do stands after this entry.
                m_host.calls << QStringLiteral("download finished");
                Q_EMIT Finished(true);
            });
        return true;
    }
    // Notes the call and leaves a timer that was already set running. The test that expects the
    // abandoning uses a negative delay and so has no timer.
    void Abandon() override { abandoned = true; }

private:
    FakeHost& m_host;
    int m_delay;
};

// A site database with an opener working on it, as the room 胃镜一室. The constructor body first
// clears the state reached through free functions (main values, the edit permission, the open
// study, the examination in hand), which would otherwise carry over from the test or engine row
// before.
struct Opening {
    explicit Opening(const QString& engine, int downloadDelayMs = 0)
        : site(engine, pf), download(host, downloadDelayMs), opener(record, host, &download) {
        ResetMainValues();
        ClearEditAllowed();
        OpenStudy() = {};
        ResetExamHolders();
        // The room name has to be the one the tests write into LastEditRoom for their own studies;
        // any other would make those foreign.
        opener.SetSettings({QStringLiteral("胃镜一室"), pf.file(QStringLiteral("images")),
                            QStringLiteral("标题"), 5000, 20});
    }
    // The order of the members matters: the site needs the folder, the record the site's
    // connection name, the download the host, and the opener all of record, host and download.
    // They are destroyed in reverse, so the opener goes before what it was given.
    sdtest::ProgramFolder pf;
    sdtest::SiteDatabase site;
    RecordSet record{site.db().connectionName(), StudyViewTargets()};
    FakeHost host;
    SlowDownload download;
    StudyOpener opener;
};

} // namespace

class TestStudyOpen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lockedByOtherRoom_data() { sdtest::addEngineRows(); }
    void lockedByOtherRoom();
    void writingStudyToday_data() { sdtest::addEngineRows(); }
    void writingStudyToday();
    void openFromDayList_data() { sdtest::addEngineRows(); }
    void openFromDayList();
    void marksTakenByStudyId_data() { sdtest::addEngineRows(); }
    void marksTakenByStudyId();
    void accessionWaitsForTheDownload();
    void accessionDownloadWaitIsBounded();
    void downloadGivenUpOnIsEnded_data();
    void downloadGivenUpOnIsEnded();
};

void TestStudyOpen::lockedByOtherRoom() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    struct Case {
        const char* accnu;
        const char* room;
        QVariant cap, write;
        bool locked;
    };
    // Stored as NULL in a mark column. A3 shows that two NULL marks count as unset, A5 that a NULL
    // beside a 1 does not hide the set one.
    const QVariant null;
    const Case cases[] = {
        {"A1", "胃镜一室", 1, 1, false}, // this very room
        {"A2", "二室", 0, 0, false},     // another room without marks
        {"A3", "二室", null, null, false}, {"A4", "二室", 1, 0, true}, {"A5", "二室", null, 1, true},
    };
    // All rows are in place before the first check, so an answer drawn from another study's marks
    // would show up as a wrong case.
    for (const Case& c : cases)
        QVERIFY(addStudy(site.db(), QString::fromUtf8(c.accnu), QString::fromUtf8(c.room), c.cap, c.write) >
                0);
    for (const Case& c : cases) {
        const StudyLock lock =
            StudyLockedByOtherRoom(site.db(), QStringLiteral("胃镜一室"), QString::fromUtf8(c.accnu));
        QVERIFY2(lock.locked == c.locked, c.accnu);
        QCOMPARE(lock.reason, c.locked ? QStringLiteral("要打开的病人正在被二室编辑,无法打开!") : QString());
    }
    // No row with this accession number means no lock; whether the study exists is not this
    // check's question.
    QVERIFY(!StudyLockedByOtherRoom(site.db(), QStringLiteral("胃镜一室"), QStringLiteral("没有")).locked);
    // A check that cannot run refuses rather than lets two rooms write one report.
    QVERIFY(QSqlQuery(site.db()).exec(QStringLiteral("DROP VIEW 检查档案")));
    QVERIFY(QSqlQuery(site.db()).exec(QStringLiteral("ALTER TABLE 检查信息 RENAME TO 检查信息旧")));
    // A1 came back free above, so a lock here can come only from the query that failed.
    QVERIFY(StudyLockedByOtherRoom(site.db(), QStringLiteral("胃镜一室"), QStringLiteral("A1")).locked);
}

void TestStudyOpen::writingStudyToday() {
    QFETCH(QString, engine);
    sdtest::ProgramFolder pf;
    SD_SITE_DATABASE(site, engine, pf);
    // A fixed moment half a minute before midnight: the search gets its day as an argument and
    // must count the whole of it, up to 23:59:30.
    const QDateTime now(QDate(2024, 3, 5), QTime(23, 59, 30));
    addStudy(site.db(), QStringLiteral("Y1"), QStringLiteral("二室"), 0, 1, QStringLiteral("胃镜"),
             now.addDays(-1));
    // Three near misses around one match: Y1 has the write mark but is from the day before, T0 is
    // from today but has the capture mark alone, and T1 has both the day and the write mark.
    addStudy(site.db(), QStringLiteral("T0"), QStringLiteral("二室"), 1, 0, QStringLiteral("胃镜"), now);
    addStudy(site.db(), QStringLiteral("T1"), QStringLiteral("二室"), 0, 1, QStringLiteral("胃镜"), now);
    QCOMPARE(FindWritingStudyToday(site.db(), QStringLiteral("S1"), now.date()), QStringLiteral("T1"));
    QCOMPARE(FindWritingStudyToday(site.db(), QStringLiteral("S2"), now.date()), QString());
    QCOMPARE(FindWritingStudyToday(site.db(), QStringLiteral("S1"), now.date().addDays(1)), QString());
}

void TestStudyOpen::openFromDayList() {
    QFETCH(QString, engine);
    Opening o(engine);
    QVERIFY2(o.site.ok(), qPrintable(o.site.error()));
    const int mine = addStudy(o.site.db(), QStringLiteral("M1"), QStringLiteral("胃镜一室"), 0, 1);
    const int theirs = addStudy(o.site.db(), QStringLiteral("O1"), QStringLiteral("二室"), 1, 0);
    const int untyped =
        addStudy(o.site.db(), QStringLiteral("U1"), QStringLiteral("胃镜一室"), 0, 0, QString());
    // Differs from M1's type 肠镜, so the check after the opening shows that the type was really
    // taken over from the study.
    examTypeValues().CurrentExamType = QStringLiteral("胃镜");

    QVERIFY(o.opener.OpenById(mine));
    // The exact order counts: the save precedes the change of record, and the type, folder copy
    // and type row precede the filling of the views. All of it has happened when OpenById returns,
    // without a progress entry, unlike the opening by accession number.
    QCOMPARE(o.host.calls,
             (QStringList{QStringLiteral("save first"), QStringLiteral("record"), QStringLiteral("type 肠镜"),
                          QStringLiteral("copy \\2024\\03\\05\\M1"), QStringLiteral("type row 肠镜"),
                          QStringLiteral("fill"), QStringLiteral("send path"), QStringLiteral("send capt"),
                          QStringLiteral("send qzst"), QStringLiteral("items HB1")}));
    QVERIFY(EditAllowed());
    QCOMPARE(examTypeValues().CurrentExamType, QStringLiteral("肠镜"));
    QCOMPARE(ExamInHand().Folder(), QStringLiteral("\\2024\\03\\05\\M1"));
    QCOMPARE(ExamInHand().StudyId(), mine);
    QCOMPARE(ExamInHand().Held().Site, QStringLiteral("S1"));
    QVERIFY(ExamInHand().Held().WriteMark);
    QVERIFY(!ExamInHand().Opening());

    // Another room's study is refused before the record changes.
    o.host.calls.clear();
    // O1 carries the capture mark without the write mark, and that is enough to refuse. The open
    // study has been saved by then.
    QVERIFY(!o.opener.OpenById(theirs));
    QCOMPARE(o.host.calls, (QStringList{QStringLiteral("save first"),
                                        QStringLiteral("refused 要打开的病人正在被二室编辑,无法打开!")}));
    QCOMPARE(o.record.AsString(QStringLiteral("档案号")), QStringLiteral("M1"));

    // A study without a type keeps the current one.
    QVERIFY(o.opener.OpenById(untyped));
    // 肠镜 is what the opening of M1 left behind, not the 胃镜 set at the start.
    QCOMPARE(examTypeValues().CurrentExamType, QStringLiteral("肠镜"));

    // A failed save of the open study stops the opening.
    o.host.calls.clear();
    o.host.saveOk = false;
    QVERIFY(!o.opener.OpenById(mine));
    // The host hears nothing after the failed save, not even a refusal.
    QCOMPARE(o.host.calls, QStringList{QStringLiteral("save first")});
    QCOMPARE(o.record.AsString(QStringLiteral("档案号")), QStringLiteral("U1"));
    // Matches the four calls of OpenById above, two of which returned false, not the two that
    // opened a study.
    QCOMPARE(OpenStudy().OpenedExamCount, 4);
}

// The marks are taken on the row's StudyId in one step with the opening; another room's holding
// stops it before the record or the holder changes; the room keeps one capture examination.
void TestStudyOpen::marksTakenByStudyId() {
    QFETCH(QString, engine);
    Opening o(engine);
    QVERIFY2(o.site.ok(), qPrintable(o.site.error()));
    QSqlDatabase db = o.site.db();
    const int a = addStudy(db, QStringLiteral("A1"), QString(), 0, 0);
    const int b = addStudy(db, QStringLiteral("B1"), QString(), 0, 0);
    const int held = addStudy(db, QStringLiteral("H1"), QStringLiteral("二室"), 0, 1);
    const QString me = QStringLiteral("胃镜一室");

    struct Case {
        const char* what;
        int studyId;
        bool capture;
        bool opened;
        const char* refusal;
    };
    // The cases build on each other: B1 has to follow A1 to take its marks over, and the two
    // refusals must then leave B1 in hand.
    const Case cases[] = {
        {"write and capture", a, true, true, ""},
        {"capture moves to the next", b, true, true, ""},
        {"held by another room", held, true, false, "要打开的病人正在被二室编辑,无法打开!"},
        {"row gone", 99999, false, false, "没有找到要打开的病例。"},
    };
    for (const Case& c : cases) {
        o.host.calls.clear();
        const int before = ExamInHand().StudyId();
        QVERIFY2(o.opener.OpenStudyId(c.studyId, c.capture, false) == c.opened, c.what);
        // Checked after refusals too: an opening flag left standing would outlast the attempt.
        QVERIFY2(!ExamInHand().Opening(), c.what);
        if (c.opened) {
            QCOMPARE(ExamInHand().StudyId(), c.studyId);
            QCOMPARE(o.record.AsInteger(QStringLiteral("studyid")), c.studyId);
        } else {
            QCOMPARE(ExamInHand().StudyId(), before);
            QVERIFY2(o.host.calls.contains(QStringLiteral("refused ") + QString::fromUtf8(c.refusal)), c.what);
            QVERIFY2(!o.host.calls.contains(QStringLiteral("record")), c.what);
        }
    }
    // One capture examination and one write mark per room: the second opening took both from the
    // first.
    QCOMPARE(sdtest::StudyMarks(db, QStringLiteral("A1")), QStringLiteral("00 胃镜一室"));
    // The first digit is the capture mark, the second the write mark: H1, added with 0 and 1,
    // reads 01. A1 keeps the room's name with both marks at 0, which by the lock rule leaves it
    // free for others.
    QCOMPARE(sdtest::StudyMarks(db, QStringLiteral("B1")), QStringLiteral("11 胃镜一室"));
    QCOMPARE(sdtest::StudyMarks(db, QStringLiteral("H1")), QStringLiteral("01 二室"));

    // The capture mark alone (the day list's "采") keeps the same rule.
    HeldExam h;
    QString error;
    QVERIFY2(TakeStudyMarks(db, a, me, true, false, &h, &error), qPrintable(error));
    // B1 goes from 11 to 01: its capture mark moved to A1, while its write mark stays because none
    // was asked for here.
    QCOMPARE(sdtest::StudyMarks(db, QStringLiteral("B1")), QStringLiteral("01 胃镜一室"));
    // H1 has the write mark only, yet a request for the capture mark alone is refused as well.
    QVERIFY(!TakeStudyMarks(db, held, me, true, false, &h, &error));
    QCOMPARE(error, QStringLiteral("要打开的病人正在被二室编辑,无法打开!"));

    // An opening that stops after the marks were taken (the record cannot be read) holds nothing:
    // B1 let its write mark go in that step, A1's goes too, and the host is told nothing is open.
    QVERIFY(ExamInHand().Holds(b));
    QVERIFY(QSqlQuery(db).exec(QStringLiteral("DROP VIEW 检查档案")));
    o.host.calls.clear();
    QVERIFY(!o.opener.OpenStudyId(a, false, false));
    QVERIFY(ExamInHand().Held().IsEmpty());
    QVERIFY(!ExamInHand().Opening());
    QCOMPARE(o.host.calls.filter(QStringLiteral("refused ")).size(), 1);
    // The capture mark from the direct call above survives; only the write mark this opening had
    // taken is given back, so 11 falls to 10 and not to 00.
    QCOMPARE(sdtest::StudyMarks(db, QStringLiteral("A1")), QStringLiteral("10 胃镜一室"));
    QCOMPARE(sdtest::StudyMarks(db, QStringLiteral("B1")), QStringLiteral("00 胃镜一室"));
}

void TestStudyOpen::accessionWaitsForTheDownload() {
    Opening o(QStringLiteral("sqlite"), 300);
    QVERIFY2(o.site.ok(), qPrintable(o.site.error()));
    addStudy(o.site.db(), QStringLiteral("A1"), QStringLiteral("胃镜一室"), 0, 0);
    QSignalSpy done(&o.opener, &StudyOpener::Done);
    // True means that the opening is under way, not that it is complete: the checks below find it
    // busy with the views unfilled, and Done reports the end.
    QVERIFY(o.opener.OpenByAccession(QStringLiteral("A1")));
    QCOMPARE(o.download.started, QStringList{QStringLiteral("\\2024\\03\\05\\A1")});
    QVERIFY(o.opener.Busy());
    QVERIFY(ExamInHand().Opening());
    QVERIFY(!o.host.calls.contains(QStringLiteral("fill")));
    // A second trigger while the download runs is refused, not run inside the wait.
    QVERIFY(!o.opener.OpenByAccession(QStringLiteral("A1")));
    QVERIFY(o.host.calls.last().startsWith(QStringLiteral("refused ")));

    QVERIFY(done.wait(5000));
    const int finished = o.host.calls.indexOf(QStringLiteral("download finished"));
    // indexOf gives -1 for an entry that is missing, so this also proves that the download ended
    // before the comparison with the filling relies on it.
    QVERIFY(finished > 0);
    QVERIFY(o.host.calls.indexOf(QStringLiteral("progress")) < finished);
    QVERIFY(o.host.calls.indexOf(QStringLiteral("fill")) > finished);
    QVERIFY(!o.opener.Busy());
    QVERIFY(!o.download.abandoned);
}

void TestStudyOpen::accessionDownloadWaitIsBounded() {
    // The negative delay makes a download that starts and does not finish, so the limit alone can
    // bring the opening to its end.
    Opening o(QStringLiteral("sqlite"), -1);
    QVERIFY2(o.site.ok(), qPrintable(o.site.error()));
    addStudy(o.site.db(), QStringLiteral("A1"), QStringLiteral("胃镜一室"), 0, 0);
    StudyOpenSettings s = o.opener.Settings();
    // 150 ms keeps the test short; the 5000 ms given to the spy below is just the test's own
    // patience.
    s.downloadLimitMs = 150;
    o.opener.SetSettings(s);
    QSignalSpy done(&o.opener, &StudyOpener::Done);
    QVERIFY(o.opener.OpenByAccession(QStringLiteral("A1")));
    QVERIFY(done.wait(5000));
    QVERIFY(o.download.abandoned);
    QVERIFY(o.host.calls.indexOf(QStringLiteral("progress off")) <
            o.host.calls.indexOf(QStringLiteral("fill")));
}

void TestStudyOpen::downloadGivenUpOnIsEnded_data() {
    QTest::addColumn<bool>("destroyed"); // false: abandoned, as when the wait for it ran out
    QTest::newRow("abandoned") << false;
    QTest::newRow("its owner goes") << true;
}

// A Ferrylink that never ends (a service that trickles) is ended with SIGTERM, which lets the tool
// remove its temporary files, once the workstation stops waiting for it.
void TestStudyOpen::downloadGivenUpOnIsEnded() {
    QFETCH(bool, destroyed);
    sdtest::ProgramFolder pf;
    pf.write(QStringLiteral("Ferrylink/Ferrylink"), "#!/bin/sh\n"
                                                    "cd \"$(dirname \"$0\")\"\n"
                                                    "sleep 600 &\n"
                                                    "child=$!\n"
                                                    "trap 'touch ended; kill $child; exit 0' TERM\n"
                                                    "echo $$ > started\n"
                                                    "wait $child\n");
    // The shell has to read the script to run it, so the right to execute alone would not do.
    QFile::setPermissions(pf.file(QStringLiteral("Ferrylink/Ferrylink")), QFile::ReadOwner | QFile::ExeOwner);
    // Held by pointer so that one row can destroy it in the middle of the test.
    auto download = std::make_unique<FerrylinkFolderDownload>();
    QSignalSpy finished(download.get(), &FolderDownload::Finished);
    QVERIFY(download->Start(QStringLiteral("\\2024\\03\\05\\A1")));
    // A SIGTERM before the trap is set would end the shell without a trace, and the file ended
    // would not appear.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(pf.file(QStringLiteral("Ferrylink/started"))), 30000);
    if (destroyed) {
        // Here the destructor has to end the running tool, with no call of Abandon before it.
        download.reset();
    } else {
        download->Abandon();
        // Nobody waits for it any more: its end is not reported as the download's.
        QTRY_VERIFY_WITH_TIMEOUT(download->findChildren<QProcess*>().isEmpty(), 30000);
        // Looked at after the process object is gone, when the end of the tool can no longer bring
        // a late signal.
        QVERIFY(finished.isEmpty());
    }
    // Written by the trap, so it proves that SIGTERM arrived: a SIGKILL cannot be trapped and
    // would leave no file.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(pf.file(QStringLiteral("Ferrylink/ended"))), 30000);
}

// Needs no display, yet still has the application object and event loop that the timers, the
// spies' waits and QProcess depend on.
QTEST_GUILESS_MAIN(TestStudyOpen)
#include "test_studyopen.moc"
