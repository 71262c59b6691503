#include "filetools.h"

#include "fsutil.h"
#include "runlimits.h"
#include "zulog.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

FileRequest::FileRequest() = default;

FileRequest::FileRequest(FileRequest&& other) noexcept
    : request(std::move(other.request)), buffers(std::exchange(other.buffers, {})),
      files(std::exchange(other.files, {})) {}

FileRequest::~FileRequest() {
    request.body.clear();
    for (const auto& [p, size] : buffers)
        ::munmap(p, size);
    for (int fd : files)
        ::close(fd);
}

namespace {

QByteArray RandomBoundary() {
    QByteArray raw(30, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(raw.data()), 7);
    for (int i = 28; i < 30; ++i)
        raw[i] = char(QRandomGenerator::global()->bounded(256));
    return raw.toHex();
}

// Quoting inside a Content-Disposition value; line breaks must not start a header of their own.
QByteArray Quote(const QString& text) {
    QByteArray b = text.toUtf8();
    b.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + b + '"';
}

// A multipart/form-data body as a list of pieces: the framing of each part in memory of its own, the
// file contents where they were read, so nothing is copied again before it is written to the socket.
class FormBody {
public:
    FormBody() : m_boundary(RandomBoundary()) {}
    QByteArray boundary() const { return m_boundary; }
    void addField(const QString& name, const QString& value) {
        m_pieces << BodyPiece{Delimiter() + "Content-Disposition: form-data; name=" + Quote(name) + "\r\n\r\n" +
                              value.toUtf8()};
    }
    // The part's content is content, or when that is a file piece, the file.
    void addFile(const QString& name, const QString& fileName, const BodyPiece& content) {
        m_pieces << BodyPiece{Delimiter() + "Content-Disposition: form-data; name=" + Quote(name) +
                              "; filename=" + Quote(fileName) +
                              "\r\nContent-Type: application/octet-stream\r\n\r\n"};
        if (content.length() > 0)
            m_pieces << content;
    }
    QList<BodyPiece> finish() {
        m_pieces << BodyPiece{Delimiter(true)};
        return std::move(m_pieces);
    }

private:
    // The line end closing the part before (none for the first), then the boundary line.
    QByteArray Delimiter(bool last = false) {
        QByteArray d = m_started ? "\r\n--" : "--";
        m_started = true;
        return d + m_boundary + (last ? "--\r\n" : "\r\n");
    }
    QByteArray m_boundary;
    QList<BodyPiece> m_pieces;
    bool m_started = false;
};

// Files an upload keeps open until it is sent; any beyond are read into memory.
constexpr size_t kMaxOpenFiles = 256;

// A file's content for the request. A regular file stays open and goes to the socket straight from
// the page cache when it is sent; its size is taken now. Anything else (and files beyond
// kMaxOpenFiles) is read whole into memory the request keeps. The buffer is mapped with its pages
// populated at once, which costs far less than faulting them in one by one as a growing buffer does.
bool ReadFilePiece(const QString& path, FileRequest& owner, BodyPiece& piece, QString* error) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = fsutil::ErrnoText("open", path, errno);
        return false;
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && owner.files.size() < kMaxOpenFiles) {
        owner.files.push_back(fd);
        piece = BodyPiece{{}, fd, qint64(st.st_size)};
        return true;
    }
    QByteArray& data = piece.bytes;
    const size_t size = regular ? size_t(st.st_size) : 0;
    char* mapped = nullptr;
    if (size > 0) {
        void* p =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p != MAP_FAILED) {
            owner.buffers.emplace_back(p, size);
            mapped = static_cast<char*>(p);
        }
    }
    size_t filled = 0;
    char chunk[65536];
    for (;;) {
        // Into the mapped buffer while it has room, then (a file that grew meanwhile) onto data.
        const bool intoMapped = mapped && filled < size;
        const ssize_t n =
            intoMapped ? ::read(fd, mapped + filled, size - filled) : ::read(fd, chunk, sizeof chunk);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = fsutil::ErrnoText("read", path, errno);
            ::close(fd);
            return false;
        }
        if (intoMapped) {
            filled += size_t(n);
            continue;
        }
        if (mapped && data.isEmpty())
            data = QByteArray(mapped, qsizetype(filled)); // the whole file no longer fits the buffer
        data.append(chunk, n);
    }
    ::close(fd);
    if (mapped && data.isEmpty())
        data = QByteArray::fromRawData(mapped, qsizetype(filled));
    return true;
}

// Steps common to all three requests once the file parts are in: fields, closing, the request.
bool Finish(const QString& uri, const FormFields& params, FormBody& body, FileRequest& out, QString* error) {
    for (const auto& [name, value] : params)
        body.addField(name, value);
    HttpUrl url;
    if (!ParseHttpUrl(uri.toUtf8(), url, error))
        return false;
    out.request.url = uri.toUtf8();
    out.request.contentType = "multipart/form-data; boundary=" + body.boundary();
    out.request.body = body.finish();
    return true;
}

QByteArray CanonicalHeaderName(QByteArray name) {
    bool upper = true;
    for (char& c : name) {
        c = upper ? char(QChar::toUpper(uchar(c))) : char(QChar::toLower(uchar(c)));
        upper = c == '-';
    }
    return name;
}

mode_t FileMode() {
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return fsutil::Modes::File & ~mask;
    }();
    return mode;
}

QString DecodeEntryName(const QByteArray& raw) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString name = utf8(raw);
    if (!utf8.hasError())
        return name;
    // Archives made on Windows without the UTF-8 flag carry the names in the Chinese code page.
    QStringDecoder gb("GB18030");
    if (gb.isValid()) {
        QString decoded = gb(raw);
        if (!gb.hasError())
            return decoded;
    }
    return name;
}

QString ZipErrorText(int code) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return text;
}

// Writes one entry beside its final name and renames it into place, so a failure midway leaves an
// existing file of the same name as it was.
bool WriteEntry(zip_file_t* zf, const QString& path, QString* error) {
    QByteArray tmp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        *error = fsutil::ErrnoText("open", path, errno);
        return false;
    }
    ::fchmod(fd, FileMode());
    char buf[65536];
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            *error = QStringLiteral("read: ") + QString::fromUtf8(zip_file_strerror(zf));
            ok = false;
            break;
        }
        if (!fsutil::WriteAll(fd, buf, n)) {
            *error = fsutil::ErrnoText("write", path, errno);
            ok = false;
            break;
        }
    }
    if (::close(fd) != 0 && ok) {
        *error = fsutil::ErrnoText("write", path, errno);
        ok = false;
    }
    if (ok && ::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
        *error = fsutil::ErrnoText("rename", path, errno);
        ok = false;
    }
    if (!ok)
        ::unlink(tmp.constData());
    return ok;
}

// True when path exists and was changed after the entry's time: an edit made here and not yet on
// the service (or never sent) is not replaced by the service's older copy. Zip times are kept to
// two seconds, so a file must be newer by more than that.
bool LocalFileIsNewer(zip_t* za, zip_uint64_t index, const QString& path) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_MTIME))
        return false;
    struct stat local {};
    if (::stat(QFile::encodeName(path).constData(), &local) != 0 || !S_ISREG(local.st_mode))
        return false;
    return local.st_mtime > st.mtime + 2;
}

} // namespace

QString BaseName(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

bool FilesUploadRequestEx(const QString& uri, const FormFields& params, const QString& paramName,
                          const QString& path, FileRequest& out, QString* error) {
    FormBody body;
    for (const QString& piece : path.split(QLatin1Char(','))) {
        BodyPiece data;
        if (!ReadFilePiece(piece, out, data, error))
            return false;
        fsutil::WriteAll(STDOUT_FILENO, piece.toUtf8() + '\n');
        body.addFile(paramName, BaseName(piece), data);
    }
    return Finish(uri, params, body, out, error);
}

bool FilesDeleteFile(const QString& uri, const FormFields& params, FileRequest& out, QString* error) {
    FormBody body;
    return Finish(uri, params, body, out, error);
}

bool FilesDownDir(const QString& uri, const FormFields& params, FileRequest& out, QString* error) {
    FormBody body;
    return Finish(uri, params, body, out, error);
}

HttpExchange::HttpExchange(FileRequest request, int timeoutMs)
    : m_request(std::move(request)), m_client(m_request.request, timeoutMs) {}

HttpExchange::~HttpExchange() {
    Close();
}

bool HttpExchange::Send() {
    return m_client.Send();
}

QString HttpExchange::HeaderDump() const {
    QMap<QByteArray, QList<QByteArray>> fields;
    for (const auto& [name, value] : m_client.headers())
        fields[CanonicalHeaderName(name)] << value;
    QByteArray out = "map[";
    bool first = true;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (!first)
            out += ' ';
        first = false;
        out += it.key() + ":[" + it.value().join(' ') + "]";
    }
    return QString::fromUtf8(out + "]");
}

QByteArray HttpExchange::Header(const QByteArray& name) const {
    return m_client.header(name);
}

bool HttpExchange::ReadBody(const std::function<bool(const char*, qsizetype)>& sink, QString* readError) {
    return m_client.ReadBody(sink, readError);
}

QByteArray HttpExchange::ReadAll(QString* readError, qsizetype limit) {
    QByteArray all;
    bool cut = false;
    ReadBody(
        [&](const char* data, qsizetype size) {
            const qsizetype room = limit - all.size();
            all.append(data, std::min(size, room));
            cut = size > room;
            return !cut;
        },
        readError);
    if (cut && readError->isEmpty())
        *readError = QStringLiteral("%1: reply body longer than %2 bytes, the rest was not read")
                         .arg(QString::fromUtf8(m_request.request.url))
                         .arg(limit);
    return all;
}

namespace {

bool IsTokenChar(char c) {
    return c > 0x20 && c < 0x7f && !QByteArrayView("()<>@,;:\\\"/[]?=").contains(c);
}

QByteArray ConsumeToken(QByteArrayView& v) {
    qsizetype n = 0;
    while (n < v.size() && IsTokenChar(v[n]))
        ++n;
    const QByteArray token = v.first(n).toByteArray();
    v = v.sliced(n);
    return token;
}

void SkipBlanks(QByteArrayView& v) {
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
}

// A token or a quoted string; returns false when neither stands there.
bool ConsumeValue(QByteArrayView& v, QByteArray& value) {
    if (v.isEmpty() || v.front() != '"') {
        value = ConsumeToken(v);
        return !value.isEmpty();
    }
    value.clear();
    for (qsizetype i = 1; i < v.size(); ++i) {
        char c = v[i];
        if (c == '"') {
            v = v.sliced(i + 1);
            return true;
        }
        if (c == '\\' && i + 1 < v.size())
            c = v[++i];
        value += c;
    }
    return false;
}

} // namespace

bool ParseMediaType(const QByteArray& value, QString& mediaType, QMap<QString, QString>& params,
                    QString* error) {
    QByteArrayView v(value);
    SkipBlanks(v);
    QByteArray type = ConsumeToken(v);
    if (type.isEmpty()) {
        *error = QStringLiteral("mime: no media type");
        return false;
    }
    if (!v.isEmpty() && v.front() == '/') {
        v = v.sliced(1);
        const QByteArray sub = ConsumeToken(v);
        if (sub.isEmpty()) {
            *error = QStringLiteral("mime: expected token after slash");
            return false;
        }
        type += '/' + sub;
    }
    SkipBlanks(v);
    if (!v.isEmpty() && v.front() != ';') {
        *error = QStringLiteral("mime: unexpected content after media subtype");
        return false;
    }
    mediaType = QString::fromLatin1(type).toLower();
    QMap<QString, QString> extended; // RFC 5987 values such as filename*=UTF-8''...
    while (!v.isEmpty()) {
        v = v.sliced(1); // the ";"
        SkipBlanks(v);
        if (v.isEmpty())
            break; // a trailing ";" is allowed
        const QString key = QString::fromLatin1(ConsumeToken(v)).toLower();
        SkipBlanks(v);
        QByteArray raw;
        bool ok = !key.isEmpty() && !v.isEmpty() && v.front() == '=';
        if (ok) {
            v = v.sliced(1);
            SkipBlanks(v);
            ok = ConsumeValue(v, raw);
            SkipBlanks(v);
            ok = ok && (v.isEmpty() || v.front() == ';');
        }
        if (!ok) {
            *error = QStringLiteral("mime: invalid media parameter");
            return false;
        }
        QMap<QString, QString>& into = key.endsWith(QLatin1Char('*')) ? extended : params;
        const QString name = key.endsWith(QLatin1Char('*')) ? key.chopped(1) : key;
        if (into.contains(name)) {
            *error = QStringLiteral("mime: duplicate parameter name");
            return false;
        }
        if (&into == &extended) {
            const qsizetype q = raw.indexOf("''");
            const QByteArray charset = q > 0 ? raw.left(q).toLower() : QByteArray();
            const QByteArray text = QByteArray::fromPercentEncoding(q >= 0 ? raw.mid(q + 2) : raw);
            into[name] = charset == "iso-8859-1" ? QString::fromLatin1(text) : QString::fromUtf8(text);
        } else {
            into[name] = QString::fromUtf8(raw);
        }
    }
    for (auto it = extended.cbegin(); it != extended.cend(); ++it)
        params[it.key()] = it.value();
    return true;
}

QString getDir(const QString& path) {
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? QString() : path.left(cut);
}

QString CreateDistDir(const QString& Path) {
    QString error;
    if (!fsutil::MakePath(Path, fsutil::Modes::Folder, &error))
        zulog::Info(QStringLiteral("创建目录失败:Error:") + error);
    return Path;
}

bool IsUnsafeEntryName(const QString& name) {
    const QString n = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.isEmpty() || n.startsWith(QLatin1Char('/')))
        return true;
    if (n.size() >= 2 && n.at(1) == QLatin1Char(':') && n.at(0).isLetter() && n.at(0).unicode() < 128)
        return true;
    return n.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

UnpackResult DeCompress(const QString& zipFile, const QString& dest) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY, &code);
    if (!za) {
        const QString error = ZipErrorText(code);
        zulog::Error(QStringLiteral("打开ZIP文件%1出错:%2").arg(zipFile, error));
        return {false, {}, error};
    }
    UnpackResult result{true, {}, {}};
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count && result.ok; ++i) {
        const char* raw = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        const QString name = DecodeEntryName(raw ? QByteArray(raw) : QByteArray());
        if (runlimits::Over()) { // the entries left stay where they are on the service
            result = {false, name, runlimits::OverReason()};
            break;
        }
        if (IsUnsafeEntryName(name)) {
            zulog::Info(QStringLiteral("跳过条目:") + name);
            continue;
        }
        const QString path = dest + QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        QString error;
        if (path.endsWith(QLatin1Char('/'))) { // a folder entry
            if (!fsutil::MakePath(path, fsutil::Modes::Folder, &error))
                result = {false, name, error};
            continue;
        }
        if (LocalFileIsNewer(za, zip_uint64_t(i), path)) {
            zulog::Info(QStringLiteral("保留较新的本地文件:") + path);
            continue;
        }
        zip_file_t* zf = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!zf) {
            result = {false, name, QString::fromUtf8(zip_strerror(za))};
            continue;
        }
        if (!fsutil::MakePath(getDir(path), fsutil::Modes::Folder, &error) || !WriteEntry(zf, path, &error))
            result = {false, name, error};
        zip_fclose(zf);
    }
    zip_discard(za);
    return result;
}
