// The tool's HTTP/1.1 client: one request per run on a blocking socket, every wait bounded by poll.
// The request goes out in large writes straight from the pieces of its body, the reply is read as it
// arrives. Redirects are followed and a proxy is taken from the environment (http_proxy, https_proxy,
// no_proxy).
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

struct HttpUrl {
    QByteArray scheme; // "http" or "https"
    QByteArray host;   // without brackets for an IPv6 literal
    int port = 0;
    QByteArray target; // path and query, at least "/"
    QByteArray userInfo;
    QByteArray hostHeader() const; // host, and the port when it is not the scheme's own
};

// Parses an absolute http or https address; false with the error text otherwise.
bool ParseHttpUrl(const QByteArray& text, HttpUrl& url, QString* error);
// The address of location read against base (a redirect).
bool ResolveHttpUrl(const HttpUrl& base, const QByteArray& location, HttpUrl& url, QString* error);

// The head of a reply (the status line and the header lines, without the empty line that ends
// them): its status and its fields in the order received. False with the error text when it is
// malformed.
bool ParseReplyHead(const QByteArray& head, int* status, QList<QPair<QByteArray, QByteArray>>* headers,
                    QString* error);

// The proxy for a request to url from the environment, or false for a direct connection.
bool ProxyFor(const HttpUrl& url, HttpUrl& proxy);

// A piece of a request body: bytes in memory, or the first size bytes of an open regular file, which
// go from the page cache to the socket without passing through this process (the file stays owned,
// and is closed, by whoever built the request).
struct BodyPiece {
    QByteArray bytes;
    int fd = -1;
    qint64 size = 0;
    qint64 length() const { return fd >= 0 ? size : bytes.size(); }
};

struct HttpRequestData {
    QByteArray url;
    QByteArray contentType;
    QList<BodyPiece> body; // written one after another
};

class HttpTransport;

class HttpClient {
public:
    // A wait for the peer that lasts timeoutMs without any progress gives the request up.
    HttpClient(HttpRequestData request, int timeoutMs);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends the request and reads the reply's header, following redirects. False with error() set
    // when no reply arrived.
    bool Send();
    QString error() const { return m_error; }
    int status() const { return m_status; }
    // The reply's header fields in the order received.
    const QList<QPair<QByteArray, QByteArray>>& headers() const { return m_headers; }
    // The fields of that name (case-insensitive) joined by ", "; empty when there is none.
    QByteArray header(const QByteArray& name) const;
    // Reads the body, handing each piece to sink (false from sink stops reading). False with
    // readError set when the reply broke off; what arrived was handed on.
    bool ReadBody(const std::function<bool(const char*, qsizetype)>& sink, QString* readError);
    void Close();

private:
    bool SendOnce(const HttpUrl& url, bool withBody);
    bool ReadHeader();
    bool Fill(QString* error); // more bytes into m_buf; false at the end or on an error
    QString Failure(const QString& text) const;
    QString TimeoutText(const char* phase) const;

    HttpRequestData m_request;
    int m_timeoutMs;
    HttpUrl m_url;
    std::unique_ptr<HttpTransport> m_transport;
    int m_status = 0;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QByteArray m_buf; // received and not yet consumed
    qsizetype m_pos = 0;
    QString m_error;
};
