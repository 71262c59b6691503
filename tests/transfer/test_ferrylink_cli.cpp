// The tool's command line, its configuration file and its daily log, run as the real program.
#include "fakes/fileservice.h"
#include "ferrylinkrun.h"

#include <QDate>
#include <QRegularExpression>
#include <QtTest>

using sdtest::FerrylinkFolder;
using sdtest::FerrylinkMessages;

namespace {

// Compared byte for byte with standard error. The \r before u, d and p is a real carriage return
// in the expected text, not a typing of backslash and letter, so an editor that normalises line
// ends must not touch it.
const QByteArray kSummary = "Usage of Ferrylink:\n"
                            "  -f string\n    \t上传文件列表-以半脚,分割\n"
                            "  -o string\n    \t要执行的操作... 、\ru 或 ‘’ 执行上传\rd 删除文件\rp下载目录\n"
                            "  -s string\n    \t文件存储路径(相对路径)\n"
                            "  -v\tversion\n";

// The six messages a run logs before it acts, in this order. Other checks rely on the count and
// the positions: index 2 is the address, and the transfer tests skip the block with mid(6).
QStringList StartLines(const QString& api, const QString& sub, const QString& files, const QString& op) {
    return {"Git Tag: 2020.09.29.release",
            "Build Time: 2020-09-29T00:00:00+0800",
            "ApiAddress: " + api,
            "subpath: " + sub,
            "ufiles: " + files,
            "opDelete: " + op};
}

} // namespace

// Every case runs the program in a folder of its own, so log files and settings never mix between
// cases. Most of them pass the operation x, which gets through start-up and logging but sends no
// request.
class TestFerrylinkCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unknownOperationLogsTheStartAndSendsNothing_data();
    void unknownOperationLogsTheStartAndSendsNothing();
    void versionPrintsTwoLinesAndGoesOn();
    void commandLines_data();
    void commandLines();
    void configuration_data();
    void configuration();
    void unusableLogEndsTheRun();
    void overlappingRunsWriteWholeLines();
};

void TestFerrylinkCli::unknownOperationLogsTheStartAndSendsNothing_data() {
    QTest::addColumn<QString>("op");
    QTest::newRow("x") << "x";
    // The upload letter in upper case counts as unknown, so operations are case-sensitive.
    QTest::newRow("upper-case U") << "U";
}

// An unknown operation is no failure to the caller: the exit code is 0 and the log is complete,
// and only the summary on standard error tells that nothing was done.
void TestFerrylinkCli::unknownOperationLogsTheStartAndSendsNothing() {
    QFETCH(QString, op);
    sdtest::FileService service;
    FerrylinkFolder tool; // fresh: no log folder yet
    tool.configure(service.address());
    // Makes sure the log folder found later was created by the run and not by the fixture.
    QVERIFY(!QFileInfo::exists(tool.file("runtime")));

    const auto r = tool.run({"-s", "\\2024\\03\\05\\080709123", "-f", "a.jpg", "-o", op});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.err, kSummary);
    QVERIFY(service.requests().isEmpty());

    const QString logName = "log" + QDate::currentDate().toString("yyyyMMdd") + ".log";
    QCOMPARE(tool.logFiles(), QStringList{logName});
    const QString log = tool.log();
    static const QRegularExpression line(
        R"(^\[INFO\]\[zulog\.cpp:\d+\]\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \[[^\n]*\]$)");
    // Trimming drops the final line break, which would otherwise give split() a seventh, empty
    // piece.
    const QStringList lines = log.trimmed().split('\n');
    QCOMPARE(lines.size(), 6);
    for (const QString& l : lines)
        QVERIFY2(line.match(l).hasMatch(), qPrintable(l));
    const QStringList expected = StartLines(service.address(), "\\2024\\03\\05\\080709123", "a.jpg", op);
    QCOMPARE(FerrylinkMessages(log, "INFO"), expected);
    // Every message is echoed on standard output in brackets.
    QString echoed;
    for (const QString& m : expected)
        echoed += "[" + m + "]\n";
    // An exact match: beside the six echoed messages nothing else may reach standard output.
    QCOMPARE(QString::fromUtf8(r.out), echoed);

    // A second run appends to the same file.
    QCOMPARE(tool.run({"-o", op}).exitCode, 0);
    // Six messages from each of the two runs; a log that was truncated on opening would hold six.
    QCOMPARE(FerrylinkMessages(tool.log(), "INFO").size(), 12);
}

// The switch prints its two lines without brackets and does not end the run: the download asked
// for in the same command line still reaches the service.
void TestFerrylinkCli::versionPrintsTwoLinesAndGoesOn() {
    sdtest::FileService service;
    FerrylinkFolder tool;
    tool.configure(service.address());
    const auto r = tool.run({"-v", "-s", "\\2024\\03\\05\\1", "-o", "p"});
    QCOMPARE(r.exitCode, 0);
    // Only the beginning is checked, because the echoed log messages follow on the same stream.
    QVERIFY(r.out.startsWith("Git Tag: 2020.09.29.release\nBuild Time: 2020-09-29T00:00:00+0800\n"));
    QCOMPARE(service.requests().size(), 1);
    QCOMPARE(service.requests().first().path, QByteArray("/api/Filefrans/DownLoadDir"));
}

// Rows with exit code 2 are parser errors, and those for help end with 0. Both leave the values
// empty, which means that not even the start lines are logged. The remaining rows use the
// operation x, so the logged values show how the arguments were split.
void TestFerrylinkCli::commandLines_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");    // the parser's line before the summary; empty: none
    QTest::addColumn<QStringList>("values"); // subpath, ufiles, opDelete as logged; empty: nothing logged

    QTest::newRow("-s without a value")
        << QStringList{"-s"} << 2 << "flag needs an argument: -s" << QStringList{};
    // The valid -o x in front does not help: one unknown option ends the run before any start line
    // is logged.
    QTest::newRow("unknown option") << QStringList{"-o", "x", "-x"} << 2
                                    << "flag provided but not defined: -x" << QStringList{};
    QTest::newRow("bad switch value")
        << QStringList{"-v=maybe"} << 2 << "invalid boolean value \"maybe\" for -v: parse error"
        << QStringList{};
    QTest::newRow("-h") << QStringList{"-h"} << 0 << "" << QStringList{};
    QTest::newRow("-help") << QStringList{"-s", "a", "-help"} << 0 << "" << QStringList{};
    // One dash and two dashes are equal, and everything behind the first = is the value, the comma
    // included.
    QTest::newRow("values after =") << QStringList{"-s=\\a\\b", "--f=x,y", "-o=x"} << 0 << ""
                                    << QStringList{"\\a\\b", "x,y", "x"};
    // An option that needs a value takes the next argument whatever it looks like: -f receives
    // "-o", and the second -o then sets the operation to x.
    QTest::newRow("a value that looks like an option")
        << QStringList{"-f", "-o", "-o", "x"} << 0 << "" << QStringList{"", "-o", "x"};
    // Parsing ends at b, so the later -o p does not replace x and the unknown -zz raises no error.
    QTest::newRow("stops at the first non-option")
        << QStringList{"-o", "x", "-s", "a", "b", "-o", "p", "-zz"} << 0 << "" << QStringList{"a", "", "x"};
    QTest::newRow("-- ends the options")
        << QStringList{"-o", "x", "--", "-o", "p"} << 0 << "" << QStringList{"", "", "x"};
}

void TestFerrylinkCli::commandLines() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QStringList, values);
    sdtest::FileService service;
    FerrylinkFolder tool;
    tool.configure(service.address());
    const auto r = tool.run(args);
    QCOMPARE(r.exitCode, exitCode);
    // Standard error holds the parser's line, if there is one, then the summary and nothing else.
    QCOMPARE(r.err, message.isEmpty() ? kSummary : message.toUtf8() + "\n" + kSummary);
    // The log is opened before the command line is read.
    QCOMPARE(tool.logFiles().size(), 1);
    const QStringList info = FerrylinkMessages(tool.log(), "INFO");
    // Empty values stand for a run that stopped in the parser, where the log file exists but has
    // no INFO line.
    if (values.isEmpty())
        QVERIFY(info.isEmpty());
    else
        QCOMPARE(info, StartLines(service.address(), values[0], values[1], values[2]));
    QVERIFY(service.requests().isEmpty());
}

// The third column has two meanings, chosen by the exit code: with 1 it is the start of the fatal
// message, with 0 the address the run logged.
void TestFerrylinkCli::configuration_data() {
    QTest::addColumn<QByteArray>("ini"); // null: no file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("fatal"); // start of the fatal message, or the ApiAddress used
    // The text stops before the system's own reason, which this test leaves open.
    QTest::newRow("no file") << QByteArray() << 1 << "Fail to parse 'conf/app.ini': open conf/app.ini: ";
    QTest::newRow("malformed line") << QByteArray("[app]\napiAddress http://h/\n") << 1
                                    << "Fail to parse 'conf/app.ini': key-value delimiter not found";
    QTest::newRow("no section app") << QByteArray("[other]\napiAddress = http://h/\n") << 1
                                    << "Fail to get section 'app': ";
    QTest::newRow("section name is case-sensitive")
        << QByteArray("[App]\napiAddress = http://h/\n") << 1 << "Fail to get section 'app': ";
    // An empty value counts like a missing one; the key that follows shows that the section itself
    // was read.
    QTest::newRow("empty apiAddress gives the default")
        << QByteArray("[app]\napiAddress =\nlocalRootDir = /x\n") << 0 << "http://127.0.0.1:18123/";
    QTest::newRow("key name is case-sensitive")
        << QByteArray("[app]\nApiAddress = http://h/\n") << 0 << "http://127.0.0.1:18123/";
    // The byte order mark, the comment, the CRLF line ends and the quotes all disappear, while the
    // address keeps its missing final slash.
    QTest::newRow("value kept as written, no slash added")
        << QByteArray("\xEF\xBB\xBF; comment\n[app]\r\napiAddress = \"http://h:1/base\"\r\n") << 0
        << "http://h:1/base";
}

void TestFerrylinkCli::configuration() {
    QFETCH(QByteArray, ini);
    QFETCH(int, exitCode);
    QFETCH(QString, fatal);
    FerrylinkFolder tool;
    // A null array leaves the folder without conf/app.ini; an empty one would have written an
    // empty file.
    if (!ini.isNull())
        tool.write("conf/app.ini", ini);
    const auto r = tool.run({"-o", "x"});
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(tool.logFiles().size(), 1); // opened first, also when the configuration fails
    if (exitCode == 1) {
        static const QRegularExpression stamp(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d )");
        const QString err = QString::fromUtf8(r.err);
        QVERIFY2(stamp.match(err).hasMatch(), qPrintable(err));
        // The stamp is 20 characters long: ten for the date, a space, eight for the time and one
        // more space.
        QVERIFY2(err.mid(20).startsWith(fatal), qPrintable(err));
        // The fatal message is exactly one line, with its line break at the end.
        QVERIFY(err.endsWith('\n') && err.count('\n') == 1);
        QVERIFY(tool.log().isEmpty()); // the fatal message stays out of the log
    } else {
        // Index 2 is the address line of the start block. value() gives an empty string if the
        // block is too short, so the comparison fails without an out-of-range access.
        QCOMPARE(FerrylinkMessages(tool.log(), "INFO").value(2), "ApiAddress: " + fatal);
    }
}

void TestFerrylinkCli::unusableLogEndsTheRun() {
    FerrylinkFolder tool;
    tool.configure("http://127.0.0.1:1/");
    // A plain file takes the folder's name, so the log below it cannot be opened, whatever rights
    // the test runs with.
    tool.write("runtime/logs", "a file where the log folder belongs");
    const auto r = tool.run({"-o", "x"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("Fail to OpenFile :open runtime/logs/log"), r.err.constData());
    // The run stops at the log, before the command line could bring up the summary.
    QVERIFY(!r.err.contains("Usage of"));
}

// Six processes append to one log file at the same time. A line torn or mixed with another would
// break the entry count, the level or the exact match of the long line.
void TestFerrylinkCli::overlappingRunsWriteWholeLines() {
    FerrylinkFolder tool;
    tool.configure("http://127.0.0.1:1/");
    const QString big(3000, QLatin1Char('s')); // lines well beyond one pipe buffer of writes
    QList<QProcess*> runs;
    for (int i = 0; i < 6; ++i) {
        // The test object owns the process, so it is still cleaned up when a failed check leaves
        // the function early.
        auto* p = new QProcess(this);
        p->setWorkingDirectory(tool.path());
        p->start(sdtest::FerrylinkProgram(), {"-s", big, "-o", "x"});
        runs << p;
    }
    // Waiting starts only after all six were launched; waiting inside the first loop would run
    // them one after another.
    for (QProcess* p : runs) {
        QVERIFY(p->waitForFinished(30000));
        QCOMPARE(p->exitCode(), 0);
    }
    const auto entries = sdtest::ParseFerrylinkLog(tool.log());
    // Six runs with six start lines each.
    QCOMPARE(entries.size(), 36);
    for (const auto& e : entries) {
        QCOMPARE(e.level, QString("INFO"));
        QVERIFY(!e.message.contains('\n'));
    }
    // count() compares whole messages, so each run must have left its 3000-character line
    // unbroken.
    QCOMPARE(FerrylinkMessages(tool.log(), "INFO").count("subpath: " + big), 6);
}

QTEST_GUILESS_MAIN(TestFerrylinkCli)
#include "test_ferrylink_cli.moc"
