#include "fileservice.h"

#include "transfer/fileservice/zipwriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <httplib.h>
#include <memory>
#include <stdexcept>

namespace sdtest {

namespace {
qint64 SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

QByteArray ServiceRequest::field(const QByteArray& name) const {
    return fileservice::FormField(parts, name);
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
        fileservice::ReadBody(req, reader, &r.parts, &r.body);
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
        if (answer.pieceBytes <= 0 && !answer.endless) {
            res.set_content(answer.body.toStdString(), answer.contentType.toStdString());
            return;
        }
        // Sent chunked, piece by piece, from the handler's own copy of the body.
        const QByteArray body = answer.body.isEmpty() ? QByteArray("x") : answer.body;
        const qsizetype piece = answer.pieceBytes > 0 ? answer.pieceBytes : body.size();
        auto sent = std::make_shared<qint64>(0);
        res.set_chunked_content_provider(
            answer.contentType.toStdString(),
            [this, body, piece, sent, answer](size_t, httplib::DataSink& sink) {
                if (!answer.endless && *sent >= body.size()) {
                    sink.done();
                    return true;
                }
                if (*sent > 0 && answer.pieceGapMs > 0) {
                    std::unique_lock lock(m_mutex);
                    if (m_stopped.wait_for(lock, std::chrono::milliseconds(answer.pieceGapMs),
                                           [this] { return m_stopping; }))
                        return false;
                }
                {
                    std::lock_guard lock(m_mutex);
                    if (m_stopping)
                        return false;
                }
                QByteArray out;
                while (out.size() < piece) {
                    const qsizetype at = *sent % body.size();
                    qsizetype n = std::min(piece - out.size(), body.size() - at);
                    if (!answer.endless)
                        n = std::min<qsizetype>(n, body.size() - *sent);
                    if (n <= 0)
                        break;
                    out.append(body.constData() + at, n);
                    *sent += n;
                }
                return sink.write(out.constData(), size_t(out.size()));
            });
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
    QList<fileservice::ZipItem> items;
    for (const ZipEntry& e : entries)
        items.append({e.name, e.data, {}});
    QString error;
    if (!fileservice::WriteZip(dir.filePath("made.zip"), items, &error))
        throw std::runtime_error("MakeZip: " + error.toStdString());
    QFile f(dir.filePath("made.zip"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace sdtest
