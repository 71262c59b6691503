#include "service.h"

#include "formdata.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <httplib.h>

namespace fileservice {

namespace {

// The text of the request being answered on this thread, for its log line. The logger runs on the
// handler's thread right after the answer is sent.
thread_local QString t_message;

// The body is one line: a name or folder the client sent comes back with its control characters
// escaped, as in the log, so the client's log line of the reply stays one line too.
void Answer(httplib::Response& res, const StoreResult& r) {
    t_message = r.message;
    res.status = r.status;
    res.set_content(FileStore::LogText(r.message).toStdString(), "text/plain; charset=utf-8");
}

// The form of a request, or a 400 answer when the body is no form or did not arrive whole.
bool ReadForm(const httplib::Request& req, const httplib::ContentReader& reader, httplib::Response& res,
              QList<FormPart>* parts) {
    QByteArray raw;
    if (!ReadBody(req, reader, parts, &raw)) {
        Answer(res, {400, QStringLiteral("请求不完整")});
        return false;
    }
    if (!req.is_multipart_form_data()) {
        Answer(res, {400, QStringLiteral("请求应为 multipart/form-data")});
        return false;
    }
    return true;
}

QString Field(const QList<FormPart>& parts, const char* name) {
    return QString::fromUtf8(FormField(parts, name));
}

} // namespace

Service::Service(const QString& root, std::function<void(const QString&)> log)
    : m_store(root), m_log(std::move(log)), m_server(std::make_unique<httplib::Server>()) {
    httplib::Server& s = *m_server;
    s.set_payload_max_length(size_t(kMaxUploadBytes));

    s.Post(paths::Upload,
           [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
               QList<FormPart> parts;
               if (!ReadForm(req, reader, res, &parts))
                   return;
               QList<UploadedFile> files;
               for (const FormPart& p : parts)
                   if (p.name == "files") {
                       QString name;
                       if (!FileStore::DecodeFileName(p.fileName, &name)) {
                           Answer(res, {400, QStringLiteral("文件名不是 UTF-8 编码: ") +
                                                 QString::fromLatin1(p.fileName.toPercentEncoding())});
                           return;
                       }
                       files.append({name, p.content});
                   }
               Answer(res, m_store.Upload(Field(parts, "subPath"), files));
           });

    s.Post(paths::Delete,
           [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
               QList<FormPart> parts;
               if (!ReadForm(req, reader, res, &parts))
                   return;
               Answer(res, m_store.Delete(Field(parts, "subPath"), Field(parts, "fileName")));
           });

    s.Post(paths::Download, [this](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& reader) {
        QList<FormPart> parts;
        if (!ReadForm(req, reader, res, &parts))
            return;
        auto tmp = std::make_shared<QTemporaryDir>();
        if (!tmp->isValid()) {
            Answer(res, {500, QStringLiteral("无法创建临时目录: ") + tmp->errorString()});
            return;
        }
        QString zipName;
        const QString archive = tmp->filePath(QStringLiteral("folder.zip"));
        const StoreResult r = m_store.Download(Field(parts, "subPath"), archive, &zipName);
        if (r.status != 200) {
            Answer(res, r);
            return;
        }
        auto file = std::make_shared<QFile>(archive);
        if (!file->open(QIODevice::ReadOnly)) {
            Answer(res, {500, QStringLiteral("无法读取压缩包: ") + file->errorString()});
            return;
        }
        t_message = r.message;
        res.status = 200;
        res.set_header("Content-Disposition", "attachment; filename=\"" + zipName.toStdString() + "\"");
        // The archive is sent from its file as the client takes it; it goes with its folder.
        res.set_content_provider(
            size_t(file->size()), "application/zip",
            [file](size_t offset, size_t length, httplib::DataSink& sink) {
                if (!file->seek(qint64(offset)))
                    return false;
                const QByteArray chunk = file->read(qint64(qMin<size_t>(length, 256 * 1024)));
                if (chunk.isEmpty())
                    return false;
                return sink.write(chunk.constData(), size_t(chunk.size()));
            },
            [file, tmp](bool) { file->close(); });
    });

    s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        const QString message = std::exchange(t_message, QString());
        // What a client sent (a folder, a file name) never ends the line or makes one of its own.
        m_log(FileStore::LogText(
            QStringLiteral("%1 %2 %3 %4 %5 %6")
                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                     QString::fromStdString(req.remote_addr), QString::fromStdString(req.method),
                     QString::fromStdString(req.path))
                .arg(res.status)
                .arg(message)));
    });
}

Service::~Service() = default;

int Service::Bind(const QString& host, int port, QString* error) {
    const std::string h = host.toStdString();
    const int bound =
        port == 0 ? m_server->bind_to_any_port(h) : (m_server->bind_to_port(h, port) ? port : -1);
    if (bound <= 0) {
        *error = QStringLiteral("cannot listen on %1:%2").arg(host).arg(port);
        return -1;
    }
    return bound;
}

bool Service::Run() {
    return m_server->listen_after_bind();
}

void Service::Stop() {
    m_server->stop();
}

} // namespace fileservice
