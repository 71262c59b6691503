// Upload, delete and download against the fake file service, run as the real program.
#include "fakes/fileservice.h"
#include "ferrylinkrun.h"

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>
#include <sys/stat.h>

using sdtest::FerrylinkFolder;
using sdtest::FerrylinkMessages;
using sdtest::FileService;
using sdtest::Pattern;
using sdtest::ReadFile;
using sdtest::ServiceAnswer;

namespace {

const QByteArray kUpload = "/api/Filefrans/UploadMultipartFileYs";
const QByteArray kDelete = "/api/Filefrans/DeleteFile";
const QByteArray kDownload = "/api/Filefrans/DownLoadDir";

// Every file below dir, as paths relative to it.
QStringList FilesBelow(const QString& dir) {
    QStringList out;
    // Hidden files are included because the .ferrylink records begin with a dot. Folders are not
    // listed, so an empty one left behind has to be looked for in another way.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    // The iterator promises no order; sorted, the list can be compared with a literal one.
    out.sort();
    return out;
}

// Replaces every %1 and leaves a text without one as it is, where arg() would print a warning.
QString Fill(const QString& text, const QString& file) {
    return QString(text).replace("%1", file);
}

// Shows whether a file was replaced by a new one even when the content is the same. It gives 0
// when the path cannot be examined, so compare it only for files known to exist.
quint64 Inode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// True if either the group or others may write.
bool WritableByOthers(const QString& path) {
    return QFileInfo(path).permissions() & (QFile::WriteGroup | QFile::WriteOther);
}

} // namespace

// Each case pairs a fresh tool folder with its own fake service. The exit code is 0 in all of
// them, failures included, so what went wrong is judged from the log, the received requests and
// the files left on disk.
class TestFerrylinkTransfer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void uploadSendsTheFilesThenTheSubPath();
    void uploadThatCannotBeBuiltSendsNothing_data();
    void uploadThatCannotBeBuiltSendsNothing();
    void replyStatusIsLoggedAndJudged_data();
    void replyStatusIsLoggedAndJudged();
    void deleteSendsTheNameWhole();
    void downloadUnpacksBelowTheLocalRoot();
    void downloadReplacesOnlyWhatThisRoomLastHad_data();
    void downloadReplacesOnlyWhatThisRoomLastHad();
    void archiveBoundsRefuseWithoutAPartialFile_data();
    void archiveBoundsRefuseWithoutAPartialFile();
    void unpackingGoesOnPastAFailingEntry();
    void downloadFailuresEndWithoutTheCompletionLine_data();
    void downloadFailuresEndWithoutTheCompletionLine();
    void sendFailuresAreLogged_data();
    void sendFailuresAreLogged();
    void subPathThatClimbsOutIsNeverSent_data();
    void subPathThatClimbsOutIsNeverSent();
    void failedWriteEndsTheDownload_data();
    void failedWriteEndsTheDownload();
    void slowOrEndlessRepliesAreBounded_data();
    void slowOrEndlessRepliesAreBounded();
    void settingsOutOfRangeAreBounded_data();
    void settingsOutOfRangeAreBounded();
    void terminationEndsTheRunAndItsTemporaryFiles();
};

void TestFerrylinkTransfer::uploadSendsTheFilesThenTheSubPath() {
    FileService service;
    FerrylinkFolder tool;
    tool.configure(service.address());
    const QString first = tool.file("study/NJ080709.jpg");
    // On this platform the backslash is an ordinary character of the file name. The file is opened
    // by its whole name but sent only with what follows the backslash, as NJ080710.jpg.
    const QString second = tool.file("study/x\\NJ080710.jpg"); // the name holds a backslash
    tool.write("study/NJ080709.jpg", Pattern(300 * 1024, 1));
    tool.write("study/x\\NJ080710.jpg", "second");

    const auto r = tool.run({"-s", "\\2024\\03\\05\\080709123", "-f", first + "," + second});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(service.requests().size(), 1);
    const auto req = service.requests().first();
    QCOMPARE(req.method, QByteArray("POST"));
    QCOMPARE(req.path, kUpload);
    // The boundary is 60 lower-case hexadecimal digits and stands unquoted in the header.
    QVERIFY2(
        QRegularExpression("^multipart/form-data; boundary=[0-9a-f]{60}$").match(req.contentType).hasMatch(),
        req.contentType.constData());
    // The files keep the order of the list and the sub-path comes last.
    QCOMPARE(req.partNames(), (QList<QByteArray>{"files", "files", "subPath"}));
    QCOMPARE(req.parts[0].fileName, QByteArray("NJ080709.jpg"));
    QCOMPARE(req.parts[1].fileName, QByteArray("NJ080710.jpg"));
    QCOMPARE(req.parts[0].contentType, QByteArray("application/octet-stream"));
    // 307200 patterned bytes, so a piece lost, doubled or moved while the file is streamed would
    // show.
    QCOMPARE(req.parts[0].content, Pattern(300 * 1024, 1));
    QCOMPARE(req.parts[1].content, QByteArray("second"));
    QCOMPARE(req.field("subPath"), QByteArray("\\2024\\03\\05\\080709123"));
    // The sub-path is a plain form field, so it carries no file name.
    QVERIFY(req.parts[2].fileName.isEmpty());

    // Each path is printed on a line of its own without brackets, unlike the echoed log messages.
    QVERIFY(r.out.contains(first.toUtf8() + "\n" + second.toUtf8() + "\n"));
    // After the start block an upload logs three messages: status, header fields and body.
    const QStringList info = FerrylinkMessages(tool.log(), "INFO").mid(6);
    QCOMPARE(info.size(), 3);
    QCOMPARE(info[0], QString("200"));
    // Fields sorted by name, each with its values in brackets.
    QVERIFY2(QRegularExpression(R"(^map\[[A-Z][\w-]*:\[[^\]]*\]( [A-Z][\w-]*:\[[^\]]*\])*\]$)")
                 .match(info[1])
                 .hasMatch(),
             qPrintable(info[1]));
    // The spaces on both sides show that the field is neither the first nor the last of the map.
    QVERIFY(info[1].contains(" Content-Type:[text/plain] "));
    QVERIFY(info[1].indexOf("Content-Type:") < info[1].indexOf("Keep-Alive:"));
    QCOMPARE(info[2], QString("ok"));
    QVERIFY(FerrylinkMessages(tool.log(), "ERROR").isEmpty());
}

// Files are printed and opened one by one in list order, so the printed column shows how far the
// list was worked through before the failure.
void TestFerrylinkTransfer::uploadThatCannotBeBuiltSendsNothing_data() {
    QTest::addColumn<QString>("files"); // "%1" stands for an existing file
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("printed"); // what reached standard output before the failure
    // Without -f the list is a single empty name, and opening that fails. It is not taken as an
    // upload of nothing.
    QTest::newRow("no list") << ""
                             << "open : No such file or directory"
                             << "";
    // The empty piece between the commas is tried as a name and ends the upload, so the third
    // piece is never printed.
    QTest::newRow("an empty piece") << "%1,,%1"
                                    << "open : No such file or directory"
                                    << "%1\n";
    QTest::newRow("second file missing") << "%1,%1.missing"
                                         << "open %1.missing: No such file or directory"
                                         << "%1\n";
    // A folder can be opened, so this failure comes from the read and not from the open.
    QTest::newRow("a folder") << "%1,."
                              << "read .: Is a directory"
                              << "%1\n";
}

void TestFerrylinkTransfer::uploadThatCannotBeBuiltSendsNothing() {
    QFETCH(QString, files);
    QFETCH(QString, error);
    QFETCH(QString, printed);
    FileService service;
    FerrylinkFolder tool;
    tool.configure(service.address());
    tool.write("a.jpg", "a");
    const QString a = tool.file("a.jpg");
    QStringList args = {"-s", "\\2024"};
    // An empty list stands for leaving the option out altogether.
    if (!files.isEmpty())
        args << "-f" << Fill(files, a);
    const auto r = tool.run(args);
    QCOMPARE(r.exitCode, 0);
    // The first file was readable in three of the four rows, and still nothing is sent: the
    // request goes out only when all its files could be read.
    QVERIFY(service.requests().isEmpty());
    QCOMPARE(FerrylinkMessages(tool.log(), "ERROR"), QStringList{Fill(error, a)});
    QCOMPARE(FerrylinkMessages(tool.log(), "INFO").size(), 6);
    // The printed paths come first and the bracketed echo of the error is the last thing on
    // standard output.
    QVERIFY(r.out.endsWith(Fill(printed, a).toUtf8() + "[" + Fill(error, a).toUtf8() + "]\n"));
}

void TestFerrylinkTransfer::replyStatusIsLoggedAndJudged_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("status");
    // Two operations with three statuses each, six rows.
    for (const char* op : {"u", "d"})
        for (int status : {200, 404, 500})
            QTest::newRow((QByteArray(op) + ' ' + QByteArray::number(status)).constData()) << op << status;
}

void TestFerrylinkTransfer::replyStatusIsLoggedAndJudged() {
    QFETCH(QString, op);
    QFETCH(int, status);
    FileService service;
    ServiceAnswer answer;
    answer.status = status;
    answer.body = "line one\nline two";
    // The answer is set for one address only, so the row also depends on the operation going to
    // the right one.
    service.setAnswer(op == "u" ? kUpload : kDelete, answer);
    FerrylinkFolder tool;
    tool.configure(service.address());
    tool.write("a.jpg", "a");
    const auto r = tool.run({"-s", "\\2024", "-f", tool.file("a.jpg"), "-o", op});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(service.requests().size(), 1);
    const QString log = tool.log();
    // A failing status changes nothing here: status, header and body are logged as for a 200, and
    // the ERROR line comes in addition.
    const QStringList info = FerrylinkMessages(log, "INFO").mid(6);
    QCOMPARE(info.size(), 3);
    QCOMPARE(info[0], QString::number(status));
    QCOMPARE(info[2], QString("line one\nline two"));
    // A body with a line break spans two lines of the file; only the first carries the prefix.
    QVERIFY(log.contains(QRegularExpression(R"(\d\d:\d\d:\d\d \[line one\nline two\]\n)")));
    const QStringList errors = FerrylinkMessages(log, "ERROR");
    // Only 200 among the tested statuses passes without an error; the others give exactly one line
    // naming the status.
    QCOMPARE(errors, status == 200 ? QStringList{} : QStringList{QString("HTTP status %1").arg(status)});
}

// Unlike an upload, a delete neither splits the list at its comma nor cuts the folder off. The
// text goes into one fileName field as it was given, and the named files need not exist here.
void TestFerrylinkTransfer::deleteSendsTheNameWhole() {
    FileService service;
    FerrylinkFolder tool;
    tool.configure(service.address());
    const auto r = tool.run({"-s", "\\2024\\03\\05\\1", "-f", "/srv/images/a.jpg,b.jpg", "-o", "d"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(service.requests().size(), 1);
    const auto req = service.requests().first();
    QCOMPARE(req.path, kDelete);
    QCOMPARE(req.partNames().size(), 2);
    QCOMPARE(req.field("subPath"), QByteArray("\\2024\\03\\05\\1"));
    QCOMPARE(req.field("fileName"), QByteArray("/srv/images/a.jpg,b.jpg"));
    // Neither part has a file name, so both arrive as plain fields.
    QVERIFY(req.parts[0].fileName.isEmpty() && req.parts[1].fileName.isEmpty());
}

void TestFerrylinkTransfer::downloadUnpacksBelowTheLocalRoot() {
    FileService service;
    // Twelve entries: one folder, four files that belong below the target, five names that lead
    // out of it by "..", a leading slash or a drive, and two with control characters. Backslashes
    // count as separators, so win\\b.jpg is written to win/b.jpg while sub\\..\\..\\evil3.txt
    // climbs out.
    const QByteArray zip = sdtest::MakeZip({
        {"sub/", {}}, // a folder entry before its files
        {"sub/a.jpg", "A"},
        {"../evil.txt", "x"},
        {"/abs.txt", "x"},
        {"C:/drive.txt", "x"},
        {"..\\evil2.txt", "x"},
        {"sub\\..\\..\\evil3.txt", "x"},
        {"win\\b.jpg", "B"},
        {"图像/子目录/1.jpg", "C"},
        {"top.jpg", "new"},
        {"line\r\nbreak.jpg", "x"}, // names no examination's file carries, and the service refuses
        {"esc\x1b[2J.jpg", "x"},
    });
    // The offered name has a folder part in both notations; only folder.zip may be used for the
    // temporary file.
    service.setAnswer(kDownload, ServiceAnswer::Zip(zip, "attachment; filename=\"a\\b/folder.zip\""));
    FerrylinkFolder tool;
    tool.configure(service.address());
    // The double slash is meant: the log shows the target as root and sub-path were joined, and
    // the messages below are compared with it exactly.
    const QString target = tool.localRoot() + "//2024/03/中文";

    const auto r = tool.run({"-s", "\\2024\\03\\中文", "-o", "p"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(service.requests().size(), 1);
    QCOMPARE(service.requests().first().path, kDownload);
    QCOMPARE(service.requests().first().partNames(), QList<QByteArray>{"subPath"});
    QCOMPARE(service.requests().first().field("subPath"), QByteArray("\\2024\\03\\中文"));

    // Beside the folder, what this room now has of the service's copies.
    QCOMPARE(FilesBelow(tool.localRoot()),
             (QStringList{"2024/03/.中文.ferrylink", "2024/03/中文/sub/a.jpg", "2024/03/中文/top.jpg",
                          "2024/03/中文/win/b.jpg", "2024/03/中文/图像/子目录/1.jpg"}));
    QCOMPARE(ReadFile(target + "/sub/a.jpg"), QByteArray("A"));
    QCOMPARE(ReadFile(target + "/win/b.jpg"), QByteArray("B"));
    QCOMPARE(ReadFile(target + "/图像/子目录/1.jpg"), QByteArray("C"));
    QCOMPARE(ReadFile(target + "/top.jpg"), QByteArray("new"));
    // The absolute names must not have been written at the root of the disk either.
    QVERIFY(!QFileInfo::exists("/abs.txt") && !QFileInfo::exists("/drive.txt"));
    // Looks through the whole tool folder, since "../evil.txt" would land beside the target and
    // not inside it.
    QCOMPARE(FilesBelow(tool.path()).filter("evil").size(), 0);
    // Checks a file, a folder made for an entry and a folder of the sub-path, because each may be
    // created in a different step.
    for (const QString& p : {target + "/sub/a.jpg", target + "/sub", tool.localRoot() + "/2024"})
        QVERIFY2(!WritableByOthers(p), qPrintable(p));

    const QString log = tool.log();
    QVERIFY(FerrylinkMessages(log, "ERROR").isEmpty());
    const QStringList info = FerrylinkMessages(log, "INFO").mid(6);
    // Three lines on the folders, seven skipped entries and the completion line make 11.
    QVERIFY2(info.size() == 11, qPrintable(info.join('\n')));
    QVERIFY2(
        QRegularExpression("^tmpDir name:" + QRegularExpression::escape(tool.tempDir()) + "/zuFileDown\\d+$")
            .match(info[0])
            .hasMatch(),
        qPrintable(info[0]));
    // "tmpDir name:" is 12 characters long, so mid(12) is the folder itself.
    QCOMPARE(info[1], "tmpZipFn:" + info[0].mid(12) + "/folder.zip");
    QCOMPARE(info[2], "解压目录:" + target);
    // The five names that would leave the folder, and the two with control characters, each on one
    // line of the log.
    QCOMPARE(info.mid(3, 7).filter("跳过条目:").size(), 7);
    // The line break is logged as the visible characters \\r\\n and the escape as \\x1b, so a name
    // from an archive cannot forge a log line or drive a terminal.
    QVERIFY(info.contains("跳过条目:line\\r\\nbreak.jpg"));
    QVERIFY(info.contains("跳过条目:esc\\x1b[2J.jpg"));
    QVERIFY(!log.contains("break.jpg\n") && !log.contains('\x1b'));
    QCOMPARE(info[10], "下载并解压完成:" + target);
    QVERIFY(FilesBelow(tool.tempDir()).isEmpty());
    // The check before it sees files only; this one also catches an empty temporary folder.
    QVERIFY(QDir(tool.tempDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestFerrylinkTransfer::downloadReplacesOnlyWhatThisRoomLastHad_data() {
    QTest::addColumn<qint64>("serviceClock"); // seconds the service's clock runs ahead of this room's
    // -7200 sets the service two hours back, so seen from there this room's clock is ahead.
    QTest::newRow("this room's clock ahead") << qint64(-7200);
    QTest::newRow("this room's clock behind") << qint64(7200);
}

// Whichever clock runs ahead, a download replaces a file this room has not changed since it last
// had the service's copy (another room's edit arrives), and keeps one edited here and not yet sent.
void TestFerrylinkTransfer::downloadReplacesOnlyWhatThisRoomLastHad() {
    QFETCH(qint64, serviceClock);
    // All entry times derive from the shifted clock. Files edited here get the machine's real
    // time, so a decision by modification time would go wrong in one of the two rows.
    const qint64 t0 = QDateTime::currentSecsSinceEpoch() + serviceClock;
    FileService service;
    FerrylinkFolder tool;
    tool.configure(service.address());
    const QString subPath = "\\2024\\03\\05\\080709123";
    const QString target = tool.localRoot() + "/2024/03/05/080709123";
    // Offers the entries as the service's current archive and fetches them. A failed check in here
    // leaves only the lambda, and the test goes on.
    auto download = [&](const QList<sdtest::ZipEntry>& entries) {
        service.setAnswer(kDownload, ServiceAnswer::Zip(sdtest::MakeZip(entries)));
        const auto r = tool.run({"-s", subPath, "-o", "p"});
        QVERIFY(r.exitCode == 0);
    };
    // The log says why a file stays: changed here since this room last had the service's copy, or
    // never had from the service at all (no clocks are compared).
    auto kept = [&] {
        // Filters the whole log, which grows with each run, so the counts below add up over the
        // downloads so far.
        return FerrylinkMessages(tool.log(), "INFO").filter("保留本机改动过的文件(上次同步后在本机改过):");
    };
    auto foreign = [&] {
        return FerrylinkMessages(tool.log(), "INFO")
            .filter("保留本机已有的文件(本机没有从文件服务取得过它):");
    };

    // First contact: all three files are new here and the service's copies are recorded.
    download({{"a.jpg", "a1", false, t0}, {"b.jpg", "b1", false, t0}, {"up.jpg", "u1", false, t0}});
    QCOMPARE(ReadFile(target + "/b.jpg"), QByteArray("b1"));
    // The record lies beside the examination's folder as a hidden file, so it is not among the
    // images.
    QVERIFY(QFileInfo::exists(tool.localRoot() + "/2024/03/05/.080709123.ferrylink"));

    // Here b.jpg is edited and not sent; up.jpg is edited and sent.
    tool.write("images/2024/03/05/080709123/b.jpg", "b edited here");
    tool.write("images/2024/03/05/080709123/up.jpg", "u edited here");
    // The upload makes this content the copy both sides share. From then on up.jpg counts as
    // unchanged here, although it was edited after the first download.
    QCOMPARE(tool.run({"-s", subPath, "-f", target + "/up.jpg"}).exitCode, 0);
    QCOMPARE(service.requests().last().parts[0].content, QByteArray("u edited here"));

    // Then another room edits a.jpg and up.jpg on the service and adds c.jpg.
    const QList<sdtest::ZipEntry> later = {{"a.jpg", "a2 other room", false, t0 + 60},
                                           {"b.jpg", "b1", false, t0},
                                           {"c.jpg", "c", false, t0 + 60},
                                           {"up.jpg", "u2 other room", false, t0 + 120}};
    // a.jpg and up.jpg are as this room last shared them and get replaced, c.jpg is new, and b.jpg
    // was edited without being sent and stays.
    download(later);
    QCOMPARE(ReadFile(target + "/a.jpg"), QByteArray("a2 other room"));
    QCOMPARE(ReadFile(target + "/b.jpg"), QByteArray("b edited here"));
    QCOMPARE(ReadFile(target + "/c.jpg"), QByteArray("c"));
    QCOMPARE(ReadFile(target + "/up.jpg"), QByteArray("u2 other room"));
    QCOMPARE(kept().size(), 1);
    QVERIFY2(kept().first().endsWith("/2024/03/05/080709123/b.jpg"), qPrintable(kept().first()));
    QVERIFY(FerrylinkMessages(tool.log(), "ERROR").isEmpty());

    // The same archive again rewrites nothing it already put in place (a written file is a new one).
    const quint64 inode = Inode(target + "/a.jpg");
    const QByteArray recordBefore = ReadFile(tool.localRoot() + "/2024/03/05/.080709123.ferrylink");
    download(later);
    QCOMPARE(Inode(target + "/a.jpg"), inode);
    // The record does not change either when the archive brings nothing new.
    QCOMPARE(ReadFile(tool.localRoot() + "/2024/03/05/.080709123.ferrylink"), recordBefore);

    // Files this room never had from the service: one holding the service's copy is taken as that
    // copy, one that differs stays.
    tool.write("images/2024/03/05/080709123/d.jpg", "d");
    tool.write("images/2024/03/05/080709123/e.jpg", "e made here");
    // Neither file is in the record yet. d.jpg equals the service's copy and is adopted in
    // silence; e.jpg differs, stays as it is and is reported as never having come from the
    // service.
    download({{"d.jpg", "d", false, t0}, {"e.jpg", "e there", false, t0}});
    QCOMPARE(ReadFile(target + "/e.jpg"), QByteArray("e made here"));
    QCOMPARE(foreign().size(), 1);
    QVERIFY2(foreign().first().endsWith("/e.jpg"), qPrintable(foreign().first()));
    QCOMPARE(kept().size(), 2); // b.jpg, at each of the two downloads of the later archive
    QCOMPARE(kept().filter("/b.jpg").size(), 2);
    // The word means "newer": no message may explain a decision by comparing ages.
    QVERIFY(!tool.log().contains("较新"));
    // Shows that d.jpg was really adopted: as a known and unchanged copy it now gives way to the
    // other room's edit.
    download({{"d.jpg", "d2 other room", false, t0 + 60}});
    QCOMPARE(ReadFile(target + "/d.jpg"), QByteArray("d2 other room"));
    // One completion line for each of the five downloads, so keeping a local file does not count
    // as a failure.
    QCOMPARE(FerrylinkMessages(tool.log(), "INFO").filter("下载并解压完成:").size(), 5);
}

// The closing line must be the last entry of the log. Rows with sent false are refused before any
// request goes out.
void TestFerrylinkTransfer::downloadFailuresEndWithoutTheCompletionLine_data() {
    QTest::addColumn<QString>("subPath");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");        // "zip": a small archive holding a.jpg and b.jpg
    QTest::addColumn<QByteArray>("disposition"); // null: no header
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("line"); // start of the closing line; %1 stands for the temporary folder
    QTest::addColumn<bool>("sent");

    const QByteArray named = "attachment; filename=folder.zip";
    // For a refused download the service's text is appended to the status in the same line.
    QTest::newRow("status 404") << "\\2024" << 404 << QByteArray("no such folder") << named << "ERROR"
                                << "HTTP status 404 no such folder" << true;
    // The body is a valid archive, yet the status decides and it is not unpacked.
    QTest::newRow("status 500 with a zip") << "\\2024" << 500 << QByteArray("zip") << named << "ERROR"
                                           << "HTTP status 500" << true;
    // Without the header there is no file name, so the path in the message ends at the slash
    // behind the temporary folder.
    QTest::newRow("no Content-Disposition")
        << "\\2024" << 200 << QByteArray("<html>") << QByteArray() << "ERROR"
        << "打开ZIP文件%1/出错:" << true;
    QTest::newRow("not a zip") << "\\2024" << 200 << QByteArray("<html>") << named << "ERROR"
                               << "打开ZIP文件%1/folder.zip出错:" << true;
    // A header that names no file is logged at DEBUG, not at ERROR, and it stops the run although
    // the archive itself is good.
    QTest::newRow("no filename") << "\\2024" << 200 << QByteArray("zip") << QByteArray("attachment")
                                 << "DEBUG"
                                 << "filename parameter not exist" << true;
    QTest::newRow("malformed header")
        << "\\2024" << 200 << QByteArray("zip") << QByteArray("attachment; filename") << "DEBUG"
        << "http request error,mime: invalid media parameter" << true;
    // a.jpg and c.jpg can be written, b.jpg cannot. The one failure is enough to withhold the
    // completion line.
    QTest::newRow("entry cannot be written") << "\\blocked" << 200 << QByteArray("zip") << named << "ERROR"
                                             << "解压失败:b.jpg:" << true;
    // The message repeats the sub-path as given, with its backslashes.
    QTest::newRow("sub-path climbs out")
        << "\\2024\\..\\..\\etc" << 200 << QByteArray("zip") << named << "ERROR"
        << "非法的下载目录:\\2024\\..\\..\\etc" << false;
    QTest::newRow("sub-path with a drive") << "C:\\x" << 200 << QByteArray("zip") << named << "ERROR"
                                           << "非法的下载目录:C:\\x" << false;
    QTest::newRow("no temporary folder") << "\\notmp" << 200 << QByteArray("zip") << named << "ERROR"
                                         << "Cannot create temporary file mkdir " << true;
}

void TestFerrylinkTransfer::downloadFailuresEndWithoutTheCompletionLine() {
    QFETCH(QString, subPath);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, disposition);
    QFETCH(QString, level);
    QFETCH(QString, line);
    QFETCH(bool, sent);
    FileService service;
    // A body of "zip" is replaced by a real archive; any other body is sent as it stands.
    ServiceAnswer answer = ServiceAnswer::Zip(
        body == "zip" ? sdtest::MakeZip({{"a.jpg", "A"}, {"b.jpg", "B"}, {"c.jpg", "C"}}) : body,
        disposition);
    answer.status = status;
    service.setAnswer(kDownload, answer);
    FerrylinkFolder tool;
    tool.configure(service.address());
    QDir().mkpath(tool.localRoot() + "/blocked/b.jpg"); // a folder where a file of the archive belongs
    // The run's TMPDIR is this folder, so with a file in its place no temporary folder can be
    // made. The request has been sent by then, which is why the row expects one.
    if (subPath == "\\notmp") {                         // the system temporary folder is a file
        QDir(tool.tempDir()).removeRecursively();
        tool.write("tmp", "not a folder");
    }

    const auto r = tool.run({"-s", subPath, "-o", "p"});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(service.requests().size(), sent ? 1 : 0);
    const QString log = tool.log();
    const auto entries = sdtest::ParseFerrylinkLog(log);
    QVERIFY(!entries.isEmpty());
    const auto last = entries.last();
    // Stays empty when the run logs no temporary folder; the rows concerned have no %1 to fill.
    QString tmp;
    for (const QString& m : FerrylinkMessages(log, "INFO"))
        if (m.startsWith("tmpDir name:"))
            tmp = m.mid(12);
    QCOMPARE(last.level, level);
    const QString expected = Fill(line, tmp);
    QVERIFY2(last.message.startsWith(expected), qPrintable(last.message));
    QVERIFY(!log.contains("下载并解压完成"));
    QVERIFY(QDir(tool.tempDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    QVERIFY(!QFileInfo::exists("/a.jpg")); // nothing lands at the root
    // The archive was refused, so not even its first entry may appear below the target.
    QVERIFY(!QFileInfo::exists(tool.localRoot() + "/2024/a.jpg"));
}

void TestFerrylinkTransfer::sendFailuresAreLogged_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<bool>("slow"); // false: nobody listens on the port
    QTest::addColumn<QString>("error");
    QTest::newRow("upload refused") << "u" << false << "Connection refused";
    QTest::newRow("download refused") << "p" << false << "Connection refused";
    QTest::newRow("upload hung") << "u" << true << "no data for 1 s, request given up";
    QTest::newRow("download hung") << "p" << true << "no data for 1 s, request given up";
}

void TestFerrylinkTransfer::sendFailuresAreLogged() {
    QFETCH(QString, op);
    QFETCH(bool, slow);
    QFETCH(QString, error);
    FerrylinkFolder tool;
    tool.write("a.jpg", "a");
    // The service is built only for the slow rows; the others need a port that nobody listens on.
    std::optional<FileService> service;
    QString address;
    if (slow) {
        service.emplace();
        ServiceAnswer hung;
        // The answer would take 20 s, the tool gives up after 1 s and the check below allows 10 s.
        // A run that ignored its timeout would therefore be caught.
        hung.delayMs = 20000;
        service->setAnswer(kUpload, hung);
        service->setAnswer(kDownload, hung);
        address = service->address();
    } else {
        // The temporary service lives until the end of this statement, so its port is closed again
        // when the tool tries it.
        address = FileService().address(); // a port that was free a moment ago and is closed now
    }
    // The second argument is the timeout in seconds, which returns in the message as "no data for
    // 1 s".
    tool.configure(address, 1);
    const auto r = tool.run({"-s", "\\2024", "-f", tool.file("a.jpg"), "-o", op});
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.elapsedMs < 10000, QByteArray::number(r.elapsedMs).constData());
    const QStringList errors = FerrylinkMessages(tool.log(), "ERROR");
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(error), qPrintable(errors[0]));
    // The message names the address, so the log shows which service did not answer.
    QVERIFY(errors[0].contains(address));
    // Only the start lines: no status, header or body is logged when no reply came.
    QCOMPARE(FerrylinkMessages(tool.log(), "INFO").size(), 6);
}

void TestFerrylinkTransfer::subPathThatClimbsOutIsNeverSent_data() {
    QTest::addColumn<QStringList>("args"); // "%1" stands for an existing file
    QTest::addColumn<QString>("line");
    // No -o is given, so this is the default operation, upload.
    QTest::newRow("upload") << QStringList{"-s", "\\2024\\..\\..\\etc", "-f", "%1"}
                            << "非法的上传目录:\\2024\\..\\..\\etc";
    // The same climb with forward slashes; both separators have to be understood.
    QTest::newRow("upload, slashes") << QStringList{"-s", "2024/../../etc", "-f", "%1", "-o", "u"}
                                     << "非法的上传目录:2024/../../etc";
    // The climb is at the very start here, with no folder in front of it that could absorb the
    // "..".
    QTest::newRow("delete") << QStringList{"-s", "..\\x", "-f", "%1", "-o", "d"} << "非法的删除目录:..\\x";
    QTest::newRow("delete with a drive")
        << QStringList{"-s", "C:\\x", "-f", "%1", "-o", "d"} << "非法的删除目录:C:\\x";
}

// The file named in the arguments exists, so the refusal can only come from the sub-path. It has
// to happen before sending, since the service would act on the path it receives.
void TestFerrylinkTransfer::subPathThatClimbsOutIsNeverSent() {
    QFETCH(QStringList, args);
    QFETCH(QString, line);
    FileService service;
    FerrylinkFolder tool;
    tool.configure(service.address());
    tool.write("a.jpg", "a");
    for (QString& a : args)
        a = Fill(a, tool.file("a.jpg"));
    const auto r = tool.run(args);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(service.requests().isEmpty());
    const QStringList errors = FerrylinkMessages(tool.log(), "ERROR");
    // One line, whose prefix names the kind of folder that was refused, followed by the sub-path
    // unchanged.
    QCOMPARE(errors, QStringList{line});
}

void TestFerrylinkTransfer::failedWriteEndsTheDownload_data() {
    QTest::addColumn<bool>("endless");
    QTest::newRow("archive past the limit") << false;
    QTest::newRow("endless archive") << true;
}

// A file-size limit stands for a full disk: the archive's write fails, the run ends with the reason
// (it is neither killed by SIGXFSZ nor left reading for ever) and takes its temporary folder along.
void TestFerrylinkTransfer::failedWriteEndsTheDownload() {
    QFETCH(bool, endless);
    FileService service;
    // The content is no archive at all. That does not matter, because the run has to fail while
    // writing it, long before it would be opened.
    ServiceAnswer answer = ServiceAnswer::Zip(Pattern(2 * 1024 * 1024, 7), "attachment; filename=folder.zip");
    // With pieces of 64 KiB the limit of 512 KiB is used up after eight of them, well inside the 2
    // MiB body.
    answer.pieceBytes = 64 * 1024;
    answer.endless = endless;
    service.setAnswer(kDownload, answer);
    FerrylinkFolder tool;
    tool.configure(service.address());
    tool.setFileSizeLimit(512 * 1024);

    const auto r = tool.run({"-s", "\\2024\\03\\05\\1", "-o", "p"}, 30000);
    // Tells a run that ended by itself from one that was still going after the 30 s allowed.
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 0);
    const QStringList errors = FerrylinkMessages(tool.log(), "ERROR");
    QCOMPARE(errors.size(), 1);
    // "File too large" is the system's text for EFBIG, so the write's own reason reaches the log.
    QVERIFY2(errors[0].startsWith("下载失败:write ") && errors[0].contains("/folder.zip: File too large"),
             qPrintable(errors[0]));
    QVERIFY(!tool.log().contains("下载并解压完成"));
    QVERIFY(QDir(tool.tempDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    // The local root is created only for unpacking, which this run never reached.
    QVERIFY(!QDir(tool.localRoot()).exists());
}

// Two bounds are tested: the deadline for the whole run, which steady trickling cannot renew, and
// the size of a reply body that is held in memory.
void TestFerrylinkTransfer::slowOrEndlessRepliesAreBounded_data() {
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("pieceBytes");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<QString>("error");
    // A byte every 100 ms never lets the one-second wait run out; the run's deadline of 2 s ends it.
    const QString deadline = "the run's deadline of 2 s passed, request given up (waiting for the reply)";
    QTest::newRow("download trickles") << "p" << 1 << 100 << "下载失败:%1: " + deadline;
    QTest::newRow("upload reply trickles") << "u" << 1 << 100 << "%1: " + deadline;
    // Nothing slows this reply down, so the size ends it: 1048576 bytes are reached after 16
    // pieces of 64 KiB.
    QTest::newRow("upload reply without end")
        << "u" << 64 * 1024 << 0 << "%1: reply body longer than 1048576 bytes, the rest was not read";
}

void TestFerrylinkTransfer::slowOrEndlessRepliesAreBounded() {
    QFETCH(QString, op);
    QFETCH(int, pieceBytes);
    QFETCH(int, gapMs);
    QFETCH(QString, error);
    FileService service;
    ServiceAnswer answer =
        ServiceAnswer::Zip(sdtest::MakeZip({{"a.jpg", "A"}}), "attachment; filename=folder.zip");
    answer.pieceBytes = pieceBytes;
    answer.pieceGapMs = gapMs;
    answer.endless = true;
    const QByteArray path = op == "p" ? kDownload : kUpload;
    service.setAnswer(path, answer);
    FerrylinkFolder tool;
    // A wait of 1 s without data and a deadline of 2 s for the whole run. The two differ, so the
    // message shows which of them struck.
    tool.configure(service.address(), 1, {"deadlineSeconds = 2"});
    tool.write("a.jpg", "a");

    const auto r = tool.run({"-s", "\\2024", "-f", tool.file("a.jpg"), "-o", op}, 30000);
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 0);
    const QString log = tool.log();
    const QStringList errors = FerrylinkMessages(log, "ERROR");
    // The address ends in a slash and the path begins with one, so mid(1) drops the second.
    QCOMPARE(errors, QStringList{Fill(error, service.address() + path.mid(1))});
    QVERIFY(!log.contains("下载并解压完成"));
    QVERIFY(QDir(tool.tempDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    if (op == "u") {
        // Status, header and what was read are still logged; the body held is bounded.
        const QStringList info = FerrylinkMessages(log, "INFO").mid(6);
        QCOMPARE(info.size(), 3);
        QCOMPARE(info[0], QString("200"));
        QVERIFY(info[2].size() <= 1024 * 1024);
    }
}

// A bad setting does not stop the tool. Each row expects one line that quotes the setting, states
// the range and names the value used instead: the upper limit for numbers that are too large, the
// default for the rest.
void TestFerrylinkTransfer::settingsOutOfRangeAreBounded_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error"); // empty: none
    const QString range = ": 应为 1 到 86400 之间的秒数, 改用 ";
    // Past 2,147,483 s the wait in milliseconds no longer fits and would never end.
    QTest::newRow("just too large") << "timeoutSeconds = 2147484"
                                    << "timeoutSeconds = 2147484" + range + "86400";
    // Too many digits for any integer still counts as too large and gives 86400, not the 60 used
    // for text that is no number.
    QTest::newRow("past any integer") << "timeoutSeconds = 99999999999999999999"
                                      << "timeoutSeconds = 99999999999999999999" + range + "86400";
    QTest::newRow("zero") << "timeoutSeconds = 0"
                          << "timeoutSeconds = 0" + range + "60";
    QTest::newRow("negative") << "timeoutSeconds = -5"
                              << "timeoutSeconds = -5" + range + "60";
    QTest::newRow("not a number") << "timeoutSeconds = soon"
                                  << "timeoutSeconds = soon" + range + "60";
    QTest::newRow("deadline too large") << "deadlineSeconds = 3000000"
                                        << "deadlineSeconds = 3000000" + range + "86400";
    // Filled in two steps, first the smallest value allowed and then the replacement.
    const QString megabytes = ": 应为 %1 到 1073741824 之间的兆字节数, 改用 %2";
    // Room to unpack must be at least 1, so 0 is out of range and the default 16384 is used.
    QTest::newRow("no room to unpack") << "maxUnpackMegabytes = 0"
                                       << "maxUnpackMegabytes = 0" + megabytes.arg(1).arg(16384);
    // A reserve may be 0 but not less; -1 falls back to the default 1024.
    QTest::newRow("a reserve below nothing") << "reserveMegabytes = -1"
                                             << "reserveMegabytes = -1" + megabytes.arg(0).arg(1024);
    QTest::newRow("a reserve past any disk")
        << "reserveMegabytes = 99999999999999999999"
        << "reserveMegabytes = 99999999999999999999" + megabytes.arg(0).arg(1073741824);
    // 0 is the lower end of the range and switches nothing to the default, so no line is logged.
    QTest::newRow("no reserve") << "reserveMegabytes = 0" << QString();
    QTest::newRow("within range") << "timeoutSeconds = 86400" << QString();
    // A setting that is not there takes its default without a message.
    QTest::newRow("missing") << "" << QString();
}

void TestFerrylinkTransfer::settingsOutOfRangeAreBounded() {
    QFETCH(QString, line);
    QFETCH(QString, error);
    FerrylinkFolder tool;
    tool.write("conf/app.ini", ("[app]\napiAddress = http://127.0.0.1:9/\n" + line + "\n").toUtf8());
    // The operation x reads the settings but sends nothing, so the address is never contacted.
    const auto r = tool.run({"-o", "x"}, 30000);
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(FerrylinkMessages(tool.log(), "ERROR"), error.isEmpty() ? QStringList{} : QStringList{error});
    // The start lines are complete, so the run went on after correcting the setting.
    QCOMPARE(FerrylinkMessages(tool.log(), "INFO").size(), 6);
}

// The workstation ends a download it gave up on with SIGTERM: the run stops at once, says why and
// leaves no temporary archive behind.
void TestFerrylinkTransfer::terminationEndsTheRunAndItsTemporaryFiles() {
    FileService service;
    ServiceAnswer answer =
        ServiceAnswer::Zip(sdtest::MakeZip({{"a.jpg", "A"}}), "attachment; filename=folder.zip");
    // One byte every 20 ms without end: the download is certain to be still running when the
    // signal comes.
    answer.pieceBytes = 1;
    answer.pieceGapMs = 20;
    answer.endless = true;
    service.setAnswer(kDownload, answer);
    FerrylinkFolder tool;
    tool.configure(service.address());

    QProcess p;
    // Started without waiting for its end, as the signal has to be sent in the middle of the run.
    tool.start(p, {"-s", "\\2024", "-o", "p"});
    QVERIFY(p.waitForStarted());
    // Under way once the archive is being written.
    QByteArray out;
    // Output may arrive in pieces, so it is collected until the echoed line with the archive's
    // path shows up.
    while (!out.contains("[tmpZipFn:")) {
        QVERIFY2(p.waitForReadyRead(30000), out.constData());
        out += p.readAllStandardOutput();
    }
    // "[tmpZipFn:" is 10 characters long; the path reaches from there to the closing bracket.
    const QString zip = QString::fromUtf8(out.mid(out.indexOf("[tmpZipFn:") + 10)).section(']', 0, 0);
    // Waits until the archive holds data, otherwise an empty folder at the end would prove little
    // about the cleaning up.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(zip).size() > 0, 30000);
    p.terminate();
    QVERIFY(p.waitForFinished(30000));
    // A process that the signal itself had killed would be reported as a crash, so this shows that
    // the tool handles SIGTERM and leaves in its own way.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    const QStringList errors = FerrylinkMessages(tool.log(), "ERROR");
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains("the run was ended by SIGTERM"), qPrintable(errors[0]));
    QVERIFY(QDir(tool.tempDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

namespace {

// size bytes of random decimal digits: text that an archive shrinks to less than half, as a report
// or a grid form, far from what a bomb claims.
QByteArray Digits(int size, quint32 seed) {
    QRandomGenerator g(seed);
    QByteArray b(size, Qt::Uninitialized);
    for (char& c : b)
        c = char('0' + g.bounded(10));
    return b;
}

// The archive with the uncompressed size of its entry named name set to declared in both of its
// headers, as a crafted archive would claim it.
QByteArray WithDeclaredSize(QByteArray zip, const QByteArray& name, quint32 declared) {
    // Writes the number with its lowest byte first: 1000 = 0x3E8 becomes E8 03 00 00.
    auto put32 = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((declared >> (8 * i)) & 0xff);
    };
    auto get16 = [&](qsizetype at) { return int(uchar(zip[at])) | (int(uchar(zip[at + 1])) << 8); };
    // The four signature bytes may also occur by chance inside compressed data, so a place counts
    // only if the entry's name stands where a header would have it. Stepping by 4 moves past the
    // signature just seen.
    for (qsizetype at = 0; (at = zip.indexOf("PK\x03\x04", at)) >= 0; at += 4)
        if (zip.mid(at + 30, get16(at + 26)) == name)
            put32(at + 22);
    // The same for the central directory, whose headers hold the name and the size at other
    // offsets.
    for (qsizetype at = 0; (at = zip.indexOf("PK\x01\x02", at)) >= 0; at += 4)
        if (zip.mid(at + 46, get16(at + 28)) == name)
            put32(at + 24);
    return zip;
}

} // namespace

// Limits on a single entry skip that entry and keep its neighbours, so written lists both stills.
// Limits on the archive as a whole refuse everything, and written is empty.
void TestFerrylinkTransfer::archiveBoundsRefuseWithoutAPartialFile_data() {
    QTest::addColumn<QString>("archive");
    QTest::addColumn<bool>("chunked");     // sent without a length
    QTest::addColumn<QStringList>("conf"); // more lines of app.ini
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("error"); // start of the last ERROR line
    const QStringList stills{"NJ1.jpg", "NJ2.jpg"};
    // 1 GiB of zeros shrinks by far more than the 100:1 allowed. The text stops before the
    // compressed size, which depends on the compression.
    QTest::newRow("a gigabyte of zeros among the stills")
        << "bomb" << false << QStringList{} << stills
        << "解压失败:bomb.bin:压缩比超过 100:1 (1073741824 字节 压缩为 ";
    QTest::newRow("an entry writing more than it declared")
        << "lies" << false << QStringList{} << stills << "解压失败:lies.bin:";
    // Each entry no larger than the floor the rule for one entry starts at, together a bomb.
    QTest::newRow("three hundred megabytes of zeros in a third of a megabyte")
        << "zeros" << false << QStringList{} << QStringList{}
        << "解压被拒绝:解压后共 314572800 字节, 超过压缩后 ";
    // One entry above the limit of 10000.
    QTest::newRow("more entries than a folder holds")
        << "many" << false << QStringList{} << QStringList{}
        << "解压被拒绝:压缩包有 10001 个条目, 超过上限 10000 个";
    // Three entries of 1 MiB are 3145728 bytes, against a maximum of 2 MiB = 2097152.
    QTest::newRow("entries over the maximum")
        << "texts" << false << QStringList{"maxUnpackMegabytes = 2"} << QStringList{}
        << "解压被拒绝:解压后共 3145728 字节, 超过上限 2097152 字节";
    // The reply states its length, so the archive is refused before it is fetched. Only the
    // leading digits are compared, because the headers add some bytes to the 2097152 of the
    // content.
    QTest::newRow("archive over the maximum") << "stored" << false << QStringList{"maxUnpackMegabytes = 1"}
                                              << QStringList{} << "下载被拒绝:压缩包 2097";
    // No length is known in advance here, so the bytes are counted as they arrive and the download
    // stops at 1 MiB.
    QTest::newRow("archive over the maximum, without a length")
        << "stored" << true << QStringList{"maxUnpackMegabytes = 1"} << QStringList{}
        << "下载失败:压缩包超过上限 1048576 字节, 已停止";
    // The reserve a disk cannot keep: the archive is not fetched, or (without a length) not unpacked.
    QTest::newRow("no room for the archive")
        << "stored" << false << QStringList{"reserveMegabytes = 1073741824"} << QStringList{}
        << "下载被拒绝:压缩包 2097";
    // The reserve of 1073741824 MiB is 2^50 bytes. With no length to judge by, the archive is
    // fetched first and the check follows when the unpacked size is known.
    QTest::newRow("no room for what it unpacks to")
        << "stored" << true << QStringList{"reserveMegabytes = 1073741824"} << QStringList{}
        << "解压被拒绝:解压后共 2097152 字节, 磁盘只剩 ";
}

void TestFerrylinkTransfer::archiveBoundsRefuseWithoutAPartialFile() {
    QFETCH(QString, archive);
    QFETCH(bool, chunked);
    QFETCH(QStringList, conf);
    QFETCH(QStringList, written);
    QFETCH(QString, error);
    QList<sdtest::ZipEntry> entries;
    // One still goes in front of the bad entry and one behind it, so the test sees both that
    // earlier files stay and that later ones are still unpacked.
    if (archive == "bomb" || archive == "lies")
        entries << sdtest::ZipEntry{"NJ1.jpg", Pattern(50000, 1)};
    if (archive == "bomb")
        entries << sdtest::ZipEntry{"bomb.bin", {}, false, 0, qint64(1) << 30};
    if (archive == "lies")
        entries << sdtest::ZipEntry{"lies.bin", Digits(2 << 20, 5), true};
    if (archive == "bomb" || archive == "lies")
        entries << sdtest::ZipEntry{"NJ2.jpg", Pattern(50000, 2)};
    if (archive == "texts")
        for (int i = 0; i < 3; ++i)
            entries << sdtest::ZipEntry{"grid" + QByteArray::number(i) + ".xml", Digits(1 << 20, quint32(i)),
                                        true};
    if (archive == "stored")
        entries << sdtest::ZipEntry{"record.mp4", Digits(2 << 20, 9)};
    if (archive == "zeros")
        for (int i = 0; i < 300; ++i)
            entries << sdtest::ZipEntry{"z" + QByteArray::number(i) + ".bin", {}, false, 0, 1 << 20};
    // Runs up to and including 10000, which makes 10001 entries.
    if (archive == "many")
        for (int i = 0; i <= 10000; ++i)
            entries << sdtest::ZipEntry{QByteArray::number(i) + ".txt", "x"};
    QByteArray zip = sdtest::MakeZip(entries);
    // The entry unpacks to 2 MiB but now claims 1000 bytes, so the claim cannot be what bounds the
    // writing.
    if (archive == "lies")
        zip = WithDeclaredSize(zip, "lies.bin", 1000);
    // Guards the fixture: the gigabyte has to travel as little more than a megabyte, or the case
    // would not be the one it names.
    if (archive == "bomb")
        QVERIFY2(zip.size() < 1280 * 1024, QByteArray::number(zip.size()).constData());

    FileService service;
    ServiceAnswer answer = ServiceAnswer::Zip(zip, "attachment; filename=folder.zip");
    // Sending in pieces is what leaves the length out of the reply.
    if (chunked)
        answer.pieceBytes = 256 * 1024;
    service.setAnswer(kDownload, answer);
    FerrylinkFolder tool;
    tool.configure(service.address(), 30, conf);
    const auto r = tool.run({"-s", "\\2024\\03\\05\\1", "-o", "p"});
    QCOMPARE(r.exitCode, 0);

    const QString log = tool.log();
    const QStringList errors = FerrylinkMessages(log, "ERROR");
    // Only the last error is compared, so earlier ones are allowed; the list is printed if the
    // check fails.
    QVERIFY2(!errors.isEmpty() && errors.last().startsWith(error), qPrintable(errors.join('\n')));
    QVERIFY(!log.contains("下载并解压完成"));
    // Nothing of a refused archive or entry is left: no part, no file, no temporary archive.
    QStringList expected;
    for (const QString& name : written)
        expected << "2024/03/05/1/" + name;
    // A record exists only if something was written. It goes to the front because "." sorts before
    // the "1" of the folder.
    if (!written.isEmpty())
        expected.prepend("2024/03/05/.1.ferrylink");
    // An exact list, so a half-written entry under a temporary name would be noticed too.
    QCOMPARE(FilesBelow(tool.localRoot()), expected);
    QVERIFY(QDir(tool.tempDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// One entry that cannot be written (a name longer than a folder allows, a folder where the file
// belongs) loses no entry after it; the failures are named at the end. A name as long as the folder
// allows is written whole.
void TestFerrylinkTransfer::unpackingGoesOnPastAFailingEntry() {
    const QByteArray longest = QByteArray(251, 'a') + ".jpg"; // 255 bytes
    // 296 + 4 = 300 bytes, above the 255 that a file name may have.
    const QByteArray tooLong = QByteArray(296, 'b') + ".jpg";
    FileService service;
    service.setAnswer(kDownload, ServiceAnswer::Zip(sdtest::MakeZip({{"a.jpg", "A"},
                                                                     {tooLong, "too long"},
                                                                     {"blocked/b.jpg", "B"},
                                                                     {longest, "longest"},
                                                                     {"c.jpg", "C"}})));
    FerrylinkFolder tool;
    tool.configure(service.address());
    const QString target = tool.localRoot() + "/2024/03/05/1";
    // Puts a folder where the third entry's file belongs, so that entry fails although its name is
    // fine.
    QDir().mkpath(target + "/blocked/b.jpg");
    QCOMPARE(tool.run({"-s", "\\2024\\03\\05\\1", "-o", "p"}).exitCode, 0);

    QCOMPARE(ReadFile(target + "/a.jpg"), QByteArray("A"));
    QCOMPARE(ReadFile(target + "/" + QString::fromLatin1(longest)), QByteArray("longest"));
    QCOMPARE(ReadFile(target + "/c.jpg"), QByteArray("C"));
    // Only the three good files are there. The blocking folder does not show, because the listing
    // leaves folders out, and no temporary part remains of the two that failed.
    QCOMPARE(FilesBelow(target), (QStringList{"a.jpg", QString::fromLatin1(longest), "c.jpg"}));
    const auto entries = sdtest::ParseFerrylinkLog(tool.log());
    QVERIFY(entries.size() >= 2);
    // The two failures come last in the log, in the order of the archive, behind whatever was
    // logged for the entries that worked.
    const auto last = entries.mid(entries.size() - 2);
    QCOMPARE(last[0].level, QString("ERROR"));
    // The reason comes from a rename, so the content was already written under another name when
    // the long one was refused.
    QVERIFY2(last[0].message.startsWith("解压失败:" + QString::fromLatin1(tooLong) + ":rename ") &&
                 last[0].message.endsWith("File name too long"),
             qPrintable(last[0].message));
    QCOMPARE(last[1].level, QString("ERROR"));
    QVERIFY2(last[1].message.startsWith("解压失败:blocked/b.jpg:rename "), qPrintable(last[1].message));
    QVERIFY(!tool.log().contains("下载并解压完成"));
}

QTEST_GUILESS_MAIN(TestFerrylinkTransfer)
#include "test_ferrylink_transfer.moc"
