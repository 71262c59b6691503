#include "filetools.h"

#include "fsutil.h"
#include "runlimits.h"
#include "syncrecord.h"
#include "transfer/common/formname.h"
#include "zulog.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

FileRequest::FileRequest() = default;

FileRequest::FileRequest(FileRequest&& other) noexcept
    : request(std::move(other.request)), buffers(std::exchange(other.buffers, {})),
      files(std::exchange(other.files, {})), sources(std::move(other.sources)) {}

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
    return '"' + formname::Encode(text) + '"';
}

// A multipart/form-data body as a list of pieces: the framing of each part in memory of its own, the
// file contents where they were read, so nothing is copied again before it is written to the socket.
class FormBody {
public:
    FormBody() : m_boundary(RandomBoundary()) {}
    QByteArray boundary() const { return m_boundary; }
    void addField(const QString& name, const QString& value) {
        m_pieces << BodyPiece{Delimiter() + "Content-Disposition: form-data; name=" + Quote(name) +
                              "\r\n\r\n" + value.toUtf8()};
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
    if (regular)
        owner.sources.append({path, StateOfStat(st)});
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

// A still or a recording barely shrinks in an archive; an entry that claims to grow past this many
// times its stored size, once it is larger than kRatioFloor, is no picture and no recording.
// The same bound holds for all the archive would write together, so that many entries each below
// the floor cannot add up to a bomb.
constexpr qint64 kMaxRatio = 100;
constexpr qint64 kRatioFloor = 1024 * 1024;
// An examination folder holds some hundred files; the unpacking time grows with the entries.
constexpr zip_int64_t kMaxEntries = 10000;

QString Bytes(qint64 n) {
    return QStringLiteral("%1 字节").arg(n);
}
// The CRC-32 of a file's content (as a zip entry carries it); nothing when it cannot be read.
std::optional<quint32> FileCrc(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    uLong crc = ::crc32(0, nullptr, 0);
    char buf[65536];
    qint64 n = 0;
    while ((n = file.read(buf, sizeof buf)) > 0)
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(buf), uInt(n));
    if (n < 0)
        return std::nullopt;
    return quint32(crc);
}

bool HoldsCopy(const QString& path, const LocalFileState& local, const ServiceCopy& copy) {
    if (local.size != copy.size)
        return false;
    const std::optional<quint32> crc = FileCrc(path);
    return crc && *crc == copy.crc;
}

// Writes one entry beside its final name (under a short name of its own, so a name as long as the
// folder allows still has room) and renames it into place, so a failure midway leaves an existing
// file of the same name as it was and no part behind. More data than the entry declared stops the
// writing. The rename happens only while the file under the name is still as it was when the entry
// was planned (before, or missing); otherwise *replaced stays false and the local file stays.
bool WriteEntry(zip_file_t* zf, const QString& path, qint64 declared,
                const std::optional<LocalFileState>& before, bool* replaced, QString* error) {
    *replaced = false;
    QByteArray tmp = QFile::encodeName(getDir(path)) + "/.ferrylink-XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        *error = fsutil::ErrnoText("open", path, errno);
        return false;
    }
    ::fchmod(fd, FileMode());
    char buf[65536];
    qint64 written = 0;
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
        written += n;
        if (written > declared) {
            *error = QStringLiteral("解压出的数据超过条目声明的 %1, 已停止").arg(Bytes(declared));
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
    if (ok && StateOfFile(path) == before) {
        if (::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
            *error = fsutil::ErrnoText("rename", path, errno);
            ok = false;
        } else {
            *replaced = true;
        }
    }
    if (!*replaced)
        ::unlink(tmp.constData());
    return ok;
}

// What the unpacking does with one entry. A local file stays either because it changed here since
// this room last had the service's copy (KeepChanged) or because this room never had it from the
// service (KeepForeign); no clocks are compared.
enum class Plan { Skip, Folder, Write, KeepChanged, KeepForeign, Same, Unchanged, Fail };

struct PlannedEntry {
    zip_uint64_t index = 0;
    QString name; // as the archive names it
    QString path; // below dest
    Plan plan = Plan::Skip;
    qint64 size = 0;
    std::optional<ServiceCopy> copy;
    std::optional<LocalFileState> before; // the local file when the entry was planned
    QString error;                        // for Fail
};

// The rule for an entry whose file exists here: it is replaced only while it still holds what this
// room last had of the service's copy (unchanged since, or with that content); one that holds the
// archive's content already is only noted; any other (an edit made here and not yet on the
// service, or a file of unknown origin) stays.
Plan PlanExisting(const QString& path, const LocalFileState& local, const ServiceCopy* copy,
                  const SyncedFile* known) {
    if (known && known->local == local) {
        if (copy && known->service && *known->service == *copy)
            return Plan::Unchanged;
        return Plan::Write;
    }
    if (copy && HoldsCopy(path, local, *copy))
        return Plan::Same;
    if (known && known->service && HoldsCopy(path, local, *known->service))
        return Plan::Write;
    return known ? Plan::KeepChanged : Plan::KeepForeign;
}

void LogKept(Plan why, const QString& path) {
    zulog::Info((why == Plan::KeepChanged
                     ? QStringLiteral("保留本机改动过的文件(上次同步后在本机改过):")
                     : QStringLiteral("保留本机已有的文件(本机没有从文件服务取得过它):")) +
                formname::Visible(path));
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
    if (n.isEmpty() || n.startsWith(QLatin1Char('/')) || formname::HasControl(n))
        return true;
    if (n.size() >= 2 && n.at(1) == QLatin1Char(':') && n.at(0).isLetter() && n.at(0).unicode() < 128)
        return true;
    return n.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

UnpackResult DeCompress(const QString& zipFile, const QString& dest, const UnpackLimits& limits,
                        const SyncRecord& known) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY, &code);
    if (!za) {
        const QString error = ZipErrorText(code);
        zulog::Error(QStringLiteral("打开ZIP文件%1出错:%2").arg(zipFile, error));
        return {};
    }
    UnpackResult result;
    result.opened = true;

    // First what each entry would do, so that the archive is judged whole before anything is
    // written: what it would add to the disk must fit.
    QList<PlannedEntry> plan;
    qint64 toWrite = 0, storedToWrite = 0;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count > kMaxEntries) {
        result.refused = QStringLiteral("压缩包有 %1 个条目, 超过上限 %2 个").arg(count).arg(kMaxEntries);
        zip_discard(za);
        return result;
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        PlannedEntry e;
        e.index = zip_uint64_t(i);
        const char* raw = zip_get_name(za, e.index, ZIP_FL_ENC_RAW);
        e.name = DecodeEntryName(raw ? QByteArray(raw) : QByteArray());
        if (IsUnsafeEntryName(e.name)) {
            // Names the service refuses too: one that leaves the folder, or holds a control
            // character (a line break, an escape) that no file of an examination carries.
            zulog::Info(QStringLiteral("跳过条目:") + formname::Visible(e.name));
            plan << e;
            continue;
        }
        const QString rel = QString(e.name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        e.path = dest + rel;
        if (e.path.endsWith(QLatin1Char('/'))) {
            e.plan = Plan::Folder;
            plan << e;
            continue;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, e.index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            e.plan = Plan::Fail;
            e.error = QString::fromUtf8(zip_strerror(za));
            plan << e;
            continue;
        }
        e.size = qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(std::numeric_limits<qint64>::max())));
        if ((st.valid & ZIP_STAT_CRC) && (st.valid & ZIP_STAT_MTIME))
            e.copy = ServiceCopy{e.size, st.crc, qint64(st.mtime)};
        const qint64 stored = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : e.size;
        e.before = StateOfFile(e.path);
        e.plan = e.before ? PlanExisting(e.path, *e.before, e.copy ? &*e.copy : nullptr, known.Find(rel))
                          : Plan::Write;
        if (e.plan == Plan::Write && e.size > kRatioFloor && e.size / kMaxRatio > stored) {
            e.plan = Plan::Fail;
            e.error = QStringLiteral("压缩比超过 %1:1 (%2 压缩为 %3), 不是图像或录像, 已停止")
                          .arg(kMaxRatio)
                          .arg(Bytes(e.size), Bytes(stored));
        }
        if (e.plan == Plan::Write) {
            toWrite = e.size > std::numeric_limits<qint64>::max() - toWrite
                          ? std::numeric_limits<qint64>::max()
                          : toWrite + e.size;
            storedToWrite += std::max<qint64>(stored, 0);
        }
        plan << e;
    }
    const qint64 free = fsutil::FreeBytes(dest);
    if (toWrite > kRatioFloor && toWrite / kMaxRatio > storedToWrite)
        result.refused = QStringLiteral("解压后共 %1, 超过压缩后 %2 的 %3 倍, 不是图像或录像")
                             .arg(Bytes(toWrite), Bytes(storedToWrite))
                             .arg(kMaxRatio);
    else if (toWrite > limits.maxBytes)
        result.refused =
            QStringLiteral("解压后共 %1, 超过上限 %2").arg(Bytes(toWrite), Bytes(limits.maxBytes));
    else if (free >= 0 && toWrite > free - limits.reserveBytes)
        result.refused = QStringLiteral("解压后共 %1, 磁盘只剩 %2 (须留 %3)")
                             .arg(Bytes(toWrite), Bytes(free), Bytes(limits.reserveBytes));
    if (!result.refused.isEmpty()) {
        zip_discard(za);
        return result;
    }

    QMap<QString, SyncedFile> synced;
    for (const PlannedEntry& e : plan) {
        if (runlimits::Over()) { // the entries left stay where they are on the service
            result.failures << UnpackFailure{e.name, runlimits::OverReason()};
            break;
        }
        const QString rel = QString(e.name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        QString error;
        switch (e.plan) {
        case Plan::Skip:
        case Plan::Unchanged:
            break;
        case Plan::Fail:
            result.failures << UnpackFailure{e.name, e.error};
            break;
        case Plan::Folder:
            if (!fsutil::MakePath(e.path, fsutil::Modes::Folder, &error))
                result.failures << UnpackFailure{e.name, error};
            break;
        case Plan::KeepChanged:
        case Plan::KeepForeign:
            LogKept(e.plan, e.path);
            break;
        case Plan::Same:
            if (const auto now = StateOfFile(e.path); now == e.before)
                synced.insert(rel, SyncedFile{*now, e.copy});
            break;
        case Plan::Write: {
            zip_file_t* zf = zip_fopen_index(za, e.index, 0);
            if (!zf) {
                result.failures << UnpackFailure{e.name, QString::fromUtf8(zip_strerror(za))};
                break;
            }
            bool replaced = false;
            if (!fsutil::MakePath(getDir(e.path), fsutil::Modes::Folder, &error) ||
                !WriteEntry(zf, e.path, e.size, e.before, &replaced, &error))
                result.failures << UnpackFailure{e.name, error};
            else if (!replaced) // changed (or made) here while the entry was written
                LogKept(e.before ? Plan::KeepChanged : Plan::KeepForeign, e.path);
            else if (const auto now = StateOfFile(e.path))
                synced.insert(rel, SyncedFile{*now, e.copy});
            zip_fclose(zf);
            break;
        }
        }
    }
    zip_discard(za);
    QString error;
    if (!SyncRecord::Update(dest, synced, &error))
        result.failures << UnpackFailure{SyncRecord::PathFor(dest), error};
    return result;
}
