/*
 * Runs the core routines on files made for each case and checks what lands on disk, what is
 * launched and what is returned. The sdtest objects for clock, prompts, launcher and waits are not
 * passed to the routines; they work by being in scope, so create them before the calls they are to
 * catch. The day log folder is shared by the whole process, so a test that sets it empties it
 * again at the end. A slot ending in _data supplies the rows for its namesake.
 */
#include "core/daylog.h"
#include "core/paths.h"
#include "core/routines.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QtTest>

class TestRoutines : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dayLogNameAndLine();
    void dayLogThatCannotBeWrittenDoesNotThrow();
    void dayLogKeepsEachTextOnOneLine();
    void viewLogOpensTodaysFileOnly();
    void pinyin_data();
    void pinyin();
    void countFilesWithPrefixIgnoresCase();
    void stillCountFollowsTheStripWhateverThePrefix();
    void listingsSkipReportAndMarkerFiles();
    void deleteFolderRefusesWhatIsNotBelowTheRoot_data();
    void deleteFolderRefusesWhatIsNotBelowTheRoot();
    void deleteFolderRemovesAFolderBelowTheRoot();
    void guidText();
    void delayKeepsEventsFlowing();
    void ferrylinkLaunchers();
    void ferrylinkMissingDoesNothing();
    void studyFolderPaths();
    void studyFolderTexts_data();
    void studyFolderTexts();
    void namesInTheProgramFolderIgnoreCase();
    void processesFoundAndEndedByExactName();
};

// Follows a log entry from folder to text: the drive path d:\log maps to log in the program
// folder, the file name is NJ plus the date, and a line is time, blank, text.
void TestRoutines::dayLogNameAndLine() {
    sdtest::ProgramFolder pf;
    sdtest::FakeClock clock; // 2024-03-05 08:07:09
    SetDayLogDir(MapLogDir(QStringLiteral("d:\\log")));
    QCOMPARE(DayLogDir(), pf.path() + "/log");
    DayLogWrite(QStringLiteral("开始 采集"));
    // 61000 ms is one minute and one second, so 08:07:09 becomes 08:08:10: the time is read at
    // each write.
    clock.advanceMs(61000);
    DayLogWrite(QStringLiteral("second"));
    QCOMPARE(QString::fromUtf8(pf.read("log/NJ20240305.log")),
             QStringLiteral("2024-03-05 08:07:09 开始 采集\n2024-03-05 08:08:10 second\n"));
    AppendLogLine(true, pf.file("raw.txt"), QStringLiteral("as is"));
    QCOMPARE(pf.read("raw.txt"), QByteArray("as is\n"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, AppendLogLine(false, "/proc/none/x.log", "x"));
    SetDayLogDir(QString());
}

// Nothing is compared here: the slot passes if both calls return, since an exception leaving it
// would fail the run. AppendLogLine with false does throw on such a path.
void TestRoutines::dayLogThatCannotBeWrittenDoesNotThrow() {
    SetDayLogDir(QStringLiteral("/proc/no-such-folder/log"));
    DayLogWrite(QStringLiteral("lost, but the work goes on"));
    SetDayLogDir(QString());
    DayLogWrite(QStringLiteral("no folder: no logging"));
}

void TestRoutines::dayLogKeepsEachTextOnOneLine() {
    sdtest::ProgramFolder pf;
    sdtest::FakeClock clock; // 2024-03-05 08:07:09
    SetDayLogDir(pf.file("log"));
    // A peer's text that tries to start a line of its own, clear the screen or hide in a NUL.
    DayLogWrite(QStringLiteral("Kestrel:\r\n2024-03-05 09:00:00 已打印\x1b[2J\x00\x85\u2028x\ty"));
    // Line breaks, ESC, NUL and U+0085 come back as visible escapes, while the tab stays. The one
    // real line break is the last character. QStringLiteral takes its length from the literal, so
    // the NUL does not cut the input short.
    QCOMPARE(
        QString::fromUtf8(pf.read("log/NJ20240305.log")),
        QStringLiteral(
            "2024-03-05 08:07:09 Kestrel:\\r\\n2024-03-05 09:00:00 已打印\\x1b[2J\\x00\\x85\\u2028x\ty\n"));
    SetDayLogDir(QString());
}

void TestRoutines::viewLogOpensTodaysFileOnly() {
    sdtest::ProgramFolder pf;
    sdtest::FakeClock clock;
    sdtest::RecordingLauncher launcher;
    SetDayLogDir(pf.file("log"));
    QVERIFY(!OpenTodayLog());
    QVERIFY(launcher.opened.isEmpty());
    DayLogWrite("x");
    QVERIFY(OpenTodayLog());
    QCOMPARE(launcher.opened, QStringList{pf.file("log/NJ20240305.log")});
    SetDayLogDir(QString());
}

void TestRoutines::pinyin_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("letters");
    QTest::newRow("name") << QStringLiteral("李生") << "lisheng";
    QTest::newRow("blank dropped, ASCII kept") << QStringLiteral("内镜 A1") << "neijingA1";
    QTest::newRow("kept and dropped signs")
        << QStringLiteral("a'b,c/d;e=f\\g_h`i{j|k}l~m!(n)-[o]<p>?@#$%&*+.:^")
        << "abcdefghijklm!(n)-[o]<p>?@#$%&*+.:^";
    // Full-width letters, digits and round brackets fold to ASCII, but the full-width exclamation
    // mark is dropped although the ASCII one above is kept.
    QTest::newRow("full-width letters and digits") << QStringLiteral("ＡＢ１（ｚ）！") << "AB1(z)";
    // Numerals become plain digits, run together: 3, 10, 20, 12 and 1 give 31020121.
    QTest::newRow("numerals") << QStringLiteral("ⅲ⑩⒛Ⅻ㈠")
                              << "3102012"
                                 "1";
    QTest::newRow("greek") << QStringLiteral("αΩθψ") << "aothps";
    QTest::newRow("not in GBK gives nothing") << QStringLiteral("胃😀镜") << "weijing";
    QTest::newRow("u with diaeresis") << QStringLiteral("绿女") << "lvnv";
    QTest::newRow("control characters") << QStringLiteral("a\tb\r\n") << "ab";
}

void TestRoutines::pinyin() {
    QFETCH(QString, text);
    QFETCH(QString, letters);
    // The old value shows that PinyinConvert replaces the output instead of adding to it.
    QString out = "stale";
    PinyinConvert(text, out);
    QCOMPARE(out, letters);
}

void TestRoutines::countFilesWithPrefixIgnoresCase() {
    sdtest::ProgramFolder pf;
    for (const char* f : {"img/N1.jpg", "img/N2.JPG", "img/M1.jpg", "img/N3.bmp", "img/n4.Jpg"})
        pf.write(f, "x");
    QCOMPARE(CountFilesWithPrefix(pf.file("img"), "N", "jpg"), 3);
    QCOMPARE(CountFilesWithPrefix(pf.file("img") + "/", "M", "JPG"), 1);
    QCOMPARE(CountFilesWithPrefix(pf.file("none"), "N", "jpg"), 0);
}

// With no prefix to go by, CountStillFiles must itself leave out the RPT file, bz.jpg, the bmp and
// the folder sub.jpg with its content; the two W files remain.
void TestRoutines::stillCountFollowsTheStripWhateverThePrefix() {
    sdtest::ProgramFolder pf;
    for (const char* f : {"img/W120000[n1].jpg", "img/W120001[n2].JPG", "img/RPT1.jpg", "img/bz.jpg",
                          "img/W120002.bmp", "img/sub.jpg/W1.jpg"})
        pf.write(f, "x");
    QCOMPARE(CountStillFiles(pf.file("img")), 2);
    QCOMPARE(CountStillFiles(pf.file("none")), 0);
}

// Pins both names and order. Capitals sort before small letters, and a folder's files stand where
// the folder's own name sorts. A folder is entered only if its name fits the pattern too, so
// N7.jpg in plain is missing from the first two lists.
void TestRoutines::listingsSkipReportAndMarkerFiles() {
    sdtest::ProgramFolder pf;
    for (const char* f : {"s/N2.jpg", "s/N1.jpg", "s/RPT1.jpg", "s/bz.jpg", "s/abzc.jpg", "s/x.txt",
                          "s/sub.jpg/N9.jpg", "s/sub.jpg/RPT2.jpg", "s/RPTdir.jpg/N8.jpg", "s/plain/N7.jpg"})
        pf.write(f, "x");
    QStringList skipped;
    // Blanks round the prefix do not count. RPT removes RPT1.jpg, RPT2.jpg and the whole folder
    // RPTdir.jpg; bz.jpg and abzc.jpg go without being asked for.
    ListFilesSkipping(pf.file("s"), skipped, "*.jpg", " RPT ", false);
    QCOMPARE(skipped, (QStringList{"N1.jpg", "N2.jpg", "N9.jpg"}));

    QStringList all;
    // RPT1.jpg, bz.jpg and the content of RPTdir.jpg are listed now, yet RPT2.jpg inside sub.jpg
    // still is not.
    ListFilesRecursive(pf.file("s"), all, "*.jpg", false);
    QCOMPARE(all, (QStringList{"N1.jpg", "N2.jpg", "RPT1.jpg", "N8.jpg", "abzc.jpg", "bz.jpg", "N9.jpg"}));

    QStringList full;
    ListFilesSkipping(pf.file("s"), full, "*.jpg", "RPT", true);
    QCOMPARE(full.last(), pf.file("s/sub.jpg/N9.jpg"));
}

void TestRoutines::deleteFolderRefusesWhatIsNotBelowTheRoot_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");
    QTest::newRow("empty path") << ""
                                << "images";
    QTest::newRow("the root itself") << "images"
                                     << "images";
    QTest::newRow("file-system root") << "/"
                                      << "/";
    QTest::newRow("beside the root") << "other"
                                     << "images";
    // The text begins with the root's, so comparing texts would accept it; with both parents
    // resolved it is the folder other.
    QTest::newRow("up and out") << "images/2024/../../other"
                                << "images";
    // Below the root by name, but the link leads to the folder other, so links must be resolved
    // before comparing.
    QTest::newRow("link out of the root") << "images/link"
                                          << "images";
    // As a prefix an empty text would fit any path, so an empty root has to refuse.
    QTest::newRow("no root named") << "images/2024"
                                   << "";
}

void TestRoutines::deleteFolderRefusesWhatIsNotBelowTheRoot() {
    QFETCH(QString, path);
    QFETCH(QString, root);
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    pf.write("images/2024/N1.jpg", "x");
    pf.write("other/keep.jpg", "x");
    QFile::link(pf.file("other"), pf.file("images/link"));
    // Empty texts and the bare slash stay as they are; turned into paths of the program folder,
    // those rows would test something else.
    auto abs = [&](const QString& p) { return p.isEmpty() || p.startsWith('/') ? p : pf.file(p); };
    QVERIFY(!DeleteFolderSilently(nullptr, abs(path), abs(root)));
    QVERIFY(prompts.sawText(QStringLiteral("删除病人图像文件失败！")));
    QVERIFY(QFile::exists(pf.file("other/keep.jpg")));
    QVERIFY(QFile::exists(pf.file("images/2024/N1.jpg")));
}

// The examination's folder goes with its picture, but the day folder above stays although now
// empty. Unlike a refusal, success shows no prompt.
void TestRoutines::deleteFolderRemovesAFolderBelowTheRoot() {
    sdtest::ProgramFolder pf;
    sdtest::ScriptedPrompts prompts;
    pf.write("images/2024/03/05/080709123/N1.jpg", "x");
    QVERIFY(DeleteFolderSilently(nullptr, pf.file("images/2024/03/05/080709123"), pf.file("images")));
    QVERIFY(!QFileInfo::exists(pf.file("images/2024/03/05/080709123")));
    QVERIFY(QFileInfo::exists(pf.file("images/2024/03/05")));
    QVERIFY(prompts.shown.isEmpty());
}

void TestRoutines::guidText() {
    const QString a = NewGuidText();
    QCOMPARE(a.size(), 38);
    QVERIFY(QRegularExpression("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$")
                .match(a)
                .hasMatch());
    QVERIFY(a != NewGuidText());
}

// The 5 ms timer fires only from an event loop, so it proves that events are processed during the
// wait. No upper bound is checked, as a busy machine may take longer.
void TestRoutines::delayKeepsEventsFlowing() {
    bool fired = false;
    QTimer::singleShot(5, [&] { fired = true; });
    QElapsedTimer t;
    t.start();
    DelayWithMessages(40);
    QVERIFY(t.elapsed() >= 40);
    QVERIFY(fired);
}

void TestRoutines::ferrylinkLaunchers() {
    sdtest::ProgramFolder pf;
    sdtest::RecordingLauncher launcher;
    sdtest::InstantWaits waits;
    pf.write("ferrylink/Ferrylink", "#!/bin/sh\n");
    QFile::setPermissions(pf.file("ferrylink/Ferrylink"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString sub = QStringLiteral("\\2024\\03\\05\\080709123");
    // Several files travel as one argument, joined by commas; the blank in the second name needs
    // no quotes because arguments are kept as a list.
    const QString files = pf.file("images/2024/03/05/080709123/N1.jpg") + "," + pf.file("images/my pic.jpg");

    QVERIFY(RunFerrylinkUpload(sub, files));
    QVERIFY(RunFerrylinkDelete(sub, pf.file("N1.jpg")));
    QVERIFY(waits.waits.isEmpty());
    QVERIFY(RunFerrylinkDownload(sub));
    QCOMPARE(waits.waits, QList<int>{1000});

    QCOMPARE(launcher.started.size(), 3);
    for (const sdtest::Launch& l : launcher.started) {
        QCOMPARE(l.program, pf.file("ferrylink/Ferrylink"));
        QCOMPARE(l.workDir, pf.file("ferrylink"));
        QVERIFY(l.hidden);
    }
    QCOMPARE(launcher.started[0].args, (QStringList{"-s", sub, "-f", files}));
    QCOMPARE(launcher.started[1].args, (QStringList{"-s", sub, "-f", pf.file("N1.jpg"), "-o", "d"}));
    QCOMPARE(launcher.started[2].args, (QStringList{"-s", sub, "-o", "p"}));

    // Nothing but an examination's own folder goes to the file service, and the day log says why.
    SetDayLogDir(pf.file("log"));
    // Refused in turn: a climb through parents, a leading parent, the root itself, a dot, and a
    // day without an examination's name.
    QVERIFY(!RunFerrylinkUpload("\\2024\\..\\..\\etc", files));
    QVERIFY(!RunFerrylinkDownload("../x"));
    QVERIFY(!RunFerrylinkDelete("\\", pf.file("N1.jpg")));
    QVERIFY(!RunFerrylinkDelete("\\.\\", pf.file("N1.jpg")));
    QVERIFY(!RunFerrylinkUpload("\\2024\\03\\05", files));
    // A still whose own path holds Ferrylink's list separator would go as two names: refused, said.
    pf.write("images/2024/03/05/080709123/N,1.jpg", "x");
    QVERIFY(!RunFerrylinkUpload(sub, pf.file("images/2024/03/05/080709123/N,1.jpg")));
    QCOMPARE(launcher.started.size(), 3);
    QCOMPARE(waits.waits.size(), 1);
    const QString log = QString::fromUtf8(pf.read("log/" + QFileInfo(DayLogFileName()).fileName()));
    // Five refused folders and one refused file name make six entries.
    QCOMPARE(log.count(QStringLiteral("Ferrylink 未启动")), 6);
    QVERIFY(log.contains(QStringLiteral("文件路径含“,”")));
    SetDayLogDir(QString());
}

// Where nothing is started there is nothing to wait for, so the download leaves out its 1000 ms
// too.
void TestRoutines::ferrylinkMissingDoesNothing() {
    sdtest::ProgramFolder pf;
    sdtest::RecordingLauncher launcher;
    sdtest::InstantWaits waits;
    pf.write("Ferrylink/Ferrylink", "not executable");
    QVERIFY(!RunFerrylinkUpload("\\2024", "/a.jpg"));
    QVERIFY(!RunFerrylinkDelete("\\2024", "/a.jpg"));
    QVERIFY(!RunFerrylinkDownload("\\2024"));
    QVERIFY(launcher.started.isEmpty());
    QVERIFY(waits.waits.isEmpty());
}

void TestRoutines::studyFolderPaths() {
    QCOMPARE(StudyFolderPath("/data/images", "\\2024\\03\\05\\080709123"),
             QString("/data/images/2024/03/05/080709123"));
    QCOMPARE(StudyFolderPath("/data/images/", "2024/03/05/080709123\\"),
             QString("/data/images/2024/03/05/080709123"));
    QCOMPARE(StudyFolderPath("/data/images", "\\2024\\..\\..\\etc"), QString());
    // The root itself is no examination's folder.
    QCOMPARE(StudyFolderPath("/data/images", ""), QString());
    QCOMPARE(StudyFolderPath("/data/images", "\\"), QString());
    // What a peer is sent: the folder in its root's own form.
    const char* const peer[][3] = {
        {"/data/images", "\\2024\\03\\05\\080709123", "/data/images/2024/03/05/080709123"},
        {"/data/images/", "/2024/03/05/080709123", "/data/images/2024/03/05/080709123"},
        {"\\\\pacs\\images", "\\2024\\03\\05\\080709123", "\\\\pacs\\images\\2024\\03\\05\\080709123"},
        {"D:\\ovdata\\images\\", "/2024/03/05/080709123", "D:\\ovdata\\images\\2024\\03\\05\\080709123"},
        {"/data/images", "", "/data/images"},
    };
    // The root decides the separator: a share or drive root gets backslashes even if the folder
    // came with slashes. An empty folder yields the root here, while StudyFolderPath refuses it.
    for (const auto& p : peer)
        QCOMPARE(PeerFolderPath(QString::fromUtf8(p[0]), QString::fromUtf8(p[1])), QString::fromUtf8(p[2]));
    // A new examination's folder carries its StudyId, and a further number when one was on disk.
    const QDateTime t(QDate(2024, 3, 5), QTime(8, 7, 9, 12));
    // The 12 ms are padded to three digits, hence 080709012; an id of 0 adds no suffix.
    QCOMPARE(NewStudyFolderName(t, 0), QString("\\2024\\03\\05\\080709012"));
    QCOMPARE(NewStudyFolderName(t, 4711), QString("\\2024\\03\\05\\080709012_4711"));
    QCOMPARE(NewStudyFolderName(t, 4711, 2), QString("\\2024\\03\\05\\080709012_4711_2"));
    // And back: the folder of a still below the root, as sent; nothing for a file elsewhere.
    QCOMPARE(StudyFolderOfFile("/data/images/", "/data/images/2024/03/05/080709123/N1.jpg"),
             QString("\\2024\\03\\05\\080709123"));
    QCOMPARE(StudyFolderOfFile("/data/images", "/data/images/N1.jpg"), QString());
    // images2 begins with the root's text, so a match has to end at a separator.
    QCOMPARE(StudyFolderOfFile("/data/images", "/data/images2/2024/N1.jpg"), QString());
    QCOMPARE(StudyFolderOfFile("/data/images", "/data/images/../other/N1.jpg"), QString());
    QCOMPARE(StudyFolderOfFile("", "/data/images/2024/N1.jpg"), QString());
}

// Accepted rows have a four-digit year, a numeric month and day and at least one further name,
// with either separator and a slash at the end allowed.
void TestRoutines::studyFolderTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("examination");
    QTest::newRow("stored form") << "\\2024\\03\\05\\080709123" << true;
    QTest::newRow("with its StudyId") << "\\2024\\03\\05\\080709123_17" << true;
    QTest::newRow("slashes, one at the end") << "2024/03/05/080709123/" << true;
    QTest::newRow("a folder inside it") << "\\2024\\03\\05\\080709123\\RPT" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("the root") << "\\" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot between separators") << "\\.\\" << false;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("a day") << "\\2024\\03\\05" << false;
    QTest::newRow("a day and a dot") << "\\2024\\03\\05\\." << false;
    QTest::newRow("climbing out") << "\\2024\\03\\05\\..\\..\\x" << false;
    // Resolved, this would be the day folder, which can hold many examinations.
    QTest::newRow("a parent inside") << "\\2024\\03\\05\\a\\.." << false;
    QTest::newRow("year not four digits") << "\\24\\03\\05\\a" << false;
    QTest::newRow("month a word") << "\\2024\\ab\\05\\a" << false;
    QTest::newRow("line break in the name") << "\\2024\\03\\05\\a\r\nb" << false;
    QTest::newRow("NUL") << QString("\\2024\\03\\05\\a") + QChar(0) << false;
}

// Holds three functions to one rule: an accepted text gives a path, a rejected one an empty path
// and a reason. Change them together, or a refusal could lack its explanation.
void TestRoutines::studyFolderTexts() {
    QFETCH(QString, text);
    QFETCH(bool, examination);
    QCOMPARE(IsStudyFolderText(text), examination);
    QCOMPARE(StudyFolderPath("/data/images", text).isEmpty(), !examination);
    if (!examination)
        QVERIFY(!StudyFolderRefusal(text).isEmpty());
}

void TestRoutines::namesInTheProgramFolderIgnoreCase() {
    sdtest::ProgramFolder pf;
    pf.write("reportformat/WeiJingA4.fr3", "x");
    pf.write("BackUpConfig", "#!/bin/sh\n");
    QFile::setPermissions(pf.file("BackUpConfig"), QFile::ReadOwner | QFile::ExeOwner);
    pf.write("Kestrel.exe", "plain data");
    QCOMPARE(AppPath("ReportFormat\\weijinga4.FR3"), pf.file("reportformat/WeiJingA4.fr3"));
    // The folder takes its spelling from disk, while the missing file keeps the name asked for.
    QCOMPARE(AppPath("ReportFormat/missing.fr3"), pf.file("reportformat/missing.fr3"));
    QCOMPARE(ProgramFile(pf.path(), "backupconfig.bat"), pf.file("BackUpConfig"));
    QCOMPARE(ProgramFile(pf.path(), "Kestrel.exe"), QString()); // not executable
    QCOMPARE(ProgramFile(pf.path(), "Ravelin.exe"), QString());
}

// Real processes are run: two copies of sleep and a shell script. The process id in their names
// keeps them apart from other processes and parallel runs.
void TestRoutines::processesFoundAndEndedByExactName() {
    QTemporaryDir dir;
    const QString name = QStringLiteral("sdt%1k").arg(QCoreApplication::applicationPid());
    QDir().mkpath(dir.filePath("old"));
    const QString prog = dir.filePath(name);
    const QString longer = dir.filePath("old/" + name + "x"); // the name inside a longer one
    const QString script = dir.filePath(name + "s");
    QVERIFY(QFile::copy("/bin/sleep", prog));
    QVERIFY(QFile::copy("/bin/sleep", longer));
    QFile s(script);
    QVERIFY(s.open(QIODevice::WriteOnly));
    // The echo after sleep keeps the shell alive as the script's process, since a shell may
    // replace itself with its last command.
    s.write("#!/bin/sh\nsleep 30\necho done\n");
    s.close();
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess a, b, c;
    a.start(prog, {"30"});
    b.start(longer, {"30"});
    c.start(script, {});
    QVERIFY(a.waitForStarted() && b.waitForStarted() && c.waitForStarted());
    QTest::qWait(100);

    QVERIFY(IsProcessRunning(name, false));
    QVERIFY(IsProcessRunning(name.toUpper() + ".exe", false));
    QVERIFY(IsProcessRunning(prog, true));
    // With true the whole path must match, so the same name in another folder is not found.
    QVERIFY(!IsProcessRunning(dir.filePath("other/" + name), true));
    QVERIFY(IsProcessRunning(name + "s", false)); // a script, by its own name

    QCOMPARE(KillProcessByName(name), 1);
    // Waiting also reaps the child; until then an ended process keeps its entry in the process
    // table, where the next lookup could meet it.
    QVERIFY(a.waitForFinished(3000));
    // Its name is the same plus an x, so a match on part of a name would have ended it.
    QCOMPARE(b.state(), QProcess::Running);
    QVERIFY(!IsProcessRunning(name, false));
    QCOMPARE(KillProcessByName(name.toUpper()), 0); // exact, case-sensitive
    QCOMPARE(KillProcessByName(longer), 1);
    QVERIFY(b.waitForFinished(3000));
    QCOMPARE(KillProcessByName(name + "s"), 1);
    QVERIFY(c.waitForFinished(3000));
}

QTEST_MAIN(TestRoutines)
#include "test_routines.moc"
