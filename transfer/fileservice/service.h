// The file service's three operations over HTTP, as Ferrylink sends them, on a FileStore.
#pragma once

#include "filestore.h"

#include <QString>
#include <functional>
#include <memory>

namespace httplib {
class Server;
}

namespace fileservice {

namespace paths {
inline constexpr char Upload[] = "/api/Filefrans/UploadMultipartFileYs";
inline constexpr char Delete[] = "/api/Filefrans/DeleteFile";
inline constexpr char Download[] = "/api/Filefrans/DownLoadDir";
} // namespace paths

// Upload bodies above this size are refused (413) before they are read.
inline constexpr qint64 kMaxUploadBytes = 256LL * 1024 * 1024;

class Service {
public:
    // log receives one line per request (from the server's threads, one call at a time).
    Service(const QString& root, std::function<void(const QString&)> log);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Binds the address; port 0 takes a free one. Returns the port, or -1 with *error.
    int Bind(const QString& host, int port, QString* error);
    // Serves until Stop(); false when serving ended for another reason.
    bool Run();
    void Stop();

private:
    FileStore m_store;
    std::function<void(const QString&)> m_log;
    std::unique_ptr<httplib::Server> m_server;
};

} // namespace fileservice
