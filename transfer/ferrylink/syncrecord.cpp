/*
 * Keeps a text record of file states beside each folder, one tab-separated line per name. Load
 * reads it without a lock; Update locks the folder, reads the record again, merges the changes and
 * renames a newly written file over the old one, so a reader gets either the old record or the new
 * one whole. Text and FromText are the two halves of the format and have to change together.
 */
#include "syncrecord.h"

#include "fsutil.h"
#include "transfer/common/formname.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kHeader[] = "# Ferrylink: the service's copies as this room last had them\n";

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// The folder's path without the separators at its end ("a/b//" is "a/b").
QString Trimmed(QString folder) {
    // Stopping at one character keeps "/" as the root instead of emptying it.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

// Appends to out until the end of the file. After a read error it returns false and out may hold a
// part, so the content counts only on true.
bool ReadAll(int fd, QByteArray* out) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out->append(buf, n);
    }
}

} // namespace

LocalFileState StateOfStat(const struct stat& st) {
    // The seconds are widened to 64 bits before the multiplication: 1700000000 s and 5 ns give
    // 1700000000000000005.
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            quint64(st.st_ino)};
}

std::optional<LocalFileState> StateOfFile(const QString& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file yields the state of its target.
    if (::stat(Native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return StateOfStat(st);
}

// "/data/2024/05/" gives "/data/2024/.05.ferrylink", and a bare "05" gives "./.05.ferrylink". For
// "/" nothing follows the last separator, so the result is empty.
QString SyncRecord::PathFor(const QString& folder) {
    const QString f = Trimmed(folder);
    const qsizetype cut = f.lastIndexOf(QLatin1Char('/'));
    const QString name = f.mid(cut + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    const QString parent = cut < 0 ? QStringLiteral(".") : cut == 0 ? QStringLiteral("/") : f.left(cut);
    return (parent.endsWith(QLatin1Char('/')) ? parent : parent + QLatin1Char('/')) + QLatin1Char('.') +
           name + QStringLiteral(".ferrylink");
}

// The pointer leads into m_files, so it must not outlive this record; keep the result of Load in a
// variable before calling this.
const SyncedFile* SyncRecord::Find(const QString& name) const {
    const auto it = m_files.constFind(name);
    return it == m_files.cend() ? nullptr : &it.value();
}

QByteArray SyncRecord::Text() const {
    QByteArray out = kHeader;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        const SyncedFile& f = it.value();
        out += QByteArray::number(f.local.size) + '\t' + QByteArray::number(f.local.mtimeNs) + '\t' +
               QByteArray::number(f.local.inode) + '\t';
        // The CRC is written in hexadecimal, the other numbers in decimal. Without a service copy
        // three dashes hold the places, so the name still follows the sixth tab.
        if (f.service)
            out += QByteArray::number(f.service->size) + '\t' + QByteArray::number(f.service->crc, 16) +
                   '\t' + QByteArray::number(f.service->time);
        else
            out += "-\t-\t-";
        out += '\t' + it.key().toUtf8() + '\n';
    }
    return out;
}

SyncRecord SyncRecord::FromText(const QByteArray& text) {
    SyncRecord r;
    for (const QByteArray& line : text.split('\n')) {
        // Entry lines start with a number, so a file name beginning with "#" is not taken for a
        // comment.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Six fields, then the name, which may hold anything but a line end.
        qsizetype pos = 0;
        QList<QByteArray> fields;
        while (fields.size() < 6) {
            const qsizetype tab = line.indexOf('\t', pos);
            if (tab < 0)
                break;
            fields << line.mid(pos, tab - pos);
            pos = tab + 1;
        }
        const QString name = QString::fromUtf8(line.mid(pos));
        if (fields.size() < 6 || name.isEmpty())
            continue;
        bool ok[3] = {};
        SyncedFile f;
        f.local = {fields[0].toLongLong(&ok[0]), fields[1].toLongLong(&ok[1]), fields[2].toULongLong(&ok[2])};
        if (!ok[0] || !ok[1] || !ok[2])
            continue;
        // A dash in the fourth field alone marks an unknown service copy. Otherwise one unreadable
        // number drops the whole line, local state included.
        if (fields[3] != "-") {
            bool s = false, c = false, t = false;
            ServiceCopy copy{fields[3].toLongLong(&s), fields[4].toUInt(&c, 16), fields[5].toLongLong(&t)};
            if (!s || !c || !t)
                continue;
            f.service = copy;
        }
        r.m_files.insert(name, f);
    }
    return r;
}

SyncRecord SyncRecord::Load(const QString& folder) {
    const QString path = PathFor(folder);
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    return FromText(f.readAll());
}

bool SyncRecord::Update(const QString& folder, const QMap<QString, SyncedFile>& changes, QString* error) {
    if (changes.isEmpty())
        return true;
    const QString path = PathFor(folder);
    if (path.isEmpty()) {
        *error = QStringLiteral("no record beside ") + folder;
        return false;
    }
    // The folder itself is the lock: every run that writes its record holds it meanwhile, so no run
    // writes over another's entries.
    const int dir = ::open(Native(Trimmed(folder)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        *error = fsutil::ErrnoText("open", folder, errno);
        return false;
    }
    while (::flock(dir, LOCK_EX) != 0) {
        if (errno != EINTR) {
            *error = fsutil::ErrnoText("lock", folder, errno);
            ::close(dir);
            return false;
        }
    }
    SyncRecord record;
    // The record is read only once the lock is held; a copy read earlier could lack entries that
    // another run has since written. If it cannot be opened, as before the first update, the merge
    // starts from nothing.
    const int in = ::open(Native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (in >= 0) {
        QByteArray text;
        if (ReadAll(in, &text))
            record = FromText(text);
        ::close(in);
    }
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        if (!formname::HasControl(it.key())) // a name that would break its line is not kept
            record.m_files.insert(it.key(), it.value());

    bool ok = false;
    // mkstemp fills in the X's within part itself, so part then names the real file. It lies in
    // the record's own folder because rename cannot cross file systems.
    QByteArray part = Native(path) + ".XXXXXX";
    const int out = ::mkstemp(part.data());
    if (out < 0) {
        *error = fsutil::ErrnoText("open", path, errno);
    } else {
        ::fchmod(out, fsutil::Modes::File);
        const QByteArray text = record.Text();
        // The data is flushed before the rename, so that after a crash the record's name does not
        // lead to content that never reached the disk.
        ok = fsutil::WriteAll(out, text) && ::fsync(out) == 0;
        if (!ok)
            *error = fsutil::ErrnoText("write", path, errno);
        // close can still report a write error, so it counts as a failure too; testing ok keeps an
        // earlier error text from being overwritten.
        if (::close(out) != 0 && ok) {
            *error = fsutil::ErrnoText("write", path, errno);
            ok = false;
        }
        if (ok && ::rename(part.constData(), Native(path).constData()) != 0) {
            *error = fsutil::ErrnoText("rename", path, errno);
            ok = false;
        }
        // After a successful rename the temporary name is gone; on any failure since mkstemp the
        // file is removed here.
        if (!ok)
            ::unlink(part.constData());
    }
    ::flock(dir, LOCK_UN);
    ::close(dir);
    return ok;
}
