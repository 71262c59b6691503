/*
 * Runs an HTTP server on a thread of its own that records what clients post and answers each path
 * as set, and builds the zip archives such answers carry. A request first passes the pre-routing
 * hook, which notes the time, then the POST handler, which reads the body, records it and replies
 * whole or in pieces. Handlers and the test's calls share the records under one mutex, and waiting
 * on m_stopped lets the destructor cut delays short.
 */
#include "fileservice.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <httplib.h>
#include <memory>
#include <stdexcept>
#include <zip.h>
#include <zlib.h>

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

// An empty disposition leaves the header out altogether, for trying an archive that comes without
// a file name.
ServiceAnswer ServiceAnswer::Zip(const QByteArray& zip, const QByteArray& disposition) {
    ServiceAnswer a;
    a.body = zip;
    a.contentType = "application/zip";
    if (!disposition.isEmpty())
        a.headers << qMakePair(QByteArray("Content-Disposition"), disposition);
    return a;
}

FileService::FileService() : m_server(std::make_unique<httplib::Server>()) {
    // Runs before the body is read, so the time noted is that of the header. Unhandled lets the
    // request go on to its normal route.
    m_server->set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
        std::lock_guard lock(m_mutex);
        m_headerTimes << SteadyNs();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The form with a content reader gets the body still unread, so the time noted after ReadBody
    // is that of the body's end.
    m_server->Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) {
        ServiceRequest r;
        r.method = QByteArray::fromStdString(req.method);
        r.path = QByteArray::fromStdString(req.path);
        r.contentType = QByteArray::fromStdString(req.get_header_value("Content-Type"));
        fileservice::ReadBody(req, reader, &r.parts, &r.body);
        ServiceAnswer answer;
        {
            // A unique_lock, because wait_for gives the mutex up during the delay; other requests
            // and the test's calls go on meanwhile. The request is recorded before the delay, so a
            // test can see it while its answer is still held back.
            std::unique_lock lock(m_mutex);
            // The header time is 0 when clear() has run between the header and the end of the
            // body.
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
        // Without a piece size, which only an endless answer can lack here, each piece is one
        // whole body. The one-byte substitute for an empty body keeps the modulo below from
        // dividing by zero.
        const qsizetype piece = answer.pieceBytes > 0 ? answer.pieceBytes : body.size();
        // The provider is called again for each piece, after this handler has returned, so the
        // count lives on the heap.
        auto sent = std::make_shared<qint64>(0);
        res.set_chunked_content_provider(
            answer.contentType.toStdString(),
            [this, body, piece, sent, answer](size_t, httplib::DataSink& sink) {
                if (!answer.endless && *sent >= body.size()) {
                    sink.done();
                    return true;
                }
                // The first piece goes out without a gap. wait_for gives true only when the
                // service is stopping; a gap that simply runs out gives false and the next piece
                // follows.
                if (*sent > 0 && answer.pieceGapMs > 0) {
                    std::unique_lock lock(m_mutex);
                    if (m_stopped.wait_for(lock, std::chrono::milliseconds(answer.pieceGapMs),
                                           [this] { return m_stopping; }))
                        return false;
                }
                {
                    // Covers answers without a gap too: false ends the reply midway, so an endless
                    // body does not outlive the service.
                    std::lock_guard lock(m_mutex);
                    if (m_stopping)
                        return false;
                }
                QByteArray out;
                // With a 5-byte body and pieces of 3, the first call sends bytes 0 to 2 and the
                // second bytes 3 and 4, then breaks as nothing is left. An endless answer wraps
                // instead: the second piece is bytes 3, 4 and 0.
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
    // Bound before the thread starts, so the port is known when the constructor returns, and a
    // failure throws while there is no thread to join.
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
        // Set under the mutex, so a handler about to wait cannot miss the notification. The
        // handlers must be woken before the join, which would otherwise last until their delays
        // ran out.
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
    // Copied under the lock, so the caller can walk the list while handlers append to theirs.
    return m_requests;
}

QList<QPair<qint64, qint64>> FileService::arrivals() const {
    std::lock_guard lock(m_mutex);
    return m_arrivals;
}

// Only the records go; the answers set for the paths stay in force.
void FileService::clear() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
    m_arrivals.clear();
    m_headerTimes.clear();
}

namespace {

// A source of n zero bytes, already deflated, that never holds them all: one block of a mebibyte of
// zeros after a full flush is the same every time, so the stream is that block repeated, and an
// archive of a gigabyte's entry takes milliseconds to make.
struct ZeroSource {
    qint64 size = 0;
    QByteArray stream; // the whole raw deflate stream
    // Taken over the inflated zeros, not over the stream, as a zip entry wants it.
    quint32 crc = 0;
    qint64 offset = 0;
};

// The caller owns the result until libzip's free command deletes it. For 2.5 MiB the ready block
// is appended twice, then 524288 zeros are deflated for the rest.
ZeroSource* MakeZeroSource(qint64 size) {
    auto* z = new ZeroSource;
    z->size = size;
    const qint64 block = 1 << 20;
    const QByteArray zeros(block, '\0');
    z_stream zs{};
    // Negative window bits give raw deflate, without zlib's header and trailer, which is what a
    // zip entry holds.
    deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    auto deflated = [&](const QByteArray& in, int flush) {
        // Room for the worst case plus a margin for the flush, so one deflate call takes the whole
        // input; the unused end is cut off below.
        QByteArray out(int(deflateBound(&zs, uLong(in.size())) + 64), '\0');
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        zs.avail_in = uInt(in.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = uInt(out.size());
        deflate(&zs, flush);
        out.truncate(out.size() - int(zs.avail_out));
        return out;
    };
    // A full flush ends on a byte boundary and forgets the history, so this output can be repeated
    // freely and still be followed by whatever the deflater makes next.
    const QByteArray full = deflated(zeros, Z_FULL_FLUSH);
    const uLong blockCrc =
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(zeros.constData()), uInt(block));
    uLong crc = crc32(0, nullptr, 0);
    for (qint64 done = 0; done < size; done += block) {
        const qint64 n = std::min(block, size - done);
        if (n == block) {
            z->stream += full;
            // Works out the checksum of the joined data from the two checksums and the second
            // length, without passing over the zeros again.
            crc = crc32_combine(crc, blockCrc, z_off_t(block));
        } else {
            z->stream += deflated(QByteArray(int(n), '\0'), Z_FULL_FLUSH);
            crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.constData()), uInt(n));
        }
    }
    // Writes the final block; without it an unpacker would take the stream as cut short.
    z->stream += deflated({}, Z_FINISH);
    deflateEnd(&zs);
    z->crc = quint32(crc);
    return z;
}

// libzip drives the source through these commands. Opening rewinds it, so it can be read more than
// once, and a read at the end returns 0, which means no more data.
zip_int64_t ZeroCallback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* z = static_cast<ZeroSource*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        z->offset = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const zip_uint64_t n = std::min<zip_uint64_t>(len, zip_uint64_t(z->stream.size() - z->offset));
        std::memcpy(data, z->stream.constData() + z->offset, n);
        z->offset += qint64(n);
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    // Reporting the method as deflate, with both sizes and the checksum, tells libzip that the
    // data is compressed already and can be copied as it is.
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = zip_uint64_t(z->size);
        st->comp_size = zip_uint64_t(z->stream.size());
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = z->crc;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return 2 * sizeof(int);
    case ZIP_SOURCE_FREE:
        delete z;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

} // namespace

QByteArray MakeZip(const QList<ZipEntry>& entries) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("made.zip"));
    // libzip leaves no file for an archive without entries, so an empty one is made by hand: the
    // bare 22-byte end record, 4 bytes of signature and 18 zeros.
    if (entries.isEmpty())
        return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    int code = 0;
    zip_t* za = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        throw std::runtime_error("MakeZip: cannot create the archive");
    // The error text is taken before zip_discard, which frees the archive it comes from. It always
    // throws, so the code after a call to it does not run.
    auto fail = [&](const QByteArray& what) {
        const std::string text = "MakeZip: " + what.toStdString() + ": " + zip_strerror(za);
        zip_discard(za);
        throw std::runtime_error(text);
    };
    for (const ZipEntry& e : entries) {
        if (e.name.endsWith('/')) {
            if (zip_dir_add(za, e.name.constData(), ZIP_FL_ENC_UTF_8) < 0)
                fail(e.name);
            continue;
        }
        zip_source_t* src = nullptr;
        if (e.zeros > 0) {
            src = zip_source_function(za, ZeroCallback, MakeZeroSource(e.zeros));
        } else {
            // The source owns its copy: zip_close reads the data long after this loop.
            void* copy = std::malloc(size_t(std::max<qsizetype>(e.data.size(), 1)));
            std::memcpy(copy, e.data.constData(), size_t(e.data.size()));
            // The last argument hands the copy to libzip, which releases it with free; hence
            // malloc and not new.
            src = zip_source_buffer(za, copy, zip_uint64_t(e.data.size()), 1);
        }
        if (!src)
            fail(e.name);
        const zip_int64_t index =
            zip_file_add(za, e.name.constData(), src, ZIP_FL_ENC_GUESS | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // The archive takes over a source only when the add succeeds.
            zip_source_free(src);
            fail(e.name);
        }
        if (e.zeros == 0) // zeros come deflated already
            zip_set_file_compression(za, zip_uint64_t(index), e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     e.deflate ? 9 : 0);
        zip_file_set_mtime(za, zip_uint64_t(index), time_t(e.mtime > 0 ? e.mtime : std::time(nullptr)), 0);
    }
    // The entries are read, compressed and written only now. A failed close leaves the archive
    // open, so fail can still ask for its error and discard it.
    if (zip_close(za) != 0)
        fail("zip");
    // Read into memory before dir goes out of scope and removes the folder with the file.
    QFile f(dir.filePath("made.zip"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace sdtest
