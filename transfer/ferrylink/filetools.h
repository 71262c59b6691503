// Requests to the file service, folders and the unpacking of downloaded archives.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "httpclient.h"
#include "syncrecord.h"

using FormFields = QList<QPair<QString, QString>>;

// A POST request with its multipart/form-data body, built completely before it is sent.
struct FileRequest {
    HttpRequestData request; // the body as a list of pieces
    // Memory the in-memory file parts point into, and the open files of the others; released after
    // the body.
    std::vector<std::pair<void*, size_t>> buffers;
    std::vector<int> files;
    // The local files of an upload as they stood when they were read, in list order.
    QList<QPair<QString, LocalFileState>> sources;
    FileRequest();
    FileRequest(FileRequest&& other) noexcept;
    FileRequest& operator=(FileRequest&&) = delete;
    ~FileRequest();
};

// Each returns false with the error text when the request cannot be built; nothing is sent then.
// The upload adds one file part per piece of path split on "," (empty pieces included), then params.
bool FilesUploadRequestEx(const QString& uri, const FormFields& params, const QString& paramName,
                          const QString& path, FileRequest& out, QString* error);
bool FilesDeleteFile(const QString& uri, const FormFields& params, FileRequest& out, QString* error);
bool FilesDownDir(const QString& uri, const FormFields& params, FileRequest& out, QString* error);

// The last element of a path, after the last "/" or "\".
QString BaseName(const QString& path);

// One request and its reply. A request that goes timeoutMs without any data is given up.
class HttpExchange {
public:
    HttpExchange(FileRequest request, int timeoutMs);
    ~HttpExchange();
    // Sends and waits for the reply's header. False when sending failed (error() says why).
    bool Send();
    QString error() const { return m_client.error(); }
    int status() const { return m_client.status(); }
    // The header fields as "map[Name:[value] ...]", sorted by canonical name.
    QString HeaderDump() const;
    QByteArray Header(const QByteArray& name) const;
    // Reads the rest of the body, handing each piece to sink (false from sink stops reading).
    // Returns false with readError set when the reply broke off; what arrived was handed on.
    bool ReadBody(const std::function<bool(const char*, qsizetype)>& sink, QString* readError);
    // The body in memory, at most limit bytes: past that reading stops and readError says so (an
    // endless reply must not fill the memory).
    static constexpr qsizetype ReplyLimit = 1024 * 1024;
    QByteArray ReadAll(QString* readError, qsizetype limit = ReplyLimit);
    void Close() { m_client.Close(); }

private:
    FileRequest m_request; // keeps the memory of the body's file parts while it is sent
    HttpClient m_client;
};

// Parses a header value as a media type with parameters (parameter names in lower case).
// Returns false with the error text when it is malformed.
bool ParseMediaType(const QByteArray& value, QString& mediaType, QMap<QString, QString>& params,
                    QString* error);

// Text before the last "/".
QString getDir(const QString& path);
// Creates the folder and its missing parents; a failure is logged at INFO and the run goes on.
QString CreateDistDir(const QString& Path);

// True for entry names the unpacking refuses: absolute ("/", "\" or a drive letter), with a ".."
// element ("\" read as "/"), or holding a control character.
bool IsUnsafeEntryName(const QString& name);

// The bounds of one unpacking: what the entries to be written add up to must stay within maxBytes
// and leave reserveBytes free on the target's disk, or nothing is written.
struct UnpackLimits {
    qint64 maxBytes = 0;
    qint64 reserveBytes = 0;
};

struct UnpackFailure {
    QString entry; // as the archive names it
    QString error;
};

struct UnpackResult {
    bool opened = false;           // false: the archive could not be opened (DeCompress logged it)
    QString refused;               // why the archive was refused whole, before anything was written
    QList<UnpackFailure> failures; // entries that failed, in archive order; the others went on
    bool ok() const { return opened && refused.isEmpty() && failures.isEmpty(); }
};

// Unpacks the entries of zipFile to dest followed by the entry's name (dest ends with "/"). A file
// that exists below dest is replaced only while it is still what this room last had of the
// service's copy (known: the record as it stood before the download was asked for); the record
// beside dest is brought up to date with every file written.
UnpackResult DeCompress(const QString& zipFile, const QString& dest, const UnpackLimits& limits,
                        const SyncRecord& known);
