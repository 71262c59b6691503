// The stand-in file service, run as the real program, with Ferrylink and with hand-made requests.
#include "ferrylinkrun.h"
#include "testsupport.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>
#include <httplib.h>
#include <thread>

using sdtest::FerrylinkFolder;
using sdtest::FerrylinkMessages;
using sdtest::Pattern;
using sdtest::ReadFile;

namespace {

const char kUpload[] = "/api/Filefrans/UploadMultipartFileYs";
const char kDelete[] = "/api/Filefrans/DeleteFile";
const char kDownload[] = "/api/Filefrans/DownLoadDir";

// A QVERIFY that fails in here marks the running test as failed but returns only from this helper,
// so the calling test goes on. The folders above path are made first, and an old file is replaced.
void WriteFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Every entry below dir (files, folders and links), relative to it.
QStringList EntriesBelow(const QString& dir) {
    QStringList out;
    // Hidden is needed for names that begin with a dot, such as Ferrylink's
    // ".101010123.ferrylink". Links are listed but not entered, because FollowSymlinks is not set:
    // a link "out" to a folder gives the one entry "out" and not "out/a.jpg".
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    // The iterator promises no order, so the list is sorted here and callers must compare it with
    // a sorted list.
    out.sort();
    return out;
}

// scopedesk-fileservice on a free port of 127.0.0.1, stopped with SIGTERM.
class ServiceProcess {
public:
    explicit ServiceProcess(const QString& root) {
        // Standard error stays out of m_out, since the tests count the lines of the output and
        // compare them by position.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(sdtest::binDir() + "/scopedesk-fileservice", {"--port", "0", "--root", root});
        static const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+), root ");
        QElapsedTimer t;
        t.start();
        // Ends on the first of three things: the port was read, ten seconds have passed, or the
        // process has exited. In the last two cases m_port stays 0.
        while (m_port == 0 && t.elapsed() < 10000 && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(100);
            m_out += m_process.readAllStandardOutput();
            const auto m = listening.match(QString::fromUtf8(m_out));
            if (m.hasMatch())
                m_port = m.captured(1).toInt();
        }
    }
    ~ServiceProcess() { stop(); }
    int port() const { return m_port; }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }
    // Adds what has arrived since the last call and returns the whole output so far. It does not
    // wait, so a line just written by the service may still be absent; use waitForOutput for that.
    QString output() {
        m_out += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_out);
    }
    // Waits until the output holds text.
    bool waitForOutput(const QString& text, int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (!output().contains(text) && t.elapsed() < ms)
            m_process.waitForReadyRead(100);
        return output().contains(text);
    }
    // The exit code after SIGTERM; -1 when it had to be killed.
    int stop() {
        // A process that has already ended gets no second signal and gives the same result again,
        // so the destructor may follow an explicit stop().
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            // The killed process is waited for as well, so that m_process is not destroyed while
            // its child still runs.
            m_process.waitForFinished();
            return -1;
        }
        // Takes in what the service printed while it was ending, such as its "stopped" line, so
        // that output() still returns it afterwards.
        output();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    QProcess m_process;
    QByteArray m_out;
    int m_port = 0;
};

// Makes a new client for each call, so several threads may post at once. The result tests false
// when no HTTP answer came at all, and must be checked before its status is read. An item holds
// name, content, file name and content type, in that order; plain fields leave the last two empty.
httplib::Result Post(int port, const char* path, const httplib::MultipartFormDataItems& items) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(30, 0);
    return c.Post(path, items);
}

} // namespace

// Each test has its own temporary root and its own service, so none depends on what another left
// behind. The root is declared before the service, which makes the service stop before its folder
// is removed.
class TestFileService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void ferrylinkUploadsDownloadsAndDeletes();
    void requestsAreRefusedOrAnsweredMissing_data();
    void requestsAreRefusedOrAnsweredMissing();
    void twoUploadsOfOneFileLeaveOneWholeFile();
    void cutOffUploadLeavesNothing();
    void fileNamesAreDecodedAsFerrylinkWritesThem();
    void logLinesHoldNoTextOfTheClientsOwn();
    void namesTravelWholeBothWays();
    void folderWithARecordingUnpacksWhole();
};

void TestFileService::ferrylinkUploadsDownloadsAndDeletes() {
    QTemporaryDir root;
    ServiceProcess service(root.path());
    QVERIFY2(service.port() > 0, qPrintable(service.output()));
    const QString subPath = "\\2026\\12\\16\\101010123";
    const QString folder = "/2026/12/16/101010123/";
    // QMap keeps its keys sorted. The checks rely on it: keys() is compared with the sorted
    // EntriesBelow, the log names the files in this order, and paths[1] further down is
    // NJ101012.jpg.
    const QMap<QString, QByteArray> stills = {
        {"NJ101011.jpg", Pattern(300 * 1024, 1)}, {"NJ101012.jpg", Pattern(1000, 2)}, {"NJ101013.jpg", "x"}};

    FerrylinkFolder room;
    room.configure(service.address());
    QStringList paths;
    for (auto it = stills.begin(); it != stills.end(); ++it) {
        room.write("images" + folder + it.key(), it.value());
        paths << room.localRoot() + folder + it.key();
    }
    // The option -f takes all paths as one argument joined by commas, so no file name used with it
    // here may hold a comma.
    QCOMPARE(room.run({"-s", subPath, "-f", paths.join(',')}).exitCode, 0);
    // The exit code alone does not prove an upload: Ferrylink also ends with 0 when the service
    // refuses a file. Its log has to be free of errors too.
    QVERIFY2(FerrylinkMessages(room.log(), "ERROR").isEmpty(), qPrintable(room.log()));
    QCOMPARE(EntriesBelow(root.path() + folder), stills.keys());
    for (auto it = stills.begin(); it != stills.end(); ++it)
        QCOMPARE(ReadFile(root.path() + folder + it.key()), it.value());

    // A second room with an empty image root gets the same bytes back.
    FerrylinkFolder other;
    other.configure(service.address());
    QCOMPARE(other.run({"-s", subPath, "-o", "p"}).exitCode, 0);
    QVERIFY2(FerrylinkMessages(other.log(), "ERROR").isEmpty(), qPrintable(other.log()));
    // "tmpDir name:" is 12 characters long, so mid(12) leaves the temporary folder itself. With
    // "tmpDir name:/tmp/x" in the log, the line looked for is "tmpZipFn:/tmp/x/101010123.zip".
    QVERIFY(FerrylinkMessages(other.log(), "INFO")
                .contains("tmpZipFn:" +
                          FerrylinkMessages(other.log(), "INFO").filter("tmpDir name:").value(0).mid(12) +
                          "/101010123.zip"));
    // The full list also proves that no zip stays in the image root. The dot file stands beside
    // the examination's folder, not in it, and sorts before it because "." comes before "1".
    QCOMPARE(EntriesBelow(other.localRoot()),
             (QStringList{"2026", "2026/12", "2026/12/16", "2026/12/16/.101010123.ferrylink",
                          "2026/12/16/101010123", "2026/12/16/101010123/NJ101011.jpg",
                          "2026/12/16/101010123/NJ101012.jpg", "2026/12/16/101010123/NJ101013.jpg"}));
    for (auto it = stills.begin(); it != stills.end(); ++it)
        QCOMPARE(ReadFile(other.localRoot() + folder + it.key()), it.value());

    // Delete names the local path, as the workstation passes it.
    QCOMPARE(room.run({"-s", subPath, "-f", paths[1], "-o", "d"}).exitCode, 0);
    QCOMPARE(EntriesBelow(root.path() + folder), (QStringList{"NJ101011.jpg", "NJ101013.jpg"}));

    // The delete was the last request, so once its line is here the lines of the earlier ones can
    // be counted as well.
    QVERIFY(service.waitForOutput("已删除"));
    const QStringList lines = service.output().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4); // the start and one line per request
    QVERIFY2(QRegularExpression(
                 "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d 127\\.0\\.0\\.1 POST "
                 "/api/Filefrans/UploadMultipartFileYs 200 已保存 \\\\2026\\\\12\\\\16\\\\101010123: "
                 "NJ101011\\.jpg,NJ101012\\.jpg,NJ101013\\.jpg$")
                 .match(lines[1])
                 .hasMatch(),
             qPrintable(lines[1]));
    QVERIFY2(
        lines[2].contains("POST /api/Filefrans/DownLoadDir 200 已打包 \\2026\\12\\16\\101010123: 3 个文件"),
        qPrintable(lines[2]));
    QVERIFY2(lines[3].contains(
                 "POST /api/Filefrans/DeleteFile 200 已删除 \\2026\\12\\16\\101010123: NJ101012.jpg"),
             qPrintable(lines[3]));

    // 0 means that the service handled SIGTERM and ended by itself. Death by the signal or by the
    // kill after five seconds would give -1.
    QCOMPARE(service.stop(), 0);
    QVERIFY(service.output().trimmed().endsWith("stopped"));
}

// Status 400 stands for a refused request, 404 for an acceptable place with nothing in it, and 200
// for the one row that writes. An empty "written" means the root must be unchanged. The download
// rows leave fileName empty, as it is not sent for them.
void TestFileService::requestsAreRefusedOrAnsweredMissing_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("subPath");  // null: the field is not sent
    QTest::addColumn<QString>("fileName"); // the upload's file name, or the delete's fileName
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("written"); // what the root holds afterwards, below "kept/"
    // The root holds kept/a.jpg and a link "out" to a folder outside it that holds a.jpg.
    const QString up = kUpload, del = kDelete, down = kDownload;
    QTest::newRow("upload climbing out") << up << "\\..\\outside"
                                         << "a.jpg" << 400 << "";
    // Enters a real folder before it climbs: kept, back to the root, then above it. Looking only
    // at how the path begins would not catch this.
    QTest::newRow("upload climbing out later") << up << "\\kept\\..\\..\\outside"
                                               << "a.jpg" << 400 << "";
    QTest::newRow("upload to a drive") << up << "C:\\outside"
                                       << "a.jpg" << 400 << "";
    // The path has no ".." and reads as if it lay below the root, but "out" is a link, so "new"
    // would be made in the outside folder.
    QTest::newRow("upload through a link") << up << "\\out\\new"
                                           << "b.jpg" << 400 << "";
    // kept/link.jpg already exists as a link to the outside a.jpg; writing through it would change
    // that file.
    QTest::newRow("upload onto a link") << up << "\\kept"
                                        << "link.jpg" << 400 << "";
    QTest::newRow("upload named ..") << up << "\\kept"
                                     << ".." << 400 << "";
    // QString() is null, which leaves the field out of the request. An empty string "" would send
    // the field with no content.
    QTest::newRow("upload without a folder") << up << QString() << "b.jpg" << 400 << "";
    QTest::newRow("upload name with folders keeps its last element") << up << "\\kept"
                                                                     << "..\\..\\b.jpg" << 200 << "b.jpg";
    QTest::newRow("delete climbing out") << del << "\\..\\outside"
                                         << "a.jpg" << 400 << "";
    QTest::newRow("delete through a link") << del << "\\out"
                                           << "a.jpg" << 400 << "";
    // The folder has the form year, month, day and number, so the request gets as far as looking
    // for the file and ends in 404, not 400.
    QTest::newRow("delete a missing file") << del << "\\2024\\01\\01\\none"
                                           << "c:\\images\\none.jpg" << 404 << "";
    // A delete acts only inside one examination's folder, never on the root or a day.
    QTest::newRow("delete in the root") << del << "\\"
                                        << "a.jpg" << 400 << "";
    QTest::newRow("delete in a dot") << del << "\\.\\"
                                     << "a.jpg" << 400 << "";
    // kept/a.jpg does exist, so the 400 comes from the kind of folder and not from a missing file.
    QTest::newRow("delete in a folder that is no examination's") << del << "\\kept"
                                                                 << "a.jpg" << 400 << "";
    // This day folder does not exist, yet 400 is expected and not 404: the form of the path counts
    // before what is on the disk.
    QTest::newRow("delete in a day") << del << "\\2024\\01\\01"
                                     << "a.jpg" << 400 << "";
    // No folder and no file is ever made with a line break in its name.
    QTest::newRow("upload to a folder with a line break") << up << "\\kept\r\nx"
                                                          << "b.jpg" << 400 << "";
    QTest::newRow("upload a name with a line break") << up << "\\kept"
                                                     << "b\r\n.jpg" << 400 << "";
    QTest::newRow("download climbing out") << down << "\\kept\\..\\.."
                                           << "" << 400 << "";
    QTest::newRow("download through a link") << down << "\\out"
                                             << "" << 400 << "";
    QTest::newRow("download a missing folder") << down << "\\2024\\01\\01\\none"
                                               << "" << 404 << "";
    QTest::newRow("download the root") << down << "\\"
                                       << "" << 400 << "";
}

void TestFileService::requestsAreRefusedOrAnsweredMissing() {
    QFETCH(QString, path);
    QFETCH(QString, subPath);
    QFETCH(QString, fileName);
    QFETCH(int, status);
    QFETCH(QString, written);
    // Outside is a separate temporary folder, reached from the root only through the two links
    // made below. A change in it means that a request got out of the root.
    QTemporaryDir root, outside;
    WriteFile(outside.filePath("a.jpg"), "outside");
    WriteFile(root.filePath("kept/a.jpg"), "kept");
    QVERIFY(QFile::link(outside.path(), root.filePath("out")));
    QVERIFY(QFile::link(outside.filePath("a.jpg"), root.filePath("kept/link.jpg")));
    ServiceProcess service(root.path());
    QVERIFY(service.port() > 0);

    httplib::MultipartFormDataItems items;
    if (path == kUpload)
        items.push_back({"files", "new", fileName.toStdString(), "application/octet-stream"});
    if (!subPath.isNull())
        items.push_back({"subPath", subPath.toStdString(), "", ""});
    if (path == kDelete)
        items.push_back({"fileName", fileName.toStdString(), "", ""});
    const auto r = Post(service.port(), path.toUtf8().constData(), items);
    QVERIFY(r);
    QCOMPARE(r->status, status);
    // An error must not carry the header of a download, or its message could be saved as if it
    // were the zip.
    if (status != 200)
        QVERIFY(r->get_header_value("Content-Disposition").empty());

    QCOMPARE(EntriesBelow(outside.path()), QStringList{"a.jpg"});
    QCOMPARE(ReadFile(outside.filePath("a.jpg")), QByteArray("outside"));
    // These four entries are the state before the request. A row that writes adds one, for example
    // "kept/b.jpg", and the list is sorted again to match EntriesBelow.
    QStringList expected{"kept", "kept/a.jpg", "kept/link.jpg", "out"};
    if (!written.isEmpty())
        expected << "kept/" + written;
    expected.sort();
    QCOMPARE(EntriesBelow(root.path()), expected);
    QCOMPARE(ReadFile(root.filePath("kept/a.jpg")), QByteArray("kept"));
    if (!written.isEmpty())
        QCOMPARE(ReadFile(root.filePath("kept/" + written)), QByteArray("new"));
}

void TestFileService::twoUploadsOfOneFileLeaveOneWholeFile() {
    QTemporaryDir root;
    ServiceProcess service(root.path());
    QVERIFY(service.port() > 0);
    // Each content is 6 MiB of a single letter, so a file mixed from both uploads equals neither
    // of them.
    const std::string a(6 * 1024 * 1024, 'a'), b(6 * 1024 * 1024, 'b');
    // Repeating makes it likelier that the two writes overlap. From the second round on, the
    // uploads also replace a file that is already there.
    for (int round = 0; round < 4; ++round) {
        int statusA = 0, statusB = 0;
        auto upload = [&](const std::string& content, int* status) {
            const auto r = Post(service.port(), kUpload,
                                {{"files", content, "same.jpg", "application/octet-stream"},
                                 {"subPath", "\\2024\\same", "", ""}});
            *status = r ? r->status : -1;
        };
        std::thread ta(upload, a, &statusA), tb(upload, b, &statusB);
        ta.join();
        tb.join();
        QCOMPARE(statusA, 200);
        QCOMPARE(statusB, 200);
        const QByteArray stored = ReadFile(root.filePath("2024/same/same.jpg"));
        QVERIFY(stored == QByteArray::fromStdString(a) || stored == QByteArray::fromStdString(b));
        // No half-written work file is left beside it.
        QCOMPARE(EntriesBelow(root.filePath("2024/same")), QStringList{"same.jpg"});
    }
}

void TestFileService::cutOffUploadLeavesNothing() {
    QTemporaryDir root;
    ServiceProcess service(root.path());
    QVERIFY(service.port() > 0);
    // The folder comes first here, so a service that wrote while reading would have begun the file.
    const QByteArray boundary = "cutcutcut";
    const QByteArray head = "--" + boundary +
                            "\r\nContent-Disposition: form-data; name=\"subPath\"\r\n\r\n\\2024\\cut\r\n"
                            "--" +
                            boundary +
                            "\r\nContent-Disposition: form-data; name=\"files\"; filename=\"cut.jpg\"\r\n"
                            "Content-Type: application/octet-stream\r\n\r\n";
    const QByteArray half(512 * 1024, 'c');
    QTcpSocket s;
    s.connectToHost("127.0.0.1", quint16(service.port()));
    QVERIFY(s.waitForConnected(5000));
    // The length announced is head, twice half and 100 more, but only head and half are sent. The
    // service is left waiting for 524388 bytes that never come.
    s.write("POST /api/Filefrans/UploadMultipartFileYs HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Content-Type: multipart/form-data; boundary=" +
            boundary + "\r\nContent-Length: " + QByteArray::number(head.size() + 2 * half.size() + 100) +
            "\r\n\r\n" + head + half);
    // abort() throws away what is still in the socket's buffer, so everything has to be handed to
    // the system first.
    while (s.bytesToWrite() > 0)
        QVERIFY(s.waitForBytesWritten(5000));
    s.abort();

    // Waiting for this line makes sure the service has noticed the broken connection. Looking at
    // the root earlier would prove nothing.
    QVERIFY2(service.waitForOutput("请求不完整"), qPrintable(service.output()));
    // Not even the folders 2024 and 2024/cut may have been made.
    QCOMPARE(EntriesBelow(root.path()), QStringList{});
    // The service goes on serving.
    const auto r =
        Post(service.port(), kUpload,
             {{"files", "whole", "cut.jpg", "application/octet-stream"}, {"subPath", "\\2024\\cut", "", ""}});
    QVERIFY(r && r->status == 200);
    QCOMPARE(ReadFile(root.filePath("2024/cut/cut.jpg")), QByteArray("whole"));
}

void TestFileService::fileNamesAreDecodedAsFerrylinkWritesThem() {
    QTemporaryDir root;
    ServiceProcess service(root.path());
    QVERIFY(service.port() > 0);
    // Names that are no UTF-8 (GBK bytes from elsewhere) are refused, never made into U+FFFD: two
    // such names would become one file.
    for (const std::string& name : {std::string("\xB2\xE2.jpg"), std::string("\xCA\xD4.jpg")}) {
        // Neither name is valid UTF-8: B2 cannot begin a character, and CA needs a following byte
        // from 80 to BF, which D4 is not.
        const auto r = Post(
            service.port(), kUpload,
            {{"files", "x", name, "application/octet-stream"}, {"subPath", "\\2024\\01\\01\\a", "", ""}});
        QVERIFY(r);
        QCOMPARE(r->status, 400);
    }
    QCOMPARE(EntriesBelow(root.path()), QStringList{});
    // What Ferrylink sends comes through whole: Chinese, a quote and a backslash-free name.
    FerrylinkFolder room;
    room.configure(service.address());
    const QString folder = "/2026/12/16/101010123/";
    const QStringList names = {QStringLiteral("胃镜20261216[n1].jpg"), QStringLiteral("a\"b.jpg")};
    QStringList paths;
    for (const QString& n : names) {
        // Each file holds its own name as content, so two files stored under each other's names
        // would be found.
        room.write("images" + folder + n, n.toUtf8());
        paths << room.localRoot() + folder + n;
    }
    QCOMPARE(room.run({"-s", "\\2026\\12\\16\\101010123", "-f", paths.join(',')}).exitCode, 0);
    QVERIFY2(FerrylinkMessages(room.log(), "ERROR").isEmpty(), qPrintable(room.log()));
    QStringList expected = names;
    expected.sort();
    QCOMPARE(EntriesBelow(root.path() + folder), expected);
    for (const QString& n : names)
        QCOMPARE(ReadFile(root.path() + folder + n), n.toUtf8());
}

void TestFileService::logLinesHoldNoTextOfTheClientsOwn() {
    QTemporaryDir root;
    ServiceProcess service(root.path());
    QVERIFY(service.port() > 0);
    // The text after the line break is shaped like the start of a log line. Written out raw it
    // would pass for a second request.
    const auto r = Post(service.port(), kDelete,
                        {{"subPath", "\\2024\\01\\01\\a\r\n2024-01-01 00:00:00 forged", "", ""},
                         {"fileName", "b.jpg\x1b[2J", "", ""}});
    QVERIFY(r);
    QCOMPARE(r->status, 400);
    QVERIFY(service.waitForOutput("DeleteFile 400"));
    const QStringList lines = service.output().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2); // the start and the one request
    // What is looked for is a backslash and a letter for each of the two characters, the form
    // formname::Visible gives, and not a real line break.
    QVERIFY2(lines[1].contains("\\r\\n2024-01-01 00:00:00 forged"), qPrintable(lines[1]));
    QVERIFY(!lines[1].contains('\r'));
    // The reply names the folder as the log does: its reader's one line stays one line.
    const QString body = QString::fromStdString(r->body);
    QVERIFY2(body.contains("\\r\\n2024-01-01 00:00:00 forged"), qPrintable(body));
    QVERIFY(!body.contains('\r') && !body.contains('\n'));
}

// Every name a folder can hold and the service keeps comes back the same: a "%" and what looks
// like an escape in it, a quote, the longest name a folder allows. A name with a line break is
// refused by the service, and the refusal reaches the room's log as one line.
void TestFileService::namesTravelWholeBothWays() {
    QTemporaryDir root;
    ServiceProcess service(root.path());
    QVERIFY(service.port() > 0);
    const QString subPath = "\\2026\\12\\16\\101010123";
    const QString folder = "/2026/12/16/101010123/";
    // In the form of formname::Encode, "W%0A" travels as "W%250A" and is read back as "W%0A"; sent
    // as it is, it would come back with a line break. The last name has 83 characters of three
    // bytes plus ".jpg", 249 + 4 = 253. One character more would pass the usual limit of 255
    // bytes, and a work file named by adding more than two bytes to it would not fit.
    const QStringList names = {QStringLiteral("W%0A20261216101011[n1].jpg"), QStringLiteral("100%25 %.jpg"),
                               QStringLiteral("%0D%0a.jpg"), QStringLiteral("a\"b.jpg"),
                               QString(83, QChar(0x80C3)) + ".jpg"}; // 253 bytes
    FerrylinkFolder room;
    room.configure(service.address());
    QStringList paths;
    for (const QString& n : names) {
        room.write("images" + folder + n, n.toUtf8());
        paths << room.localRoot() + folder + n;
    }
    QCOMPARE(room.run({"-s", subPath, "-f", paths.join(',')}).exitCode, 0);
    QVERIFY2(FerrylinkMessages(room.log(), "ERROR").isEmpty(), qPrintable(room.log()));
    QStringList expected = names;
    expected.sort();
    QCOMPARE(EntriesBelow(root.path() + folder), expected);

    FerrylinkFolder other;
    other.configure(service.address());
    QCOMPARE(other.run({"-s", subPath, "-o", "p"}).exitCode, 0);
    QVERIFY2(FerrylinkMessages(other.log(), "ERROR").isEmpty(), qPrintable(other.log()));
    // Only the examination's folder is listed, so the dot file beside it does not appear.
    QCOMPARE(EntriesBelow(other.localRoot() + folder), expected);
    for (const QString& n : names)
        QCOMPARE(ReadFile(other.localRoot() + folder + n), n.toUtf8());

    room.write("images" + folder + "b\r\n.jpg", "x");
    // The exit code is 0 although the service answers 400. The refusal shows only in the log,
    // which the next checks read.
    QCOMPARE(room.run({"-s", subPath, "-f", room.localRoot() + folder + "b\r\n.jpg"}).exitCode, 0);
    QCOMPARE(EntriesBelow(root.path() + folder), expected);
    QCOMPARE(FerrylinkMessages(room.log(), "ERROR"), QStringList{"HTTP status 400"});
    QVERIFY(FerrylinkMessages(room.log(), "INFO").contains("非法文件名: b\\r\\n.jpg"));
}

// An examination folder as a room keeps it, stills and a recording of 300 MB, comes back whole
// within the bounds of an unpacking.
void TestFileService::folderWithARecordingUnpacksWhole() {
    QTemporaryDir root;
    const QString folder = "/2026/12/16/101010123/";
    const qint64 recording = 300LL * 1024 * 1024;
    {
        // The block closes the file before the service is started.
        QDir().mkpath(root.path() + folder);
        QFile video(root.path() + folder + "20261216101011.mp4");
        QVERIFY(video.open(QIODevice::WriteOnly));
        QVERIFY(video.resize(recording)); // no blocks on the service's disk
    }
    QMap<QString, QByteArray> stills;
    // Both places marked %1 get the same number: i = 3 gives "NJ20261216101013[n3].jpg" with
    // 204803 bytes. All twelve differ in size.
    for (int i = 1; i <= 12; ++i)
        stills.insert(QStringLiteral("NJ2026121610101%1[n%1].jpg").arg(i), Pattern(200 * 1024 + i, i));
    for (auto it = stills.cbegin(); it != stills.cend(); ++it)
        WriteFile(root.path() + folder + it.key(), it.value());
    ServiceProcess service(root.path());
    QVERIFY(service.port() > 0);
    FerrylinkFolder room;
    room.configure(service.address(), 30, {"reserveMegabytes = 0"});
    QCOMPARE(room.run({"-s", "\\2026\\12\\16\\101010123", "-o", "p"}, 240000).exitCode, 0);
    QVERIFY2(FerrylinkMessages(room.log(), "ERROR").isEmpty(), qPrintable(room.log()));
    QCOMPARE(FerrylinkMessages(room.log(), "INFO").filter("下载并解压完成:").size(), 1);
    for (auto it = stills.cbegin(); it != stills.cend(); ++it)
        QCOMPARE(ReadFile(room.localRoot() + folder + it.key()), it.value());
    QFile video(room.localRoot() + folder + "20261216101011.mp4");
    QCOMPARE(video.size(), recording);
    QVERIFY(video.open(QIODevice::ReadOnly));
    // Compared in pieces of 1 MiB to keep the recording out of memory. 300 MiB is a whole number
    // of pieces, so the last read is full too. The size was checked before, as the loop would not
    // notice bytes after the end.
    const QByteArray zeros(1 << 20, '\0');
    for (qint64 done = 0; done < recording; done += zeros.size())
        QVERIFY(video.read(zeros.size()) == zeros);
}

// Needs no display, as it runs the tests under a QCoreApplication. The moc file is included
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestFileService)
#include "test_fileservice.moc"
