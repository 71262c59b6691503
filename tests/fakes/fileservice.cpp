#include "fileservice.h"

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <httplib.h>
#include <stdexcept>
#include <zip.h>

namespace sdtest {

namespace {
qint64 SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

QByteArray ServiceRequest::field(const QByteArray& name) const {
    for (const FormPart& p : parts)
        if (p.name == name)
            return p.content;
    return {};
}

QList<QByteArray> ServiceRequest::partNames() const {
    QList<QByteArray> names;
    for (const FormPart& p : parts)
        names << p.name;
    return names;
}

ServiceAnswer ServiceAnswer::Zip(const QByteArray& zip, const QByteArray& disposition) {
    ServiceAnswer a;
    a.body = zip;
    a.contentType = "application/zip";
    if (!disposition.isEmpty())
        a.headers << qMakePair(QByteArray("Content-Disposition"), disposition);
    return a;
}

FileService::FileService() : m_server(std::make_unique<httplib::Server>()) {
    m_server->set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
        std::lock_guard lock(m_mutex);
        m_headerTimes << SteadyNs();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_server->Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) {
        ServiceRequest r;
        r.method = QByteArray::fromStdString(req.method);
        r.path = QByteArray::fromStdString(req.path);
        r.contentType = QByteArray::fromStdString(req.get_header_value("Content-Type"));
        if (req.is_multipart_form_data()) {
            reader(
                [&](const httplib::MultipartFormData& f) {
                    r.parts.append({QByteArray::fromStdString(f.name),
                                    QByteArray::fromStdString(f.filename),
                                    QByteArray::fromStdString(f.content_type),
                                    {}});
                    return true;
                },
                [&](const char* data, size_t n) {
                    r.parts.last().content.append(data, qsizetype(n));
                    return true;
                });
        } else {
            reader([&](const char* data, size_t n) {
                r.body.append(data, qsizetype(n));
                return true;
            });
        }
        ServiceAnswer answer;
        {
            std::unique_lock lock(m_mutex);
            m_arrivals.append({m_headerTimes.isEmpty() ? 0 : m_headerTimes.takeFirst(), SteadyNs()});
            m_requests << r;
            answer = m_answers.value(r.path);
            if (answer.delayMs > 0)
                m_stopped.wait_for(lock, std::chrono::milliseconds(answer.delayMs),
                                   [this] { return m_stopping; });
        }
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers)
            res.set_header(name.toStdString(), value.toStdString());
        res.set_content(answer.body.toStdString(), answer.contentType.toStdString());
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("fake file service: no free port");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() only reaches a server that is already running.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FileService::~FileService() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopped.notify_all();
    m_server->stop();
    m_thread.join();
}

QString FileService::address() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

void FileService::setAnswer(const QByteArray& path, const ServiceAnswer& answer) {
    std::lock_guard lock(m_mutex);
    m_answers[path] = answer;
}

QList<ServiceRequest> FileService::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

QList<QPair<qint64, qint64>> FileService::arrivals() const {
    std::lock_guard lock(m_mutex);
    return m_arrivals;
}

void FileService::clear() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
    m_arrivals.clear();
    m_headerTimes.clear();
}

QByteArray MakeZip(const QList<ZipEntry>& entries) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("made.zip"));
    int error = 0;
    zip_t* za = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        throw std::runtime_error("MakeZip: cannot create the archive");
    for (const ZipEntry& e : entries) {
        if (e.name.endsWith('/')) {
            zip_dir_add(za, e.name.constData(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // zip_close reads the data, so each source keeps its own copy.
        void* copy = std::malloc(size_t(std::max<qsizetype>(e.data.size(), 1)));
        std::memcpy(copy, e.data.constData(), size_t(e.data.size()));
        zip_source_t* src = zip_source_buffer(za, copy, zip_uint64_t(e.data.size()), 1);
        if (zip_file_add(za, e.name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(src);
            throw std::runtime_error("MakeZip: cannot add an entry");
        }
    }
    if (zip_close(za) != 0)
        throw std::runtime_error("MakeZip: cannot write the archive");
    QFile f(dir.filePath("made.zip"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace sdtest
