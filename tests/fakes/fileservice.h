// A fake central file service on 127.0.0.1 (a free port): records every request and answers as the
// test asks, per address path.
#pragma once

#include "transfer/fileservice/formdata.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

namespace sdtest {

// One part of a multipart/form-data body, read as the stand-in service reads it.
using FormPart = fileservice::FormPart;

struct ServiceRequest {
    QByteArray method;
    QByteArray path;
    QByteArray contentType; // the request's Content-Type header as sent
    QList<FormPart> parts;  // in the order they were sent
    QByteArray body;        // the raw body when it was not multipart
    // The content of the first part named name (empty when there is none).
    QByteArray field(const QByteArray& name) const;
    QList<QByteArray> partNames() const;
};

struct ServiceAnswer {
    int status = 200;
    QByteArray body = "ok";
    QByteArray contentType = "text/plain";
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0; // wait this long before answering
    // The body goes out in pieces of pieceBytes (0: at once), one every pieceGapMs; an endless body
    // repeats itself until the client goes or the service stops.
    int pieceBytes = 0;
    int pieceGapMs = 0;
    bool endless = false;
    // A zip archive as the service sends a folder.
    static ServiceAnswer Zip(const QByteArray& zip,
                             const QByteArray& disposition = "attachment; filename=\"folder.zip\"");
};

class FileService {
public:
    FileService();
    ~FileService();
    FileService(const FileService&) = delete;
    FileService& operator=(const FileService&) = delete;

    // The base address with its trailing "/", as apiAddress takes it.
    QString address() const;
    int port() const { return m_port; }
    // The answer for one path (such as "/api/Filefrans/DownLoadDir"); other paths get 200 "ok".
    void setAnswer(const QByteArray& path, const ServiceAnswer& answer);
    QList<ServiceRequest> requests() const;
    // Steady-clock nanoseconds at which each request's header had arrived, and its body.
    QList<QPair<qint64, qint64>> arrivals() const;
    void clear();

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    QMap<QByteArray, ServiceAnswer> m_answers;
    QList<ServiceRequest> m_requests;
    QList<QPair<qint64, qint64>> m_arrivals;
    QList<qint64> m_headerTimes;
};

// A zip archive in memory. A name ending in "/" is a folder entry; names are stored as given.
struct ZipEntry {
    QByteArray name;
    QByteArray data;
    bool deflate = false; // stored unless set
    qint64 mtime = 0;     // the entry's time (seconds since the epoch); 0: now
    qint64 zeros = 0;     // when set, the content is this many zero bytes, deflated (data and deflate unused)
};
QByteArray MakeZip(const QList<ZipEntry>& entries);

} // namespace sdtest
