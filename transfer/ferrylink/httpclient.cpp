/*
 * Sends an HTTP/1.1 request, follows redirects and streams the reply body to a callback. Send
 * parses the address and calls SendOnce for each hop, which opens a fresh HttpTransport, tunnels
 * through a proxy or starts TLS where needed, writes header and body pieces, and reads the reply
 * header. Bytes that arrive behind the header stay in m_buf from m_pos on, and ReadBody continues
 * from there, so it has to follow a successful Send. Every wait on the socket goes through WaitFd,
 * which also watches the run's deadline.
 */
#include "httpclient.h"

#include "runlimits.h"

#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

// Bounds how much of a reply may be buffered while the blank line that ends its header is still
// missing.
constexpr qsizetype kMaxHeader = 256 * 1024;
constexpr qsizetype kReadChunk = 256 * 1024;
// Counts the redirects followed after the first request, so one Send makes at most 21 requests.
constexpr int kMaxRedirects = 20;

QString ErrnoString(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// Waits until fd is ready for events; 0 on time-out (also when the run's deadline comes first or
// the run is ended meanwhile), -1 on an error (errno set), else 1.
int WaitFd(int fd, short events, int timeoutMs) {
    for (;;) {
        // Asked anew on each round, so an interrupted or spurious wake-up waits only as long as
        // the run still allows.
        const int budget = runlimits::WaitBudgetMs(timeoutMs);
        if (budget == 0 && runlimits::Over())
            return 0;
        // The second entry lets the end of the run interrupt a wait on a silent socket. It is left
        // out of the poll when there is no wake descriptor.
        pollfd p[2] = {{fd, events, 0}, {runlimits::WakeFd(), POLLIN, 0}};
        const int r = ::poll(p, p[1].fd >= 0 ? 2 : 1, budget);
        if (r < 0 && errno == EINTR)
            continue;
        if (r > 0 && p[0].revents == 0)
            continue; // the wake-up: the budget is 0 now
        if (r == 0 && !runlimits::Over() && budget < timeoutMs)
            continue; // cannot happen before the deadline; kept for a clock that jumps
        // An error or hang-up on fd also gives 1, because poll reports those unasked; the caller's
        // next socket call then returns the actual error.
        return r;
    }
}

// text with control characters written as "\r", "\n", "\xNN", for one line of the log.
QString Visible(const QByteArray& text) {
    // Works on bytes, so UTF-8 sequences pass through untouched; a byte of value 7 becomes the
    // four characters "\x07".
    QByteArray out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (uchar(c) < 0x20 || c == 0x7f)
            out += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
        else
            out += c;
    }
    return QString::fromUtf8(out);
}

int DefaultPort(const QByteArray& scheme) {
    return scheme == "https" ? 443 : 80;
}

} // namespace

// The connection under a request: a TCP socket, with TLS on top for https.
class HttpTransport {
public:
    // Failed comes with *err set to an errno value. TimedOut and Eof leave *err alone, so callers
    // must look at the result before they use it.
    enum class Io { Ok, Eof, TimedOut, Failed };

    ~HttpTransport() {
        // m_ctx needs no test of its own, since StartTls leaves both pointers set or both null.
        // The descriptor is closed last and by hand: SSL_set_fd does not hand its ownership to the
        // SSL object.
        if (m_ssl) {
            SSL_free(m_ssl);
            SSL_CTX_free(m_ctx);
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // error holds the reason on failure; timedOut tells a time-out from a refusal.
    bool Connect(const QByteArray& host, int port, int timeoutMs, QString* error, bool* timedOut) {
        // Tries the resolved addresses in order until one accepts. The socket is non-blocking from
        // the start, so the time-out covers each attempt separately, not the whole list; the name
        // lookup before it is not covered by timeoutMs.
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        const QByteArray service = QByteArray::number(port);
        const int gai = ::getaddrinfo(host.constData(), service.constData(), &hints, &list);
        if (gai != 0) {
            *error = QStringLiteral("Host %1 not found (%2)")
                         .arg(QString::fromUtf8(host), QString::fromLocal8Bit(::gai_strerror(gai)));
            return false;
        }
        // Gives the error text a defined value even if the loop never records a failure of its
        // own.
        int lastErr = ECONNREFUSED;
        for (addrinfo* ai = list; ai; ai = ai->ai_next) {
            const int fd =
                ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
            if (fd < 0) {
                lastErr = errno;
                continue;
            }
            int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
            if (r != 0 && errno == EINPROGRESS) {
                // A non-blocking connect reports its end by making the socket writable.
                const int w = WaitFd(fd, POLLOUT, timeoutMs);
                if (w == 0) {
                    ::close(fd);
                    lastErr = ETIMEDOUT;
                    *timedOut = true;
                    continue;
                }
                // Writable means only that the attempt is over, not that it succeeded. SO_ERROR
                // holds the outcome: 0 for connected, else the errno of the failure.
                int soErr = 0;
                socklen_t len = sizeof soErr;
                if (w < 0)
                    soErr = errno;
                else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len) != 0)
                    soErr = errno;
                r = soErr == 0 ? 0 : -1;
                // Puts the outcome where a direct connect failure would have left it, so both
                // cases share the branch below.
                errno = soErr;
            }
            if (r != 0) {
                // Saved before close, which may overwrite errno.
                lastErr = errno;
                ::close(fd);
                continue;
            }
            // Without this a short last segment could be held back until the peer acknowledges
            // earlier data.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // From here on the destructor owns the descriptor; the failed attempts above closed
            // theirs themselves.
            m_fd = fd;
            *timedOut = false;
            ::freeaddrinfo(list);
            return true;
        }
        ::freeaddrinfo(list);
        *error = ErrnoString(lastErr);
        return false;
    }

    // Needs a connected m_fd. host is the name the certificate has to match, which behind a proxy
    // tunnel is the target and not the peer of the socket.
    bool StartTls(const QByteArray& host, int timeoutMs, QString* error, bool* timedOut) {
        m_ctx = SSL_CTX_new(TLS_client_method());
        if (!m_ctx || (m_ssl = SSL_new(m_ctx)) == nullptr) {
            *error = TlsError("TLS set-up failed");
            // Keeps the rule that m_ctx is never left set without m_ssl, on which the destructor
            // relies.
            if (m_ctx && !m_ssl) {
                SSL_CTX_free(m_ctx);
                m_ctx = nullptr;
            }
            return false;
        }
        SSL_CTX_set_default_verify_paths(m_ctx);
        // With peer verification on, a certificate that does not check out makes SSL_connect
        // itself fail.
        SSL_set_verify(m_ssl, SSL_VERIFY_PEER, nullptr);
        in6_addr a6{};
        in_addr a4{};
        // Address literals and names part ways here: a literal is compared with the IP entries of
        // the certificate, and the server name extension, which is defined for DNS names only, is
        // sent just for names.
        const bool literal = ::inet_pton(AF_INET, host.constData(), &a4) == 1 ||
                             ::inet_pton(AF_INET6, host.constData(), &a6) == 1;
        if (literal) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), host.constData());
        } else {
            SSL_set_tlsext_host_name(m_ssl, host.constData());
            SSL_set1_host(m_ssl, host.constData());
        }
        SSL_set_fd(m_ssl, m_fd);
        // On a non-blocking socket the handshake needs several calls. Each WANT result says which
        // readiness to wait for before SSL_connect is called again, and the time-out applies to
        // each such wait.
        for (;;) {
            const int r = SSL_connect(m_ssl);
            if (r == 1)
                return true;
            const int e = SSL_get_error(m_ssl, r);
            if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
                // The verification result is looked at first because it names the problem with the
                // certificate, where the error queue would give only a general failure.
                const long verify = SSL_get_verify_result(m_ssl);
                *error = verify != X509_V_OK ? QStringLiteral("TLS handshake failed: ") +
                                                   QString::fromUtf8(X509_verify_cert_error_string(verify))
                                             : TlsError("TLS handshake failed");
                return false;
            }
            const int w = WaitFd(m_fd, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, timeoutMs);
            if (w <= 0) {
                *timedOut = w == 0;
                *error = w == 0 ? QStringLiteral("TLS handshake timed out") : ErrnoString(errno);
                return false;
            }
        }
    }

    // Writes every piece in order: runs of bytes in memory in as few calls as the socket allows, file
    // pieces by sendfile (over TLS through a buffer). The socket is corked meanwhile, so the small
    // framing pieces share segments with the file data around them.
    Io WriteAll(const std::vector<const BodyPiece*>& pieces, int timeoutMs, int* err) {
        const int on = 1, off = 0;
        if (!m_ssl)
            ::setsockopt(m_fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
        // A piece with fd >= 0 is a file, any other is memory. For header, memory, file, memory,
        // the first two go out together through WriteBytes, then the file through WriteFile, then
        // the last piece by another WriteBytes call.
        size_t index = 0;
        while (index < pieces.size()) {
            Io io = Io::Ok;
            if (pieces[index]->fd >= 0) {
                io = WriteFile(*pieces[index], timeoutMs, err);
                ++index;
            } else {
                size_t end = index;
                while (end < pieces.size() && pieces[end]->fd < 0)
                    ++end;
                // Views only, no copies: the pieces must stay alive and unchanged until WriteBytes
                // returns.
                std::vector<QByteArrayView> views;
                for (size_t i = index; i < end; ++i)
                    views.emplace_back(pieces[i]->bytes);
                io = WriteBytes(views, timeoutMs, err);
                index = end;
            }
            if (io != Io::Ok)
                return io;
        }
        // Taking the cork off pushes out the last, partly filled segment at once instead of
        // leaving it to the kernel's timer.
        if (!m_ssl)
            ::setsockopt(m_fd, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
        return Io::Ok;
    }

    // Reads what is there (at least one byte) into data; Eof when the peer closed.
    Io Read(char* data, qsizetype size, qsizetype* got, int timeoutMs, int* err) {
        for (;;) {
            if (m_ssl) {
                size_t n = 0;
                // TLS may already hold decrypted bytes that poll on the socket would not show, so
                // the read is tried first and the wait comes only after a WANT result.
                const int r = SSL_read_ex(m_ssl, data, size_t(size), &n);
                if (r == 1) {
                    *got = qsizetype(n);
                    return Io::Ok;
                }
                const int e = SSL_get_error(m_ssl, r);
                if (e == SSL_ERROR_ZERO_RETURN)
                    return Io::Eof;
                if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
                    // A TLS read can need the socket to be writable, so the direction comes from
                    // the error code and not from the call being made.
                    const Io io = Wait(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, timeoutMs, err);
                    if (io != Io::Ok)
                        return io;
                    continue;
                }
                if (e == SSL_ERROR_SYSCALL && errno == 0)
                    return Io::Eof; // closed without a TLS close notice
                *err = e == SSL_ERROR_SYSCALL ? errno : ECONNRESET;
                return Io::Failed;
            }
            const ssize_t n = ::recv(m_fd, data, size_t(size), 0);
            if (n > 0) {
                *got = n;
                return Io::Ok;
            }
            if (n == 0)
                return Io::Eof;
            const Io io = AfterError(POLLIN, timeoutMs, err);
            if (io != Io::Ok)
                return io;
        }
    }

private:
    // index and offset mark the first unsent byte. After a short write the next round starts from
    // that mark, so nothing is sent twice or left out.
    Io WriteBytes(const std::vector<QByteArrayView>& pieces, int timeoutMs, int* err) {
        size_t index = 0;
        qsizetype offset = 0;
        while (index < pieces.size()) {
            // Steps over finished and empty pieces. It also ensures that the first piece below has
            // bytes left, so the iovec array is never empty and each successful send makes
            // progress.
            if (pieces[index].size() == offset) {
                ++index;
                offset = 0;
                continue;
            }
            qsizetype n = 0;
            if (m_ssl) {
                const QByteArrayView p = pieces[index].sliced(offset);
                // SSL_write takes an int, so a larger piece is cut to INT_MAX here and its rest
                // follows in the next round.
                const Io io = WriteTls(p.data(), std::min<qsizetype>(p.size(), INT_MAX), &n, timeoutMs, err);
                if (io != Io::Ok)
                    return io;
            } else {
                // Gathers up to 64 pieces for one call, well under the system's limit; further
                // pieces wait for the next round.
                iovec iov[64];
                int count = 0;
                for (size_t i = index; i < pieces.size() && count < 64; ++i) {
                    // Only the first piece can be partly sent, so only it is cut at offset.
                    const QByteArrayView p = i == index ? pieces[i].sliced(offset) : pieces[i];
                    if (!p.isEmpty())
                        iov[count++] = {const_cast<char*>(p.data()), size_t(p.size())};
                }
                msghdr msg{};
                msg.msg_iov = iov;
                msg.msg_iovlen = size_t(count);
                // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that
                // would end the process.
                const ssize_t sent = ::sendmsg(m_fd, &msg, MSG_NOSIGNAL);
                if (sent < 0) {
                    const Io io = AfterError(POLLOUT, timeoutMs, err);
                    if (io != Io::Ok)
                        return io;
                    continue;
                }
                n = sent;
            }
            // Advance over what was written.
            qsizetype left = n;
            // One send may end in the middle of any piece. With pieces of 10, 5 and 20 bytes and
            // 12 sent, the first uses up 10, and the other 2 leave index at the second piece with
            // offset 2.
            while (left > 0 && index < pieces.size()) {
                const qsizetype room = pieces[index].size() - offset;
                if (left < room) {
                    offset += left;
                    left = 0;
                } else {
                    left -= room;
                    ++index;
                    offset = 0;
                }
            }
        }
        return Io::Ok;
    }

    // Reads by explicit offset from 0, so the descriptor's own position is neither used nor moved.
    // That lets a 307 or 308 redirect send the same piece again.
    Io WriteFile(const BodyPiece& piece, int timeoutMs, int* err) {
        off_t offset = 0;
        std::vector<char> buf;
        while (offset < piece.size) {
            // Caps one round at 1 GiB; the loop takes the rest of a larger file.
            const size_t want = size_t(std::min<qint64>(piece.size - offset, 1 << 30));
            ssize_t n = 0;
            if (m_ssl) {
                // TLS has to encrypt in user space, so the file passes through a buffer of at most
                // 256 KiB instead of going through sendfile.
                buf.resize(std::min<size_t>(want, 1 << 18));
                n = ::pread(piece.fd, buf.data(), buf.size(), offset);
                if (n > 0) {
                    qsizetype written = 0;
                    // The whole buffer must be out before offset moves, since the next pread
                    // overwrites it.
                    while (written < n) {
                        qsizetype w = 0;
                        const Io io = WriteTls(buf.data() + written, n - written, &w, timeoutMs, err);
                        if (io != Io::Ok)
                            return io;
                        written += w;
                    }
                    offset += n;
                    continue;
                }
            } else {
                // The kernel advances offset by what it sent, so a short transfer simply goes
                // round the loop again.
                n = ::sendfile(m_fd, piece.fd, &offset, want);
                if (n > 0)
                    continue;
                if (n < 0) {
                    const Io io = AfterError(POLLOUT, timeoutMs, err);
                    if (io != Io::Ok)
                        return io;
                    continue;
                }
            }
            // Reached when the file gave no bytes or could not be read. An early end has to be an
            // error, because the Content-Length already sent promised piece.size bytes.
            if (n < 0 && errno == EINTR)
                continue;
            *err = n == 0 ? ENODATA : errno; // the file became shorter than it was when the request was built
            return Io::Failed;
        }
        return Io::Ok;
    }

    Io WriteTls(const char* data, qsizetype size, qsizetype* written, int timeoutMs, int* err) {
        for (;;) {
            // After a WANT result OpenSSL expects the same call again, so data and size stay
            // unchanged through the loop. Callers pass at most INT_MAX bytes, which keeps the cast
            // exact.
            const int r = SSL_write(m_ssl, data, int(size));
            if (r > 0) {
                *written = r;
                return Io::Ok;
            }
            const int e = SSL_get_error(m_ssl, r);
            if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
                *err = e == SSL_ERROR_SYSCALL && errno != 0 ? errno : EPIPE;
                return Io::Failed;
            }
            const Io io = Wait(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, timeoutMs, err);
            if (io != Io::Ok)
                return io;
        }
    }

    // After a failed call on the socket: Ok to try again (it was interrupted, or the socket has become
    // ready for events), else the failure or the time-out.
    Io AfterError(short events, int timeoutMs, int* err) {
        // Depends on errno from the failed call, so nothing may run between that call and this
        // method.
        if (errno == EINTR)
            return Io::Ok;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            *err = errno;
            return Io::Failed;
        }
        return Wait(events, timeoutMs, err);
    }

    // Translates WaitFd's three results into Io for the read and write loops, which retry on Ok.
    Io Wait(short events, int timeoutMs, int* err) {
        const int w = WaitFd(m_fd, events, timeoutMs);
        if (w == 0)
            return Io::TimedOut;
        if (w < 0) {
            *err = errno;
            return Io::Failed;
        }
        return Io::Ok;
    }

    static QString TlsError(const char* what) {
        // Takes the oldest entry of OpenSSL's error queue; when the queue is empty the text is
        // just what.
        const unsigned long e = ERR_get_error();
        char text[256] = {};
        if (e != 0)
            ERR_error_string_n(e, text, sizeof text);
        return QString::fromLatin1(what) +
               (e != 0 ? QStringLiteral(": ") + QString::fromUtf8(text) : QString());
    }

    // Owned by this object; -1 until Connect succeeds.
    int m_fd = -1;
    SSL_CTX* m_ctx = nullptr;
    // Doubles as the switch between TLS and plain calls in the read and write methods, null
    // meaning plain.
    SSL* m_ssl = nullptr;
};

// Brackets keep the colons of an IPv6 address apart from the port: host "::1" with port 8080 gives
// "[::1]:8080". The default port of the scheme is left out.
QByteArray HttpUrl::hostHeader() const {
    const QByteArray h = host.contains(':') ? '[' + host + ']' : host;
    return port == DefaultPort(scheme) ? h : h + ':' + QByteArray::number(port);
}

bool ParseHttpUrl(const QByteArray& text, HttpUrl& url, QString* error) {
    auto fail = [&](const char* why) {
        *error = QStringLiteral("parse \"%1\": %2").arg(Visible(text), QString::fromLatin1(why));
        return false;
    };
    // The target goes unchanged into the request line, where a blank or a line end would split it.
    for (char c : text)
        if (uchar(c) <= 0x20 || c == 0x7f)
            return fail("invalid character in the address");
    const qsizetype colon = text.indexOf("://");
    if (colon <= 0)
        return fail("not an absolute address");
    // Clears fields left from an earlier use, such as userInfo, which is set below only if
    // present.
    url = HttpUrl{};
    url.scheme = text.left(colon).toLower();
    if (url.scheme != "http" && url.scheme != "https")
        return fail("unsupported protocol scheme");
    QByteArrayView rest = QByteArrayView(text).sliced(colon + 3);
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != '/' && rest[end] != '?' && rest[end] != '#')
        ++end;
    QByteArrayView authority = rest.first(end);
    QByteArrayView tail = rest.sliced(end);
    const qsizetype hash = tail.indexOf('#');
    if (hash >= 0)
        tail = tail.first(hash);
    // A request target has to start with "/", so an empty tail becomes "/" and "?x=1" becomes
    // "/?x=1".
    url.target = tail.isEmpty() || tail.front() == '?' ? '/' + tail.toByteArray() : tail.toByteArray();
    // The last "@" is the divider, so "a@b@h" gives userInfo "a@b" and host "h".
    const qsizetype at = authority.lastIndexOf('@');
    if (at >= 0) {
        url.userInfo = authority.first(at).toByteArray();
        authority = authority.sliced(at + 1);
    }
    QByteArrayView portText;
    // Inside brackets colons belong to the address, so a port is looked for only after the "]".
    if (!authority.isEmpty() && authority.front() == '[') {
        const qsizetype close = authority.indexOf(']');
        if (close < 0)
            return fail("missing ']' in host");
        url.host = authority.sliced(1, close - 1).toByteArray();
        QByteArrayView after = authority.sliced(close + 1);
        if (!after.isEmpty()) {
            if (after.front() != ':')
                return fail("invalid port");
            portText = after.sliced(1);
        }
    } else {
        const qsizetype c = authority.lastIndexOf(':');
        url.host = (c >= 0 ? authority.first(c) : authority).toByteArray();
        if (c >= 0)
            portText = authority.sliced(c + 1);
    }
    if (url.host.isEmpty())
        return fail("no host in the address");
    // Also covers an empty port: "h:" is accepted and gets the default.
    url.port = DefaultPort(url.scheme);
    if (!portText.isEmpty()) {
        bool ok = false;
        const int port = portText.toByteArray().toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            return fail("invalid port");
        url.port = port;
    }
    return true;
}

namespace {

// RFC 3986 5.2.4: "." and ".." segments taken out of a path.
QByteArray RemoveDotSegments(QByteArray in) {
    // Moves segments from in to out, and ".." takes the last one off again. For "/a/b/../c", out
    // grows to "/a/b", drops back to "/a" and ends as "/a/c". At the root there is nothing to take
    // off, so "/../x" gives "/x".
    QByteArray out;
    while (!in.isEmpty()) {
        if (in.startsWith("../")) {
            in.remove(0, 3);
        } else if (in.startsWith("./")) {
            in.remove(0, 2);
        } else if (in.startsWith("/./")) {
            in.remove(0, 2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.startsWith("/../") || in == "/..") {
            in = in == "/.." ? QByteArray("/") : in.mid(3);
            out.truncate(std::max<qsizetype>(0, out.lastIndexOf('/')));
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            // The search starts at 1 to skip the segment's own leading slash, so each round
            // removes at least one character and the loop ends.
            const qsizetype next = in.indexOf('/', 1);
            out += next < 0 ? in : in.left(next);
            in = next < 0 ? QByteArray() : in.mid(next);
        }
    }
    return out;
}

// True when text begins with a scheme and its ":" (letters, digits, "+", "-", "." after a letter).
bool HasScheme(const QByteArray& text) {
    const qsizetype colon = text.indexOf(':');
    // QChar::isLetter also accepts Latin-1 letters such as 0xE9, hence the separate bound that
    // leaves only ASCII ones.
    if (colon <= 0 || !QChar::isLetter(uchar(text.front())) || uchar(text.front()) >= 0x80)
        return false;
    for (qsizetype i = 1; i < colon; ++i) {
        const char c = text.at(i);
        // A "/" or "?" before the colon fails this test, so "a/b:c" is treated as a relative path
        // and not as a scheme.
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
              c == '-' || c == '.'))
            return false;
    }
    return true;
}

} // namespace

bool ResolveHttpUrl(const HttpUrl& base, const QByteArray& location, HttpUrl& url, QString* error) {
    // A control character (a bare CR the header's lines kept) or a blank would end the request line
    // the address goes into, or start a header of its own.
    for (char c : location)
        if (uchar(c) <= 0x20 || c == 0x7f) {
            *error = QStringLiteral("parse \"%1\": invalid character in the address").arg(Visible(location));
            return false;
        }
    // The fragment is cut off first, so a location of only "#x" becomes empty and leads back to
    // the base target.
    QByteArray ref = location.left(location.indexOf('#') < 0 ? location.size() : location.indexOf('#'));
    if (HasScheme(ref) || ref.startsWith("//")) {
        // A reference such as "//h/x" names a new host but takes its scheme from base.
        if (!ParseHttpUrl(HasScheme(ref) ? ref : base.scheme + ':' + ref, url, error))
            return false;
        // The query is kept out of the dot handling because "/../" inside it is data, not a path
        // step.
        const qsizetype query = url.target.indexOf('?');
        QByteArray path = RemoveDotSegments(query < 0 ? url.target : url.target.left(query));
        url.target =
            (path.startsWith('/') ? path : '/' + path) + (query < 0 ? QByteArray() : url.target.mid(query));
        return true;
    }
    // Scheme, host and port carry over from base, while the user info does not.
    url = base;
    url.userInfo.clear();
    const qsizetype baseQuery = base.target.indexOf('?');
    const QByteArray basePath = baseQuery < 0 ? base.target : base.target.left(baseQuery);
    if (ref.isEmpty()) {
        url.target = base.target;
        return true;
    }
    // A bare query replaces the query of base and keeps its path.
    if (ref.startsWith('?')) {
        url.target = basePath + ref;
        return true;
    }
    // With base "/a/b?x=1" and ref "../c?y=2", path is "../c" and tail "?y=2". Merging gives
    // "/a/../c", the dots reduce it to "/c", and the target becomes "/c?y=2".
    const qsizetype query = ref.indexOf('?');
    const QByteArray path = query < 0 ? ref : ref.left(query);
    const QByteArray tail = query < 0 ? QByteArray() : ref.mid(query);
    QByteArray merged = path;
    if (!path.startsWith('/')) // relative to the folder of the address it came from
        merged = basePath.left(basePath.lastIndexOf('/') + 1) + path;
    merged = RemoveDotSegments(merged);
    if (!merged.startsWith('/'))
        merged.prepend('/');
    url.target = merged + tail;
    return true;
}

// Returns true with proxy filled when url should go through one. The exclusion list is checked
// first and wins over any proxy setting.
bool ProxyFor(const HttpUrl& url, HttpUrl& proxy) {
    QByteArray noProxy = qgetenv("no_proxy");
    if (noProxy.isEmpty())
        noProxy = qgetenv("NO_PROXY");
    const QByteArray host = url.host.toLower();
    for (QByteArray entry : noProxy.split(',')) {
        entry = entry.trimmed().toLower();
        if (entry.isEmpty())
            continue;
        if (entry == "*")
            return false;
        if (!entry.startsWith('[')) {
            // A port in an entry is cut off and plays no part in the match. Only a single colon
            // counts as a port mark, so a bare IPv6 address stays whole.
            const qsizetype c = entry.lastIndexOf(':');
            if (c > 0 && entry.count(':') == 1)
                entry.truncate(c);
        } else {
            entry = entry.mid(1, entry.indexOf(']') - 1);
        }
        if (entry.startsWith('.'))
            entry.remove(0, 1);
        // The added dot makes suffixes match whole labels: the entry "b.c" covers "b.c" and
        // "a.b.c" but not "ab.c".
        if (host == entry || host.endsWith('.' + entry))
            return false;
    }
    // Upper-case HTTP_PROXY is not read: a CGI-style environment lets a request header set it.
    QByteArray value = qgetenv(url.scheme == "https" ? "https_proxy" : "http_proxy");
    if (value.isEmpty() && url.scheme == "https")
        value = qgetenv("HTTPS_PROXY");
    if (value.isEmpty())
        return false;
    // Allows the common short form of host and port without a scheme.
    if (!value.contains("://"))
        value = "http://" + value;
    QString ignored;
    // The connection to the proxy itself is plain TCP, so only an http proxy address is used; with
    // any other value the result is false and the request goes direct.
    return ParseHttpUrl(value, proxy, &ignored) && proxy.scheme == "http";
}

HttpClient::HttpClient(HttpRequestData request, int timeoutMs)
    : m_request(std::move(request)), m_timeoutMs(timeoutMs) {}

// Defined here because destroying m_transport needs the complete HttpTransport type, which exists
// only in this source file.
HttpClient::~HttpClient() = default;

void HttpClient::Close() {
    // Destroying the transport closes the socket. Status and headers stay readable, and a later
    // ReadBody returns true without calling its sink.
    m_transport.reset();
}

QString HttpClient::Failure(const QString& text) const {
    return QString::fromUtf8(m_request.url) + QStringLiteral(": ") + text;
}

QString HttpClient::TimeoutText(const char* phase) const {
    // WaitFd reports a silent peer and the end of the run with the same 0, so the two are told
    // apart here.
    if (runlimits::Over())
        return QStringLiteral("%1: %2, request given up (%3)")
            .arg(QString::fromUtf8(m_request.url), runlimits::OverReason(), QString::fromLatin1(phase));
    return QStringLiteral("%1: no data for %2 s, request given up (%3)")
        .arg(QString::fromUtf8(m_request.url))
        .arg(m_timeoutMs / 1000)
        .arg(QString::fromLatin1(phase));
}

// Repeated headers are joined in order of arrival, so two lines with "a" and "b" give "a, b". An
// absent header and an empty one both give an empty result.
QByteArray HttpClient::header(const QByteArray& name) const {
    QByteArray out;
    for (const auto& [n, v] : m_headers) {
        if (n.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!out.isEmpty())
            out += ", ";
        out += v;
    }
    return out;
}

// True means that a final reply header was read, whatever its status, so a 404 is true as well.
// False means that m_error holds the reason.
bool HttpClient::Send() {
    QString error;
    if (!ParseHttpUrl(m_request.url, m_url, &error)) {
        m_error = error;
        return false;
    }
    // Once a redirect has turned this off it stays off, even if a later hop answers 307.
    bool withBody = true;
    for (int redirects = 0;; ++redirects) {
        if (!SendOnce(m_url, withBody))
            return false;
        if (m_status != 301 && m_status != 302 && m_status != 303 && m_status != 307 && m_status != 308)
            return true;
        const QByteArray location = header("Location");
        // At the limit the caller gets the redirect reply as it is, with its body still unread.
        if (location.isEmpty() || redirects == kMaxRedirects)
            return true; // the redirect reply itself is the answer
        HttpUrl next;
        if (!ResolveHttpUrl(m_url, location, next, &error)) {
            m_error = Failure(QStringLiteral("redirect: ") + error);
            return false;
        }
        if (m_url.scheme == "https" && next.scheme == "http")
            return true; // never to a less safe address
        // A POST that is redirected with 301, 302 or 303 is repeated as a GET without the body.
        if (m_status != 307 && m_status != 308)
            withBody = false;
        // Each hop has its own connection, so the body of the redirect reply is dropped unread.
        // m_url has to move on because the next Location is resolved against it.
        Close();
        m_url = next;
    }
}

// Makes one request on a new connection and returns once the final reply header is in; the body
// stays unread. On false m_error is set.
bool HttpClient::SendOnce(const HttpUrl& url, bool withBody) {
    // Clears the previous hop's state, since leftover bytes in m_buf would be parsed as the start
    // of this reply.
    m_status = 0;
    m_headers.clear();
    m_buf.clear();
    m_pos = 0;
    m_transport = std::make_unique<HttpTransport>();

    HttpUrl proxy;
    const bool viaProxy = ProxyFor(url, proxy);
    // The socket goes to peer, but the request line, Host and the TLS check still use url.
    const HttpUrl& peer = viaProxy ? proxy : url;
    QString error;
    bool timedOut = false;
    if (!m_transport->Connect(peer.host, peer.port, m_timeoutMs, &error, &timedOut)) {
        m_error = timedOut ? TimeoutText("connecting") : Failure(error);
        return false;
    }
    int err = 0;
    // For https the proxy is asked only for a tunnel, and TLS then runs through it to the target.
    if (viaProxy && url.scheme == "https") {
        QByteArray connect = "CONNECT " + url.host + ':' + QByteArray::number(url.port) +
                             " HTTP/1.1\r\nHost: " + url.host + ':' + QByteArray::number(url.port) + "\r\n";
        if (!proxy.userInfo.isEmpty())
            connect += "Proxy-Authorization: Basic " +
                       QByteArray::fromPercentEncoding(proxy.userInfo).toBase64() + "\r\n";
        connect += "\r\n";
        const BodyPiece piece{connect};
        const auto io = m_transport->WriteAll({&piece}, m_timeoutMs, &err);
        if (io != HttpTransport::Io::Ok) {
            m_error = io == HttpTransport::Io::TimedOut ? TimeoutText("proxy") : Failure(ErrnoString(err));
            return false;
        }
        // The proxy's answer is parsed like any reply, so m_status is the proxy's status for the
        // check that follows.
        if (!ReadHeader())
            return false;
        if (m_status / 100 != 2) {
            m_error = Failure(QStringLiteral("proxy refused the tunnel with status %1").arg(m_status));
            return false;
        }
        // Inside the tunnel the client speaks first, so nothing from the proxy's reply may remain
        // to be taken for the target's.
        m_headers.clear();
        m_buf.clear();
        m_pos = 0;
    }
    if (url.scheme == "https" && !m_transport->StartTls(url.host, m_timeoutMs, &error, &timedOut)) {
        m_error = timedOut ? TimeoutText("TLS handshake") : Failure(error);
        return false;
    }

    // Added up before anything is sent, because the header announces it; the body pieces must then
    // yield exactly this many bytes.
    qint64 length = 0;
    if (withBody)
        for (const BodyPiece& piece : m_request.body)
            length += piece.length();
    const bool plainProxy = viaProxy && url.scheme == "http";
    QByteArray head = (withBody ? "POST " : "GET ") +
                      (plainProxy ? url.scheme + "://" + url.hostHeader() + url.target : url.target) +
                      " HTTP/1.1\r\nHost: " + url.hostHeader() +
                      "\r\nUser-Agent: Ferrylink\r\nAccept: */*\r\n";
    // Credentials are percent-decoded before encoding, so "%40" is sent as "@". In the tunnel case
    // they went with CONNECT and are not repeated to the target.
    if (plainProxy && !proxy.userInfo.isEmpty())
        head += "Proxy-Authorization: Basic " + QByteArray::fromPercentEncoding(proxy.userInfo).toBase64() +
                "\r\n";
    if (withBody)
        head += "Content-Type: " + m_request.contentType +
                "\r\nContent-Length: " + QByteArray::number(length) + "\r\n";
    head += "\r\n";

    // pieces holds pointers only, so head and headPiece have to live until WriteAll returns. The
    // header comes first, which lets it travel together with the start of the body.
    const BodyPiece headPiece{head};
    std::vector<const BodyPiece*> pieces{&headPiece};
    if (withBody)
        for (const BodyPiece& piece : m_request.body)
            pieces.push_back(&piece);
    const auto io = m_transport->WriteAll(pieces, m_timeoutMs, &err);
    if (io == HttpTransport::Io::TimedOut) {
        m_error = TimeoutText("sending");
        return false;
    }
    if (io != HttpTransport::Io::Ok) {
        // The service may have answered before it stopped reading (a request it refuses early).
        if (ReadHeader())
            return true;
        // Replaces whatever text the failed ReadHeader left, so the caller sees the write error
        // that came first.
        m_error = Failure(ErrnoString(err));
        return false;
    }
    return ReadHeader();
}

// Appends one read to m_buf. False with an empty error means that the peer closed the connection,
// and each caller decides whether that is a proper end.
bool HttpClient::Fill(QString* error) {
    // A reply that never pauses is bounded by the run's deadline too.
    if (runlimits::Over()) {
        *error = TimeoutText("waiting for the reply");
        return false;
    }
    // Starts the buffer over once it is used up, which keeps a long body from piling up in memory.
    // m_pos changes here, so callers must not keep positions across a call.
    if (m_pos > 0 && m_pos == m_buf.size()) {
        m_buf.clear();
        m_pos = 0;
    }
    const qsizetype old = m_buf.size();
    // Grows the buffer for a full chunk and is cut back below to what arrived, so no unfilled
    // bytes are ever parsed.
    m_buf.resize(old + kReadChunk);
    qsizetype got = 0;
    int err = 0;
    const auto io = m_transport->Read(m_buf.data() + old, kReadChunk, &got, m_timeoutMs, &err);
    m_buf.resize(old + (io == HttpTransport::Io::Ok ? got : 0));
    switch (io) {
    case HttpTransport::Io::Ok:
        return true;
    case HttpTransport::Io::Eof:
        error->clear();
        return false;
    case HttpTransport::Io::TimedOut:
        *error = TimeoutText("waiting for the reply");
        return false;
    case HttpTransport::Io::Failed:
        *error = Failure(ErrnoString(err));
        return false;
    }
    return false;
}

bool ParseReplyHead(const QByteArray& head, int* status, QList<QPair<QByteArray, QByteArray>>* headers,
                    QString* error) {
    const QList<QByteArray> lines = head.split('\n');
    // value() yields an empty array for a missing line or word, so an empty reply fails the check
    // below instead of reading out of range.
    const QByteArray statusLine = lines.value(0).trimmed();
    const QList<QByteArray> words = statusLine.split(' ');
    bool ok = false;
    *status = words.value(1).toInt(&ok);
    // For "HTTP/1.1 204 No Content" the second word gives 204; the reason phrase is not needed and
    // may be absent.
    if (!statusLine.startsWith("HTTP/1.") || !ok || *status < 100 || *status > 999) {
        *error = QStringLiteral("malformed reply: ") + Visible(statusLine.left(80));
        return false;
    }
    headers->clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        // Joined with one blank, so "A: x" followed by a line " y" gives the value "x y". Before
        // the first header such a line has nothing to join and is handled as a header itself.
        if ((line.front() == ' ' || line.front() == '\t') && !headers->isEmpty()) {
            headers->last().second += ' ' + line.trimmed(); // a folded continuation
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = colon > 0 ? line.left(colon).trimmed() : QByteArray();
        // Refuses a line without a colon, with nothing before it, or with a blank inside the name.
        // Blanks just before the colon were already trimmed off.
        if (name.isEmpty() ||
            std::any_of(name.cbegin(), name.cend(), [](char c) { return uchar(c) <= 0x20 || c == 0x7f; })) {
            *error = QStringLiteral("malformed reply header line");
            return false;
        }
        headers->append({name, line.mid(colon + 1).trimmed()});
    }
    return true;
}

bool HttpClient::ReadHeader() {
    for (;;) {
        qsizetype end = -1;
        // Searches again from m_pos after each read, because the four end bytes may be split
        // between two reads and Fill may have reset the buffer.
        while ((end = m_buf.indexOf("\r\n\r\n", m_pos)) < 0) {
            // Tested only while the end is missing, so it limits the bytes waited through and not
            // the body data that arrived along with the header.
            if (m_buf.size() - m_pos > kMaxHeader) {
                m_error = Failure(QStringLiteral("reply header too large"));
                return false;
            }
            QString error;
            if (!Fill(&error)) {
                m_error =
                    error.isEmpty() ? Failure(QStringLiteral("connection closed before the reply")) : error;
                return false;
            }
        }
        const QByteArray head = m_buf.mid(m_pos, end - m_pos);
        // Skips the blank line. What follows in the buffer is the next header after a 1xx reply,
        // or else the start of the body.
        m_pos = end + 4;
        int status = 0;
        QString error;
        if (!ParseReplyHead(head, &status, &m_headers, &error)) {
            m_error = Failure(error);
            return false;
        }
        m_status = status;
        // 101 is final although it is below 200, as no further HTTP reply follows it. After a 100
        // the loop reads on, and the next parse clears the interim headers.
        if (status >= 200 || status == 101)
            return true;
        // An interim 1xx reply: the real one follows.
    }
}

// Picks the framing in a fixed order: chunked, then Content-Length, then the end of the
// connection. A sink that returns false ends the reading with true and no error text.
bool HttpClient::ReadBody(const std::function<bool(const char*, qsizetype)>& sink, QString* readError) {
    if (!m_transport)
        return true;
    // Replies with these statuses carry no body, so waiting for one would only run into the
    // time-out.
    if (m_status < 200 || m_status == 204 || m_status == 304)
        return true;
    QString error;
    // Hands on up to want bytes (-1: all there is) of what is buffered, reading more when it is empty.
    // Returns the count handed on, 0 at the end of the stream, -1 when sink stopped or on an error.
    auto pass = [&](qint64 want, bool* stopped) -> qint64 {
        // Reads only when the buffer is empty, so body bytes that came with the header are handed
        // on first.
        if (m_pos == m_buf.size() && !Fill(&error))
            return 0;
        const qsizetype n =
            want < 0 ? m_buf.size() - m_pos : qsizetype(std::min<qint64>(want, m_buf.size() - m_pos));
        if (!sink(m_buf.constData() + m_pos, n))
            *stopped = true;
        // The bytes count as used even if sink asked to stop on them.
        m_pos += n;
        return n;
    };
    bool stopped = false;
    auto endedEarly = [&] {
        *readError = error.isEmpty() ? Failure(QStringLiteral("reply ended early")) : error;
        return false;
    };
    // Hands on the next left bytes; false when the reply ends before them.
    auto passExactly = [&](qint64 left) {
        while (left > 0 && !stopped) {
            const qint64 n = pass(left, &stopped);
            if (n == 0)
                return endedEarly();
            left -= n;
        }
        return true;
    };
    const QByteArray encoding = header("Transfer-Encoding").toLower();
    // Chunked framing wins over a Content-Length sent along with it.
    if (encoding.contains("chunked")) {
        for (;;) {
            qsizetype eol;
            while ((eol = m_buf.indexOf("\r\n", m_pos)) < 0) {
                // A chunk size line is short, so over 1024 bytes without a line end means that the
                // framing is lost.
                if (m_buf.size() - m_pos > 1024 || !Fill(&error)) {
                    *readError = error.isEmpty() ? Failure(QStringLiteral("broken chunked reply")) : error;
                    return false;
                }
            }
            QByteArray sizeLine = m_buf.mid(m_pos, eol - m_pos);
            m_pos = eol + 2;
            // Drops chunk extensions: "1a;n=1" leaves "1a", which is hexadecimal for a chunk of 26
            // bytes.
            const qsizetype semi = sizeLine.indexOf(';');
            if (semi >= 0)
                sizeLine.truncate(semi);
            bool ok = false;
            qint64 left = sizeLine.trimmed().toLongLong(&ok, 16);
            if (!ok || left < 0) {
                *readError = Failure(QStringLiteral("broken chunked reply"));
                return false;
            }
            if (left == 0)
                return true; // trailers are not looked at
            if (!passExactly(left))
                return false;
            if (stopped)
                return true;
            // The two bytes may not have arrived with the chunk, so they are waited for before
            // m_pos steps over them.
            while (m_buf.size() - m_pos < 2) {
                if (!Fill(&error))
                    return endedEarly();
            }
            m_pos += 2; // the line end after the chunk
        }
    }
    const QByteArray lengthText = header("Content-Length");
    if (!lengthText.isEmpty()) {
        bool ok = false;
        // Fails on repeated headers too, since header() joins them into text such as "5, 5" that
        // is no number.
        qint64 left = lengthText.toLongLong(&ok);
        if (!ok || left < 0) {
            *readError = Failure(QStringLiteral("malformed Content-Length"));
            return false;
        }
        return passExactly(left);
    }
    for (;;) { // the body runs to the end of the connection
        const qint64 n = pass(-1, &stopped);
        if (stopped)
            return true;
        if (n == 0) {
            // Without a length the peer's close is the normal end, so only a time-out or a socket
            // error, which leaves a text in error, makes the body fail.
            if (!error.isEmpty()) {
                *readError = error;
                return false;
            }
            return true;
        }
    }
}
