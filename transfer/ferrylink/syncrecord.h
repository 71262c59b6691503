// What this room last had of the service's copies of one folder's files, kept beside the folder:
// for each file, the local file as it stood right after this room downloaded or uploaded it, and
// the service's copy as it came in the archive (when it came so). A download replaces a local file
// only while it is still what this room last had of the service's copy, so the decision never
// compares the clocks of two machines.
#pragma once

#include <QMap>
#include <QString>
#include <optional>

// A local file as it stands: any write or replacement changes one of these.
struct LocalFileState {
    qint64 size = 0;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    bool operator==(const LocalFileState&) const = default;
};

// The service's copy as an archive entry described it.
struct ServiceCopy {
    qint64 size = 0;
    quint32 crc = 0;
    qint64 time = 0; // the entry's time as the service wrote it (seconds), compared only with itself
    bool operator==(const ServiceCopy&) const = default;
};

struct SyncedFile {
    LocalFileState local;
    std::optional<ServiceCopy> service; // unknown after an upload
    bool operator==(const SyncedFile&) const = default;
};

// The state of a regular file; nothing when it is missing or no regular file.
std::optional<LocalFileState> StateOfFile(const QString& path);
LocalFileState StateOfStat(const struct stat& st);

class SyncRecord {
public:
    // The record of folder: beside it, in its parent, hidden (".<folder name>.ferrylink"); empty
    // for a folder without a parent or name.
    static QString PathFor(const QString& folder);

    // Reads the record of folder as it is now (a missing or unreadable record holds nothing).
    static SyncRecord Load(const QString& folder);
    const SyncedFile* Find(const QString& name) const;
    bool isEmpty() const { return m_files.isEmpty(); }

    // Sets the entries of names in changes (every other entry stays as the record on disk holds it
    // now), under a lock on the folder that every run writing its record takes, and replaces the
    // record whole. False with *error when the folder cannot be locked or the record not written.
    static bool Update(const QString& folder, const QMap<QString, SyncedFile>& changes, QString* error);

    // The record's text and its reading; a line that cannot be read is left out.
    QByteArray Text() const;
    static SyncRecord FromText(const QByteArray& text);

private:
    QMap<QString, SyncedFile> m_files; // by name relative to the folder, "/" between elements
};
