// The tool's HTTP exchange against replies a real service may give that the fake service does not:
// chunked and connection-closed bodies, interim replies, a body cut short, a proxy, redirects.
#include "fakes/fileservice.h"
#include "ferrylinkrun.h"

#include <QProcess>
#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using sdtest::FerrylinkFolder;
using sdtest::FerrylinkMessages;

namespace {

// Accepts one connection on 127.0.0.1, reads one request (header and Content-Length body), writes
// the canned reply as it stands and closes. Every wait is bounded, so a broken client cannot hang it.
class OneShotServer {
public:
    // The socket is already listening when the constructor returns, so a client may connect as
    // soon as it knows the port, even if the thread has not yet reached its poll.
    explicit OneShotServer(QByteArray reply) : m_reply(std::move(reply)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The port in the address is 0, which lets the system choose a free one; getsockname then
        // reads back which one it was. Test runs side by side therefore do not compete for a fixed
        // port.
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 1) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            qFatal("one-shot server: no port");
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~OneShotServer() {
        // The thread still uses the listening socket, so it has to end before the close. If no
        // client ever connects, this join takes as long as the 30 s poll in Serve().
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }
    // The request as it arrived, once the connection is served.
    QByteArray request() {
        // The join also puts the thread's last write to m_request before the read below, so no
        // lock is needed. After it the thread is no longer joinable, and a second call or the
        // destructor passes over it.
        if (m_thread.joinable())
            m_thread.join();
        return m_request;
    }

private:
    // Runs on the thread. It returns without a reply if nobody connects; if the request stops
    // arriving, it leaves the read loop and sends the reply all the same.
    void Serve() {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 30000) != 1)
            return;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        // Position of the blank line that ends the header, -1 until it has arrived. The length
        // stays 0 for a request that declares none, which then ends with its header.
        qsizetype end = -1;
        qint64 length = 0;
        char buf[65536];
        for (;;) {
            // The 4 covers the blank line's own bytes: with end 196 and a length of 50 the request
            // is complete at 250 bytes.
            if (end >= 0 && m_request.size() >= end + 4 + length)
                break;
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, 30000) != 1)
                break;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            m_request.append(buf, n);
            // The search covers all that has been collected, so a separator split over two reads
            // is still found. Once end is set the header is not parsed again.
            if (end < 0 && (end = m_request.indexOf("\r\n\r\n")) >= 0) {
                // Splitting at \n leaves a \r on each line, which trimmed() removes. The name with
                // its colon is 15 characters long.
                for (const QByteArray& line : m_request.left(end).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
            }
        }
        ::send(fd, m_reply.constData(), size_t(m_reply.size()), MSG_NOSIGNAL);
        ::close(fd);
    }
    QByteArray m_reply;
    // Written by the serving thread alone, and read by others only after the join.
    QByteArray m_request;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

// A run of the tool with extra environment (the proxy variables the folder's own runs remove).
int RunWithEnv(const FerrylinkFolder& tool, const QStringList& args, const QMap<QString, QString>& env) {
    // Returns the exit code, or -1 for a run that crashed or took longer than a minute, so neither
    // can pass for a real exit code.
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Inherited proxy settings go first and the case's own are added after, so the result does not
    // depend on the machine the tests run on.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        e.remove(QString::fromLatin1(name));
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        e.insert(it.key(), it.value());
    // Set last, so the run's temporary files stay in the tool's folder even if env names another
    // place.
    e.insert("TMPDIR", tool.tempDir());
    p.setProcessEnvironment(e);
    p.setWorkingDirectory(tool.path());
    p.start(sdtest::FerrylinkProgram(), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Waits for the killed process to end before the QProcess object is destroyed.
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

// Cases that need exact bytes on the wire use the one-shot server; those that need a parsed
// request or more than one connection use the fake service.
class TestFerrylinkHttp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replyBodies_data();
    void replyBodies();
    void proxyFromTheEnvironment();
    void redirectKeepsTheUpload();
    void redirectsResolveAgainstTheWholePath_data();
    void redirectsResolveAgainstTheWholePath();
    void redirectWithAControlCharacterIsRefused();
};

void TestFerrylinkHttp::replyBodies_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("body");  // the logged body
    QTest::addColumn<QString>("error"); // start of the one ERROR line, empty for none
    // Chunk sizes are hexadecimal: 5 bytes "line ", then c = 12 bytes "one\nline two". The ;x=1 is
    // an extension to be skipped, and the joined text must show no trace of the framing.
    QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "5\r\nline \r\nc;x=1\r\none\nline two\r\n0\r\n\r\n")
                             << "line one\nline two"
                             << "";
    // With neither a length nor chunks, the end of the connection is the regular end of the body
    // and not an error.
    QTest::newRow("until the connection closes")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nline one\nline two")
        << "line one\nline two"
        << "";
    // The 100 reply is passed over: the logged status and body are those of the reply behind it.
    QTest::newRow("interim reply first")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nyes") << "yes"
        << "";
    // Of 100 declared bytes 4 arrive. The part is still logged as the body, and the error line
    // says that it is incomplete.
    QTest::newRow("body cut short")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart") << "part"
        << "http://127.0.0.1:%1/api/Filefrans/UploadMultipartFileYs: reply ended early";
    // The null string, unlike an empty body, marks a row where no reply is logged at all.
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << QString()
                              << "http://127.0.0.1:%1/api/Filefrans/UploadMultipartFileYs: malformed reply";
}

// Each row uploads one small file, which is also the operation used when -o is absent, and
// compares what was logged of the canned reply.
void TestFerrylinkHttp::replyBodies() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, body);
    QFETCH(QString, error);
    FerrylinkFolder tool;
    QStringList info, errors;
    int port = 0;
    {
        // The inner block destroys the server, and so joins its thread, before any of the logged
        // lines are judged.
        OneShotServer server(reply);
        port = server.port();
        tool.configure(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        tool.write("a.jpg", "abc");
        QCOMPARE(tool.run({"-s", "\\2024", "-f", tool.file("a.jpg")}).exitCode, 0);
        // Skips the six start lines, leaving the status, the header fields and the body.
        info = FerrylinkMessages(tool.log(), "INFO").mid(6);
        errors = FerrylinkMessages(tool.log(), "ERROR");
    }
    if (error.isEmpty())
        QCOMPARE(errors, QStringList{});
    else
        QVERIFY2(errors.size() == 1 && errors[0].startsWith(error.arg(port)), qPrintable(errors.join('\n')));
    if (body.isNull()) {
        QCOMPARE(info, QStringList{}); // no reply: nothing of one is logged
        return;
    }
    QCOMPARE(info.size(), 3);
    QCOMPARE(info[0], QString("200"));
    QCOMPARE(info[2], body);
}

// Two halves: first the proxy must receive the request, then no_proxy must keep a request away
// from a proxy.
void TestFerrylinkHttp::proxyFromTheEnvironment() {
    FerrylinkFolder tool;
    // Names under .invalid never resolve, so the upload can succeed only by way of the proxy.
    tool.configure("http://files.example.invalid:8123/");
    tool.write("a.jpg", "abc");
    OneShotServer proxy("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    const int code = RunWithEnv(tool, {"-s", "\\2024", "-f", tool.file("a.jpg")},
                                {{"http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy.port())}});
    QCOMPARE(code, 0);
    // Index 6 is the first message after the start block, the reply's status.
    QCOMPARE(FerrylinkMessages(tool.log(), "INFO").value(6), QString("200"));
    // The proxy is asked for the whole address; no_proxy would have sent it directly.
    const QByteArray request = proxy.request();
    QVERIFY2(request.startsWith("POST http://files.example.invalid:8123/api/Filefrans/UploadMultipartFileYs "
                                "HTTP/1.1\r\n"),
             request.left(200).constData());
    // The Host field names the file service with its port, not the proxy the connection goes to.
    QVERIFY(request.contains("\r\nHost: files.example.invalid:8123\r\n"));
    QVERIFY(request.contains("filename=\"a.jpg\"\r\nContent-Type: application/octet-stream\r\n\r\nabc\r\n"));

    FerrylinkFolder direct;
    sdtest::FileService service;
    direct.configure(service.address());
    direct.write("a.jpg", "abc");
    QCOMPARE(RunWithEnv(direct, {"-s", "\\2024", "-f", direct.file("a.jpg")},
                        {{"http_proxy", "http://127.0.0.1:1"}, {"no_proxy", "localhost,127.0.0.1"}}),
             0);
    QCOMPARE(service.requests().size(), 1);
}

// A 307 asks for the same request at another address. The body therefore has to be sent a second
// time from its beginning, with both the method's parts and the file's 100000 bytes intact.
void TestFerrylinkHttp::redirectKeepsTheUpload() {
    sdtest::FileService service;
    sdtest::ServiceAnswer moved;
    moved.status = 307;
    moved.headers << qMakePair(QByteArray("Location"), QByteArray("/files/upload"));
    service.setAnswer("/api/Filefrans/UploadMultipartFileYs", moved);
    FerrylinkFolder tool;
    tool.configure(service.address());
    tool.write("a.jpg", sdtest::Pattern(100000, 3));
    QCOMPARE(tool.run({"-s", "\\2024", "-f", tool.file("a.jpg")}).exitCode, 0);
    const auto requests = service.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[1].path, QByteArray("/files/upload"));
    QCOMPARE(requests[1].partNames(), (QList<QByteArray>{"files", "subPath"}));
    QCOMPARE(requests[1].parts[0].content, sdtest::Pattern(100000, 3));
    // The first logged status is already the final one; the 307 on the way leaves no status line.
    QCOMPARE(FerrylinkMessages(tool.log(), "INFO").value(6), QString("200"));
}

// Every row starts from /api/Filefrans/DownLoadDir. A relative name replaces the last segment
// only, so "next" becomes /api/Filefrans/next.
void TestFerrylinkHttp::redirectsResolveAgainstTheWholePath_data() {
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QByteArray>("path"); // where the second request went
    QTest::newRow("a name") << QByteArray("next") << QByteArray("/api/Filefrans/next");
    QTest::newRow("a name and a query") << QByteArray("next?a=1") << QByteArray("/api/Filefrans/next");
    // The :// inside the query must not make the location count as an absolute address.
    QTest::newRow("a query holding an address")
        << QByteArray("next?u=http://x/y") << QByteArray("/api/Filefrans/next");
    // The a is undone by the first "..", the second one removes Filefrans, and v2/DownLoadDir is
    // then added below /api.
    QTest::newRow("dot segments") << QByteArray("./a/../../v2/DownLoadDir")
                                  << QByteArray("/api/v2/DownLoadDir");
    // There are more ".." than folders to leave; the surplus ones stop at the root.
    QTest::newRow("above the root") << QByteArray("../../../../x") << QByteArray("/x");
    QTest::newRow("from the root") << QByteArray("/files/dir") << QByteArray("/files/dir");
    // A fragment is for the client alone and is not part of the path that is requested.
    QTest::newRow("with a fragment") << QByteArray("next#part") << QByteArray("/api/Filefrans/next");
}

// A relative Location is read against the address it came from, its path whole.
void TestFerrylinkHttp::redirectsResolveAgainstTheWholePath() {
    QFETCH(QByteArray, location);
    QFETCH(QByteArray, path);
    sdtest::FileService service;
    sdtest::ServiceAnswer moved;
    moved.status = 307;
    moved.headers << qMakePair(QByteArray("Location"), location);
    service.setAnswer("/api/Filefrans/DownLoadDir", moved);
    FerrylinkFolder tool;
    tool.configure(service.address());
    QCOMPARE(tool.run({"-s", "\\2024", "-o", "p"}).exitCode, 0);
    const auto requests = service.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[1].path, path);
    // The form is sent along to the new address, not just the path.
    QCOMPARE(requests[1].partNames(), QList<QByteArray>{"subPath"});
}

// A Location with a bare CR (which ends no header line here) would put a request line of its own
// into the next request: it is refused and nothing more is sent.
void TestFerrylinkHttp::redirectWithAControlCharacterIsRefused() {
    OneShotServer server("HTTP/1.1 302 Found\r\nLocation: /next\rGET /evil HTTP/1.1\r\n"
                         "Content-Length: 0\r\nConnection: close\r\n\r\n");
    FerrylinkFolder tool;
    tool.configure(QStringLiteral("http://127.0.0.1:%1/").arg(server.port()));
    QCOMPARE(tool.run({"-s", "\\2024", "-o", "p"}).exitCode, 0);
    // request() waits until the server has finished, so the first request is complete before it is
    // compared.
    QVERIFY(server.request().startsWith("POST /api/Filefrans/DownLoadDir "));
    const QStringList errors = FerrylinkMessages(tool.log(), "ERROR");
    QCOMPARE(errors.size(), 1);
    // The carriage return appears as the two characters \r, so the refused address cannot break
    // the log line that reports it.
    QVERIFY2(errors[0].contains(
                 "redirect: parse \"/next\\rGET /evil HTTP/1.1\": invalid character in the address"),
             qPrintable(errors[0]));
    // The run never got as far as making a temporary folder for an archive.
    QVERIFY(!tool.log().contains("tmpDir name:"));
}

QTEST_GUILESS_MAIN(TestFerrylinkHttp)
#include "test_ferrylink_http.moc"
