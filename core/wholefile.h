// Every file the program writes goes through here: all bytes reach the disk, or the call fails
// naming the file and the system's reason, and the old file stays exactly as it was.
#pragma once

#include <QByteArray>
#include <QString>

class QImage;

// Whether the bytes are flushed to the disk before the rename. A still on the capture path skips it
// (a sync can cost hundreds of milliseconds on a busy disk); a short write is refused either way,
// and a replaced file's rights pass to the new one either way.
enum class WholeFileSync { ToDisk, Later };

// Writes `data` to a temporary file beside `path`, flushes it to the disk and only then renames it
// over `path`. A short write (a full disk, a file-size limit) or any other failure removes the
// temporary file and leaves `path` untouched; `error` then reads "无法写入文件 <path>: <reason>".
bool SaveWholeFile(const QString& path, const QByteArray& data, QString* error = nullptr,
                   WholeFileSync sync = WholeFileSync::ToDisk);

// The same for a file that may hold a password: readable and writable by the owner only, from the
// first byte on, also when it replaces a file with wider rights.
bool SaveWholePrivateFile(const QString& path, const QByteArray& data, QString* error = nullptr);

// Encodes `image` in memory in `format` ("JPG", "PNG", "BMP"; quality -1 is the encoder's default),
// the bytes QImage::save writes; a JPEG of a 32-bit or 24-bit picture through the direct encoder.
// False (with *reason when given) for an image that cannot be encoded.
bool EncodeWholeImage(const QImage& image, const char* format, int quality, QByteArray* out,
                      QString* reason = nullptr);

// Encodes `image` as EncodeWholeImage does and saves the bytes as above; an image that cannot be
// encoded fails the same way.
bool SaveWholeImage(const QString& path, const QImage& image, const char* format, int quality = -1,
                    QString* error = nullptr, WholeFileSync sync = WholeFileSync::ToDisk);

// A file written whole beside its name now and put under it later, when the caller says so: the
// record save writes its report pictures so before its database commit and puts them into place
// after it, so that the commit's flush does not wait for their bytes, and a save that fails leaves
// the pictures as they were. Written without the flush (as WholeFileSync::Later); until Put, the
// file under `path` is untouched, and one destroyed without Put removes what it wrote. Write and
// Put fail as SaveWholeFile does, naming `path`.
class PendingWholeFile {
public:
    PendingWholeFile() = default;
    ~PendingWholeFile();
    PendingWholeFile(PendingWholeFile&& other) noexcept;
    PendingWholeFile& operator=(PendingWholeFile&&) = delete;
    PendingWholeFile(const PendingWholeFile&) = delete;
    PendingWholeFile& operator=(const PendingWholeFile&) = delete;

    bool Write(const QString& path, const QByteArray& data, QString* error = nullptr);
    bool Put(QString* error = nullptr);
    const QString& path() const { return m_path; }

private:
    QString m_path;
    QByteArray m_part; // the written file's own name until it is put
};

// A whole copy of `from` over `to`: the source is read first, so an unreadable source leaves `to`
// as it was too.
bool CopyWholeFile(const QString& from, const QString& to, QString* error = nullptr);

// What a shared file (a phrase tree, a report or grid template) held when an editor read it, so
// that its save can tell whether someone else wrote the file meanwhile. Two stamps are equal when
// the file was absent both times or held the same bytes.
struct FileStamp {
    bool exists = false;
    QByteArray digest; // SHA-256 of the content
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOfBytes(const QByteArray& content);
// The stamp of the file as it is now; absent when it does not exist. *readable false (when given)
// for a file that exists but cannot be read.
FileStamp StampOfFile(const QString& path, bool* readable = nullptr);

// Reads the whole file and its stamp. A missing file is no error: *data empty, stamp absent.
// False with *error ("无法读取文件 <path>: <reason>") for a file that exists but cannot be read.
bool ReadWholeFile(const QString& path, QByteArray* data, FileStamp* stamp, QString* error = nullptr);

// The save of an editor that read the file as `loaded`: written as SaveWholeFile does, but only
// while the file still holds what was loaded, checked and replaced under a lock that other rooms'
// saves of the same file take too. When someone else wrote (or made, or removed) the file since,
// nothing is written, *changedElsewhere is set and *error names the file (kFileChangedElsewhere).
// On success *saved (when given) is the stamp of what is now in the file.
bool SaveWholeFileIfUnchanged(const QString& path, const QByteArray& data, const FileStamp& loaded,
                              QString* error = nullptr, FileStamp* saved = nullptr,
                              bool* changedElsewhere = nullptr);

// The refusal of such a save.
QString FileChangedElsewhereText(const QString& path);
